// The paints of a shape for the software rasterizer: every fill style and
// line style of a shape or morph-shape definition, read for one display
// node (its colour transform and morph ratio), becomes one RasterFill set up
// for the node's render matrix and built for the context it is painted into.
//
// The paint walk asks a ShapeRasterFills for the fill of each style id of
// the shape's outline (the ids ShapeReader gives: unique over every style
// table of the shape, fills before the lines of the same table) and hands
// list() to RasterContext::addFills with the node's edges.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/base/ColorTransform.h"
#include "player/base/geom/FillSamplingMatrix.h"

namespace tuvo {

class RasterBitmap;
class RasterContext;
class RasterFill;
struct CharacterDef;
struct ShapeFillStyle;

// Where a bitmap fill finds its pixels: the bitmap layer's decoded pixels of
// a bitmap definition, kept alive at least until the fill is painted and
// released. Null when the definition has no pixels (the fill then draws as
// opaque red).
class ShapeBitmapSource {
public:
    virtual ~ShapeBitmapSource() = default;
    virtual RasterBitmap* bitmapOf(const CharacterDef* bitmap) = 0;
};

// What a node contributes to its fills besides its styles.
struct ShapeFillSetup {
    // The render matrix (shape twips to raster units), the SWF version of
    // the defining movie, the context's anti-alias factor, the matrix rules
    // and an optional correction matrix (a scale-9 build's).
    FillMatrixSetup matrices;
    // Fills are built for this context when it is set.
    RasterContext* context = nullptr;
    ShapeBitmapSource* bitmaps = nullptr;
};

// Sets up `fill` from one style: solid colours as the style holds them
// (transformed and premultiplied), gradients with their stops, spread,
// interpolation and focal point, bitmaps repeated or clamped, smoothed or
// not. The fill's order within its shape is the style's id. False when the
// style's matrix cannot be inverted: the fill is then transparent.
bool prepareFill(const ShapeFillStyle& style, const ShapeFillSetup& setup, RasterFill& fill);

// How a node reads its shape's styles.
struct ShapeStyleOptions {
    SCXFORM colorTransform;    // applied to every style colour
    uint16_t morphRatio = 0;   // 0..65535 (65535 is the end shape)
    bool forceSmooth = false;  // bitmap fills are smoothed whatever their type says
};

class ShapeRasterFills {
public:
    ShapeRasterFills();
    ~ShapeRasterFills();
    ShapeRasterFills(const ShapeRasterFills&) = delete;
    ShapeRasterFills& operator=(const ShapeRasterFills&) = delete;

    // Reads every style table of a shape (DefineShape 1-4) or morph shape
    // definition and prepares one fill per style. Replaces what an earlier
    // build made. False when the styles could not be read to their end (the
    // fills read before the fault are kept) or the definition is of another
    // kind.
    bool build(const CharacterDef* def, const ShapeStyleOptions& options, const ShapeFillSetup& setup);
    // The fill of a style id, null for 0 and ids the shape does not have.
    RasterFill* fillOf(uint32_t styleId) const;
    // Every fill, in the order of their ids, linked through nextFill.
    RasterFill* list() const { return head_; }
    int32_t count() const { return static_cast<int32_t>(fills_.size()); }
    void clear();

private:
    std::vector<std::unique_ptr<RasterFill>> fills_;  // fills_[i] has id i + 1 (or is null)
    RasterFill* head_ = nullptr;
};

}  // namespace tuvo
