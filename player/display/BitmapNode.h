// A bitmap shown by a display node: the node's definition is a private
// bitmap wrapper (kind kCharBitmapWrapper, bounds the bitmap's size in
// twips) whose payload is a BitmapDataRef. The reference holds one
// reference on the BitmapData's pixel store and is registered as one of its
// users, so that changed pixels mark the node for repainting; it keeps the
// two display settings the renderer reads, pixel snapping and smoothing.
// Bitmap fills of drawn content hold one too, without a definition.
//
// The paint walk draws such a node as one rectangle filled with the bitmap,
// read by the rasterizer's bitmap fetchers straight from the store.
#pragma once

#include <cstdint>

#include "player/image/BitmapDataCore.h"
#include "player/base/ColorTransform.h"
#include "player/render/raster/RasterFill.h"
#include "player/base/geom/SMATRIX.h"

namespace tuvo {

class DisplayNode;
class RasterBitmap;
class RasterContext;
class SwfMovie;
struct CharacterDef;
struct NodePaintData;

// Pixel snapping modes: never, always, or when the bitmap is drawn one
// pixel per pixel.
enum PixelSnappingMode : uint8_t { kSnapNever = 0, kSnapAlways = 1, kSnapAuto = 2 };

// The link from a user (a display node) to the bitmap it shows.
class BitmapDataRef final : public BitmapUser {
public:
    // Takes one more reference on bitmap (null: an empty bitmap) and
    // registers as its user. character: the definition the
    // reference serves (a bitmap wrapper), or null for a fill.
    BitmapDataRef(BitmapDataCore* bitmap, DisplayNode* user, const CharacterDef* character = nullptr);
    ~BitmapDataRef() override;
    BitmapDataRef(const BitmapDataRef&) = delete;
    BitmapDataRef& operator=(const BitmapDataRef&) = delete;

    // The node that shows the bitmap (a timeline's wrapper is made before
    // its node).
    void setUser(DisplayNode* key);
    // Pixels of the bitmap changed inside rect (bitmap pixels). A wrapper's
    // node hears that only its pixels changed and the rectangle, grown by a
    // pixel on every side for smoothing, joins dirtyRect; a fill's node is
    // drawn again whole.
    void bitmapChanged(const SRECT& rect) override;
    // Takes the changed rectangle (bitmap pixels), leaving none.
    SRECT takeDirtyRect();

    BitmapDataCore* const bitmap;
    DisplayNode* user = nullptr;
    // Bitmap pixels changed since the node was last brought up to date;
    // empty while none.
    SRECT dirtyRect = SRECT::empty();
    // The pixel snapping mode (PixelSnappingMode).
    uint8_t state = kSnapAuto;
    // Smoothing: the bitmap is drawn interpolated when set.
    bool flag = false;
    const CharacterDef* character = nullptr;
};

// A private wrapper definition of movie (may be null) for source, bounds
// (0, width * 20, 0, height * 20); destroyBitmapWrapper frees both.
CharacterDef* makeBitmapWrapper(SwfMovie* movie, BitmapDataRef* source);
void destroyBitmapWrapper(CharacterDef* def);
// Frees a private definition (kPrivateCopy) by its kind: a bitmap wrapper
// with its source, any other as a definition.
void destroyPrivateDefinition(CharacterDef* def);
// The source of a wrapper definition, or null for any other.
BitmapDataRef* bitmapSourceOf(const CharacterDef* def);
// Sets the wrapper's bounds from its bitmap's size.
void updateBitmapWrapperBounds(CharacterDef* def);

// The node's paint data for its bitmap under the render matrix and colour
// transform (kept while they, the anti-alias factor and the bitmap's
// pixels stay the same); null when the bitmap has no pixels.
NodePaintData* buildBitmapPaintData(DisplayNode* node, const SMATRIX& matrix, const SCXFORM& colorTransform,
                                    RasterContext* context);

// The matrix the bitmap of source is drawn by under the render matrix at
// anti-alias factor u: above 1 the translation snaps to whole pixels (the
// nearest multiple of u) when the source always snaps, or snaps
// automatically and the matrix draws one pixel per pixel.
SMATRIX snappedBitmapMatrix(const BitmapDataRef& source, const SMATRIX& matrix, int32_t u);

// The area (raster units) that shows bitmap pixels `pixels` of source's
// bitmap drawn by the render matrix at anti-alias factor u, a device pixel
// beyond it on every side (snapping moves the bitmap by less, and the
// reduced levels of a shrunk bitmap reach no farther); empty for none.
SRECT changedBitmapArea(const BitmapDataRef& source, const SRECT& pixels, const SMATRIX& matrix, int32_t u);

// The raster bitmap of a bitmap node drawn by the render matrix at
// anti-alias factor u when, snapped, it lands one device pixel per bitmap
// pixel at a whole-pixel place, with x and y the device pixel of its
// top-left corner; null for any other node or placement.
RasterBitmap* bitmapAtWholePixels(const DisplayNode* node, const SMATRIX& matrix, int32_t u, int32_t& x, int32_t& y);

// The sampling matrix of such a rectangle (device pixels to 16.16 texels)
// at anti-alias factor aaFactor; false when it cannot be inverted.
bool pixelRectTexels(const DisplayNode* node, const SMATRIX& drawn, const SMATRIX& pixelsToTwips, int32_t aaFactor,
                     SMATRIX& texels);
// Whether the sampling steps one texel a pixel from a whole texel: each
// pixel reads exactly one texel, whatever the sampling's rounding.
bool texelsStepPixelForPixel(const SMATRIX& texels);

// Adds to the paint data (whose colour transform and anti-alias factor are
// set) the rectangle `bounds` (node twips) drawn by `drawn` and filled with
// the pixels of raster, pixelsToTwips placing them in the node: the shared
// geometry of bitmaps and video frames.
void addPixelRect(NodePaintData& p, const DisplayNode* node, RasterBitmap* raster, const SMATRIX& drawn,
                  const SMATRIX& pixelsToTwips, const SRECT& bounds, RasterFill::Smoothing smoothing);

}  // namespace tuvo
