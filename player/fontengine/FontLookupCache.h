// A face's code point to glyph and glyph to advance lookups, kept as they
// are first made: the character map's search and the metrics table's read
// then happen once per code point or glyph, however often text measures
// them. Entries live in pages of 256, made on the first lookup that falls
// in them (a kilobyte each), for code points of the Basic Multilingual
// Plane and 16-bit glyph ids; the rest is looked up each time. Owned by
// its FontFile, which is used by one thread at a time like its table
// readers.
#pragma once

#include <cstdint>

namespace tuvo {

struct EngineAllocator;

struct FontLookupCache {
    static constexpr uint32_t kPageBits = 8;
    static constexpr uint32_t kPageSize = 1u << kPageBits;
    static constexpr uint32_t kPages = 0x10000 >> kPageBits;
    // An entry not looked up yet (no glyph id or advance has this value).
    static constexpr uint32_t kUnknown = 0xFFFFFFFFu;

    enum Table { kGlyphs, kAdvances, kTables };  // glyphs by code point, advances by glyph id
    uint32_t* pages[kTables][kPages];

    // The entry of key in one of the page tables, made with its page on
    // first use; null when key is out of range or no memory was had (the
    // caller then looks up uncached).
    static uint32_t* slot(const EngineAllocator* allocator, FontLookupCache** cache, Table table,
                          uint32_t key);
    // Drops one page table's entries (the character map they came from went).
    static void clear(const EngineAllocator* allocator, FontLookupCache* cache, Table table);
    static void destroy(const EngineAllocator* allocator, FontLookupCache* cache);
};

}  // namespace tuvo
