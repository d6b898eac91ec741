/*
 * Cuts a job's rows into bands, posts one to each claimed worker and runs the remainder on the
 * calling thread. The band height is settled first, and workers that will get no band are released
 * before anything is posted. Each posted Band points to the caller's context, so both must outlive
 * the final wait.
 */
#include "player/base/RowBands.h"

#include <algorithm>
#include <mutex>

namespace tuvo {

namespace {

struct Band {
    RowBandWork work;
    void* context;
    int32_t firstRow, endRow;
};

void runBand(void* data) {
    auto* band = static_cast<Band*>(data);
    band->work(band->context, band->firstRow, band->endRow);
}

std::once_flag gHandlerOnce[kTaskKindCount];

}  // namespace

// Zero or negative rows, or a null work, return the default result without calling anything.
RowBandResult runRowBands(BackgroundThreadPool* pool, int32_t kind, int32_t rows, int32_t maxWorkers,
                          ClaimScope scope, int32_t rowAlign, RowBandWork work, void* context,
                          int32_t minBandRows) {
    RowBandResult result;
    if (rows <= 0 || !work)
        return result;
    constexpr int32_t kMaxClaim = BackgroundThreadPool::kMaxWorkers;
    BackgroundThread* threads[kMaxClaim];
    int32_t claimed = 0;
    int32_t align = std::max(rowAlign, 1);
    // A worker beyond one per band would have no rows.
    int32_t wanted = std::min({maxWorkers, kMaxClaim, rows / align - 1});
    if (pool && kind >= 0 && kind < kTaskKindCount && wanted > 0) {
        std::call_once(gHandlerOnce[kind], [kind] { setBackgroundTaskHandler(kind, runBand); });
        claimed = std::max(pool->acquireIdle(wanted, threads, scope), 0);
    }
    // Rounded down to the alignment, so the caller takes the surplus: 100 rows, 3 workers and
    // alignment 8 give 24, leaving the caller rows 72 to 100.
    int32_t bandRows = claimed > 0 ? rows / (claimed + 1) / align * align : 0;
    int32_t floorRows = (std::max(minBandRows, 0) + align - 1) / align * align;
    if (claimed > 0 && floorRows > 0 && bandRows < floorRows) {
        // With those 100 rows and a floor of 40, ceil(100 / 40) - 1 = 2 workers stay, taking 0-40
        // and 40-80; the caller does 80-100.
        int32_t used = std::min(claimed, std::max((rows + floorRows - 1) / floorRows, 1) - 1);
        for (int32_t i = used; i < claimed; ++i)
            threads[i]->waitDone();
        claimed = used;
        bandRows = used > 0 ? floorRows : 0;
    }
    if (bandRows == 0) {
        // Too few rows to give each worker a band.
        for (int32_t i = 0; i < claimed; ++i)
            threads[i]->waitDone();
        claimed = 0;
    }
    // These live on this stack frame, so returning before the last waitDone would leave workers
    // reading dead memory.
    Band bands[kMaxClaim];
    for (int32_t i = 0; i < claimed; ++i) {
        bands[i] = Band{work, context, i * bandRows, (i + 1) * bandRows};
        threads[i]->post(kind, &bands[i]);
    }
    work(context, claimed * bandRows, rows);
    for (int32_t i = 0; i < claimed; ++i)
        threads[i]->waitDone();
    result.bands = claimed + 1;
    result.bandRows = bandRows;
    return result;
}

}  // namespace tuvo
