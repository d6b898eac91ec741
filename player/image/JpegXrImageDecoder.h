// Reads a JPEG XR file from memory into a PixelBuffer as 32-bit
// premultiplied ARGB: the glue between the image-decode job and the JPEG XR
// codec (player/image/jpegxr). The container gives the size, the pixel
// format and where the codestreams lie; the codec delivers 16 x 16
// macroblocks to the two callbacks here, which turn each block's samples
// (of whatever depth and colour format the file declares) into pixels.
//
// The buffer is allocated to whole macroblocks and records the image's own
// size, so every block is written in full (less the top and left margins of
// a windowed codestream, which are cut off). A file may carry its alpha in the
// image codestream (interleaved) or as a second codestream (a separate alpha
// plane) that is decoded after the image and multiplied into its pixels.
//
// Failures answer false; offsets and byte counts of the codestreams are
// checked against the data before the codec sees them, and the codec never
// reads past the data.
#pragma once

#include <cstdint>

#include "player/image/PixelBuffer.h"

namespace tuvo {

class JxrCodec;
class JxrContainer;

class JpegXrImageDecoder {
public:
    // data stays the caller's and must outlive the decoder; swfVersion is
    // that of the content the image is decoded for (it decides the largest
    // size allowed).
    JpegXrImageDecoder(PixelBuffer* buffer, const uint8_t* data, int32_t length, int32_t swfVersion);
    virtual ~JpegXrImageDecoder();
    JpegXrImageDecoder(const JpegXrImageDecoder&) = delete;
    JpegXrImageDecoder& operator=(const JpegXrImageDecoder&) = delete;

    // Parses the container and the image codestream's header: size (checked
    // against the sizes the content may make), pixel format and alpha. False
    // for data that is no JPEG XR file, holds no image, has a pixel format
    // not read here or a size that is refused. separateAlpha (may be null)
    // tells whether the alpha comes from a separate plane.
    bool readHeader(bool* separateAlpha);
    // Decodes the image into the buffer (reading the header first when
    // readHeader has not run). A damaged image codestream still answers true
    // with the macroblocks delivered before the damage; false when nothing
    // was delivered, or when a separate alpha plane fails (the buffer is then
    // left without pixels). True without touching the buffer when it
    // already has pixels.
    bool decode();

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool hasAlpha() const { return hasAlpha_; }
    // The final alpha comes from a second codestream that only a full decode
    // reads: a header-only decode marks the buffer's alpha as known only
    // after decoding.
    bool alphaAfterDecode() const { return separateAlpha_; }

private:
    enum class Plane : uint8_t { Image, Alpha };

    static void imageCallback(JxrCodec* codec, int32_t column, int32_t row, int32_t* block);
    static void alphaCallback(JxrCodec* codec, int32_t column, int32_t row, int32_t* block);
    // Calls pixel(word, index in the block's samples) for each pixel of a
    // macroblock that lies in the storage.
    template <typename PixelFn>
    void forEachPixelOf(JxrCodec* codec, int32_t column, int32_t row, PixelFn&& pixel);

    // Whether a codec keeps its decoded rows or hands them to the decoder as
    // it decodes them.
    enum class RowOutput : uint8_t { Kept, Streamed };
    // A codec context for one codestream, with this decoder as host data.
    JxrCodec* makeCodec(Plane plane, RowOutput rows);
    // The bytes of a codestream that lie inside the data: 0 when it starts
    // past the end; a count that runs past the end is cut there (the
    // reference encoder writes the alpha plane's count as its end offset).
    int32_t bytesAt(uint32_t offset, uint32_t count) const;
    // First image block: storage for whole macroblocks, locked for writing.
    bool prepareBuffer(JxrCodec* codec);
    void releaseLock();
    void freeContainer();
    // Turns a block's samples into bytes 0-255 (colour converted for the
    // image plane); answers the samples per pixel of the result, 0 when the
    // block cannot be used.
    int convertBlock(JxrCodec* codec, int32_t* block, Plane plane);

    PixelBuffer* buffer_;
    bool locked_ = false;
    // The first image block asked for storage; it was had (and blocks were
    // delivered).
    bool prepareTried_ = false;
    bool prepared_ = false;
    JxrContainer* container_ = nullptr;
    const uint8_t* data_;
    int32_t length_;
    int32_t swfVersion_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool hasAlpha_ = false;
    bool separateAlpha_ = false;
    int pixelFormat_ = 0;
    uint32_t imageOffset_ = 0, imageBytes_ = 0, alphaOffset_ = 0, alphaBytes_ = 0;
    uint8_t imageBands_ = 255, alphaBands_ = 255;
    // The storage allocated for the macroblocks (pixels) and its row step
    // (words).
    int32_t storageWidth_ = 0, storageHeight_ = 0, rowWords_ = 0;
    uint32_t* pixels_ = nullptr;
    // Float working copy of a block, allocated with the first block that
    // needs it.
    float* floats_ = nullptr;
};

}  // namespace tuvo
