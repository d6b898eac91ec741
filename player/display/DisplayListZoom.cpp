// The zoom of a stage's view: the zoom rectangle's operations. Each lays the
// last view out again (the whole stage is repainted when the matrix changed).
#include <algorithm>
#include <cmath>

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/StageView.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {

namespace {

// The view leaves the no-scale mode for show-all.
uint32_t withoutNoScale(uint32_t flags) {
    return (flags & kScaleModeMask) == kScaleNoScale ? flags & ~uint32_t(kScaleModeMask) : flags;
}

int32_t width(const SRECT& r) { return r.xmax - r.xmin; }
int32_t height(const SRECT& r) { return r.ymax - r.ymin; }

}  // namespace

void DisplayList::zoomToRect(int32_t w, int32_t h, int32_t centerX, int32_t centerY) {
    if (!hasView || (player && player->isClosing()))
        return;
    viewFlags = withoutNoScale(viewFlags);
    const SRECT& movie = viewMovieRect;
    // The view's pixels taken as twips bound the rectangle from below: a
    // zoom never goes past 20 times.
    w = std::max(w, width(viewWindowRect));
    h = std::max(h, height(viewWindowRect));
    SRECT r{centerX - w / 2, centerX + w / 2, centerY - h / 2, centerY + h / 2};
    if (!movie.isEmpty()) {
        auto shift = [](int32_t& lo, int32_t& hi, int32_t by) {
            lo += by;
            hi += by;
        };
        if (r.xmin < movie.xmin)
            shift(r.xmin, r.xmax, movie.xmin - r.xmin);
        if (r.xmax > movie.xmax)
            shift(r.xmin, r.xmax, movie.xmax - r.xmax);
        if (r.ymin < movie.ymin)
            shift(r.ymin, r.ymax, movie.ymin - r.ymin);
        if (r.ymax > movie.ymax)
            shift(r.ymin, r.ymax, movie.ymax - r.ymax);
        r = SRECT::intersect(r, movie);
    }
    bool empty = r.isEmpty() || r.xmin >= r.xmax || r.ymin >= r.ymax;
    if (empty || movie.isEmpty() || (width(r) >= width(movie) && height(r) >= height(movie))) {
        resetZoom();
        return;
    }
    zoomRect = r;
    layoutStageView(viewFlags, viewShift);
}

void DisplayList::resetZoom() {
    if (player && player->isClosing())
        return;
    viewFlags = withoutNoScale(viewFlags);
    zoomRect.setEmpty();
    layoutStageView(viewFlags, viewShift);
}

void DisplayList::zoomBy(int32_t factor, const SPOINT* viewPoint) {
    if (!hasView || (player && player->isClosing()))
        return;
    PlayerRules rules = player && !player->raz1()->usesSwf8Rules() ? PlayerRules::BeforeSwf8 : PlayerRules::Swf8;
    SMATRIX inverse;
    if (!stageMatrix.invert(inverse, rules))
        return;
    // The view in supersampled pixels, mapped back onto the movie.
    SRECT view{0, width(viewWindowRect) * aaFactor, 0, height(viewWindowRect) * aaFactor};
    SRECT visible = inverse.transformRect(view);
    SPOINT center = viewPoint ? inverse.transformPoint(SPOINT{viewPoint->x * aaFactor, viewPoint->y * aaFactor})
                              : SPOINT{visible.xmin + width(visible) / 2, visible.ymin + height(visible) / 2};
    auto scaled = [factor](int32_t size) { return int32_t(std::lround(double(size) * factor / 65536.0)); };
    zoomToRect(scaled(width(visible)), scaled(height(visible)), center.x, center.y);
}

void DisplayList::zoomToFullView() {
    if (viewFlags & kFullViewIsViewArea) {
        zoomRect = SRECT{0, width(viewWindowRect) * 20, 0, height(viewWindowRect) * 20};
    } else {
        zoomRect.setEmpty();
        viewFlags = (viewFlags & ~uint32_t(kScaleModeMask)) | kScaleNoScale;
    }
    layoutStageView(viewFlags, viewShift);
}

}  // namespace tuvo
