/*
 * Runs an image filter as a chain of passes, each drawing one quad from a source texture into a
 * target with a program generated on first use and then cached. The entry point asks the filter
 * for its pass count, lets it describe each pass, and hands that description to the draw step,
 * which finds the program, uploads uniforms and draws. Two scratch targets swap roles between
 * passes and a third keeps a saved image for passes that read two sources. The last pass goes to
 * the renderer's current target or stays in a scratch target as the result. A one-pass colour
 * matrix and a multi-pass blur are built on this.
 */
#include "player/render/gpu/GpuFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "player/base/RenderState.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/OffscreenTarget.h"
#include "player/render/gpu/ProgramGenerator.h"
#include "player/render/gl/GLShaderProgram.h"
#include "player/render/gl/ShaderDescription.h"

namespace tuvo {

namespace {

using glsl::V;
using glsl::F;

// Filter programs share the renderer's cache under keys of their own owner.
const char kFilterProgramOwner = 0;

// These names must match the ones spelled out in the shader text below, since uniforms are set by
// name.
const char kModelMatrix[] = "u_modelMatrix";
// Matrix 1 belongs to the pass's source in both shader layouts, matrix 0 to the saved image, which
// exists in the two-source layout alone.
const char kFilterTextureMatrix[] = "u_textureMatrix1";
const char kSavedTextureMatrix[] = "u_textureMatrix0";
const char kSavedTexture[] = "u_texture0";
const char kSecondTexture[] = "u_texture1";
const char kColorFilterMatrix[] = "u_colorFilterMatrix";
const char kColorFilterBias[] = "u_colorFilterBias";
const char kBlurWeights[] = "weight";
const char kBlurOffsets[] = "offset";

// Fills a column-major matrix that takes 0..1 to x0..x0+sx across and y0..y0+sy down. The same
// form places the quad in the target and picks the part of a texture to read.
void rectMatrix(float x0, float y0, float sx, float sy, float m[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    m[0] = sx;
    m[5] = sy;
    m[12] = x0;
    m[13] = y0;
}

// The kind word a pass's program is cached under. The blur's copy, first,
// halving and final passes emit nothing of their own: their text is the
// plain sampling program, so one entry serves the four.
uint32_t cachedProgramKind(int32_t passKey) {
    // Tap passes keep their own word, because it carries the tap count and their shader text
    // depends on it.
    uint32_t kind = static_cast<uint32_t>(passKey);
    if (kind == kFilterBlurFirst || kind == kFilterBlurHalve || kind == kFilterBlurFinal)
        return kFilterBlurCopy;
    return kind;
}

}  // namespace

// Returns the cached program for the pass or builds it. emitShader runs only when the cache has no
// match, so whatever a filter lets its text depend on must show in programKey or the flags;
// otherwise a pass would get a program made for another. Returns null if the program can't be
// created, which fails the pass.
ShaderProgram* GpuFilter::programFor(const GpuFilterPass& pass, int32_t index, bool colorTransform, bool alphaOnly) {
    // The last choice is 0 for no colour transform, 1 for the full one and 2 for an alpha fade.
    // All flag bits enter the key, so passes that differ just in their clear flags get separate
    // entries.
    ProgramKey key{cachedProgramKind(pass.programKey), pass.flags,
                   static_cast<uint8_t>(colorTransform ? (alphaOnly ? 2 : 1) : 0), 0, &kFilterProgramOwner};
    if (ShaderProgram* found = renderer_->findProgram(key))
        return found;
    ShaderDescription d;
    bool two = (pass.flags & kPassTwoSources) != 0;
    d.addDeclaration(V, "precision mediump float;\nattribute vec2 a_position;\nuniform vec4 u_viewTransform;\n"
                        "uniform mat4 u_modelMatrix;\n");
    d.bindAttribute(kAttributePosition, "a_position");
    d.addStatement(V, "vec4 object_pos = vec4(a_position, 0.0, 1.0);\n");
    // Both layouts leave the starting colour in cur_color, which emitShader's statements then
    // change. With two sources it starts from the saved image; with one it starts from the source,
    // or from white if the pass asks for that.
    if (two) {
        d.addDeclaration(V, "varying vec2 v_texCoord0;\nvarying vec2 v_texCoord1;\nuniform mat4 u_textureMatrix0;\n"
                            "uniform mat4 u_textureMatrix1;\n");
        d.addStatement(V, "v_texCoord0 = (u_textureMatrix0 * object_pos).xy;\n"
                          "v_texCoord1 = (u_textureMatrix1 * object_pos).xy;\n");
        d.addDeclaration(F, "precision mediump float;\nvarying vec2 v_texCoord0;\nvarying vec2 v_texCoord1;\n"
                            "uniform sampler2D u_texture0;\nuniform sampler2D u_texture1;\n");
        d.bindSampler(0, kSavedTexture, F);
        d.bindSampler(1, kSecondTexture, F);
        d.addStatement(F, "vec4 cur_color = texture2D(u_texture0, v_texCoord0 );\n");
    } else {
        d.addDeclaration(V, "varying vec2 v_texCoord;\nuniform mat4 u_textureMatrix1;\n");
        d.addStatement(V, "v_texCoord = (u_textureMatrix1 * object_pos).xy;\n");
        d.addDeclaration(F, "precision mediump float;\nvarying vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
        d.bindSampler(0, glsl::kTexture, F);
        d.addStatement(F, (pass.flags & kPassFromWhite) ? "vec4 cur_color = vec4(1.0);\n"
                                                         : "vec4 cur_color = texture2D(u_texture, v_texCoord );\n");
    }
    d.addStatement(V, "vec4 world_pos = u_modelMatrix * object_pos;\n");
    emitShader(index, d);
    // The position last: tap coordinates are computed from v_texCoord above.
    d.addStatement(V, "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + u_viewTransform.zw,world_pos.z),1.0);\n");
    // The transform comes after the filter's own statements, so it acts on the filtered colour. A
    // fade scales all four premultiplied channels at once. The full form needs straight colour, so
    // it divides by alpha first and multiplies again at the end; pixels with zero alpha skip it,
    // which avoids the division by zero and keeps an alpha bias from making them visible.
    if (colorTransform) {
        if (alphaOnly) {
            d.addDeclaration(F, "uniform float u_alpha_scale;\n");
            d.addStatement(F, "  cur_color *= u_alpha_scale;\n");
        } else {
            d.addDeclaration(F, "uniform vec4 u_ct_scale;\nuniform vec4 u_ct_bias;\n");
            d.addStatement(F, "if ( cur_color.a!=0.0 ) {\n  cur_color.rgb *= 1.0/cur_color.a;\n"
                              "  cur_color = clamp( ((cur_color * u_ct_scale) + u_ct_bias), 0.0, 1.0 );\n}\n"
                              "cur_color.rgb *= cur_color.a;\n");
        }
    }
    d.addStatement(F, "gl_FragColor = cur_color;\n");
    GLShaderProgram* program = GLShaderProgram::create(d);
    if (!program)
        return nullptr;
    renderer_->addProgram(program, key);
    renderer_->forgetCurrentProgram();
    return program;
}

// Clears the whole target, or just the frame between the outer and inner rectangles when the quad
// will cover the inside anyway. It has to run before the quad is drawn.
void GpuFilter::clearPassArea(const GpuFilterPass& pass) {
    renderer_->flushClears();
    glClearColor(pass.clearColor[0], pass.clearColor[1], pass.clearColor[2], pass.clearColor[3]);
    if (!(pass.flags & kPassClearBorder)) {
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // Strips of the outer rectangle outside the inner one.
    const int32_t* o = pass.outerRect;
    // Rectangles here are ordered x0, x1, y0, y1. With outer 0,132,0,82 and inner 16,116,16,66 the
    // strips are x 0..16 and 116..132 over the full height, then x 16..116 at y 0..16 and 66..82,
    // so no pixel is cleared twice.
    const int32_t* i = pass.innerRect;
    const int32_t strips[4][4] = {{o[0], i[0], o[2], o[3]},
                                  {i[1], o[1], o[2], o[3]},
                                  {i[0], i[1], o[2], i[2]},
                                  {i[0], i[1], i[3], o[3]}};
    glEnable(GL_SCISSOR_TEST);
    for (const auto& strip : strips) {
        int32_t x0 = std::max(strip[0], 0), y0 = std::max(strip[2], 0);
        // An empty strip is skipped because glScissor rejects a negative width or height.
        if (strip[1] <= x0 || strip[3] <= y0)
            continue;
        glScissor(x0, y0, strip[1] - x0, strip[3] - y0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    // The scissor was changed by direct GL calls, so the surface must be told that its record of
    // it no longer holds.
    renderer_->surface()->markStateStale(kStateScissor);
}

// Draws one pass into the target that is current, whose size is width by height. Blend mode and
// colour transform apply to the final pass into the destination alone; other passes replace what
// they cover. False means that the saved image is absent, or that a program or texture could not
// be had.
bool GpuFilter::drawPass(GpuTextureSource* source, const GpuFilterPass& pass, int32_t index, Final into,
                         const RenderState* state, int32_t width, int32_t height) {
    bool final = into == Final::IntoDestination;
    const SCXFORM* ct = final && state && state->colorTransform.flags != 0 ? &state->colorTransform : nullptr;
    bool two = (pass.flags & kPassTwoSources) != 0;
    if (two && !saved_)
        return false;
    ShaderProgram* program = programFor(pass, index, ct != nullptr, ct && ct->isAlphaFadeOnly());
    if (!program)
        return false;
    renderer_->makeProgramCurrent(program);
    float model[16];
    rectMatrix(pass.destRect[0], pass.destRect[1], pass.destRect[2] - pass.destRect[0],
               pass.destRect[3] - pass.destRect[1], model);
    program->setUniformMatrix4fv(kModelMatrix, model, 1);
    // Takes target pixels to clip space: 0 becomes -1 and the full size becomes +1. In a target
    // 200 wide, x = 50 gives 50 * 2/200 - 1 = -0.5.
    const float view[4] = {2.0f / static_cast<float>(width), 2.0f / static_cast<float>(height), -1.0f, -1.0f};
    program->setUniform4fv(glsl::kViewTransform, view, 1);
    // Texture coordinates are fractions of the allocated size, which can exceed the image: 100
    // pixels in a texture allocated 128 wide end at u = 0.78125.
    float tw = static_cast<float>(source->allocatedWidth()), th = static_cast<float>(source->allocatedHeight());
    float texture[16];
    rectMatrix(pass.sourceRect[0] / tw, pass.sourceRect[1] / th, (pass.sourceRect[2] - pass.sourceRect[0]) / tw,
               (pass.sourceRect[3] - pass.sourceRect[1]) / th, texture);
    program->setUniformMatrix4fv(kFilterTextureMatrix, texture, 1);
    float secondTexel[2] = {0, 0};
    if (two) {
        float sw = static_cast<float>(saved_->allocatedWidth()), sh = static_cast<float>(saved_->allocatedHeight());
        rectMatrix(pass.secondRect[0] / sw, pass.secondRect[1] / sh, (pass.secondRect[2] - pass.secondRect[0]) / sw,
                   (pass.secondRect[3] - pass.secondRect[1]) / sh, texture);
        program->setUniformMatrix4fv(kSavedTextureMatrix, texture, 1);
        secondTexel[0] = 1.0f / sw, secondTexel[1] = 1.0f / sh;
    }
    int32_t mode = kBlendNone;
    if (final)
        mode = state && state->blendMode > kBlendNormal ? int32_t{state->blendMode} : int32_t{kBlendNormal};
    renderer_->applyBlend(mode);
    if (ct)
        renderer_->setColorTransformUniforms(*ct);
    const float texel[2] = {1.0f / tw, 1.0f / th};
    setUniforms(index, pass, program, secondTexel, texel);
    if (pass.flags & kPassClear)
        clearPassArea(pass);
    int32_t sampling = pass.sampling == 1 ? kFilterLinear : kFilterNearest;
    // The saved image on unit 0 and the source on unit 1 for two-source
    // passes; the source alone on unit 0 otherwise. Both clamp to the edge.
    GpuTextureSource* units[2] = {two ? saved_ : source, two ? source : nullptr};
    for (int32_t unit = 0; unit < 2; ++unit) {
        if (!units[unit])
            continue;
        if (!units[unit]->bind(renderer_, unit, 0, sampling))
            return false;
        // Wrap modes belong to the bound texture, so they are set after bind. Without clamping,
        // linear reads at one edge could mix in pixels from the opposite edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    renderer_->clearNothingVisible();
    renderer_->drawUnitQuad();
    for (int32_t unit = 1; unit >= 0; --unit)
        if (units[unit])
            units[unit]->unbind(renderer_, unit);
    glActiveTexture(GL_TEXTURE0);
    finishPass(index);
    return true;
}

// Runs all passes. input is ordered x0, x1, y0, y1, but position is x0, y0, x1, y1. With
// IntoScratch, position is updated to where the result belongs and the target is left in result_;
// with IntoDestination, position is only read. A filter with no passes succeeds, with a null
// result and position unchanged.
bool GpuFilter::apply(GpuTextureSource* source, Final final, const int32_t input[4], float position[4],
                      const RenderState* state, float scaleX, float scaleY) {
    // Stored before passCount is called, because a filter may size its passes from them, as the
    // blur does.
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    std::copy(input, input + 4, input_);
    result_ = nullptr;
    int32_t n = passCount();
    if (n <= 0)
        return true;
    GpuFilterPass pass;
    int32_t rect[4] = {input[0], input[1], input[2], input[3]};
    OffscreenTarget* scratch[2] = {nullptr, nullptr};
    bool ok = true;
    bool finalDrawn = false;
    for (int32_t i = 0; i < n && ok; ++i) {
        // Only flags, sampling and clear colour are reset here. setupPass must set the rectangles,
        // offset and program key each time, or values from the pass before remain.
        pass.flags = 0;
        pass.sampling = 0;
        pass.clearColor[0] = pass.clearColor[1] = pass.clearColor[2] = pass.clearColor[3] = 0;
        setupPass(i, rect, pass);
        if (i == n - 1 && final == Final::IntoDestination) {
            // Pass rectangles are relative to the filtered image, so the final one is moved to its
            // place in the destination. Only the last pass's offset counts; offsets of earlier
            // passes are not added up.
            float dx = position[0] + pass.offset[0], dy = position[1] + pass.offset[1];
            pass.destRect[0] += dx, pass.destRect[2] += dx;
            pass.destRect[1] += dy, pass.destRect[3] += dy;
            GpuTarget* top = renderer_->topTarget();
            ok = top && drawPass(source, pass, i, Final::IntoDestination, state, top->width(), top->height());
            finalDrawn = true;
            break;
        }
        // The far edges serve as the target's size, so outputRect has to start at 0,0.
        int32_t w = pass.outputRect[1], h = pass.outputRect[3];
        bool intoSaved = (pass.flags & kPassIntoSaved) != 0;
        // scratch[0] holds the latest result and scratch[1] is free to write. Pass 0 fills A, pass
        // 1 reads A and fills B, pass 2 reads B and fills A again, so a pass never draws into the
        // scratch target it reads. Targets are acquired when first needed.
        OffscreenTarget*& target = intoSaved ? saved_ : scratch[1];
        if (!target)
            target = renderer_->acquireOffscreenTarget(kOffscreenCopy, w, h);
        target->renderTarget().setOffscreenSize(w, h);
        target->begin(renderer_, 1);
        if (!renderer_->pushTarget(target)) {
            ok = false;
            break;
        }
        ok = drawPass(source, pass, i, Final::IntoScratch, nullptr, w, h);
        renderer_->popTarget();
        target->end();
        if (intoSaved) {
            source = saved_;
        } else {
            std::swap(scratch[0], scratch[1]);
            source = scratch[0];
        }
        // The area just written becomes the next pass's input rectangle.
        std::copy(pass.outputRect, pass.outputRect + 4, rect);
    }
    renderer_->forgetCurrentProgram();
    if (final == Final::IntoScratch) {
        position[0] += pass.offset[0];
        position[1] += pass.offset[1];
        position[2] = position[0] + (pass.destRect[2] - pass.destRect[0]);
        position[3] = position[1] + (pass.destRect[3] - pass.destRect[1]);
    }
    // The result is the last pass's target; the others go back to the pool.
    OffscreenTarget* last = source == saved_ ? saved_ : scratch[0];
    // After a draw into the destination or a failure there is no result to keep, so every target
    // goes back. The caller's source is not among them.
    if (finalDrawn || !ok)
        last = nullptr;
    for (OffscreenTarget* t : {scratch[0], scratch[1], saved_})
        if (t && t != last)
            renderer_->returnOffscreenTarget(kOffscreenCopy, t);
    saved_ = nullptr;
    result_ = last;
    return ok;
}

// --- Colour matrix ---

GpuColorMatrixFilter::GpuColorMatrixFilter(GpuRenderer* renderer, const float matrix[20]) : GpuFilter(renderer) {
    std::copy(matrix, matrix + 20, matrix_);
}

// Source and destination have the same size, and sampling stays nearest, so each pixel is
// transformed on its own and the image neither grows nor moves.
void GpuColorMatrixFilter::setupPass(int32_t, const int32_t in[4], GpuFilterPass& pass) {
    float w = static_cast<float>(in[1] - in[0]), h = static_cast<float>(in[3] - in[2]);
    pass.sourceRect[0] = static_cast<float>(in[0]), pass.sourceRect[1] = static_cast<float>(in[2]);
    pass.sourceRect[2] = static_cast<float>(in[1]), pass.sourceRect[3] = static_cast<float>(in[3]);
    pass.destRect[0] = 0, pass.destRect[1] = 0, pass.destRect[2] = w, pass.destRect[3] = h;
    pass.outputRect[0] = 0, pass.outputRect[1] = in[1] - in[0], pass.outputRect[2] = 0, pass.outputRect[3] = in[3] - in[2];
    pass.offset[0] = pass.offset[1] = 0;
    pass.programKey = kFilterColorMatrix;
}

// The matrix works on straight colour, so alpha is divided out first; a pixel with zero alpha gets
// zero colour instead of a division by zero.
void GpuColorMatrixFilter::emitShader(int32_t, ShaderDescription& d) {
    d.addDeclaration(F, "uniform mat4 u_colorFilterMatrix;\nuniform vec4 u_colorFilterBias;\n");
    d.addStatement(F, "cur_color.rgb *= (cur_color.a == 0.0) ? 0.0 : (1.0 / cur_color.a);\n"
                      "cur_color = cur_color*u_colorFilterMatrix + u_colorFilterBias;\n"
                      // Straight channels outside 0..1 would premultiply
                      // into a colour brighter than its alpha.
                      "cur_color = clamp(cur_color, 0.0, 1.0);\n"
                      "cur_color.rgb = cur_color.rgb * cur_color.aaa;\n");
}

void GpuColorMatrixFilter::setUniforms(int32_t, const GpuFilterPass&, ShaderProgram* program, const float*,
                                       const float*) {
    // Each uploaded column is one row of the colour matrix: the row-vector
    // product gives output channel r.
    float m[16];
    // The source rows are five long and the uploaded ones four. For r = 1, entries 5 to 8 go to
    // m[4..7] and entry 9, the offset, goes to the bias below.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * r + c] = matrix_[5 * r + c];
    program->setUniformMatrix4fv(kColorFilterMatrix, m, 1);
    // Offsets are scaled by 1/256, so 128 adds 0.5.
    const float bias[4] = {matrix_[4] * 0.00390625f, matrix_[9] * 0.00390625f, matrix_[14] * 0.00390625f,
                           matrix_[19] * 0.00390625f};
    program->setUniform4fv(kColorFilterBias, bias, 1);
}

// --- Blur ---

namespace {

const float kQualityFactor[11] = {0.0f, 1.0f, 2.1f, 2.7f, 3.1f, 3.5f, 3.8f, 4.0f, 4.2f, 4.4f, 4.6f};

// Picks how many texture reads cover a radius counted in reduced pixels. The kernel spans n - 1
// pixels to each side, so 3, 5, 7 and 9 reach ratios of 2, 4, 6 and 8; beyond that the count stays
// at 9. A zero radius means no blur on this axis.
int32_t tapCount(float radius, float step) {
    float r = radius / step;
    if (r == 0)
        return 0;
    if (r <= 2)
        return 3;
    if (r <= 4)
        return 5;
    if (r <= 6)
        return 7;
    return 9;
}

// Halves the size while the radius is above 4 pixels: the step grows and
// the count of halvings is returned.
int32_t downsample(float radius, float size, float& step) {
    // step is the original size divided by the reduced size. Radius 20 on size 100 goes 100, 50,
    // 25, 13: three halvings and a step of 100/13, about 7.69. Rounding up must match the halving
    // passes in setupPass, or the kernel would be spaced for the wrong size.
    step = 1.0f;
    int32_t count = 0;
    while (radius > 4) {
        float half = std::ceil(size * 0.5f);
        // Only an empty image gets here; stopping avoids a division by zero.
        if (half < 1)
            break;
        step = size / half * step;
        ++count;
        radius *= 0.5f;
        size = half;
    }
    return count;
}

}  // namespace

void BlurAxes::compute(double blurX, double blurY, int32_t quality, float scaleX, float scaleY, float width,
                       float height) {
    *this = BlurAxes();
    if (quality <= 0)
        return;
    // Qualities above 10 use the entry at half their value, at most 10: 14 reads entry 7, which is
    // 4.0.
    float f = quality <= 10 ? kQualityFactor[quality] : kQualityFactor[std::min(quality / 2, 10)];
    // The scale acts on the part of the blur above 1, so a blur of 1 stays 1 at any scale. Blur 9
    // at scale 2 and quality 1 gives (8 * 2 + 1) * 1 * 0.5 = 8.5.
    radiusX = static_cast<float>(std::max((blurX - 1) * scaleX + 1, 1.0)) * f * 0.5f;
    radiusY = static_cast<float>(std::max((blurY - 1) * scaleY + 1, 1.0)) * f * 0.5f;
    // A radius of 1 or less turns the axis off: no halvings and no taps.
    if (radiusX <= 1)
        radiusX = 0;
    if (radiusY <= 1)
        radiusY = 0;
    countX = downsample(radiusX, width, stepX);
    countY = downsample(radiusY, height, stepY);
    tapsX = tapCount(radiusX, stepX);
    tapsY = tapCount(radiusY, stepY);
}

// Surrounds a w by h image with 16 cleared pixels on each side, so that taps beyond its edge read
// the clear colour rather than repeated edge pixels. The farthest tap is 8 pixels out. It
// overwrites the destination and output rectangles, so it must come after they are set.
void addBlurBorder(int32_t w, int32_t h, GpuFilterPass& pass) {
    pass.destRect[0] = 16, pass.destRect[1] = 16, pass.destRect[2] = static_cast<float>(w + 16),
    pass.destRect[3] = static_cast<float>(h + 16);
    pass.outputRect[0] = 0, pass.outputRect[1] = w + 32, pass.outputRect[2] = 0, pass.outputRect[3] = h + 32;
    pass.flags |= kPassClear | kPassClearBorder;
    pass.innerRect[0] = 16, pass.innerRect[1] = w + 16, pass.innerRect[2] = 16, pass.innerRect[3] = h + 16;
    std::copy(pass.outputRect, pass.outputRect + 4, pass.outerRect);
}

// Writes the shader for n reads, n being odd: the centre, already in cur_color, and n / 2 mirrored
// pairs. Five reads need weight[3], offset[2] and v_tapCoord0 to 3. It names u_texture and
// v_texCoord, so it fits one-source passes only.
void emitBlurTaps(ShaderDescription& out, int32_t n) {
    if (n < 3)
        return;
    int32_t k = n / 2;
    char line[256];
    std::snprintf(line, sizeof line, "uniform float weight[%d];\n", k + 1);
    out.addDeclaration(F, line);
    std::snprintf(line, sizeof line, "uniform vec2 offset[%d];\n", k);
    out.addDeclaration(V, line);
    for (int i = 0; i <= n - 2; ++i) {
        std::snprintf(line, sizeof line, "varying vec2 v_tapCoord%d;\n", i);
        out.addDeclaration(V, line);
        out.addDeclaration(F, line);
    }
    out.addStatement(F, "cur_color *= weight[0];\n");
    for (int j = 0; j < k; ++j) {
        std::snprintf(line, sizeof line,
                      "  cur_color += (texture2D(u_texture, v_tapCoord%d)+\n\t\t\t\t   texture2D(u_texture, "
                      "v_tapCoord%d))*weight[%d];\n",
                      2 * j, 2 * j + 1, j + 1);
        out.addStatement(F, line);
        std::snprintf(line, sizeof line, "  v_tapCoord%d = v_texCoord + offset[%d];\n  v_tapCoord%d = v_texCoord - offset[%d];\n",
                      2 * j, j, 2 * j + 1, j);
        out.addStatement(V, line);
    }
}

// Uploads the values for the shader emitBlurTaps wrote for the same n; below 3 that shader has no
// such uniforms. The program is the same for both directions, which differ only in which half of
// each offset is zero.
void setBlurUniforms(ShaderProgram* program, BlurAxis axis, int32_t n, float radius, float step, int32_t quality,
                     const float texel[2]) {
    if (n < 3)
        return;
    bool across = axis == BlurAxis::Across;
    float weights[5] = {}, distances[4] = {};
    GpuBlurFilter::kernel(n, radius, step, quality, weights, distances);
    float offsets[8] = {};
    for (int j = 0; j < n / 2; ++j) {
        offsets[2 * j] = across ? distances[j] * texel[0] : 0.0f;
        offsets[2 * j + 1] = across ? 0.0f : distances[j] * texel[1];
    }
    program->setUniform1fv(kBlurWeights, weights, n / 2 + 1);
    program->setUniform2fv(kBlurOffsets, offsets, n / 2);
}

// Builds one side of a symmetric kernel and merges neighbouring pixels into single reads. Weights
// are normalised so that the centre plus twice the others is 1, which keeps brightness. n may be
// at most 9.
void GpuBlurFilter::kernel(int32_t n, float radius, float step, int32_t quality, float weights[5], float distances[4]) {
    float w[9] = {1};
    for (int i = 1; i < n; ++i) {
        if (quality == 1) {
            // Quality 1 gives a box with a fractional end. Radius 3 at step 1 makes c = 2.5 and
            // side weights 1, 1, 0.5, 0, for a total of 6, twice the radius.
            float c = std::max(radius / step - 0.5f, 0.0f);
            w[i] = c >= i ? 1.0f : c > i - 1 ? c - static_cast<float>(i - 1) : 0.0f;
        } else {
            // Other qualities use a Gaussian whose sigma is a third of the radius. Both x and
            // radius are in unreduced pixels, hence the factor step.
            float sigma = radius * 0.33333334f;
            float x = static_cast<float>(i) * step;
            w[i] = std::exp(-(x * x) / (2 * sigma * sigma));
        }
    }
    float total = 1;
    for (int i = 1; i < n; ++i)
        total += 2 * w[i];
    for (int i = 0; i < n; ++i)
        w[i] /= total;
    weights[0] = w[0];
    for (int j = 0; j < n / 2; ++j) {
        // One linear read between two pixels returns their weighted mean, so a pair costs one
        // read; this relies on linear sampling in the tap passes. In the box example the first
        // pair weighs 1/6 + 1/6 = 1/3 and is read at distance 1.5. A pair of zero weight gets
        // distance 0 to avoid 0/0.
        float s = w[2 * j + 1] + (2 * j + 2 < n ? w[2 * j + 2] : 0.0f);
        weights[j + 1] = s;
        distances[j] = s == 0 ? 0.0f : 2 * j + 1 + (2 * j + 2 < n ? w[2 * j + 2] : 0.0f) / s;
    }
}

// Also computes the axes, which setupPass then uses up, so it must run before the passes of every
// application. The 4 are the first copy, the across and down taps and the final enlargement; 3
// halvings across and 1 down make 7 passes. Without quality a single copy remains.
int32_t GpuBlurFilter::passCount() {
    if (quality_ <= 0)
        return passTotal_ = 1;
    imageWidth_ = static_cast<float>(input_[1] - input_[0]);
    imageHeight_ = static_cast<float>(input_[3] - input_[2]);
    axes_.compute(blurX_, blurY_, quality_, scaleX_, scaleY_, imageWidth_, imageHeight_);
    return passTotal_ = std::max(axes_.countX, axes_.countY) + 4;
}

void GpuBlurFilter::setupPass(int32_t a, const int32_t in[4], GpuFilterPass& pass) {
    int32_t w = in[1] - in[0], h = in[3] - in[2];
    pass.sourceRect[0] = static_cast<float>(in[0]), pass.sourceRect[1] = static_cast<float>(in[2]);
    pass.sourceRect[2] = static_cast<float>(in[1]), pass.sourceRect[3] = static_cast<float>(in[3]);
    pass.offset[0] = pass.offset[1] = 0;
    auto plain = [&](int32_t pw, int32_t ph) {
        pass.destRect[0] = 0, pass.destRect[1] = 0;
        pass.destRect[2] = static_cast<float>(pw), pass.destRect[3] = static_cast<float>(ph);
        pass.outputRect[0] = 0, pass.outputRect[1] = pw, pass.outputRect[2] = 0, pass.outputRect[3] = ph;
    };
    if (quality_ <= 0) {
        plain(w, h);
        pass.programKey = kFilterBlurCopy;
        return;
    }
    // Counts the passes left, this one included: 3 is the across blur, 2 the down blur, 1 the
    // final pass, and larger values are the copy and the halvings.
    int32_t d = passTotal_ - a;
    if (a == 0) {
        plain(w, h);
        pass.programKey = kFilterBlurFirst;
        // The border is added once, on the last pass before the taps. With no halvings that is
        // this one.
        if (axes_.countX == 0 && axes_.countY == 0)
            addBlurBorder(w, h, pass);
        return;
    }
    if (d == 3 || d == 2) {
        pass.sampling = 1;
        std::copy(pass.sourceRect, pass.sourceRect + 4, pass.destRect);
        std::copy(in, in + 4, pass.outputRect);
        // The tap count goes into the key so that each count gets its own program. Across and down
        // with equal counts share one.
        pass.programKey = kFilterBlurTaps | ((d == 3 ? axes_.tapsX : axes_.tapsY) << 16);
        return;
    }
    if (d == 1) {
        pass.sampling = 1;
        // Drops the 16-pixel border but keeps the part the blur spread into, scaled to the reduced
        // size. For width 100 reduced to 13 and radius 20, the margin is 20 * 13/100 = 2.6, so
        // 13.4..31.6 is stretched to 140 pixels. The offset of -20 keeps the original image in
        // place.
        float ex = std::ceil(axes_.radiusX), ey = std::ceil(axes_.radiusY);
        float ix0 = static_cast<float>(in[0] + 16), iy0 = static_cast<float>(in[2] + 16);
        float ix1 = static_cast<float>(in[1] - 16), iy1 = static_cast<float>(in[3] - 16);
        float gx = ex * (ix1 - ix0) / imageWidth_, gy = ey * (iy1 - iy0) / imageHeight_;
        pass.sourceRect[0] = ix0 - gx, pass.sourceRect[1] = iy0 - gy;
        pass.sourceRect[2] = ix1 + gx, pass.sourceRect[3] = iy1 + gy;
        plain(static_cast<int32_t>(std::lround(imageWidth_ + 2 * ex)), static_cast<int32_t>(std::lround(imageHeight_ + 2 * ey)));
        pass.destRect[2] = imageWidth_ + 2 * ex;
        pass.destRect[3] = imageHeight_ + 2 * ey;
        pass.offset[0] = -ex, pass.offset[1] = -ey;
        pass.programKey = kFilterBlurFinal;
        return;
    }
    // Halving passes.
    pass.sampling = 1;
    // An axis with no halvings left keeps its size while the other goes on shrinking. The counters
    // are used up here, so setupPass must be called exactly once for each pass, in order.
    int32_t nw = w, nh = h;
    if (axes_.countX > 0) {
        nw = static_cast<int32_t>(std::ceil(w * 0.5f));
        --axes_.countX;
    }
    if (axes_.countY > 0) {
        nh = static_cast<int32_t>(std::ceil(h * 0.5f));
        --axes_.countY;
    }
    plain(nw, nh);
    pass.programKey = kFilterBlurHalve;
    if (axes_.countX == 0 && axes_.countY == 0)
        addBlurBorder(nw, nh, pass);
}

// Passes other than the two tap passes add nothing and simply sample the source. The choice
// depends on the pass index and tap counts, which the halvings leave unchanged.
void GpuBlurFilter::emitShader(int32_t a, ShaderDescription& out) {
    int32_t d = passTotal_ - a;
    if (quality_ <= 0 || (d != 3 && d != 2))
        return;
    emitBlurTaps(out, d == 3 ? axes_.tapsX : axes_.tapsY);
}

void GpuBlurFilter::setUniforms(int32_t a, const GpuFilterPass&, ShaderProgram* program, const float*,
                                const float texel[2]) {
    int32_t d = passTotal_ - a;
    if (quality_ <= 0 || (d != 3 && d != 2))
        return;
    if (d == 3)
        setBlurUniforms(program, BlurAxis::Across, axes_.tapsX, axes_.radiusX, axes_.stepX, quality_, texel);
    else
        setBlurUniforms(program, BlurAxis::Down, axes_.tapsY, axes_.radiusY, axes_.stepY, quality_, texel);
}

}  // namespace tuvo
