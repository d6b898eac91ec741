// The paint of the software rasterizer. Every fill style and line style of a
// shape, every text run, clip and bitmap draw becomes one RasterFill that the
// owner attaches to its edges and adds to a RasterContext. A fill has a kind,
// kind data, a premultiplied colour and three span procedures that
// RasterFill::build chooses for the target it is about to paint; the scan
// converter calls them for every run where the fill is on top.
//
// Life of a fill: a setter -> build (per paint, per context) -> the scan
// converter uses the procedures -> releaseData after painting or when the
// style changes. A built fill is not rebuilt until releaseData runs. Paint
// threads work on per-thread clones kept in the fill's clone slots, which
// the first paint thread to need one makes in its arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "player/base/ColorTransform.h"
#include "player/base/geom/PaintStyle.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"
#include "player/render/raster/GradientRamp.h"
#include "player/render/raster/RasterTypes.h"

namespace tuvo {

class RasterArena;
class RasterBitmap;
class RasterGlyphSource;
class RasterPlayerLink;
class RasterShader;
class RasterShaderInstance;
struct RasterLayerStack;

// Per-channel lookup tables of a colour transform applied to span pixels.
struct ColorTransformTables {
    enum Mode : uint8_t {
        kLookup = 0,      // straight lookups
        kPremultiplied = 1,  // un-premultiply, look up, re-premultiply
        kAlphaFade = 3,   // the alpha multiplier alone scales all four lanes
    };
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    uint8_t alpha[256];
    uint8_t mode;
    int16_t blueMultiplier, greenMultiplier, redMultiplier, alphaMultiplier;
    int16_t blueOffset, greenOffset, redOffset, alphaOffset;
};

// table[i] = clamp((offset * 256 + multiplier * i) >> 8, 0, 255).
void makeChannelTable(int32_t multiplier, int32_t offset, uint8_t* table);
// Fills the four tables (mode 1) or, for an alpha-only fade, records the
// multiplier (mode 3); alpha entry 0 stays 0.
void fillColorTransformTables(const SCXFORM& transform, ColorTransformTables* out);
void applyColorTables(const ColorTransformTables* tables, SpanPixel* span, int32_t count);
// Source over destination per pixel for premultiplied spans.
void compositeSpanOver(const SpanPixel* src, SpanPixel* dst, int32_t count);
// Each lane offset + (lane * multiplier >> 8) as a signed 16-bit value (or
// offset + lane without multipliers), clamped to 0..255.
void applyTransformToSpan(const SCXFORM& transform, SpanPixel* span, int32_t count);

// The bounds of the edges drawn with a bitmap or gradient fill: the edge
// builder unites each curve's bounds into the first.
struct FillEdgeBounds {
    SRECT edges;
    SRECT extra;
};

// Bitmap flags word.
enum BitmapFillFlags : uint32_t {
    kBitmapClamp = 0x1,          // clamp instead of repeat
    kBitmapNoSmoothing = 0x2,    // the caller's smoothing flag was clear
    kBitmapFlagAlways = 0x40,
};
// Build flags of bitmap, perspective and shader fills.
enum BitmapBuildFlags : uint8_t {
    kBuildBilinear = 0x1,
    kBuildHalfPixel = 0x2,   // SWF 8 and later: sample at pixel centres
    kBuildHighQuality = 0x4,
};

struct BitmapFetchState;
// Fetches count pixels from a position (16.16 texels, updated past the
// last) into the output: target-format pixels or span pixels.
using BitmapFetchProc = void (*)(const BitmapFetchState& state, int32_t* x, int32_t* y, int32_t count, void* out);

struct BitmapFillData {
    uint32_t flags;        // BitmapFillFlags
    uint8_t buildFlags;    // BitmapBuildFlags
    uint8_t mipLevel;
    uint8_t hasTransform;  // transform holds a colour transform
    uint8_t referenced;    // the bitmap is pinned for the paint
    RasterBitmap* bitmap;  // the fill's bitmap
    SMATRIX matrix;        // the fill's bitmap matrix
    // Maps a target position (16.16 pixels) to a 16.16 texel position; the
    // owner (display list) computes it. Translation overrides: 0 keeps the
    // matrix's own.
    SMATRIX texelMatrix;
    int32_t overrideX, overrideY;
    // The mapping build made for the mip level in use (the texel matrix and
    // overrides halved per level).
    SMATRIX sampleMatrix;
    int32_t sampleOverrideX, sampleOverrideY;
    SCXFORM transform;
    ColorTransformTables* tables;  // null: no colour transform to apply
    BitmapFetchProc fetch;         // into span pixels
    BitmapFetchProc direct;        // into target pixels, or null
    RasterBitmap* sampling;        // the mip level being read
    int32_t a, b, c, d;            // texel steps per target pixel and row (16.16)
    int32_t offsetX, offsetY;      // sampling offsets (16.16)
    RasterContext* context;
    FillEdgeBounds* bounds;
};

// A gradient fill's mode byte: bits 0-1 the interpolation, bits 2-3 the
// spread (a GradientSpread).
constexpr uint8_t gradientMode(uint8_t spread, uint8_t interpolation) {
    return static_cast<uint8_t>((spread & 3) << 2 | (interpolation & 3));
}
constexpr uint8_t gradientModeSpread(uint8_t mode) { return static_cast<uint8_t>((mode >> 2) & 3); }

struct GradientFillData {
    RasterPlayerLink* player;
    uint8_t selector;   // GradientType; focal also for radial gradients with reflect or repeat spread
    uint8_t mode;       // bits 0-1 interpolation, bits 2-3 spread
    int16_t focal;      // focal ratio in 1/256, sign-extended from 9 bits
    // Maps (x * 256, row * 256) in target pixels to gradient space, where
    // -2^22 .. 2^22 spans ratio 0 .. 256.
    SMATRIX matrix;
    GradientRecord record;
    const uint32_t* ramp;  // 257 words A<<24 | R<<16 | G<<8 | B, premultiplied
    float* rampF;          // 257 x red, green, blue, alpha, factors above 4 only
    FillEdgeBounds* bounds;
};

struct PerspectiveFillData {
    RasterBitmap* bitmap;
    uint32_t flags;       // BitmapFillFlags
    uint8_t buildFlags;   // BitmapBuildFlags
    uint8_t hasTransform;
    uint8_t referenced;
    SCXFORM transform;
    ColorTransformTables* tables;
    RasterFill* fill;
    RasterContext* context;
    // (u, v, w) of a target pixel (x, y): row k of the mapping gives
    // m[k][2] + m[k][0] x + m[k][1] y. In clamp mode u/w and v/w are 16.16
    // texels; in repeat mode 16-bit fractions of the bitmap's size.
    float m[3][3];
    // Clamp mode: the largest 16.16 coordinates; repeat mode: the bitmap's
    // width and height.
    int32_t boundX, boundY;
    int32_t offsetX, offsetY;
    BitmapFetchProc fetch;  // rows of a bitmap one texel high
};

struct ShaderFillData {
    RasterShader* shader;
    SMATRIX matrix;     // target position (16.16 pixels) to shader coordinates (16.16)
    int32_t a, b, c, d;
    int32_t offsetX, offsetY;
    uint8_t hasTransform;
    SCXFORM transform;
    ColorTransformTables* tables;
};

// The clip chain word of a fill: none, the empty chain, or the first clip
// fill of a chain linked through the clip fills' own words and ended by the
// empty-chain value.
constexpr uintptr_t kNoClipChain = 0;
constexpr uintptr_t kEmptyClipChain = 1;

enum class CloneSlots : uint8_t { With, Without };

class RasterFill {
public:
    explicit RasterFill(CloneSlots slots = CloneSlots::With);
    // A fill made on its own starts a cache line, so that the fields the
    // scan reads at every edge crossing (its first 64 bytes) lie on one.
    // Where the heap exists it takes one of FixedMalloc's 192-byte items,
    // which start 64 bytes into their page and follow each other without a
    // gap (21 to a page); otherwise an aligned block of malloc's, which
    // leaves slack on either side. The type itself asks for no alignment:
    // clones live in arenas.
    static void* operator new(size_t size);
    // Frees the storage where it came from (the fill says which).
    static void operator delete(RasterFill* fill, std::destroying_delete_t);
    // The storage of a fill whose constructor threw.
    static void operator delete(void* p);
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
    virtual ~RasterFill();
    RasterFill(const RasterFill&) = delete;
    RasterFill& operator=(const RasterFill&) = delete;

    // Keeps the kind data when the kind is unchanged; otherwise frees the
    // old data and allocates the new (none for a solid fill, whose build
    // makes what its target needs).
    // Switching to erase saves the kind; switching back restores nothing by
    // itself (use restoreKind).
    void* setKind(uint8_t newKind);
    void restoreKind() { setKind(savedKind); }
    void freeKindData();

    void setSolidColor(const SCXFORM* transform, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
    // smoothing: the caller asked for smoothing.
    enum class Smoothing : uint8_t { Off, On };
    void setBitmap(const SCXFORM* transform, RasterBitmap* bitmap, const SMATRIX& matrix, uint32_t flags,
                   Smoothing smoothing);
    // The owner's device-to-texel mapping of a bitmap fill.
    void setTexelMatrix(const SMATRIX& matrix, int32_t overrideX = 0, int32_t overrideY = 0);
    enum class GradientShape : uint8_t { Radial, Linear };
    void setGradient(const SCXFORM& transform, GradientShape shape, uint8_t mode, int32_t focal,
                     const SMATRIX& matrix, const GradientRecord& record);
    void setShader(const SCXFORM* transform, const SMATRIX& matrix, RasterShader* shader);
    // A bitmap under a projection: mapping rows as in PerspectiveFillData.
    void setPerspectiveBitmap(const SCXFORM* transform, RasterBitmap* bitmap, const float mapping[3][3],
                              uint32_t flags, Smoothing smoothing);
    // Text: the fill takes ownership of the glyph source.
    void setGlyphs(uint8_t glyphKind, RasterGlyphSource* glyphs);

    void build(RasterContext* context);
    void releaseData();
    // The edge-bounds record of a bitmap or gradient fill (made on first
    // use, both rectangles empty); null for other kinds.
    FillEdgeBounds* edgeBounds();

    // The clone of this fill for the context's thread: the fill itself on
    // the owner's thread (and for a clone).
    RasterFill* cloneForThread(RasterContext* context);
    // Forgets every per-thread clone.
    void forgetClones();
    bool isClone() const { return cloneFlag == kCloneOfFill; }

    // The procedures that do nothing.
    void installNoOpProcedures();

    // Fields read by the scan converter and the span procedures. Those read
    // at every edge crossing come first, within the object's first 64 bytes
    // (after the vtable pointer): a scene of many shapes keeps one cache
    // line of each fill it crosses.
    // layer << 16 | order within the shape: 64 bits, so that a paint of
    // more than 65,536 layers still stacks each above those before it.
    uint64_t depthKey = 0;
    RasterFill* stackAbove = nullptr;  // fill stack links (top = largest depth key)
    RasterFill* stackBelow = nullptr;
    // Where the fill last went in a row's stack, a shortcut for the next
    // row: valid only in the paint that set it (stackHintPaint), since a
    // later paint may follow the freeing of the fill it names.
    RasterFill* stackHint = nullptr;
    uintptr_t clipChain = kNoClipChain;
    RasterLayerStack* layers = nullptr;  // the fill's own copy
    uint8_t blend = kFillOpaque;       // FillBlend, or a layer blend mode while composited
    uint8_t inside = 0;                // even-odd state or winding count (mod 256)
    uint8_t kind = kFillSolid;
    uint8_t flags = 0;                 // kFillBuilt
    uint32_t stackHintPaint = 0;
    int32_t cacheKey = 0;      // row << 16 | column of the cached per-pixel colour
    SpanPixel colour = {0, 0, 0, 0};
    // A built solid fill's target-ready pixel word on 32-bit targets (the
    // 5-5-5 dither pattern is kind data).
    uint32_t solidWord = 0;
    void* spare = nullptr;
    RasterContext* owner = nullptr;
    RasterFill* nextFill = nullptr;    // the next fill of a shape's list
    RasterShaderInstance* shader = nullptr;
    FillDirectWrite directWrite;
    FillSpanSource spanSource;
    FillPixelColor pixelColor;
    // paintThreadCount slots, in the arena of the band that made them for
    // the paint under way (null before, and after forgetClones): a fill
    // painted on the owner's thread alone holds none.
    RasterFill** clones = nullptr;
    void* kindData = nullptr;
    uint8_t savedKind = kFillSolid;
    uint8_t cloneFlag = kOwnerWithSlots;
    uint8_t storage = kStorageOther;  // where operator new took the fill from

    static constexpr uint8_t kFillBuilt = 0x80;
    // cloneFlag: a fill whose paint threads may clone it, a clone, or a
    // fill only the owner's thread paints.
    static constexpr uint8_t kOwnerWithSlots = 0, kCloneOfFill = 1, kOwnerWithoutSlots = 2;
    static constexpr uint8_t kStorageOther = 0, kStorageFixed = 1, kStorageAligned = 2;

    BitmapFillData* bitmapData() const { return static_cast<BitmapFillData*>(kindData); }
    GradientFillData* gradientData() const { return static_cast<GradientFillData*>(kindData); }
    PerspectiveFillData* perspectiveData() const { return static_cast<PerspectiveFillData*>(kindData); }
    ShaderFillData* shaderData() const { return static_cast<ShaderFillData*>(kindData); }
    RasterGlyphSource* glyphs() const { return static_cast<RasterGlyphSource*>(kindData); }
    // The target-ready solid colour on 5-5-5 targets: 4 x 4 dithered
    // pixels.
    const uint8_t* solidData() const { return static_cast<const uint8_t*>(kindData); }

    // Installs the layered span procedures of the fill's kind.
    void installLayeredProcedures();
    void clearLayerShaders();
    void freeLayers();

protected:
    struct CloneTag {};
    explicit RasterFill(CloneTag);

private:
    bool buildBitmap(RasterContext* context);
    bool buildPerspective(RasterContext* context);
    void buildGradient(RasterContext* context);
    void buildShader(RasterContext* context);
    void becomeTransparent();
};

// A fill's copy for one paint thread, in the band's arena: nothing is freed
// when it dies (the arena is rewound).
// Clones are never destroyed.
class RasterFillClone final : public RasterFill {
public:
    RasterFillClone() : RasterFill(CloneTag{}) {}
    uintptr_t extra = 0;
};

}  // namespace tuvo
