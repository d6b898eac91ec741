/*
 * Serves each cache entry through a two-level table: the high byte of a key picks a page, the low
 * byte an entry in it. The returned pointer lets the caller both test an entry for kUnknown and
 * fill it in.
 */
#include "player/fontengine/FontLookupCache.h"

#include <cstddef>

#include "player/fontengine/EngineBase.h"

namespace tuvo {

uint32_t* FontLookupCache::slot(const EngineAllocator* allocator, FontLookupCache** cache,
                                Table table, uint32_t key) {
    if (key >= kPages * kPageSize)
        return nullptr;
    if (!*cache) {
        *cache = static_cast<FontLookupCache*>(engineAllocateZeroed(allocator, sizeof(FontLookupCache)));
        if (!*cache)
            return nullptr;
    }
    // Key 0x4E2D gives page 0x4E, entry 0x2D. The reference stores a new page straight into the
    // table.
    uint32_t*& page = (*cache)->pages[table][key >> kPageBits];
    if (!page) {
        page = static_cast<uint32_t*>(engineAllocateZeroed(allocator, kPageSize * sizeof(uint32_t)));
        if (!page)
            return nullptr;
        // Zeroed memory would read as glyph 0 or advance 0, both real answers.
        for (uint32_t i = 0; i < kPageSize; ++i)
            page[i] = kUnknown;
    }
    return &page[key & (kPageSize - 1)];
}

void FontLookupCache::clear(const EngineAllocator* allocator, FontLookupCache* cache,
                            Table table) {
    if (!cache)
        return;
    // Nulling the pointers lets slot make fresh pages later.
    for (uint32_t*& page : cache->pages[table]) {
        engineFree(allocator, page);
        page = nullptr;
    }
}

void FontLookupCache::destroy(const EngineAllocator* allocator, FontLookupCache* cache) {
    if (!cache)
        return;
    clear(allocator, cache, kGlyphs);
    clear(allocator, cache, kAdvances);
    engineFree(allocator, cache);
}

}  // namespace tuvo
