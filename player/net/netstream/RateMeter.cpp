/*
 * Turns byte counts into rates by writing records into fixed rings, where a new record overwrites
 * the oldest once the ring is full. Adding only stores; the sums and time spans are worked out
 * afresh at each query. The arrival meter weighs records against the caller's clock, while the
 * playback meter uses only the records' own times and also keeps running totals that outlive its
 * ring.
 */
#include "player/net/netstream/RateMeter.h"

#include <algorithm>

namespace tuvo {

void RateMeter::add(uint64_t bytes, uint32_t nowMs) {
    totalBytes_ += double(bytes);
    ring_[count_ % kRingSize] = Record{nowMs, bytes, true};
    count_ += 1;
}

double RateMeter::currentRate(uint32_t nowMs) const {
    double sum = 0;
    bool any = false;
    int64_t oldest = 0, newest = 0;
    for (const Record& r : ring_) {
        if (!r.used)
            continue;
        // Signed 64-bit arithmetic keeps a record stamped after nowMs at a negative age, so it
        // counts in full instead of wrapping to a huge age.
        int64_t age = int64_t(nowMs) - int64_t(r.time);
        if (age >= 2000)
            continue;
        // The second before the last counts less the older it is.
        sum += age < 1000 ? double(r.bytes) : double(r.bytes) * (1.0 - double(age - 1000) / 1000.0);
        if (!any || r.time < oldest)
            oldest = r.time;
        if (!any || r.time > newest)
            newest = r.time;
        any = true;
    }
    if (sum == 0)
        return 0;
    // The divisor is at least a second, so one fresh 500-byte record reads as 500 a second. A lone
    // 1000-byte record aged 1600 ms weighs 400 and gives 400 * 1000 / 1600 = 250.
    int64_t start = int64_t(nowMs) - oldest < 1000 ? int64_t(nowMs) - 1000 : oldest;
    int64_t end = std::max<int64_t>(nowMs, newest);
    int64_t length = end - start;
    return sum * 1000.0 / double(length > 0 ? length : 1000);
}

double RateMeter::windowRate(uint32_t nowMs) const {
    double sum = 0;
    bool any = false;
    uint32_t earliest = 0, latest = 0;
    for (const Record& r : ring_) {
        if (!r.used)
            continue;
        sum += double(r.bytes);
        earliest = any ? std::min(earliest, r.time) : r.time;
        latest = any ? std::max(latest, r.time) : r.time;
        any = true;
    }
    if (sum == 0)
        return 0;
    if (latest == earliest)
        return currentRate(nowMs);
    return sum * 1000.0 / double(latest - earliest);
}

void PlaybackMeter::add(uint64_t bytes, uint32_t timeMs) {
    if (count_ == 0)
        first_ = timeMs;
    ring_[count_ % kRingSize] = Record{timeMs, bytes};
    count_ += 1;
    totalBytes_ += double(bytes);
    // Timestamps need not arrive in order, so both ends are tracked apart from first_.
    earliest_ = std::min(earliest_, timeMs);
    latest_ = std::max(latest_, timeMs);
}

uint32_t PlaybackMeter::spanOverASecond() const {
    return count_ && latest_ > earliest_ + 1000 ? latest_ - earliest_ : 0;
}

double PlaybackMeter::recordRate() const {
    uint32_t span = spanOverASecond();
    return span ? double(count_) * 1000.0 / double(span) : 0;
}

uint32_t PlaybackMeter::kilobitRate() const {
    uint32_t span = spanOverASecond();
    if (!span)
        return 0;
    double perSecond = totalBytes_ * 1000.0 / double(span);
    // The cap comes before the cast because converting a double beyond uint32_t's range is
    // undefined. 256000 bytes over 2000 ms give 128000 >> 7 = 1000.
    return perSecond >= 4294967295.0 ? 0xffffffffu >> 7 : uint32_t(perSecond) >> 7;
}

void PlaybackMeter::addReading(double cpuSeconds, double memoryBytes) {
    cpuSum_ += cpuSeconds;
    memorySum_ += memoryBytes;
    readings_ += 1;
}

double PlaybackMeter::rate() const {
    // Slots fill from 0 upwards, so the first min(count_, kRingSize) are the written ones.
    uint32_t used = std::min(count_, kRingSize);
    if (used == 0)
        return 0;
    double sum = 0;
    uint32_t low = 0xffffffffu, high = 0;
    for (uint32_t i = 0; i < used; ++i) {
        sum += double(ring_[i].bytes);
        low = std::min(low, ring_[i].time);
        high = std::max(high, ring_[i].time);
    }
    if (sum == 0)
        return 0;
    return sum * 1000.0 / double(high > low ? high - low : 1000);
}

}  // namespace tuvo
