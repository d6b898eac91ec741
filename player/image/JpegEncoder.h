// The JPEG encoder of BitmapData.encode: libjpeg's compressor fed the stored
// rows of a rectangle, four bytes per pixel, through libjpeg-turbo's
// extended input colour spaces (the alpha byte is skipped). Colour is taken
// as stored: a transparent bitmap's premultiplied pixels come out as the
// picture over black.
//
// The library's defaults apply, with the quality (forced baseline off).
// Compressed bytes collect in a 4096-byte buffer that goes to the writer
// whenever it is full and once more when compression ends.
//
// Nothing throws: libjpeg's error exit jumps back into the one frame that
// runs the compressor, and no frame between holds an object with a
// destructor. The writer is called from inside libjpeg and must not throw
// either; a refused write ends compression with a failure.
#pragma once

#include <cstdint>

#include "player/image/ImageWriter.h"

namespace tuvo {

// The libjpeg compression object with its error and destination managers
// and jump buffer; C-only, defined in JpegEncoder.cpp.
struct JpegCompression;

// Largest width or height libjpeg's format holds.
inline constexpr int32_t kJpegMaxEncodeDimension = 65500;

// Encodes the pixels at quality (libjpeg's scale: 1 to 100; 0 counts as 1)
// into writer. False when the area is empty or larger than 65,500 pixels in
// either direction, when libjpeg fails, or when the writer refuses a write.
bool encodeJpeg(const EncoderPixels& pixels, int32_t quality, ImageWriter& writer);

}  // namespace tuvo
