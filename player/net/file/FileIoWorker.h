// The threads of FileReference.load and FileReference.save: a load reads
// the file in chunks of 524288 bytes ahead of the main thread (at most two
// chunks wait), a save writes the data it was given. The main thread only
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

class FileSaveWorker {
public:
    FileSaveWorker(std::string path, std::vector<uint8_t> data);
    ~FileSaveWorker();
    FileSaveWorker(const FileSaveWorker&) = delete;
    FileSaveWorker& operator=(const FileSaveWorker&) = delete;

    struct Report {
        uint64_t written = 0;
        uint64_t total = 0;
        bool finished = false;  // all written and the file closed
        bool failed = false;
    };
    Report progress();
    bool ended();

private:
    void run();

    std::string path_;
    std::vector<uint8_t> data_;
    std::mutex lock_;
    uint64_t written_ = 0;
    bool finished_ = false;
    bool failed_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace tuvo
