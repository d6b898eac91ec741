// Clipping, stencil masks and lazy clears of the GPU renderer. All of it is
// state of the top target, turned into scissor, colour-mask, depth and
// stencil GL state in one place (applyDepthStencilState). Clears are
// requested with the scissor in force and carried out only when the next
// draw reaches the target, merging colour, depth and stencil clears of the
// same rectangle into one glClear.
#include "player/base/RenderState.h"
#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTarget.h"

namespace tuvo {

namespace {

// The k-th nested mask of a target owns stencil bit 1 << (6 - k): 0x40,
// 0x20, ... 0x01. Past that no bit is left (0): a mask nested that deep
// clips nothing more, and no shift ever reaches 32.
uint32_t maskLevelBit(int32_t level) { return (level >= 0 && level <= 6) ? (1u << (6 - level)) : 0u; }

bool stencilClipping(GlDisplaySurface* surface) {
    GlContextBase* context = surface->context();
    return context && context->stencilClipping;
}

// A rectangle in anti-aliased units down to device pixels, rounded outward
// so the scissor never cuts a partly covered pixel.
SRECT scaleDownByPow2(const SRECT& r, int32_t shift) {
    if (r.isEmpty() || shift <= 0)
        return r;
    int32_t round = (1 << shift) - 1;
    return {r.xmin >> shift, (r.xmax + round) >> shift, r.ymin >> shift, (r.ymax + round) >> shift};
}

}  // namespace

SRECT GpuRenderer::mapRect(const SRECT& rect) const {
    GpuTarget* top = topTarget();
    if (!flipped_ || rect.isEmpty() || !top)
        return rect;
    int32_t h = top->height();
    return {rect.xmin, rect.xmax, h - rect.ymax, h - rect.ymin};
}

void GpuRenderer::pushScissor(const SRECT& rect, ForceScissor force) {
    flushBatch();
    GpuTarget* top = topTarget();
    if (!top)
        return;
    if (stencilClipping(surface_) && force == ForceScissor::No) {
        // Rectangles that become stencil masks: not built on this platform
        // (the option is off), so the scissor serves.
        force = ForceScissor::Yes;
    }
    SRECT r = SRECT::intersect(mapRect(rect), top->topClip());
    if (r.isEmpty() || r.xmin >= r.xmax || r.ymin >= r.ymax)
        r = SRECT::empty();
    top->clipKinds.push(kClipScissor);
    top->clipRects.push(r);
    surface_->setScissor(&r);
}

void GpuRenderer::popClipRect() {
    flushBatch();
    GpuTarget* top = topTarget();
    if (!top || top->clipKinds.empty())
        return;
    uint8_t kind = top->clipKinds.pop();
    flushClears();
    if (kind == kClipStencil) {
        popMask();
        return;
    }
    if (!top->clipRects.empty())
        top->clipRects.pop();
    if (top->clipRects.empty()) {
        surface_->setScissor(nullptr);
    } else {
        SRECT r = top->clipRects[top->clipRects.size() - 1];
        surface_->setScissor(&r);
    }
}

void GpuRenderer::beginMask(const SRECT& bounds) {
    flushBatch();
    if (writingMask_)
        return;
    if (!stencilClipping(surface_))
        pushScissor(bounds, ForceScissor::Yes);
    maskBit_ = maskDepth_ < 31 ? 1u << maskDepth_ : 0u;
    maskDepth_ += 1;
    writingMask_ = 1;
    if (surface_->scissorEmpty())
        return;
    GpuTarget* top = topTarget();
    allocateMaskLevel(top);
    applyDepthStencilState(top);
}

void GpuRenderer::endMaskContent() {
    flushBatch();
    if (!writingMask_)
        return;
    writingMask_ = 0;
    rectStencilDrawing_ = 0;
    GpuTarget* top = topTarget();
    if (!top)
        return;
    if (maskBitsUsed_ & maskBit_) {
        top->stencilRef = 0;
        top->stencilTestBits |= top->levelBit;
    }
    // Also when the mask took no level (its scissor was empty): what was
    // drawn as its content set the state of mask writing (no colour, the
    // stencil replaced), which must not outlive it.
    applyDepthStencilState(top);
}

void GpuRenderer::popMask() {
    flushBatch();
    GpuTarget* top = topTarget();
    if (top && (maskBitsUsed_ & maskBit_) && maskBit_ != 0) {
        top->stencilTestBits &= ~top->levelBit;
        top->dirtyBits |= kBufferStencil;
        top->maskCount -= 1;
        top->levelBit = top->maskCount > 0 ? maskLevelBit(top->maskCount - 1) : 0;
        if (top->maskCount == 0 && stencilMode_ == kStencilNone)
            top->inUseBits &= ~kBufferStencil;
        applyDepthStencilState(top);
        maskBitsUsed_ &= ~maskBit_;
    }
    if (!stencilClipping(surface_))
        popClipRect();
    if (maskDepth_ > 0)
        maskDepth_ -= 1;
    maskBit_ = (maskDepth_ > 0 && maskDepth_ - 1 < 31) ? 1u << (maskDepth_ - 1) : 0u;
}

void GpuRenderer::allocateMaskLevel(GpuTarget* top) {
    maskBitsUsed_ |= maskBit_;
    top->inUseBits |= kBufferStencil;
    top->levelBit = maskLevelBit(top->maskCount);
    top->maskCount += 1;
    top->stencilRef = top->levelBit;
    requestStencilClear(nullptr, stencilWriteMask_ & ~top->stencilTestBits);
}

void GpuRenderer::pushRectMask(const SRECT& rect, const SMATRIX* matrix) {
    flushBatch();
    flushClears();
    if (writingMask_)
        return;
    if (!stencilClipping(surface_)) {
        SRECT device = rect;
        if (matrix) {
            device = scaleDownByPow2(matrix->transformRect(rect), antiAliasShift_);
        }
        pushScissor(device, ForceScissor::Yes);
    }
    maskBit_ = maskDepth_ < 31 ? 1u << maskDepth_ : 0u;
    maskDepth_ += 1;
    // Without stencil clipping an axis-aligned rectangle is its scissor.
    if (!stencilClipping(surface_) && (!matrix || !matrix->hasRotation()))
        return;
    if (surface_->scissorEmpty())
        return;
    GpuTarget* top = topTarget();
    allocateMaskLevel(top);
    writingMask_ = 1;
    applyDepthStencilState(top);
    RenderState state;
    if (matrix) {
        state.matrix = *matrix;
    } else {
        state.matrix.a = antiAliasFactor_ << 16;
        state.matrix.d = antiAliasFactor_ << 16;
    }
    if (beginPaint(state, nullptr, kStrokeFill, nullptr, nullptr, kBlendNone, nullptr))
        fillRect(static_cast<float>(rect.xmin), static_cast<float>(rect.ymin), static_cast<float>(rect.xmax),
                 static_cast<float>(rect.ymax));
    writingMask_ = 0;
    top->stencilRef = 0;
    top->stencilTestBits |= top->levelBit;
    applyDepthStencilState(top);
}

void GpuRenderer::beginStencilClear(int32_t rule) {
    flushBatch();
    flushClears();
    GpuTarget* top = topTarget();
    stencilMode_ = kStencilClear;
    stencilRule_ = rule;
    // Only the bits no mask owns.
    top->stencilWriteBits = stencilWriteMask_ & ~top->stencilRef & ~top->stencilTestBits;
    top->inUseBits |= kBufferStencil;
    if (writingMask_)
        top->stencilRef = 0;
    applyDepthStencilState(top);
}

void GpuRenderer::beginStencilFill() {
    flushBatch();
    stencilMode_ = kStencilFill;
    applyDepthStencilState(topTarget());
}

void GpuRenderer::beginStencilCover() {
    flushBatch();
    GpuTarget* top = topTarget();
    stencilMode_ = kStencilCover;
    top->stencilCoverBits = top->stencilWriteBits;
    top->stencilWriteBits = 0;
    if (writingMask_)
        top->stencilRef = top->levelBit;
    applyDepthStencilState(top);
}

void GpuRenderer::endStencilFill() {
    flushBatch();
    GpuTarget* top = topTarget();
    stencilMode_ = kStencilNone;
    top->stencilCoverBits = 0;
    top->dirtyBits |= kBufferStencil;
    if (top->maskCount == 0)
        top->inUseBits &= ~kBufferStencil;
    applyDepthStencilState(top);
}

void GpuRenderer::push3DLayer() {
    flushBatch();
    GpuTarget* top = topTarget();
    top->inUseBits |= kBufferDepth;
    top->depth -= top->depthStep;
    if (top->depth <= -1.0f)
        top->depth = 1.0f - 2.0f * top->depthStep;
    in3DLayer_ = 1;
    applyDepthStencilState(top);
}

void GpuRenderer::pop3DLayer() {
    flushBatch();
    in3DLayer_ = 0;
    applyDepthStencilState(topTarget());
}

void GpuRenderer::recordClearRect(SRECT& out) {
    GpuTarget* top = topTarget();
    out = top->topClip();
}

void GpuRenderer::clear(const SRECT* rect, uint32_t argb) {
    flushBatch();
    GpuTarget* top = topTarget();
    if (!top)
        return;
    flushClears();
    if (rect)
        pushScissor(*rect, ForceScissor::Yes);
    top->dirtyBits |= kBufferColor;
    if (!surface_->scissorEmpty()) {
        top->inUseBits |= kBufferColor;
        top->requestedBits |= kBufferColor;
        top->clearColor = argb;
        recordClearRect(top->colorClearRect);
    }
    if (rect)
        popClipRect();
}

void GpuRenderer::requestDepthClear(const SRECT* rect, uint8_t flag) {
    flushBatch();
    GpuTarget* top = topTarget();
    if (!top || !(top->dirtyBits & kBufferDepth))
        return;
    if (rect)
        pushScissor(*rect, ForceScissor::Yes);
    if (!surface_->scissorEmpty()) {
        top->requestedBits |= kBufferDepth;
        top->depthClearFlag = flag;
        recordClearRect(top->depthClearRect);
    }
    if (rect)
        popClipRect();
}

void GpuRenderer::requestStencilClear(const SRECT* rect, uint32_t mask) {
    flushBatch();
    GpuTarget* top = topTarget();
    if (!top || !(top->dirtyBits & kBufferStencil) || (top->requestedBits & kBufferStencil))
        return;
    if (rect)
        pushScissor(*rect, ForceScissor::Yes);
    if (!surface_->scissorEmpty()) {
        top->requestedBits |= kBufferStencil;
        top->stencilClearMask = mask;
        recordClearRect(top->stencilClearRect);
    }
    if (rect)
        popClipRect();
}

void GpuRenderer::flushClears() {
    GpuTarget* top = topTarget();
    if (!top)
        return;
    uint32_t pending = top->dirtyBits & top->requestedBits & top->inUseBits;
    if (!pending)
        return;
    bool scissorOn = false;
    SRECT scissor = top->topClip();
    scissorOn = !top->clipRects.empty();
    const uint32_t order[3] = {kBufferColor, kBufferDepth, kBufferStencil};
    const SRECT* rects[3] = {&top->colorClearRect, &top->depthClearRect, &top->stencilClearRect};
    for (int i = 0; i < 3; ++i) {
        if (!(pending & order[i]))
            continue;
        uint32_t bits = order[i];
        // The stencil bits a clear asks for (a new mask level's, and the
        // counting bits) are cleared over the whole target, alone: a level
        // bit left set outside the clip of its clear (by the counting of an
        // earlier mask, or a mask whose content reaches past it) would let
        // the masked content through there.
        for (int k = i + 1; k < 3; ++k)
            if (order[k] != kBufferStencil && (pending & order[k]) && *rects[k] == *rects[i])
                bits |= order[k];
        if (order[i] == kBufferStencil)
            surface_->setScissor(nullptr);
        else if (scissorOn)
            surface_->setScissor(rects[i]);
        performClear(top, bits);
        pending &= ~bits;
    }
    if (scissorOn)
        surface_->setScissor(&scissor);
    else
        surface_->setScissor(nullptr);
}

void GpuRenderer::performClear(GpuTarget* target, uint32_t bits) {
    GLbitfield mask = 0;
    if (bits & kBufferColor) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        uint32_t c = target->clearColor;
        glClearColor(((c >> 16) & 0xff) / 255.0f, ((c >> 8) & 0xff) / 255.0f, (c & 0xff) / 255.0f,
                     ((c >> 24) & 0xff) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
        if (hasCoverageSample_)
            mask |= 0x8000;  // GL_COVERAGE_BUFFER_BIT_NV
    }
    if (bits & kBufferDepth) {
        float x = target->depthClearFlag ? 1.0f - target->depthStep : 1.0f;
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_TRUE);
        glClearDepthf((x + 1.0f) / 2.0f);
        target->depth = x - target->depthStep;
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (bits & kBufferStencil) {
        glStencilMask(target->stencilClearMask);
        glClearStencil(0);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    target->dirtyBits &= ~bits;
    target->requestedBits &= ~bits;
    applyDepthStencilState(target);
}

void GpuRenderer::applyDepthStencilState(GpuTarget* target) {
    if (writingMask_ || stencilMode_ == kStencilClear || stencilMode_ == kStencilFill) {
        // Mask content shapes only the stencil; its cover step must not
        // paint (only the frame's clear drawn through its dirty-rectangle
        // mask writes colour).
        bool colour = rectStencilDrawing_ != 0;
        glColorMask(colour, colour, colour, colour);
        glDepthMask(GL_FALSE);
        glDisable(GL_DEPTH_TEST);
    } else {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (target->depthFlag || in3DLayer_) {
            glDepthMask(GL_TRUE);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(in3DLayer_ ? GL_NOTEQUAL : GL_ALWAYS);
        } else {
            glDepthMask(GL_FALSE);
            glDisable(GL_DEPTH_TEST);
        }
    }
    uint32_t writeMask = target->stencilWriteBits | target->stencilRef;
    uint32_t testMask = target->stencilCoverBits | target->stencilTestBits;
    if (writeMask == 0 && testMask == 0) {
        glDisable(GL_STENCIL_TEST);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(target->stencilCoverBits ? GL_LESS : GL_EQUAL,
                  static_cast<GLint>(target->stencilRef | target->stencilTestBits), testMask);
    glStencilMask(writeMask);
    if (stencilMode_ == kStencilFill && stencilRule_ != 0) {
        glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    } else if (stencilMode_ == kStencilFill) {
        glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
        glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    } else if (stencilMode_ == kStencilClear) {
        glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
    } else if (writingMask_) {
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    } else {
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
}

}  // namespace tuvo
