/*
 * Holds the software-painted picture in one back buffer and tracks the area that has changed in
 * it. presentRect() grows the pending area, and present() hands it over as the presented area and
 * starts again from empty.
 */
#include "player/render/gl/SoftwareScreenDisplay.h"

#include <algorithm>

namespace tuvo {

namespace {

// The back buffer's flags: plain pixel memory that uploads its changed rows
// on unlock where a screen texture takes them.
constexpr uint32_t kBackBufferFlags = 0x4000 | kSurfaceUploadOnUnmap | kSurfaceCreatable;

}  // namespace

SoftwareScreenDisplay* SoftwareScreenDisplay::create(GlStageHost* host, int32_t width, int32_t height) {
    std::unique_ptr<SoftwareScreenDisplay> display(new SoftwareScreenDisplay(host));
    if (!display->makeBackBuffer(width, height))
        return nullptr;
    return display.release();
}

SoftwareScreenDisplay::~SoftwareScreenDisplay() = default;

bool SoftwareScreenDisplay::makeBackBuffer(int32_t width, int32_t height) {
    // The old buffer goes before the size is checked, so a failed resize leaves none: width() and
    // height() then answer 0 and presentRect() does nothing.
    backBuffer_.reset();
    pending_.setEmpty();
    if (width <= 0 || height <= 0)
        return false;
    backBuffer_.reset(CgOwnedBitmapSurface::create(stageHost_, width, height, kPixels32, kBackBufferFlags, this));
    return backBuffer_ != nullptr;
}

bool SoftwareScreenDisplay::resize(int32_t width, int32_t height) { return makeBackBuffer(width, height); }

void SoftwareScreenDisplay::presentRect(const SRECT& rect) {
    if (!backBuffer_ || rect.isEmpty())
        return;
    // The maximum edges are exclusive: on a buffer 100 wide, -5 to 120 becomes 0 to 100.
    SRECT r{std::max(rect.xmin, 0), std::min(rect.xmax, width()), std::max(rect.ymin, 0),
            std::min(rect.ymax, height())};
    if (r.xmin >= r.xmax || r.ymin >= r.ymax)
        return;
    // One bounding box is kept, not a list: x ranges 0 to 10 and 90 to 100 give 0 to 100,
    // including the untouched middle.
    if (pending_.isEmpty())
        pending_ = r;
    else
        pending_ = {std::min(pending_.xmin, r.xmin), std::max(pending_.xmax, r.xmax), std::min(pending_.ymin, r.ymin),
                    std::max(pending_.ymax, r.ymax)};
}

void SoftwareScreenDisplay::present() {
    presented_ = pending_;
    pending_.setEmpty();
    presents_ += 1;
}

PixelSurface* SoftwareScreenDisplay::createPixelSurface(int32_t width, int32_t height, int32_t format,
                                                        uint32_t flags) {
    if (!(flags & kSurfaceCreatable))
        return nullptr;
    return CgOwnedBitmapSurface::create(stageHost_, width, height, format, flags);
}

}  // namespace tuvo
