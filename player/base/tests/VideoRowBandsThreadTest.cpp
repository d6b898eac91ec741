// Video rows split across idle background threads: bands of equal height
// (a multiple of the alignment) for each idle worker claimed, the rest for
// the caller; every row converted exactly once, and nothing split below the
// row threshold or without a pool.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/linux/port/ProcessorCount.h"
#include "platform/linux/shell/ShellHeap.h"
#include "player/base/BackgroundThreadPool.h"
#include "player/base/VideoRowBands.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {
namespace {

struct Rows {
    std::vector<std::atomic<int32_t>> converted;
    explicit Rows(int32_t count) : converted(size_t(count)) {}
    static void convert(void* context, int32_t first, int32_t end) {
        auto* self = static_cast<Rows*>(context);
        for (int32_t r = first; r < end; ++r)
            self->converted[size_t(r)].fetch_add(1, std::memory_order_relaxed);
    }
    bool eachOnce() const {
        for (const auto& c : converted)
            if (c.load() != 1)
                return false;
        return true;
    }
};

struct BandsCase {
    const char* name;
    int32_t busy;  // workers of the four claimed before the call
    int32_t rows, minRows, align;
    int32_t bands, bandRows;
    int32_t minBandRows = 0;
};

class VideoRowBandsThread : public ::testing::TestWithParam<BandsCase> {};

TEST_P(VideoRowBandsThread, EveryRowOnceInEqualBands) {
    const BandsCase& c = GetParam();
    launchShellHeap();
    setProcessorCountOverride(4);
    {
        SpinLock claims;
        BackgroundThreadPool pool(&claims, false);
        ASSERT_EQ(pool.workerCount(), 4);
        BackgroundThread* busy[4];
        ASSERT_EQ(pool.acquireIdle(c.busy, busy, ClaimScope::All), c.busy);
        Rows rows(c.rows);
        VideoRowBands result = convertVideoRowsInBands(&pool, c.rows, c.minRows, 15, c.align, Rows::convert, &rows,
                                                       c.minBandRows);
        for (int32_t i = 0; i < c.busy; ++i)
            busy[i]->waitDone();
        EXPECT_EQ(result.bands, c.bands);
        EXPECT_EQ(result.bandRows, c.bandRows);
        EXPECT_TRUE(rows.eachOnce());
    }
    setProcessorCountOverride(0);
    shutdownShellHeap();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoRowBandsThread,
    ::testing::Values(BandsCase{"ThreeIdle64Rows", 1, 64, 64, 2, 4, 16}, BandsCase{"BelowTheThreshold", 1, 63, 64, 2, 1, 0},
                      BandsCase{"AllIdleOddRows", 0, 1001, 480, 2, 5, 200},
                      BandsCase{"NoneIdle", 4, 640, 64, 2, 1, 0},
                      BandsCase{"TooFewRowsForTheWorkers", 0, 6, 1, 4, 1, 0},
                      // Bands of at least 64 rows: 200 rows on three
                      // workers (0-191) and the caller (192-199); 100 rows
                      // on one worker (0-63), two given back.
                      BandsCase{"BandsOfAtLeast64Rows", 1, 200, 0, 2, 4, 64, 64},
                      BandsCase{"OneBandOf64AndTheRest", 1, 100, 0, 2, 2, 64, 64},
                      BandsCase{"FewerRowsThanOneBand", 1, 50, 0, 2, 1, 0, 64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoRowBandsThread, WithoutAPoolTheCallerConvertsAll) {
    Rows rows(100);
    VideoRowBands result = convertVideoRowsInBands(nullptr, 100, 1, 15, 2, Rows::convert, &rows);
    EXPECT_EQ(result.bands, 1);
    EXPECT_TRUE(rows.eachOnce());
    EXPECT_EQ(convertVideoRowsInBands(nullptr, 0, 1, 15, 2, Rows::convert, &rows).bands, 1);
    EXPECT_TRUE(rows.eachOnce());
}

}  // namespace
}  // namespace tuvo
