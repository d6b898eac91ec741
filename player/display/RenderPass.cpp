#include "player/display/RenderPass.h"

#include <algorithm>

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/NodeBounds.h"
#include "player/display/PaintWalk.h"
#include "player/render/gl/PixelSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPlayerLink.h"

namespace tuvo {

namespace {

// Supersampled to device pixels: every pixel a sub-pixel touches.
SRECT toDevicePixels(const SRECT& r, int32_t factor) {
    if (factor <= 1 || r.isEmpty())
        return r;
    auto floorDiv = [factor](int32_t v) {
        return static_cast<int32_t>(v >= 0 ? v / factor : -((-static_cast<int64_t>(v) + factor - 1) / factor));
    };
    auto ceilDiv = [factor](int32_t v) {
        return static_cast<int32_t>(v >= 0 ? (static_cast<int64_t>(v) + factor - 1) / factor : -(-static_cast<int64_t>(v) / factor));
    };
    return {floorDiv(r.xmin), ceilDiv(r.xmax), floorDiv(r.ymin), ceilDiv(r.ymax)};
}

bool shuttingDown(const DisplayList* list) { return list->player && list->player->contentError(); }

}  // namespace

void recordScreenRect(DisplayList* list, const SRECT& rect) {
    list->screenRects.invalidate(rect, 1, DirtyExpand::No);
}

bool renderRegions(DisplayList* list, RasterContext* context, PixelSurface* surface, const SRECT* rects,
                   int32_t count) {
    SRECT update = SRECT::empty();
    for (int32_t i = 0; i < count; ++i)
        if (!rects[i].isEmpty())
            update = update.isEmpty() ? rects[i]
                                      : SRECT{std::min(update.xmin, rects[i].xmin), std::max(update.xmax, rects[i].xmax),
                                              std::min(update.ymin, rects[i].ymin), std::max(update.ymax, rects[i].ymax)};
    if (update.isEmpty() || !surface->lock(&update, 0))
        return false;
    context->attachTarget(surface, &update, list->aaFactor);
    context->reset();
    context->setDirtyRects(rects, count);
    if (list->transparentBackground)
        context->setBackground(0, BackgroundClear::Yes, nullptr, 0);
    else
        context->setBackground(list->backgroundColor & 0xffffff, BackgroundClear::No, nullptr, 0);
    {
        // The pass owns the clip geometry the context refers to until the
        // paint is done.
        PaintPass pass(list, context);
        pass.paintTree();
        context->paint();
        context->reset();
    }
    surface->unlock(0);
    return true;
}

void renderDisplayList(DisplayList* list, RasterContext* context, PixelSurface* surface) {
    if (list->needsCalc)
        calculateDisplayList(list);
    if (!surface || list->dirty.count == 0)
        return;
    list->dirty.optimise();
    SRECT rects[DirtyRegion::kMaxRects];
    int32_t count = 0;
    for (int32_t i = 0; i < list->dirty.count; ++i) {
        SRECT r = toDevicePixels(list->dirty.rects[i], list->aaFactor);
        if (r.xmin < r.xmax && r.ymin < r.ymax)
            rects[count++] = r;
    }
    for (int32_t i = 0; i < count && !shuttingDown(list); ++i) {
        if (renderRegions(list, context, surface, &rects[i], 1))
            recordScreenRect(list, rects[i]);
    }
    list->dirty.clear();
}

}  // namespace tuvo
