// Premultiplied pixels kept as one texture of a GPU renderer and drawn one
// texel to a device pixel: what a content drew in software once (a text
// line's system-font glyphs) shows again in later frames without being
// drawn or uploaded again. A texture holder of its renderer: when the
// renderer drops its GL objects the texture goes (valid() turns false and
// the owner uploads again), and when the renderer goes the texture no
// longer refers to it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "player/render/gpu/GpuRenderer.h"

namespace tuvo {

class GpuTexture;
struct SCXFORM;

class DevicePixelsTexture final : public GpuTextureHolder {
public:
    explicit DevicePixelsTexture(GpuRenderer* renderer);
    ~DevicePixelsTexture() override;
    DevicePixelsTexture(const DevicePixelsTexture&) = delete;
    DevicePixelsTexture& operator=(const DevicePixelsTexture&) = delete;

    // The renderer it draws through; null once that renderer is gone.
    GpuRenderer* renderer() const { return renderer_; }
    // Uploads width x height premultiplied 0xAARRGGBB pixels, rows top
    // first, stride words apart; false when the renderer refused them.
    bool upload(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride);
    // Holds an uploaded texture.
    bool valid() const;
    // Draws it with its top-left texel on device pixel (x, y), under the
    // colour transform.
    bool draw(int32_t x, int32_t y, const SCXFORM& colorTransform);
    // Uploads so far (tests).
    int32_t uploads() const { return uploads_; }

    void releaseTexture(GpuRenderer* renderer) override;

private:
    GpuRenderer* renderer_;
    std::unique_ptr<GpuTexture> texture_;
    int32_t uploads_ = 0;
};

}  // namespace tuvo
