// The road by which the display list reaches the screen when the stage
// renders on the GPU. The window display makes one renderer; the display
// list drives it in a fixed order every screen update:
//
//   setAntiAliasFactor, beginFrame (false: draw nothing, no endFrame),
//   per object: clip and mask operations, setBlendMode, one program
//   operation (beginPaint, ...), one or more draw calls; endFrame.
//
// The renderer never decides what to draw: it is a state machine over one GL
// context. It generates GLSL programs from feature bits and caches them,
// sets uniforms, realises blend modes, issues draws through a cache of
// vertex-attribute state, keeps clipping, masks and clears on the stencil
// and depth buffers, and owns textures and buffer objects. Everything runs
// on the main thread with the display's GL state lock held for a frame.
#pragma once

#include <cstdint>

#include "player/base/ColorTransform.h"
#include "player/base/geom/BlendMode.h"
#include "player/base/geom/SRECT.h"
#include "player/render/gl/GpuResource.h"
#include "player/render/gl/RenderArray.h"
#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/gpu/ProgramKey.h"
#include "player/render/gpu/TriangleBatch.h"

namespace tuvo {

class GlDisplaySurface;
class GlyphAtlasManager;
class GpuPlayerLink;
class GpuTarget;
class GpuTextureSource;
class GpuVertexBuffer;
class OffscreenTarget;
class RasterShader;
class GradientRampTexture;
class ShaderProgram;
struct LayerStack;
struct RenderState;
struct Scale9Mapping;

// Holders of textures registered with the renderer: told to drop their GL
// objects when the renderer releases its resources.
class GpuTextureHolder {
public:
    virtual ~GpuTextureHolder() = default;
    // renderer is null while the renderer itself is being destroyed.
    virtual void releaseTexture(GpuRenderer* renderer) = 0;
};

// The inner rectangle and eleven matrices of a scale-9 grid: nine slices in
// row order from the top left, slice-to-root and object-to-grid.
struct Scale9Grid {
    SRECT inner;
    SMATRIX matrices[11];

    // The grid of the mapping the display walk draws a node through: its
    // cells as the slices, its outer matrix to the root, its inner matrix
    // (the node's own, for a shape inside the grid's object) into the grid.
    static Scale9Grid of(const Scale9Mapping& mapping);
    // A point (twips of the object) as the scale-9 program moves a vertex:
    // the composite matrix, the slice that holds it (at or past an inner
    // edge counts as past it), slice-to-root.
    SPOINT mapPoint(SPOINT p) const;
};

// Stencil modes of a stencil-then-cover fill.
enum StencilMode : int32_t {
    kStencilNone = 0,
    kStencilClear = 1,
    kStencilFill = 2,
    kStencilCover = 3,
};

class GpuRenderer : public GpuResourceHost {
public:
    enum class KeepDepthStencil : uint8_t { No, Yes };
    enum class ForceScissor : uint8_t { No, Yes };
    enum class Hairline : uint8_t { No, Yes };
    enum class Flip : uint8_t { No, Yes };

    explicit GpuRenderer(GlDisplaySurface* surface);
    ~GpuRenderer() override;

    GlDisplaySurface* surface() const { return surface_; }
    GpuPlayerLink* player() const;
    GpuResourceHost* ownerInterface() { return this; }

    // Outside a frame makes the display's context current.
    void ensureContext();
    // Builds the pixel-format table and reads the maximum texture size.
    bool initialize();
    // Batched triangles were placed for the view they were given in: a
    // change of orientation sends them first.
    void setFlipped(bool flipped) {
        if ((flipped ? 1 : 0) != flipped_)
            flushBatch();
        flipped_ = flipped ? 1 : 0;
    }
    bool isFlipped() const { return flipped_ != 0; }

    // Frames.
    bool beginFrame(GpuTarget* target, const SRECT& rect, KeepDepthStencil keep);
    bool beginFrame(GpuTarget* target, const SRECT* rects, int32_t count, uint32_t clearArgb);
    void endFrame();
    void resetState();
    bool inFrame() const { return inFrame_ != 0; }
    int32_t dirtyRectCount() const { return dirtyRectCount_; }
    const SRECT* dirtyRects() const { return dirtyRects_; }

    void setAntiAliasFactor(int32_t factor);
    // Whether content bitmap fills (BitmapPaint::followsQuality) may be
    // smoothed: the stage's quality, set for each frame; on otherwise.
    void setContentSmoothing(bool on) { contentSmoothing_ = on; }
    // Whether smoothed content bitmap fills shrunk on the stage average the
    // texels under each pixel (the best qualities), as the software stage
    // does, rather than reading them bilinear; set for each frame, off
    // otherwise.
    void setContentAreaSampling(bool on) { contentAreaSampling_ = on; }
    int32_t antiAliasFactor() const { return antiAliasFactor_; }
    int32_t qualityLevel() const { return qualityLevel_; }
    int32_t antiAliasShift() const { return antiAliasShift_; }
    void clampToMaxTextureSize(int32_t& width, int32_t& height) const;

    // The target stack.
    bool pushTarget(GpuTarget* target);
    GpuTarget* popTarget();
    GpuTarget* topTarget() const { return targetStack_.empty() ? nullptr : targetStack_[targetStack_.size() - 1]; }

    // Clipping, masks and clears.
    SRECT mapRect(const SRECT& rect) const;
    void pushScissor(const SRECT& rect, ForceScissor force);
    void pushClipRect(const SRECT& rect) { pushScissor(rect, ForceScissor::No); }
    void popClipRect();
    void beginMask(const SRECT& bounds);
    void endMaskContent();
    void popMask();
    // A clip rectangle in object space under matrix (device space when
    // null); popMask undoes it.
    void pushRectMask(const SRECT& rect, const SMATRIX* matrix);
    // Stencil-then-cover fill of a complex shape: clear the free bits over
    // the area, draw the triangles, draw the cover with the paint, end.
    void beginStencilClear(int32_t rule);
    void beginStencilFill();
    void beginStencilCover();
    void endStencilFill();
    void push3DLayer();
    void pop3DLayer();
    void clear(const SRECT* rect, uint32_t argb);
    void requestDepthClear(const SRECT* rect, uint8_t flag);
    void requestStencilClear(const SRECT* rect, uint32_t mask);
    void flushClears();
    void performClear(GpuTarget* target, uint32_t bits);
    void applyDepthStencilState(GpuTarget* target);
    bool isWritingMask() const { return writingMask_ != 0; }
    int32_t maskDepth() const { return maskDepth_; }
    int32_t stencilMode() const { return stencilMode_; }
    int32_t stencilRule() const { return stencilRule_; }

    // Blend modes.
    static int32_t resolveBlendMode(const LayerStack* stack, int32_t requested);
    void setBlendMode(const LayerStack* stack, int32_t requested) { blendMode_ = resolveBlendMode(stack, requested); }
    bool blendNeedsLayer(const LayerStack* stack, int32_t requested, bool force) const;
    void applyBlend(int32_t mode);
    int32_t blendStateId() const { return blendStateId_; }

    // Layers: an off-screen target over the top target's clip (cut by rect
    // when given), cleared to transparent; popLayer composites it with a
    // blend mode (false when nothing was drawn into it). In the "shader"
    // mode the shader's kernel blends the layer onto what lies under it;
    // without a shader, or where the pixels cannot be read, the layer goes
    // over them as in the normal mode.
    bool pushLayer(const SRECT* rect);
    bool popLayer(int32_t mode, RasterShader* shader = nullptr);
    // kind: OffscreenKind. The best size fit of the kind's pool, or a new one.
    OffscreenTarget* acquireOffscreenTarget(int32_t kind, int32_t width, int32_t height);
    void returnOffscreenTarget(int32_t kind, OffscreenTarget* target);
    uint32_t pooledTargets(int32_t kind) const;

    // Textured quads (drawn with drawUnitQuad / drawTriangles4) and the
    // per-vertex colour paint of glyph runs (drawn with drawColoredTriangles).
    bool beginTexturedQuad(GpuTextureSource* source, const SRECT& sourceRect, const SRECT& destinationRect,
                           const RenderState* state, int32_t mode);
    bool beginOffsetTexturedQuad(GpuTextureSource* source, const SRECT& sourceRect, const RenderState* state,
                                 int32_t mode);
    // TexelColor::Alpha: the vertex colour over the texel's alpha (glyphs);
    // TexelColor::Whole: the texel's colour times the vertex alpha (images).
    // A null source: solid vertex colours, no texture. BlendUse::Opaque
    // says every colour is opaque: in the normal modes nothing blends.
    enum class TexelColor : uint8_t { Alpha, Whole };
    enum class BlendUse : uint8_t { AsMode, Opaque };
    bool beginVertexColorPaint(const RenderState& state, GpuTextureSource* source,
                               TexelColor texel = TexelColor::Alpha, BlendUse blend = BlendUse::AsMode);

    // Paint selection: the program of a paint with its uniforms and the
    // blend state. False when nothing is to be drawn.
    bool beginPaint(const RenderState& state, const Scale9Grid* grid, int32_t strokeKind, const GpuPaint* paint,
                    const GpuLineStyle* lineStyle, int32_t blendMode, const SMATRIX* mapping);
    void setViewTransform(int32_t factor);
    // Whether the model uniforms are set too, or only `model` is filled
    // (the nine-slice path, whose uniforms come from the grid).
    enum class ModelUniforms : uint8_t { Set, Skip };
    void setModelTransform(float model[8], const SMATRIX& matrix, ModelUniforms uniforms);
    void setSolidColor(uint32_t argb);
    void setColorTransformUniforms(const SCXFORM& transform);
    void setScale9Uniforms(const Scale9Grid& grid, const SMATRIX* mapping);
    void setStrokeUniforms(const float model[8], int32_t factor, int32_t strokeKind, const GpuLineStyle& style);
    // Half the width of an extruded stroke in world units under the 2D
    // part of a model matrix (a, b, c, d), at least half a device pixel.
    static float strokeHalfWidth(const float model[4], int32_t factor, const GpuLineStyle& style);
    // The space of the positions a paint's texture matrix maps: the shape's
    // own (the vertex program applies the model), or world units, where
    // nine-slice grids and extruded strokes place their vertices themselves
    // and the model is folded into the texture matrix.
    enum class PaintSpace : uint8_t { Local, World };
    // wrapsInProgram: the program blends across the wrap itself
    // (kProgramWrapBilinear), so the texture is sampled nearest.
    bool setImagePaintUniforms(BitmapPaint& paint, const SCXFORM* transform, const float model[8], PaintSpace space,
                               bool wrapsInProgram = false);
    // Whether a bitmap paint is drawn smoothed: its own flag, and for
    // content bitmaps the stage's quality.
    bool smoothsBitmap(const BitmapPaint& paint) const;
    // The footprint box of one device pixel of `paint` drawn under `matrix`
    // (the corner relative to the texel under the pixel's centre, then the
    // size; texels), when a step of the pixel crosses more than one texel.
    bool areaFootprint(const BitmapPaint& paint, const SMATRIX& matrix, float box[4]) const;
    void setGradientUniforms(const GradientPaint& paint, const SCXFORM* transform, const float model[8],
                             PaintSpace space);
    // gradientType: a GradientType.
    void setTextureMatrix(const FloatMatrix& m, const float model[8], PaintSpace space, uint32_t gradientType);

    // Draw calls (positions in world units: device pixels times the
    // anti-alias factor).
    bool fillRect(float x0, float y0, float x1, float y1);
    bool drawIndexedTriangles(const float* positions, const float* normals, const uint16_t* indices, int32_t count);
    bool strokeRect(Hairline hairline, float x0, float y0, float x1, float y1);
    bool drawLine(const float p0[2], const float p1[2], Hairline hairline);
    bool drawIndexedLines(const float* positions, const uint16_t* indices, int32_t count);
    // Colours are four bytes B, G, R, A a vertex (null: none).
    bool drawColoredTriangles(const float* positions, const float* texCoords, const uint32_t* colors,
                              const uint16_t* indices, int32_t count);
    // Records of five floats (x, y, u, v, t); culling 0 none, positive
    // back faces, negative front faces.
    bool drawTriangles3D(const float* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount,
                         int32_t culling);
    bool drawTriangles4(const float* vertices, int32_t count);
    bool drawUnitQuad();
    // May join the batch: the source object and its pixels must stay as
    // they are until the batch goes out (flushBatch, or any other
    // operation that reaches GL).
    bool drawImageRect(GpuTextureSource* source, const RenderState& state, int32_t scale, Flip flip);
    // A textured convex polygon of 3 to 16 points under a 4x4 texture matrix.
    bool fillPolygon(GpuTextureSource* source, const RenderState& state, int32_t count, const float* points,
                     const float m4[16]);
    bool drawBuffers(GpuVertexBuffer* positions, GpuVertexBuffer* normals, GpuVertexBuffer* ids,
                     GpuVertexBuffer* indices);
    bool fillSolidRect(const SRECT& rect, uint32_t argb);

    // Batches: triangles (world units) with straight A R G B vertex
    // colours, sampled from source (null: solid) under the current blend
    // mode. They are drawn when anything else is about to reach GL, at the
    // latest at the end of the frame. False when nothing can be drawn.
    bool batchTriangles(GpuTextureSource* source, const float* positions, const float* texCoords,
                        const uint32_t* colors, uint32_t color, const uint16_t* indices, int32_t vertexCount,
                        int32_t indexCount, TexelColor texel = TexelColor::Alpha);
    void flushBatch();
    // Whether a draw with this state can join a batch: no layers, no blend
    // mode beyond normal, not inside a mask, a stencil fill or a 3D layer.
    bool canBatch(const RenderState& state) const;
    uint64_t batchedDraws() const { return batchedDraws_; }

    // Programs.
    ShaderProgram* findProgram(const ProgramKey& key) const;
    bool addProgram(ShaderProgram* program, const ProgramKey& key);
    ShaderProgram* buildProgram(const ProgramKey& key);
    uint32_t programCount() const { return programCount_; }
    uint32_t programBucketCount() const { return bucketCount_; }
    ShaderProgram* currentProgram() const { return currentProgram_; }
    // Programs made outside the generator (the filters') are used through
    // these, so that the renderer's idea of the current program stays true.
    void makeProgramCurrent(ShaderProgram* program);
    void forgetCurrentProgram() { currentProgram_ = nullptr; }
    // Filters draw whole quads into their own targets, outside the clip.
    void clearNothingVisible() { nothingVisible_ = 0; }
    // The ramp texture of a gradient under a colour transform; never null.
    GradientRampTexture* findGradientRamp(const GradientPaint& gradient, const SCXFORM* transform);
    GradientRampTexture* rampSlot(uint32_t slot) const { return gradientRamps_[slot]; }

    // Textures and buffers.
    GpuTexture* createTexture(const void* owner) { return new GpuTexture(owner); }
    void registerTexture(GpuTextureHolder* holder);
    void unregisterTexture(GpuTextureHolder* holder);
    bool isTextureRegistered(GpuTextureHolder* holder) const;
    const PixelFormatEntry& pixelFormat(uint32_t index) const { return pixelFormats_[index < 17 ? index : 16]; }
    bool formatNeedsSwizzle(uint32_t index) const { return pixelFormat(index).swizzle != 0; }
    GpuVertexBuffer* createVertexBuffer();
    void releaseVertexBuffer(GpuVertexBuffer* buffer);
    void keepBufferName(uint32_t name) { freeBufferNames_.push(name); }
    uint32_t keptBufferNames() const { return freeBufferNames_.size(); }
    // Loads of vertex or index data into GPU buffers so far (tests count
    // them: a mesh drawn at a steady scale loads nothing).
    uint64_t bufferUploads() const { return bufferUploads_; }
    void countBufferUpload() { ++bufferUploads_; }
    // The GL errors pending after an upload, drained; the last code, 0 when
    // none. GL_OUT_OF_MEMORY also runs the player's GPU-failure reaction.
    uint32_t drainUploadErrors();
    // Where drainUploadErrors reads codes from (glGetError when null); a
    // test seam for errors llvmpipe never raises.
    void setGlErrorSource(uint32_t (*source)()) { glErrorSource_ = source; }

    // The glyph atlases of this renderer, made on first use.
    GlyphAtlasManager* glyphAtlas();
    GlyphAtlasManager* glyphAtlasIfMade() const { return glyphAtlas_; }

    // Drops every GL object (context loss, display teardown); the renderer
    // rebuilds programs, ramps and buffers on demand afterwards.
    void releaseResources();

    int32_t gpuVendor() const;
    int32_t maxTextureSize() const { return maxTextureSize_; }
    bool hasUnpackRowLength() const { return hasUnpackRowLength_ != 0; }
    bool nothingVisible() const { return nothingVisible_ != 0; }
    // The GL draw calls issued so far (benchmarks and tests read it).
    uint64_t drawCalls() const { return drawCalls_; }
    uint64_t blendCalls() const { return blendCalls_; }

private:
    struct AttributeState {
        const void* pointer;
        int32_t size;
        int32_t stride;
        uint32_t type;
        uint8_t normalized;
        uint8_t enabled;
    };
    struct ProgramNode {
        ShaderProgram* program;
        ProgramKey key;
        ProgramNode* next;
    };

    bool beginFrameWith(GpuTarget* target, const SRECT* rects, int32_t count, KeepDepthStencil keep,
                        const uint32_t* clearArgb);
    void setAttribute(int32_t index, int32_t size, uint32_t type, bool normalized, int32_t stride, const void* pointer);
    void disableAttribute(int32_t index);
    void emptyAttributeCache();
    void recordClearRect(SRECT& out);
    void allocateMaskLevel(GpuTarget* top);
    void releaseOffscreenTargets();
    bool copyDestination(const SRECT& rect);
    bool shadeLayer(OffscreenTarget* layer, const SRECT& clip, const SRECT& destination, RasterShader* shader);
    // Resolves a rectangle (GL rows) of the bound multisampled framebuffer
    // and copies it into the destination copy at texel (0, 0).
    bool resolveDestination(int32_t x, int32_t y, int32_t w, int32_t h);
    bool beginDestinationQuad(GpuTextureSource* source, const SRECT& sr, const SRECT& dr, int32_t mode);
    bool setQuadProgram(uint32_t kindWord, uint16_t flags, const RenderState* state, int32_t mode, int32_t& blendByte);
    void setQuadTransforms(const SRECT& model);
    void quadTextureMatrix(GpuTextureSource* source, const SRECT& sr, float m[16]) const;
    bool useProgram(const ProgramKey& key);
    static uint32_t bucketOf(uint32_t hash, uint32_t bucketCount);
    void growProgramBuckets();
    void emptyProgramCache();
    void releaseGradientRamps();
    void buildPixelFormatTable();

    GlDisplaySurface* surface_;
    RenderArray<GpuTarget*> targetStack_;
    int32_t dirtyRectCount_ = 0;
    SRECT dirtyRects_[3] = {};
    uint8_t inFrame_ = 0;
    uint8_t flipped_ = 0;
    uint8_t releasing_ = 0;
    uint8_t nothingVisible_ = 0;
    uint8_t blendEnabled_ = 0;
    uint8_t in3DLayer_ = 0;
    uint8_t writingMask_ = 0;
    uint8_t rectStencilDrawing_ = 0;
    int32_t stencilMode_ = kStencilNone;
    int32_t stencilRule_ = 0;
    uint8_t hasUnpackRowLength_ = 0;
    uint8_t hasFramebufferFetch_ = 0;
    uint8_t hasCoverageSample_ = 0;
    uint8_t rectStencilActive_ = 0;
    int32_t maskDepth_ = 0;
    uint32_t maskBit_ = 0;
    uint32_t maskBitsUsed_ = 0;
    int32_t stencilBits_ = 8;
    uint32_t stencilWriteMask_ = 255;
    int32_t blendStateId_ = -1;
    int32_t blendMode_ = kBlendNormal;
    int32_t antiAliasFactor_ = 1;
    bool contentSmoothing_ = true;
    bool contentAreaSampling_ = false;
    int32_t qualityLevel_ = 0;
    int32_t antiAliasShift_ = 0;
    ShaderProgram* currentProgram_ = nullptr;
    ProgramNode** buckets_ = nullptr;
    uint32_t bucketCount_ = 0;
    uint32_t programCount_ = 0;
    int32_t maxTextureSize_ = 0;
    AttributeState attributeCache_[6] = {};
    RenderArray<GpuTextureHolder*> textures_;
    RenderArray<GpuVertexBuffer*> vertexBuffers_;
    GradientRampTexture* gradientRamps_[512] = {};
    SCXFORM identityColorTransform_;
    SolidColorPaint scratchPaint_;
    PixelFormatEntry pixelFormats_[17] = {};
    RenderArray<uint32_t> freeBufferNames_;
    RenderArray<OffscreenTarget*> layerPool_;
    RenderArray<OffscreenTarget*> copyPool_;
    // The destination rectangle read by layer composites without
    // framebuffer fetch (texture unit 1).
    uint32_t destinationCopy_ = 0;
    // A single-sample buffer a multisampled destination is resolved into
    // before its copy (it only grows).
    uint32_t resolveFramebuffer_ = 0;
    uint32_t resolveRenderbuffer_ = 0;
    int32_t resolveWidth_ = 0;
    int32_t resolveHeight_ = 0;
    int32_t destinationCopyWidth_ = 0;
    int32_t destinationCopyHeight_ = 0;
    uint64_t drawCalls_ = 0;
    uint64_t blendCalls_ = 0;
    uint64_t bufferUploads_ = 0;
    uint32_t (*glErrorSource_)() = nullptr;
    TriangleBatch batch_;
    uint8_t flushingBatch_ = 0;
    uint64_t batchedDraws_ = 0;
    // One white texel: what solid batches sample.
    GlyphAtlasManager* glyphAtlas_ = nullptr;
};

// Blend modes whose layer composite reads the destination when the program
// cannot fetch it.
bool blendNeedsDestination(int32_t mode);

// The 2D model matrix applied after a 4x4 matrix (column-major).
void composeMatrix4(const float model[8], const float m4[16], float out[16]);
// The inverse of the 2D affine part of a 4x4 matrix; the identity when it
// cannot be inverted.
void invertMatrix4x2D(const float in[16], float out[16]);

}  // namespace tuvo
