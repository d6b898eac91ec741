// The file dialogs a player may show: a choice of files to open (one or
// several), of a file to save into and of a directory. A platform with dialogs of its own,
// or a test's scripted answers, sets a provider for the player; without
// one every dialog ends as a cancel, the way the player behaves where the
// system offers no dialog to it.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace tuvo {

class CorePlayer;

struct FileFilterEntry {
    std::string description;
    std::string extension;  // "*.txt;*.text"
    std::string macType;
};

class FileDialogProvider {
public:
    virtual ~FileDialogProvider() = default;
    // How many files an open dialog lets the user choose.
    enum class FileCount : uint8_t { One, Several };
    // The chosen paths (nothing: cancelled). Called on the main thread; the
    // script timer does not count the time it takes.
    virtual std::optional<std::vector<std::string>> chooseFilesToOpen(FileCount count,
                                                                      const std::vector<FileFilterEntry>& filters,
                                                                      const std::string& initialPath) = 0;
    virtual std::optional<std::string> chooseFileToSave(const std::string& defaultName) = 0;
    virtual std::optional<std::string> chooseDirectory(const std::string& initialPath) = 0;
};

// The player's provider, or null (every dialog cancels).
FileDialogProvider* fileDialogsOf(CorePlayer* player);
void setFileDialogs(CorePlayer* player, FileDialogProvider* provider);

// Answers given in advance, one per dialog in order; a dialog with no
// answer left cancels. What each dialog asked is kept for the caller.
class ScriptedFileDialogs final : public FileDialogProvider {
public:
    struct Asked {
        bool save = false;
        bool multiple = false;
        bool directory = false;
        std::vector<FileFilterEntry> filters;
        std::string initialPathOrName;
    };
    void answerOpen(std::vector<std::string> paths) { answers_.push_back(std::move(paths)); }
    void answerSave(std::string path) { answers_.push_back(std::vector<std::string>{std::move(path)}); }
    void answerCancel() { answers_.push_back(std::nullopt); }
    const std::vector<Asked>& asked() const { return asked_; }

    std::optional<std::vector<std::string>> chooseFilesToOpen(FileCount count,
                                                              const std::vector<FileFilterEntry>& filters,
                                                              const std::string& initialPath) override;
    std::optional<std::string> chooseFileToSave(const std::string& defaultName) override;
    std::optional<std::string> chooseDirectory(const std::string& initialPath) override;

private:
    std::optional<std::string> nextPath();
    std::optional<std::vector<std::string>> next();
    std::deque<std::optional<std::vector<std::string>>> answers_;
    std::vector<Asked> asked_;
};

}  // namespace tuvo
