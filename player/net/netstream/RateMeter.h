// The byte-rate meters of a NetStream (what NetStream.info reports).
//
// RateMeter counts the bytes that arrive, one record per message
// stamped with the player's millisecond clock, in a ring of 512.
// PlaybackMeter counts what was handed to the decoders, one record
// per message stamped with the message's own timestamp (or the player's
// clock), in a ring of 256, and the figures of the whole play.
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

    // bytes handed to a decoder at timeMs: the message's timestamp, or the
    // player's clock (the meter of the video statistics line).
    void add(uint64_t bytes, uint32_t timeMs);
    // The bytes of the last 256 records over the span of their times (a
    // span of 0 counts as a second).
    double rate() const;
    void reset() { *this = PlaybackMeter(); }

    // Over every record since the reset: records a second, and bytes a
    // second in kilobits (bytes / 128), each 0 unless the times span more
    // than a second.
    double recordRate() const;
    uint32_t kilobitRate() const;
    // The time of the first record, -1 before it.
    int64_t firstTime() const { return count_ ? int64_t(first_) : -1; }
    // Readings taken beside the records: the process's processor time
    // (seconds per processor) and the memory the player's heap holds
    // (bytes); their averages are 0 without one.
    void addReading(double cpuSeconds, double memoryBytes);
    uint32_t readings() const { return readings_; }
    double averageCpu() const { return readings_ ? cpuSum_ / readings_ : 0; }
    double averageMemory() const { return readings_ ? memorySum_ / readings_ : 0; }

private:
    struct Record {
        uint32_t time = 0;
        uint64_t bytes = 0;
    };
    // The span of every record's time (ms), 0 for a second or less.
    uint32_t spanOverASecond() const;

    std::array<Record, kRingSize> ring_{};
    uint32_t count_ = 0;
    double totalBytes_ = 0;
    uint32_t first_ = 0, earliest_ = 0xffffffffu, latest_ = 0;
    double cpuSum_ = 0, memorySum_ = 0;
    uint32_t readings_ = 0;
};

}  // namespace tuvo
