#pragma once
// Diagnostics of the compiler: "file:line:column: error: message" (or
// "warning:"), collected so that one run reports several.

#include <string>
#include <unordered_set>
#include <vector>

namespace tuvo::as3c {

struct SourceLoc {
    int file = 0;   // index into the compiler's file list
    int line = 1;   // 1-based
    int column = 1; // 1-based, in bytes
};

class Diagnostics {
public:
    // Registers a file name; returns its index for SourceLoc::file.
    int addFile(const std::string& name) {
        files_.push_back(name);
        return int(files_.size() - 1);
    }
    size_t fileCount() const { return files_.size(); }
    const std::string& fileName(int file) const { return files_[size_t(file)]; }
    void error(const SourceLoc& loc, const std::string& message);
    // An error of the whole run (options, not a place in a source).
    void error(const std::string& message);
    // Something the program may not mean; it does not fail the run.
    void warning(const SourceLoc& loc, const std::string& message);
    bool hasErrors() const { return errors_ > 0; }
    // Errors and warnings, in the order reported (or sorted).
    const std::vector<std::string>& messages() const { return messages_; }
    // Orders the messages by file, line and column (stable for equal places).
    void sortByPosition();
    // The number of errors.
    size_t count() const { return errors_; }
    // Past this many errors a run stops early (later errors are mostly
    // echoes), and a note at the end of the messages says so.
    static constexpr size_t kMaxErrors = 100;

private:
    std::vector<std::string> files_;
    std::vector<std::string> messages_;
    std::vector<SourceLoc> locs_;
    std::unordered_set<std::string> seen_; // every message, to report each once
    size_t errors_ = 0;

    std::string place(const SourceLoc& loc) const;
    void countError();
    bool record(const SourceLoc& loc, std::string text);
};

// Thrown to abandon a statement (syntax errors) or the run (too many errors);
// the message has already been recorded.
struct CompileAbort {};

} // namespace tuvo::as3c
