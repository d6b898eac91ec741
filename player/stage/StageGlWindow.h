// The window of a stage drawn through OpenGL ES on Linux, as the stage's
// display creation sees it: the player's own EGL connection and the
// displays made on it. The connection presents into a window surface over
// the shell's window where one was installed (StageNativeWindow) and EGL
// can make one there; otherwise it is surfaceless (or a pbuffer where the
// platform lacks that) and the shell shows the frames read back.
//
// A display request for the GPU makes the window GL display, where the GPU
// renderer draws the display list; when that cannot be made, the off-screen
// GL display, where the software rasterizer's frames are shown through GL.
// A software request makes the software screen display, except once the
// connection presents into the shell's window (where only GL can show a
// frame): then software requests, and GPU requests after a GPU failure,
// make the off-screen GL display. Without an EGL device every GL request
// gives null, and the caller falls back to software.
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/PlatformWindow.h"
#include "player/render/gl/EglGlContext.h"
#include "player/render/gl/GlStageHost.h"
#include "player/render/gl/GpuPlayerLink.h"

namespace tuvo {

class DisplayList;
class EglSharedContext;

class StageGlWindow final : public PlatformWindow,
                            public GlStageHost,
                            public EglContextOwner,
                            public GpuPlayerLink {
public:
    explicit StageGlWindow(DisplayList* list);
    ~StageGlWindow() override;

    // PlatformWindow
    PixelRect displayRect() override { return {0, 0, width_, height_}; }
    PixelRect viewSize() override { return displayRect(); }
    DisplaySurface* createDisplay(DisplayHardware hardware, int32_t mode, int32_t width, int32_t height,
                                  int32_t screenWidth, int32_t screenHeight) override;
    bool canCreateDisplay() override { return true; }
    bool displayReady() override { return true; }
    GlRendererKind glRenderer() override { return systemGlRenderer(); }

    // GlStageHost
    GpuPlayerLink* gpuPlayer() override { return this; }
    GlContextBase* createGlContext() override;
    bool hasStage() const override { return list_ != nullptr; }
    uint32_t stageBackgroundColor() const override;
    int32_t renderMode() const override { return mode_; }
    int32_t stageQuality() const override;
    // A Stage3D's area of the stage (stage pixels, the display's pixel scale
    // being 1) is drawn again at the next frame: through the stage's matrix
    // into the display list's dirty region.
    void invalidateStageRect(const SRECT& rect) override;

    // EglContextOwner
    bool getGlConfig(GlContextConfig* out) override;
    EglSharedContext* sharedEglContext() override;

    // GpuPlayerLink: a GPU failure leaves the stage to the software display.
    bool gpuFailed() const override { return failed_; }
    void setGpuFailed() override { failed_ = true; }
    void abortOnGpuFailure() override {}
    // The player's descriptor decides (render mode direct).
    bool wantsDepthAndStencil() const override;
    bool fixesDepthAndStencil() const override;
    // The player's streams let go of what they hold of the context.
    void gpuContextLost() override;
    void gpuContextRestored() override {}
    bool shuttingDown() const override;
    // The player's telemetry session: the GPU's description on a new
    // context, the displays' present and swap spans.
    bool telemetryEnabled() const override;
    void writeTelemetryMetric(const char* name, const char* value) override;
    TelemetrySink* telemetrySession() const override;

    // The size the next display is asked for.
    void setSize(int32_t width, int32_t height) {
        width_ = width;
        height_ = height;
    }
    // Whether an EGL device answered (made on the first GL request).
    bool hasEgl();
    // Whether the connection presents by swapping a window surface (a
    // frame then needs no read-back to be seen).
    bool presentsToWindow() const;

private:
    DisplayList* list_;
    std::unique_ptr<EglSharedContext> egl_;
    bool eglTried_ = false;
    bool failed_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t mode_ = 0;
};

}  // namespace tuvo
