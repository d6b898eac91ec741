#include "player/display/RenderPass.h"

#include <algorithm>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/core/TelemetryReporter.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/display/PaintWalk.h"
#include "player/render/PaintDevice.h"
#include "player/render/gl/DisplaySurface.h"
#include "player/render/gl/PixelSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPaintDevice.h"
#include "player/render/raster/RasterPlayerLink.h"
#include "player/render/raster/ShapeEdgeBuilder.h"
#include "vm/gc/Telemetry.h"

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

bool shuttingDown(const DisplayList* list) { return list->player && list->player->contentError().isRaised(); }

constexpr uint32_t kFocusColour = 0xffffff00;  // opaque yellow
constexpr int32_t kFocusThickness = 3;         // device pixels

// Rectangle outlines drawn above the tree in one colour: the focus
// rectangle, and the outlines of the regions a frame redraws.
class OutlineBars {
public:
    explicit OutlineBars(uint32_t argb) {
        fill_.setSolidColor(nullptr, argb >> 16 & 0xff, argb >> 8 & 0xff, argb & 0xff, argb >> 24);
    }
    // The four sides of r (supersampled pixels), each t thick, inside r.
    void add(const SRECT& r, int32_t t) {
        edges_.setFill(&fill_, nullptr, kRuleNonZero);
        bar(r.xmin, r.ymin, r.xmin + t, r.ymax);
        bar(r.xmax - t, r.ymin, r.xmax, r.ymax);
        bar(r.xmin, r.ymin, r.xmax, r.ymin + t);
        bar(r.xmin, r.ymax - t, r.xmax, r.ymax);
    }
    // Hands the bars to the context; false when there are none.
    bool paintInto(RasterContext* context) {
        if (!edges_.edges())
            return false;
        fill_.build(context);
        fill_.nextFill = nullptr;
        return context->addFills(edges_.edges(), &fill_, kNoClipChain, nullptr);
    }

private:
    void bar(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        edges_.moveTo({x0, y0});
        edges_.lineTo({x1, y0});
        edges_.lineTo({x1, y1});
        edges_.lineTo({x0, y1});
        edges_.lineTo({x0, y0});
    }

    RasterFill fill_;
    ShapeEdgeBuilder edges_;
};

// The focus rectangle's bars, when the list shows one.
void addFocusBars(DisplayList* list, OutlineBars& bars) {
    DisplayNode* focus = list->focusNode;
    if (!list->showFocusRect || list->focusRect.isEmpty() || !focus || focus->getDisplayList() != list)
        return;
    if (list->player && !list->player->displaySwitches().focusHighlightOn())
        return;
    bars.add(list->stageMatrix.transformRect(list->focusRect), kFocusThickness * list->aaFactor);
}

// The StageVideo pictures over the background and under the tree, each
// scaled from its source rectangle into its destination.
void addVideoPictures(DisplayList* list, RasterContext* context) {
    for (const StageVideoPicture& p : list->videoPictures) {
        if (!p.shows())
            continue;
        const SRECT& d = p.destination;
        const SRECT& s = p.source;
        BitmapRectRecord record{d.xmin, d.xmax, d.ymin, d.ymax, s.xmin, s.xmax, s.ymin, s.ymax};
        RasterBitmap* frame = p.frame;
        context->addBitmapRects(&record, &frame, 1, RasterContext::BitmapSmoothing::On);
    }
}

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
    StageRasterQuality quality = stageRasterQuality(list);
    context->qualityFlags = quality.flags;
    context->linearAveraging = quality.linearAveraging;
    context->reset();
    context->setDirtyRects(rects, count);
    if (list->transparentBackground)
        context->setBackground(0, BackgroundClear::Yes, nullptr, 0);
    else
        context->setBackground(list->backgroundColor & 0xffffff, BackgroundClear::No, nullptr, 0);
    addVideoPictures(list, context);
    {
        // The pass and the device own what the context refers to until the
        // paint is done; the device goes first.
        PaintPass pass(list);
        RasterPaintDevice device(context);
        pass.paintTree(device);
        OutlineBars focus(list->player ? list->player->displaySwitches().focusHighlightColor() : kFocusColour);
        addFocusBars(list, focus);
        focus.paintInto(context);
        // With the player's redraw regions shown, the painted area is
        // outlined one device pixel wide.
        OutlineBars redrawn(list->player ? list->player->displaySwitches().redrawRegionColor() : 0xffff0000u);
        if (list->player && list->player->displaySwitches().showRedrawRegions()) {
            int32_t f = list->aaFactor;
            redrawn.add(SRECT{update.xmin * f, update.xmax * f, update.ymin * f, update.ymax * f}, f);
            redrawn.paintInto(context);
        }
        context->paint();
        context->releaseBitmapRects();
        context->reset();
    }
    surface->unlock(0);
    return true;
}

namespace {

// The frame's rectangles drawn by the display's own device (the GPU
// renderer's): false when the display could not begin the frame.
bool paintOnDisplayDevice(DisplayList* list, DisplaySurface* display, const SRECT* rects, int32_t count) {
    StageFrame frame;
    frame.aaFactor = list->aaFactor;
    StageRasterQuality quality = stageRasterQuality(list);
    frame.qualityFlags = quality.flags;
    frame.linearAveraging = quality.linearAveraging;
    frame.clearArgb = list->transparentBackground ? 0u : (list->backgroundColor | 0xff000000u);
    frame.stageMatrix = list->stageMatrix;
    // A Stage3D frame lies under the whole display list: the display draws
    // it whole, so everything over it is drawn again.
    const SRECT whole{0, 1 << 24, 0, 1 << 24};
    if (list->player && list->player->presentedStage3D().shows()) {
        frame.stage3D = &list->player->presentedStage3D();
        rects = &whole;
        count = 1;
    }
    // So are StageVideo pictures.
    if (!list->videoPictures.empty()) {
        frame.videoPictures = list->videoPictures.data();
        frame.videoPictureCount = int32_t(list->videoPictures.size());
        rects = &whole;
        count = 1;
    }
    PaintDevice* device = display->beginStagePaint(frame, rects, count);
    if (!device)
        return false;
    {
        PaintPass pass(list);
        pass.paintTree(*device);
    }
    display->endStagePaint();
    return true;
}

// Paints the list's dirty rectangles one by one; each painted rectangle
// (device pixels) goes to the display when there is one. Returns how many
// were painted.
int32_t paintDirtyRects(DisplayList* list, RasterContext* context, PixelSurface* surface, DisplaySurface* display) {
    if (list->needsCalc)
        list->calculate();
    bool gpu = display && display->drawsStageOnGpu();
    list->gpuDisplay = gpu;
    if ((!surface && !gpu) || list->dirty.empty())
        return 0;
    // The GPU device paints the four rectangles only.
    if (gpu)
        list->dirty.foldBands(list->aaFactor);
    list->dirty.optimise();
    // While a profiler listens the pass is a ".rend.update" span over what
    // it painted, and the capture's pass.
    TelemetrySink* session = list->player ? list->player->telemetry().session() : nullptr;
    TelemetryReporter* reporter = session && session->isActive() ? list->player->telemetry().reporter() : nullptr;
    uint64_t start = reporter ? session->now() : 0;
    if (reporter)
        reporter->beginPass();
    SRECT rects[DirtyRegion::kMaxRects];
    int32_t count = 0;
    for (int32_t i = 0; i < list->dirty.count; ++i) {
        SRECT r = toDevicePixels(list->dirty.rects[i], list->aaFactor);
        if (r.xmin < r.xmax && r.ymin < r.ymax)
            rects[count++] = r;
    }
    int32_t painted = 0;
    if (gpu && count > 0 && !shuttingDown(list) && paintOnDisplayDevice(list, display, rects, count)) {
        for (int32_t i = 0; i < count; ++i)
            recordScreenRect(list, rects[i]);
        painted = count;
    }
    // The bands a rectangle does not cover follow them, each on its own.
    int32_t listed = count;
    std::vector<SRECT> bands;
    for (const SRECT& band : list->dirty.bands) {
        SRECT r = toDevicePixels(band, list->aaFactor);
        bool covered = r.xmin >= r.xmax || r.ymin >= r.ymax;
        for (int32_t i = 0; i < listed && !covered; ++i)
            covered = rects[i].xmin <= r.xmin && r.xmax <= rects[i].xmax && rects[i].ymin <= r.ymin &&
                      r.ymax <= rects[i].ymax;
        if (!covered)
            bands.push_back(r);
    }
    auto paintOne = [&](const SRECT& r) {
        if (renderRegions(list, context, surface, &r, 1)) {
            recordScreenRect(list, r);
            if (display)
                display->presentRect(r);
            painted += 1;
        }
    };
    for (int32_t i = 0; i < count && !gpu && !shuttingDown(list); ++i)
        paintOne(rects[i]);
    for (size_t i = 0; i < bands.size() && !gpu && !shuttingDown(list); ++i)
        paintOne(bands[i]);
    list->dirty.clear();
    if (reporter) {
        SRECT box = SRECT::empty();
        auto add = [&](const SRECT& r) {
            box = box.isEmpty() ? r
                                : SRECT{std::min(box.xmin, r.xmin), std::max(box.xmax, r.xmax),
                                        std::min(box.ymin, r.ymin), std::max(box.ymax, r.ymax)};
        };
        for (int32_t i = 0; i < count && painted > 0; ++i)
            add(rects[i]);
        for (size_t i = 0; i < bands.size() && painted > 0; ++i)
            add(bands[i]);
        reporter->sendRenderUpdate(box, start);
        reporter->endPass();
    }
    return painted;
}

}  // namespace

void renderDisplayList(DisplayList* list, RasterContext* context, PixelSurface* surface) {
    paintDirtyRects(list, context, surface, nullptr);
}

bool renderToDisplay(DisplayList* list, RasterContext* context, DisplaySurface* display) {
    if (!display)
        return false;
    // The back buffer's memory counts for the player, at its size now.
    if (list->player)
        display->countMemoryIn(list->player->caches().pixelCache().heldMemory());
    // The record tells the display's other users that the paint had the
    // display last.
    SurfaceRenderScope scope(display->renderLock(), kActivityPaint, display);
    if (!display->beginRender(list->aaFactor)) {
        list->dirty.invalidateAll(list->aaFactor);
        return false;
    }
    int32_t painted = paintDirtyRects(list, context, display->backBuffer(), display);
    display->endRender();
    return painted > 0;
}

}  // namespace tuvo
