// Turns the encoded bytes of a bitmap definition into pixels: reads the tag
// header (DefineBits, DefineBitsJPEG2/3/4, DefineBitsLossless and
// DefineBitsLossless2), recognises the image inside the JPEG forms by its
// leading bytes (PNG, GIF, JPEG XR, the texture format, else JPEG), runs the
// matching decoder, applies the zlib alpha plane of DefineBitsJPEG3/4, and
// decodes the lossless forms itself.
//
// A header-only decode gives the buffer its format, size and alpha flag
// without pixels. A failed decode leaves the buffer without pixels; the
// next lock tries again.
#pragma once

#include <cstdint>

#include "player/movie/swf/SwfReader.h"

namespace tuvo {

class PixelBuffer;

// What a decode reads: the definition's whole record (tag header first),
// the movie's JPEGTables body for DefineBits, and the SWF version of the
// content (the bitmap size rule and the PNG gamma rule depend on it).
struct EncodedImage {
    const uint8_t* record = nullptr;
    int32_t length = 0;
    const uint8_t* jpegTables = nullptr;
    int32_t jpegTablesLength = 0;
    int32_t swfVersion = 0;
};

enum ImageDecoderKind : int32_t {
    kDecoderNone = 0,
    kDecoderGif = 1,
    kDecoderPng = 2,
    kDecoderJpeg = 3,
    kDecoderJpegXr = 4,
    kDecoderTexture = 5,
    kDecoderSwfLossless = 6,
};

// What a decode reads: the whole image, or its header only (format and size).
enum class DecodeExtent : uint8_t { Whole, HeaderOnly };

class ImageDecodeJob {
public:
    ImageDecodeJob(PixelBuffer& buffer, const EncodedImage& image);
    ImageDecodeJob(const ImageDecodeJob&) = delete;
    ImageDecodeJob& operator=(const ImageDecodeJob&) = delete;

    // Reads the tag header and picks the decoder (DefineBits decodes here,
    // in any mode). Nothing when the buffer already has pixels.
    void init(DecodeExtent extent);
    // The bytes are an image file, not a record: PNG, GIF or JPEG by their
    // signature; anything else picks no decoder.
    void initForFile(DecodeExtent extent);
    void decode();

    int32_t decoderKind() const { return decoderKind_; }
    int32_t tagCode() const { return tagCode_; }
    // The decode could not be made; the buffer has no pixels.
    bool failed() const { return failed_; }
    // The content itself is damaged (a bad tag header, a negative alpha
    // offset, JPEG tables libjpeg refuses): the movie is marked failed.
    bool contentError() const { return contentError_; }

private:
    // Readies the reader over the bytes; false when there is nothing to do
    // (pixels already there, or no bytes: failed).
    bool openReader(DecodeExtent extent);
    void sniffJpegTag();
    void useJpegTables();
    void decodeGif();
    void decodePng();
    void decodeJpegXr();
    // A compressed texture, shown as its decoded levels.
    void decodeCompressedTexture();
    void decodeJpeg();
    void applyJpegAlpha();
    void decodeSwfLossless();

    PixelBuffer& buffer_;
    EncodedImage image_;
    SwfReader reader_;
    int32_t imageLength_ = 0;
    int32_t tagEnd_ = 0;
    int32_t tagCode_ = 0;
    uint16_t deblocking_ = 0;
    int32_t decoderKind_ = kDecoderNone;
    bool headerOnly_ = false;
    bool contentError_ = false;
    bool failed_ = false;
    bool started_ = false;
};

// One decode on the calling thread: init and decode. True when the buffer
// has pixels afterwards (header only: when its size is known).
// contentError, when given, is set for damaged content.
bool decodeNow(PixelBuffer& buffer, const EncodedImage& image, DecodeExtent extent, bool* contentError = nullptr);

// One decode of an image file (PNG, GIF or JPEG) on the calling thread; the
// image's `record` is the file. True as decodeNow answers.
bool decodeImageFileNow(PixelBuffer& buffer, const EncodedImage& file, DecodeExtent extent);

// Decodes a bitmap definition's record straight into a mip level at 1/scale
// of its size (scale 2, 4 or 8), without the full image: the lossless forms
// of 8-bit palette, 5-5-5 and 32-bit pixels by reducing each scale rows as
// the mip chain reduces (width / scale by height / scale, the columns and
// rows past a whole multiple of the scale dropped), the JPEG forms through
// libjpeg's scaled output (1/scale of the size, rounded up) with their alpha
// planes averaged over each scale x scale block. The level becomes 32-bit.
// False (the level without pixels) for another scale, tag or form, or a
// failed decode: the caller then reduces the full image.
bool decodeSwfBitmapScaled(PixelBuffer& level, const EncodedImage& top, int32_t scale);

// Which decoder the first bytes of a JPEG tag's image data pick.
int32_t sniffImageKind(const uint8_t* bytes, int64_t length);

}  // namespace tuvo
