/*
 * Runs video row conversion through runRowBands, adding a minimum frame height for using workers.
 */
#include "player/base/VideoRowBands.h"

#include "player/base/RowBands.h"

namespace tuvo {

VideoRowBands convertVideoRowsInBands(BackgroundThreadPool* pool, int32_t rows, int32_t minRows,
                                      int32_t maxWorkers, int32_t rowAlign, VideoRowConverter convert,
                                      void* context, int32_t minBandRows) {
    // A null pool makes runRowBands do everything on the calling thread, so short frames need no
    // separate path.
    RowBandResult r = runRowBands(rows >= minRows ? pool : nullptr, kTaskVideoRows, rows, maxWorkers,
                                  ClaimScope::All, rowAlign, convert, context, minBandRows);
    VideoRowBands result;
    result.bands = r.bands;
    result.bandRows = r.bandRows;
    return result;
}

}  // namespace tuvo
