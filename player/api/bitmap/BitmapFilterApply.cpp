// A filter record applied to a bitmap's pixels: the source rectangle's
// pixels copied into a transparent picture with room for the filter's
// reach, filtered there, and written into the destination.
#include "player/api/bitmap/BitmapFilterApply.h"

#include <algorithm>
#include <vector>

#include "player/api/bitmap/BitmapOperations.h"
#include "player/base/FilterRecord.h"
#include "player/display/FilterPixels.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/BitmapSizeRule.h"

namespace tuvo {

// Edges are worked out in 64 bits and held to the int32 range, so a rectangle near the numeric
// limit saturates instead of wrapping round.
SRECT filterOutputRect(const SRECT& r, const FilterRecord& filter) {
    FilterReach reach = filterReach(filter);
    auto edge = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {edge(int64_t(r.xmin) - reach.left), edge(int64_t(r.xmax) + reach.right), edge(int64_t(r.ymin) - reach.top),
            edge(int64_t(r.ymax) + reach.bottom)};
}

FilterApply applyFilterRecord(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect,
                              int32_t pointX, int32_t pointY, const FilterRecord& filter, int32_t swfVersion) {
    // The object's pixels: the source rectangle within the source bitmap.
    SRECT object = clipToBitmap(sourceRect, source.width(), source.height());
    if (object.isEmpty())
        return FilterApply::Nothing;
    FilterReach reach = filterReach(filter);
    SRECT out = filterOutputRect(object, filter);
    // Measured from the caller's rectangle, not the clipped one, so a source cut at its left or
    // top keeps its place. With sourceRect.xmin -5 and pointX 10 the shift is 15, and source
    // column 0 lands on destination column 15.
    int64_t shiftX = int64_t(pointX) - sourceRect.xmin, shiftY = int64_t(pointY) - sourceRect.ymin;
    int64_t x0 = out.xmin + shiftX, y0 = out.ymin + shiftY;
    int64_t x1 = out.xmax + shiftX, y1 = out.ymax + shiftY;
    if (x0 < INT32_MIN || x1 > INT32_MAX || y0 < INT32_MIN || y1 > INT32_MAX)
        return FilterApply::TooLarge;
    // The full output must pass, including what later falls outside dest, and it must do so before
    // w * h pixels are allocated.
    int64_t width = x1 - x0, height = y1 - y0;
    if (width > INT32_MAX || height > INT32_MAX ||
        !isBitmapSizeAllowed(swfVersion, int32_t(width), int32_t(height)))
        return FilterApply::TooLarge;
    if (!filterRunsOnPictures(filter))
        return FilterApply::Refused;
    // The picture: the object's pixels at the reach's offset, transparent
    // around them.
    int32_t w = int32_t(width), h = int32_t(height);
    // Filtering works on this copy, so source and dest may be the same bitmap: the last source
    // pixel is read before the first destination pixel is written.
    std::vector<uint32_t> picture(size_t(w) * size_t(h), 0);
    for (int32_t y = object.ymin; y < object.ymax; ++y) {
        const uint32_t* from = source.row(y) + object.xmin;
        std::copy(from, from + (object.xmax - object.xmin),
                  picture.begin() + ptrdiff_t(y - object.ymin + reach.top) * w + reach.left);
    }
    bool opaque = !dest.transparent();
    filterPicture(filter, picture.data(), w, h, opaque ? PictureAlpha::Opaque : PictureAlpha::Transparent);
    SRECT area{int32_t(x0), int32_t(x1), int32_t(y0), int32_t(y1)};
    SRECT clipped = clipToBitmap(area, dest.width(), dest.height());
    if (clipped.isEmpty())
        return FilterApply::Nothing;
    // Subtracting area's corner maps a destination pixel back to the picture. With area.xmin -3,
    // destination column 0 takes picture column 3.
    for (int32_t y = clipped.ymin; y < clipped.ymax; ++y) {
        uint32_t* to = dest.row(y);
        const uint32_t* from = picture.data() + size_t(y - area.ymin) * size_t(w);
        // For an opaque destination alpha is forced to 255, whatever the filter left there.
        for (int32_t x = clipped.xmin; x < clipped.xmax; ++x)
            to[x] = opaque ? (from[x - area.xmin] | 0xFF000000u) : from[x - area.xmin];
    }
    dest.invalidateRect(clipped);
    return FilterApply::Done;
}

}  // namespace tuvo
