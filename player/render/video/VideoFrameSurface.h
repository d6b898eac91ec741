// One frame surface of a software video display: a decoded frame held as
// 32-bit pixels (bytes blue, green, red, alpha), converted from the
// decoder's planar YUV 4:2:0 frame (with the frame's colour matrix and
// range) in bands on the background threads, or copied from 24- or 32-bit
// rows, or written through a locked rectangle.
//
// The pixels are shared with whoever took them for drawing (takePixels):
// a surface never writes into pixels someone else still holds, it moves to
// a copy first, so a frame being shown stays valid and whole while the next
// one is written, and a resize leaves the shown frame alone.
//
// Threads: the decoder's thread calls the writing operations, the drawing
// code takes the pixels; both take the owning display's lock. Band workers
// write disjoint rows of the surface's own buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/base/VideoRowBands.h"
#include "player/base/geom/SRECT.h"
#include "player/codecs/yuv/VideoCodecHandle.h"

namespace tuvo {

class SoftwareVideoDisplay;

// A decoded planar frame: 4:2:0 chroma (sample (x/2, y/2) covers the luma
// pixels of the 2x2 block at (x, y); cb right after cr: interleaved),
// optional alpha; the colour matrix is 0 BT.601, 1 BT.709, 2 SMPTE 240M.
struct VideoSourceFrame {
    FramePlanes planes;
    int32_t lumaStride = 0, chromaStride = 0, alphaStride = 0;
    int32_t width = 0, height = 0;
    int32_t matrix = 0;
    bool fullRange = false;
};

// 32-bit pixels of one frame, rows top first, stride bytes apart.
struct VideoPixels {
    int32_t width = 0, height = 0;
    int32_t stride = 0;
    std::vector<uint8_t> bytes;
    uint32_t pixel(int32_t x, int32_t y) const;
};

class VideoFrameSurface {
public:
    // Frames of this many rows and more are converted in bands.
    static constexpr int32_t kBandMinRows = 64;
    static constexpr int32_t kMaxBandWorkers = 15;

    explicit VideoFrameSurface(SoftwareVideoDisplay* owner) : owner_(owner) {}
    ~VideoFrameSurface();
    VideoFrameSurface(const VideoFrameSurface&) = delete;
    VideoFrameSurface& operator=(const VideoFrameSurface&) = delete;

    // Pixels for width x height (0 x 0: none; a side above 16383 is
    // refused); the same size keeps the pixels. A new size clears the
    // finished flags.
    bool resize(int32_t width, int32_t height);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    SoftwareVideoDisplay* owner() const { return owner_; }

    // setSource, convertRows over all of the frame's rows, finishFrame.
    bool presentFrame(const VideoSourceFrame& frame);
    // The YUV frame the next conversion reads (it must outlive it).
    void setSource(const VideoSourceFrame& frame);
    void clearSource();
    // Rows [firstRow, firstRow + rowCount) of the source into the pixels
    // (clipped to the surface); true, also when nothing was left to do.
    bool convertRows(int32_t firstRow, int32_t rowCount);
    // The frame is complete (and, on a display that marks software frames,
    // its first four rows carry the marker).
    void finishFrame();
    // height rows of width pixels from source: 4-byte pixels, or with
    // packed24 3-byte pixels (blue, green, red) made opaque.
    bool copyRows(const uint8_t* source, int32_t sourceStride, bool packed24);
    // The address of the rectangle's first pixel and the row stride, for
    // the caller to write the rectangle; null for a rectangle outside the
    // pixels.
    uint8_t* lockPixels(const SRECT& rect, int32_t* stride);
    // The pixels for drawing (null before any); they stay valid for as long
    // as the caller holds them.
    std::shared_ptr<const VideoPixels> takePixels();

    bool finished() const { return finished_; }
    bool converted() const { return converted_; }
    bool hasSource() const { return hasSource_; }
    // How the last conversion was cut.
    VideoRowBands lastBands() const { return lastBands_; }

private:
    // The pixels made private before a write (a copy when someone holds
    // them).
    VideoPixels* writablePixels();
    static void convertBand(void* context, int32_t firstRow, int32_t endRow);

    SoftwareVideoDisplay* owner_;
    int32_t width_ = 0, height_ = 0;
    std::shared_ptr<VideoPixels> pixels_;
    VideoSourceFrame source_;
    bool hasSource_ = false;
    bool finished_ = false;
    bool converted_ = false;
    YuvConverter* converter_ = nullptr;
    // The conversion in progress: its first row, shared by the bands.
    int32_t jobFirstRow_ = 0;
    VideoRowBands lastBands_;
};

}  // namespace tuvo
