// A display's video pixel surface as something the GPU renderer samples:
// its planes go through the renderer's YUV programs (or the B G R A
// swizzle) with the texture flags the surface reports. The frame is the
// top-left corner of the padded plane textures. The surface and its
// textures stay the display's: releasing the source leaves them alone.
#pragma once

#include <cstdint>

#include "player/render/gpu/GpuTextureSource.h"

namespace tuvo {

class GlVideoPixelSurface;

class VideoPixelSurfaceSource final : public GpuTextureSource {
public:
    explicit VideoPixelSurfaceSource(GlVideoPixelSurface* surface) : surface_(surface) {}

    // Sampled linearly for kFilterLinear, else nearest.
    bool bind(GpuRenderer* renderer, int32_t unit, int32_t levelOfDetail, int32_t mode) override;
    void unbind(GpuRenderer* renderer, int32_t unit) override;
    void release(GpuRenderer*, GlNameRelease) override {}
    // The luma texture's size: a frame pixel is one texel, so the paint's
    // matrix places the frame without rescaling.
    int32_t width() const override;
    int32_t height() const override;
    // The surface's flags without the padded-corner bit: a frame pixel is
    // one texel already, and the renderer places it without an inset.
    uint32_t sourceFlags() const override;

private:
    GlVideoPixelSurface* surface_;
};

}  // namespace tuvo
