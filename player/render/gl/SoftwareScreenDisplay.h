// The display of a stage painted by the software rasterizer: a 32-bit back
// buffer in main memory that the display list paints only where its tree
// changed. The back buffer keeps every earlier picture, so each frame's
// dirty rectangles are all that is painted; what changed since the last
// present is collected for whoever shows the pixels (a window's texture,
// the headless shell's pictures).
#pragma once

#include <cstdint>
#include <memory>

#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/gl/DisplaySurface.h"

namespace tuvo {

class SoftwareScreenDisplay final : public DisplaySurface, public ScreenUploadTarget {
public:
    // Null when the back buffer cannot be made.
    static SoftwareScreenDisplay* create(GlStageHost* host, int32_t width, int32_t height);
    ~SoftwareScreenDisplay() override;

    int32_t kind() const override { return kDisplaySoftwareScreen; }
    PixelSurface* backBuffer() override { return backBuffer_.get(); }
    // Always a new back buffer, even for the same size; its pixels start
    // transparent black and everything must be painted again.
    bool resize(int32_t width, int32_t height) override;
    void presentRect(const SRECT& rect) override;
    void present() override;
    // Plain pixel memory only (kSurfaceCreatable); null otherwise.
    PixelSurface* createPixelSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override;
    // This display keeps no texture of its own: the back buffer's rows are
    // read by whoever shows them.
    bool makeUploadCurrent() override { return false; }

    int32_t width() const { return backBuffer_ ? backBuffer_->width() : 0; }
    int32_t height() const { return backBuffer_ ? backBuffer_->height() : 0; }
    // The area painted since the last present, and the area the last
    // present showed (device pixels; empty when nothing).
    SRECT pendingArea() const { return pending_; }
    SRECT presentedArea() const { return presented_; }
    int32_t presentCount() const { return presents_; }

private:
    explicit SoftwareScreenDisplay(GlStageHost* host) : DisplaySurface(host) {}
    bool makeBackBuffer(int32_t width, int32_t height);

    std::unique_ptr<CgOwnedBitmapSurface> backBuffer_;
    SRECT pending_ = SRECT::empty();
    SRECT presented_ = SRECT::empty();
    int32_t presents_ = 0;
};

}  // namespace tuvo
