// Video frame conversion split across the background threads: the rows of
// a frame are cut into bands of equal height, one for each idle worker
// claimed (task kind 6) and the rest, to the end, for the calling thread,
// which waits for every band before it returns. Frames below a row
// threshold, or with no idle worker, are converted on the calling thread.
#pragma once

#include <cstdint>

namespace tuvo {

class BackgroundThreadPool;

struct VideoRowBands {
    // Bands the rows were cut into (1: the caller converted them all), and
    // the height of each claimed worker's band.
    int32_t bands = 1;
    int32_t bandRows = 0;
};

// Converts rows [0, rows) with convert(context, firstRow, endRow), which
// must write only its own rows. Bands hold a multiple of rowAlign rows (4:2:0
// chroma rows are shared by pairs: 2); at most maxWorkers workers are
// claimed, and only when rows >= minRows. With minBandRows, equal bands
// lower than that are not cut: bands of minBandRows rows go to as many
// workers as leave the caller a part (ceil(rows / minBandRows) - 1), the
// other workers are given back at once. pool may be null.
using VideoRowConverter = void (*)(void* context, int32_t firstRow, int32_t endRow);
VideoRowBands convertVideoRowsInBands(BackgroundThreadPool* pool, int32_t rows, int32_t minRows,
                                      int32_t maxWorkers, int32_t rowAlign, VideoRowConverter convert,
                                      void* context, int32_t minBandRows = 0);

}  // namespace tuvo
