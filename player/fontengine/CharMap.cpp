#include "player/fontengine/CharMap.h"

namespace tuvo {

namespace {

constexpr int32_t kCmapNoReader = 0x320503, kCmapNoMemory = 0x3A0501, kCmapEntriesNoMemory = 0x4E0501;
constexpr int32_t kCmapBadHeader = 0x480507;
constexpr int32_t kSubtableNoMemory = 0x2230501, kSubtableUnsupported = 0x23B0504, kSubtableTruncated = 0x2450506;
constexpr int32_t kVariationNullMap = 0x3300503, kVariationNoMemory = 0x3380501, kVariationTruncated = 0x3500506;
constexpr int32_t kVariationNullSubtable = 0x2BA0503;

uint32_t lookupFormat0(CharMapSubtable* t, int32_t* err, uint32_t code) {
    if (code > 255) return 0;
    uint32_t g = t->reader->readU8(err, 6 + code);
    return *err ? 0 : g;
}

uint32_t lookupFormat2(CharMapSubtable* t, int32_t* err, uint32_t code) {
    FontTableReader* r = t->reader;
    uint32_t low = code & 0xFF;
    uint32_t key = r->readU16(err, 6 + 2 * low);
    if (key != 0 || code > 0xFF) key = r->readU16(err, 6 + 2 * ((code >> 8) & 0xFF));
    else key = r->readU16(err, 6 + 2 * code);
    uint32_t firstCode = r->readU16(err, 518 + key);
    uint32_t entryCount = r->readU16(err, 520 + key);
    if (low < firstCode || low >= firstCode + entryCount) return 0;
    uint32_t rangeOffset = r->readU16(err, 524 + key);
    uint32_t g = r->readU16(err, 524ull + key + rangeOffset + 2 * (low - firstCode));
    if (*err || g == 0) return 0;
    int32_t delta = r->readS16(err, 522 + key);
    return *err ? 0 : (g + delta) & 0xFFFF;
}

// Binary search over [lo, hi] (inclusive) of records whose start and end
// are given by the callbacks; returns the index or -1.
template <typename Start, typename End>
int64_t searchRanges(int64_t lo, int64_t hi, uint32_t code, Start start, End end) {
    while (lo <= hi) {
        int64_t mid = lo + (hi - lo) / 2;
        if (code < start(mid)) hi = mid - 1;
        else if (code > end(mid)) lo = mid + 1;
        else return mid;
    }
    return -1;
}

void zoneOf(const CharMapSubtable* t, uint32_t code, int64_t* lo, int64_t* hi) {
    int64_t last = int64_t(t->count) - 1;
    if (code < 128) {
        *lo = 0;
        *hi = t->below128;
    } else if (code < 256) {
        *lo = t->below128;
        *hi = t->below256;
    } else {
        *lo = t->below256;
        *hi = last;
    }
    if (*hi > last) *hi = last;
}

uint32_t lookupFormat4(CharMapSubtable* t, int32_t* err, uint32_t code) {
    if (t->count == 0) return 0;
    FontTableReader* r = t->reader;
    uint64_t segX2 = uint64_t(t->count) * 2;
    int64_t lo, hi;
    zoneOf(t, code, &lo, &hi);
    int64_t i = searchRanges(
        lo, hi, code, [&](int64_t k) { return r->readU16(err, 16 + segX2 + 2 * k); },
        [&](int64_t k) { return r->readU16(err, 14 + 2 * k); });
    if (i < 0 || *err) return 0;
    uint32_t start = r->readU16(err, 16 + segX2 + 2 * i);
    int32_t delta = r->readS16(err, 16 + 2 * segX2 + 2 * i);
    uint64_t rangeOffsetAt = 16 + 3 * segX2 + 2 * i;
    uint32_t rangeOffset = r->readU16(err, rangeOffsetAt);
    if (*err) return 0;
    if (rangeOffset == 0) return (code + delta) & 0xFFFF;
    uint32_t g = r->readU16(err, rangeOffsetAt + rangeOffset + 2ull * (code - start));
    if (*err || g == 0) return 0;
    return (g + delta) & 0xFFFF;
}

uint32_t lookupTrimmed(CharMapSubtable* t, int32_t* err, uint32_t code, uint64_t arrayAt) {
    if (code < t->first || code - t->first >= t->entryCount) return 0;
    uint32_t g = t->reader->readU16(err, arrayAt + 2ull * (code - t->first));
    return *err ? 0 : g;
}

uint32_t lookupFormat6(CharMapSubtable* t, int32_t* err, uint32_t code) { return lookupTrimmed(t, err, code, 10); }
uint32_t lookupFormat10(CharMapSubtable* t, int32_t* err, uint32_t code) { return lookupTrimmed(t, err, code, 20); }

uint32_t lookupGroups(CharMapSubtable* t, int32_t* err, uint32_t code, uint64_t groupsAt, int64_t lo, int64_t hi) {
    FontTableReader* r = t->reader;
    int64_t i = searchRanges(
        lo, hi, code, [&](int64_t k) { return r->readU32(err, groupsAt + 12 * k); },
        [&](int64_t k) { return r->readU32(err, groupsAt + 12 * k + 4); });
    if (i < 0 || *err) return 0;
    uint32_t start = r->readU32(err, groupsAt + 12 * i);
    uint32_t glyph = r->readU32(err, groupsAt + 12 * i + 8);
    return *err ? 0 : (code - start + glyph) & 0xFFFF;
}

uint32_t lookupFormat8(CharMapSubtable* t, int32_t* err, uint32_t code) {
    return lookupGroups(t, err, code, 8208, 0, int64_t(t->count) - 1);
}

uint32_t lookupFormat12(CharMapSubtable* t, int32_t* err, uint32_t code) {
    if (t->count == 0) return 0;
    int64_t lo, hi;
    zoneOf(t, code, &lo, &hi);
    return lookupGroups(t, err, code, 16, lo, hi);
}

// The last record starting below 128 and below 256; the walk stops at the
// first record starting above 255.
template <typename Start>
void prepareZones(CharMapSubtable* t, Start start) {
    t->below128 = 0;
    t->below256 = 0;
    for (uint32_t i = 0; i < t->count; i++) {
        uint32_t s = start(i);
        if (s > 255) break;
        if (s < 128) t->below128 = i;
        t->below256 = i;
    }
}

void setUpFormat(CharMapSubtable* t, int32_t* err) {
    FontTableReader* r = t->reader;
    switch (t->format) {
    case 0: t->lookup = lookupFormat0; break;
    case 2: t->lookup = lookupFormat2; break;
    case 4: {
        t->lookup = lookupFormat4;
        t->count = r->readU16(err, 6) / 2;
        if (t->count < 1) break;
        uint64_t segX2 = uint64_t(t->count) * 2;
        prepareZones(t, [&](uint32_t i) { return r->readU16(err, 16 + segX2 + 2ull * i); });
        break;
    }
    case 6:
        t->lookup = lookupFormat6;
        t->first = r->readU16(err, 6);
        t->entryCount = r->readU16(err, 8);
        break;
    case 8:
        t->lookup = lookupFormat8;
        t->count = r->readU32(err, 8204);
        break;
    case 10:
        t->lookup = lookupFormat10;
        t->first = r->readU32(err, 12);
        t->entryCount = r->readU32(err, 16);
        break;
    case 12:
        t->lookup = lookupFormat12;
        t->count = r->readU32(err, 12);
        prepareZones(t, [&](uint32_t i) { return r->readU32(err, 16 + 12ull * i); });
        break;
    }
}

}  // namespace

CharMap* readCharMap(const EngineAllocator* allocator, int32_t* err, FontTableReader* cmap) {
    if (*err) return nullptr;
    if (!allocator || !cmap) {
        recordEngineError(err, kCmapNoReader);
        return nullptr;
    }
    uint32_t version = cmap->readU16(err, 0);
    uint32_t count = cmap->readU16(err, 2);
    if (*err) return nullptr;
    if (version != 0 || count == 0) {
        recordEngineError(err, kCmapBadHeader);
        return nullptr;
    }
    auto* map = static_cast<CharMap*>(engineAllocateZeroed(allocator, sizeof(CharMap)));
    if (!map) {
        recordEngineError(err, kCmapNoMemory);
        return nullptr;
    }
    map->allocator = allocator;
    map->reader = cmap;
    map->entries = static_cast<CharMapEntry*>(engineAllocateZeroed(allocator, sizeof(CharMapEntry) * count));
    if (!map->entries) {
        recordEngineError(err, kCmapEntriesNoMemory);
        CharMap::destroy(map);
        return nullptr;
    }
    map->count = int32_t(count);
    for (uint32_t i = 0; i < count; i++) {
        uint64_t rec = 4 + 8ull * i;
        CharMapEntry& e = map->entries[i];
        e.platformEncoding = cmap->readU16(err, rec) << 16 | cmap->readU16(err, rec + 2);
        e.offset = cmap->readU32(err, rec + 4);
        e.format = cmap->readU16(err, e.offset);
    }
    if (*err) {
        CharMap::destroy(map);
        return nullptr;
    }
    return map;
}

int32_t CharMap::findEncoding(CharMap* map, int32_t* err, uint32_t platform, uint32_t encoding) {
    if (*err || !map) return -1;
    uint32_t key = platform << 16 | encoding;
    for (int32_t i = map->count - 1; i >= 0; i--)
        if (map->entries[i].platformEncoding == key) return i;
    return -1;
}

void CharMap::destroy(CharMap* map) {
    if (!map) return;
    engineFree(map->allocator, map->entries);
    engineFree(map->allocator, map);
}

CharMapSubtable* openCharMapSubtable(CharMap* map, int32_t* err, int32_t index) {
    if (*err || !map || index < 0 || index >= map->count) return nullptr;
    auto* t = static_cast<CharMapSubtable*>(engineAllocateZeroed(map->allocator, sizeof(CharMapSubtable)));
    if (!t) {
        recordEngineError(err, kSubtableNoMemory);
        return nullptr;
    }
    t->allocator = map->allocator;
    t->owner = map->reader;
    const CharMapEntry& e = map->entries[index];
    t->offset = e.offset;
    t->format = e.format;
    uint64_t length = 0;
    switch (e.format) {
    case 0: case 2: case 4: case 6: length = map->reader->readU16(err, e.offset + 2ull); break;
    case 8: case 10: case 12: length = map->reader->readU32(err, e.offset + 4ull); break;
    default: recordEngineError(err, kSubtableUnsupported); break;
    }
    if (*err || length == 0) {
        engineFree(t->allocator, t);
        return nullptr;
    }
    t->range.offset = e.offset;
    t->range.length = length;
    map->reader->getRange(err, &t->range);
    if (*err || t->range.length < length) {
        recordEngineError(err, kSubtableTruncated);
        CharMap::closeSubtable(t);
        return nullptr;
    }
    t->reader = createBytesTableReader(t->allocator, err, t->range.bytes, int64_t(t->range.length));
    setUpFormat(t, err);
    if (*err) {
        CharMap::closeSubtable(t);
        return nullptr;
    }
    return t;
}

void CharMap::closeSubtable(CharMapSubtable* t) {
    if (!t) return;
    if (t->reader) t->reader->release();
    t->owner->releaseRange(&t->range);
    engineFree(t->allocator, t);
}

VariationSubtable* openVariationSubtable(CharMap* map, int32_t* err, int32_t index) {
    if (*err) return nullptr;
    if (!map) {
        recordEngineError(err, kVariationNullMap);
        return nullptr;
    }
    if (index < 0 || index >= map->count || map->entries[index].format != 14) return nullptr;
    auto* v = static_cast<VariationSubtable*>(engineAllocateZeroed(map->allocator, sizeof(VariationSubtable)));
    if (!v) {
        recordEngineError(err, kVariationNoMemory);
        return nullptr;
    }
    v->allocator = map->allocator;
    v->owner = map->reader;
    v->offset = map->entries[index].offset;
    uint64_t length = map->reader->readU32(err, v->offset + 2ull);
    v->range.offset = v->offset;
    v->range.length = length;
    if (!*err) map->reader->getRange(err, &v->range);
    if (*err || v->range.length < length || length == 0) {
        recordEngineError(err, kVariationTruncated);
        CharMap::closeVariationSubtable(v);
        return nullptr;
    }
    v->reader = createBytesTableReader(v->allocator, err, v->range.bytes, int64_t(v->range.length));
    if (*err) {
        CharMap::closeVariationSubtable(v);
        return nullptr;
    }
    return v;
}

void CharMap::closeVariationSubtable(VariationSubtable* v) {
    if (!v) return;
    if (v->reader) v->reader->release();
    v->owner->releaseRange(&v->range);
    engineFree(v->allocator, v);
}

void VariationSubtable::forEachMapping(VariationSubtable* v, int32_t* err, CharMapSubtable* base,
                                       uint32_t code, Visitor visitor, void* state) {
    if (*err) return;
    if (!v) {
        recordEngineError(err, kVariationNullSubtable);
        return;
    }
    FontTableReader* r = v->reader;
    uint32_t records = r->readU32(err, 6);
    for (uint32_t i = 0; i < records && !*err; i++) {
        uint64_t rec = 10 + 11ull * i;
        uint32_t selector = r->readU24(err, rec);
        uint32_t defaults = r->readU32(err, rec + 3);
        uint32_t nonDefaults = r->readU32(err, rec + 7);
        if (defaults) {
            uint32_t n = r->readU32(err, defaults);
            int64_t hit = searchRanges(
                0, int64_t(n) - 1, code, [&](int64_t k) { return r->readU24(err, defaults + 4 + 4 * k); },
                [&](int64_t k) {
                    return r->readU24(err, defaults + 4 + 4 * k) + r->readU8(err, defaults + 7 + 4 * k);
                });
            if (hit >= 0 && !*err) {
                uint32_t g = base ? base->lookup(base, err, code) : 0;
                if (visitor(selector, g, 1, state) == 0) return;
            }
        }
        if (nonDefaults) {
            uint32_t n = r->readU32(err, nonDefaults);
            int64_t hit = searchRanges(
                0, int64_t(n) - 1, code, [&](int64_t k) { return r->readU24(err, nonDefaults + 4 + 5 * k); },
                [&](int64_t k) { return r->readU24(err, nonDefaults + 4 + 5 * k); });
            if (hit >= 0 && !*err) {
                uint32_t g = r->readU16(err, nonDefaults + 4 + 5 * hit + 3);
                if (visitor(selector, g, 0, state) == 0) return;
            }
        }
    }
}

namespace {
struct SelectorMatch {
    uint32_t selector;
    uint32_t glyph;
};
int selectorMatcher(uint32_t selector, uint32_t glyph, int, void* state) {
    auto* m = static_cast<SelectorMatch*>(state);
    if (selector != m->selector) return 1;
    m->glyph = glyph;
    return 0;
}
}  // namespace

uint32_t VariationSubtable::lookup(VariationSubtable* v, int32_t* err, CharMapSubtable* base, uint32_t code,
                                   uint32_t selector) {
    SelectorMatch m = {selector, 0};
    forEachMapping(v, err, base, code, selectorMatcher, &m);
    return m.glyph;
}

}  // namespace tuvo
