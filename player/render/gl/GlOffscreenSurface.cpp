#include "player/render/gl/GlOffscreenSurface.h"

#include <algorithm>

#include "player/render/gl/BlitProgramSet.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GpuPlayerLink.h"
#include "player/render/gl/TexturePixelSurface.h"

namespace tuvo {

GlOffscreenSurface::GlOffscreenSurface(GlStageHost* host, int32_t width, int32_t height)
    : GlDisplaySurface(host, width, height) {}

GlOffscreenSurface* GlOffscreenSurface::create(GlStageHost* host, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    std::unique_ptr<GlOffscreenSurface> display(new GlOffscreenSurface(host, width, height));
    if (!display->context() || !display->makeBackBuffer(width, height) || !display->createGl())
        return nullptr;
    return display.release();
}

GlOffscreenSurface::~GlOffscreenSurface() {
    // The back buffer's texture goes while the context is still there.
    if (context_)
        makeCurrent();
    backBuffer_.reset();
}

bool GlOffscreenSurface::makeBackBuffer(int32_t width, int32_t height) {
    backBuffer_.reset();
    backBuffer_ = std::make_unique<ShadowedTexturePixelSurface>(this, width, height);
    pending_ = SRECT{0, width, 0, height};
    return true;
}

PixelSurface* GlOffscreenSurface::backBuffer() { return backBuffer_ && backBuffer_->texture() ? backBuffer_.get() : nullptr; }

bool GlOffscreenSurface::checkSize(int32_t width, int32_t height) {
    if (GlDisplaySurface::checkSize(width, height))
        return true;
    return !backBuffer_ || backBuffer_->width() != width || backBuffer_->height() != height;
}

bool GlOffscreenSurface::resize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || !updateWindow(width, height) || !backBuffer_)
        return false;
    if (backBuffer_->width() == width && backBuffer_->height() == height && !resizeBlocked_)
        return true;
    if (!makeCurrent() || !makeBackBuffer(width, height) || !backBuffer_->restore())
        return false;
    setResizeFlags(SizeCheck::Compare, SurfaceResize::Allowed);
    return true;
}

bool GlOffscreenSurface::createGl() {
    if (!GlDisplaySurface::createGl())
        return false;
    // The base restored every resource of the display, the back buffer
    // among them. One that lost its storage with an earlier context has no
    // size left and is made again; a new texture holds nothing yet.
    if (backBuffer_ && backBuffer_->width() == 0 && (!makeBackBuffer(width_, height_) || !backBuffer_->restore()))
        return false;
    pending_ = backBuffer_ ? SRECT{0, backBuffer_->width(), 0, backBuffer_->height()} : SRECT::empty();
    return backBuffer_ && backBuffer_->texture() != 0;
}

void GlOffscreenSurface::destroyGl() {
    if (GpuPlayerLink* link = player())
        link->gpuContextLost();
    GlDisplaySurface::destroyGl();
}

void GlOffscreenSurface::presentRect(const SRECT& rect) {
    SRECT r = SRECT::intersect(rect, SRECT{0, width_, 0, height_});
    if (r.isEmpty() || r.xmin >= r.xmax || r.ymin >= r.ymax)
        return;
    pending_ = pending_.isEmpty() ? r
                                  : SRECT{std::min(pending_.xmin, r.xmin), std::max(pending_.xmax, r.xmax),
                                          std::min(pending_.ymin, r.ymin), std::max(pending_.ymax, r.ymax)};
}

void GlOffscreenSurface::beginFrame() {
    // The drawable keeps what earlier presents drew: only the changed area
    // is drawn again, so nothing is cleared here. Stage3D layers under the
    // frame change everything: the drawable is cleared, the layers drawn,
    // and the whole back buffer goes over them, blended.
    setViewportSize(width_, height_, 1.0f);
    stage3DBlending_ = 0;
    if (!hasStage3DLayersToComposite())
        return;
    setScissor(nullptr);
    clear();
    if (drawStage3DLayers()) {
        stage3DBlending_ = 1;
        pending_ = SRECT{0, width_, 0, height_};
    }
}

void GlOffscreenSurface::composeFrame() {
    if (pending_.isEmpty() || !backBuffer_ || !backBuffer_->texture())
        return;
    blitBackBuffer(pending_);
    pending_ = SRECT::empty();
}

void GlOffscreenSurface::blitBackBuffer(const SRECT& rect) {
    float tw = static_cast<float>(backBuffer_->textureWidth()), th = static_cast<float>(backBuffer_->textureHeight());
    uint32_t flags = stage3DBlending_ ? uint32_t(kBlitPremultipliedBlend) : 0u;
    float x0 = static_cast<float>(rect.xmin), x1 = static_cast<float>(rect.xmax);
    float y0 = static_cast<float>(rect.ymin), y1 = static_cast<float>(rect.ymax);
    // Texture rows are the back buffer's rows from the top; the display's
    // projection puts pixel row 0 at the top of the drawable.
    const BlitVertex quad[4] = {{x0, y0, x0 / tw, y0 / th},
                                {x1, y0, x1 / tw, y0 / th},
                                {x0, y1, x0 / tw, y1 / th},
                                {x1, y1, x1 / tw, y1 / th}};
    const float proj[4] = {2.0f / static_cast<float>(width_), -2.0f / static_cast<float>(height_), -1.0f, 1.0f};
    setScissor(nullptr);
    glDisable(GL_BLEND);
    backBuffer_->bind(0, TexturePixelSurface::Smoothing::Nearest);
    int32_t type = backBuffer_->holdsSwizzledBytes() ? kBlitBgraSwizzle : kBlitRgba;
    blitResource()->set.drawQuad(proj, quad, nullptr, flags, type, 0.0f);
    backBuffer_->unbind(0);
    ++blits_;
}

}  // namespace tuvo
