// A filter record applied to a bitmap's pixels (applyFilter of the script
// and the legacy BitmapData) and the rectangle it writes.
#pragma once

#include <cstdint>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class BitmapDataCore;
struct FilterRecord;

// The rectangle a filter writes for a source rectangle (pixels): grown by
// its reach.
SRECT filterOutputRect(const SRECT& rect, const FilterRecord& filter);

// Nothing: the source rectangle holds no pixels of the source, or the
// output lies outside the destination. TooLarge: the output's size is
// refused (for the content's SWF version). Refused: the filter does not run
// on pictures.
enum class FilterApply : uint8_t { Done, Nothing, TooLarge, Refused };
// The source rectangle's pixels through the filter into dest at the point
// (the output grown by the filter's reach, clipped to dest).
FilterApply applyFilterRecord(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect,
                              int32_t pointX, int32_t pointY, const FilterRecord& filter, int32_t swfVersion);

}  // namespace tuvo
