// The generated movies around loaded images and sounds.
#pragma once

#include <cstdint>

namespace tuvo {

struct SwfWriter;

// The kinds a wrapper is made for.
enum WrapType { kWrapMp3 = 0, kWrapJpeg = 1, kWrapPng = 2, kWrapGif = 3, kWrapJpegXr = 4, kWrapKtf = 5 };

// Writes the movie that defines and shows an image (or defines an MP3 file
// as one sound) into `w`. `script`: the load has a script-side loader (the
// movie is then ActionScript 3 and shows the bitmap directly); else a shape
// filled with the bitmap shows it. Images are limited to the largest bitmap
// size. False when the image's header cannot be read (nothing is written).
bool writeWrappedContent(SwfWriter& w, int type, const uint8_t* data, int64_t length, int version, bool script,
                         int32_t maxWidth, int32_t maxHeight);

}  // namespace tuvo
