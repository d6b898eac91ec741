// One of the GPU renderer's own off-screen targets: a framebuffer chain of
// the display (GlRenderTarget) that the renderer draws into as a GpuTarget
// and then samples as a GpuTextureSource. Layers of blend modes, scratch
// targets of the filters and copies into textures are made of these; the
// renderer keeps them in pools by kind and picks the best size fit.
#pragma once

#include <cstdint>

#include "player/render/gl/GlRenderTarget.h"
#include "player/render/gpu/GpuTarget.h"
#include "player/render/gpu/GpuTextureSource.h"

namespace tuvo {

class GlDisplaySurface;

// Kinds of off-screen targets (the pool they return to).
enum OffscreenKind : int32_t {
    kOffscreenLayer = 0,  // depth and stencil exist; the quality level applies
    kOffscreenCopy = 1,   // drawing into a texture
};

class OffscreenTarget final : public GpuTarget, public GpuTextureSource {
public:
    explicit OffscreenTarget(GlDisplaySurface* surface) : renderTarget_(surface) {}

    GlRenderTarget& renderTarget() { return renderTarget_; }
    const GlRenderTarget& renderTarget() const { return renderTarget_; }

    // GpuTarget: the requested size; begin sets depth-on-request from the
    // flag; end resolves the chain over the top clip rectangle.
    bool begin(GpuRenderer* renderer, uint8_t flag) override;
    bool activate(GpuRenderer* renderer) override;
    bool end() override;
    int32_t width() const override { return renderTarget_.width(); }
    int32_t height() const override { return renderTarget_.height(); }

    // GpuTextureSource: the resolved image, translucent.
    bool bind(GpuRenderer* renderer, int32_t unit, int32_t levelOfDetail, int32_t mode) override;
    void unbind(GpuRenderer* renderer, int32_t unit) override;
    void release(GpuRenderer* renderer, GlNameRelease names) override;
    // The size of the resolved texture (width and height above are the
    // drawn size, shared by both sides).
    int32_t allocatedWidth() const override { return renderTarget_.resultWidth(); }
    int32_t allocatedHeight() const override { return renderTarget_.resultHeight(); }
    uint32_t sourceFlags() const override { return kSourceTranslucent; }

private:
    GlRenderTarget renderTarget_;
};

}  // namespace tuvo
