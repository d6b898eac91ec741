/*
 * Holds the parts common to the displays: size checks, colour-space codes, the paint target
 * record, memory counting and the full-screen viewport. The back buffer is fetched through the
 * virtual backBuffer() each time, and a display without one is a normal case throughout.
 * getViewport takes its sizes from the stage host in full screen and from the back buffer
 * otherwise.
 */
#include "player/render/gl/DisplaySurface.h"

#include <cmath>

#include "player/render/gl/GlStageHost.h"
#include "player/render/gl/GpuPlayerLink.h"
#include "player/render/gl/PixelSurface.h"

namespace tuvo {

TelemetrySink* DisplaySurface::telemetry() const {
    GpuPlayerLink* player = stageHost_ ? stageHost_->gpuPlayer() : nullptr;
    return player ? player->telemetrySession() : nullptr;
}

void DisplaySurface::countMemoryIn(const std::shared_ptr<PixelMemoryCounts>& counts) {
    memory_.countIn(counts);
    PixelSurface* buffer = backBuffer();
    // Widened before multiplying, so a large buffer does not overflow 32 bits; no buffer counts as
    // 0 bytes.
    int64_t bytes = buffer ? int64_t(buffer->rowBytes()) * buffer->height() : 0;
    memory_.set(bytes > 0 ? size_t(bytes) : 0);
}

int32_t colorSpaceCode(int32_t matrix, bool fullRange) {
    if (matrix < 0 || matrix > 3)
        return kColorSpaceUnknown;
    // Matrix 1 in full range gives 17.
    return matrix + (fullRange ? kColorSpaceFullRange : 0);
}

bool DisplaySurface::checkSize(int32_t width, int32_t height) {
    if (forceSizeMismatch_)
        return true;
    PixelSurface* buffer = backBuffer();
    // Without a back buffer there is nothing to compare, so only the force flag can report a
    // mismatch.
    return buffer && (buffer->width() != width || buffer->height() != height);
}

bool DisplaySurface::colorSpaceAt(int32_t index, int32_t* code) {
    // The four video matrices, each limited then full range, then RGB.
    static constexpr int32_t kCodes[] = {0, 16, 1, 17, 2, 18, 3, 19, kColorSpaceRgb};
    if (index < 0 || index >= int32_t(sizeof kCodes / sizeof kCodes[0]))
        return false;
    *code = kCodes[index];
    return true;
}

void DisplaySurface::setPaintInfo(void* target, int32_t antiAliasFactor, const SRECT* clip) {
    paintTarget_ = target;
    paintAntiAliasFactor_ = antiAliasFactor;
    // The clip is copied, so the caller's rectangle need not outlive the call. Without one the old
    // copy remains, but paintClip() hides it behind this flag.
    paintHasClip_ = clip != nullptr;
    if (clip)
        paintClip_ = *clip;
}

int32_t DisplaySurface::getViewport(SRECT* source, SRECT* dest, SRECT* bars, int32_t* size) {
    // Outside full screen both rectangles cover the back buffer, and bars is left untouched.
    if (!stageHost_ || !stageHost_->isFullScreen()) {
        PixelSurface* buffer = backBuffer();
        int32_t w = buffer ? buffer->width() : 0, h = buffer ? buffer->height() : 0;
        *source = *dest = {0, w, 0, h};
        if (size) {
            size[0] = w;
            size[1] = h;
        }
        return 0;
    }
    int32_t W = 0, H = 0;
    stageHost_->screenPixelSize(&W, &H);
    if (size) {
        size[0] = W;
        size[1] = H;
    }
    SRECT shown = stageHost_->fullScreenSourceRect();
    if (shown.isEmpty() || shown.xmax <= shown.xmin || shown.ymax <= shown.ymin) {
        *dest = {0, W, 0, H};
        *source = *dest;
        return 0;
    }
    int32_t sw = shown.xmax - shown.xmin, sh = shown.ymax - shown.ymin;
    *source = {0, sw, 0, sh};
    // Single precision, as the screen's scale is computed everywhere else.
    float sx = float(W) / float(sw), sy = float(H) / float(sh);
    SRECT first, second;
    // The smaller scale fits the whole source. For 400 by 300 on a 1920 by 1080 screen the scales
    // are 4.8 and 3.6, so the height limits: the width becomes 1440, dest runs from 240 to 1680,
    // and each bar is 240 wide.
    if (sx < sy) {
        // The width limits: bars above and below.
        int32_t h = int32_t(std::nearbyint(sx * float(sh)));
        // Halving rounds down, so with an odd remainder the second bar is one pixel larger.
        int32_t top = (H - h) / 2;
        *dest = {0, W, top, top + h};
        first = {0, W, 0, top};
        second = {0, W, top + h, H};
    } else {
        // The height limits: bars left and right.
        int32_t w = int32_t(std::nearbyint(sy * float(sw)));
        int32_t left = (W - w) / 2;
        *dest = {left, left + w, 0, H};
        first = {0, left, 0, H};
        second = {left + w, W, 0, H};
    }
    if (!bars)
        return 0;
    auto counts = [](const SRECT& r) { return r.ymin < r.ymax && r.xmin < r.xmax; };
    int32_t n = 0;
    // An empty first bar leaves n at 0 and is overwritten by the second, so the bars that count
    // are packed from index 0. Entries at or beyond the returned number may hold empty rectangles.
    bars[0] = first;
    n += counts(first) ? 1 : 0;
    bars[n] = second;
    n += counts(second) ? 1 : 0;
    return n;
}

}  // namespace tuvo
