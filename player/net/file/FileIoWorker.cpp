/*
 * Moves file contents between disk and the main thread on one thread per worker. Each worker
 * shares its flags and buffers under lock_, does its disk work outside that lock where it can, and
 * uses a condition variable to make the thread wait for the main thread. The main thread polls and
 * does not wait, except in the destructors, which join. A stopped worker ends as neither finished
 * nor failed.
 */
#include "player/net/file/FileIoWorker.h"

#include <algorithm>
#include <cstdio>

namespace tuvo {

FileLoadWorker::FileLoadWorker(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] { run(); });
}

FileLoadWorker::~FileLoadWorker() {
    {
        // stop_ is set under the lock so the thread cannot miss it between testing its wait
        // condition and going to sleep.
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    room_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void FileLoadWorker::run() {
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    long size = -1;
    if (file && std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    // Sizes beyond 32 bits are more than a ByteArray holds.
    if (!file || size < 0 || uint64_t(size) > 0xffffffffu || std::fseek(file, 0, SEEK_SET) != 0) {
        if (file)
            std::fclose(file);
        std::lock_guard<std::mutex> hold(lock_);
        failed_ = true;
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        sized_ = true;
        size_ = uint64_t(size);
    }
    uint64_t left = uint64_t(size);
    while (left > 0) {
        // A file of 1200000 bytes is read as 524288, 524288 and 151424. An empty file skips the
        // loop and finishes with no chunk.
        std::vector<uint8_t> chunk(size_t(std::min<uint64_t>(left, kChunkBytes)));
        size_t n = std::fread(chunk.data(), 1, chunk.size(), file);
        std::unique_lock<std::mutex> hold(lock_);
        // The size was fixed at the start, so a file that shrank meanwhile gives a short read and
        // fails; bytes added later are not read.
        if (n != chunk.size()) {
            failed_ = true;
            break;
        }
        // With two chunks queued the thread keeps the third in hand until take() empties the
        // queue.
        room_.wait(hold, [&] { return stop_ || chunks_.size() < kChunksAhead; });
        if (stop_)
            break;
        chunks_.push_back(std::move(chunk));
        left -= n;
    }
    std::fclose(file);
    std::lock_guard<std::mutex> hold(lock_);
    if (!failed_ && left == 0)
        finished_ = true;
}

FileLoadWorker::Report FileLoadWorker::take() {
    Report r;
    {
        std::lock_guard<std::mutex> hold(lock_);
        r.sized = sized_;
        r.size = size_;
        r.failed = failed_;
        while (!chunks_.empty()) {
            r.chunks.push_back(std::move(chunks_.front()));
            chunks_.pop_front();
        }
        // Read under the same lock as the queue, so a report that says finished also carries the
        // last chunks.
        r.finished = finished_;
    }
    room_.notify_all();
    return r;
}

bool FileLoadWorker::waiting() {
    std::lock_guard<std::mutex> hold(lock_);
    return finished_ || failed_ || chunks_.size() >= kChunksAhead;
}

FileSaveWorker::FileSaveWorker(std::string path, uint64_t saveTotal)
    : path_(std::move(path)), saveTotal_(saveTotal) {
    thread_ = std::thread([this] { run(); });
}

FileSaveWorker::~FileSaveWorker() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    filled_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void FileSaveWorker::run() {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (!file) {
        std::lock_guard<std::mutex> hold(lock_);
        failed_ = true;
        return;
    }
    // current: filled by the main thread (empty the first time), written
    // now; other: posted for the next chunk meanwhile.
    ChunkBuffer* current = &buffers_[0];
    ChunkBuffer* other = &buffers_[1];
    bool ok = true;
    bool last = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            // A null saveRequest_ means the posted buffer was filled. It is also null in the first
            // round, which therefore passes at once with an empty current buffer.
            filled_.wait(hold, [&] { return stop_ || !saveRequest_; });
            if (stop_)
                break;
            // For 600000 bytes handed over as 524288 and 75712, the third round sees saveDone_ at
            // 600000, posts no request, writes the 75712 and ends. A total of 0 ends in the first
            // round and leaves an empty file.
            last = saveDone_ >= saveTotal_ || dataEnded_;
            if (!last) {
                other->fillCount = 0;
                other->data.resize(ChunkBuffer::chunkCapacity);
                saveRequest_ = other;
            }
        }
        if (current->fillCount > 0 && std::fwrite(current->data.data(), 1, current->fillCount, file) != current->fillCount)
            ok = false;
        current->fillCount = 0;
        if (!ok || last)
            break;
        std::swap(current, other);
    }
    // Closing can still fail while buffered data is written, so its result counts too.
    ok = std::fclose(file) == 0 && ok;
    std::lock_guard<std::mutex> hold(lock_);
    saveRequest_ = nullptr;
    if (!ok)
        failed_ = true;
    else if (last)
        finished_ = true;
}

ChunkBuffer* FileSaveWorker::saveRequest() {
    std::lock_guard<std::mutex> hold(lock_);
    return saveRequest_;
}

void FileSaveWorker::chunkFilled(uint32_t count) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The thread may have ended on a write error while the main thread was filling the buffer;
        // the count is then dropped.
        if (!saveRequest_)
            return;
        saveRequest_->fillCount = count;
        saveRequest_ = nullptr;
        saveDone_ += count;
        if (count == 0)
            dataEnded_ = true;
    }
    filled_.notify_all();
}

bool FileSaveWorker::waiting() {
    std::lock_guard<std::mutex> hold(lock_);
    return finished_ || failed_ || saveRequest_ != nullptr;
}

FileSaveWorker::Report FileSaveWorker::progress() {
    std::lock_guard<std::mutex> hold(lock_);
    return Report{finished_, failed_};
}

}  // namespace tuvo
