#include "player/stage/StagePicture.h"

#include <algorithm>
#include <cmath>

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/RenderPass.h"
#include "player/display/StageView.h"
#include "player/render/gl/SoftwareScreenDisplay.h"
#include "player/stage/StageGlWindow.h"
#include "player/render/raster/RasterContext.h"
#include "player/stage/StageHost.h"
#include "player/stage/StageRasterLink.h"

namespace tuvo {

namespace {

// A premultiplied A R G B word made straight.
uint32_t unpremultiplied(uint32_t p) {
    uint32_t a = p >> 24;
    if (a == 255 || a == 0)
        return a == 0 ? 0 : p;
    auto channel = [&](int shift) {
        uint32_t c = (((p >> shift) & 0xff) * 255 + a / 2) / a;
        return (c > 255 ? 255 : c) << shift;
    };
    return a << 24 | channel(16) | channel(8) | channel(0);
}

// The smallest rectangle holding both (either may be empty).
SRECT bounding(const SRECT& a, const SRECT& b) {
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() ? b : a;
    return SRECT{std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin),
                 std::max(a.ymax, b.ymax)};
}

int32_t stageShift(const DisplayList* list) {
    return qualityAntiAliasShift(list->player ? list->player->frameSettings().stageQuality() : 2);
}

}  // namespace

void fitWindowSize(int32_t* width, int32_t* height) {
    double w = std::max(*width, 1), h = std::max(*height, 1);
    double scale = std::min({1.0, kMaxWindowSide / w, kMaxWindowSide / h, std::sqrt(kMaxWindowPixels / (w * h))});
    // Rounded down, so that the product stays within the limit.
    *width = std::clamp(int32_t(w * scale), 1, kMaxWindowSide);
    *height = std::clamp(int32_t(h * scale), 1, kMaxWindowSide);
}

void setSoftwareStageLayout(DisplayList* list) {
    list->aaFactor = kSoftwareStageAntiAlias;
    SMATRIX stage{};
    stage.setFloats(kSoftwareStageAntiAlias / 20.0f, 0, 0, kSoftwareStageAntiAlias / 20.0f);
    stage.mode = kMatrixFloat;
    list->stageMatrix = stage;
    list->needsCalc = true;
}

StagePicture::StagePicture()
    : link_(std::make_unique<StageRasterLink>()),
      globals_(std::make_unique<RasterGlobals>()),
      context_(std::make_unique<RasterContext>(globals_.get(), link_.get())) {}

StagePicture::~StagePicture() {
    // The context refers to the link and the globals: it goes first.
    context_.reset();
    display_.reset();
}

SoftwareScreenDisplay* StagePicture::display() const {
    return display_ && display_->kind() == kDisplaySoftwareScreen ? static_cast<SoftwareScreenDisplay*>(display_.get())
                                                                  : nullptr;
}

DisplaySurface* StagePicture::makeDisplay(DisplayList* list, int32_t width, int32_t height) {
    if (list->player) {
        if (!glWindow_)
            glWindow_ = std::make_unique<StageGlWindow>(list);
        glWindow_->setSize(width, height);
        if (DisplaySurface* d = chooseStageDisplay(list->player, glWindow_.get(), PixelRect{0, 0, width, height}))
            return d;
    }
    return SoftwareScreenDisplay::create(nullptr, width, height);
}

bool StagePicture::draw(DisplayList* list, const SRECT& movieRect, int32_t width, int32_t height, StageHost* stage) {
    if (width <= 0 || height <= 0) {
        picture_.fill(0, 0, 0);
        return true;
    }
    // A window beyond the limit (a shell's request) gets the largest picture
    // of its proportions; the movie's stage is laid out in that.
    fitWindowSize(&width, &height);
    if (glWindow_)
        glWindow_->setSize(width, height);
    bool sizeChanged = !display_ || display_->checkSize(width, height);
    if (sizeChanged) {
        if (display_ && !display_->resize(width, height))
            display_.reset();
        if (!display_)
            display_.reset(makeDisplay(list, width, height));
        changedWhole_ = true;
        if (!display_) {
            picture_.fill(width, height, list->backgroundColor | 0xff000000u);
            unread_ = SRECT::empty();
            unreadWhole_ = false;
            return false;
        }
        display_->setResizeFlags(SizeCheck::Compare, SurfaceResize::Allowed);
        picture_.fill(width, height, 0);
        unread_ = SRECT::empty();
        unreadWhole_ = false;
        // A new back buffer holds nothing: all of it is painted.
        list->setStageSize(width, height);
    }
    list->setView(movieRect, SRECT{0, width, 0, height}, stageShift(list), list->viewFlags);
    link_->setPlayer(list->player);
    // The StageVideo pictures are laid out in the view just set, and drawn
    // under the tree by this paint only.
    if (stage)
        stage->layOutStageVideos(list);
    bool drew = renderToDisplay(list, context_.get(), display_.get());
    if (stage)
        stage->stageVideosPainted(list);
    // A frame that painted nothing leaves the shown picture as it is: a GL
    // display makes no present (its swap) for it, and the software screen's
    // present (its bookkeeping only) presents nothing.
    SoftwareScreenDisplay* software = display();
    if ((drew || sizeChanged || software) && display_->beginDraw()) {
        display_->present();
        display_->endDraw();
    }
    if (software) {
        // The back buffer keeps what it shows until the next frame draws:
        // the picture is read from it when asked for (most frames of a
        // headless run are never looked at).
        unread_ = bounding(unread_, software->presentedArea());
        changed_ = bounding(changed_, software->presentedArea());
    } else if (drew) {
        // Only what the GPU drew this time is read back: the rectangles the
        // render pass recorded (device pixels; a new display drew all).
        SRECT area = SRECT::empty();
        for (int32_t i = 0; i < list->screenRects.count; ++i)
            area = bounding(area, list->screenRects.rects[i]);
        bool whole = sizeChanged || area.isEmpty();
        changedWhole_ = changedWhole_ || whole;
        changed_ = bounding(changed_, area);
        if (glWindow_ && glWindow_->presentsToWindow()) {
            // The window shows the frame: the picture waits until asked for.
            unreadWhole_ = unreadWhole_ || whole;
            unread_ = bounding(unread_, area);
        } else {
            copyFromSnapshot(whole ? nullptr : &area);
        }
    }
    return true;
}

const PixelFrame& StagePicture::picture() {
    if (display_ && (unreadWhole_ || !unread_.isEmpty())) {
        if (display())
            copyFromBackBuffer(unreadWhole_ ? SRECT{0, picture_.width, 0, picture_.height} : unread_);
        else
            copyFromSnapshot(unreadWhole_ ? nullptr : &unread_);
    }
    unreadWhole_ = false;
    unread_ = SRECT::empty();
    return picture_;
}

const PixelFrame& StagePicture::takeChanges(SRECT* changed) {
    SRECT whole{0, picture_.width, 0, picture_.height};
    *changed = changedWhole_ ? whole : SRECT::intersect(changed_, whole);
    if (changed->isEmpty() || changed->xmin >= changed->xmax || changed->ymin >= changed->ymax)
        *changed = SRECT::empty();
    changed_ = SRECT::empty();
    changedWhole_ = false;
    return picture();
}

void StagePicture::copyFromSnapshot(const SRECT* area) {
    SRECT whole{0, picture_.width, 0, picture_.height};
    SRECT r = area ? SRECT::intersect(*area, whole) : whole;
    if (r.isEmpty() || r.xmin >= r.xmax || r.ymin >= r.ymax)
        return;
    std::unique_ptr<PixelSurface> shot(display_->snapshot(&r));
    if (!shot || !shot->lock(nullptr, 0))
        return;
    int32_t w = std::min(shot->width(), r.xmax - r.xmin), h = std::min(shot->height(), r.ymax - r.ymin);
    for (int32_t y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(shot->pixels() + int64_t(y) * shot->rowBytes());
        uint32_t* out = &picture_.pixels[size_t(y + r.ymin) * size_t(picture_.width) + size_t(r.xmin)];
        for (int32_t x = 0; x < w; ++x)
            out[x] = unpremultiplied(row[x]);
    }
    shot->unlock(kUnlockNoUpload);
}

void StagePicture::copyFromBackBuffer(const SRECT& wanted) {
    PixelSurface* buffer = display_->backBuffer();
    SRECT area = SRECT::intersect(wanted, SRECT{0, std::min(picture_.width, buffer->width()), 0,
                                                std::min(picture_.height, buffer->height())});
    if (area.isEmpty() || area.xmin >= area.xmax || area.ymin >= area.ymax || !buffer->lock(nullptr, 0))
        return;
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(buffer->pixels() + int64_t(y) * buffer->rowBytes());
        uint32_t* out = &picture_.pixels[size_t(y) * size_t(picture_.width)];
        for (int32_t x = area.xmin; x < area.xmax; ++x)
            out[x] = unpremultiplied(row[x]);
    }
    buffer->unlock(kUnlockNoUpload);
}

}  // namespace tuvo
