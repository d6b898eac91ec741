// The synchronous engine of a FileStream: every call does its input and
// output on the main thread, through one 4096-byte window aligned to
// 4096-byte file offsets (transfers above 4096 bytes bypass it). Small
// writes gather in the window; a full window is written at once, otherwise
// one deferred flush goes to the player's message queue, and every read,
// seek, truncate and close writes the window first. Errors raise the
// player's IOError with the id of the system's error; a failed flush moves
// the position back to before the bytes it could not write.
#pragma once

#include <cstdint>

#include "player/storage/files/FileStreamEngine.h"

namespace tuvo {

class FileStreamBuffer final : public FileStreamEngine {
public:
    static constexpr uint32_t kWindowBytes = 4096;

    FileStreamBuffer(CorePlayer* player, Toplevel* toplevel, uint32_t mode, int fd);
    ~FileStreamBuffer() override;

    uint32_t available() override;
    void read(void* destination, uint32_t n) override;
    void write(const void* source, uint32_t n) override;
    uint64_t getPosition() override { return position_; }
    void setPosition(uint64_t position) override;
    void truncate() override;
    void closeStream() override;
    void detachOwner() override {}
    bool ownedByStream() const override { return true; }
    // The deferred flush arrived (errors are kept for the next call: there
    // is no script to raise them in).
    void deferredFlush();

private:
    // Writes the window when it holds unwritten bytes.
    void flush();
    [[noreturn]] void raiseErrno(int error);
    uint64_t fileSize();

    int fd_;
    uint64_t position_ = 0;
    uint64_t size_ = 0;
    uint8_t window_[kWindowBytes];
    uint64_t windowStart_ = 0;  // the file offset of window_[0]
    uint32_t windowFill_ = 0;   // valid bytes
    bool dirty_ = false;        // the window holds bytes not yet written
    bool flushPosted_ = false;
    int pendingError_ = 0;      // of a deferred flush
};

}  // namespace tuvo
