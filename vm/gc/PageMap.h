// A collector's page map: for any address, whether the 4 KiB page holding it
// belongs to the collector and how. Two bits per page, grouped per 128 MiB
// region into an 8 KiB byte map; byte maps are found through a three-level
// table keyed by address bits 27..47. While everything mapped lies in one
// region, only that region's byte map exists (held in the one-region cache)
// and no tables are built.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

class PageHeap;

enum PageKind : uint8_t {
    PageKindNone = 0,        // not this collector's
    PageKindSmall = 1,       // a page of a small-object block
    PageKindLargeTail = 2,   // a later page of a big object
    PageKindLargeFirst = 3,  // the first page of a big object
};

class PageMap {
public:
    static constexpr int kRegionShift = 27;            // 128 MiB regions
    static constexpr size_t kByteMapBytes = 8192;      // 2 pages
    static constexpr int kTableEntries = 512;          // middle and leaf tables
    static constexpr int kTopEntries = 8;
    static constexpr uintptr_t kNoRegion = ~uintptr_t(0);

    PageMap() = default;

    // The kind of the page holding address.
    PageKind kindOf(const void* address) {
        auto a = reinterpret_cast<uintptr_t>(address);
        if (a < lowest || a >= highest)
            return PageKindNone;
        uintptr_t region = a >> kRegionShift;
        uint8_t* map;
        if (region == cachedRegion) {
            map = cachedMap;
        } else {
            map = lookupRegion(address);
            if (!map)
                return PageKindNone;
            cachedRegion = region;
            cachedMap = map;
        }
        return static_cast<PageKind>((map[(a >> 14) & 0x1FFF] >> (((a >> 12) & 3) * 2)) & 3);
    }

    // The byte map of the address's region through the tables (not the cache).
    uint8_t* lookupRegion(const void* address) const;

    void setKinds(PageHeap* heap, const void* address, size_t pages, PageKind kind);
    void clearKinds(const void* address, size_t pages);
    void destroy(PageHeap* heap);

    uintptr_t lowest = ~uintptr_t(0);
    uintptr_t highest = 0;
    uint8_t** top[kTopEntries] = {};  // middle tables of leaf-pointer tables
    uintptr_t cachedRegion = kNoRegion;  // region number (address >> 27)
    uint8_t* cachedMap = nullptr;
    bool singleRegion = true;

private:
    void ensureMapped(PageHeap* heap, uintptr_t start, uintptr_t end);
    void buildTables(PageHeap* heap, uintptr_t start, uintptr_t end, uint8_t* placeMap,
                     uintptr_t placeRegion);
    uint8_t* mapForUpdate(uintptr_t a);
};

}  // namespace tuvo
