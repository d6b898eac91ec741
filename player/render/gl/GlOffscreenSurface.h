// The display of the CPU render mode on GL: the software rasterizer paints
// into the CPU copy of a texture back buffer, each unlock uploads what was
// painted, and presenting draws the texture into the window with the blit
// programs, only where the frames since the last present changed it (the
// whole back buffer at the first present and after the GL objects were
// made again).
#pragma once

#include <cstdint>
#include <memory>

#include "player/render/gl/GlDisplaySurface.h"

namespace tuvo {

class ShadowedTexturePixelSurface;

class GlOffscreenSurface final : public GlDisplaySurface {
public:
    // A display with its context, framebuffer and back buffer made; null
    // when any of them cannot be made.
    static GlOffscreenSurface* create(GlStageHost* host, int32_t width, int32_t height);
    ~GlOffscreenSurface() override;

    // DisplaySurface
    int32_t kind() const override { return kDisplayOffscreenGl; }
    PixelSurface* backBuffer() override;
    bool checkSize(int32_t width, int32_t height) override;
    bool resize(int32_t width, int32_t height) override;
    void presentRect(const SRECT& rect) override;

    // GlDisplaySurface
    void beginFrame() override;
    void composeFrame() override;
    void destroyGl() override;
    bool createGl() override;

    // What the next present draws (device pixels; empty when nothing).
    SRECT pendingArea() const { return pending_; }
    int32_t blitCount() const { return blits_; }

private:
    GlOffscreenSurface(GlStageHost* host, int32_t width, int32_t height);
    bool makeBackBuffer(int32_t width, int32_t height);
    void blitBackBuffer(const SRECT& rect);

    std::unique_ptr<ShadowedTexturePixelSurface> backBuffer_;
    SRECT pending_ = SRECT::empty();
    int32_t blits_ = 0;
    // Stage3D layers were drawn under this frame: the back buffer blends.
    uint8_t stage3DBlending_ = 0;
};

}  // namespace tuvo
