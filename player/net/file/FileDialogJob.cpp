#include "player/net/file/FileDialogJob.h"

#include "player/core/CorePlayer.h"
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
    FileDialogProvider* dialogs = fileDialogsOf(ownerPlayer_);
    // The dialog is modal: the script's time limit and the play timer wait.
    ownerPlayer_->suspendForModal();
    if (kind_ == Kind::OpenOne || kind_ == Kind::OpenList) {
        if (dialogs)
            dialogResults_ = dialogs->chooseFilesToOpen(kind_ == Kind::OpenList, dialogFilters_, initialPathOrName_);
        // An open dialog closes with or without a choice; the result tells.
        dialogState_ = State::Closed;
    } else {
        std::optional<std::string> target;
        if (dialogs)
            target = dialogs->chooseFileToSave(initialPathOrName_);
        if (target && !target->empty()) {
            dialogResults_ = std::vector<std::string>{*target};
            dialogState_ = State::Closed;
        } else {
            dialogState_ = kind_ == Kind::DownloadTarget ? State::DownloadCancelled : State::SaveCancelled;
        }
    }
    ownerPlayer_->resumeFromModal();
}

void FileDialogJob::fetchResult() {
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
    case Kind::DownloadTarget:
    case Kind::SaveTarget: {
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
