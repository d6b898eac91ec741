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

// What marking needs to know of a small-object page, kept dense beside the
// page map: deciding whether a word points at an item, and finding its bits
// byte, then reads no page header (a cache and TLB miss per candidate word).
// 16 bytes a page; a region's array is reserved address space that the
// system fills with memory as pages of it are first written.
struct PageInfo {
    uint8_t* bits;           // the block's bit array
    uint16_t firstItem;      // offset of the first item in the page
    uint16_t size;           // item size in bytes
    uint16_t divMultiplier;  // item index = (offset - firstItem) * divMultiplier >> divShift
    uint8_t divShift;
    uint8_t shiftAndFlags;   // the bits shift in the low 4 bits, kPageInfoPointers
};
static_assert(sizeof(PageInfo) == 16, "page infos pack four to a cache line");
constexpr uint8_t kPageInfoShiftMask = 0x0F;
constexpr uint8_t kPageInfoPointers = 0x10;  // items may hold pointers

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

    // The page info of a small-object page (address inside it), or null when
    // the region has no info array (its reservation failed: the caller reads
    // the page header instead).
    const PageInfo* infoOf(uintptr_t address) {
        uintptr_t region = (address >> kRegionShift) & (kRegions - 1);
        PageInfo* infos = region == infoRegion ? infoCached : infosOfRegion(region);
        return infos ? &infos[(address >> 12) & (kPagesPerRegion - 1)] : nullptr;
    }
    // Records the info of the small-object page at address.
    void setInfo(const void* address, const PageInfo& info);

    void setKinds(PageHeap* heap, const void* address, size_t pages, PageKind kind);
    void clearKinds(const void* address, size_t pages);
    void destroy(PageHeap* heap);

    uintptr_t lowest = ~uintptr_t(0);
    uintptr_t highest = 0;
    uint8_t** top[kTopEntries] = {};  // middle tables of leaf-pointer tables
    uintptr_t cachedRegion = kNoRegion;  // region number (address >> 27)
    uint8_t* cachedMap = nullptr;
    bool singleRegion = true;

    static constexpr size_t kRegions = size_t(1) << 21;  // addresses below 2^48
    static constexpr size_t kPagesPerRegion = size_t(1) << (kRegionShift - 12);
    // Info arrays by region number (reserved, filled on first write); the
    // last region looked up and its array.
    PageInfo** infoDirectory = nullptr;
    uintptr_t infoRegion = kNoRegion;
    PageInfo* infoCached = nullptr;
    PageInfo* infoArrays = nullptr;  // every info array, linked for release

private:
    PageInfo* infosOfRegion(uintptr_t region);
    void ensureMapped(PageHeap* heap, uintptr_t start, uintptr_t end);
    void buildTables(PageHeap* heap, uintptr_t start, uintptr_t end, uint8_t* placeMap,
                     uintptr_t placeRegion);
    uint8_t* mapForUpdate(uintptr_t a);
};

}  // namespace tuvo
