// The pixels of a lossless library bitmap (DefineBitsLossless and
// DefineBitsLossless2): zlib-packed 8-bit palette indices (rows padded to
// four bytes), 15-bit colours (DefineBitsLossless only) or 32-bit pixels,
// already premultiplied in DefineBitsLossless2. The JPEG forms need the
// image decoders and are not read here.
#pragma once

#include <cstdint>

namespace tuvo {

class BitmapDataCore;

// Decodes the record (header included) into core, made of the bitmap's
// size; false for another form, a damaged record or a size the memory
// cannot hold (core is then left without pixels).
bool decodeLosslessBitmap(const uint8_t* record, int32_t length, BitmapDataCore& core);

}  // namespace tuvo
