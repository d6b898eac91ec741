// FileDialogJob: one file dialog of a player, from the call that opens it
// to the select or cancel it ends with. start() runs the dialog (on the
// calling thread: the player's dialogs are modal); the manager's frame
// step reads the result at the next frame and dispatches at the one after,
// so that a script sees "select" or "cancel" only after the call returned.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/net/file/FileDialogs.h"

namespace tuvo {

class CorePlayer;
class FileReferenceCore;

// The script's FileReferenceList as a dialog sees it.
class FileListOwner {
public:
    // Makes a file reference for each chosen path and keeps it in the list.
    virtual void filesChosen(const std::vector<std::string>& paths) = 0;
    // "select" (true) or "cancel".
    virtual void listEvent(bool selected) = 0;
    virtual void releaseListHold() = 0;
    // The cores of the chosen files (activated after the choice).
    virtual int32_t chosenCount() = 0;
    virtual FileReferenceCore* chosenCoreAt(int32_t index) = 0;

protected:
    ~FileListOwner() = default;
};

class FileDialogJob {
public:
    // A file to open (a list of them), a download's or a save's target
    // (whose choice starts the transfer), a path to save into or a
    // directory (whose choice is all: File's dialogs).
    enum class Kind : uint8_t { OpenOne, OpenList, DownloadTarget, SaveTarget, SavePath, Directory };
    enum class State : int32_t {
        Idle = 0,
        Running = 1,
        Closed = 2,
        Chosen = 3,
        Cancelled = 4,
        DownloadChosen = 5,
        DownloadCancelled = 6,
        SaveChosen = 7,
        SaveCancelled = 8,
    };

    // A single file to open, a download's or a save's target, a path to save
    // into or a directory.
    FileDialogJob(CorePlayer* player, Kind kind, FileReferenceCore* core, std::vector<FileFilterEntry> filters,
                  std::string initialPathOrName);
    // Files to open for a list.
    FileDialogJob(CorePlayer* player, FileListOwner* list, std::vector<FileFilterEntry> filters);

    Kind kind() const { return kind_; }
    State dialogState() const { return dialogState_; }
    FileReferenceCore* jobCore() const { return jobCore_; }
    void setJobCore(FileReferenceCore* core) { jobCore_ = core; }
    FileListOwner* list() const { return list_; }
    void setList(FileListOwner* list) { list_ = list; }

    // Shows the dialog and waits for it (beginDialog, then waitDialog
    // inside the player's modal wait).
    void start();
    void beginDialog();
    // Runs the dialog to its answer: closed (an open dialog, with or
    // without a choice; a save target chosen) or a cancel state.
    void waitDialog();
    // Closed: takes the answer into the core (or the list).
    void fetchResult();
    // The final step, a frame after fetchResult: the select or cancel of
    // the core or the list (a chosen download target starts its load, a
    // chosen save target its write).
    void dispatchResult();
    // The cores a choice activates: the list's chosen files, or the core.
    int32_t coreCount() const;
    FileReferenceCore* coreAt(int32_t index) const;

private:
    CorePlayer* ownerPlayer_;
    Kind kind_;
    FileReferenceCore* jobCore_ = nullptr;
    FileListOwner* list_ = nullptr;
    std::vector<FileFilterEntry> dialogFilters_;
    std::string initialPathOrName_;
    State dialogState_ = State::Idle;
    std::optional<std::vector<std::string>> dialogResults_;
};

}  // namespace tuvo
