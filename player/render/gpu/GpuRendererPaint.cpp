// Paint selection of the GPU renderer: the program key of a paint, the
// program from the cache (or generated), the uniforms that place, colour and
// stretch the geometry, the texture sampling of bitmaps and gradients, and
// the blend state.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/base/RenderState.h"
#include "player/base/geom/Scale9Mapping.h"
#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTarget.h"
#include "player/render/gpu/GpuTextureSource.h"
#include "player/render/gpu/GradientRampTexture.h"
#include "player/render/gpu/ProgramGenerator.h"
#include "player/render/gl/GLShaderProgram.h"
#include "player/render/gl/ShaderDescription.h"

namespace tuvo {

namespace {

// The GL blend state of each mode: source and destination factors for colour
// and alpha, the colour equation, and an id shared by rows of equal state.
struct BlendRow {
    GLenum sourceRgb, destinationRgb, sourceAlpha, destinationAlpha, equation;
    int32_t id;
};

// Indexed by the blend mode, 0 to 14. Rows 1, 2 and 14 carry the same id, so going from one of
// these modes to another makes no GL blend calls. The GL_ONE source factor of the source-over rows
// expects colours already multiplied by their alpha, as setSolidColor sends them.
const BlendRow kBlendRows[15] = {
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO, GL_FUNC_ADD, 0},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 1},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 1},
    {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 2},
    {GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_ADD, 3},
    {GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_ADD, 3},
    {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 2},
    {GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 5},
    {GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_ADD, 3},
    {GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_REVERSE_SUBTRACT, 4},
    {GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 6},
    {GL_ZERO, GL_SRC_ALPHA, GL_ZERO, GL_SRC_ALPHA, GL_FUNC_ADD, 8},
    {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 7},
    {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 2},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 1},
};

// A column-major 4x4 matrix of a 2D affine one.
void matrix4Of(float a, float b, float c, float d, float tx, float ty, float out[16]) {
    // The translation goes to elements 12 and 13, where invertMatrix4x2D reads it.
    const float m[16] = {a, b, 0, 0, c, d, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
    std::memcpy(out, m, sizeof m);
}

void matrix4Of(const SMATRIX& m, float out[16]) {
    FloatMatrix f = toFloatMatrix(m);
    matrix4Of(f.a, f.b, f.c, f.d, f.tx, f.ty, out);
}

// The YUV conversion constants by the source's colour-matrix bits.
struct YuvConstants {
    float offset[3];
    float matrix[9];
};

// The matrix bits are tested in the order A, B, C and the first one set decides; with none set the
// last gains apply. The full-range bit is independent of that choice and rescales whichever gains
// were picked.
YuvConstants yuvConstantsOf(uint32_t flags) {
    float cr, cgb, cgr, cb;
    if (flags & kSourceYuvMatrixA) {
        cr = 1.792741f, cgb = -0.213249f, cgr = -0.532909f, cb = 2.112402f;
    } else if (flags & kSourceYuvMatrixB) {
        cr = 1.794107f, cgb = -0.257984f, cgr = -0.542583f, cb = 2.078705f;
    } else if (flags & kSourceYuvMatrixC) {
        cr = 1.593750f, cgb = -0.377792f, cgr = -0.810381f, cb = 2.026339f;
    } else {
        cr = 1.596027f, cgb = -0.391762f, cgr = -0.812967f, cb = 2.017230f;
    }
    // Full-range luma is taken whole; full-range chroma spans 255 steps
    // where video-range chroma spans 224, so its gains shrink by 224/255
    // (BT.601: 1.402, 0.344, 0.714, 1.772).
    bool full = flags & kSourceYuvFullRange;
    // Video-range luma spans 219 steps, so its gain is 255/219 = 1.164383.
    float y = full ? 1.0f : 1.164383f;
    if (full) {
        const float k = 224.0f / 255.0f;
        cr *= k, cgb *= k, cgr *= k, cb *= k;
    }
    // Each triple of the matrix holds the luma, Cb and Cr gains of one output channel: red takes
    // no Cb, blue takes no Cr. The luma offset of -0.0625 is -16/256, the black level of video
    // range; chroma is centred on 0.5 in both ranges.
    return {{full ? 0.0f : -0.0625f, -0.5f, -0.5f}, {y, 0, cr, y, cgb, cgr, y, cb, 0}};
}

}  // namespace

// Computes model times m4 for 2D affine matrices, so a point goes through m4 first and through the
// model second. The out array must not be m4 itself, because the first row of a column is written
// before the second row is computed from the same source column.
void composeMatrix4(const float model[8], const float m4[16], float out[16]) {
    float a = model[0], b = model[1], c = model[2], d = model[3], tx = model[4], ty = model[5];
    for (int col : {0, 1, 3}) {
        const float* k = m4 + col * 4;
        out[col * 4 + 0] = a * k[0] + c * k[1] + tx * k[3];
        out[col * 4 + 1] = b * k[0] + d * k[1] + ty * k[3];
        out[col * 4 + 2] = 0.0f;
        out[col * 4 + 3] = k[3];
    }
    // The z column is that of the identity; m4's own z terms are dropped.
    out[8] = 0, out[9] = 0, out[10] = 1, out[11] = 0;
    // The loop has just set out[14] to 0, so this leaves model[6] as the z translation; it has to
    // follow the loop.
    out[14] += model[6];
}

// Reads only the six 2D affine elements and copies them to locals first, so in and out may be the
// same array. A scale of 2 with a translation of 10 inverts to a scale of 0.5 and a translation of
// -5.
void invertMatrix4x2D(const float in[16], float out[16]) {
    float a = in[0], b = in[1], c = in[4], d = in[5], tx = in[12], ty = in[13];
    if (b == 0.0f && c == 0.0f) {
        // A zero scale has no inverse, so the result is the identity instead of infinities.
        // setTextureMatrix replaces most zero scales before it calls, to get a more useful answer
        // than this.
        if (a == 0.0f || d == 0.0f) {
            matrix4Of(1, 0, 0, 1, 0, 0, out);
            return;
        }
        matrix4Of(1.0f / a, 0, 0, 1.0f / d, -tx / a, -ty / d, out);
        return;
    }
    FloatMatrix m{a, b, c, d, tx, ty};
    invertFloatMatrix(m);
    matrix4Of(m.a, m.b, m.c, m.d, m.tx, m.ty, out);
}

// --- Blend modes ---

int32_t GpuRenderer::resolveBlendMode(const LayerStack* stack, int32_t requested) {
    // Without layers the request stands. With a single layer its mode replaces the request, even a
    // request above 1.
    if (!stack || stack->count == 0)
        return requested;
    if (stack->count == 1)
        return stack->modes[0];
    int32_t count = stack->count;
    uint16_t group = stack->groups[count - 1];
    // Walks back to the first entry of the trailing run that shares the last entry's group. For
    // groups {0, 3, 3, 3} run ends at 1.
    int32_t run = count - 1;
    while (run > 0 && stack->groups[run - 1] == group)
        --run;
    // In a non-zero group the first entry of the run is left out, so the example starts at 2. If
    // the run is that one entry, start equals count and the request is returned.
    int32_t start = run + (group != 0 ? 1 : 0);
    if (start >= count || requested > 1)
        return requested;
    int32_t mode = requested;
    // Stops at the first mode of 2 or more; below that the larger of 0 and 1 wins. With modes {0,
    // 1, 5, 8}, start 2 and request 0, the result is 5 and the 8 is not looked at.
    for (int32_t i = start; i < count && mode < 2; ++i)
        mode = std::max<int32_t>(mode, stack->modes[i]);
    return mode;
}

// Decides on the resolved mode, not the requested one, so the layer stack can turn a plain request
// into one that needs a layer. Modes up to 2, alpha and erase do not need one unless forced.
bool GpuRenderer::blendNeedsLayer(const LayerStack* stack, int32_t requested, bool force) const {
    if (force)
        return true;
    int32_t e = resolveBlendMode(stack, requested);
    return e > 2 && e != kBlendAlpha && e != kBlendErase;
}

// blendEnabled_ and blendStateId_ mirror the GL state so that unchanged state costs no calls. Code
// that changes GL blending elsewhere has to keep both in step, or the early returns here will skip
// calls that are needed.
void GpuRenderer::applyBlend(int32_t mode) {
    // With framebuffer fetch, fixed-function blending stays off for every mode; the mode reaches
    // the program through ProgramKey::blendMode. blendStateId_ is left alone because GL keeps its
    // blend functions while blending is disabled.
    if (mode == kBlendNone || hasFramebufferFetch_) {
        if (blendEnabled_)
            glDisable(GL_BLEND);
        blendEnabled_ = 0;
        return;
    }
    const BlendRow& row = kBlendRows[mode > 14 ? 0 : mode];
    if (mode > 14) {
        if (blendEnabled_)
            glDisable(GL_BLEND);
        blendEnabled_ = 0;
    } else if (!blendEnabled_) {
        glEnable(GL_BLEND);
        blendEnabled_ = 1;
    }
    // Compares ids, not modes, since several modes share one state.
    if (row.id == blendStateId_)
        return;
    // Only the colour equation varies. In row 9 the colour is destination minus source while the
    // alphas still add.
    glBlendEquationSeparate(row.equation, GL_FUNC_ADD);
    glBlendFuncSeparate(row.sourceRgb, row.destinationRgb, row.sourceAlpha, row.destinationAlpha);
    blendStateId_ = row.id;
    ++blendCalls_;
}

// --- Programs ---

uint32_t GpuRenderer::bucketOf(uint32_t h, uint32_t bucketCount) {
    // Folds the high bits down, because the mask keeps only the low ones. With 16 buckets,
    // 0x00010000 would land in bucket 0 unfolded; folded it becomes 0x00011111 and lands in bucket
    // 1. The mask requires bucketCount to be a power of two, which starting at 16 and doubling
    // preserves.
    uint32_t h1 = h ^ (h >> 16);
    uint32_t h2 = h1 ^ (h1 >> 8);
    uint32_t h3 = h2 ^ (h2 >> 4);
    return h3 & (bucketCount - 1);
}

// Different keys can share a bucket, so the whole key is compared along the chain. A null result
// means the program has not been built yet, or that its build failed.
ShaderProgram* GpuRenderer::findProgram(const ProgramKey& key) const {
    if (programCount_ == 0)
        return nullptr;
    for (ProgramNode* n = buckets_[bucketOf(key.hash(), bucketCount_)]; n; n = n->next)
        if (n->key == key)
            return n->program;
    return nullptr;
}

// Doubles the table and relinks the existing nodes into it. Nodes and programs keep their
// addresses, so a ShaderProgram pointer held elsewhere stays valid.
void GpuRenderer::growProgramBuckets() {
    // Doubled in 64 bits, so the limit check sees the true size and not a wrapped one.
    uint64_t grown = uint64_t(bucketCount_) * 2;
    if (grown > (uint64_t(1) << 29))
        abortOnTooLargeAllocation();
    // The zero fill matters: each slot is a chain head, and null ends the chain.
    auto** fresh = static_cast<ProgramNode**>(systemMalloc(static_cast<size_t>(grown) * sizeof(ProgramNode*), SystemZero));
    for (uint32_t i = 0; i < bucketCount_; ++i) {
        for (ProgramNode* n = buckets_[i]; n;) {
            // Read before n->next is overwritten with the new chain, otherwise the rest of the old
            // chain would be lost.
            ProgramNode* next = n->next;
            uint32_t b = bucketOf(n->key.hash(), static_cast<uint32_t>(grown));
            n->next = fresh[b];
            fresh[b] = n;
            n = next;
        }
    }
    systemFree(buckets_);
    buckets_ = fresh;
    bucketCount_ = static_cast<uint32_t>(grown);
}

// The cache takes ownership of the program; emptyProgramCache deletes it. Duplicates are not
// checked for, so the caller must have looked the key up first, as useProgram does.
bool GpuRenderer::addProgram(ShaderProgram* program, const ProgramKey& key) {
    // Keeps the table at most half full: with 16 buckets the ninth program triggers growth to 32.
    // This has to come before bucketOf, because the bucket depends on the table size.
    if (programCount_ >= bucketCount_ / 2)
        growProgramBuckets();
    auto* node = static_cast<ProgramNode*>(systemMalloc(sizeof(ProgramNode), SystemZero));
    node->program = program;
    node->key = key;
    uint32_t b = bucketOf(key.hash(), bucketCount_);
    node->next = buckets_[b];
    buckets_[b] = node;
    ++programCount_;
    return true;
}

// Deletes the programs along with their nodes, then allocates an empty table of 16 buckets, so
// programs can be added again straight away.
void GpuRenderer::emptyProgramCache() {
    for (uint32_t i = 0; i < bucketCount_; ++i) {
        for (ProgramNode* n = buckets_[i]; n;) {
            ProgramNode* next = n->next;
            delete n->program;
            systemFree(n);
            n = next;
        }
    }
    systemFree(buckets_);
    bucketCount_ = 16;
    buckets_ = static_cast<ProgramNode**>(systemMalloc(bucketCount_ * sizeof(ProgramNode*), SystemZero));
    programCount_ = 0;
}

// Generates the text for the key, creates the program and caches it. A failure at either step
// returns null and caches nothing, so the next use of the same key tries again.
ShaderProgram* GpuRenderer::buildProgram(const ProgramKey& key) {
    // Cleared so that the comparison in useProgram sees a change afterwards and calls use() on the
    // new program.
    currentProgram_ = nullptr;
    GlContextBase* context = surface_->context();
    ProgramGeneratorOptions options;
    options.framebufferFetch = hasFramebufferFetch_ != 0;
    // Without a context, projective texturing is assumed to be available.
    options.projectiveTexturing = !context || context->projectiveTexturing;
    ShaderDescription description;
    if (writeProgramText(key, options, description) != ProgramTextResult::Written)
        return nullptr;
    GLShaderProgram* program = GLShaderProgram::create(description);
    if (!program)
        return nullptr;
    addProgram(program, key);
    return program;
}

void GpuRenderer::makeProgramCurrent(ShaderProgram* program) {
    // Flushed while the old program and its uniforms are still in place.
    flushBatch();
    if (program != currentProgram_) {
        program->use();
        currentProgram_ = program;
    }
}

bool GpuRenderer::useProgram(const ProgramKey& key) {
    // Flushed even if the program turns out to be the same, because beginPaint goes on to
    // overwrite its uniforms. It also has to precede buildProgram, which clears currentProgram_.
    flushBatch();
    ShaderProgram* program = findProgram(key);
    if (!program)
        program = buildProgram(key);
    if (!program)
        return false;
    if (program != currentProgram_) {
        program->use();
        currentProgram_ = program;
    }
    return true;
}

// --- Gradient ramps ---

GradientRampTexture* GpuRenderer::findGradientRamp(const GradientPaint& g, const SCXFORM* transform) {
    // The ramp is looked up by gradient and colour transform together, so one gradient under two
    // transforms can occupy two ramps. A null transform counts as the identity.
    const SCXFORM& ct = transform ? *transform : identityColorTransform_;
    uint32_t h = g.hash;
    if (ct.flags != 0) {
        auto word = [](int16_t multiplier, int16_t offset) {
            // The casts through uint16_t stop a negative value from sign-extending over the other
            // half: multiplier 256 with offset -1 packs to 0xffff0100.
            return static_cast<uint32_t>(static_cast<uint16_t>(multiplier)) |
                   static_cast<uint32_t>(static_cast<uint16_t>(offset)) << 16;
        };
        uint32_t w1 = word(ct.alphaMultiplier, ct.alphaOffset), w2 = word(ct.redMultiplier, ct.redOffset);
        uint32_t w3 = word(ct.greenMultiplier, ct.greenOffset), w4 = word(ct.blueMultiplier, ct.blueOffset);
        // The different shifts keep equal channels from cancelling out; unshifted, four identical
        // words would combine to 0.
        uint32_t d = w1 ^ (w2 << 2) ^ (w3 << 4) ^ (w4 << 8);
        d ^= d >> 16;
        h = g.hash ^ d ^ ((d >> 8) & 0xff);
    }
    uint32_t s = h & 511;
    // On this vendor each slot heads a linked list, and a missing ramp is always created anew. The
    // open mode below holds one ramp per slot and may give an existing ramp a new key instead.
    if (gpuVendor() == kVendorQualcomm) {
        for (GradientRampTexture* r = gradientRamps_[s]; r; r = r->next)
            if (r->matches(g, ct))
                return r;
        auto* ramp = new GradientRampTexture(g, ct, s);
        ramp->next = gradientRamps_[s];
        gradientRamps_[s] = ramp;
        return ramp;
    }
    // Open mode: a run of entries with home s starts at s, most recently
    // used first.
    auto moveHome = [this, s](uint32_t from) {
        // Adding 511 and masking steps back one slot with wrap-around. For s = 510 and from = 1
        // the swaps run 1-0, 0-511, 511-510: the entry arrives at s and those it passes move one
        // slot on, keeping their order.
        for (uint32_t i = from; i != s; i = (i + 511) & 511)
            std::swap(gradientRamps_[i], gradientRamps_[(i + 511) & 511]);
    };
    uint32_t miss = s;
    uint32_t i = s;
    do {
        GradientRampTexture* r = gradientRamps_[i];
        // An empty slot ends the run and is where a new ramp can go without displacing another.
        if (!r) {
            miss = i;
            break;
        }
        if (r->home == s && r->matches(g, ct)) {
            moveHome(i);
            return gradientRamps_[s];
        }
        // A foreign entry ends the run, and the slot before it holds the run's least recently used
        // ramp. If slots 5 and 6 have home 5 and slot 7 has home 7, a miss for 5 gives slot 6 a
        // new key and moves it to slot 5. If the foreign entry sits at s itself, that entry is
        // taken over.
        if (r->home != s) {
            miss = i == s ? s : (i + 511) & 511;
            break;
        }
        i = (i + 1) & 511;
        miss = s;
    } while (i != s);
    if (gradientRamps_[miss]) {
        gradientRamps_[miss]->setKey(g, ct);
    } else {
        gradientRamps_[miss] = new GradientRampTexture(g, ct, s);
    }
    // Needed for a ramp with a new key, which may have come from another home; setKey is not given
    // the slot.
    gradientRamps_[miss]->home = s;
    moveHome(miss);
    return gradientRamps_[s];
}

// The inner loop is for the linked lists of the Qualcomm mode; the open mode links nothing through
// next. While releasing_ is set, the ramps are released without a renderer.
void GpuRenderer::releaseGradientRamps() {
    for (GradientRampTexture*& slot : gradientRamps_) {
        for (GradientRampTexture* r = slot; r;) {
            GradientRampTexture* next = r->next;
            r->release(releasing_ ? nullptr : this, GlNameRelease::Delete);
            delete r;
            r = next;
        }
        slot = nullptr;
    }
}

// --- Paint selection and uniforms ---

bool GpuRenderer::areaFootprint(const BitmapPaint& paint, const SMATRIX& matrix, float box[4]) const {
    // Returns true only when the bitmap is shrunk, that is when a device pixel steps more than one
    // texel along some axis. Otherwise box is left untouched and beginPaint picks another
    // sampling.
    const GpuTextureSource* image = paint.image;
    if (!image || image->width() <= 0 || image->height() <= 0)
        return false;
    // Texels to world units (the paint's matrix, then the node's), and its
    // inverse times the factor: the texel steps of one device pixel along
    // x (a, b) and along y (c, d).
    FloatMatrix m = toFloatMatrix(matrix);
    const FloatMatrix& p = paint.matrix;
    double qa = double(m.a) * p.a + double(m.c) * p.b, qb = double(m.b) * p.a + double(m.d) * p.b;
    double qc = double(m.a) * p.c + double(m.c) * p.d, qd = double(m.b) * p.c + double(m.d) * p.d;
    // Computed in double and checked, since a collapsed matrix has no inverse and would give an
    // endless footprint.
    double det = qa * qd - qb * qc;
    if (!std::isfinite(det) || det == 0)
        return false;
    // A device pixel is antiAliasFactor_ world units wide. With factor 4 and texels 2 units wide,
    // det is 4 and f is 1, so a = d = 2: two texels per pixel.
    double f = antiAliasFactor_ / det;
    double a = qd * f, b = -qb * f, c = -qc * f, d = qa * f;
    if (!(std::fabs(a) > 1 || std::fabs(b) > 1 || std::fabs(c) > 1 || std::fabs(d) > 1))
        return false;
    // The box starts where the software stage starts it: at the texel
    // position of the pixel's corner, moved by the sampling offsets of a
    // smoothed bitmap (the smaller step when negative, less half of what
    // the step's length falls short of a texel), and spans the larger step
    // on each axis.
    double w = std::max(std::fabs(a), std::fabs(c)), h = std::max(std::fabs(b), std::fabs(d));
    if (!std::isfinite(w) || !std::isfinite(h) || w > 1e6 || h > 1e6)
        return false;
    double lengthX = std::sqrt(a * a + c * c), lengthY = std::sqrt(b * b + d * d);
    // In the same example this is -0.5 * 2 + 0 - 0.5 * (1 - 2) = -0.5, so the box is {-0.5, -0.5,
    // 2, 2}.
    box[0] = static_cast<float>(-0.5 * (a + c) + std::min({a, c, 0.0}) - 0.5 * (1 - lengthX));
    box[1] = static_cast<float>(-0.5 * (b + d) + std::min({b, d, 0.0}) - 0.5 * (1 - lengthY));
    box[2] = static_cast<float>(w);
    box[3] = static_cast<float>(h);
    return true;
}

// False means there is nothing to draw or the paint cannot be used. True with nothingVisible_ set
// means that no program, uniform or blend state was touched, so callers have to look at that flag
// as well. The key must be complete before useProgram, and the uniforms must follow it, because
// they go to currentProgram_.
bool GpuRenderer::beginPaint(const RenderState& state, const Scale9Grid* grid, int32_t strokeKind,
                             const GpuPaint* paint, const GpuLineStyle* lineStyle, int32_t requestedBlend,
                             const SMATRIX* mapping) {
    nothingVisible_ = surface_->scissorEmpty() ? 1 : 0;
    if (nothingVisible_)
        return true;
    // Masks and the two stencil modes need only the shape, so the scratch paint replaces the
    // caller's, which may then be null.
    if (writingMask_) {
        if (strokeKind > kStrokeLines)
            return false;
        paint = &scratchPaint_;
    }
    if (stencilMode_ == kStencilClear || stencilMode_ == kStencilFill)
        paint = &scratchPaint_;
    if (!paint)
        return false;
    const SCXFORM& ct = state.colorTransform;
    bool hasTransform = ct.flags != 0;
    // Multipliers are in 256ths, so anything below 256 makes even an opaque paint translucent.
    bool needsBlend = paint->translucent || (hasTransform && (ct.alphaMultiplier < 256 || ct.alphaOffset < 0));
    int32_t mode = 0;
    if (!writingMask_) {
        mode = resolveBlendMode(&state.layers, requestedBlend);
        // Opaque paints stay in mode 0, and mode 1 is chosen only where alpha can matter.
        if (mode == 0)
            mode = needsBlend ? 1 : 0;
        // Even a fully opaque pixel would end with no alpha, for example multiplier 100 with
        // offset -100, so the draw is dropped.
        if (hasTransform && mode == 1 && ct.alphaMultiplier + ct.alphaOffset < 1)
            return false;
    }
    // The paint kind plus one sits in the upper half of shapeBits, leaving the low bits for the
    // gradient type; the stroke kind takes the upper four bits of its byte.
    ProgramKey key{(paint->kind + 1) << 16, 0, 0, static_cast<uint8_t>(strokeKind << 4), this};
    float areaBox[4] = {};
    uint32_t solidColor = 0;
    auto* bitmap = paint->kind == kPaintBitmap ? const_cast<BitmapPaint*>(static_cast<const BitmapPaint*>(paint)) : nullptr;
    if (paint->kind == kPaintGradient) {
        key.shapeBits |= static_cast<const GradientPaint*>(paint)->gradientType & 0xf;
    } else if (bitmap) {
        if (!bitmap->image)
            return false;
        uint32_t f = 0;
        if (bitmap->hasMatrix4x4)
            f |= kProgramProjective;
        if (bitmap->hasFilterMatrix4x4)
            f |= kProgramFilterMatrix;
        if (bitmap->repeat)
            f |= kProgramRepeat;
        uint32_t image = bitmap->image->sourceFlags();
        if (image & kSourceRedBlueSwapped)
            f |= kProgramSwapRedBlue;
        if (image & kSourceYuvOpaque)
            f |= kProgramYuvOpaque;
        if (image & kSourceYuvAlpha)
            f |= kProgramYuvAlpha;
        if (image & kSourceYuvFullRange)
            f |= kProgramYuvFullRange;
        // setColorTransformUniforms makes the same fade-only test to choose its uniforms; the two
        // must agree, or the program would read values that were not sent.
        if (hasTransform)
            f |= ct.isAlphaFadeOnly() ? (kProgramColorTransform | kProgramAlphaOnly) : kProgramColorTransform;
        // areaFootprint comes last because it does the most work and fills areaBox, which is
        // uploaded further down only if this flag is set. Area sampling and wrapping in the
        // program exclude each other.
        if (!grid && bitmap->followsQuality && contentAreaSampling_ && contentSmoothing_ && bitmap->smooth &&
            !(f & (kProgramProjective | kProgramFilterMatrix | kProgramYuvOpaque | kProgramYuvAlpha)) &&
            !(image & kSourceSmallerThanTexture) && areaFootprint(*bitmap, state.matrix, areaBox))
            f |= kProgramAreaSample;
        else if ((f & kProgramRepeat) && smoothsBitmap(*bitmap) && !(f & (kProgramYuvOpaque | kProgramYuvAlpha)) &&
                 !(image & kSourceMipmapped))
            f |= kProgramWrapBilinear;
        key.flags = static_cast<uint16_t>(f);
    } else {
        solidColor = static_cast<const SolidColorPaint*>(paint)->color;
        // Solid colours are transformed here on the CPU, so their key carries no colour-transform
        // flag and they share programs with untransformed ones.
        if (!writingMask_ && hasTransform)
            solidColor = ct.applyToArgb(solidColor);
        if (mode == 1 && (solidColor >> 24) == 0)
            return false;
    }
    // These are or-ed in after the bitmap branch, which assigns the flags outright and would erase
    // them.
    if (grid)
        key.flags |= kProgramScale9;
    if (mapping)
        key.flags |= kProgramScale9Mapping;
    key.blendMode = static_cast<uint8_t>(mode);
    if (!useProgram(key))
        return false;
    setViewTransform(antiAliasFactor_);
    float model[8];
    // With a grid, the slice matrices place the geometry, so the model uniforms are skipped. The
    // model array is filled either way, because the stroke and paint uniforms below need it.
    setModelTransform(model, state.matrix, grid ? ModelUniforms::Skip : ModelUniforms::Set);
    if (grid)
        setScale9Uniforms(*grid, mapping);
    if (strokeKind >= kStrokeWideLines && lineStyle)
        setStrokeUniforms(model, antiAliasFactor_, strokeKind, *lineStyle);
    // In world space the texture matrix must also undo the model matrix; in local space the
    // paint's own matrix is enough.
    PaintSpace space = grid != nullptr || strokeKind > kStrokeLines ? PaintSpace::World : PaintSpace::Local;
    if (paint->kind == kPaintSolid)
        setSolidColor(solidColor);
    else if (paint->kind == kPaintGradient)
        setGradientUniforms(*static_cast<const GradientPaint*>(paint), hasTransform ? &ct : nullptr, model, space);
    else if (!setImagePaintUniforms(*bitmap, hasTransform ? &ct : nullptr, model, space,
                                    (key.flags & kProgramWrapBilinear) != 0))
        return false;
    if (key.flags & kProgramAreaSample) {
        float tw = static_cast<float>(bitmap->image->width()), th = static_cast<float>(bitmap->image->height());
        const float texels[4] = {tw, th, 1.0f / tw, 1.0f / th};
        currentProgram_->setUniform4fv(glsl::kAreaBox, areaBox, 1);
        currentProgram_->setUniform4fv(glsl::kAreaTexels, texels, 1);
    }
    // Left to the end so that a paint refused above does not change the blend state.
    applyBlend(mode);
    return true;
}

// Maps world units, factor to a pixel, onto the -1 to 1 range of the target's bounds, as scale in
// v[0], v[1] and offset in v[2], v[3]. For bounds from 100 to 900 and factor 4, the left edge is
// 400 in world units: 400 * 2 / 3200 - 1.25 = -1.
void GpuRenderer::setViewTransform(int32_t factor) {
    GpuTarget* top = topTarget();
    if (!top || !currentProgram_)
        return;
    const SRECT& b = top->bounds;
    float w = static_cast<float>(b.xmax - b.xmin), h = static_cast<float>(b.ymax - b.ymin);
    float f = static_cast<float>(factor);
    float v[4] = {2.0f / (w * f), 2.0f / (h * f), -1.0f - 2.0f * b.xmin / w, -1.0f - 2.0f * b.ymin / h};
    // Mirrors y, measured from the target's full height. With ymin 0 and both heights 600, y = 0
    // maps to 1 and the bottom edge to -1.
    if (flipped_) {
        v[1] = -v[1];
        v[3] = -1.0f - 2.0f * (b.ymin - static_cast<float>(top->height())) / h;
    }
    currentProgram_->setUniform4fv(glsl::kViewTransform, v, 1);
}

// Fills model even without a current program, in the order a, b, c, d, tx, ty, then the z offset
// that composeMatrix4 adds. Skip leaves out only the placement uniforms; the depth is still sent.
void GpuRenderer::setModelTransform(float model[8], const SMATRIX& matrix, ModelUniforms uniforms) {
    FloatMatrix m = toFloatMatrix(matrix);
    model[0] = m.a, model[1] = m.b, model[2] = m.c, model[3] = m.d, model[4] = m.tx, model[5] = m.ty;
    model[6] = 0.0f, model[7] = 1.0f;
    if (!currentProgram_)
        return;
    if (uniforms == ModelUniforms::Set) {
        const float transform[4] = {m.a, m.b, m.c, m.d};
        const float offset[4] = {m.tx, m.ty, 0.0f, 1.0f};
        currentProgram_->setUniform4fv(glsl::kModelTransform, transform, 1);
        currentProgram_->setUniform4fv(glsl::kModelOffset, offset, 1);
    }
    GpuTarget* top = topTarget();
    currentProgram_->setUniform1f(glsl::kScreenDepth, top ? top->depth : 0.999f);
}

// Divides by 255 and premultiplies by alpha: 0x80ff0000 gives an alpha of 0.502 and a red of
// 0.502, not 1.
void GpuRenderer::setSolidColor(uint32_t argb) {
    float alpha = static_cast<float>(argb >> 24) * 0.003921569f;
    const float v[4] = {static_cast<float>((argb >> 16) & 0xff) * alpha * 0.003921569f,
                        static_cast<float>((argb >> 8) & 0xff) * alpha * 0.003921569f,
                        static_cast<float>(argb & 0xff) * alpha * 0.003921569f, alpha};
    currentProgram_->setUniform4fv(glsl::kSolidColor, v, 1);
}

void GpuRenderer::setColorTransformUniforms(const SCXFORM& ct) {
    if (!currentProgram_)
        return;
    // A pure fade sends one scale and leaves the other uniforms alone, matching the
    // kProgramAlphaOnly programs.
    if (ct.flags != 0 && ct.isAlphaFadeOnly()) {
        currentProgram_->setUniform1f(glsl::kAlphaScale, static_cast<uint16_t>(ct.alphaMultiplier) / 256.0f);
        return;
    }
    float scale[4] = {1, 1, 1, 1}, bias[4] = {0, 0, 0, 0};
    if (ct.flags != 0) {
        scale[0] = ct.redMultiplier / 256.0f, scale[1] = ct.greenMultiplier / 256.0f;
        scale[2] = ct.blueMultiplier / 256.0f, scale[3] = ct.alphaMultiplier / 256.0f;
        // Offsets are divided by 256 like the multipliers, so an offset of 128 adds 0.5.
        bias[0] = ct.redOffset / 256.0f, bias[1] = ct.greenOffset / 256.0f;
        bias[2] = ct.blueOffset / 256.0f, bias[3] = ct.alphaOffset / 256.0f;
    }
    currentProgram_->setUniform4fv(glsl::kColorScale, scale, 1);
    currentProgram_->setUniform4fv(glsl::kColorBias, bias, 1);
}

// Fixes the layout of the matrices: 0 to 8 are the cells row by row, 9 is applied after the cell
// and 10 before it. mapPoint and setScale9Uniforms both rely on these positions.
Scale9Grid Scale9Grid::of(const Scale9Mapping& mapping) {
    Scale9Grid grid;
    grid.inner = mapping.grid;
    for (int i = 0; i < 9; ++i)
        grid.matrices[i] = mapping.cells[i];
    grid.matrices[9] = mapping.outer;
    grid.matrices[10] = mapping.inner;
    return grid;
}

SPOINT Scale9Grid::mapPoint(SPOINT p) const {
    SPOINT q = matrices[10].transformPoint(p);
    // A point on a dividing line belongs to the cell after it. With inner x from 100 to 200, x =
    // 200 falls in column 2, and in row 0 that selects matrix 2.
    int32_t row = (q.y >= inner.ymin ? 1 : 0) + (q.y >= inner.ymax ? 1 : 0);
    int32_t column = (q.x >= inner.xmin ? 1 : 0) + (q.x >= inner.xmax ? 1 : 0);
    q = matrices[3 * row + column].transformPoint(q);
    return matrices[9].transformPoint(q);
}

void GpuRenderer::setScale9Uniforms(const Scale9Grid& grid, const SMATRIX* mapping) {
    const float inner[4] = {static_cast<float>(grid.inner.xmin), static_cast<float>(grid.inner.ymin),
                            static_cast<float>(grid.inner.xmax), static_cast<float>(grid.inner.ymax)};
    currentProgram_->setUniform4fv(glsl::kScale9Inner, inner, 1);
    // The nine cell matrices are packed back to back, 16 floats each, for a single array upload.
    float slices[9 * 16];
    for (int i = 0; i < 9; ++i)
        matrix4Of(grid.matrices[i], slices + i * 16);
    currentProgram_->setUniformMatrix4fv(glsl::kScale9Slices, slices, 9);
    float m[16];
    matrix4Of(grid.matrices[9], m);
    currentProgram_->setUniformMatrix4fv(glsl::kScale9ToRoot, m, 1);
    matrix4Of(grid.matrices[10], m);
    currentProgram_->setUniformMatrix4fv(glsl::kScale9Composite, m, 1);
    if (mapping) {
        matrix4Of(*mapping, m);
        currentProgram_->setUniformMatrix4fv(glsl::kScale9Mapping, m, 1);
    }
}

namespace {

// World units per unit of line width under the model matrix, by the line's
// scale mode.
float strokeScale(const float model[4], int32_t factor, const GpuLineStyle& style) {
    // The default case is the root mean square of the two axis sums: a uniform scale of 3 gives
    // sqrt((9 + 9) / 2) = 3. With both scale bits set the matrix is ignored, and a width of 20
    // gives factor world units, which is one device pixel.
    float a = model[0], b = model[1], c = model[2], d = model[3];
    switch (style.scaleFlags & 6) {
    case kLineNoVerticalScale: return a + c;
    case kLineNoHorizontalScale: return d + b;
    case 6: return 0.05f * static_cast<float>(factor);
    default: return 0.5f * std::sqrt(2.0f * ((a + c) * (a + c) + (d + b) * (d + b)));
    }
}

}  // namespace

float GpuRenderer::strokeHalfWidth(const float model[4], int32_t factor, const GpuLineStyle& style) {
    // Never thinner than one device pixel. With factor 4, width 20 and scale 0.1 the half width
    // would be 1 and is raised to 2.
    return std::max(0.5f * style.width * strokeScale(model, factor, style), 0.5f * static_cast<float>(factor));
}

void GpuRenderer::setStrokeUniforms(const float model[8], int32_t factor, int32_t strokeKind,
                                    const GpuLineStyle& style) {
    float a = model[0], b = model[1], c = model[2], d = model[3];
    float det = a * d - b * c;
    // The inverse of the model's 2x2 part, in the same a, b, c, d order.
    const float normal[4] = {d / det, -b / det, -c / det, a / det};
    if (strokeKind >= kStrokeExtruded) {
        currentProgram_->setUniform4fv(glsl::kNormalMatrix, normal, 1);
        currentProgram_->setUniform1f(glsl::kHalfStrokeWidth, strokeHalfWidth(model, factor, style));
    } else if (strokeKind == kStrokeWideLines) {
        float s = strokeScale(model, factor, style);
        // GL takes line widths in pixels, hence the division: width 40 at scale 0.2 and factor 4
        // gives 2. This is context state and not a uniform, so it outlasts the program.
        glLineWidth(std::max(1.0f, s * style.width / static_cast<float>(factor)));
    }
}

bool GpuRenderer::smoothsBitmap(const BitmapPaint& paint) const {
    // A paint that follows the quality setting is smoothed only while contentSmoothing_ is on; any
    // other paint decides for itself.
    return paint.smooth && (!paint.followsQuality || contentSmoothing_);
}

// Sends the colour, YUV and texture-matrix uniforms and then binds the image to unit 0, returning
// what bind reports. It may store the computed matrix in the paint, which is why the paint is not
// const.
bool GpuRenderer::setImagePaintUniforms(BitmapPaint& paint, const SCXFORM* transform, const float model[8],
                                        PaintSpace space, bool wrapsInProgram) {
    bool world = space == PaintSpace::World;
    GpuTextureSource* image = paint.image;
    if (!image)
        return false;
    if (transform)
        setColorTransformUniforms(*transform);
    float tw = static_cast<float>(image->width()), th = static_cast<float>(image->height());
    uint32_t f = image->sourceFlags();
    // A padded texture is sampled short of its padding. The program that
    // wraps by itself reduces the coordinates within the bitmap's texels and
    // needs them unscaled (so the matrix cached for the other programs is
    // not its own).
    bool padded = f & kSourceSmallerThanTexture;
    bool unscaled = padded && wrapsInProgram;
    auto insideAllocated = [&](float m[16]) {
        if (!padded || unscaled)
            return;
        // Coordinate 1 ends up half a texel short of the allocated edge: 100 allocated at a width
        // of 128 gives 99.5 / 128 = 0.777. Only the first two rows are scaled, so this applies
        // after the rest of the matrix.
        float sx = (static_cast<float>(image->allocatedWidth()) - 0.5f) / tw;
        float sy = (static_cast<float>(image->allocatedHeight()) - 0.5f) / th;
        for (int col = 0; col < 4; ++col) {
            m[col * 4 + 0] *= sx;
            m[col * 4 + 1] *= sy;
        }
    };
    int32_t lod = 0;
    float textureMatrix[16];
    // A paint with its own 4x4 matrix is used as given, with lod 0. The scaling works on a copy,
    // so the paint's matrix is not scaled again on the next draw.
    if (paint.hasMatrix4x4 || paint.hasFilterMatrix4x4) {
        std::memcpy(textureMatrix, paint.matrix4x4, sizeof textureMatrix);
        insideAllocated(textureMatrix);
    } else {
        if (f & kSourceMipmapped) {
            float a = model[0], b = model[1], c = model[2], d = model[3];
            const FloatMatrix& p = paint.matrix;
            float s = std::max((p.a * a + p.c * b) * (p.a * a + p.c * b), (p.b * a + p.d * b) * (p.b * a + p.d * b)) +
                      std::max((p.a * c + p.c * d) * (p.a * c + p.c * d), (p.b * c + p.d * d) * (p.b * c + p.d * d));
            int32_t bits;
            std::memcpy(&bits, &s, sizeof bits);
            // Takes log2 from the exponent bits: 0x3f800000 is the float 1.0, and shifting by 24
            // rather than 23 halves the exponent, as s is a squared scale. With unit matrices s is
            // 2, and antiAliasShift_ 2 gives 0x01800000 >> 24 = 1. An enlarged bitmap can give a
            // negative lod.
            lod = ((antiAliasShift_ << 24) - (bits & 0x7fffffff) + 0x3f800000) >> 24;
        }
        if (f & (kSourceYuvOpaque | kSourceYuvAlpha)) {
            YuvConstants yuv = yuvConstantsOf(f);
            currentProgram_->setUniform3fv(glsl::kYuvOffset, yuv.offset, 1);
            currentProgram_->setUniformMatrix3fv(glsl::kYuvToRgb, yuv.matrix, 1);
        }
        // The cached matrix depends on the paint and its image only. A world-space matrix includes
        // the model, which changes between draws, so it is neither read from the cache nor stored
        // there.
        if (!world && paint.matrix4x4Cached && !unscaled) {
            std::memcpy(textureMatrix, paint.matrix4x4, sizeof textureMatrix);
        } else {
            FloatMatrix m = paint.matrix;
            // Makes the matrix map the unit square onto the bitmap, so that its inverse yields 0
            // to 1 coordinates: width 64 at scale 2 gives 128, and x = 64 becomes 0.5.
            m.a *= tw, m.b *= tw, m.c *= th, m.d *= th;
            if (world) {
                float m4[16], composed[16];
                matrix4Of(m.a, m.b, m.c, m.d, m.tx, m.ty, m4);
                composeMatrix4(model, m4, composed);
                invertMatrix4x2D(composed, textureMatrix);
            } else {
                invertFloatMatrix(m);
                matrix4Of(m.a, m.b, m.c, m.d, m.tx, m.ty, textureMatrix);
            }
            insideAllocated(textureMatrix);
            if (!world && !unscaled)
                paint.cacheMatrix4x4(textureMatrix);
        }
    }
    currentProgram_->setUniformMatrix4fv(glsl::kTextureMatrix, textureMatrix, 1);
    if (wrapsInProgram) {
        // The bitmap's texels, and the texture's: a padded texture holds the
        // bitmap in its allocated corner, any other is the bitmap (scaled
        // when it is larger than the device allows).
        float bw = static_cast<float>(image->allocatedWidth()), bh = static_cast<float>(image->allocatedHeight());
        const float texels[4] = {bw, bh, 1.0f / (padded ? tw : bw), 1.0f / (padded ? th : bh)};
        currentProgram_->setUniform4fv(glsl::kWrapTexels, texels, 1);
        // The program blends the neighbouring texels itself, so the texture must hand them over
        // unfiltered.
        return image->bind(this, 0, lod, kFilterNearest);
    }
    return image->bind(this, 0, lod, smoothsBitmap(paint) ? kFilterLinear : kFilterNearest);
}

void GpuRenderer::setTextureMatrix(const FloatMatrix& m, const float model[8], PaintSpace space,
                                   uint32_t gradientType) {
    bool linear = gradientType == kGradientLinear;
    bool radial = !linear;
    float m4[16], t[16];
    matrix4Of(m.a, m.b, m.c, m.d, m.tx, m.ty, m4);
    if (space == PaintSpace::World)
        composeMatrix4(model, m4, t);
    else
        std::memcpy(t, m4, sizeof t);
    // Without rotation or skew, a zero scale would make invertMatrix4x2D fall back to the
    // identity. A linear gradient varies along x only, so any y scale will do; a radial one gets a
    // tiny extent instead, which keeps the matrix invertible.
    if (t[4] == 0.0f || t[1] == 0.0f) {
        if (linear && t[5] == 0.0f)
            t[5] = 1.0f;
        if (radial) {
            if (t[0] == 0.0f)
                t[0] = 1e-6f;
            if (t[5] == 0.0f)
                t[5] = 1e-6f;
        }
    }
    float inverse[16];
    invertMatrix4x2D(t, inverse);
    currentProgram_->setUniformMatrix4fv(glsl::kTextureMatrix, inverse, 1);
}

void GpuRenderer::setGradientUniforms(const GradientPaint& paint, const SCXFORM* transform, const float model[8],
                                      PaintSpace space) {
    if (paint.gradientType == kGradientFocal) {
        float focal = paint.focalPoint;
        currentProgram_->setUniform1f(glsl::kFocal, focal);
        // Computed once here instead of per pixel; a focal point of 0.5 gives 0.75.
        currentProgram_->setUniform1f(glsl::kFocalDenominator, 1.0f - focal * focal);
    }
    setTextureMatrix(paint.matrix, model, space, paint.gradientType);
    // The colour transform goes into the ramp's colours, so no colour-transform uniforms are sent
    // for gradients.
    GradientRampTexture* ramp = findGradientRamp(paint, transform);
    ramp->bind(this, 0, 0, kFilterLinear);
    GLint wrap = paint.spread == kSpreadRepeat ? GL_REPEAT : (paint.spread == kSpreadReflect ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE);
    // Must follow the bind, because glTexParameteri acts on the texture that is bound at that
    // moment.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

}  // namespace tuvo
