/*
 * Carries one file operation from the File that starts it to the events that report it. The
 * constructor ties task and File together, run() leaves its outcome in error_ and names_, and
 * complete() turns that outcome into an event. The detached_ flag links the paths: once it is set,
 * run() starts nothing and complete() reports nothing.
 */
#include "player/storage/files/FileTask.h"

#include "PlayerClassNumbers.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/storage/files/FileObject.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/gc/GC.h"

namespace tuvo {

FileTask::FileTask(FileObject* file, FileTaskKind kind, FileLocation location)
    : RootRegion(gcOf(file)),
      fileWeak_(file),
      kind_(kind),
      location_(std::move(location)),
      directoryPath_(file->nativePath()),
      directoryFlags_(file->flags()),
      directoryRedline_(file->redline()) {
    file_ = file;
    file->setPendingTask(this);
}

void FileTask::run(BackgroundJobContext&) {
    // A cancel seen here skips the operation; one that arrives later does not interrupt it.
    if (detached_.load(std::memory_order_acquire))
        return;
    switch (kind_) {
    case FileTaskKind::DeleteFile: error_ = deleteFileAt(location_); break;
    case FileTaskKind::DeleteDirectory: error_ = deleteDirectoryAt(location_, contents); break;
    case FileTaskKind::Copy: error_ = transferItem(location_, destination, Transfer::Copy, overwrite); break;
    case FileTaskKind::Move: error_ = transferItem(location_, destination, Transfer::Move, overwrite); break;
    case FileTaskKind::MoveToTrash: error_ = deleteItemAt(location_); break;
    case FileTaskKind::List: error_ = listDirectoryAt(location_, DirectoryRequired::No, names_); break;
    }
}

void FileTask::detach() {
    // The exchange lets only the first call do the work, so a cancel after completion, or after
    // fileDestroyed(), returns without touching the File.
    if (detached_.exchange(true, std::memory_order_acq_rel))
        return;
    // Clears the File's entry only while it still names this task, so another task set there
    // stays.
    if (fileWeak_ && fileWeak_->pendingTask() == this)
        fileWeak_->setPendingTask(nullptr);
    fileWeak_ = nullptr;
    file_.clear();
    // Nothing of the collector is held any more: the root goes now, on the
    // main thread, before the job may be disposed on the worker's.
    RootRegion::detach();
}

void FileTask::fileDestroyed() {
    detached_.store(true, std::memory_order_release);
    fileWeak_ = nullptr;
    // The count goes with the object: forgotten, not released.
    file_.forgetUncounted();
}

void FileTask::complete(CorePlayer*) {
    if (detached_.load(std::memory_order_acquire))
        return;
    // Read before detach(), which nulls fileWeak_.
    FileObject* file = fileWeak_;
    // Held by the stack while its events run: the task lets go first, so a
    // listener may start the next operation at once.
    detach();
    if (!file)
        return;
    PlayerVMCore* core = file->playerCore();
    // A failed listing ends here too, so names already gathered are dropped.
    if (error_ != kFileErrorNone) {
        EventKind kind{core->constantString(kPlayerStrIoError), false, false};
        dispatchIOErrorEvent(file, kind, error_, nullptr);
        return;
    }
    if (kind_ != FileTaskKind::List) {
        file->dispatchSimpleEvent(core->constantString(kPlayerStrComplete), EventBubbles::No, EventCancelable::No);
        return;
    }
    auto* top = static_cast<PlayerTopScope*>(file->toplevel());
    ArrayObject* files = newArray(top, 0);
    // Entries take the path, flags and redline copied at construction, not the File's present
    // ones.
    for (const std::string& name : names_)
        files->push(newFileObject(top, joinPath(directoryPath_, name), directoryFlags_, directoryRedline_)->toValue());
    String* type = core->internStringLatin1("directoryListing");
    deliverGuarded(file, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
        // The first slot is the receiver and is not counted: five values, count 4 (type, bubbles,
        // cancelable, files).
        ScriptValue args[5] = {kNullObject, stringToValue(t), kFalseValue, kFalseValue, files->toValue()};
        return constructPlayerEvent(file, kPlayerFileListEvent, args, 4);
    });
}

}  // namespace tuvo
