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

void PlaybackMeter::add(uint64_t bytes, uint32_t timestampMs) {
    ring_[count_ % kRingSize] = Record{timestampMs, bytes};
    count_ += 1;
}

double PlaybackMeter::rate() const {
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
