#include "player/render/gpu/GlScreenSurface.h"

#include <cstring>
#include <vector>

#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlRenderTarget.h"
#include "player/render/gl/GpuPlayerLink.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuStagePainter.h"
#include "player/render/gpu/GpuTarget.h"

namespace tuvo {

namespace {

// The window's framebuffer as the renderer's destination: drawing goes
// through the display's screen render target into the drawable.
class WindowTarget final : public GpuTarget {
public:
    explicit WindowTarget(GlDisplaySurface* display) : display_(display) {}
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

}  // namespace

GlScreenSurface::GlScreenSurface(GlStageHost* host, int32_t width, int32_t height)
    : GlDisplaySurface(host, width, height), windowTarget_(std::make_unique<WindowTarget>(this)) {}

GlScreenSurface* GlScreenSurface::create(GlStageHost* host, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    std::unique_ptr<GlScreenSurface> display(new GlScreenSurface(host, width, height));
    if (!display->context() || !display->createGl() || !display->gpuRenderer())
        return nullptr;
    return display.release();
}

GlScreenSurface::~GlScreenSurface() {
    // The base's teardown cannot reach this class's renderer: it goes here,
    // with the context current.
    if (context_)
        makeCurrent();
    releaseRendererResources();
    painter_.reset();
    delete renderer_;
    renderer_ = nullptr;
}

GpuRenderer* GlScreenSurface::gpuRenderer() {
    if (renderer_)
        return renderer_;
    if (!context_ || !makeCurrent())
        return nullptr;
    auto* renderer = new GpuRenderer(this);
    if (!renderer->initialize()) {
        delete renderer;
        return nullptr;
    }
    renderer_ = renderer;
    painter_ = std::make_unique<GpuStagePainter>(renderer_);
    return renderer_;
}

void GlScreenSurface::releaseRendererResources() {
    if (painter_)
        painter_->releaseGl();
    if (renderer_)
        renderer_->releaseResources();
}

void GlScreenSurface::destroyGl() {
    if (GpuPlayerLink* link = player())
        link->gpuContextLost();
    GlDisplaySurface::destroyGl();
}

bool GlScreenSurface::resize(int32_t width, int32_t height) {
    if (resizeBlocked_ || width <= 0 || height <= 0)
        return false;
    if (!updateWindow(width, height))
        return false;
    setResizeFlags(false, false);
    return true;
}

bool GlScreenSurface::paintStage(DisplayList* list, const SRECT* rects, int32_t count) {
    if (!contextConfig_.valid || !makeCurrent())
        return false;
    GpuRenderer* renderer = gpuRenderer();
    if (!renderer)
        return false;
    return painter_->paint(list, windowTarget_.get(), rects, count);
}

PixelSurface* GlScreenSurface::snapshot(const SRECT* rect) {
    if (!context_ || !makeCurrent())
        return nullptr;
    int32_t w = 0, h = 0;
    if (!context_->drawableSize(&w, &h) || w <= 0 || h <= 0)
        return nullptr;
    SRECT area = rect ? SRECT::intersect(*rect, SRECT{0, w, 0, h}) : SRECT{0, w, 0, h};
    if (area.isEmpty() || area.xmin >= area.xmax || area.ymin >= area.ymax)
        return nullptr;
    int32_t aw = area.xmax - area.xmin, ah = area.ymax - area.ymin;
    std::unique_ptr<CgOwnedBitmapSurface> out(
        CgOwnedBitmapSurface::create(stageHost_, aw, ah, kPixels32Alpha, kSurfaceCreatable));
    if (!out || !out->lock(nullptr, 0))
        return nullptr;
    GlStateLocker locker(stateLock_);
    bindFramebuffer(0);
    std::vector<uint8_t> rgba(static_cast<size_t>(aw) * static_cast<size_t>(ah) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The renderer draws the stage's top row into the drawable's first
    // row; presenting turns it the window's way up.
    glReadPixels(area.xmin, area.ymin, aw, ah, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int32_t y = 0; y < ah; ++y) {
        const uint8_t* from = rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(aw) * 4;
        uint8_t* to = out->pixels() + static_cast<int64_t>(y) * out->rowBytes();
        for (int32_t x = 0; x < aw; ++x) {
            to[4 * x] = from[4 * x + 2];
            to[4 * x + 1] = from[4 * x + 1];
            to[4 * x + 2] = from[4 * x];
            to[4 * x + 3] = from[4 * x + 3];
        }
    }
    out->unlock(kUnlockNoUpload);
    return out.release();
}

}  // namespace tuvo
