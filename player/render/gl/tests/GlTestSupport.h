// What the GL tests share: a player and a stage host that stand for the
// player core's, an EGL connection without a display (surfaceless, on Mesa's
// llvmpipe), a window display to drive, and readback of its drawable.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/render/gl/EglGlContext.h"
#include "player/render/gl/EglSharedContext.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlStageHost.h"
#include "player/render/gl/GpuPlayerLink.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

class TestGpuPlayer : public GpuPlayerLink {
public:
    bool gpuFailed() const override { return failed; }
    void setGpuFailed() override { failed = true; }
    void abortOnGpuFailure() override { ++aborts; }
    bool wantsDepthAndStencil() const override { return depthAndStencil; }
    bool fixesDepthAndStencil() const override { return fixedDepthAndStencil; }
    bool gpuWorkAllowed() const override { return !inBackground; }
    void refuseBackgroundStage3D() override { ++backgroundRefusals; }
    void gpuContextLost() override { ++contextLost; }
    void gpuContextRestored() override { ++contextRestored; }
    bool shuttingDown() const override { return false; }
    bool telemetryEnabled() const override { return telemetry; }
    void writeTelemetryMetric(const char* name, const char* value) override { metrics[name] = value; }
    TelemetrySink* telemetrySession() const override { return session; }

    bool failed = false;
    int aborts = 0;
    bool depthAndStencil = false;
    bool fixedDepthAndStencil = true;
    bool inBackground = false;
    int backgroundRefusals = 0;
    int contextLost = 0;
    int contextRestored = 0;
    bool telemetry = false;
    std::map<std::string, std::string> metrics;
    TelemetrySink* session = nullptr;
};

class TestStageHost : public GlStageHost, public EglContextOwner {
public:
    explicit TestStageHost(EglSharedContext* egl, int32_t width = 64, int32_t height = 48)
        : width(width), height(height), egl_(egl) {}

    // GlStageHost
    GpuPlayerLink* gpuPlayer() override { return &player; }
    GlContextBase* createGlContext() override { return new EglGlContext(this); }
    bool hasStage() const override { return true; }
    uint32_t stageBackgroundColor() const override { return background; }
    int32_t renderMode() const override { return mode; }
    int32_t stageQuality() const override { return quality; }
    bool isFullScreen() const override { return fullScreen; }
    void invalidateStageRect(const SRECT& rect) override { invalidated.push_back(rect); }
    bool stage3DInvalidatesOnlyInFullScreen() const override { return fullScreenOnlyInvalidation; }
    float stagePixelScale() const override { return pixelScale; }

    // EglContextOwner
    bool getGlConfig(GlContextConfig* out) override {
        if (!configurable)
            return false;
        out->width = width;
        out->height = height;
        out->valid = 1;
        out->redBits = out->greenBits = out->blueBits = out->alphaBits = 8;
        out->gpuFlagA = out->gpuFlagB = out->gpuFlagC = 1;
        out->force = force;
        return true;
    }
    EglSharedContext* sharedEglContext() override { return egl_; }

    TestGpuPlayer player;
    int32_t width;
    int32_t height;
    uint32_t background = 0x336699;
    int32_t mode = 0;
    int32_t quality = 0;
    bool configurable = true;
    uint8_t force = 0;
    bool fullScreen = false;
    bool fullScreenOnlyInvalidation = false;
    float pixelScale = 1.0f;
    std::vector<SRECT> invalidated;

private:
    EglSharedContext* egl_;
};

// A window display whose frame steps do nothing: the tests draw into it
// directly.
class TestWindowDisplay : public GlDisplaySurface {
public:
    TestWindowDisplay(GlStageHost* host, int32_t width, int32_t height) : GlDisplaySurface(host, width, height) {}
    int32_t kind() const override { return kDisplayWindowGl; }
    void beginFrame() override { ++frames; }
    void composeFrame() override {}
    int frames = 0;
};

// The EGL connection of a test: surfaceless, made current.
inline std::unique_ptr<EglSharedContext> openTestEgl(EglSurfaceKind kind = EglSurfaceKind::Surfaceless) {
    return std::unique_ptr<EglSharedContext>(EglSharedContext::create(kind, 64, 48));
}

// True when the context runs as OpenGL ES 3 (the suffix-less runs), false
// under MESA_GLES_VERSION_OVERRIDE=2.0.
inline bool glesThree() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return version && std::strstr(version, "OpenGL ES 3") != nullptr;
}

// Pixels of the bound read framebuffer, RGBA bytes, rows bottom-up.
inline std::vector<uint8_t> readPixels(int32_t x, int32_t y, int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The drawable of a display (what the window shows), RGBA rows bottom-up.
inline std::vector<uint8_t> readDrawable(GlDisplaySurface& display) {
    int32_t w = 0, h = 0;
    display.context()->drawableSize(&w, &h);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<EglGlContext*>(display.context())->presentedFramebuffer());
    display.markStateStale(kStateFramebuffer);
    return readPixels(0, 0, w, h);
}

inline uint32_t pixelAt(const std::vector<uint8_t>& rgba, int32_t width, int32_t x, int32_t y) {
    const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// 0xRRGGBBAA of an opaque 0xRRGGBB colour.
constexpr uint32_t rgbaOf(uint32_t rgb) { return rgb << 8 | 0xff; }

}  // namespace tuvo
