#include "player/render/gpu/GlScreenSurface.h"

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
    // The stage's top row goes to the top of the drawable, as the window
    // shows it.
    renderer->setFlipped(true);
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

}  // namespace tuvo
