// Text drawn from glyph images as a fill of the software rasterizer: the
// glyphs placed on the target are listed here (deferred glyph records, with
// their images, or with what renders them when the rasterizer first reaches
// their rows), and each span of the fill composites the coverage of the
// glyphs crossing its row into the span. Kind 4 images hold one coverage
// byte per pixel (or 32-bit colour pixels); kind 3 (sub-pixel) images hold
// three coverages per pixel and run lengths of empty pixels.
//
// The rasterizer's bands each use a clone of the data (their own row list,
// window and scan position) sharing the owner's glyph list read-only;
// rendering and releasing images happen under the owner's spin lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "player/render/raster/RasterBitmap.h"
#include "player/text/CsmSettingsRegistry.h"

namespace tuvo {

class EmbeddedFont;
class GpuPaint;
class GpuRenderer;
class VectorMesh;
struct GlyphImage;
struct RenderState;
struct SpanPixel;

// Gamma tables and contrast curves of glyph compositing (256 entries each).
struct GlyphBlendTables {
    uint8_t decode[256];     // round(255 (i/255)^1.8)
    uint8_t encode[256];     // round(255 (i/255)^(1/1.8))
    uint8_t contrast[8][256];  // classes 1 ... 7; class 0 is the encode table
    static const GlyphBlendTables& instance();
};

// The contrast class (1 light coverage curve for dark text ... 7 for light
// text) of a colour 0xAARRGGBB, from 3 R + 6 G + B.
int32_t glyphContrastClass(uint32_t color);

struct DeferredGlyph;

// What renders a deferred glyph's image when its rows are first reached:
// sets the glyph's image (one reference held by the glyph) and placement,
// or leaves it without one.
using DeferredGlyphRender = void (*)(void* context, DeferredGlyph& glyph);

struct DeferredGlyph {
    int32_t x = 0, right = 0;   // columns [x, right)
    int32_t top = 0, bottom = 0;  // rows [top, bottom)
    uint32_t color = 0;         // 0xAARRGGBB, premultiplied
    GlyphImage* image = nullptr;  // bottom row first; null until rendered
    void* renderData = nullptr;   // what renders it (the owner's renderer reads it)
    uint16_t record = 0;          // index of its CsmRecord
    uint8_t state = 0;            // 1: nothing to render (the image, if any, is attached)
    uint8_t phase = 0;            // sub-pixel phase 0, 1, 2
    uint8_t gamma = 0;            // blend in decoded (gamma 1.8) space
    uint8_t contrastClass = 0;    // 0 ... 7
};

// An embedded-font glyph drawn on the GPU path from its outline: the
// font's mesh of the glyph (FontGlyphShapes) in a colour under a matrix
// from the mesh's units to the node's twips (a, b, c, d, tx, ty as SMATRIX
// maps).
// A glyph of a font-engine face carries its mesh instead (made by its
// owner's EngineGlyphShapes, which outlives the list).
struct GpuGlyphRecord {
    uint32_t color = 0;  // 0xAARRGGBB, straight
    EmbeddedFont* font = nullptr;
    uint16_t glyph = 0;
    VectorMesh* mesh = nullptr;
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// Drops the image reference each glyph of a list holds (a paint's glyphs
// handed over and not drawn), under the lock of the images' cache; the
// list is emptied.
void releaseGlyphList(std::vector<DeferredGlyph>& glyphs, std::mutex& guard);

class GlyphFillData final : public RasterGlyphSource {
public:
    // kind: kFillGlyphsSubpixel or kFillGlyphImages. guard: the lock of
    // the glyph image cache the images come from (null: the data's own).
    explicit GlyphFillData(uint8_t kind, std::mutex* guard = nullptr, DeferredGlyphRender render = nullptr,
                           void* renderContext = nullptr);
    ~GlyphFillData() override;
    GlyphFillData(const GlyphFillData&) = delete;
    GlyphFillData& operator=(const GlyphFillData&) = delete;

    uint8_t kind() const { return kind_; }
    // Appends a glyph with its anti-aliasing record (equal records share
    // one entry); the glyph's image reference passes to the list.
    void addGlyph(const DeferredGlyph& glyph, const CsmRecord& record);
    void append(const DeferredGlyph& glyph, uint16_t record);
    void reserve(int32_t extra);
    int32_t count() const { return int32_t(glyphs_->size()); }
    int32_t recordCount() const { return int32_t(records_.size()); }
    const DeferredGlyph& glyph(int32_t i) const { return (*glyphs_)[size_t(i)]; }

    // Outline glyph records for the GPU path (release empties them too).
    void addGpuGlyph(const GpuGlyphRecord& record);
    int32_t gpuCount() const { return int32_t(gpu_.size()); }
    const GpuGlyphRecord& gpuGlyph(int32_t i) const { return gpu_[size_t(i)]; }
    // Draws the list through the GPU renderer under the node's state
    // (twips to world units, its colour transform): glyphs with images as
    // quads of the renderer's glyph atlases at their device pixels (an
    // image rendered first where one is missing), then each outline record
    // as its glyph's mesh in a solid colour. Outline glyphs without a shape
    // are skipped.
    // paint, when given, fills the outline records' meshes instead of their
    // colours (a mask's).
    void drawOnGpu(GpuRenderer* renderer, const RenderState& state, const GpuPaint* paint = nullptr);

    // RasterGlyphSource.
    void composite(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span) override;
    void beginPaint() override;
    RasterGlyphSource* makeThreadClone(RasterArena& arena, RasterContext* band) override;
    void release() override;

    // Composites the glyphs crossing pixel row over columns [x0, x1) of
    // span (span[0] is column x0).
    void compositeRow(int32_t row, int32_t x0, int32_t x1, SpanPixel* span);
    void prepareRow(int32_t row);

private:
    struct Keyed {
        int32_t key;
        DeferredGlyph* glyph;
    };
    GlyphFillData(const GlyphFillData& owner, int);  // a band's clone
    void rebuildIndex();
    void compositeImages(int32_t row, int32_t x0, int32_t x1, SpanPixel* span);
    void compositeSubpixel(int32_t row, int32_t x0, int32_t x1, SpanPixel* span);
    template <typename Each>
    void forGlyphsOfSpan(int32_t row, int32_t x0, int32_t x1, Each each);
    void lock() const;
    void unlock() const;

    uint8_t kind_;
    DeferredGlyphRender render_;
    void* renderContext_;
    const GlyphFillData* owner_;  // this for the owner, the owner for a clone
    std::vector<DeferredGlyph>* glyphs_;  // the owner's
    std::vector<DeferredGlyph> own_;
    std::vector<Keyed>* index_;           // sorted by top row at beginPaint
    std::vector<Keyed> ownIndex_;
    std::vector<CsmRecord> records_;
    std::vector<GpuGlyphRecord> gpu_;
    int32_t cursor_ = 0;
    int32_t row_ = 0x7fff;
    int32_t windowTop_ = -32767, windowEnd_ = -32767;
    int32_t scan_ = 0, lastColumn_ = 0;
    // The row list, ended by key 0x7fff: the owner's in ownRows_, a
    // clone's in its band's arena.
    void pushRow(Keyed entry);
    Keyed* rows_ = nullptr;
    size_t rowCount_ = 0, rowCapacity_ = 0;
    std::vector<Keyed> ownRows_;
    RasterArena* arena_ = nullptr;
    std::mutex* guard_ = nullptr;
    mutable std::atomic_flag spin_ = ATOMIC_FLAG_INIT;
};

}  // namespace tuvo
