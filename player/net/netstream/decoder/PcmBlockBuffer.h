// The decoded sound of a stream between the audio decode thread, which
// writes blocks, and the sound channel, which reads bytes on its own clock.
// A block is data (PCM bytes stamped with the time of their first byte),
// silence up to a time (a gap in the sound), or a change of format that
// the reader hears of when it reaches it. One lock guards both sides.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace tuvo {

class DecoderListener;

class PcmBlockBuffer {
public:
    enum BlockKind : uint8_t { kData = 0, kSilence = 1, kFormat = 2 };
    // A new buffer reads at 44.1 kHz, 16-bit stereo.
    static constexpr int32_t kInitialBytesPerSecond = 176400;

    PcmBlockBuffer(DecoderListener* sink, int32_t blockBytes, int32_t blockCount);
    PcmBlockBuffer(const PcmBlockBuffer&) = delete;
    PcmBlockBuffer& operator=(const PcmBlockBuffer&) = delete;

    // ---- the writer ----
    // Room to write: the block being filled, else a free one while more
    // than one is free (the last stays back for a format or a silence).
    // Answers the free bytes (0: none) and where to write them.
    int32_t beginWrite(uint8_t** at);
    // The bytes written into the block of beginWrite, stamped with the
    // time of their first byte; ignored when they do not fit.
    void commitData(int64_t timestampMs, int32_t bytes);
    // Silence until timestampMs.
    bool commitSilence(int64_t timestampMs);
    // From timestampMs on the reader reads another format (the output
    // format's first 8 bytes: rate, channels, bytes per sample).
    bool commitFormat(int64_t timestampMs, int32_t sampleRate, int32_t channels, int32_t bytesPerSample);
    // Whether a block is free for a format change or a silence.
    bool hasFreeBlock() const;
    int32_t freeBytes() const;

    // ---- the reader ----
    // Up to wanted bytes into destination; the timestamp of the first byte
    // comes back (-1 when nothing was produced). A silence with nothing
    // after it goes on for ever, unless silenceNeedsEnd: then it waits for
    // the block that ends it (a reader that always gets the sound after a
    // gap, and must not read past the gap before that sound is decoded).
    int32_t read(uint8_t* destination, int32_t wanted, int64_t* timestampMs, bool silenceNeedsEnd = false);
    int32_t bytesPerSecond() const;

    // Drops every block but the newest format change, which becomes the
    // first to read.
    void reset();

private:
    struct Block {
        BlockKind kind = kData;
        int64_t timestampMs = 0;
        int32_t used = 0;
        int32_t readOffset = 0;
        int32_t sampleRate = 0, channels = 0, bytesPerSample = 0;
        std::vector<uint8_t> bytes;
    };
    Block* takeFree();

    DecoderListener* sink_;
    int32_t blockBytes_;
    mutable std::mutex lock_;
    std::vector<Block*> free_;
    std::deque<Block*> filled_;
    Block* writing_ = nullptr;
    std::vector<std::unique_ptr<Block>> storage_;
    int32_t bytesPerSecond_ = kInitialBytesPerSecond;
};

}  // namespace tuvo
