// Reads a PNG image from memory into a PixelBuffer as 32-bit premultiplied
// ARGB. Every chunk's CRC-32 is checked; all standard colour types and bit
// depths are read (16-bit samples by their high byte), Adam7 interlacing,
// palettes with tRNS alpha, grey and RGB colour keys, and gAMA correction
// (whose table depends on the SWF version of the running content).
//
// The image data of all passes is inflated into one block sized from the
// header before any row is unfiltered. A bad CRC or a truncated chunk ends
// the chunk walk quietly: the image data inflated until then is decoded and
// the pixels it did not reach stay transparent. Failures answer false and
// never read past the data.
#pragma once

#include <cstdint>

#include "player/image/PixelBuffer.h"

namespace tuvo {

class PngDecoder {
public:
    // data stays the caller's and must outlive the decoder; swfVersion is
    // that of the content the image is decoded for (it decides the largest
    // size allowed and the gamma table).
    PngDecoder(const uint8_t* data, int32_t length, PixelBuffer* buffer, int32_t swfVersion);

    // Signature and IHDR (size, colour type, bit depth, interlace), checked
    // against the sizes the content may make; walks the other chunks to see
    // whether a tRNS chunk makes the image transparent.
    bool readHeader();
    // Decodes the image into the buffer (reading the header first when
    // readHeader has not run). True with no pixels for a PNG without image
    // data; true without touching the buffer when it already has pixels.
    bool decode();

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool hasAlpha() const { return hasAlpha_; }

private:
    // The chunk at the read position: its data length when its length and
    // type, data and CRC lie inside the data, the CRC matches and it is not
    // IEND; else -1. Leaves the position after the type.
    int32_t readChunk(uint32_t& type);
    // Row bytes (with the filter byte), rows and bytes per pixel of the
    // current pass; answers the pass's bytes, 0 for an empty pass or one too
    // large for 32 bits.
    uint32_t passGeometry();
    // Straight ARGB at column x and row y of the current pass.
    void putPixel(uint32_t argb, int64_t x, int64_t y);
    uint32_t crc32Of(const uint8_t* bytes, size_t length) const;
    // Unfilters and stores the rows of the current pass that lie in
    // block[begin, validEnd).
    void decodePass(uint8_t* block, uint64_t begin, uint64_t validEnd);

    PixelBuffer* buffer_ = nullptr;
    int32_t swfVersion_ = 0;
    uint32_t position_ = 0;
    int32_t dataLength_ = 0;
    const uint8_t* data_ = nullptr;
    // 0xFF000000 | the key colour, or 0 without a colour key.
    uint32_t keyColor_ = 0;
    // 0 for a non-interlaced image, 1 to 7 for the Adam7 passes.
    int32_t pass_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t colorType_ = 0;
    int32_t bitDepth_ = 0;
    int64_t rowBytes_ = 0;
    int64_t rows_ = 0;
    int32_t bytesPerPixel_ = 1;
    bool interlaced_ = false;
    bool hasAlpha_ = false;
    bool headerRead_ = false;
    // Straight colours 0xAARRGGBB.
    uint32_t palette_[256] = {};
    uint32_t crcTable_[256] = {};
    // In use once entry 255 is not 0.
    uint8_t gammaTable_[256] = {};
    const uint8_t* ihdr_ = nullptr;
    uint32_t afterIhdr_ = 0;
    // The buffer's pixels while decode() writes them.
    uint8_t* pixels_ = nullptr;
    size_t pixelStride_ = 0;
};

}  // namespace tuvo
