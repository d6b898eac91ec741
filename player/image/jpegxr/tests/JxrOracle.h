#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {
class JxrCodec;
}

namespace tuvo::jxrtest {

// An image of 8- or 16-bit samples, `channels` per pixel, rows top to bottom.
struct Image {
    uint32_t width = 0, height = 0;
    int channels = 3;
    int maxValue = 255;
    std::vector<uint32_t> samples;
    uint32_t& at(uint32_t x, uint32_t y, int c) { return samples[(static_cast<size_t>(y) * width + x) * channels + c]; }
};

Image blankImage(uint32_t width, uint32_t height, int channels, int maxValue);
// Every 16 x 16 macroblock holds one flat level; channels differ by fixed
// offsets, so that colour-converted and subsampled chroma stay flat too.
Image flatMacroblockImage(uint32_t width, uint32_t height, int channels, int maxValue, uint32_t seed);
// A gradient with noise: coefficients in every band.
Image noiseImage(uint32_t width, uint32_t height, int channels, int maxValue, uint32_t seed);
// A smooth diagonal ramp without noise: small, slowly varying coefficients.
Image gradientImage(uint32_t width, uint32_t height, int channels, int maxValue);
// A photo-like pattern: soft discs and waves over a ramp, a hard edge and a
// little grain, different in every channel.
Image photoImage(uint32_t width, uint32_t height, int channels, int maxValue, uint32_t seed);

// A fresh scratch directory under the build tree for files made at test time.
std::string scratchDirectory(const std::string& name);
bool writePnm(const std::string& path, const Image& image);
// The reference tools read and write 16-bit PNM samples little-endian.
bool readPnm(const std::string& path, Image& image, bool littleEndian = false);
// 32-bit BMP files with alpha (what the reference tools read and write for
// BGRA); images in memory are RGBA.
bool writeBmp32(const std::string& path, const Image& image);
bool readBmp32(const std::string& path, Image& image);
std::vector<uint8_t> readFile(const std::string& path);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Runs a command line; true when it exits with 0.
bool run(const std::string& command);
bool haveOracle();

// Decodes a JPEG XR file with our codec into 8/16-bit interleaved samples
// (RGB, gray or RGBA as the file's format says; a luma-only codestream
// fills every colour channel). Returns the codec's result.
int32_t decodeWithCodec(const std::vector<uint8_t>& file, Image& out, int32_t* containerError = nullptr);

// Decodes the image codestream of a file (alpha, if any, as its image plane)
// into the codec's raw samples: bit patterns for the float formats, signed
// values for the fixed-point ones, as many per pixel as the codec's blocks
// hold. `tileRow` selects one tile row (-1: all); pixels outside it stay 0.
int32_t decodeSamples(const std::vector<uint8_t>& file, Image& out, int32_t tileRow = -1);

// Uncompressed little-endian TIFF, one strip, interleaved samples of
// `bits` each; sampleFormat 1 unsigned, 2 signed, 3 IEEE float;
// photometric 1 gray, 2 RGB, 5 separated (CMYK). With four RGB samples the
// fourth is marked as unassociated alpha.
bool writeTiff(const std::string& path, uint32_t width, uint32_t height, int samplesPerPixel, int bits,
               int sampleFormat, int photometric, const std::vector<uint8_t>& data);
// The pixel data of a TIFF written by the reference decoder (strips joined).
bool readTiff(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& data);
// Radiance RGBE files without run-length coding.
bool writeHdr(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgbe);
bool readHdr(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgbe);
// The pixel words of a 16-bit BMP, rows top to bottom.
bool readBmp16(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint16_t>& words);

struct EncodeOptions {
    int internalFormat = 3; // 0 gray, 1 4:2:0, 2 4:2:2, 3 4:4:4
    int quantizer = 0;      // 0 lossless
    int overlap = 0;
    bool frequency = false;
    int tileColumns = 1, tileRows = 1;
    int bands = 0;
    int trim = 0;
    // Tile edges filtered as image edges. The reference decoder ignores this
    // flag in places, so its checks of tiled files with overlap use soft tiles.
    bool hardTiling = true;
    // A pixel format index other than the one the image's channels and
    // depth suggest (5-, 6- and 10-bit RGB, CMYK); the image holds samples
    // of that format.
    int pixelFormat = -1;
};

// One encoding of a test image, by name.
struct EncodeCase {
    const char* name;
    uint32_t width, height;
    int channels, maxValue;
    EncodeOptions options;
};

// A test name from a case name ('-' is not allowed in test names).
std::string testName(const char* name);

// Encodes an 8- or 16-bit gray, RGB or RGBA image with our codec into a file.
int32_t encodeWithCodec(const Image& image, const EncodeOptions& options, std::vector<uint8_t>& file);
// Encodes a width x height image of `options.pixelFormat` with our codec,
// `supply` (a JxrMacroblockCallback) filling each macroblock from `data`.
using MacroblockSupply = void (*)(JxrCodec* codec, int32_t column, int32_t row, int32_t* block);
int32_t encodeWithSupply(uint32_t width, uint32_t height, const EncodeOptions& options, MacroblockSupply supply,
                         const void* data, std::vector<uint8_t>& file);

// Declares a file another pixel format (the last byte of its GUID) and its
// codestream another output colour format, the coded data unchanged.
void redeclareFormat(std::vector<uint8_t>& file, uint8_t pixelFormatLastByte, int outputColorFormat);

} // namespace tuvo::jxrtest
