// The picture a text node is drawn through: its text painted once into
// device pixels (per matrix, colour transform and anti-aliasing factor) and
// handed to the paint walk as one bitmap fill over the node's outline.
//
// An upright, unmirrored node at equal scales is painted on the device's
// own pixel grid, so the picture copies one to one; any other is painted at
// its largest scale (at most kMaxSide pixels a side) and resampled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"
#include "player/display/NodePaintData.h"
#include "player/render/raster/RasterBitmap.h"

namespace tuvo {

class GlyphFillData;
class RasterContext;
struct DeferredGlyph;

class TextPicture {
public:
    // The largest picture side in pixels.
    static constexpr int32_t kMaxSide = 4096;

    // A picture for content covering bounds (twips) under matrix, its
    // pixels allocated and clear; null when nothing would show (empty
    // bounds, a matrix that flattens the node).
    static std::unique_ptr<TextPicture> begin(const SMATRIX& matrix, const SCXFORM& colorTransform,
                                              RasterContext* context, const SRECT& bounds);
    // Whether a picture painted for these still serves.
    bool serves(const SMATRIX& matrix, const SCXFORM& colorTransform, const RasterContext* context) const;
    ~TextPicture();
    // The content is painted into pixels(): the fill and outline the walk
    // draws. Glyphs (placed in the picture's pixels, colour straight, an
    // image reference each, which the picture takes) are drawn over it by
    // a glyph fill inside area (the picture's pixels), under the colour
    // transform; an upright picture only.
    NodePaintData* finish();
    NodePaintData* finish(std::vector<DeferredGlyph> glyphs, const int32_t area[4], const SRECT* takeArea = nullptr,
                          std::vector<DeferredGlyph>* taken = nullptr);
    // A picture that is not upright: glyphs placed in device pixels (turned
    // with the node) are drawn over it by a glyph fill inside the view
    // (twips) as the matrix turns it.
    NodePaintData* finishTurned(std::vector<DeferredGlyph> glyphs, const SRECT& view);
    // After finish: outlines (raster units, filled by the non-zero rule)
    // filled in a colour (0xAARRGGBB, straight) under the colour
    // transform, over what the picture draws.
    void addSolidOutlines(uint32_t color, const std::function<void(ShapeEdgeBuilder&)>& outline);

    // Premultiplied 0xAARRGGBB, width() * height(), row by row. Texel =
    // twips * scale() - origin.
    uint32_t* pixels() { return pixels_.data(); }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    double scale() const { return scale_; }
    double originX() const { return originX_; }
    double originY() const { return originY_; }
    // The fill and outline the walk draws; glyphs of 8-bit coverage lying
    // wholly inside takeArea (device pixels) go to taken (an image
    // reference each) instead of the glyph fill.
    NodePaintData* data(const SRECT* takeArea = nullptr, std::vector<DeferredGlyph>* taken = nullptr);
    // The matrix in device pixels per twip: a, b, c, d.
    double deviceA() const { return a_; }
    double deviceB() const { return b_; }
    double deviceC() const { return c_; }
    double deviceD() const { return d_; }
    double deviceTx() const { return tx_; }
    double deviceTy() const { return ty_; }
    // Painted on the device's pixel grid (texel = device pixel - corner).
    bool upright() const { return upright_; }

private:
    TextPicture() = default;
    static void releaseGlyphs(std::vector<DeferredGlyph>& glyphs);
    // Takes the glyphs (moved by dx, dy to device pixels) into a glyph fill
    // over the picture's, inside the outline drawn into the edges.
    void addGlyphFill(std::vector<DeferredGlyph> glyphs, int32_t dx, int32_t dy,
                      const std::function<void(ShapeEdgeBuilder&)>& outline);

    SMATRIX matrix_{};
    SCXFORM colorTransform_;
    int32_t aaFactor_ = 0;
    SRECT bounds_{};
    // The matrix in device pixels per twip (the raster factor taken out).
    double a_ = 0, b_ = 0, c_ = 0, d_ = 0, tx_ = 0, ty_ = 0, factor_ = 1;
    bool upright_ = false;
    // Upright pictures: the device pixels the whole content covers and
    // those the picture holds (the paint's clip may cut it).
    SRECT whole_ = SRECT::empty();
    SRECT held_ = SRECT::empty();
    double scale_ = 0, originX_ = 0, originY_ = 0;
    int32_t width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
    std::unique_ptr<RasterBitmap> bitmap_;
    NodePaintData data_;
    // The glyphs of the glyph fill, which a paint's release empties: they
    // are handed to it again for the next.
    std::vector<DeferredGlyph> glyphs_;
    GlyphFillData* glyphFill_ = nullptr;  // owned by its fill
    SRECT glyphArea_ = SRECT::empty();    // device pixels
};

}  // namespace tuvo
