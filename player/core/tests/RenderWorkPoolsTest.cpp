// The renderer's work-pool chunk tables: their starting state, the player's
// sixteen slots (the first table remade when the level changes), chunks
// freed with the tables, and the size limit.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/linux/port/HeapPlatform.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/RenderWorkPools.h"
#include "player/core/tests/HostTestSupport.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {
namespace {

TEST(ChunkTable, StartsEmptyWithBothCountersAtTheValue) {
    SizedChunkTable first(3, 282, 1024);
    EXPECT_EQ(first.counters[0], 282);
    EXPECT_EQ(first.counters[1], 282);
    EXPECT_EQ(first.size, 3 * 192 + 40);
    EXPECT_EQ(first.index, -1);
    EXPECT_EQ(first.current, nullptr);
    ASSERT_EQ(first.chunkCount, 1024);
    for (int32_t i = 0; i < first.chunkCount; ++i)
        ASSERT_EQ(first.chunks[i], nullptr);
    ChunkTable<int64_t> third(65536, 1024);
    EXPECT_EQ(third.counters[1], 65536);
    // Chunks the pool took are the table's to free (up to the first empty
    // entry); a sanitizer run sees any left behind.
    third.chunks[0] = systemMalloc(64);
    third.chunks[1] = systemMalloc(64);
    ChunkTable<int32_t> none(819, 0);
    EXPECT_EQ(none.chunks, nullptr);
}

void heapLogToStandardError(const char* text) { std::fputs(text, stderr); }

TEST(ChunkTableDeathTest, CountsOutOfRangeAreTooLarge) {
    setHeapLogSink(heapLogToStandardError);
    EXPECT_DEATH({ ChunkTable<int32_t> t(1, 1 << 29); }, "too-large");
    EXPECT_DEATH({ ChunkTable<int32_t> t(1, -1); }, "too-large");
    setHeapLogSink(nullptr);
}

TEST(RenderWorkPools, SixteenSlotsAndTheFirstTableFollowsTheLevel) {
    testing::TempApplication app;
    {
        AppRuntime* host = AppRuntime::instance();
        ASSERT_TRUE(host->launch(app.options()));
        CorePlayer* player = host->player();
        EXPECT_EQ(player->renderWorkPools(-1, 0), nullptr);
        EXPECT_EQ(player->renderWorkPools(kRenderSlotCount, 0), nullptr);
        RenderWorkPools* pools = player->renderWorkPools(15, 2);
        ASSERT_NE(pools, nullptr);
        SizedChunkTable* first = pools->first.get();
        ChunkTable<int32_t>* second = pools->second.get();
        ChunkTable<int64_t>* third = pools->third.get();
        EXPECT_EQ(first->size, 2 * 192 + 40);
        EXPECT_EQ(second->counters[0], 819);
        EXPECT_EQ(third->counters[0], 65536);
        // The same level keeps every table.
        EXPECT_EQ(player->renderWorkPools(15, 2), pools);
        EXPECT_EQ(pools->first.get(), first);
        // Another level remakes only the first.
        player->renderWorkPools(15, 5);
        EXPECT_EQ(pools->first->size, 5 * 192 + 40);
        EXPECT_EQ(pools->second.get(), second);
        EXPECT_EQ(pools->third.get(), third);
        // Slots are separate.
        EXPECT_NE(player->renderWorkPools(0, 5), pools);
        AppRuntime::destroyInstance();
    }
    EXPECT_EQ(shutdownShellHeap(), 0u);
}

}  // namespace
}  // namespace tuvo
