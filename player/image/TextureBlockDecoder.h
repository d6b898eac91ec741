// Software decoding of S3TC blocks (DXT1 and DXT5, the published layouts)
// into 32-bit pixels, for textures that a GPU cannot take and for showing
// them as bitmaps, and the YCoCg colour conversion of the formats that keep
// colour that way. Output images are tightly packed, 4 bytes a pixel in the
// order blue, green, red, alpha; blocks come in row-major block order, and
// the parts of edge blocks beyond the image are not written.
#pragma once

#include <cstdint>

namespace tuvo {

// ceil(width / 4) x ceil(height / 4) blocks of 8 bytes.
void decodeDxt1Image(const uint8_t* blocks, uint8_t* out, int32_t width, int32_t height);
// The same of 16-byte blocks: an alpha block, then a DXT1-shaped colour
// block.
void decodeDxt5Image(const uint8_t* blocks, uint8_t* out, int32_t width, int32_t height);
// Decoded pixels whose alpha holds Y, red Co + 128, green Cg + 128 and blue
// the alpha: red = Y + Co - Cg, green = Y + Cg, blue = Y - Co - Cg (each
// clamped), alpha the blue byte. `out` may be `pixels`.
void convertYCoCgToRgb(const uint8_t* pixels, uint8_t* out, int32_t width, int32_t height);

}  // namespace tuvo
