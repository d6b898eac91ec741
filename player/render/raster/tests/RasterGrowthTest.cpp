// Scratch pools past their first block table, and bitmap rectangles past
// any fixed count: both grow instead of failing or writing out of bounds.
#include "player/render/raster/RasterPools.h"
#include "player/render/raster/tests/RasterTestSupport.h"

namespace tuvo {
namespace {

using namespace rastertest;

TEST(RasterGrowth, ArenaGrowsPastItsFirstBlockTable) {
    RasterArena arena;
    // Each allocation takes a block of its own: more blocks than the first
    // table holds.
    const int32_t count = RasterArena::kInitialTable + 100;
    std::vector<uint8_t*> blocks;
    for (int32_t i = 0; i < count; ++i) {
        auto* p = static_cast<uint8_t*>(arena.allocate(RasterArena::kBlockSize - 64, ArenaZero::Yes));
        ASSERT_NE(p, nullptr) << i;
        ASSERT_EQ(p[0], 0);
        p[0] = static_cast<uint8_t>(i);
        blocks.push_back(p);
    }
    EXPECT_GT(arena.tableSize(), RasterArena::kInitialTable);
    EXPECT_GE(arena.blockIndex(), count - 1);
    for (int32_t i = 0; i < count; ++i)
        ASSERT_EQ(blocks[i][0], static_cast<uint8_t>(i));
    // After a rewind the arena serves again from its first block.
    arena.rewind();
    EXPECT_NE(arena.allocate(16, ArenaZero::Yes), nullptr);
    EXPECT_EQ(arena.blockIndex(), 0);
}

TEST(RasterGrowth, EntryPoolGrowsPastItsFirstBlockTable) {
    RasterEntryPool pool;
    pool.reset(4, 16);
    const int32_t count = 4 * 1024 + 400;
    std::vector<uint8_t*> entries;
    for (int32_t i = 0; i < count; ++i) {
        auto* p = static_cast<uint8_t*>(pool.take());
        ASSERT_NE(p, nullptr) << i;
        std::memset(p, i & 0xff, 16);
        entries.push_back(p);
    }
    EXPECT_GT(pool.tableSize(), 1024);
    for (int32_t i = 0; i < count; ++i)
        ASSERT_EQ(entries[i][15], static_cast<uint8_t>(i & 0xff)) << i;
}

// Forty bitmap rectangles without bitmaps (opaque black) over a white
// background: every one is painted, nothing else.
TEST(RasterGrowth, BitmapRectanglesBeyondSixteen) {
    const int32_t w = 100, h = 48;
    Scene scene(w, h, kRaster32Alpha, 4);
    std::vector<BitmapRectRecord> records;
    for (int32_t i = 0; i < 40; ++i) {
        int32_t x = (i % 20) * 5, y = (i / 20) * 24;
        records.push_back({x, x + 3, y + 2, y + 20, 0, 1, 0, 1});
    }
    std::vector<RasterBitmap*> none(records.size(), nullptr);
    scene.fillPath(rectanglePath(0, 0, w, h), scene.solid(0xffffffff));
    scene.context->addBitmapRects(records.data(), none.data(), static_cast<int32_t>(records.size()),
                                  RasterContext::BitmapSmoothing::Off);
    scene.paint();
    scene.context->releaseBitmapRects();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            bool inside = false;
            for (const BitmapRectRecord& r : records)
                inside = inside || (x >= r.xmin && x < r.xmax && y >= r.ymin && y < r.ymax);
            ASSERT_EQ(scene.target.pixel32(x, y), inside ? 0xff000000u : 0xffffffffu) << x << "," << y;
        }
}

}  // namespace
}  // namespace tuvo
