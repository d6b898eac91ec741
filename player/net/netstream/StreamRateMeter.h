// One rate meter of a NetStream: a ring of entries, each a time, a byte
// count and a mark, with the figures NetStream.info and the video
// statistics line read from it.
//
// Two uses, one layout:
// - byte entries (`add`, `mark`): what arrived, stamped with the player's
//   millisecond clock, in all 512 entries; marks 31 and 32 are entries
//   without bytes that open and close a pause of the transport, and what
//   lies between them counts in no rate;
// - played entries (`addPlayed`): what was handed to the decoders, stamped
//   with the message's timestamp (or the player clock), in 256 entries,
//   with the smallest and largest time, the player clock at the first, and
//   sums of processor-time and heap readings taken beside them.
//
// Times are milliseconds, rates bytes (or entries) a second. Not locked:
// the stream keeps its meters under its meter lock.
#pragma once

#include <array>
#include <cstdint>

namespace tuvo {

class StreamRateMeter {
public:
    static constexpr uint32_t kRingSize = 512;
    static constexpr uint32_t kPlayedRingSize = 256;
    // The marks that bracket a pause of the transport.
    static constexpr uint16_t kPauseStart = 31, kPauseEnd = 32;
    static constexpr uint32_t kNoTime = 0xffffffffu;

    // A byte entry at the player clock, with the mark of its kind (the
    // message type it counts, 0 for all).
    void add(uint64_t bytes, uint32_t nowMs, uint16_t mark = 0);
    // An entry without bytes; a pause start that would take the ring's
    // last slot is put after an empty entry there instead, so that a
    // pause never straddles the wrap of the ring.
    void mark(uint16_t kind, uint32_t nowMs);
    // A played entry at timeMs (its timestamp, or the player clock);
    // playerMs stamps the first.
    void addPlayed(uint64_t bytes, uint32_t timeMs, uint16_t mark, uint32_t playerMs);
    // One processor-time (seconds per core) and one heap-size (bytes)
    // reading, beside a played entry.
    void addReading(double cpuSeconds, double memoryBytes);

    // Bytes a second over the last two seconds, the older second fading
    // out linearly; the entries of a pause left out.
    double currentRate(uint32_t nowMs) const;
    // Bytes a second over every entry of the ring without the paused spans
    // (the current rate when the entries span no unpaused time).
    double averageRate(uint32_t nowMs) const;
    // The bytes of the last 256 played entries over the span of their
    // times (a span of 0 counts as a second).
    double playedRate() const;

    // The statistics line's figures of a played meter, each 0 unless its
    // times span more than a second: entries a second, and bytes a second
    // in kilobits (shifted right by 7).
    double entryRate() const;
    uint32_t kilobitRate() const;

    uint32_t entryCount() const { return entryCount_; }
    double totalBytes() const { return totalBytes_; }
    uint32_t minTime() const { return minTime_; }
    uint32_t maxTime() const { return maxTime_; }
    // The player clock at the first played entry, -1 before it.
    int32_t startTime() const { return startTime_; }
    uint32_t sampleCount() const { return sampleCount_; }
    double averageCpu() const { return sampleCount_ ? cpuSum_ / sampleCount_ : 0; }
    double averageMemory() const { return sampleCount_ ? memorySum_ / sampleCount_ : 0; }
    uint16_t lastMark() const { return lastMark_; }
    void reset() { *this = StreamRateMeter(); }

private:
    struct Entry {
        uint32_t time = 0;
        uint64_t bytes = 0;
        uint16_t mark = 0;
        bool used = false;
    };
    void put(const Entry& e);
    // Calls f(entry, paused) for the used byte entries, oldest first;
    // paused: inside a span a pause mark opened.
    template <typename F>
    void walk(F&& f) const;
    uint32_t spanOverASecond() const;

    uint32_t entryCount_ = 0;
    double totalBytes_ = 0;
    uint32_t minTime_ = kNoTime, maxTime_ = 0;
    int32_t startTime_ = -1;
    double cpuSum_ = 0, memorySum_ = 0;
    uint32_t sampleCount_ = 0;
    std::array<Entry, kRingSize> entries_{};
    uint16_t lastMark_ = 0;
};

}  // namespace tuvo
