#include "player/base/VideoRowBands.h"

#include <algorithm>
#include <mutex>

#include "player/base/BackgroundThreadPool.h"

namespace tuvo {

namespace {

struct Band {
    VideoRowConverter convert;
    void* context;
    int32_t firstRow, endRow;
};

void runBand(void* data) {
    auto* band = static_cast<Band*>(data);
    band->convert(band->context, band->firstRow, band->endRow);
}

std::once_flag gHandlerOnce;

}  // namespace

VideoRowBands convertVideoRowsInBands(BackgroundThreadPool* pool, int32_t rows, int32_t minRows,
                                      int32_t maxWorkers, int32_t rowAlign, VideoRowConverter convert,
                                      void* context, int32_t minBandRows) {
    VideoRowBands result;
    if (rows <= 0 || !convert)
        return result;
    constexpr int32_t kMaxClaim = BackgroundThreadPool::kMaxWorkers;
    BackgroundThread* threads[kMaxClaim];
    int32_t claimed = 0;
    if (pool && rows >= minRows) {
        std::call_once(gHandlerOnce, [] { setBackgroundTaskHandler(kTaskVideoRows, runBand); });
        claimed = pool->acquireIdle(std::clamp(maxWorkers, 0, kMaxClaim), threads, ClaimScope::All);
    }
    int32_t align = std::max(rowAlign, 1);
    int32_t bandRows = claimed > 0 ? rows / (claimed + 1) / align * align : 0;
    int32_t floorRows = (std::max(minBandRows, 0) + align - 1) / align * align;
    if (claimed > 0 && floorRows > 0 && bandRows < floorRows) {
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
    Band bands[kMaxClaim];
    for (int32_t i = 0; i < claimed; ++i) {
        bands[i] = Band{convert, context, i * bandRows, (i + 1) * bandRows};
        threads[i]->post(kTaskVideoRows, &bands[i]);
    }
    convert(context, claimed * bandRows, rows);
    for (int32_t i = 0; i < claimed; ++i)
        threads[i]->waitDone();
    result.bands = claimed + 1;
    result.bandRows = bandRows;
    return result;
}

}  // namespace tuvo
