// A GL display's back buffer as the GPU renderer's destination: drawing goes
// through the display's screen render target into its drawable.
#pragma once

#include <cstdint>

#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlRenderTarget.h"
#include "player/render/gpu/GpuTarget.h"

namespace tuvo {

class GlScreenTarget final : public GpuTarget {
public:
    explicit GlScreenTarget(GlDisplaySurface* display) : display_(display) {}
    bool activate(GpuRenderer* renderer) override {
        if (!display_->bindScreen(GlDisplaySurface::Reconfigure::No, nullptr, GlDisplaySurface::ViewportMode::Set))
            return false;
        return GpuTarget::activate(renderer);
    }
    bool end() override {
        GlRenderTarget* screen = display_->screenTarget();
        return !screen || screen->resolve(nullptr);
    }
    int32_t width() const override { return display_->width(); }
    int32_t height() const override { return display_->height(); }
    bool isWindow() const override { return true; }

private:
    GlDisplaySurface* display_;
};

}  // namespace tuvo
