#include "player/render/gpu/GlScreenSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
#include "player/render/gl/Stage3DLayer.h"
#include "player/render/PaintDevice.h"
#include "player/render/Stage3DFrame.h"
#include "player/render/StageVideoPicture.h"
#include "player/render/raster/RasterBitmap.h"

namespace tuvo {

// Pixels shown under the display list (a frame a Stage3D context presented,
// a StageVideo's picture), uploaded into a texture of the display's context
// (the device draws in a context of its own) when their key changes.
class PresentedStage3DLayer final : public Stage3DLayer {
public:
    ~PresentedStage3DLayer() override { release(); }
    bool update(const Stage3DFrame& frame) {
        return upload(frame.pixels.data(), frame.width, frame.height, frame.serial);
    }
    // B G R A bytes, rows width * 4 apart, the top row first.
    bool upload(const uint8_t* pixels, int32_t width, int32_t height, uint64_t key) {
        if (texture_ && key_ == key && width_ == width && height_ == height)
            return true;
        if (!texture_)
            glGenTextures(1, &texture_);
        if (!texture_)
            return false;
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // B G R A bytes: the swizzling blit program reads them.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        setClampedSampling(GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        key_ = key;
        width_ = width;
        height_ = height;
        return true;
    }
    // With the display's context current (a lost context's names are gone).
    void release(bool contextLive = true) {
        if (texture_ && contextLive)
            glDeleteTextures(1, &texture_);
        texture_ = 0;
    }
    bool bindForSampling() override {
        if (!texture_)
            return false;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_);
        return true;
    }
    void texelSize(float out[2]) const override {
        out[0] = width_ > 0 ? 1.0f / static_cast<float>(width_) : 0.0f;
        out[1] = height_ > 0 ? 1.0f / static_cast<float>(height_) : 0.0f;
    }
    int32_t programType() const override { return kBlitBgraSwizzle; }

private:
    GLuint texture_ = 0;
    uint64_t key_ = 0;
    int32_t width_ = 0, height_ = 0;
};

namespace {

// A video frame's pixels as B G R A rows, width * 4 apart: a 32-bit picture's
// copied, an external frame's read through its decoder. False when the frame
// has none to read.
bool readVideoFrame(const RasterBitmap& frame, std::vector<uint8_t>* out) {
    int32_t w = frame.width(), h = frame.height();
    if (w <= 0 || h <= 0)
        return false;
    out->resize(size_t(w) * size_t(h) * 4);
    if (frame.format() == kBitmap8888 && frame.pixels()) {
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(out->data() + size_t(y) * w * 4, frame.pixels() + size_t(y) * frame.rowBytes(), size_t(w) * 4);
        return true;
    }
    if (frame.format() == kBitmapVideo && frame.video && frame.video->hasFrame() && !frame.video->hasHardwareFrame()) {
        for (int32_t y = 0; y < h; ++y)
            frame.video->copyRow8888(0, y, w, reinterpret_cast<uint32_t*>(out->data() + size_t(y) * w * 4));
        return true;
    }
    return false;
}

// Stage pixels to device pixels through the stage's matrix (twips to raster
// units) and the anti-alias factor.
void stageToDevice(const StageFrame& frame, double x, double y, double* dx, double* dy) {
    const SMATRIX& m = frame.stageMatrix;
    double a, b, c, d, tx, ty;
    if (m.isFloat()) {
        a = m.af(), b = m.bf(), c = m.cf(), d = m.df();
    } else {
        a = m.a / 65536.0, b = m.b / 65536.0, c = m.c / 65536.0, d = m.d / 65536.0;
    }
    tx = m.tx, ty = m.ty;
    double f = frame.aaFactor > 0 ? frame.aaFactor : 1;
    *dx = (a * x * 20 + c * y * 20 + tx) / f;
    *dy = (b * x * 20 + d * y * 20 + ty) / f;
}

}  // namespace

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
    if (presented_) {
        setStage3DLayer(nullptr, 0);
        presented_.reset();
    }
    videoLayers_.clear();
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

void GlScreenSurface::resetGpuRenderer() {
    if (!renderer_ || !context_)
        return;
    // Decoder threads make video surfaces on this context: the reset holds
    // it as a frame would.
    SurfaceRenderScope scope(renderLock(), kActivityPaint, this);
    if (!makeCurrent())
        return;
    releaseRendererResources();
    renderer_->resetState();
    resetGlState();
    resetGlStateRecord();
}

void GlScreenSurface::destroyGl() {
    if (GpuPlayerLink* link = player())
        link->gpuContextLost();
    bool live = context_ && makeCurrent();
    if (live)
        deleteScratch();
    scratch_ = {};
    if (presented_)
        presented_->release(live);
    for (auto& layer : videoLayers_)
        layer->release(live);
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
    drawPresentedStage3D(frame);
    drawVideoPictures(frame);
    return painter_.get();
}

void GlScreenSurface::drawPresentedStage3D(const StageFrame& frame) {
    if (!frame.stage3D || !frame.stage3D->shows()) {
        if (stage3DSlot_ && stage3DSlot_ == presented_.get())
            setStage3DLayer(nullptr, 0);
        return;
    }
    const Stage3DFrame& shown = *frame.stage3D;
    // A frame drawn on this context is the device layer's texture; pixels
    // read back are uploaded into the slot layer.
    Stage3DLayer* layer = nullptr;
    if (shown.onDisplay) {
        layer = stage3DDeviceLayer(0);
        if (!layer || layer->isDisposed() || layer->rendersDirectly())
            return;
        if (stage3DSlot_ && stage3DSlot_ == presented_.get())
            setStage3DLayer(nullptr, 0);
        // GL's rows of the texture run bottom-up.
        layer->source = SRECT{0, shown.width, shown.height, 0};
    } else {
        if (!presented_)
            presented_ = std::make_unique<PresentedStage3DLayer>();
        if (!presented_->update(shown))
            return;
        layer = presented_.get();
        layer->source = SRECT{0, shown.width, 0, shown.height};
        setStage3DLayer(presented_.get(), 0);
    }
    double x0, y0, x1, y1;
    stageToDevice(frame, shown.x, shown.y, &x0, &y0);
    stageToDevice(frame, shown.x + shown.width, shown.y + shown.height, &x1, &y1);
    layer->destination = SRECT{int32_t(std::lround(x0)), int32_t(std::lround(x1)), int32_t(std::lround(y0)),
                               int32_t(std::lround(y1))};
    layer->needsPresent = 0;
    // The stage colour was cleared; the Stage3D frame covers it where it
    // lies and the display list is drawn over both.
    compositeStage3D();
}

void GlScreenSurface::drawVideoPictures(const StageFrame& frame) {
    int32_t count = frame.videoPictures ? frame.videoPictureCount : 0;
    if (count == 0) {
        videoLayers_.clear();
        return;
    }
    while (int32_t(videoLayers_.size()) < count)
        videoLayers_.push_back(std::make_unique<PresentedStage3DLayer>());
    videoLayers_.resize(size_t(count));
    renderer_->flushClears();
    for (int32_t i = 0; i < count; ++i) {
        const StageVideoPicture& p = frame.videoPictures[i];
        if (!p.shows() || !readVideoFrame(*p.frame, &videoPixels_))
            continue;
        PresentedStage3DLayer& layer = *videoLayers_[size_t(i)];
        // The serial names the decoder, the revision its frame.
        uint64_t key = p.serial * 0x9e3779b97f4a7c15ull ^ p.revision;
        if (!layer.upload(videoPixels_.data(), p.frame->width(), p.frame->height(), key))
            continue;
        layer.destination = p.destination;
        layer.source = p.source;
        drawStage3DLayer(&layer);
    }
    renderer_->resetState();
}

void GlScreenSurface::endStagePaint() { painter_->endFrame(); }

}  // namespace tuvo
