#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

// Describes a pixel buffer: the target of a conversion, or the camera
// picture the Spark encoder reads.
struct PixelTarget {
    static constexpr int32_t kFormat24 = 2;  // B, G, R bytes (encoder source only)
    static constexpr int32_t kFormat32 = 3;  // 32-bit A<<24|R<<16|G<<8|B, native order
    int32_t format = kFormat32;
    int32_t width = 0;
    uint32_t rows = 0;
    uint64_t bottomUp = 0;  // nonzero: picture row 0 is the highest-addressed row
    uint32_t stride = 0;    // bytes between rows
    uint8_t* pixels = nullptr;  // lowest-addressed row
};

// 16-bit pixel layouts: 5-5-5 at bits 10-14, 5-9, 0-4; or 5-6-5 positions
// with the low green bit always zero.
constexpr int kPixel555 = 4;
constexpr int kPixel565 = 5;

// YUV-to-RGB tables: each channel's part of a pixel in 8-bit units. The
// luma level (the sample clamped to 16..235 first) plus the chroma
// contributions, clamped to 0..255, is the channel: red = luma + crRed,
// green = luma + crGreen + cbGreen, blue = luma + cbBlue.
struct YuvConverter {
    int16_t luma[256];
    int16_t crRed[256];
    int16_t crGreen[256];
    int16_t cbGreen[256];
    int16_t cbBlue[256];
    // The luma table as arithmetic, for conversions that compute many
    // samples at once: for x = the clamped sample - lumaBlack,
    // luma = x + ((x * lumaFraction + 32768) >> 16). lumaExact is 0 when no
    // fraction reproduces the table (the table is then read per sample).
    int16_t lumaBlack = 0;
    uint16_t lumaFraction = 0;
    uint8_t lumaExact = 0;
    // The four chroma tables as arithmetic, in the order crRed, crGreen,
    // cbGreen, cbBlue: for ch = the sample - 128 clamped to -112..112,
    // table = (ch * chromaStep + chromaRound + (ch < 0 ? chromaBelow : 0))
    // >> 13 (the tables round negative parts a little differently).
    // chromaExact is 0 when some table has no such step (the tables are
    // then read per sample).
    int16_t chromaStep[4] = {};
    int16_t chromaBelow[4] = {};
    int32_t chromaRound[4] = {};
    uint8_t chromaExact = 0;
    int32_t matrix = -1;
    uint8_t fullRange = 0;
};

// matrix: 1 BT.709, 2 SMPTE 240M, 3 FCC-like (0.3, 0.11), anything else BT.601.
YuvConverter* createYuvConverter(int matrix, int fullRange);
void configureYuvConverter(YuvConverter* converter, int matrix, int fullRange);
void destroyYuvConverter(YuvConverter* converter);

// One pixel, opaque 0xFFRRGGBB.
uint32_t yuvToArgb(const YuvConverter* converter, int y, int u, int v);
// The three clamped channels.
void yuvToRgb(const YuvConverter* converter, int y, int u, int v, int& r, int& g, int& b);
uint16_t rgbTo16(int r, int g, int b, int format);

// Whole pictures of `width` x `rows` (rows in pairs sharing a chroma row).
void convertYuv420ToArgb(const YuvConverter* converter, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                         int lumaStride, int chromaStride, int width, int rows, const PixelTarget& target);
void convertYuva420ToArgb(const YuvConverter* converter, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                          const uint8_t* alpha, int lumaStride, int chromaStride, int alphaStride, int width,
                          int rows, const PixelTarget& target);
// A row of a 4:2:0 picture in two steps, so that the two rows of a chroma
// pair share the chroma's work: yuvChromaParts gives each of count chroma
// columns its red, green and blue parts, yuvRowWithParts converts `width`
// opaque pixels of a luma row with them (pixel i takes column i / 2). The
// pixels are convertYuv420ToArgb's.
void yuvChromaParts(const YuvConverter* converter, const uint8_t* cb, const uint8_t* cr, int count, int16_t* red,
                    int16_t* green, int16_t* blue);
void yuvRowWithParts(const YuvConverter* converter, const uint8_t* luma, int16_t* red, int16_t* green, int16_t* blue,
                     uint32_t* out, int width);
// Chroma interleaved Cr, Cb (cb == cr + 1), two bytes per chroma column.
void convertYuvInterleavedToArgb(const YuvConverter* converter, const uint8_t* luma, const uint8_t* cr,
                                 int lumaStride, int chromaStride, int width, int rows, const PixelTarget& target);

// RGB to 4:2:0 for the encoder. `source` has format 2 or 3; the planes are
// paddedWidth x paddedHeight (luma) and a quarter of that (each chroma),
// tightly packed; padding repeats the edge samples. Answers 0, or 6 for a
// source of another format.
int convertBgr24ToYuv420(const YuvConverter* converter, const PixelTarget& source, int paddedWidth,
                         int paddedHeight, uint8_t* const planesOut[3]);
int convertBgra32ToYuv420(const YuvConverter* converter, const PixelTarget& source, int paddedWidth,
                          int paddedHeight, uint8_t* const planesOut[3]);

}  // namespace tuvo
