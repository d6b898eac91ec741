// The byte-rate meters of a NetStream (what NetStream.info reports).
//
// RateMeter counts the bytes that arrive, one record per message
// stamped with the player's millisecond clock, in a ring of 512.
// PlaybackMeter counts what was handed to the decoders, one record
// per message stamped with the message's own timestamp, in a ring of 256.
//
// Times are milliseconds, rates bytes per second. Not locked: the stream
// keeps its meters under its media buffer's lock.
#pragma once

#include <array>
#include <cstdint>

namespace tuvo {

class RateMeter {
public:
    static constexpr uint32_t kRingSize = 512;

    void add(uint64_t bytes, uint32_t nowMs);
    // Over the last two seconds, the older second fading out linearly.
    double currentRate(uint32_t nowMs) const;
    // Over every record of the ring (the current rate when they all came
    // in the same millisecond).
    double windowRate(uint32_t nowMs) const;
    double totalBytes() const { return totalBytes_; }
    void reset() { *this = RateMeter(); }

private:
    struct Record {
        uint32_t time = 0;  // player ms
        uint64_t bytes = 0;
        bool used = false;
    };

    std::array<Record, kRingSize> ring_{};
    uint32_t count_ = 0;
    double totalBytes_ = 0;
};

class PlaybackMeter {
public:
    static constexpr uint32_t kRingSize = 256;

    // bytes handed to a decoder with the message's timestamp.
    void add(uint64_t bytes, uint32_t timestampMs);
    // The bytes of the last 256 records over the span of their timestamps
    // (a span of 0 counts as a second).
    double rate() const;
    void reset() { *this = PlaybackMeter(); }

private:
    struct Record {
        uint32_t time = 0;
        uint64_t bytes = 0;
    };
    std::array<Record, kRingSize> ring_{};
    uint32_t count_ = 0;
};

}  // namespace tuvo
