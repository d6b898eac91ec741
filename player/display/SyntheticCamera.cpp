/*
 * Generates test pictures from a frame number alone. After open and start, poll counts the frames
 * that have come due and notifies the camera; copyFrame draws the latest one through patternPixel,
 * and readCounter gets its number back from the pixels.
 */
#include "player/display/SyntheticCamera.h"

#include <algorithm>

#include "player/display/CoreCamera.h"

namespace tuvo {

namespace {

// Eight bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr uint32_t kBars[8] = {0xFFFFFFFFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFF00FF00u,
                               0xFFFF00FFu, 0xFFFF0000u, 0xFF0000FFu, 0xFF000000u};

}  // namespace

std::vector<CaptureFormat> SyntheticCamera::formats(const CaptureRequest&) {
    return {{160, 120, 30}, {320, 240, 30}, {640, 480, 30}, {1280, 720, 15}};
}

bool SyntheticCamera::open(const CaptureFormat& format, int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > format.width || height > format.height)
        return false;
    format_ = format;
    width_ = width;
    height_ = height;
    open_ = true;
    return true;
}

bool SyntheticCamera::start(CoreCamera* camera) {
    if (!open_)
        return false;
    camera_ = camera;
    frames_ = 0;
    dueMs_ = -1;
    return true;
}

void SyntheticCamera::poll(uint64_t nowMs) {
    if (!camera_ || format_.fps <= 0)
        return;
    // The -1 set by start means no schedule yet, so the first poll makes a frame due at once.
    if (dueMs_ < 0)
        dueMs_ = double(nowMs);
    // One frame a period of the format's rate; a late poll catches up on
    // at most one second.
    double period = 1000.0 / format_.fps;
    // At 30 fps, a frame due at 1000 and a poll at 5000 move the due time to 4000, and the loop
    // then delivers 30 frames; the older ones are dropped.
    dueMs_ = std::max(dueMs_, double(nowMs) - 1000);
    for (int32_t n = 0; n < format_.fps && dueMs_ <= double(nowMs); ++n) {
        // Counted before the call, so a copyFrame made from within it already sees this frame.
        ++frames_;
        dueMs_ += period;
        camera_->onFrameAvailable(nowMs, false);
    }
}

uint32_t SyntheticCamera::patternPixel(uint32_t n, int32_t x, int32_t y, int32_t width) {
    if (y < kCounterSquare && x < 16 * kCounterSquare) {
        // Frame 5 has bits 2 and 0 set, so squares 13 and 15 are white.
        int32_t bit = 15 - x / kCounterSquare;
        return (n >> bit) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
    }
    // At least 1, so that a width under 8 does not divide by zero. At width 320 a bar is 40
    // pixels, and frame 10 starts at the second bar.
    int32_t bar = std::max(width / 8, 1);
    int64_t shifted = int64_t(x) + int64_t(n) * kStepPixels;
    return kBars[(shifted / bar) % 8];
}

bool SyntheticCamera::copyFrame(uint32_t* pixels, int32_t width, int32_t height) {
    if (!open_ || frames_ == 0)
        return false;
    uint32_t n = frames_ - 1;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] = patternPixel(n, x, y, width);
    return true;
}

int32_t SyntheticCamera::readCounter(const uint32_t* pixels, int32_t width, int32_t height) {
    if (width < 16 * kCounterSquare || height < kCounterSquare)
        return -1;
    int32_t n = 0;
    for (int32_t bit = 0; bit < 16; ++bit) {
        // Samples the centre of the square. Only 16 bits exist, so frame 65536 reads as 0.
        uint32_t p = pixels[size_t(kCounterSquare / 2) * size_t(width) + size_t(bit * kCounterSquare + kCounterSquare / 2)];
        int32_t luma = int32_t((p >> 16) & 0xff) + int32_t((p >> 8) & 0xff) + int32_t(p & 0xff);
        n = (n << 1) | (luma > 384 ? 1 : 0);
    }
    return n;
}

}  // namespace tuvo
