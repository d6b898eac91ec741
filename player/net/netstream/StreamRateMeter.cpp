/*
 * Records byte counts with their times in a fixed ring and works out rates on demand. entryCount_
 * keeps counting past the ring's size: its remainder gives the next slot. currentRate and
 * averageRate read through walk, which replays entries oldest first and tells which lie in a
 * pause; the played figures use the slots or running totals directly. Byte and played entries
 * share the slots and the count but wrap at different sizes, so one meter must hold only one sort.
 */
#include "player/net/netstream/StreamRateMeter.h"

#include <algorithm>

namespace tuvo {

void StreamRateMeter::put(const Entry& e) {
    entries_[entryCount_ % kRingSize] = e;
    entryCount_ += 1;
    lastMark_ = e.mark;
}

void StreamRateMeter::add(uint64_t bytes, uint32_t nowMs, uint16_t mark) {
    totalBytes_ += double(bytes);
    put(Entry{nowMs, bytes, mark, true});
}

void StreamRateMeter::mark(uint16_t kind, uint32_t nowMs) {
    // With 511 entries the next slot is 511: the empty entry fills it and the pause start lands in
    // slot 0.
    if (kind == kPauseStart && entryCount_ % kRingSize == kRingSize - 1)
        put(Entry{nowMs, 0, 0, true});
    put(Entry{nowMs, 0, kind, true});
}

void StreamRateMeter::addPlayed(uint64_t bytes, uint32_t timeMs, uint16_t mark, uint32_t playerMs) {
    if (startTime_ < 0)
        startTime_ = int32_t(playerMs & 0x7fffffffu);
    totalBytes_ += double(bytes);
    minTime_ = std::min(minTime_, timeMs);
    maxTime_ = std::max(maxTime_, timeMs);
    // Entry 257 overwrites slot 0. minTime_, maxTime_ and totalBytes_ still cover all entries
    // since the last reset, not just those in the ring.
    entries_[entryCount_ % kPlayedRingSize] = Entry{timeMs, bytes, mark, true};
    entryCount_ += 1;
    lastMark_ = mark;
}

void StreamRateMeter::addReading(double cpuSeconds, double memoryBytes) {
    cpuSum_ += cpuSeconds;
    memorySum_ += memoryBytes;
    sampleCount_ += 1;
}

template <typename F>
void StreamRateMeter::walk(F&& f) const {
    uint32_t used = std::min(entryCount_, kRingSize);
    // After 515 entries, slots 0 to 2 hold the newest three and slot 3 the oldest, so the walk
    // starts at 3.
    uint32_t first = entryCount_ > kRingSize ? entryCount_ % kRingSize : 0;
    // A pause whose start the ring no longer holds: its end comes first.
    bool paused = false;
    for (uint32_t i = 0; i < used; ++i) {
        const Entry& e = entries_[(first + i) % kRingSize];
        if (e.mark == kPauseStart || e.mark == kPauseEnd) {
            paused = e.mark == kPauseEnd;
            break;
        }
    }
    for (uint32_t i = 0; i < used; ++i) {
        const Entry& e = entries_[(first + i) % kRingSize];
        // The state changes before the call for a start and after it for an end, so both marks are
        // themselves reported as paused.
        if (e.mark == kPauseStart)
            paused = true;
        f(e, paused);
        if (e.mark == kPauseEnd)
            paused = false;
    }
}

double StreamRateMeter::currentRate(uint32_t nowMs) const {
    double sum = 0;
    bool any = false;
    int64_t oldest = 0, newest = 0;
    walk([&](const Entry& e, bool paused) {
        if (paused || e.mark == kPauseStart || e.mark == kPauseEnd)
            return;
        // Signed, so an entry stamped later than nowMs gets a negative age and counts in full.
        int64_t age = int64_t(nowMs) - int64_t(e.time);
        // Ages below 2000 count: 400 bytes that are 1500 ms old add 200.
        if (age >= 2000)
            return;
        // The second before the last counts less the older it is.
        sum += age < 1000 ? double(e.bytes) : double(e.bytes) * (1.0 - double(age - 1000) / 1000.0);
        oldest = any ? std::min<int64_t>(oldest, e.time) : e.time;
        newest = any ? std::max<int64_t>(newest, e.time) : e.time;
        any = true;
    });
    if (sum == 0)
        return 0;
    // The divisor is at least a second, so a lone fresh entry doesn't inflate the rate: 5000 bytes
    // at 9900, read at 10000, give 5000 a second. With the oldest entry at 8500 the divisor is
    // 1500.
    int64_t start = int64_t(nowMs) - oldest < 1000 ? int64_t(nowMs) - 1000 : oldest;
    int64_t end = std::max<int64_t>(nowMs, newest);
    int64_t length = end - start;
    return sum * 1000.0 / double(length > 0 ? length : 1000);
}

double StreamRateMeter::averageRate(uint32_t nowMs) const {
    double sum = 0;
    bool any = false;
    uint32_t earliest = 0, latest = 0;
    walk([&](const Entry& e, bool) {
        sum += double(e.bytes);
        earliest = any ? std::min(earliest, e.time) : e.time;
        latest = any ? std::max(latest, e.time) : e.time;
        any = true;
    });
    if (sum == 0)
        return 0;
    // The paused spans: from each pause start (or, for a pause the ring
    // entered paused, its first entry) to the pause end that closes it.
    int64_t paused = 0;
    // -1 means no pause is open; 64 bits leave room for it beside every 32-bit time.
    int64_t openedAt = -1;
    bool first = true;
    walk([&](const Entry& e, bool inPause) {
        if (first && inPause && e.mark != kPauseStart)
            openedAt = e.time;
        first = false;
        if (e.mark == kPauseStart && openedAt < 0)
            openedAt = e.time;
        else if (e.mark == kPauseEnd && openedAt >= 0) {
            paused += std::max<int64_t>(0, int64_t(e.time) - openedAt);
            openedAt = -1;
        }
    });
    // Entries from 1000 to 9000 with a pause from 3000 to 5000 leave 6000 ms, so 12000 bytes give
    // 2000 a second.
    int64_t span = int64_t(latest) - int64_t(earliest) - paused;
    if (span <= 0)
        return currentRate(nowMs);
    return sum * 1000.0 / double(span);
}

double StreamRateMeter::playedRate() const {
    uint32_t used = std::min(entryCount_, kPlayedRingSize);
    double sum = 0;
    uint32_t low = kNoTime, high = 0;
    for (uint32_t i = 0; i < used; ++i) {
        sum += double(entries_[i].bytes);
        low = std::min(low, entries_[i].time);
        high = std::max(high, entries_[i].time);
    }
    if (sum == 0)
        return 0;
    // Only the sum and the extremes matter, so the slots needn't be read in age order.
    return sum * 1000.0 / double(high > low ? high - low : 1000);
}

uint32_t StreamRateMeter::spanOverASecond() const {
    // Widened because minTime_ starts at the largest 32-bit value, where adding 1000 would wrap. A
    // span of exactly 1000 still gives 0.
    return entryCount_ && uint64_t(maxTime_) > uint64_t(minTime_) + 1000 ? maxTime_ - minTime_ : 0;
}

double StreamRateMeter::entryRate() const {
    uint32_t span = spanOverASecond();
    return span ? double(entryCount_) * 1000.0 / double(span) : 0;
}

uint32_t StreamRateMeter::kilobitRate() const {
    uint32_t span = spanOverASecond();
    if (!span)
        return 0;
    double perSecond = totalBytes_ * 1000.0 / double(span);
    // Bounded before the cast, since converting a double beyond the range of uint32_t is
    // undefined. 128000 bytes a second give 1000.
    return perSecond >= 4294967295.0 ? 0xffffffffu >> 7 : uint32_t(perSecond) >> 7;
}

}  // namespace tuvo
