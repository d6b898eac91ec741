// BitmapData.encode into JPEG XR: the pixels of a rectangle handed to the
// JPEG XR codec macroblock by macroblock, and the one-image file it makes
// written out.
//
// A transparent bitmap is written as premultiplied 32-bit BGRA (its stored
// samples, alpha coded as an interleaved alpha plane, no flex bits trimmed),
// an opaque one as 24-bit BGR. The codec's blocks take red, green, blue
// (and alpha) in that order whatever the file's byte order; samples past
// the rectangle are left 0 (the codec repeats the edge pixels there).
#pragma once

#include <cstdint>

#include "player/image/ImageWriter.h"

namespace tuvo {

// Pixel formats of the JPEG XR format table the encoder writes.
inline constexpr int kJpegXrFormatBgr24 = 1;
inline constexpr int kJpegXrFormatPremultipliedBgra32 = 17;

// Chroma sub-sampling codes (the codec's internal colour formats).
enum class JpegXrSubsampling : uint8_t { Yuv420 = 1, Yuv422 = 2, Yuv444 = 3 };

struct JpegXrSettings {
    // 0 (lossless) to 100; larger values quantise more coarsely.
    uint32_t quantization = 20;
    JpegXrSubsampling subsampling = JpegXrSubsampling::Yuv444;
    // Flex bits dropped from the high-pass band (0 to 15), opaque bitmaps
    // only.
    uint32_t trimFlexBits = 0;
};

// The codec's quantisation parameter of a quantization setting: 2q below
// 16, q + 18 up to 48, q + 20 above (0: lossless).
int32_t jpegXrQuantizer(uint32_t quantization);

// Encodes the pixels into writer. False when the codec refuses the size or
// a setting (trimFlexBits above 15), fails, or the writer refuses the file.
bool encodeJpegXr(const EncoderPixels& pixels, const JpegXrSettings& settings, ImageWriter& writer);

}  // namespace tuvo
