#pragma once
// Character maps: code points to glyph ids through the cmap subtable formats
// 0, 2, 4, 6, 8, 10 and 12, and variation sequences through format 14.
// Every subtable is read through a reader over its own pinned bytes, so a
// lookup can never read beyond the subtable's declared length.

#include <cstdint>

#include "player/fontengine/FontDataSource.h"

namespace tuvo {

struct CharMapEntry {
    uint32_t platformEncoding;  // platform << 16 | encoding
    uint32_t offset;
    uint32_t format;
};

struct CharMap {
    const EngineAllocator* allocator;
    FontTableReader* reader;
    int32_t count;
    CharMapEntry* entries;

    static int32_t findEncoding(CharMap* map, int32_t* err, uint32_t platform, uint32_t encoding);
    static void closeSubtable(struct CharMapSubtable* subtable);
    static void closeVariationSubtable(struct VariationSubtable* subtable);
    static void destroy(CharMap* map);
};

struct CharMapSubtable {
    const EngineAllocator* allocator;
    uint32_t (*lookup)(CharMapSubtable* subtable, int32_t* err, uint32_t codePoint);
    TableRange range;
    FontTableReader* owner;  // the cmap reader the range is pinned in
    uint32_t offset;
    FontTableReader* reader;  // over the pinned bytes
    uint32_t format;
    // Format 4 segments / format 12 groups, with the last one starting below
    // 128 and below 256, so Latin text searches only the first few.
    uint32_t count;
    uint32_t below128;
    uint32_t below256;
    uint32_t first;  // formats 6 and 10
    uint32_t entryCount;
};

struct VariationSubtable {
    const EngineAllocator* allocator;
    TableRange range;
    FontTableReader* owner;
    uint32_t offset;
    FontTableReader* reader;

    using Visitor = int (*)(uint32_t selector, uint32_t glyph, int isDefault, void* state);
    static void forEachMapping(VariationSubtable* subtable, int32_t* err, CharMapSubtable* base, uint32_t codePoint,
                               Visitor visitor, void* state);
    static uint32_t lookup(VariationSubtable* subtable, int32_t* err, CharMapSubtable* base, uint32_t codePoint,
                           uint32_t selector);
};

CharMap* readCharMap(const EngineAllocator* allocator, int32_t* err, FontTableReader* cmap);
CharMapSubtable* openCharMapSubtable(CharMap* map, int32_t* err, int32_t index);
VariationSubtable* openVariationSubtable(CharMap* map, int32_t* err, int32_t index);

}  // namespace tuvo
