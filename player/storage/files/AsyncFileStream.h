// AsyncFileStream: the engine of a FileStream opened with openAsync. Its
// thread, "Async File Stream", opens the file, reads ahead into memory up
// to the stream's readAhead (chunks of 8192 bytes) and writes what script
// queued (pieces of at most 65536 bytes; adjacent small writes merge into
// nodes of about 8192), while script reads and writes only memory on the
// main thread. The thread reports through one update message at a time;
// handleUpdate dispatches "ioError", "progress", "outputProgress",
// "complete" and "close" in that order. An error or the thread's close ends
// the stream: the FileStream lets go of the engine.
//
// Back pressure: while a progress report is still undispatched the thread
// does three more chunks or pieces and then waits for the main thread.
//
// The engine is a root of the collector (it keeps its FileStream alive
// while an event may still reach a listener) and an object of the network
// registry, which deletes it once the thread ended and the owner let go.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/shell/TSafeThread.h"
#include "player/storage/files/FileObject.h"
#include "player/storage/files/FileStreamEngine.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class FileStreamObject;

class AsyncFileStream final : public RootRegion, public FileStreamEngine {
public:
    static constexpr uint32_t kReadChunkBytes = 8192;
    static constexpr uint32_t kWritePieceBytes = 65536;
    static constexpr uint32_t kMergeNodeBytes = 8192;

    AsyncFileStream(FileStreamObject* owner, Toplevel* toplevel, FileLocation location, std::string path,
                    uint32_t mode, uint64_t readAhead);
    ~AsyncFileStream() override;

    // Starts the thread (3005 and an "ioError" when it cannot start).
    void start();

    // ---- script's calls (main thread) ----
    uint32_t available() override;
    void read(void* destination, uint32_t n) override;
    void write(const void* source, uint32_t n) override;
    uint64_t getPosition() override;
    void setPosition(uint64_t position) override;
    void truncate() override;
    void closeStream() override;
    void setReadAhead(uint64_t bytes) override;
    void listenersChanged() override { updateOwnerHold(); }
    void detachOwner() override;

    // ---- the registry ----
    void shutdown() override;
    void waitFinished(int32_t msLeft, int32_t msTotal) override;
    void ownerGone() override;

    // The update message arrived (main thread).
    void handleUpdate();

private:
    struct WriteNode {
        uint64_t offset;
        std::vector<uint8_t> data;
        bool truncate = false;
    };

    void threadBody();
    // Lock held: posts the update message unless one is in the queue.
    void postUpdate();
    // Lock held: a progress report of the thread, with the back pressure.
    void reportProgress(std::unique_lock<std::mutex>& hold, bool& pending);
    // Truncate marks the write as where the file ends (the stream's
    // truncate); Data only writes the bytes.
    enum class WriteEnd : uint8_t { Data, Truncate };
    void queueWrite(const uint8_t* bytes, uint32_t n, WriteEnd end);
    void updateOwnerHold();
    [[noreturn]] void raise(uint32_t errorClass, int32_t id);

    FileLocation location_;
    std::string path_;  // for the ioError text
    std::mutex lock_;
    std::condition_variable wake_;
    // What was read ahead, from readPosition_ on.
    std::deque<uint8_t> readBuffer_;
    uint64_t readPosition_ = 0;
    uint64_t readAhead_;
    // Moves each time script moves the position: a chunk read for an older
    // position is dropped.
    uint64_t positionGeneration_ = 0;
    std::deque<WriteNode> writes_;
    uint64_t bytesPending_ = 0;
    uint64_t bytesTotal_ = 0;
    uint64_t fileSize_ = 0;
    int32_t error_ = 0;
    bool opened_ = false;
    bool readingEnabled_ = false;
    bool endOfFile_ = false;
    bool closeRequested_ = false;
    bool stopRequested_ = false;
    bool abandon_ = false;
    bool threadWaiting_ = false;
    bool progressPending_ = false;
    bool completePending_ = false;
    bool outputProgressPending_ = false;
    bool closedByThread_ = false;
    bool updatePosted_ = false;
    uint32_t unheardReports_ = 0;
    bool threadEnded_ = false;
    // Main thread only.
    FileStreamObject* owner_;
    RCMember<FileStreamObject> ownerHold_;
    bool releasedByOwner_ = false;
    TSafeThread thread_;
};

}  // namespace tuvo
