/*
 * Carries one dialog through its states: Running while the provider is asked, Closed or a cancel
 * state once it answers, then a chosen or cancelled state, and last the event for the script.
 * fetchResult must run before dispatchResult, because Closed alone does not say whether a path was
 * picked. Between the two steps dialogState_ and dialogResults_ hold the whole outcome. A job
 * works for one core or for one list, and both may be null.
 */
#include "player/net/file/FileDialogJob.h"

#include "player/core/CorePlayer.h"
#include "player/core/FrameLoop.h"
#include "player/net/file/FileReferenceCore.h"

namespace tuvo {

FileDialogJob::FileDialogJob(CorePlayer* player, Kind kind, FileReferenceCore* core,
                             std::vector<FileFilterEntry> filters, std::string initialPathOrName)
    : ownerPlayer_(player), kind_(kind), jobCore_(core), dialogFilters_(std::move(filters)),
      initialPathOrName_(std::move(initialPathOrName)) {}

FileDialogJob::FileDialogJob(CorePlayer* player, FileListOwner* list, std::vector<FileFilterEntry> filters)
    : ownerPlayer_(player), kind_(Kind::OpenList), list_(list), dialogFilters_(std::move(filters)) {}

void FileDialogJob::start() {
    dialogState_ = State::Running;
    beginDialog();
    // The dialogs here answer on the calling thread, so the wait runs
    // inline: the dialog is modal, and the script's time limit and the play
    // timer wait with it.
    ownerPlayer_->frameLoop()->suspendForModal();
    waitDialog();
    ownerPlayer_->frameLoop()->resumeFromModal();
}

void FileDialogJob::beginDialog() {
    // The provider shows and answers a dialog in one call (waitDialog):
    // nothing is shown ahead of the wait.
}

// Without a provider the two branches end differently: an open dialog is Closed with no results,
// which fetchResult turns into Cancelled, while the other kinds take their cancel state right
// here.
void FileDialogJob::waitDialog() {
    FileDialogProvider* dialogs = fileDialogsOf(ownerPlayer_);
    if (kind_ == Kind::OpenOne || kind_ == Kind::OpenList) {
        if (dialogs)
            dialogResults_ = dialogs->chooseFilesToOpen(
                kind_ == Kind::OpenList ? FileDialogProvider::FileCount::Several : FileDialogProvider::FileCount::One,
                dialogFilters_, initialPathOrName_);
        // An open dialog closes with or without a choice; the result tells.
        dialogState_ = State::Closed;
        return;
    }
    std::optional<std::string> target;
    if (dialogs)
        target = kind_ == Kind::Directory ? dialogs->chooseDirectory(initialPathOrName_)
                                          : dialogs->chooseFileToSave(initialPathOrName_);
    // An empty path counts as a cancel, so a Closed state of these kinds comes with one non-empty
    // path in dialogResults_.
    if (target && !target->empty()) {
        dialogResults_ = std::vector<std::string>{*target};
        dialogState_ = State::Closed;
    } else if (kind_ == Kind::SavePath || kind_ == Kind::Directory) {
        dialogState_ = State::Cancelled;
    } else {
        dialogState_ = kind_ == Kind::DownloadTarget ? State::DownloadCancelled : State::SaveCancelled;
    }
}

int32_t FileDialogJob::coreCount() const {
    if (kind_ == Kind::OpenList)
        return list_ ? list_->chosenCount() : 0;
    return jobCore_ ? 1 : 0;
}

FileReferenceCore* FileDialogJob::coreAt(int32_t index) const {
    if (kind_ == Kind::OpenList)
        return list_ ? list_->chosenCoreAt(index) : nullptr;
    return index == 0 ? jobCore_ : nullptr;
}

void FileDialogJob::dispatchResult() {
    // Closed is not among these states, so a result that was not fetched would be dispatched as a
    // cancel.
    bool chosen = dialogState_ == State::Chosen || dialogState_ == State::DownloadChosen ||
                  dialogState_ == State::SaveChosen;
    if (list_) {
        list_->releaseListHold();
        list_->listEvent(chosen);
        return;
    }
    FileReferenceCore* core = jobCore_;
    if (!core)
        return;
    // The hold goes before the event. A listener may begin a new operation that takes a hold of
    // its own, and a release after the event would drop that one.
    core->releaseScriptObject();
    if (dialogState_ == State::Chosen) {
        core->dispatch(FileEvent::Selected);
    } else if (chosen) {
        // TargetSelected does not end the core's operation as Selected does, since the transfer
        // that follows still belongs to it.
        core->dispatch(FileEvent::TargetSelected);
        if (dialogState_ == State::DownloadChosen)
            core->onDownloadTargetChosen();
        else
            core->startSave();
    } else {
        // The data kept for a save is given up before the script hears of the cancel; for a
        // download target this just resets an unused total.
        core->dropSaveData();
        core->dispatch(FileEvent::Cancelled);
    }
}

void FileDialogJob::fetchResult() {
    // Only the first path is tested. For a list, {"/a/x.txt", "/a/y.txt"} counts as chosen and
    // filesChosen receives both.
    bool chosen = dialogResults_ && !dialogResults_->empty() && !dialogResults_->front().empty();
    switch (kind_) {
    case Kind::OpenOne:
        if (chosen && jobCore_) {
            jobCore_->setFile(dialogResults_->front(), kFileMayUpload | kFileMayLoad);
            dialogState_ = State::Chosen;
        } else {
            dialogState_ = State::Cancelled;
        }
        break;
    case Kind::OpenList:
        if (chosen && list_) {
            list_->filesChosen(*dialogResults_);
            dialogState_ = State::Chosen;
        } else {
            dialogState_ = State::Cancelled;
        }
        break;
    case Kind::SavePath:
    case Kind::Directory:
        // The choice is the whole answer: the path becomes the reference's,
        // and "select" ends the dialog.
        if (chosen && jobCore_) {
            // A save path is marked as a write target, while a directory gets no flags, so it
            // permits neither upload, load nor write.
            jobCore_->setFile(dialogResults_->front(), kind_ == Kind::SavePath ? kFileWriteTarget : 0);
            dialogState_ = State::Chosen;
        } else {
            dialogState_ = State::Cancelled;
        }
        break;
    case Kind::DownloadTarget:
    case Kind::SaveTarget: {
        // Download and save keep separate states because dispatchResult picks the transfer to
        // start from the state, not from kind_.
        bool download = kind_ == Kind::DownloadTarget;
        if (chosen && jobCore_) {
            jobCore_->setFile(dialogResults_->front(), kFileWriteTarget);
            dialogState_ = download ? State::DownloadChosen : State::SaveChosen;
        } else {
            dialogState_ = download ? State::DownloadCancelled : State::SaveCancelled;
        }
        break;
    }
    }
}

}  // namespace tuvo
