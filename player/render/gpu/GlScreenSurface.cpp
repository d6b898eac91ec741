#include "player/render/gpu/GlScreenSurface.h"

#include <algorithm>
#include "player/render/gpu/GlScreenTarget.h"

#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlTextureSampling.h"
#include "player/render/gl/GlRenderTarget.h"
#include "player/render/gl/GpuPlayerLink.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuPaintDevice.h"
#include "player/render/gpu/GpuTarget.h"
#include "player/render/gpu/RenderablePixelSurface.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/gl/GlErrors.h"

namespace tuvo {

GlScreenSurface::GlScreenSurface(GlStageHost* host, int32_t width, int32_t height)
    : GlDisplaySurface(host, width, height),
      windowTarget_(std::make_unique<GlScreenTarget>(this)) {}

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
    deleteScratch();
    windowSurface_.reset();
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
    makeWindowSurface(width_, height_);
    painter_ = std::make_unique<GpuPaintDevice>(renderer_);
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
    if (context_ && makeCurrent())
        deleteScratch();
    scratch_ = {};
    GlDisplaySurface::destroyGl();
}

void GlScreenSurface::makeWindowSurface(int32_t width, int32_t height) {
    windowSurface_ = std::make_unique<RenderablePixelSurface>(this, renderer_, width, height,
                                                              kSurfaceWindowBackBuffer | kSurfaceRenderTarget);
    windowSurface_->createTexture();
}

void GlScreenSurface::compositeStage3D() {
    if (!renderer_ || !hasStage3DLayersToComposite())
        return;
    renderer_->flushClears();
    drawStage3DLayers();
    renderer_->resetState();
}

void GlScreenSurface::deleteScratch() {
    if (scratch_.name)
        glDeleteTextures(1, &scratch_.name);
    scratch_ = {};
}

GlDisplaySurface::ScratchTexture GlScreenSurface::growScratch(int32_t width, int32_t height) {
    if (width <= scratch_.width && height <= scratch_.height && scratch_.name)
        return scratch_;
    if (!context_ || !makeCurrent())
        return {};
    GlStateLocker locker(renderLock_);
    int32_t w = std::max(width, scratch_.width), h = std::max(height, scratch_.height);
    deleteScratch();
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name)
        return {};
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    setClampedSampling(GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (drainGlErrors(player()) != 0) {
        glDeleteTextures(1, &name);
        // The size asked for stays known, so that a later request of the
        // same size tries again.
        return {};
    }
    scratch_ = {name, w, h};
    return scratch_;
}

PixelSurface* GlScreenSurface::createPixelSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) {
    if (flags & kSurfaceNoDisplaySurface)
        return nullptr;
    if (width <= 0 || height <= 0)
        return nullptr;
    if (!(flags & kSurfaceCreatable)) {
        if (!context_ || width > context_->maxTextureSize || height > context_->maxTextureSize)
            return nullptr;
        auto surface = std::make_unique<RenderablePixelSurface>(this, renderer_, width, height, flags);
        if (surface->createTexture() && surface->width() > 0)
            return surface.release();
        flags |= kSurfaceCreatable;
    }
    return CgOwnedBitmapSurface::create(stageHost_, width, height, format, flags & ~kSurfaceRenderTarget);
}

bool GlScreenSurface::resize(int32_t width, int32_t height) {
    if (resizeBlocked_ || width <= 0 || height <= 0)
        return false;
    if (!updateWindow(width, height))
        return false;
    if (!windowSurface_ || windowSurface_->width() != width || windowSurface_->height() != height)
        makeWindowSurface(width, height);
    setResizeFlags(SizeCheck::Compare, SurfaceResize::Allowed);
    return true;
}

bool GlScreenSurface::recoverLostContext() {
    destroyGl();
    if (!context_->recreateContext())
        return false;
    if (!createGl())
        return false;
    if (renderer_)
        makeWindowSurface(width_, height_);
    return true;
}

PaintDevice* GlScreenSurface::beginStagePaint(const StageFrame& frame, const SRECT* rects, int32_t count) {
    if (!context_)
        return nullptr;
    bool current = contextConfig_.valid && makeCurrent();
    if (context_->takeLostFlag()) {
        if (!recoverLostContext())
            return nullptr;
        current = makeCurrent();
    }
    if (!current)
        return nullptr;
    GpuRenderer* renderer = gpuRenderer();
    if (!renderer || !painter_->beginFrame(windowTarget_.get(), rects, count, frame))
        return nullptr;
    return painter_.get();
}

void GlScreenSurface::endStagePaint() { painter_->endFrame(); }

}  // namespace tuvo
