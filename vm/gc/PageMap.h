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

class GCSizeClassAllocator;

// What marking and the sweep need to know of a small-object page, kept dense
// beside the page map: deciding whether a word points at an item, finding its
// bits byte, counting the block's marked items and finding the wholly dead
// blocks then read no page header (a cache and TLB miss per candidate word,
// per block in the sweep). 32 bytes a page; a region's array is reserved
// address space that the system fills with memory as pages of it are first
// written. An entry whose allocator is null holds no small block.
struct PageInfo {
    uint8_t* bits;                    // the block's bit array
    GCSizeClassAllocator* allocator;  // the block's allocator
    uint16_t firstItem;               // offset of the first item in the page
    uint16_t size;                    // item size in bytes
    uint16_t divMultiplier;           // item index = (offset - firstItem) * divMultiplier >> divShift
    uint8_t divShift;
    uint8_t shiftAndFlags;            // the bits shift in the low 4 bits, kPageInfoPointers
    // Items of the block that are grey or black (exactly one of the marked
    // and queued bits set): counted as marking turns white items grey or
    // black, reset when the block's marks are cleared.
    uint16_t marked;
    uint8_t state;                    // kPageAwaitingSweep
    uint8_t unused[5];
};
static_assert(sizeof(PageInfo) == 32, "page infos pack two to a cache line");
constexpr uint8_t kPageInfoShiftMask = 0x0F;
constexpr uint8_t kPageInfoPointers = 0x10;  // items may hold pointers
// The block awaits its lazy sweep: its dead items are not reclaimed yet and
// its survivors keep their marks.
constexpr uint8_t kPageAwaitingSweep = 0x01;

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

    // The page info of the page at address, or null when the region has no
    // info array. Every small-object page of the collector has its entry.
    PageInfo* infoOf(uintptr_t address) {
        uintptr_t region = (address >> kRegionShift) & (kRegions - 1);
        PageInfo* infos = region == infoRegion ? infoCached : infosOfRegion(region);
        return infos ? &infos[(address >> 12) & (kPagesPerRegion - 1)] : nullptr;
    }
    PageInfo* infoOf(const void* address) { return infoOf(reinterpret_cast<uintptr_t>(address)); }
    // Makes sure the region of address has its info array; false when the
    // address space cannot be had.
    bool reserveInfo(const void* address);
    // Records the info of the small-object page at address (reserved).
    void setInfo(const void* address, const PageInfo& info);
    // The page at address holds no small block any more.
    void clearInfo(const void* address);
    // The info arrays: first, the next one, and the address of the first
    // page an array describes.
    PageInfo* firstInfoArray() const { return infoArrays; }
    static PageInfo* nextInfoArray(PageInfo* infos);
    static uintptr_t infoArrayBase(PageInfo* infos);
    // The entries of an array that were ever written: [first, end).
    static void infoArrayRange(PageInfo* infos, size_t* first, size_t* end);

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
