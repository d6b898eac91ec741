// Software decoding of S3TC blocks (DXT1 and DXT5, the published layouts)
// and of PVRTC blocks (4 bits a pixel) into 32-bit pixels, for textures that a GPU cannot take and for showing
// them as bitmaps, and the YCoCg colour conversion of the formats that keep
// colour that way. Output images are tightly packed, 4 bytes a pixel in the
// order blue, green, red, alpha; blocks come in row-major block order, and
// the parts of edge blocks beyond the image are not written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

// ceil(width / 4) x ceil(height / 4) blocks of 8 bytes.
void decodeDxt1Image(const uint8_t* blocks, uint8_t* out, int32_t width, int32_t height);
// The same of 16-byte blocks: an alpha block, then a DXT1-shaped colour
// block, which always has four colours (its endpoints' order means nothing).
void decodeDxt5Image(const uint8_t* blocks, uint8_t* out, int32_t width, int32_t height);
// PVRTC 4 bits a pixel: 8-byte blocks (a little-endian word of 2-bit
// modulation values, pixel (x, y) at bit 8y + 2x, then the colour word:
// colour B in its upper half, colour A in bits 1-15, the punch-through flag
// in bit 0) in twiddled order over a grid of max(2, width / 4) x
// max(2, height / 4) blocks, which wraps at its edges as the published
// format does. Colours are interpolated between the four nearest blocks in
// 5-bit (alpha 4-bit) units and widened to 8 bits before the modulation
// mixes them. With `intoAlpha` only the alpha byte of each pixel is
// written, from the decoded green. Decoding stops at the first block that
// needs a neighbour past `blocksSize` bytes.
void decodePvrtc4Image(const uint8_t* blocks, uint8_t* out, int32_t width, int32_t height, bool intoAlpha,
                       size_t blocksSize);
// The number of block (x, y) in a PVRTC grid: the bits of x and y
// interleave (y at the even positions) up to the smaller dimension, the
// rest of the larger one's bits above them.
uint32_t pvrtcBlockNumber(uint32_t gridWide, uint32_t gridHigh, uint32_t x, uint32_t y);
// Decoded pixels whose alpha holds Y, red Co + 128, green Cg + 128 and blue
// the alpha: red = Y + Co - Cg, green = Y + Cg, blue = Y - Co - Cg (each
// clamped), alpha the blue byte. `out` may be `pixels`.
void convertYCoCgToRgb(const uint8_t* pixels, uint8_t* out, int32_t width, int32_t height);

}  // namespace tuvo
