// The sampling matrices of a shape's bitmap and gradient fills: the fill's
// own matrix (bitmap pixels or the gradient square to shape twips) and the
// node's render matrix (twips to raster units) combined, scaled to device
// pixels and inverted, so that the rasterizer maps a target position
// straight to the fill's space.
//
// Units of the results (16.16 fixed point, fixed mode):
// - bitmap fills: 16.16 pixel positions to 16.16 texel positions;
// - gradient fills: 256ths of a pixel to 256ths of the gradient square
//   (whose -16384..16384 twips become -2^22..2^22).
#pragma once

#include <cstdint>

#include "player/base/geom/PlayerRules.h"
#include "player/base/geom/SMATRIX.h"

namespace tuvo {

// Whether an extra matrix (a scale-9 correction, a drawing's transform)
// applies to the fill's space before the fill matrix or to the result after
// it.
enum class ExtraMatrixOrder : uint8_t { Before, After };

struct FillMatrixSetup {
    SMATRIX render{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};  // twips to raster units
    int32_t swfVersion = 10;
    int32_t antiAliasFactor = 4;  // raster units per pixel
    PlayerRules rules = PlayerRules::Swf8;  // Swf8: products in float
    const SMATRIX* extra = nullptr;
    ExtraMatrixOrder extraOrder = ExtraMatrixOrder::Before;
};

// The largest translation the 16.16 shift of the fixed-point combination
// holds; larger ones are combined in double precision.
constexpr int32_t kFixedShiftTranslationLimit = 32768;

// False (out unspecified) when the combined matrix cannot be inverted.
bool computeBitmapSamplingMatrix(const SMATRIX& fillMatrix, const FillMatrixSetup& setup, SMATRIX& out);
bool gradientSamplingMatrix(const SMATRIX& fillMatrix, const FillMatrixSetup& setup, SMATRIX& out);

}  // namespace tuvo
