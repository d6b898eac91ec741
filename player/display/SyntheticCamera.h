// The headless shell's camera: a pattern of coloured bars that moves four
// pixels a frame, with the frame's number written in its top row as 16
// squares of 8 x 8 pixels (white for a set bit, black for a clear one,
// most significant first). Frames come on the platform's clock (a virtual
// clock headless) when the player polls, at the open format's rate.
#pragma once

#include <cstdint>
#include <vector>

#include "player/display/PlatformCamera.h"

namespace tuvo {

class SyntheticCamera final : public PlatformCamera {
public:
    static constexpr int32_t kCounterSquare = 8;
    static constexpr int32_t kStepPixels = 4;

    std::string displayName() const override { return "Synthetic camera"; }
    std::vector<CaptureFormat> formats(const CaptureRequest& request) override;
    bool open(const CaptureFormat& format, int32_t width, int32_t height) override;
    void close() override { open_ = false; }
    bool start(CoreCamera* camera) override;
    void stop() override { camera_ = nullptr; }
    void poll(uint64_t nowMs) override;
    bool copyFrame(uint32_t* pixels, int32_t width, int32_t height) override;

    // Frames captured since capture started.
    uint32_t framesCaptured() const { return frames_; }
    // The pixel (x, y) of frame n at a size.
    static uint32_t patternPixel(uint32_t n, int32_t x, int32_t y, int32_t width);
    // The frame number a picture's counter row carries (−1 when it holds
    // no counter).
    static int32_t readCounter(const uint32_t* pixels, int32_t width, int32_t height);

private:
    CaptureFormat format_;
    int32_t width_ = 0, height_ = 0;
    bool open_ = false;
    CoreCamera* camera_ = nullptr;
    double dueMs_ = 0;
    uint32_t frames_ = 0;
};

}  // namespace tuvo
