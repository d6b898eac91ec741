/*
 * Runs a GPU frame from taking the state lock to releasing it, and keeps the GL objects that
 * outlive a frame. Beginning a frame gathers the rectangles, locks the surface's GL state, pushes
 * the target and clears it; endFrame flushes the batch, pops the mask and target and unlocks.
 * Target changes flush the batch first, so gathered draws land where they were meant to. Textures
 * and vertex buffers are listed here so that releaseResources can reach them, and the destructor's
 * releasing flag changes how the texture list is treated during that walk.
 */
#include "player/render/gpu/GpuRenderer.h"

#include <algorithm>
#include <cstring>

#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlStateLock.h"
#include "player/render/gl/GlStageHost.h"
#include "player/base/RenderState.h"
#include "player/render/gpu/GlyphAtlasManager.h"
#include "player/render/gpu/GpuTarget.h"
#include "player/render/gpu/GpuVertexBuffer.h"
#include "player/render/gpu/GradientRampTexture.h"
#include "player/render/gl/ShaderProgram.h"

namespace tuvo {

namespace {

// The pixel-format rows as built, before the device's adjustments.
const PixelFormatEntry kPixelFormatRows[17] = {
    {GL_RGBA, 0, 0, 11, 1, 1},
    {GL_RGBA, 0, 0, 11, 2, 1},
    {GL_RGBA, 0, 0, 11, 4, 1},
    {GL_RGBA, 0, 0, 11, 8, 1},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 4, 16, 0},
    // The player's 5-5-5 with the alpha bit on top is not GL's 5-5-5-1
    // (alpha in bit 0): those rows go up widened to 8 bits a channel.
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 15, 16, 0},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 15, 16, 0},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 8, 16, 0},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 8, 16, 0},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 9, 24, 0},
    // Four-byte pixels with an unused byte: GL ES takes no RGB texture
    // from four-byte data (internal format and format must agree), so they
    // go up as three bytes.
    {GL_RGB, GL_RGBA, GL_UNSIGNED_BYTE, 9, 32, 1},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 11, 32, 1},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 12, 32, 1},
    {GL_RGB, GL_RGBA, GL_UNSIGNED_BYTE, 9, 32, 0},
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 14, 8, 0},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 15, 32, 0},
    {0, 0, 0, 0, 0, 0},
};

}  // namespace

// The surface must not be null, though its context may be: the capability flags then keep their
// initial values. The bucket array is allocated zeroed, so each program chain starts empty.
GpuRenderer::GpuRenderer(GlDisplaySurface* surface) : surface_(surface) {
    bucketCount_ = 16;
    buckets_ = static_cast<ProgramNode**>(systemMalloc(bucketCount_ * sizeof(ProgramNode*), SystemZero));
    if (GlContextBase* context = surface_->context()) {
        hasUnpackRowLength_ = context->majorVersion >= 3 || context->unpackSubimage != kExtensionAbsent;
        hasFramebufferFetch_ = context->shaderFramebufferFetch != kExtensionAbsent;
        hasCoverageSample_ = context->coverageSample != kExtensionAbsent;
    }
}

GpuRenderer::~GpuRenderer() {
    // Set before anything is released: textures are then handed a null renderer, and
    // unregisterTexture clears slots instead of shifting the list being walked.
    releasing_ = 1;
    releaseResources();
    delete glyphAtlas_;
    glyphAtlas_ = nullptr;
    // Freed only after releaseResources, which empties the program cache.
    systemFree(buckets_);
    buckets_ = nullptr;
}

GpuPlayerLink* GpuRenderer::player() const { return surface_->player(); }

// Made at the first request and kept until the destructor deletes it.
GlyphAtlasManager* GpuRenderer::glyphAtlas() {
    if (!glyphAtlas_)
        glyphAtlas_ = new GlyphAtlasManager(this);
    return glyphAtlas_;
}

// Inside a frame the context is already current, because beginFrameWith calls this before it sets
// inFrame_; the switch is skipped there.
void GpuRenderer::ensureContext() {
    if (!inFrame_)
        surface_->makeCurrent();
}

int32_t GpuRenderer::gpuVendor() const {
    GlContextBase* context = surface_->context();
    return context ? context->vendor : kVendorUnknown;
}

// Starts from a fresh copy of the constant rows, so a repeated call does not build on earlier
// adjustments. The loops stop before row 16, the all-zero end row.
void GpuRenderer::buildPixelFormatTable() {
    std::memcpy(pixelFormats_, kPixelFormatRows, sizeof pixelFormats_);
    GlContextBase* context = surface_->context();
    // Contexts that prefer 16-bit textures redirect the 8-bit RGBA rows to the 4444 row; only the
    // redirection changes here, and the swizzle follows in the last loop.
    if (context && context->sixteenBitTextures)
        for (uint32_t row : {0u, 1u, 2u, 3u, 11u, 12u})
            pixelFormats_[row].uploadAs = kTexelRgba4444;
    bool bgra = context && context->textureFormatBgra8888 != kExtensionAbsent;
    for (uint32_t row = 0; row < 16; ++row) {
        PixelFormatEntry& e = pixelFormats_[row];
        if (bgra && e.type == GL_UNSIGNED_BYTE && e.swizzle == 1 && e.internalFormat == GL_RGBA && e.format == GL_RGBA) {
            // BGRA texels go up as they are: BGRA internal format and
            // format, which strict drivers require to match.
            e.internalFormat = e.format = GL_BGRA_EXT;
            // With BGRA accepted by GL, the shader no longer has to swap the channels.
            e.swizzle = 0;
        }
    }
    // A row uploaded as another holds that row's texels, so it needs that row's swizzle. This must
    // follow the BGRA pass: row 0 uploads as row 11, and once row 11 has become BGRA with swizzle
    // 0, row 0 gets 0 too.
    for (uint32_t row = 0; row < 16; ++row)
        if (pixelFormats_[row].uploadAs != row)
            pixelFormats_[row].swizzle = pixelFormats_[pixelFormats_[row].uploadAs].swizzle;
}

bool GpuRenderer::initialize() {
    buildPixelFormatTable();
    GlContextBase* context = surface_->context();
    // Without a context the limit is 0, and clampToMaxTextureSize then reduces any positive size
    // to 0.
    maxTextureSize_ = context ? context->maxTextureSize : 0;
    return true;
}

void GpuRenderer::setAntiAliasFactor(int32_t factor) {
    surface_->setAntiAliasQuality(factor, GlDisplaySurface::ApplyMode::Later);
    // Factors up to 1 give level 0, 2 gives level 1 and larger ones level 2, capped by the
    // context's limit. The cap touches the level only; antiAliasFactor_ keeps the factor as
    // requested.
    int32_t level = factor <= 1 ? 0 : (factor == 2 ? 1 : 2);
    GlContextBase* context = surface_->context();
    if (context && level > context->qualityLimit)
        level = context->qualityLimit;
    qualityLevel_ = level;
    antiAliasFactor_ = factor;
    // The shift is the whole part of the factor's base-2 logarithm: for 4 the loop runs once and
    // the result is 2, for 8 it runs twice and gives 3. Factors below 2 give 0.
    int32_t shift = 0;
    if (factor >= 2)
        for (int32_t v = factor; v > 3; v >>= 1)
            ++shift;
    antiAliasShift_ = factor >= 2 ? shift + 1 : 0;
}

// Each side is clamped by itself, so the proportions may change: with a limit of 4096, 8192 by
// 1024 becomes 4096 by 1024.
void GpuRenderer::clampToMaxTextureSize(int32_t& width, int32_t& height) const {
    if (width > maxTextureSize_)
        width = maxTextureSize_;
    if (height > maxTextureSize_)
        height = maxTextureSize_;
}

// --- Frames ---

bool GpuRenderer::beginFrame(GpuTarget* target, const SRECT& rect, KeepDepthStencil keep) {
    return beginFrameWith(target, &rect, 1, keep, nullptr);
}

bool GpuRenderer::beginFrame(GpuTarget* target, const SRECT* rects, int32_t count, uint32_t clearArgb) {
    return beginFrameWith(target, rects, count, KeepDepthStencil::No, &clearArgb);
}

// On success the state lock stays held and the target stays pushed until endFrame. On failure both
// are already undone, so the caller must not call endFrame.
bool GpuRenderer::beginFrameWith(GpuTarget* target, const SRECT* rects, int32_t count, KeepDepthStencil keep,
                                 const uint32_t* clearArgb) {
    ensureContext();
    rectStencilActive_ = 0;
    SRECT kept[3];
    int32_t n = 0;
    SRECT box = SRECT::empty();
    // Empty rectangles are skipped, and the walk ends once three are kept. The box is their union:
    // x 0 to 10 and x 20 to 30 give x 0 to 30, including the gap that the stencil later masks out.
    for (int32_t i = 0; i < count && n < 3; ++i) {
        if (rects[i].isEmpty())
            continue;
        kept[n++] = rects[i];
        if (box.isEmpty())
            box = rects[i];
        else
            box = {std::min(box.xmin, rects[i].xmin), std::max(box.xmax, rects[i].xmax),
                   std::min(box.ymin, rects[i].ymin), std::max(box.ymax, rects[i].ymax)};
    }
    // Nothing is locked yet, so this return needs no unlock.
    if (n == 0 || box.isEmpty() || box.xmin >= box.xmax || box.ymin >= box.ymax)
        return false;
    GlStateLock& lock = surface_->stateLock();
    lock.lock();
    lock.claim(kClaimRendererFrame, nullptr);
    if (!target) {
        lock.unlock();
        return false;
    }
    // A Stage3D device on this context left its state behind.
    surface_->restoreAfterStage3D();
    // Only a frame with no target below it invalidates the state.
    GlContextBase* context = surface_->context();
    if (context && context->resendState && targetStack_.empty())
        surface_->invalidateState();
    // begin must come first: it resets the clip list that activate reads and the bounds that the
    // box is compared with below.
    if (!target->begin(this, 0) || !pushTarget(target)) {
        lock.unlock();
        return false;
    }
    dirtyRectCount_ = n;
    for (int32_t i = 0; i < n; ++i)
        dirtyRects_[i] = mapRect(kept[i]);
    target->inUseBits |= kBufferColor;
    if (clearArgb && target->isWindow() && context && context->surfaceClear) {
        // The colour is unpacked as ARGB: 0xff336699 gives red 0.2, green 0.4, blue 0.6 and alpha
        // 1. This path pushes no scissor and writes no rectangle stencil, and it returns with the
        // frame open.
        uint32_t c = *clearArgb;
        uint32_t bits = keep == KeepDepthStencil::Yes ? 0
                                                      : (GlDisplaySurface::kClearDepth | GlDisplaySurface::kClearStencil);
        surface_->clearBuffers(bits, 255, ((c >> 16) & 0xff) / 255.0f, ((c >> 8) & 0xff) / 255.0f, (c & 0xff) / 255.0f,
                               ((c >> 24) & 0xff) / 255.0f, 1.0f);
        target->dirtyBits &= ~(kBufferColor | (bits ? kBufferDepth | kBufferStencil : 0u));
        applyDepthStencilState(target);
        inFrame_ = 1;
        return true;
    }
    // A box that covers the whole target needs no scissor.
    if (!SRECT::equalsWithin(box, target->bounds, 0))
        pushScissor(box, ForceScissor::Yes);
    if (keep == KeepDepthStencil::No) {
        requestDepthClear(nullptr, 1);
        if (context && context->frameStencilClear)
            requestStencilClear(nullptr, 0xffffffffu);
    }
    if (clearArgb) {
        if (n == 1) {
            clear(nullptr, *clearArgb);
        } else {
            // The scissor can only hold the box, so several rectangles are filled in the clear
            // colour as mask content. The mask stays in force for the frame's draws, and this flag
            // tells endFrame to pop it.
            rectStencilActive_ = 1;
            RenderState state;
            state.matrix.setFixedScale(antiAliasFactor_ * kFixedOne, antiAliasFactor_ * kFixedOne);
            rectStencilDrawing_ = 1;
            scratchPaint_.setColor(*clearArgb);
            scratchPaint_.translucent = 0;
            beginMask(box);
            if (!beginPaint(state, nullptr, kStrokeFill, &scratchPaint_, nullptr, kBlendNone, nullptr)) {
                // The mask and target are already pushed and the lock is held, so endFrame does
                // the unwinding before the failure is reported.
                endMaskContent();
                inFrame_ = 1;
                endFrame();
                return false;
            }
            for (int32_t i = 0; i < n; ++i)
                fillRect(static_cast<float>(kept[i].xmin), static_cast<float>(kept[i].ymin),
                         static_cast<float>(kept[i].xmax), static_cast<float>(kept[i].ymax));
            endMaskContent();
        }
    }
    inFrame_ = 1;
    return true;
}

void GpuRenderer::endFrame() {
    // Gathered draws must go out while the mask and target they were meant for are still in place.
    flushBatch();
    if (rectStencilActive_) {
        popMask();
        rectStencilActive_ = 0;
    }
    if (GpuTarget* target = popTarget())
        target->end();
    GlStateLock& lock = surface_->stateLock();
    lock.unlock();
    inFrame_ = 0;
}

bool GpuRenderer::pushTarget(GpuTarget* target) {
    // Draws gathered so far belong to the target below and must reach it before the switch.
    flushBatch();
    target->dirtyBits = kBufferColor | kBufferDepth | kBufferStencil;
    target->inUseBits = 0;
    target->requestedBits = 0;
    surface_->setScissorReference(target->width(), target->height(), target->isWindow());
    targetStack_.push(target);
    if (!target->activate(this)) {
        // A target that fails to activate is taken off again, so the stack holds no target that
        // could not be used.
        targetStack_.pop();
        return false;
    }
    resetState();
    return true;
}

// Returns the target without ending it, which is left to the caller; null when the stack is empty.
// The target below is activated again, which restores its scissor and depth-stencil state.
GpuTarget* GpuRenderer::popTarget() {
    flushBatch();
    if (targetStack_.empty())
        return nullptr;
    GpuTarget* top = topTarget();
    // A requested colour clear of a target nothing was drawn into is still
    // carried out.
    top->requestedBits &= kBufferColor;
    // Pending depth and stencil requests have just been masked off, as their contents are no
    // longer needed; only colour is left to flush.
    top->inUseBits |= top->requestedBits;
    flushClears();
    targetStack_.pop();
    if (GpuTarget* next = topTarget()) {
        next->activate(this);
        surface_->setScissorReference(next->width(), next->height(), next->isWindow());
    }
    return top;
}

void GpuRenderer::resetState() {
    flushBatch();
    emptyAttributeCache();
    // Others share the context between targets and frames (the display's
    // present resets the GL state, blits bind their own programs): the
    // program is bound again at its next use.
    currentProgram_ = nullptr;
    // Blending for premultiplied colour: a source of 0.25 with alpha 0.5 over 0.8 gives 0.25 + 0.8
    // * 0.5 = 0.65. The cached blend fields below are reset with GL so that the two agree.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    blendEnabled_ = 0;
    blendStateId_ = -1;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// --- Texture registry and buffers ---

void GpuRenderer::registerTexture(GpuTextureHolder* holder) {
    if (textures_.indexOf(holder) < 0)
        textures_.push(holder);
}

void GpuRenderer::unregisterTexture(GpuTextureHolder* holder) {
    int64_t i = textures_.indexOf(holder);
    if (i < 0)
        return;
    // releaseResources is walking the list by index during teardown; an emptied slot keeps the
    // other indices steady, and the walk skips nulls.
    if (releasing_)
        textures_[static_cast<uint32_t>(i)] = nullptr;
    else
        textures_.removeAt(static_cast<uint32_t>(i));
}

bool GpuRenderer::isTextureRegistered(GpuTextureHolder* holder) const { return textures_.indexOf(holder) >= 0; }

// Takes a free GL buffer name before asking GL for a new one.
GpuVertexBuffer* GpuRenderer::createVertexBuffer() {
    ensureContext();
    uint32_t name = 0;
    if (!freeBufferNames_.empty())
        name = freeBufferNames_.pop();
    else
        glGenBuffers(1, &name);
    auto* buffer = new GpuVertexBuffer(this, name);
    if (vertexBuffers_.indexOf(buffer) < 0)
        vertexBuffers_.push(buffer);
    return buffer;
}

uint32_t GpuRenderer::drainUploadErrors() {
    return glErrorSource_ ? drainErrorsFrom(glErrorSource_, player()) : drainGlErrors(player());
}

// Only takes the buffer off the list; neither the object nor its GL name is deleted here. An
// unlisted buffer is ignored.
void GpuRenderer::releaseVertexBuffer(GpuVertexBuffer* buffer) {
    int64_t i = vertexBuffers_.indexOf(buffer);
    if (i >= 0)
        vertexBuffers_.removeAt(static_cast<uint32_t>(i));
}

void GpuRenderer::releaseResources() {
    // What was gathered is not drawn: the context goes.
    batch_.clear();
    ensureContext();
    notifyRelease();
    releaseGradientRamps();
    emptyProgramCache();
    currentProgram_ = nullptr;
    // Walked from the end, so an entry that removes itself does not shift those still to come.
    // Outside teardown the textures stay registered after losing their GL objects.
    for (uint32_t i = textures_.size(); i-- > 0;)
        if (textures_[i])
            textures_[i]->releaseTexture(releasing_ ? nullptr : this);
    for (uint32_t i = vertexBuffers_.size(); i-- > 0;)
        vertexBuffers_[i]->release();
    vertexBuffers_.clear();
    if (releasing_)
        textures_.clear();
    // Deleted after the buffers are released, so names put on the free list by then go too.
    for (uint32_t name : freeBufferNames_)
        glDeleteBuffers(1, &name);
    freeBufferNames_.clear();
    releaseOffscreenTargets();
}

uint32_t GpuRenderer::pooledTargets(int32_t kind) const {
    return kind == 0 ? layerPool_.size() : copyPool_.size();
}

// --- Targets ---

bool GpuTarget::begin(GpuRenderer* renderer, uint8_t flag) {
    depthFlag = 0;
    clipRects.clear();
    clipKinds.clear();
    // SRECT lists both x edges before both y edges: an 800 by 600 target gives {0, 800, 0, 600}.
    bounds = {0, width(), 0, height()};
    return true;
}

bool GpuTarget::activate(GpuRenderer* renderer) {
    GlDisplaySurface* surface = renderer->surface();
    // The last clip rectangle is the one in force; with none, the scissor is lifted.
    if (clipRects.empty()) {
        surface->setScissor(nullptr);
    } else {
        SRECT top = clipRects[clipRects.size() - 1];
        surface->setScissor(&top);
    }
    renderer->applyDepthStencilState(this);
    return true;
}

}  // namespace tuvo
