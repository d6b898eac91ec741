/*
 * Owns a display's GL context, blit programs and pooled render targets, and keeps a cache of the
 * framebuffer, viewport and scissor state. Work that needs GL goes through makeCurrent, which also
 * repairs the state left by a Stage3D device. The setters compare with the cache and stateDirty_
 * to skip needless calls, so code that changes GL directly must mark the cache stale. The viewport
 * has to be set before the scissor, which is scaled by it. Render targets move between the pool
 * and their borrowers, and a snapshot reads the window back into a bitmap.
 */
#include "player/render/gl/GlDisplaySurface.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "player/render/gl/BlitProgramSet.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlRenderTarget.h"
#include "player/render/gl/GlStageHost.h"
#include "player/render/gl/GlVideoPixelSurface.h"
#include "player/render/gl/GpuPlayerLink.h"
#include "player/render/gl/VideoSurfaceRing.h"

namespace tuvo {

// A host that gives no context, or a context that fails to initialize, leaves context_ null. The
// display still exists then, and its methods have to test for that.
GlDisplaySurface::GlDisplaySurface(GlStageHost* host, int32_t width, int32_t height)
    : DisplaySurface(host), width_(width), height_(height) {
    clearGlContextConfig(&contextConfig_);
    context_ = host ? host->createGlContext() : nullptr;
    if (context_ && !context_->initialize(&contextConfig_)) {
        delete context_;
        context_ = nullptr;
    }
    if (context_)
        renderTargetCapable_ = context_->renderTargetCapable;
    blitResource_ = new BlitProgramResource(this);
}

// GL resources go first, while the context is still there, and the context is deleted last. Only
// pooled targets are reached: one still on loan from acquireRenderTarget is not deleted here.
GlDisplaySurface::~GlDisplaySurface() {
    if (context_)
        destroyGl();
    while (!renderTargetPool_.empty())
        delete renderTargetPool_.pop();
    delete screenTarget_;
    screenTarget_ = nullptr;
    delete blitResource_;
    blitResource_ = nullptr;
    delete context_;
    context_ = nullptr;
}

GpuPlayerLink* GlDisplaySurface::player() const { return stageHost_ ? stageHost_->gpuPlayer() : nullptr; }

bool GlDisplaySurface::makeCurrent() {
    if (!context_ || !context_->makeCurrent())
        return false;
    restoreAfterStage3D();
    return true;
}

void GlDisplaySurface::restoreAfterStage3D() {
    // While a Stage3D scope is open the repair is put off. The flag stays set, so the first
    // makeCurrent after the last scope does it.
    if (!stage3DStateOut_ || stage3DScopes_ > 0)
        return;
    stage3DStateOut_ = 0;
    ++stage3DRestores_;
    resetGlState();
    // What the layer's defaults leave out and a device sets.
    glFrontFace(GL_CCW);
    glStencilFunc(GL_ALWAYS, 0, 0xffffffffu);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // The calls above went past the cache, so its record can't be relied on.
    invalidateState();
}

uint32_t GlDisplaySurface::windowFramebuffer() const { return context_ ? context_->drawableFramebuffer() : 0; }

PixelSurface* GlDisplaySurface::createPixelSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) {
    if (!(flags & kSurfaceCreatable))
        return nullptr;
    return CgOwnedBitmapSurface::create(stageHost_, width, height, format, flags);
}

// A changed configuration answers true whatever the two sizes are; only an unchanged one, or a
// display without a context, falls back to the base class's size check.
bool GlDisplaySurface::checkSize(int32_t width, int32_t height) {
    if (context_) {
        uint32_t changes = context_->updateConfig(&contextConfig_);
        if (changes & kConfigUnusable)
            return false;
        if (changes)
            return true;
    }
    return DisplaySurface::checkSize(width, height);
}

// --- The state cache ---

void GlDisplaySurface::bindFramebuffer(uint32_t name) {
    // The cache stores the requested name, with 0 for the window, and not the name GL received. If
    // the window's own framebuffer changes, the dirty bit is what forces a new bind.
    if (name == boundFramebuffer_ && !(stateDirty_ & kStateFramebuffer))
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, name == 0 ? windowFramebuffer() : name);
    boundFramebuffer_ = name;
    stateDirty_ &= ~static_cast<uint32_t>(kStateFramebuffer);
}

// To be called when a framebuffer is deleted. GL may hand the same number out again: if 7 is
// deleted and a new framebuffer also becomes 7, the cache would otherwise skip the bind.
void GlDisplaySurface::forgetFramebuffer(uint32_t name) {
    if (name == boundFramebuffer_)
        stateDirty_ |= kStateFramebuffer;
}

// Sends the rectangle to GL at once, but leaves the scale bit dirty. The next setScissor sees that
// bit and issues its rectangle again under the new scale.
void GlDisplaySurface::setViewport(const SRECT& rect, float scale) {
    if (scale != viewportScale_)
        stateDirty_ |= kStateViewportScale;
    if (!(rect == viewport_))
        stateDirty_ |= kStateViewportRect;
    viewportScale_ = scale;
    viewport_ = rect;
    glViewport(rect.xmin, rect.ymin, rect.xmax - rect.xmin, rect.ymax - rect.ymin);
    stateDirty_ &= ~static_cast<uint32_t>(kStateViewportRect);
}

void GlDisplaySurface::setViewportSize(int32_t width, int32_t height, float scale) {
    setViewport({0, width, 0, height}, scale);
}

// Sets the size in which later scissor rectangles are expressed. A zero width or height turns the
// scaling off, which also avoids a division by zero in setScissor.
void GlDisplaySurface::setScissorReference(int32_t width, int32_t height, bool scale) {
    referenceWidth_ = width;
    referenceHeight_ = height;
    scaleScissor_ = scale ? 1 : 0;
}

// Null switches clipping off, while an empty rectangle keeps it on and lets nothing through; the
// two must not be confused.
void GlDisplaySurface::setScissor(const SRECT* rect) {
    constexpr uint32_t scissorBits = kStateViewportScale | kStateScissor;
    if (!rect) {
        if (!scissorEnabled_ && !(stateDirty_ & scissorBits))
            return;
        scissorIsEmpty_ = 0;
        scissorEnabled_ = 0;
        glDisable(GL_SCISSOR_TEST);
        stateDirty_ &= ~scissorBits;
        return;
    }
    if (*rect == scissor_ && scissorEnabled_ && !(stateDirty_ & scissorBits))
        return;
    stateDirty_ |= kStateScissor;
    SRECT r = *rect;
    scissorEnabled_ = 1;
    scissorIsEmpty_ = r.xmin == kRectEmpty ? 1 : 0;
    // From the reference size to the display's: with a reference width of 400 and a display width
    // of 800, an edge at 10 moves to 20. Halves round up, so 4.5 becomes 5.
    if (!scissorIsEmpty_ && scaleScissor_ && referenceWidth_ != 0 && referenceHeight_ != 0) {
        float sx = static_cast<float>(width_) / static_cast<float>(referenceWidth_);
        float sy = static_cast<float>(height_) / static_cast<float>(referenceHeight_);
        auto round = [](float v) { return static_cast<int32_t>(std::floor(v + 0.5f)); };
        r = {round(r.xmin * sx), round(r.xmax * sx), round(r.ymin * sy), round(r.ymax * sy)};
    }
    scissor_ = r;
    glEnable(GL_SCISSOR_TEST);
    // The viewport scale is applied only to the values sent to GL; scissor_ keeps the unscaled
    // rectangle.
    float s = viewportScale_;
    if (scissorIsEmpty_)
        glScissor(0, 0, 0, 0);
    else
        glScissor(static_cast<GLint>(s * r.xmin), static_cast<GLint>(s * r.ymin),
                  static_cast<GLsizei>(s * (r.xmax - r.xmin)), static_cast<GLsizei>(s * (r.ymax - r.ymin)));
    stateDirty_ &= ~scissorBits;
}

// --- Clearing and state reset ---

void GlDisplaySurface::clear() {
    int32_t mode = stageHost_ ? stageHost_->renderMode() : 0;
    uint32_t rgb;
    // The stage's own color counts only when there is a stage and the mode isn't transparent.
    if (stageHost_ && stageHost_->hasStage() && mode != kRenderModeTransparent)
        rgb = stageHost_->stageBackgroundColor();
    else
        rgb = context_ ? static_cast<uint32_t>(context_->optionWord) : 0xffffffu;
    // The three low bytes as blue, green, red, from the lowest.
    float alpha = mode == kRenderModeTransparent ? 0.0f : 1.0f;
    // Multiplying by alpha keeps the color premultiplied, so transparent mode clears to all zeros.
    // An opaque 0x336699 gives 0.2, 0.4 and 0.6.
    float red = ((rgb >> 16) & 0xff) / 255.0f * alpha;
    float green = ((rgb >> 8) & 0xff) / 255.0f * alpha;
    float blue = (rgb & 0xff) / 255.0f * alpha;
    // glClear obeys the color mask, so a channel left closed by earlier drawing would keep its old
    // contents.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(red, green, blue, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Color is cleared on every call, depth and stencil only on request. The masks and the depth test
// opened here stay as set; the caller has to put them back if its drawing needs otherwise.
void GlDisplaySurface::clearBuffers(uint32_t bufferBits, int32_t stencilValue, float red, float green, float blue,
                                    float alpha, float depth) {
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(red, green, blue, alpha);
    if (bufferBits & kClearDepth) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        // Depth writes must be on for the clear to reach the buffer, and resetGlState leaves them
        // off.
        glDepthMask(GL_TRUE);
        glClearDepthf(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (bufferBits & kClearStencil) {
        glStencilMask(0xff);
        glClearStencil(stencilValue);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
}

// Puts GL into the state that 2D drawing starts from, whatever ran before. The framebuffer and
// viewport are left alone. Needs a current context.
void GlDisplaySurface::resetGlState() {
    bool offscreen = kind() == kDisplayOffscreenGl;
    // An offscreen display resets 3 texture units and others 16, but no more than the driver has,
    // since selecting a unit beyond that is a GL error.
    int32_t units = offscreen ? 3 : 16;
    GLint maxUnits = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &maxUnits);
    units = std::min(units, static_cast<int32_t>(maxUnits));
    for (int32_t unit = 0; unit < units; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, offscreen ? GL_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, offscreen ? GL_NEAREST : GL_NEAREST_MIPMAP_LINEAR);
    }
    glUseProgram(0);
    glDisable(GL_BLEND);
    glCullFace(GL_BACK);
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glStencilMask(0xffffffffu);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    // The loop ends on the highest unit, so unit 0 has to be selected again.
    glActiveTexture(GL_TEXTURE0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    for (GLint i = 0; i < attributes; ++i)
        glDisableVertexAttribArray(static_cast<GLuint>(i));
    // The scissor went off behind the cache's back.
    scissorEnabled_ = 0;
    scissorIsEmpty_ = 0;
}

// Resets the record without calling GL. The zeros don't describe the real state; kStateAll is what
// makes the next setters issue their calls.
void GlDisplaySurface::resetGlStateRecord() {
    boundFramebuffer_ = 0;
    viewportScale_ = 0.0f;
    viewport_ = SRECT{0, 0, 0, 0};
    scissor_ = SRECT{0, 0, 0, 0};
    scissorEnabled_ = 0;
    scissorIsEmpty_ = 0;
    stateDirty_ = kStateAll;
}

int32_t GlDisplaySurface::maxTextureSize() {
    // Asked once and then remembered. The first call needs a current context; a 0 is not kept as
    // an answer, so the query is repeated next time. With a driver limit of 16384 and a context
    // limit of 8192 the result is 8192.
    if (maxTextureSize_ == 0) {
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        // The context may hold the displays below the driver's limit.
        if (context_ && context_->maxTextureSize > 0 && size > context_->maxTextureSize)
            size = context_->maxTextureSize;
        maxTextureSize_ = size;
    }
    return maxTextureSize_;
}

// --- The render-target pool ---

GlRenderTarget* GlDisplaySurface::acquireRenderTarget(int32_t kind, int32_t width, int32_t height) {
    // Takes the pooled target of the same kind that fits best, or makes a new one. The caller
    // holds it until releaseRenderTarget.
    int64_t bestCost = 0;
    int64_t best = -1;
    for (uint32_t i = 0; i < renderTargetPool_.size(); ++i) {
        GlRenderTarget* t = renderTargetPool_[i];
        if (t->depthOnRequest() != kind)
            continue;
        int64_t cost = 0;
        // For layers the cost grows with any mismatch. Wanting 100 by 100, a pooled 100 by 100
        // costs 30000 - 10000 - 20000 = 0, and both 200 by 100 and 50 by 100 cost 10000. Other
        // kinds cost 0, so their first match wins.
        if (kind == kRenderTargetLayer) {
            int64_t tw = t->width(), th = t->height();
            int64_t targetArea = (tw * th) & 0x7fffffff;
            cost = 3 * std::max<int64_t>(width, tw) * std::max<int64_t>(height, th) - int64_t(width) * height -
                   2 * targetArea;
        }
        if (best < 0 || cost < bestCost) {
            best = i;
            bestCost = cost;
        }
    }
    GlRenderTarget* target;
    if (best >= 0) {
        target = renderTargetPool_[static_cast<uint32_t>(best)];
        // Leaving the pool keeps the target from being handed out twice.
        renderTargetPool_.removeSwapLast(static_cast<uint32_t>(best));
    } else {
        target = new GlRenderTarget(this);
    }
    // A pooled target still carries its last user's settings, and the anti-alias level may have
    // changed since, so all of them are set again.
    target->setOffscreenSize(width, height);
    target->setDepthOnRequest(static_cast<uint8_t>(kind));
    target->setQualityLevel(antiAliasLevel_);
    GpuPlayerLink* link = player();
    target->setDepthStencil(link && link->wantsDepthAndStencil() ? 1 : 0);
    return target;
}

// Takes ownership back, and null is ignored. A target must be returned once only, as the pool
// doesn't look for duplicates.
void GlDisplaySurface::releaseRenderTarget(GlRenderTarget* target) {
    if (target)
        renderTargetPool_.push(target);
}

VideoSurfaceRing* GlDisplaySurface::createVideoSurface() { return new VideoSurfaceRing(this); }

PixelSurface* GlDisplaySurface::createVideoPixelSurface(int32_t width, int32_t height, uint32_t flags) {
    if (!(flags & kSurfaceVideoPlanes) || width <= 0 || height <= 0 || !context_)
        return nullptr;
    auto surface = std::make_unique<GlVideoPixelSurface>(this, width, height, flags);
    // The surface is handed over only after its allocation succeeds; otherwise the unique_ptr
    // deletes it.
    return surface->allocate() ? surface.release() : nullptr;
}

// Returns a new bitmap that the caller owns, or null when there is no usable context, the clipped
// area is empty, or the bitmap can't be created or locked.
PixelSurface* GlDisplaySurface::snapshot(const SRECT* rect) {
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
    GlStateLocker locker(renderLock_);
    // Name 0 reads the window's framebuffer, even when drawing goes through screenTarget_.
    bindFramebuffer(0);
    std::vector<uint8_t> rgba(static_cast<size_t>(aw) * static_cast<size_t>(ah) * 4);
    // Rows of 4-byte pixels are multiples of 4, so GL adds no padding and the buffer's row size of
    // aw * 4 holds.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL's rows run bottom-up: the stage's top row is the drawable's last.
    glReadPixels(area.xmin, h - area.ymax, aw, ah, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Flips the rows. For stage rows 10 to 30 of a 600-pixel drawable, GL reads from 600 - 30 =
    // 570, and the last of the 20 rows read becomes the bitmap's first. rowBytes may differ from
    // aw * 4, so each row is addressed on its own.
    for (int32_t y = 0; y < ah; ++y) {
        const uint8_t* from = rgba.data() + static_cast<size_t>(ah - 1 - y) * static_cast<size_t>(aw) * 4;
        uint8_t* to = out->pixels() + static_cast<int64_t>(y) * out->rowBytes();
        for (int32_t x = 0; x < aw; ++x) {
            // GL delivers red first and the bitmap wants blue first, so those two bytes change
            // places.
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
