#include "player/net/file/FileDialogJob.h"

#include "player/core/CorePlayer.h"
#include "player/net/file/FileReferenceCore.h"

namespace tuvo {

FileDialogJob::FileDialogJob(CorePlayer* player, Kind kind, FileReferenceCore* core,
                             std::vector<FileFilterEntry> filters, std::string initialPathOrName)
    : player_(player), kind_(kind), core_(core), filters_(std::move(filters)),
      initialPathOrName_(std::move(initialPathOrName)) {}

FileDialogJob::FileDialogJob(CorePlayer* player, FileListOwner* list, std::vector<FileFilterEntry> filters)
    : player_(player), kind_(Kind::OpenList), list_(list), filters_(std::move(filters)) {}

void FileDialogJob::start() {
    state_ = State::Running;
    FileDialogProvider* dialogs = fileDialogsOf(player_);
    // The dialog is modal: the script's time limit and the play timer wait.
    player_->suspendForModal();
    if (kind_ == Kind::OpenOne || kind_ == Kind::OpenList) {
        if (dialogs)
            answer_ = dialogs->chooseFilesToOpen(kind_ == Kind::OpenList, filters_, initialPathOrName_);
        // An open dialog closes with or without a choice; the result tells.
        state_ = State::Closed;
    } else {
        std::optional<std::string> target;
        if (dialogs)
            target = dialogs->chooseFileToSave(initialPathOrName_);
        if (target && !target->empty()) {
            answer_ = std::vector<std::string>{*target};
            state_ = State::Closed;
        } else {
            state_ = kind_ == Kind::DownloadTarget ? State::DownloadCancelled : State::SaveCancelled;
        }
    }
    player_->resumeFromModal();
}

void FileDialogJob::fetchResult() {
    bool chosen = answer_ && !answer_->empty() && !answer_->front().empty();
    switch (kind_) {
    case Kind::OpenOne:
        if (chosen && core_) {
            core_->setFile(answer_->front(), kFileMayUpload | kFileMayLoad);
            state_ = State::Chosen;
        } else {
            state_ = State::Cancelled;
        }
        break;
    case Kind::OpenList:
        if (chosen && list_) {
            list_->filesChosen(*answer_);
            state_ = State::Chosen;
        } else {
            state_ = State::Cancelled;
        }
        break;
    case Kind::DownloadTarget:
    case Kind::SaveTarget: {
        bool download = kind_ == Kind::DownloadTarget;
        if (chosen && core_) {
            core_->setFile(answer_->front(), kFileWriteTarget);
            state_ = download ? State::DownloadChosen : State::SaveChosen;
        } else {
            state_ = download ? State::DownloadCancelled : State::SaveCancelled;
        }
        break;
    }
    }
}

}  // namespace tuvo
