/*
 * Records page kinds in a PageMap through setKinds and clearKinds and reads them back with kindOf.
 * While one region is in use, the map works from a single cached byte map; the first range that
 * touches another region makes it build lookup tables, which lookupRegion then reads. The map
 * takes its memory from the heap passed to setKinds, so destroy needs that same heap and must run
 * before the scope ends.
 */
#include "vm/gc/PageMap.h"

#include <gtest/gtest.h>

#include "vm/gc/PageHeap.h"
#include "vm/gc/tests/HeapTestSupport.h"

namespace tuvo {
namespace {

using test::HeapScope;

// 128 MiB, or 32768 pages of 4 KiB. A map of two pages has 8192 bytes, so four pages share a byte,
// with two bits for each kind.
constexpr uintptr_t kRegion = uintptr_t(1) << 27;

// The addresses are only keys for the map; the tests never read or write memory there.
const void* at(uintptr_t a) { return reinterpret_cast<const void*>(a); }

TEST(PageMap, SingleRegionUsesOnlyTheCachedByteMap) {
    HeapScope scope;
    PageMap map;
    uint64_t before = scope.heap->pagesInUse;
    // Starts 16 pages into a region, so the address just below still lies in the same region but
    // has no kind set.
    uintptr_t base = 0x7000'0000'0000ull + 5 * kRegion + 0x10000;
    map.setKinds(scope.heap, at(base), 1, PageKindLargeFirst);
    map.setKinds(scope.heap, at(base + 4096), 3, PageKindLargeTail);
    map.setKinds(scope.heap, at(base + 4 * 4096), 2, PageKindSmall);
    EXPECT_EQ(scope.heap->pagesInUse - before, 2u) << "one two-page byte map, no tables";
    EXPECT_TRUE(map.singleRegion);
    struct {
        uintptr_t a;
        PageKind k;
    } cases[] = {{base, PageKindLargeFirst},          {base + 4095, PageKindLargeFirst},
                 {base + 4096, PageKindLargeTail},    {base + 3 * 4096 + 7, PageKindLargeTail},
                 {base + 4 * 4096, PageKindSmall},    {base + 5 * 4096 + 100, PageKindSmall},
                 {base + 6 * 4096, PageKindNone},     {base - 1, PageKindNone},
                 {base + 2 * kRegion, PageKindNone}};
    for (auto& c : cases)
        EXPECT_EQ(map.kindOf(at(c.a)), c.k) << std::hex << c.a;
    // Null while there is a single region, because the tables that this lookup uses do not exist
    // yet.
    EXPECT_EQ(map.lookupRegion(at(base)), nullptr);
    map.clearKinds(at(base + 4096), 3);
    EXPECT_EQ(map.kindOf(at(base + 4096)), PageKindNone);
    EXPECT_EQ(map.kindOf(at(base)), PageKindLargeFirst);
    map.destroy(scope.heap);
    EXPECT_EQ(scope.heap->pagesInUse, before);
}

TEST(PageMap, ASecondRegionBuildsTablesAndMovesTheFirstMap) {
    HeapScope scope;
    PageMap map;
    uint64_t before = scope.heap->pagesInUse;
    uintptr_t first = 0x7000'0000'0000ull + 3 * kRegion;
    uintptr_t second = first + 9 * kRegion;
    map.setKinds(scope.heap, at(first), 2, PageKindSmall);
    // Saved before the second region arrives, to show that the first map is taken over into the
    // tables as it is, not copied.
    uint8_t* firstMap = map.cachedMap;
    map.setKinds(scope.heap, at(second), 1, PageKindLargeFirst);
    EXPECT_FALSE(map.singleRegion);
    EXPECT_EQ(map.lookupRegion(at(first)), firstMap);
    EXPECT_NE(map.lookupRegion(at(second)), nullptr);
    EXPECT_EQ(map.kindOf(at(first + 4096)), PageKindSmall);
    EXPECT_EQ(map.kindOf(at(second)), PageKindLargeFirst);
    EXPECT_EQ(map.kindOf(at(first + 4 * kRegion)), PageKindNone);
    // Two byte maps (2 pages each), one middle table and one leaf table.
    EXPECT_EQ(scope.heap->pagesInUse - before, 6u);
    // Clearing pages of a region that was never mapped changes nothing.
    map.clearKinds(at(first + 5 * kRegion), 4);
    map.destroy(scope.heap);
    EXPECT_EQ(scope.heap->pagesInUse, before);
}

TEST(PageMap, ARangeEndingAtARegionBoundaryMapsTheNextRegion) {
    HeapScope scope;
    PageMap map;
    uintptr_t end = 0x7000'0000'0000ull + 8 * kRegion;
    // The two pages end exactly at the boundary, so the end address already belongs to the next
    // region. That region gets a map too, although none of its pages receives a kind.
    map.setKinds(scope.heap, at(end - 2 * 4096), 2, PageKindSmall);
    EXPECT_FALSE(map.singleRegion);
    EXPECT_NE(map.lookupRegion(at(end)), nullptr);
    EXPECT_EQ(map.kindOf(at(end - 4096)), PageKindSmall);
    EXPECT_EQ(map.kindOf(at(end)), PageKindNone);
    map.destroy(scope.heap);
}

}  // namespace
}  // namespace tuvo
