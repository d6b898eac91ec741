// Reads GIF87a and GIF89a images from memory: the first image of the file
// becomes an 8-bit indexed PixelBuffer of the logical screen's size, the
// pixels outside that image's rectangle holding the background index. A
// graphic control extension before the image makes its transparent index
// transparent black in the buffer's palette (and the buffer hasAlpha).
// Later images of an animated GIF are not read.
//
// The decode job asks for the header alone (the screen size) or for the
// whole first image. Failures answer false, never read past the data, and
// leave whatever pixels were written before the failure in the buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "player/image/PixelBuffer.h"

namespace tuvo {

class GifDecoder {
public:
    // data stays the caller's and must outlive the decoder.
    GifDecoder(const uint8_t* data, int32_t length, PixelBuffer* buffer);
    ~GifDecoder();
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    // The signature, the logical screen descriptor and the global colour
    // table. False for another signature or version, or truncated data.
    bool readHeader();
    // Decodes the first image into the buffer (reading the header first
    // when readHeader has not run). False for a missing image, truncated or
    // corrupt image data, or a code table that overflows.
    bool decodeFirstImage();

    int32_t screenWidth() const { return screenWidth_; }
    int32_t screenHeight() const { return screenHeight_; }
    int32_t background() const { return background_; }
    // -1 when no graphic control extension names one.
    int32_t transparentIndex() const { return transparentIndex_; }

private:
    struct LzwWork;

    // One data sub-block (at most 255 bytes) into out: its length, 0 for the
    // terminator, -1 when the block runs past the data.
    int32_t readSubBlock(uint8_t* out);
    // Skips sub-blocks up to the terminator; false when one runs past the
    // data.
    bool skipSubBlocks();
    // count colours of 3 bytes into palette (the 257-word form: the count,
    // then 256 opaque colours, those past the count 0).
    bool readColorTable(int32_t count, uint32_t* palette);
    bool decodeImage(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t* palette,
                     bool interlaced);
    // The next code of bits bits, least significant bit first: -1 at the
    // terminating sub-block, -2 when the data runs out.
    int32_t readCode(int32_t bits);

    uint32_t position_ = 0;
    int32_t dataLength_ = 0;
    const uint8_t* data_ = nullptr;
    PixelBuffer* buffer_ = nullptr;
    std::unique_ptr<LzwWork> lzw_;
    uint16_t screenWidth_ = 0;
    uint16_t screenHeight_ = 0;
    uint16_t background_ = 0;
    uint16_t colorCount_ = 0;
    int16_t transparentIndex_ = -1;
    bool headerRead_ = false;
    uint32_t globalPalette_[PixelBuffer::kPaletteWords] = {};
};

}  // namespace tuvo
