// The PNG encoder of BitmapData.encode: signature, IHDR, one IDAT chunk
// holding the whole zlib stream, IEND.
//
// Transparent pixels are written as 8-bit RGBA only when some pixel of the
// rectangle is not opaque (fast mode always writes RGBA), opaque ones as
// RGB. Premultiplied colour is turned back into straight colour by
// min(255, c * 256 / alpha) for 0 < alpha < 255, unchanged otherwise.
//
// Normal mode gives every row the filter whose filtered bytes, taken as
// signed 8-bit values, have the least sum of magnitudes (ties to the lower
// filter number) and compresses at zlib level 9; fast mode writes every row
// unfiltered at level 1. One pass over the rows with fixed row buffers: the
// IDAT length is written as a placeholder and patched through the writer's
// seek, so the compressed data is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/image/ImageWriter.h"

namespace tuvo {

enum class PngCompression : uint8_t { Normal, Fast };

// PNG colour types the encoder writes.
inline constexpr uint8_t kPngColorRgb = 2;
inline constexpr uint8_t kPngColorRgba = 6;

// The CRC-32 table of PNG chunks (reflected polynomial 0xEDB88320), built
// once for the process on first use.
const uint32_t* ensureCrcTable();
// Continues a CRC (pre-complement form: start with 0xFFFFFFFF, complement
// at the end) over bytes.
uint32_t updatePngCrc(uint32_t crc, const uint8_t* bytes, size_t length);

// Writes one chunk (length, type, data, CRC over type and data). False at
// the first write the writer refuses.
bool writePngChunk(const char type[4], const uint8_t* data, uint32_t length, ImageWriter& writer);

// Encodes the pixels into writer. False when the writer refuses a write or
// the start or end of the file, or when compression fails; the writer then
// holds an incomplete file.
bool encodePng(const EncoderPixels& pixels, ImageWriter& writer, PngCompression compression);

}  // namespace tuvo
