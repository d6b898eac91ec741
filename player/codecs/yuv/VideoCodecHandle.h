#pragma once

#include <cstdint>
#include <vector>

#include "player/codecs/yuv/YuvConverter.h"

namespace tuvo {

// The planes of a decoded picture; they belong to the codec and stay valid
// until the next decode or the handle's destruction. Chroma sample
// (x/2, y/2) belongs to the 2x2 luma block at (x, y).
struct FramePlanes {
    uint8_t* luma = nullptr;
    uint8_t* cb = nullptr;
    uint8_t* cr = nullptr;
    uint8_t* alpha = nullptr;
};

// The handle shared by the Spark decoder, the Spark encoder and the VP6
// decoder. The codec's create function makes it zero-filled, its destroy
// function frees it with everything it holds.
struct VideoCodecHandle {
    void* codec = nullptr;
    YuvConverter* converter = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t alphaWidth = 0;
    int32_t alphaHeight = 0;
    uint8_t* sourcePlanes[3] = {nullptr, nullptr, nullptr};
    FramePlanes* planes = nullptr;
    int32_t lumaStride = 0;
    int32_t chromaStride = 0;
    int32_t alphaStride = 0;
    uint32_t postProcessing = 0;
};

// Result of a conversion into a target whose format is not 32-bit.
constexpr int kVideoBadTargetFormat = 50;

int videoHandleConvertFrame(VideoCodecHandle* handle, const PixelTarget* target);
// field 0: the whole picture; 1 or 2: only the rows of parity field - 1.
int videoHandleConvertField(VideoCodecHandle* handle, const PixelTarget* target, int field);
void videoHandleConvertRows(VideoCodecHandle* handle, int width, int rows, const FramePlanes& planes,
                            int lumaStride, int chromaStride, int alphaStride, const PixelTarget& target);
// rows rows of width pixels of a 4:2:0 picture into 32-bit pixels through
// the converter's tables: planar, with an alpha plane when the planes have
// one, or with interleaved chroma (cb right after cr).
void convertFramePlanes(const YuvConverter* converter, int width, int rows, const FramePlanes& planes,
                        int lumaStride, int chromaStride, int alphaStride, const PixelTarget& target);
// Rows [firstRow, endRow) of the handle's planar frame as 32-bit pixels
// (4:2:0 chroma; firstRow even) into dest, rowBytes apart. rowBytes <= 0: a
// bottom-up destination, dest addressing its lowest row.
void videoHandleConvertRowRange(VideoCodecHandle* handle, uint8_t* dest, int64_t rowBytes, int32_t width,
                                int32_t firstRow, int32_t endRow);
// A whole frame's conversion cut into row ranges (each band of a split
// conversion runs convertYuvRowJob with its rows).
struct YuvRowJob {
    uint8_t* dest;
    int64_t rowBytes;
    int32_t width;
    VideoCodecHandle* handle;
};
void convertYuvRowJob(void* job, int32_t firstRow, int32_t endRow);
// x, y in 16.16 fixed point; outside the picture: opaque black.
void videoHandleReadSpan(VideoCodecHandle* handle, int32_t x, int32_t y, int count, uint32_t* out);
// The chroma parts of the last span converted, which the other row of its
// chroma pair reuses. Whoever keeps one resets it (pair -1) when the
// picture changes.
struct YuvSpanParts {
    std::vector<int16_t> red, green, blue;
    int32_t pair = -1, x = -1, count = -1;
};
// Pixels [x, x + count) of row y (whole pixels) through the row converter:
// the same pixels as videoHandleReadSpan gives, at the picture
// conversion's speed. parts (may be null) carries the chroma's work over
// from the span of the same columns in the row before.
void videoHandleConvertSpan(VideoCodecHandle* handle, int32_t x, int32_t y, int count, uint32_t* out,
                            YuvSpanParts* parts);
void videoHandleReadPixel(VideoCodecHandle* handle, int x, int y, uint32_t* out);
// 16-bit pixels of format kPixel555 or kPixel565; outside the picture: zero.
void videoHandleReadSpan16(VideoCodecHandle* handle, int32_t x, int32_t y, int count, uint16_t* out, int format);
void videoHandleReadPixel16(VideoCodecHandle* handle, int x, int y, uint16_t* out, int format);
// Repeats a plane's edge pixels `border` pixels outward: each row's first
// and last pixel sideways, then the first and last rows (borders included)
// up and down. The plane pointer addresses the first picture pixel.
void extendPlaneBorders(uint8_t* plane, int stride, int width, int height, int border);

int sorensonGetFrame(VideoCodecHandle* handle, FramePlanes* planesOut, int32_t* lumaStrideOut,
                     int32_t* chromaStrideOut, int32_t* alphaStrideOut);

}  // namespace tuvo
