// Conversions between the pixel layouts of the Context3D texture formats,
// for uploads whose source is in another layout than the texture stores:
// 32-bit B, G, R, A rows into the float, half-float and packed 16-bit
// formats, and the packed 16-bit formats back into B, G, R, A.
#pragma once

#include <cstdint>
#include <vector>

namespace tuvo {

// The `width` x `height` pixels of `source` (rows `sourceStride` bytes
// apart) of the layout of `sourceFormat`, in the layout of `targetFormat`,
// rows packed. Formats are taken by their base format (sRGB as plain).
// Empty when the pair has no conversion.
//
// Layouts: "bgra" B, G, R, A bytes; "rgbaFloat", "rgFloat", "rFloat" their
// channels as 32-bit floats (byte / 255); "rgbaHalfFloat", "rgHalfFloat"
// as 16-bit half floats (the float's mantissa cut, not rounded); 565 and
// 4444 as little-endian 16-bit values, red in the top bits. Widening a
// 565 channel repeats its top bits; a 4444 one is shifted up only.
std::vector<uint8_t> convertTexturePixels(int32_t sourceFormat, const uint8_t* source, int32_t sourceStride,
                                          int32_t width, int32_t height, int32_t targetFormat);

// The half float of a float in 0..1 as the conversions form it: exponent
// moved, mantissa cut; 0 stays 0.
uint16_t textureHalfFloat(float value);

// A level of `width` x `height` from rows `rowBytes` apart in the layout of
// `sourceFormat` ("bgra" or the texture's own), in the layout a texture of
// `format` is stored in: the float formats as they are, every other as
// 32-bit R, G, B, A (the packed ones widened, "bgra" rows with red and
// blue changing places). Empty when the rows do not convert.
std::vector<uint8_t> storedTextureTexels(int32_t format, const uint8_t* pixels, int32_t rowBytes, int32_t width,
                                         int32_t height, int32_t sourceFormat);

// A half float's value (subnormals, infinities and NaN included), and the
// half float nearest to a float (ties to even; infinity past the largest).
float halfFloatValue(uint16_t half);
uint16_t roundedHalfFloat(float value);

// Copies `height` rows of `width` pixels (rows `sourceStride` and
// `destStride` bytes apart), each row followed by `padPixels` zero pixels,
// then `padRows` zero rows; with `swapRedBlue` the 32-bit pixels' bytes 0
// and 2 change places (B, G, R, A to R, G, B, A).
void copyPixelRows(const uint8_t* source, int32_t bytesPerPixel, int32_t sourceStride, int32_t destStride,
                   int32_t width, int32_t height, int32_t padPixels, int32_t padRows, uint8_t* destination,
                   bool swapRedBlue);

// Halves `width` x `height` 32-bit pixels (rows packed) by averaging each
// 2 x 2 block per byte channel, rounding half up; an odd last column or row
// is averaged with itself. The result has max(1, width / 2) x
// max(1, height / 2) pixels; empty for no pixels.
std::vector<uint8_t> downsampleBitmap2x2(const uint8_t* pixels, int32_t width, int32_t height);

// The same for packed rows of a texture format's stored layout: 32-bit
// pixels averaged per byte, float and half-float channels averaged as
// floats (the sum of the four in block order, over 4; a half rounded to
// nearest), 16-bit packed texels take the block's first one.
std::vector<uint8_t> downsampleTexels2x2(int32_t format, const uint8_t* pixels, int32_t width, int32_t height);

// Bytes a texel of a format's uncompressed layout (4 for the block
// formats, whose uploads from bytes are "bgra" rows).
int32_t textureBytesPerPixel(int32_t format);

}  // namespace tuvo
