#pragma once
// Diagnostics of the compiler: "file:line:column: error: message", collected
// so that one run reports several.

#include <string>
#include <vector>

namespace tuvo::as3c {

struct SourceLoc {
    int file = 0;   // index into the compiler's file list
    int line = 1;   // 1-based
    int column = 1; // 1-based, in bytes
};

class Diagnostics {
public:
    void addFile(const std::string& name) { files_.push_back(name); }
    const std::string& fileName(int file) const { return files_[size_t(file)]; }
    void error(const SourceLoc& loc, const std::string& message);
    // An error of the whole run (options, not a place in a source).
    void error(const std::string& message);
    bool hasErrors() const { return !messages_.empty(); }
    const std::vector<std::string>& messages() const { return messages_; }
    // Orders the messages by file, line and column (stable for equal places).
    void sortByPosition();
    size_t count() const { return messages_.size(); }
    // Past this many errors a run stops early: later errors are mostly echoes.
    static constexpr size_t kMaxErrors = 100;

private:
    std::vector<std::string> files_;
    std::vector<std::string> messages_;
    std::vector<SourceLoc> locs_;
};

// Thrown to abandon a statement (syntax errors) or the run (too many errors);
// the message has already been recorded.
struct CompileAbort {};

} // namespace tuvo::as3c
