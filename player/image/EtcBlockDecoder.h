// Software decoding of ETC1 and ETC2 blocks (the published formats of the
// ETC1 extension and of OpenGL ES 3.0, with EAC alpha) into 32-bit pixels, for textures a GPU cannot take and for
// showing them as bitmaps. Output images are tightly packed, 4 bytes a pixel
// in the order blue, green, red, alpha; blocks come in row-major block
// order, and the parts of edge blocks beyond the image are not written.
#pragma once

#include <cstdint>

namespace tuvo {

// What an ETC1 image decodes into: whole pixels with alpha 255, or only the
// alpha byte of each pixel, from the decoded green (the alpha image that
// goes with a colour image).
enum class Etc1Target { Pixels, AlphaOnly };
// ceil(width / 4) x ceil(height / 4) blocks of 8 bytes.
void decodeEtc1Image(const uint8_t* blocks, uint8_t* out, int32_t width, int32_t height, Etc1Target target);
// ETC2 RGB blocks of 8 bytes (alpha 255), or with `withAlpha` ETC2 RGBA
// blocks of 16 bytes: 8 bytes of EAC alpha, then an ETC2 RGB block.
void decodeEtc2Image(const uint8_t* blocks, uint8_t* out, int32_t width, int32_t height, bool withAlpha);

}  // namespace tuvo
