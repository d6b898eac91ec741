// A texture pixel surface the GPU renderer draws into as one of its
// targets: the window display's back buffer (drawn straight into the
// window) and the GPU-side surfaces the window display hands out. The
// renderer pushes target() like any other target; its draws go where the
// surface says (its render texture, its own texture, or the window).
//
// The window display's renderer draws top row first (its view is flipped),
// so the surface's top row is the last GL row of its texture, and
// readPixels gives the rows top row first.
#pragma once

#include <cstdint>

#include "player/render/gl/GlTexturePixelSurface.h"
#include "player/render/gpu/GpuTarget.h"

namespace tuvo {

class GpuRenderer;

class RenderablePixelSurface final : public GlTexturePixelSurface {
public:
    // renderer may be null until the display made its renderer; it is what
    // scroll draws with.
    RenderablePixelSurface(GlDisplaySurface* display, GpuRenderer* renderer, int32_t width, int32_t height,
                           uint32_t flags);
    ~RenderablePixelSurface() override;

    // The surface as the renderer's target: begin remembers the render kind
    // (its flag), activate binds the surface for drawing, end resolves over
    // the top clip rectangle.
    GpuTarget* target() { return &target_; }
    void setRenderer(GpuRenderer* renderer) { renderer_ = renderer; }

protected:
    bool drawRect(uint32_t texture, int32_t textureWidth, int32_t textureHeight, const SRECT& source,
                  const SRECT& destination) override;

private:
    class Target final : public GpuTarget {
    public:
        explicit Target(RenderablePixelSurface* surface) : surface_(surface) {}
        bool begin(GpuRenderer* renderer, uint8_t flag) override;
        bool activate(GpuRenderer* renderer) override;
        bool end() override;
        int32_t width() const override { return surface_->width(); }
        int32_t height() const override { return surface_->height(); }
        bool isWindow() const override { return surface_->isWindowBackBuffer(); }

    private:
        RenderablePixelSurface* surface_;
        int32_t kind_ = 0;
    };

    Target target_{this};
    GpuRenderer* renderer_;
};

}  // namespace tuvo
