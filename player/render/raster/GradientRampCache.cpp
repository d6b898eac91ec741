/*
 * Shares byte ramps between equal gradients by counting references. acquireGradientRamp looks an
 * entry up by hash in byKey_, or builds one, and hands out the address of its ramp;
 * releaseGradientRamp finds the entry again by that address in byRamp_. byRamp_ owns the entries
 * and byKey_ only points at them, so an entry must join and leave both maps together.
 */
#include "player/render/raster/GradientRampCache.h"

#include <cstring>

namespace tuvo {

struct GradientRampCache::Entry {
    GradientRecord record;
    uint8_t mode;
    uint64_t key;
    int32_t references;
    uint32_t ramp[kGradientRampEntries];
};

namespace {

// Tells apart different gradients with the same hash; slots from count on are ignored.
bool sameStops(const GradientRecord& a, const GradientRecord& b) {
    if (a.count != b.count)
        return false;
    for (int i = 0; i < a.count; ++i)
        if (a.ratios[i] != b.ratios[i] || a.colors[i] != b.colors[i])
            return false;
    return true;
}

}  // namespace

GradientRampCache::GradientRampCache() = default;
// Defined here because destroying byRamp_ needs the complete Entry type.
GradientRampCache::~GradientRampCache() = default;

uint64_t GradientRampCache::keyHash(const GradientRecord& record, uint8_t mode) {
    // FNV-1a over the stops that take part.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            h ^= (v >> (8 * k)) & 0xff;
            h *= 1099511628211ull;
        }
    };
    mix(record.count);
    mix(mode & 3);
    for (int i = 0; i < record.count; ++i) {
        mix(record.ratios[i]);
        mix(record.colors[i]);
    }
    return h;
}

const uint32_t* GradientRampCache::acquireGradientRamp(const GradientRecord& record, uint8_t mode) {
    uint8_t interpolation = mode & 3;
    uint64_t key = keyHash(record, interpolation);
    auto range = byKey_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        Entry* e = it->second;
        if (e->mode == interpolation && sameStops(e->record, record)) {
            ++e->references;
            return e->ramp;
        }
    }
    auto entry = std::make_unique<Entry>();
    std::memset(&entry->record, 0, sizeof(entry->record));
    entry->record.count = record.count;
    for (int i = 0; i < record.count; ++i) {
        entry->record.ratios[i] = record.ratios[i];
        entry->record.colors[i] = record.colors[i];
    }
    entry->mode = interpolation;
    entry->key = key;
    entry->references = 1;
    // The bytes go out as blue, green, red, alpha, which a little-endian machine reads as A<<24 |
    // R<<16 | G<<8 | B.
    buildGradientRamp(entry->record, reinterpret_cast<uint8_t*>(entry->ramp), interpolation);
    Entry* e = entry.get();
    byKey_.emplace(key, e);
    byRamp_.emplace(e->ramp, std::move(entry));
    return e->ramp;
}

void GradientRampCache::releaseGradientRamp(const uint32_t* ramp) {
    auto it = byRamp_.find(ramp);
    // A null or unknown address is ignored.
    if (it == byRamp_.end())
        return;
    Entry* e = it->second.get();
    if (--e->references > 0)
        return;
    // Entries can share a hash, so the pointer picks the right one. This comes before the erase
    // from byRamp_, which destroys e.
    auto range = byKey_.equal_range(e->key);
    for (auto k = range.first; k != range.second; ++k) {
        if (k->second == e) {
            byKey_.erase(k);
            break;
        }
    }
    byRamp_.erase(it);
}

}  // namespace tuvo
