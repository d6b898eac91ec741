// Writes 8-bit RGBA pictures as PNG files, the same bytes for the same
// pixels every time (the headless shell's frames are compared byte for
// byte): no time chunk, a fixed compression level, no filtering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/base/PixelFrame.h"

namespace tuvo {

// The PNG bytes of a frame (empty for an empty or oversized frame).
std::vector<uint8_t> encodePng(const PixelFrame& frame);
// Writes them to a file; false when the frame is empty or the file cannot
// be written (the reason in *error).
bool writePngFile(const std::string& path, const PixelFrame& frame, std::string* error);
// The frame file of a processed root frame (from 1): DIR/frame-NNNN.png.
bool writeFramePng(const std::string& dir, int32_t frame, const PixelFrame& picture, std::string* error);

}  // namespace tuvo
