// What the image tests share: images written by the reference libraries
// (libpng, libjpeg, giflib) and the JPEG XR reference tools, SWF bitmap
// records around them, byte strings and a small deterministic random source
// for fixture pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/image/ImageWriter.h"

namespace tuvo::test {

using Bytes = std::vector<uint8_t>;

// xorshift32; state must not be 0.
inline uint32_t nextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Straight RGBA bytes, row after row.
struct RgbaImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
    uint32_t at(int32_t x, int32_t y) const;  // 0xAARRGGBB
};
// A picture with colour and alpha varying across it.
RgbaImage gradientImage(int32_t width, int32_t height, bool withAlpha);
// A picture without sharp edges (ramps and slow waves in every channel),
// what lossy codecs keep well.
RgbaImage smoothImage(int32_t width, int32_t height, bool withAlpha);

// Stored pixel words of the image (premultiplied when transparent, alpha
// forced to 0xFF otherwise), as a bitmap keeps them.
std::vector<uint32_t> storedPixels(const RgbaImage& image, bool transparent);

// An ImageWriter into memory; with a limit it refuses the write that would
// take the bytes written past it.
class MemoryImageWriter : public ImageWriter {
public:
    Bytes bytes;
    size_t limit = SIZE_MAX;
    bool begun = false, finished = false;

    bool begin(const EncoderPixels&) override;
    bool write(const uint8_t* data, size_t length) override;
    uint64_t position() override { return at_; }
    bool seek(uint64_t offset) override;
    bool finish() override;

private:
    size_t at_ = 0;
    size_t written_ = 0;
};

// libpng's writer: 8-bit RGBA (or RGB without alpha).
std::vector<uint8_t> writePng(const RgbaImage& image, bool withAlpha);
// libpng's simplified reader: 8-bit RGBA (RGB files get alpha 255).
bool readPng(const std::vector<uint8_t>& png, RgbaImage& out);
// libjpeg's compressor settings; the colour spaces are libjpeg's J_COLOR_SPACE
// codes (this header does without jpeglib.h and its macros).
struct JpegEncoding {
    int input = 2;  // JCS_RGB
    int components = 3;
    int jpegSpace = -1;  // jpeg_set_colorspace when not negative
    int quality = 75;
    bool progressive = false;
    bool fullChroma = false;               // 1x1 sampling in every component
    std::vector<std::vector<uint8_t>> app14;  // payloads written as APP14 segments
};
// A w x h image of interleaved samples.
std::vector<uint8_t> encodeJpeg(int w, int h, const std::vector<uint8_t>& samples, const JpegEncoding& e = {});
// A stream of tables only, as a JPEGTables tag holds, and images without
// them that use those tables (DefineBits).
struct JpegSharedTables {
    std::vector<uint8_t> tables;
    std::vector<std::vector<uint8_t>> images;
};
JpegSharedTables encodeAbbreviatedJpeg(int w, int h, const std::vector<std::vector<uint8_t>>& images,
                                       const JpegEncoding& e = {});
// libjpeg's compressor at the quality, RGB from the image's colours.
std::vector<uint8_t> writeJpeg(const RgbaImage& image, int quality);
// libjpeg's abbreviated streams of the same picture: the tables alone (as
// a movie's JPEGTables) and the image without them (as DefineBits).
void writeJpegTablesAndImage(const RgbaImage& image, int quality, std::vector<uint8_t>& tables,
                             std::vector<uint8_t>& abbreviated);
// libjpeg's decompressor (at 1/scaleDenom: 1, 2, 4 or 8): RGB as 0xFFRRGGBB words.
std::vector<uint32_t> readJpeg(const std::vector<uint8_t>& jpeg, int32_t& width, int32_t& height, int scaleDenom = 1);
// giflib's writer: indices with a palette of 3-byte colours; a graphic
// control block marks transparentIndex (-1 for none).
std::vector<uint8_t> writeGif(int32_t width, int32_t height, const std::vector<uint8_t>& indices,
                              const std::vector<uint8_t>& rgbPalette, int transparentIndex, bool interlaced);

// zlib's compress.
std::vector<uint8_t> deflateBytes(const std::vector<uint8_t>& bytes);
// A whole SWF record (long header) of the code and body; the body starts
// with the character id 1 here.
std::vector<uint8_t> swfRecord(int code, const std::vector<uint8_t>& bodyAfterId);
// DefineBitsJPEG3 (with a zlib alpha stream) or DefineBitsJPEG4 (with a
// deblocking parameter) around image bytes.
std::vector<uint8_t> jpeg3Record(const std::vector<uint8_t>& image, const std::vector<uint8_t>& alpha);
std::vector<uint8_t> jpeg4Record(const std::vector<uint8_t>& image, uint16_t deblocking,
                                 const std::vector<uint8_t>& alpha);

// The JPEG XR reference tools (JxrEncApp, JxrDecApp), run in a scratch
// folder of their own per fixture name. Samples are 8-bit and interleaved,
// rows top to bottom, in the layout of the kind.
enum class JxrSamples {
    Rgb,   // R, G, B (PNM files)
    Gray,  // one sample (PNM files)
    Rgba,  // R, G, B, straight A (32-bit BMP files)
    Cmyk,  // C, M, Y, K (TIFF files)
};
int jxrSamplesPerPixel(JxrSamples kind);
bool haveJxrTools();
// Encodes the samples with JxrEncApp's `-c encoderFormat` and the other
// arguments (quality, alpha mode, ...).
bool jxrReferenceEncode(const std::string& name, int32_t width, int32_t height, JxrSamples kind,
                        const std::vector<uint8_t>& samples, const std::string& encoderArguments, Bytes& file);
// Decodes a file with JxrDecApp's `-c decoderFormat` into samples of the kind.
bool jxrReferenceDecode(const std::string& name, const Bytes& file, JxrSamples kind, const std::string& decoderFormat,
                        std::vector<uint8_t>& samples);
// Samples of the kind from a picture: its colours (grey: the green
// channel; CMYK: 255 minus each colour, half of the smallest of them moved
// into K) and alpha.
std::vector<uint8_t> jxrSamplesOf(const RgbaImage& image, JxrSamples kind);

}  // namespace tuvo::test
