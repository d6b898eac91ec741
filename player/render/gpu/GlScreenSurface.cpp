#include "player/render/gpu/GlScreenSurface.h"
#include "player/render/gpu/GlScreenTarget.h"

#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlRenderTarget.h"
#include "player/render/gl/GpuPlayerLink.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuStagePainter.h"
#include "player/render/gpu/GpuTarget.h"

namespace tuvo {

GlScreenSurface::GlScreenSurface(GlStageHost* host, int32_t width, int32_t height)
    : GlDisplaySurface(host, width, height), windowTarget_(std::make_unique<GlScreenTarget>(this)) {}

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

bool GlScreenSurface::recoverLostContext() {
    destroyGl();
    if (!context_->recreateContext())
        return false;
    return createGl();
}

bool GlScreenSurface::paintStage(DisplayList* list, const SRECT* rects, int32_t count) {
    if (!context_)
        return false;
    bool current = contextConfig_.valid && makeCurrent();
    if (context_->takeLostFlag()) {
        if (!recoverLostContext())
            return false;
        current = makeCurrent();
    }
    if (!current)
        return false;
    GpuRenderer* renderer = gpuRenderer();
    if (!renderer)
        return false;
    return painter_->paint(list, windowTarget_.get(), rects, count);
}

}  // namespace tuvo
