/*
 * Gives a surface up to two textures and routes the renderer's draws to the right one, or to the
 * window for a back buffer on a display with a renderer. beginRenderInto takes a render target
 * from the display's pool and attaches the destination texture; endRenderInto resolves it and
 * hands it back. Scrolling builds on the same path: copyToScratch reads what was drawn into the
 * display's scratch texture, and drawRect draws it back at the new place. needsReadback_ links
 * drawing to synchronizePixels, which copies into a bitmap only when the texture may be newer.
 */
#include "player/render/gl/GlTexturePixelSurface.h"

#include <algorithm>
#include <vector>

#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlTextureSampling.h"
#include "player/render/gl/GlRenderTarget.h"
#include "player/render/gl/GpuPlayerLink.h"

namespace tuvo {

namespace {

// A missing display or player link counts as not shutting down, so callers have to test the
// display for null themselves.
bool shuttingDown(GlDisplaySurface* display) {
    GpuPlayerLink* link = display ? display->player() : nullptr;
    return link && link->shuttingDown();
}

}  // namespace

GlTexturePixelSurface::GlTexturePixelSurface(GlDisplaySurface* display, int32_t width, int32_t height,
                                             uint32_t flags)
    : TexturePixelSurface(display, width, height, flags) {}

// In a destructor the virtual call resolves to this class's deleteTexture, which frees the render
// target and render texture and then calls the base version.
GlTexturePixelSurface::~GlTexturePixelSurface() { deleteTexture(); }

bool GlTexturePixelSurface::createTexture() {
    // An empty surface succeeds without a texture; beginRenderInto and bindForDrawing later return
    // false for want of a name.
    if (width() == 0 || height() == 0)
        return true;
    needsReadback_ = 1;
    GlContextBase* context = display_ ? display_->context() : nullptr;
    if (isWindowBackBuffer() && display_ && display_->hasGpuRenderer()) {
        // Drawn straight into the window: only the sizes are kept.
        if (!context)
            return false;
        textureSizeFor(width(), height(), context->powerOfTwoTextures != 0, &textureWidth_, &textureHeight_);
        // The window has no padding, so the inverses come from the surface size: 1/800 = 0.00125
        // for a width of 800. Surfaces with a texture divide by the texture's size instead, which
        // may be larger.
        mainInverse_[0] = renderInverse_[0] = 1.0f / static_cast<float>(width());
        mainInverse_[1] = renderInverse_[1] = 1.0f / static_cast<float>(height());
        return true;
    }
    if (!TexturePixelSurface::createTexture())
        return false;
    mainInverse_[0] = 1.0f / static_cast<float>(textureWidth_);
    mainInverse_[1] = 1.0f / static_cast<float>(textureHeight_);
    if (flags() & kSurfaceRenderTarget) {
        // A GPU-only render target gets no second texture; its draws fall back to the main one in
        // beginRenderInto.
        if (!(flags() & (kSurfaceGpuOnly | kSurfaceWindowBackBuffer)) && !makeRenderTexture()) {
            deleteTexture();
            return false;
        }
    } else if (flags() & kSurfaceRenderOwnTexture) {
        renderInverse_[0] = mainInverse_[0];
        renderInverse_[1] = mainInverse_[1];
    }
    return true;
}

// On failure the name may stay in renderTexture_; createTexture then calls deleteTexture, which
// deletes it along with the main texture.
bool GlTexturePixelSurface::makeRenderTexture() {
    glGenTextures(1, &renderTexture_);
    if (!renderTexture_)
        return false;
    glBindTexture(GL_TEXTURE_2D, renderTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth_, textureHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    setClampedSampling(GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (drainGlErrors(display_->player()) != 0)
        return false;
    renderInverse_[0] = 1.0f / static_cast<float>(textureWidth_);
    renderInverse_[1] = 1.0f / static_cast<float>(textureHeight_);
    return true;
}

void GlTexturePixelSurface::deleteTexture() {
    // The shutdown test comes first so that no context is made current while the player goes down.
    // Without a live context the GL calls here are skipped and the render texture's name is merely
    // forgotten, but the render target still returns to the pool.
    bool live = !shuttingDown(display_) && display_ && display_->makeCurrent();
    if (renderTarget_) {
        if (live)
            renderTarget_->detachTexture();
        display_->releaseRenderTarget(renderTarget_);
        renderTarget_ = nullptr;
        renderTargetKind_ = -1;
    }
    if (renderTexture_ && live)
        glDeleteTextures(1, &renderTexture_);
    renderTexture_ = 0;
    TexturePixelSurface::deleteTexture();
}

bool GlTexturePixelSurface::beginRenderInto(int32_t kind) {
    // Stored before any check, because copyToScratch begins again with the kind used last.
    renderKind_ = kind;
    if (!display_ || !display_->makeCurrent())
        return false;
    if (isWindowBackBuffer() && display_->hasGpuRenderer())
        return display_->bindScreen(GlDisplaySurface::Reconfigure::No, nullptr, GlDisplaySurface::ViewportMode::Set);
    if (!(flags() & (kSurfaceRenderTarget | kSurfaceRenderOwnTexture)))
        return false;
    uint32_t destination = renderTexture_ ? renderTexture_ : texture_;
    if (!destination)
        return false;
    // A target still held from an earlier begin is reused when the kind matches; a different kind
    // gives the old one back before taking another.
    if (!renderTarget_ || renderTargetKind_ != kind) {
        if (renderTarget_)
            display_->releaseRenderTarget(renderTarget_);
        renderTarget_ = display_->acquireRenderTarget(kind, textureWidth_, textureHeight_);
        renderTargetKind_ = kind;
        if (!renderTarget_)
            return false;
    }
    renderTarget_->setTextureTarget(destination, textureWidth_, textureHeight_, 0);
    if (!renderTarget_->bindForDrawing(GlRenderTarget::ViewportMode::Keep))
        return false;
    // The renderer places its draws in the surface's own size (its scissor
    // does the clipping): the texture rows and columns past it are padding.
    display_->setViewport(SRECT{0, width(), 0, height()}, 1.0f);
    needsReadback_ = 1;
    return true;
}

void GlTexturePixelSurface::endRenderInto(const SRECT* rect) {
    if (!renderTarget_)
        return;
    // The order matters: resolving writes into the attached texture, so it comes before the
    // detach, and the target goes back to the pool no longer tied to this surface's texture.
    renderTarget_->resolve(rect);
    renderTarget_->detachTexture();
    display_->releaseRenderTarget(renderTarget_);
    renderTarget_ = nullptr;
    renderTargetKind_ = -1;
}

bool GlTexturePixelSurface::readPixels(uint8_t* destination, int32_t stride, int32_t x, int32_t y, int32_t width,
                                       int32_t height) {
    if (isWindowBackBuffer() && display_ && display_->hasGpuRenderer()) {
        if (width <= 0 || height <= 0 || !display_->makeCurrent())
            return false;
        display_->bindFramebuffer(0);
        // Rows are packed without gaps: RGBA takes 4 bytes a pixel, so a width of 3 gives 12-byte
        // rows, which already meet the pack alignment of 4 set below.
        std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        if (drainGlErrors(display_->player()) != 0)
            return false;
        copyReadRows(rgba.data(), ReadBytes::Rgba, destination, stride, width, height);
        return true;
    }
    if (renderTexture_)
        return readTexturePixels(renderTexture_, ReadBytes::Rgba, destination, stride, x, y, width, height);
    return TexturePixelSurface::readPixels(destination, stride, x, y, width, height);
}

bool GlTexturePixelSurface::copyToScratch(const SRECT& rect) {
    if (!display_ || !display_->makeCurrent())
        return false;
    uint32_t scratch = display_->growScratch(width(), height()).name;
    if (!scratch)
        return false;
    // Must be read before beginRenderInto, which sets renderTarget_ itself. It tells a drawing
    // pass already under way, whose target has to stay bound, from one opened here just for the
    // copy.
    bool held = renderTarget_ != nullptr || (isWindowBackBuffer() && display_->hasGpuRenderer());
    if (!beginRenderInto(renderKind_))
        return false;
    // Clamped to the surface; rows are GL's (the surface's top row is the
    // last GL row the renderer drew).
    int32_t x0 = std::max(rect.xmin, 0), y0 = std::max(rect.ymin, 0);
    int32_t x1 = std::min(rect.xmax, width()), y1 = std::min(rect.ymax, height());
    bool ok = true;
    if (x1 > x0 && y1 > y0) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, scratch);
        // Source and scratch positions are equal, so a caller can use the same rectangle for both.
        // A rectangle from -5 to 20 is copied as 0 to 20.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x0, y0, x1 - x0, y1 - y0);
        glBindTexture(GL_TEXTURE_2D, 0);
        ok = drainGlErrors(display_->player()) == 0;
    }
    if (!held && !isWindowBackBuffer())
        endRenderInto(nullptr);
    return ok;
}

bool GlTexturePixelSurface::scroll(int32_t dx, int32_t dy, int32_t width, int32_t height) {
    // The rectangle spanned by (0, 0) and (width, height), and the same
    // rectangle moved; where the move leaves the surface both are cut.
    SRECT source{std::min(0, width), std::max(0, width), std::min(0, height), std::max(0, height)};
    SRECT destination{source.xmin + dx, source.xmax + dx, source.ymin + dy, source.ymax + dy};
    int32_t w = this->width(), h = this->height();
    // Trims both ranges by the same amount so they stay equal in length. With a limit of 100 and a
    // move of 30, source 0..100 and destination 30..130 lose 30 at the high end, leaving 0..70 and
    // 30..100. A move of -30 trims the low end, leaving 30..100 and 0..70.
    auto cut = [&](int32_t& srcMin, int32_t& srcMax, int32_t& dstMin, int32_t& dstMax, int32_t limit) {
        int32_t low = std::max({0 - dstMin, 0 - srcMin, 0});
        srcMin += low, dstMin += low;
        int32_t high = std::max({dstMax - limit, srcMax - limit, 0});
        srcMax -= high, dstMax -= high;
    };
    cut(source.xmin, source.xmax, destination.xmin, destination.xmax, w);
    cut(source.ymin, source.ymax, destination.ymin, destination.ymax, h);
    if (source.xmax <= source.xmin || source.ymax <= source.ymin || (dx == 0 && dy == 0))
        return true;
    // Reading the texture that is drawn into is undefined in GL: the source
    // is always copied aside first (into the display's scratch, which has
    // the surface's layout).
    int32_t glMin = h - source.ymax, glMax = h - source.ymin;
    if (!copyToScratch(SRECT{source.xmin, source.xmax, glMin, glMax}))
        return true;
    GlDisplaySurface::ScratchTexture scratch = display_->growScratch(w, h);
    drawRect(scratch.name, scratch.width, scratch.height, SRECT{source.xmin, source.xmax, glMin, glMax},
             destination);
    return true;
}

bool GlTexturePixelSurface::synchronizePixels(uint8_t* pixels, int32_t rowBytes, bool neverFilled) {
    if (!pixels)
        return false;
    // A bitmap that was never filled is read even when the flag is clear, since its memory holds
    // nothing valid yet.
    if (!neverFilled && !needsReadback_)
        return true;
    if (!readPixels(pixels, rowBytes, 0, 0, width(), height()))
        return false;
    // Cleared only after a successful read, so a failed one is tried again on the next call.
    needsReadback_ = 0;
    return true;
}

bool GlTexturePixelSurface::bindForDrawing() {
    uint32_t name = renderTexture_ ? renderTexture_ : texture_;
    if (!name)
        return false;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    return true;
}

const float* GlTexturePixelSurface::inverseSize() const {
    return (flags() & (kSurfaceRenderOwnTexture | kSurfaceRenderTarget)) ? renderInverse_ : mainInverse_;
}

}  // namespace tuvo
