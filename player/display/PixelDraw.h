// Drawing into pixel memory outside any display list's frame: a display
// node's subtree, or a bitmap, painted by the software rasterizer over the
// pixels already there (BitmapData.draw). The target is 32-bit
// premultiplied pixels, rows top-down.
#pragma once

#include <cstdint>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

class DisplayNode;
class RasterBitmap;
struct Scale9Mapping;

// The top row of the pixels and the step to the next row (negative for rows
// stored bottom-up).
struct PixelDrawTarget {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
};

// Plain drawing; Best smooths bitmaps (area-sampling shrunk ones); Linear
// averages each pixel's coverage in linear light.
enum class PixelDrawQuality : uint8_t { Plain, Best, Linear };

struct PixelDrawState {
    // The source's space in twips (a bitmap's pixel is 20 twips) to the
    // target's, in twips.
    SMATRIX matrix{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    SCXFORM colorTransform;
    uint8_t blendMode = 1;  // BlendMode; normal
    SRECT clip = SRECT::empty();  // target pixels; empty: the whole target
    int32_t aaFactor = 4;
    PixelDrawQuality quality = PixelDrawQuality::Plain;
};

enum class PixelDrawSmoothing : uint8_t { Off, On };

// Whether a subtree's 3D descendants are painted flat with it or left out.
enum class Nested3D : uint8_t { Flat, Leave };

// What a picture's paint knows of the node at its top beyond the matrix
// of its content: the scale-9 mapping the node is drawn through, in the
// picture's raster units (scale9ContextForCache, BitmapCache.h; null for
// none), and the node's own space to those units before its scroll
// rectangle's shift (null: the node's view does not clip), under which the
// view clips what the node shows, turned or not.
struct PictureTop {
    const Scale9Mapping* scale9 = nullptr;
    const SMATRIX* viewMatrix = nullptr;
};

// The node and its descendants under the state, the node's own transform,
// colour transform and blend mode left out. False when nothing could be
// drawn (an empty area).
bool drawDisplayObject(DisplayNode* node, const PixelDrawTarget& target, const PixelDrawState& state);
// The node and its descendants painted under `raster` (the node's space to
// raster units of the target at anti-alias factor `aaFactor`), the node's
// own transform, colour transform and blend mode left out: a bitmap
// cache's picture, sampled with `qualityFlags` (RasterContext's: those of
// the paint the picture is drawn into).
// `nested`: whether the subtree's 3D descendants are painted flat with it
// or left out (a 3D node's picture, whose 3D descendants are drawn through
// their own projections).
bool paintSubtreeIntoPixels(DisplayNode* node, const PixelDrawTarget& target, const SMATRIX& raster,
                            int32_t aaFactor, int32_t qualityFlags, Nested3D nested = Nested3D::Flat,
                            const PictureTop* top = nullptr);
// The target pixels a width x height bitmap drawn under `matrix` (source
// twips to target twips) can change: its bounds through the matrix,
// rounded out to whole pixels; empty for an empty size.
SRECT bitmapDrawnPixels(int32_t width, int32_t height, const SMATRIX& matrix);
// The whole bitmap under the state, sampled smoothed or not.
bool drawPixelBufferToSurface(RasterBitmap* bitmap, const PixelDrawTarget& target, const PixelDrawState& state,
                    PixelDrawSmoothing smoothing);

}  // namespace tuvo
