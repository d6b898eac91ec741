// The threads of FileReference.load and FileReference.save: a load reads
// the file in chunks of 524288 bytes ahead of the main thread (at most two
// chunks wait), a save writes what the main thread hands it in chunks of
// the same size (at most two exist). The main thread only
// polls them (FileReferenceCore::pollLoadSave): the script's ByteArray is
// touched on the main thread alone. Stopping is cooperative: the thread
// sees the request at its next chunk and is joined.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tuvo {

class FileLoadWorker {
public:
    static constexpr size_t kChunkBytes = 524288;
    static constexpr size_t kChunksAhead = 2;

    explicit FileLoadWorker(std::string path);
    ~FileLoadWorker();
    FileLoadWorker(const FileLoadWorker&) = delete;
    FileLoadWorker& operator=(const FileLoadWorker&) = delete;

    struct Report {
        bool sized = false;      // the file opened and its size is known
        uint64_t size = 0;
        std::vector<std::vector<uint8_t>> chunks;  // taken from the queue
        bool finished = false;   // every chunk was read (and taken)
        bool failed = false;     // the file could not be opened, sized or read
    };
    // Takes what the thread read since the last call.
    Report take();
    // Whether the thread has nothing to do until the main thread takes
    // what it read (or it ended).
    bool waiting();

private:
    void run();

    std::string path_;
    std::mutex lock_;
    std::condition_variable room_;
    std::deque<std::vector<uint8_t>> chunks_;
    bool sized_ = false;
    uint64_t size_ = 0;
    bool finished_ = false;
    bool failed_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// One chunk of a save on its way from the script's data to the file: the
// main thread fills it (fillCount bytes of data), the save thread writes
// it. A buffer belongs to one side at a time: the thread never touches a
// buffer it posted until the main thread reported it filled.
struct ChunkBuffer {
    static constexpr size_t chunkCapacity = 524288;
    std::vector<uint8_t> data;
    uint32_t fillCount = 0;
};

// A save writes saveTotal bytes that the main thread hands over a chunk at a
// time (copyFromData of the script's ByteArray): the thread posts an empty
// buffer as its request and writes the other meanwhile, so that at most two
// chunks of the data exist outside the ByteArray. A hand-over of 0 bytes
// says the data ended early: what was handed is the file.
class FileSaveWorker {
public:
    FileSaveWorker(std::string path, uint64_t saveTotal);
    ~FileSaveWorker();
    FileSaveWorker(const FileSaveWorker&) = delete;
    FileSaveWorker& operator=(const FileSaveWorker&) = delete;

    struct Report {
        bool finished = false;  // all written and the file closed
        bool failed = false;
    };
    Report progress();
    // The empty buffer the thread waits to have filled (its data sized to
    // chunkCapacity), or null; the main thread fills it and calls
    // chunkFilled.
    ChunkBuffer* saveRequest();
    void chunkFilled(uint32_t count);
    // Whether the thread has nothing to do until the main thread fills its
    // request (or it ended).
    bool waiting();

private:
    void run();

    std::string path_;
    uint64_t saveTotal_;
    ChunkBuffer buffers_[2];
    std::mutex lock_;
    std::condition_variable filled_;
    ChunkBuffer* saveRequest_ = nullptr;
    uint64_t saveDone_ = 0;
    bool dataEnded_ = false;
    bool finished_ = false;
    bool failed_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace tuvo
