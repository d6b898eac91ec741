// The player's render work pools: sixteen slots, the coverage-run pool
// remade for a new anti-alias level while the edge pool and the arena stay,
// and what a slot grew kept until the player goes.
#include <gtest/gtest.h>

#include "platform/linux/port/HeapPlatform.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/render/raster/RasterPools.h"
#include "player/render/raster/RasterScan.h"

namespace tuvo {
namespace {

TEST(RenderWorkPools, SixteenSlotsAndTheRunPoolFollowsTheLevel) {
    testing::TempApplication app;
    {
        AppRuntime* host = AppRuntime::instance();
        ASSERT_TRUE(host->launch(app.options()));
        CorePlayer* player = host->player();
        EXPECT_EQ(player->caches().renderWorkPools(-1, 2), nullptr);
        EXPECT_EQ(player->caches().renderWorkPools(RasterScratchSet::kIndexes, 2), nullptr);
        RasterScratch* pools = player->caches().renderWorkPools(15, 2);
        ASSERT_NE(pools, nullptr);
        EXPECT_EQ(pools->runs.entrySize(), CoverageRun::entrySize(2));
        EXPECT_EQ(pools->edges.entrySize(), static_cast<int32_t>(sizeof(ActiveEdge)));
        // What a paint grows stays with the slot.
        ASSERT_NE(pools->edges.take(), nullptr);
        ASSERT_NE(pools->arena.allocate(100, ArenaZero::Yes), nullptr);
        EXPECT_EQ(player->caches().renderWorkPools(15, 2), pools);
        EXPECT_EQ(pools->edges.blockIndex(), 0);
        EXPECT_EQ(pools->arena.blockIndex(), 0);
        // Another level remakes only the run pool.
        EXPECT_EQ(player->caches().renderWorkPools(15, 5), pools);
        EXPECT_EQ(pools->runs.entrySize(), CoverageRun::entrySize(5));
        EXPECT_EQ(pools->edges.blockIndex(), 0);
        EXPECT_EQ(pools->arena.blockIndex(), 0);
        // Slots are separate.
        RasterScratch* first = player->caches().renderWorkPools(0, 5);
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first, pools);
        EXPECT_EQ(first->edges.blockIndex(), -1);
        AppRuntime::destroyInstance();
    }
    // The pools' blocks went with the player.
    EXPECT_EQ(shutdownShellHeap(), 0u);
}

}  // namespace
}  // namespace tuvo
