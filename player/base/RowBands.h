// Row work split across the background threads: the rows of a job are cut
// into bands of equal height, one for each idle worker claimed (posted as
// the job's task kind) and the rest, to the end, for the calling thread,
// which waits for every band before it returns. With no pool, or no idle
// worker, the calling thread does all the rows.
#pragma once

#include <cstdint>

#include "player/base/BackgroundThreadPool.h"

namespace tuvo {

struct RowBandResult {
    // Bands the rows were cut into (1: the caller did them all), and the
    // height of each claimed worker's band.
    int32_t bands = 1;
    int32_t bandRows = 0;
};

// Runs work(context, firstRow, endRow) over rows [0, rows); work must write
// only its own rows. Bands hold a multiple of rowAlign rows; at most
// maxWorkers workers are claimed. With minBandRows, equal bands lower than
// that are not cut: bands of minBandRows rows go to as many workers as leave
// the caller a part (ceil(rows / minBandRows) - 1), the other workers are
// given back at once. pool may be null.
using RowBandWork = void (*)(void* context, int32_t firstRow, int32_t endRow);
RowBandResult runRowBands(BackgroundThreadPool* pool, int32_t kind, int32_t rows, int32_t maxWorkers,
                          ClaimScope scope, int32_t rowAlign, RowBandWork work, void* context,
                          int32_t minBandRows = 0);

}  // namespace tuvo
