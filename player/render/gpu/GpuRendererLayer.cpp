// Layers and textured quads of the GPU renderer. A blend mode that GL's
// fixed blending cannot express is drawn into an off-screen layer, which is
// then composited over the target below. Where the context offers no
// framebuffer fetch, the composite of a separable mode reads a copy of the
// destination rectangle and evaluates the mode's formula in the program, so
// "screen", "lighten", "darken", "difference", "overlay", "hardlight" and
// "multiply" over translucent pixels come out as their definitions say, not
// as the nearest factor pair. The "shader" mode reads the layer and what
// lies under it back and runs the mode's kernel over them in software.
#include <algorithm>
#include <cstring>
#include <vector>

#include "player/base/RenderState.h"
#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlTextureSampling.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/OffscreenTarget.h"
#include "player/render/gpu/ProgramGenerator.h"
#include "player/render/gl/ShaderProgram.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterLayerStack.h"
#include "player/render/raster/SpanPixel.h"

namespace tuvo {

namespace {

constexpr int32_t kNoCost = 0xfffffff;

void identity4(float m[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

}  // namespace

bool blendNeedsDestination(int32_t mode) {
    return (mode >= kBlendMultiply && mode <= kBlendDifference) || mode == kBlendOverlay || mode == kBlendHardlight;
}

OffscreenTarget* GpuRenderer::acquireOffscreenTarget(int32_t kind, int32_t width, int32_t height) {
    RenderArray<OffscreenTarget*>& pool = kind == kOffscreenLayer ? layerPool_ : copyPool_;
    int64_t best = -1;
    int64_t bestCost = kNoCost;
    for (uint32_t i = 0; i < pool.size(); ++i) {
        const GlRenderTarget& rt = pool[i]->renderTarget();
        int64_t tw = rt.drawWidth(), th = rt.drawHeight();
        int64_t m = std::max<int64_t>(width, tw) * std::max<int64_t>(height, th);
        // The unused area of the request plus twice the growth of the target.
        int64_t cost = (m - int64_t{width} * height) + 2 * (m - tw * th);
        if (cost < bestCost) {
            bestCost = cost;
            best = i;
        }
    }
    OffscreenTarget* target;
    if (best >= 0) {
        target = pool[static_cast<uint32_t>(best)];
        pool[static_cast<uint32_t>(best)] = pool[pool.size() - 1];
        pool.pop();
    } else {
        target = new OffscreenTarget(surface_);
        target->renderTarget().setDepthOnRequest(static_cast<uint8_t>(kind));
    }
    target->renderTarget().setQualityLevel(qualityLevel_);
    return target;
}

void GpuRenderer::returnOffscreenTarget(int32_t kind, OffscreenTarget* target) {
    (kind == kOffscreenLayer ? layerPool_ : copyPool_).push(target);
}

void GpuRenderer::releaseOffscreenTargets() {
    for (RenderArray<OffscreenTarget*>* pool : {&layerPool_, &copyPool_}) {
        for (OffscreenTarget* target : *pool)
            delete target;
        pool->clear();
    }
    if (resolveFramebuffer_) {
        glDeleteFramebuffers(1, &resolveFramebuffer_);
        resolveFramebuffer_ = 0;
    }
    if (resolveRenderbuffer_) {
        glDeleteRenderbuffers(1, &resolveRenderbuffer_);
        resolveRenderbuffer_ = 0;
    }
    resolveWidth_ = resolveHeight_ = 0;
    if (destinationCopy_) {
        glDeleteTextures(1, &destinationCopy_);
        destinationCopy_ = 0;
        destinationCopyWidth_ = destinationCopyHeight_ = 0;
    }
}

bool GpuRenderer::pushLayer(const SRECT* rect) {
    GpuTarget* top = topTarget();
    if (!top)
        return false;
    int32_t w = top->width(), h = top->height();
    SRECT clip = mapRect(top->topClip());
    OffscreenTarget* layer = acquireOffscreenTarget(kOffscreenLayer, w, h);
    layer->renderTarget().setOffscreenSize(w, h);
    layer->begin(this, 0);
    if (!pushTarget(layer)) {
        returnOffscreenTarget(kOffscreenLayer, layer);
        return false;
    }
    if (rect) {
        clip = SRECT::intersect(clip, *rect);
        if (clip.isEmpty() || clip.xmin >= clip.xmax || clip.ymin >= clip.ymax)
            clip = SRECT::empty();
    }
    pushScissor(clip, ForceScissor::Yes);
    layer->inUseBits |= kBufferColor;
    clear(nullptr, 0);
    requestDepthClear(nullptr, 0);
    return true;
}

bool GpuRenderer::popLayer(int32_t mode, RasterShader* shader) {
    GpuTarget* popped = popTarget();
    if (!popped)
        return false;
    // Only layers are pushed through pushLayer.
    auto* layer = static_cast<OffscreenTarget*>(popped);
    layer->end();
    if (layer->dirtyBits & kBufferColor) {
        returnOffscreenTarget(kOffscreenLayer, layer);
        return false;
    }
    GpuTarget* below = topTarget();
    // The clip is in framebuffer rows already; a flipped view mirrors the
    // quad's rows, so both rectangles are mirrored back.
    SRECT s = layer->topClip();
    SRECT source = s, destination = s;
    if (flipped_) {
        int32_t hl = layer->allocatedHeight();
        int32_t hd = below ? below->height() : hl;
        source = {s.xmin, s.xmax, hl - s.ymax, hl - s.ymin};
        destination = {s.xmin, s.xmax, hd - s.ymax, hd - s.ymin};
    }
    bool drawn;
    if (mode == kBlendShader) {
        // The kernel's result, written into the layer, replaces what lies
        // under it: the layer is drawn without blending.
        bool shaded = shader && shadeLayer(layer, s, destination, shader);
        drawn = beginTexturedQuad(layer, source, destination, nullptr, kBlendNormal);
        if (drawn && shaded && !nothingVisible_)
            applyBlend(kBlendNone);
    } else if (!hasFramebufferFetch_ && blendNeedsDestination(mode) && copyDestination(destination)) {
        drawn = beginDestinationQuad(layer, source, destination, mode);
    } else {
        drawn = beginTexturedQuad(layer, source, destination, nullptr, mode);
    }
    if (drawn)
        drawUnitQuad();
    returnOffscreenTarget(kOffscreenLayer, layer);
    return drawn;
}

bool GpuRenderer::copyDestination(const SRECT& rect) {
    int32_t w = rect.xmax - rect.xmin, h = rect.ymax - rect.ymin;
    if (w <= 0 || h <= 0 || surface_->scissorEmpty())
        return false;
    // Pending clears of the destination land before it is read.
    flushClears();
    noGlErrorPending();
    glActiveTexture(GL_TEXTURE1);
    if (!destinationCopy_)
        glGenTextures(1, &destinationCopy_);
    glBindTexture(GL_TEXTURE_2D, destinationCopy_);
    if (w > destinationCopyWidth_ || h > destinationCopyHeight_) {
        destinationCopyWidth_ = std::max(w, destinationCopyWidth_);
        destinationCopyHeight_ = std::max(h, destinationCopyHeight_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, destinationCopyWidth_, destinationCopyHeight_, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        setClampedSampling(GL_NEAREST);
    }
    int32_t y0 = flipped_ ? topTarget()->height() - rect.ymax : rect.ymin;
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    bool ok;
    if (sampleBuffers > 0) {
        // A multisampled destination cannot be copied from: it is resolved
        // first (without a blit the caller falls back to the factor table).
        ok = resolveDestination(rect.xmin, y0, w, h);
    } else {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, rect.xmin, y0, w, h);
        ok = noGlErrorPending();
    }
    glActiveTexture(GL_TEXTURE0);
    return ok;
}

// The layer's pixels over its clip (framebuffer rows) and those under
// them are read back, and the kernel runs over each row as the software
// renderer runs it over a span: what lies under the layer is its input 0,
// the layer its input 1. Where the layer holds nothing (alpha 0) the pixel
// under it stays. The result goes into the layer's own texture.
bool GpuRenderer::shadeLayer(OffscreenTarget* layer, const SRECT& clip, const SRECT& destination,
                             RasterShader* shader) {
    int32_t w = clip.xmax - clip.xmin, h = clip.ymax - clip.ymin;
    const GlRenderTarget& rt = layer->renderTarget();
    RasterShaderInstance* instance = shader->threadInstance(0);
    if (w <= 0 || h <= 0 || rt.textureCount() <= 0 || !instance || !copyDestination(destination))
        return false;
    // The copy holds the destination's rows from its texel (0, 0) on, in
    // the order of the framebuffer's rows, as the layer's texture does.
    GLuint texture = rt.texture(rt.textureCount() - 1);
    size_t rowBytes = size_t(w) * 4;
    std::vector<uint8_t> over(rowBytes * size_t(h)), under(rowBytes * size_t(h));
    GLint drawing = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawing);
    GLuint reader = 0;
    glGenFramebuffers(1, &reader);
    glBindFramebuffer(GL_FRAMEBUFFER, reader);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    auto read = [&](GLuint name, int32_t x, int32_t y, uint8_t* out) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
        return true;
    };
    bool readBoth = read(texture, clip.xmin, clip.ymin, over.data()) && read(destinationCopy_, 0, 0, under.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawing));
    glDeleteFramebuffers(1, &reader);
    if (!noGlErrorPending() || !readBoth)
        return false;
    std::vector<SpanPixel> foreground(static_cast<size_t>(w)), background(static_cast<size_t>(w));
    for (int32_t row = 0; row < h; ++row) {
        uint8_t* o = over.data() + rowBytes * size_t(row);
        const uint8_t* u = under.data() + rowBytes * size_t(row);
        for (int32_t i = 0; i < w; ++i) {
            const uint8_t* f = o + 4 * i;
            const uint8_t* b = u + 4 * i;
            foreground[size_t(i)] = spanPixel(f[2], f[1], f[0], f[3]);
            background[size_t(i)] = spanPixel(b[2], b[1], b[0], b[3]);
        }
        blendSpan(foreground.data(), background.data(), w, kBlendShader, SourceRun::Span, instance);
        for (int32_t i = 0; i < w; ++i) {
            uint8_t* f = o + 4 * i;
            if (f[3] == 0) {
                std::memcpy(f, u + 4 * i, 4);
                continue;
            }
            uint64_t lanes = lanesOf(background[size_t(i)]);
            f[0] = uint8_t(lanes >> 32);
            f[1] = uint8_t(lanes >> 16);
            f[2] = uint8_t(lanes);
            f[3] = uint8_t(lanes >> 48);
        }
    }
    GLint bound = 0;
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, clip.xmin, clip.ymin, w, h, GL_RGBA, GL_UNSIGNED_BYTE, over.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return noGlErrorPending();
}

bool GpuRenderer::resolveDestination(int32_t x, int32_t y, int32_t w, int32_t h) {
    GlContextBase* context = surface_->context();
    if (!context || context->framebufferBlit == kExtensionAbsent || !hasBlitFramebufferEntry())
        return false;
    GLint drawn = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawn);
    // A multisample resolve keeps its rectangle where it is: it goes into a
    // single-sample buffer of the target's size, and from there into the
    // copy at texel (0, 0).
    GpuTarget* top = topTarget();
    int32_t tw = std::max(top ? top->width() : x + w, x + w), th = std::max(top ? top->height() : y + h, y + h);
    if (!resolveFramebuffer_)
        glGenFramebuffers(1, &resolveFramebuffer_);
    if (!resolveRenderbuffer_)
        glGenRenderbuffers(1, &resolveRenderbuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
    if (tw > resolveWidth_ || th > resolveHeight_) {
        resolveWidth_ = std::max(tw, resolveWidth_);
        resolveHeight_ = std::max(th, resolveHeight_);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveRenderbuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, resolveWidth_, resolveHeight_);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveRenderbuffer_);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawn));
    bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // A blit is clipped by the scissor: it is off for the copy.
        GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebufferAny(x, y, x + w, y + h, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer_);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, w, h);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawn));
    return noGlErrorPending() && complete;
}

bool GpuRenderer::setQuadProgram(uint32_t kindWord, uint16_t flags, const RenderState* state, int32_t mode,
                                 int32_t& blendByte) {
    ProgramKey key{kindWord, 0, 0, 0, this};
    const SCXFORM* ct = state && state->colorTransform.flags != 0 ? &state->colorTransform : nullptr;
    if (ct)
        key.flags = ct->isAlphaFadeOnly() ? (kProgramColorTransform | kProgramAlphaOnly) : kProgramColorTransform;
    key.flags |= flags;
    blendByte = state ? resolveBlendMode(&state->layers, mode) : mode;
    key.blendMode = static_cast<uint8_t>(blendByte);
    if (!useProgram(key))
        return false;
    if (ct)
        setColorTransformUniforms(*ct);
    return true;
}

void GpuRenderer::setQuadTransforms(const SRECT& model) {
    GpuTarget* top = topTarget();
    float w = static_cast<float>(top->width()), h = static_cast<float>(top->height());
    // Quads are placed in target pixels: the anti-alias factor does not apply.
    float view[4] = {2.0f / w, 2.0f / h, -1.0f, -1.0f};
    if (flipped_) {
        view[1] = -view[1];
        view[3] = 1.0f;
    }
    const float transform[4] = {static_cast<float>(model.xmax - model.xmin), 0.0f, 0.0f,
                                static_cast<float>(model.ymax - model.ymin)};
    const float offset[4] = {static_cast<float>(model.xmin), static_cast<float>(model.ymin), 0.0f, 1.0f};
    currentProgram_->setUniform4fv(glsl::kViewTransform, view, 1);
    currentProgram_->setUniform4fv(glsl::kModelTransform, transform, 1);
    currentProgram_->setUniform4fv(glsl::kModelOffset, offset, 1);
    currentProgram_->setUniform1f(glsl::kScreenDepth, top->depth);
}

void GpuRenderer::quadTextureMatrix(GpuTextureSource* source, const SRECT& sr, float m[16]) const {
    float sw = static_cast<float>(source->allocatedWidth()), sh = static_cast<float>(source->allocatedHeight());
    identity4(m);
    m[0] = static_cast<float>(sr.xmax - sr.xmin) / sw;
    m[5] = static_cast<float>(sr.ymax - sr.ymin) / sh;
    m[12] = static_cast<float>(sr.xmin) / sw;
    m[13] = static_cast<float>(sr.ymin) / sh;
    if (flipped_) {
        m[5] = -m[5];
        m[13] = 1.0f - static_cast<float>(sr.ymin) / sh;
    }
}

bool GpuRenderer::beginTexturedQuad(GpuTextureSource* source, const SRECT& sr, const SRECT& dr,
                                    const RenderState* state, int32_t mode) {
    nothingVisible_ = surface_->scissorEmpty() ? 1 : 0;
    if (nothingVisible_)
        return true;
    int32_t blend = 0;
    if (!setQuadProgram(kProgramTexturedQuad, 0, state, mode, blend))
        return false;
    float m[16];
    quadTextureMatrix(source, sr, m);
    currentProgram_->setUniformMatrix4fv(glsl::kTextureMatrix, m, 1);
    setQuadTransforms(dr);
    applyBlend(blend);
    return source->bind(this, 0, 0, kFilterNearest);
}

bool GpuRenderer::beginDestinationQuad(GpuTextureSource* source, const SRECT& sr, const SRECT& dr, int32_t mode) {
    nothingVisible_ = surface_->scissorEmpty() ? 1 : 0;
    if (nothingVisible_)
        return true;
    int32_t blend = 0;
    if (!setQuadProgram(kProgramTexturedQuad, kProgramDestinationBlend, nullptr, mode, blend))
        return false;
    float m[16];
    quadTextureMatrix(source, sr, m);
    currentProgram_->setUniformMatrix4fv(glsl::kTextureMatrix, m, 1);
    setQuadTransforms(dr);
    // The copy holds the destination rectangle from its texel (0, 0) on.
    float cw = static_cast<float>(dr.xmax - dr.xmin) / static_cast<float>(destinationCopyWidth_);
    float ch = static_cast<float>(dr.ymax - dr.ymin) / static_cast<float>(destinationCopyHeight_);
    const float map[4] = {cw, flipped_ ? -ch : ch, 0.0f, flipped_ ? ch : 0.0f};
    currentProgram_->setUniform4fv(glsl::kDestinationMap, map, 1);
    // The program computes the final colour: GL blending stays off.
    applyBlend(kBlendNone);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, destinationCopy_);
    glActiveTexture(GL_TEXTURE0);
    return source->bind(this, 0, 0, kFilterNearest);
}

bool GpuRenderer::beginOffsetTexturedQuad(GpuTextureSource* source, const SRECT& sr, const RenderState* state,
                                          int32_t mode) {
    nothingVisible_ = surface_->scissorEmpty() ? 1 : 0;
    if (nothingVisible_)
        return true;
    int32_t blend = 0;
    if (!setQuadProgram(kProgramOffsetTexturedQuad, 0, state, mode, blend))
        return false;
    float m[16];
    float w = static_cast<float>(source->width()), h = static_cast<float>(source->height());
    identity4(m);
    m[0] = static_cast<float>(sr.xmax - sr.xmin) / w;
    m[5] = static_cast<float>(sr.ymax - sr.ymin) / h;
    m[12] = static_cast<float>(sr.xmin) / w;
    m[13] = static_cast<float>(sr.ymin) / h;
    if (flipped_)
        m[13] = 1.0f - m[13];
    if (source->sourceFlags() & kSourceSmallerThanTexture) {
        float sx = (static_cast<float>(source->allocatedWidth()) - 0.5f) / w;
        float sy = (static_cast<float>(source->allocatedHeight()) - 0.5f) / h;
        m[0] *= sx, m[12] *= sx, m[5] *= sy, m[13] *= sy;
    }
    currentProgram_->setUniformMatrix4fv(glsl::kTextureMatrix, m, 1);
    setQuadTransforms(sr);
    applyBlend(blend);
    return source->bind(this, 0, 0, kFilterNearest);
}

bool GpuRenderer::beginVertexColorPaint(const RenderState& state, GpuTextureSource* source, TexelColor texel,
                                        BlendUse blend) {
    nothingVisible_ = surface_->scissorEmpty() ? 1 : 0;
    if (nothingVisible_)
        return true;
    uint16_t flags = 0;
    if (!source) {
        flags = kProgramUntextured;
    } else if (texel == TexelColor::Whole) {
        flags = kProgramTexelColor;
        if (source->sourceFlags() & kSourceRedBlueSwapped)
            flags |= kProgramSwapRedBlue;
    }
    ProgramKey key{kProgramVertexColor, flags, static_cast<uint8_t>(blendMode_), 0, this};
    if (!useProgram(key))
        return false;
    setViewTransform(antiAliasFactor_);
    float model[8];
    setModelTransform(model, state.matrix, ModelUniforms::Set);
    if (source) {
        BitmapPaint paint;
        paint.image = source;
        paint.translucent = 1;
        if (texel == TexelColor::Whole)
            paint.smooth = 1;
        if (!setImagePaintUniforms(paint, nullptr, model, PaintSpace::Local))
            return false;
    }
    // Opaque colours over anything in the normal modes replace it: GL
    // blending stays off.
    bool replaces = blend == BlendUse::Opaque && blendMode_ <= kBlendLayer;
    applyBlend(replaces ? kBlendNone : blendMode_);
    return true;
}

}  // namespace tuvo
