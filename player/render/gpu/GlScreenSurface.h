// The display of the GPU render mode: the GPU renderer draws the display
// list straight into the window's framebuffer (on Linux the drawable that
// stands in for it: a renderbuffer of the EGL context, copied to the window
// or pbuffer when presented). The renderer is made on first request and
// kept until the display goes; a renderer that fails to initialise is not
// kept and is tried again at the next request.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/render/gl/GlDisplaySurface.h"

namespace tuvo {

class GpuRenderer;
class GpuPaintDevice;
class GpuTarget;
class RenderablePixelSurface;
class PresentedStage3DLayer;
struct Stage3DFrame;

class GlScreenSurface final : public GlDisplaySurface {
public:
    // A display with its GL objects made; null when the context, the
    // framebuffer or the renderer cannot be made (the host then falls back
    // to the software display).
    static GlScreenSurface* create(GlStageHost* host, int32_t width, int32_t height);
    ~GlScreenSurface() override;

    // DisplaySurface
    int32_t kind() const override { return kDisplayWindowGl; }
    bool resize(int32_t width, int32_t height) override;
    bool drawsStageOnGpu() const override { return true; }
    void resetGpuRenderer() override;
    PaintDevice* beginStagePaint(const StageFrame& frame, const SRECT* rects, int32_t count) override;
    void endStagePaint() override;

    // GlDisplaySurface: the renderer already drew into the window.
    void beginFrame() override {}
    void composeFrame() override {}
    void destroyGl() override;

    // Pixel surfaces the renderer can draw into (flag 0x1000 gives none;
    // past the maximum texture size, or when the texture cannot be made,
    // plain pixel memory with kSurfaceCreatable).
    PixelSurface* createPixelSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override;

    // GlDisplaySurface
    bool hasGpuRenderer() const override { return renderer_ != nullptr; }
    // Stage3D layers under the frame: the renderer's pending clears land
    // first, the layers are drawn, and the renderer's GL state is sent again.
    void compositeStage3D() override;
    // Grows the scratch texture to at least width x height (it never
    // shrinks); a name of 0 when it cannot be made.
    ScratchTexture growScratch(int32_t width, int32_t height) override;

    // The window as a pixel surface of the renderer (flags 0x4800): drawing
    // into it draws into the window, reading it reads the window.
    RenderablePixelSurface* windowSurface() const { return windowSurface_.get(); }

    GpuRenderer* gpuRenderer();
    GpuRenderer* rendererIfMade() const { return renderer_; }
    // The device the stage is drawn through.
    GpuPaintDevice* painter() const { return painter_.get(); }

    // After the context was reported lost: everything GL goes (deleting
    // names of a lost context does nothing), a new context is made and the
    // display's objects with it; the renderer and the painter make theirs
    // again on demand from what they keep on the CPU side.
    bool recoverLostContext();

protected:
    void releaseRendererResources() override;

private:
    GlScreenSurface(GlStageHost* host, int32_t width, int32_t height);

    void deleteScratch();
    // Draws a presented Stage3D frame under the frame being begun.
    void drawPresentedStage3D(const StageFrame& frame);
    // Draws the frame's StageVideo pictures over it, under the display list.
    void drawVideoPictures(const StageFrame& frame);
    // The window's pixel surface of the current size (after a lost context
    // the old one has no size).
    void makeWindowSurface(int32_t width, int32_t height);

    GpuRenderer* renderer_ = nullptr;
    std::unique_ptr<GpuTarget> windowTarget_;
    std::unique_ptr<RenderablePixelSurface> windowSurface_;
    ScratchTexture scratch_;
    std::unique_ptr<GpuPaintDevice> painter_;
    std::unique_ptr<PresentedStage3DLayer> presented_;
    std::vector<std::unique_ptr<PresentedStage3DLayer>> videoLayers_;
    std::vector<uint8_t> videoPixels_;
};

}  // namespace tuvo
