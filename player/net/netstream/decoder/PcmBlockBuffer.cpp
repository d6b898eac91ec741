/*
 * Cycles a fixed set of blocks between a free list and a queue of filled ones. The writer asks for
 * space with beginWrite, fills it and hands it over with commitData; silences and format changes
 * enter the same queue, so the reader meets everything in order. read turns byte offsets into
 * times using the rate of the last format it passed, and puts each finished block back on the free
 * list.
 */
#include "player/net/netstream/decoder/PcmBlockBuffer.h"

#include <algorithm>
#include <cstring>

#include "player/net/netstream/decoder/StreamDecoder.h"

namespace tuvo {

PcmBlockBuffer::PcmBlockBuffer(DecoderListener* sink, int32_t blockBytes, int32_t blockCount)
    : sink_(sink), blockBytes_(blockBytes) {
    for (int32_t i = 0; i < blockCount; ++i) {
        // storage_ owns the blocks for the buffer's whole life; the other containers only pass raw
        // pointers around.
        storage_.push_back(std::make_unique<Block>());
        storage_.back()->bytes.resize(size_t(blockBytes));
        free_.push_back(storage_.back().get());
    }
}

// Takes no lock itself: the caller must hold it. The kind and format fields keep their old values,
// so each caller sets the ones it needs.
PcmBlockBuffer::Block* PcmBlockBuffer::takeFree() {
    if (free_.empty())
        return nullptr;
    Block* b = free_.back();
    free_.pop_back();
    b->used = 0;
    b->readOffset = 0;
    return b;
}

int32_t PcmBlockBuffer::beginWrite(uint8_t** at) {
    std::lock_guard<std::mutex> hold(lock_);
    // Asking again without a commit returns the same block, not a second one.
    if (!writing_) {
        if (free_.size() <= 1)
            return 0;
        writing_ = takeFree();
        writing_->kind = kData;
    }
    *at = writing_->bytes.data() + writing_->used;
    return blockBytes_ - writing_->used;
}

void PcmBlockBuffer::commitData(int64_t timestampMs, int32_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!writing_ || bytes <= 0 || bytes > blockBytes_ - writing_->used)
        return;
    // Each write is a block of its own with its own time, handed to the
    // reader at once.
    writing_->timestampMs = timestampMs;
    writing_->used += bytes;
    filled_.push_back(writing_);
    writing_ = nullptr;
}

bool PcmBlockBuffer::hasFreeBlock() const {
    std::lock_guard<std::mutex> hold(lock_);
    return !free_.empty();
}

int32_t PcmBlockBuffer::freeBytes() const {
    std::lock_guard<std::mutex> hold(lock_);
    // One free block is left out, matching beginWrite: three free blocks count as two.
    int32_t blocks = int32_t(free_.size()) - 1;
    return std::max(0, blocks) * blockBytes_ + (writing_ ? blockBytes_ - writing_->used : 0);
}

bool PcmBlockBuffer::commitSilence(int64_t timestampMs) {
    std::lock_guard<std::mutex> hold(lock_);
    Block* b = takeFree();
    if (!b)
        return false;
    b->kind = kSilence;
    b->timestampMs = timestampMs;
    filled_.push_back(b);
    return true;
}

bool PcmBlockBuffer::commitFormat(int64_t timestampMs, int32_t sampleRate, int32_t channels, int32_t bytesPerSample) {
    std::lock_guard<std::mutex> hold(lock_);
    Block* b = takeFree();
    if (!b)
        return false;
    b->kind = kFormat;
    b->timestampMs = timestampMs;
    b->sampleRate = sampleRate;
    b->channels = channels;
    b->bytesPerSample = bytesPerSample;
    filled_.push_back(b);
    return true;
}

int32_t PcmBlockBuffer::bytesPerSecond() const {
    std::lock_guard<std::mutex> hold(lock_);
    return bytesPerSecond_;
}

int32_t PcmBlockBuffer::read(uint8_t* destination, int32_t wanted, int64_t* timestampMs, bool silenceNeedsEnd) {
    std::unique_lock<std::mutex> hold(lock_);
    int32_t produced = 0;
    *timestampMs = -1;
    while (produced < wanted && !filled_.empty()) {
        Block* b = filled_.front();
        if (b->kind == kFormat) {
            // The reader hears of the format before any byte of it; this
            // read produces nothing more.
            if (produced > 0)
                break;
            // Set before any later block is read, since their offsets are converted with it: 22050
            // Hz, 2 channels, 2 bytes give 88200.
            bytesPerSecond_ = b->sampleRate * b->channels * b->bytesPerSample;
            int64_t at = b->timestampMs;
            // Copied out first, because once the block is free and the lock released the writer
            // may refill it.
            int32_t rate = b->sampleRate, channels = b->channels, size = b->bytesPerSample;
            filled_.pop_front();
            free_.push_back(b);
            // The sink is called unlocked, so it may use this buffer without deadlock.
            hold.unlock();
            if (sink_)
                sink_->reportAudioFormat(at, rate, channels, size);
            return 0;
        }
        if (b->kind == kSilence) {
            // The silence stays at the head for a later read, and bytes already produced are still
            // returned.
            if (silenceNeedsEnd && filled_.size() == 1)
                break;
            // Zero bytes up to the next block's time (for ever without
            // one); readOffset counts the bytes produced since the block's
            // time, which moves on a second at a time.
            int32_t frameBytes = std::max(1, bytesPerSecond_ / 44100);
            int64_t bytes = int64_t(wanted - produced);
            if (filled_.size() > 1) {
                int64_t untilMs = filled_[1]->timestampMs;
                // From 1000 to 1500 ms at 176400 bytes a second is 88200 bytes, less those already
                // given. A next block that starts no later leaves nothing, and the silence is
                // removed.
                int64_t left = (untilMs - b->timestampMs) * bytesPerSecond_ / 1000 - b->readOffset;
                bytes = std::min(bytes, left);
            }
            bytes -= bytes % frameBytes;
            if (bytes <= 0) {
                filled_.pop_front();
                free_.push_back(b);
                continue;
            }
            if (*timestampMs < 0)
                *timestampMs = b->timestampMs + int64_t(b->readOffset) * 1000 / bytesPerSecond_;
            std::memset(destination + produced, 0, size_t(bytes));
            produced += int32_t(bytes);
            b->readOffset += int32_t(bytes);
            // Moves whole seconds from the offset into the time without changing the position, so
            // the offset stays small in an endless silence: 176800 becomes 400 and the time gains
            // 1000 ms.
            while (b->readOffset >= bytesPerSecond_) {
                b->readOffset -= bytesPerSecond_;
                b->timestampMs += 1000;
            }
            continue;
        }
        // A block may be read in pieces, and one read may span several blocks; only the first
        // byte's time is reported.
        int32_t n = std::min(wanted - produced, b->used - b->readOffset);
        if (*timestampMs < 0)
            *timestampMs = b->timestampMs + int64_t(b->readOffset) * 1000 / bytesPerSecond_;
        std::memcpy(destination + produced, b->bytes.data() + b->readOffset, size_t(n));
        produced += n;
        b->readOffset += n;
        if (b->readOffset >= b->used) {
            filled_.pop_front();
            free_.push_back(b);
        }
    }
    return produced;
}

// bytesPerSecond_ stays as it is until the reader reaches the kept format. A block still being
// written is taken back too, so a commitData that follows without a new beginWrite is ignored.
void PcmBlockBuffer::reset() {
    std::lock_guard<std::mutex> hold(lock_);
    Block* newestFormat = nullptr;
    for (auto it = filled_.rbegin(); it != filled_.rend(); ++it)
        if ((*it)->kind == kFormat) {
            newestFormat = *it;
            break;
        }
    for (Block* b : filled_)
        if (b != newestFormat)
            free_.push_back(b);
    filled_.clear();
    if (writing_) {
        free_.push_back(writing_);
        writing_ = nullptr;
    }
    if (newestFormat)
        filled_.push_back(newestFormat);
}

}  // namespace tuvo
