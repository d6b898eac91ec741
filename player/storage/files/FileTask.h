// FileTask: one asynchronous operation of a File (delete, copy, move, move
// to trash, directory listing), a job of the player's background worker.
// It copies everything it needs when it is made (the locations, the flags,
// the overwrite choice), runs the operation on the worker thread and
// reports on the main thread: "complete", "directoryListing" or "ioError".
//
// The task keeps its File alive (a counted reference, the task being a
// root of the collector) until it is detached: by its completion, by the
// File's cancel, by the worker's shutdown, or by the File's teardown. Only
// the main thread detaches; the worker reads the detached flag, and a task
// detached while it runs only loses its events.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "player/base/BackgroundJob.h"
#include "player/storage/files/FileOperations.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class FileObject;

enum class FileTaskKind { DeleteFile, DeleteDirectory, Copy, Move, MoveToTrash, List };

class FileTask final : public RootRegion, public BackgroundJob {
public:
    FileTask(FileObject* file, FileTaskKind kind, FileLocation location);

    // The destination of a copy or move.
    FileLocation destination;
    Overwrite overwrite = Overwrite::No;
    DirectoryContents contents = DirectoryContents::Keep;

    void run(BackgroundJobContext& context) override;
    void complete(CorePlayer* player) override;
    void cancel() override { detach(); }

    // Main thread: the File lets go of the task (or the task of the File).
    void detach();
    // The File is being destroyed: forgotten without touching its count.
    void fileDestroyed();

private:
    ~FileTask() override = default;
    void disposeSelf() override { delete this; }

    RCMember<FileObject> file_;
    FileObject* fileWeak_;
    FileTaskKind kind_;
    FileLocation location_;
    // The listed directory's path, flags and redline (its entries get them).
    std::string directoryPath_;
    uint8_t directoryFlags_;
    uint32_t directoryRedline_;
    std::atomic<bool> detached_{false};
    FileErrorId error_ = kFileErrorNone;
    std::vector<std::string> names_;
};

}  // namespace tuvo
