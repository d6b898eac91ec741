/*
 * Records, by address, a two-bit kind for each 4096-byte page and a PageInfo entry, both grouped
 * by region. Kinds sit in one byte map per region: while a single region is in use its map hangs
 * off the cache alone, and the first range that reaches another region moves it into a three-level
 * table. Those maps and tables are heap pages, so destroy hands them back to the heap. Info arrays
 * are reserved from the system instead, found through a directory and chained for release;
 * reserveInfo has to precede setInfo for a region.
 */
#include "vm/gc/PageMap.h"

#include "platform/linux/port/HeapPlatform.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

namespace {

// Table pages must succeed, arrive zeroed and never call back into
// collectors (the map is updated from inside a collector).
constexpr uint32_t kTableFlags = PageExpand | PageZero | PageNoCallbacks;

// The three indexes split address bits 45-47, 36-44 and 27-35. Example: 0x1008000000 gives top 0,
// middle 1, leaf 1. A 512-entry level of 8-byte pointers fills exactly one page.
inline unsigned topIndex(uintptr_t a) { return (a >> 45) & 7; }
inline unsigned middleIndex(uintptr_t a) { return (a >> 36) & 511; }
inline unsigned leafIndex(uintptr_t a) { return (a >> 27) & 511; }

}  // namespace

uint8_t* PageMap::lookupRegion(const void* address) const {
    auto a = reinterpret_cast<uintptr_t>(address);
    uint8_t** middle = top[topIndex(a)];
    if (!middle)
        return nullptr;
    auto** leaf = reinterpret_cast<uint8_t**>(middle[middleIndex(a)]);
    if (!leaf)
        return nullptr;
    return leaf[leafIndex(a)];
}

// Fills in only what is absent, so overlapping ranges may be passed again. placeMap, when given,
// becomes the map of placeRegion instead of a new allocation.
void PageMap::buildTables(PageHeap* heap, uintptr_t start, uintptr_t end, uint8_t* placeMap,
                          uintptr_t placeRegion) {
    // Regions from start's to (end - 1)'s, inclusive.
    uintptr_t firstRegion = start >> kRegionShift;
    // end is exclusive: without the -1, a range ending exactly on a region boundary would also get
    // a map for the next region. The range must not be empty.
    uintptr_t lastRegion = (end - 1) >> kRegionShift;
    for (uintptr_t region = firstRegion; region <= lastRegion; ++region) {
        uintptr_t a = region << kRegionShift;
        uint8_t**& middle = top[topIndex(a)];
        if (!middle)
            middle = static_cast<uint8_t**>(heap->allocPages(0, 1, kTableFlags));
        auto*& leafSlot = middle[middleIndex(a)];
        if (!leafSlot)
            leafSlot = static_cast<uint8_t*>(heap->allocPages(0, 1, kTableFlags));
        auto** leaf = reinterpret_cast<uint8_t**>(leafSlot);
        if (!leaf[leafIndex(a)]) {
            if (placeMap && region == placeRegion)
                leaf[leafIndex(a)] = placeMap;
            else
                leaf[leafIndex(a)] = static_cast<uint8_t*>(heap->allocPages(0, 2, kTableFlags));
        }
    }
}

void PageMap::ensureMapped(PageHeap* heap, uintptr_t start, uintptr_t end) {
    // The old bounds are kept for the move into the tables below. Using the widened ones there
    // would allocate a map for each region in the gap between the old range and the new one.
    uintptr_t oldLowest = lowest, oldHighest = highest;
    if (start < lowest)
        lowest = start;
    if (end > highest)
        highest = end;
    if (singleRegion) {
        uintptr_t r = start >> kRegionShift;
        if (r == ((end - 1) >> kRegionShift) && (cachedRegion == kNoRegion || cachedRegion == r)) {
            if (cachedRegion == kNoRegion) {
                // Two pages are 8192 bytes, at four pages per byte enough for the 32768 pages of a
                // 128 MB region.
                cachedMap = static_cast<uint8_t*>(heap->allocPages(0, 2, kTableFlags));
                cachedRegion = r;
            }
            return;
        }
        // Leave single-region mode: the one byte map moves into the tables.
        if (oldHighest != 0 && cachedRegion != kNoRegion) {
            // In single-region mode the cache is the map's only holder, so the pointer is saved
            // before the cache is emptied and then handed to the tables, keeping the kinds already
            // recorded.
            uint8_t* map = cachedMap;
            uintptr_t region = cachedRegion;
            cachedMap = nullptr;
            cachedRegion = kNoRegion;
            buildTables(heap, oldLowest, oldHighest, map, region);
        }
        singleRegion = false;
    }
    buildTables(heap, start, end, nullptr, kNoRegion);
}

// Returns the byte map for an address, or null if its region has none. Once the tables are in use
// the cache is just a shortcut to the last region found, and a miss leaves it as it was.
uint8_t* PageMap::mapForUpdate(uintptr_t a) {
    uintptr_t region = a >> kRegionShift;
    if (region == cachedRegion)
        return cachedMap;
    if (singleRegion)
        return nullptr;
    uint8_t* map = lookupRegion(reinterpret_cast<void*>(a));
    if (map) {
        cachedRegion = region;
        cachedMap = map;
    }
    return map;
}

namespace {
// Reserved, readable and writable address space; the system gives it memory
// page by page as it is written. Null when it cannot be had.
void* reserveZeroed(size_t bytes) {
    void* p = reservePages(nullptr, bytes);
    // A reservation that cannot be committed is given back, so a failure leaves nothing held.
    if (p && !commitPages(p, bytes)) {
        releasePages(p, bytes);
        p = nullptr;
    }
    return p;
}
// A region's info array, then one page whose words hold the link to the next
// array (for their release), the region's number, and the range of entries
// ever written (the sweep reads only those: reading a page of the array that
// was never written costs a page fault).
constexpr size_t kInfoArrayBytes = PageMap::kPagesPerRegion * sizeof(PageInfo) + 4096;
inline PageInfo*& nextInfoLink(PageInfo* infos) {
    return *reinterpret_cast<PageInfo**>(infos + PageMap::kPagesPerRegion);
}
inline uintptr_t& infoRegionNumber(PageInfo* infos) {
    return reinterpret_cast<uintptr_t*>(infos + PageMap::kPagesPerRegion)[1];
}
// Word 0 is the link, 1 the region number, 2 the first written index and 3 the index after the
// last written one.
inline uintptr_t* infoArrayWords(PageInfo* infos) {
    return reinterpret_cast<uintptr_t*>(infos + PageMap::kPagesPerRegion);
}
constexpr size_t kInfoDirectoryBytes = PageMap::kRegions * sizeof(PageInfo*);
}  // namespace

PageInfo* PageMap::nextInfoArray(PageInfo* infos) {
    return nextInfoLink(infos);
}

uintptr_t PageMap::infoArrayBase(PageInfo* infos) {
    return infoRegionNumber(infos) << kRegionShift;
}

void PageMap::infoArrayRange(PageInfo* infos, size_t* first, size_t* end) {
    *first = infoArrayWords(infos)[2];
    *end = infoArrayWords(infos)[3];
}

// The region indexes the directory unmasked, so it must be below kRegions. Only a hit replaces the
// cached array.
PageInfo* PageMap::infosOfRegion(uintptr_t region) {
    if (!infoDirectory)
        return nullptr;
    PageInfo* infos = infoDirectory[region];
    if (infos) {
        infoRegion = region;
        infoCached = infos;
    }
    return infos;
}

// Calling it again for a region already reserved changes nothing. If the array cannot be had, the
// directory stays for a later attempt.
bool PageMap::reserveInfo(const void* address) {
    auto a = reinterpret_cast<uintptr_t>(address);
    uintptr_t region = (a >> kRegionShift) & (kRegions - 1);
    if (!infoDirectory) {
        infoDirectory = static_cast<PageInfo**>(reserveZeroed(kInfoDirectoryBytes));
        if (!infoDirectory)
            return false;
    }
    PageInfo*& infos = infoDirectory[region];
    if (!infos) {
        infos = static_cast<PageInfo*>(reserveZeroed(kInfoArrayBytes));
        if (!infos)
            return false;
        nextInfoLink(infos) = infoArrays;
        infoRegionNumber(infos) = region;
        // An empty range, first above end, lets setInfo widen it with plain comparisons: writing
        // index 5 and then 9 gives 5 to 10.
        infoArrayWords(infos)[2] = kPagesPerRegion;
        infoArrayWords(infos)[3] = 0;
        infoArrays = infos;
    }
    return true;
}

void PageMap::setInfo(const void* address, const PageInfo& info) {
    // The entry is written without a null test, so the region's array must already be reserved.
    PageInfo* entry = infoOf(address);
    *entry = info;
    PageInfo* infos = infoCached;  // infoOf made the address's array the cached one
    auto index = static_cast<uintptr_t>(entry - infos);
    uintptr_t* words = infoArrayWords(infos);
    if (index < words[2])
        words[2] = index;
    if (index + 1 > words[3])
        words[3] = index + 1;
}

// The written range is not narrowed, so it can include entries that are cleared again.
void PageMap::clearInfo(const void* address) {
    if (PageInfo* info = infoOf(address))
        *info = PageInfo{};
}

void PageMap::setKinds(PageHeap* heap, const void* address, size_t pages, PageKind kind) {
    auto start = reinterpret_cast<uintptr_t>(address);
    // One page beyond the range, so that a lookup just past its end is cheap.
    ensureMapped(heap, start, start + (pages + 1) * 4096);
    for (size_t i = 0; i < pages; ++i) {
        uintptr_t a = start + i * 4096;
        uint8_t* map = mapForUpdate(a);
        // The kind is ORed in, so the page's bits must be zero beforehand: 1 over 2 would read as
        // 3. Example: address 0x5000 is page 5, held in byte 1, bits 2 and 3.
        map[(a >> 14) & 0x1FFF] |= static_cast<uint8_t>(kind << (((a >> 12) & 3) * 2));
    }
}

void PageMap::clearKinds(const void* address, size_t pages) {
    auto start = reinterpret_cast<uintptr_t>(address);
    for (size_t i = 0; i < pages; ++i) {
        uintptr_t a = start + i * 4096;
        uint8_t* map = mapForUpdate(a);
        if (!map)
            continue;
        map[(a >> 14) & 0x1FFF] &= static_cast<uint8_t>(~(3u << (((a >> 12) & 3) * 2)));
    }
}

void PageMap::destroy(PageHeap* heap) {
    if (singleRegion) {
        // Here the cache owns the map. In the other branch the cached map is also a leaf entry and
        // is freed there, once.
        if (cachedMap)
            heap->freePages(0, cachedMap, PageHeap::Callbacks::Allowed);
    } else {
        for (uint8_t**& middle : top) {
            if (!middle)
                continue;
            for (int m = 0; m < kTableEntries; ++m) {
                auto** leaf = reinterpret_cast<uint8_t**>(middle[m]);
                if (!leaf)
                    continue;
                for (int l = 0; l < kTableEntries; ++l)
                    if (leaf[l])
                        heap->freePages(0, leaf[l], PageHeap::Callbacks::Allowed);
                heap->freePages(0, leaf, PageHeap::Callbacks::Allowed);
            }
            heap->freePages(0, middle, PageHeap::Callbacks::Allowed);
            middle = nullptr;
        }
    }
    cachedMap = nullptr;
    cachedRegion = kNoRegion;
    while (PageInfo* infos = infoArrays) {
        // The link lies inside the array, so it is read before the array is released.
        infoArrays = nextInfoLink(infos);
        releasePages(infos, kInfoArrayBytes);
    }
    if (infoDirectory) {
        releasePages(infoDirectory, kInfoDirectoryBytes);
        infoDirectory = nullptr;
    }
    infoRegion = kNoRegion;
    infoCached = nullptr;
}

}  // namespace tuvo
