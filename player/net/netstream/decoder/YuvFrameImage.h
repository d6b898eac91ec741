// The planar pictures a stream's video stages hand to the display: a
// YUV 4:2:0 picture (with an alpha plane for VP6 with alpha), either in
// one block of its own or in a frame its codec keeps for it (a reference
// on FFmpeg's frame: its planes are read in place, never copied). Images
// are pooled by the stream's video output and reused for the next picture
// of the same size. (The 32-bit pictures of Screen Video are surfaces of
// the output's video display.)
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/codecs/yuv/VideoCodecHandle.h"
#include "player/display/VideoDecoder.h"

namespace tuvo {

struct YuvConverter;

class YuvFrameImage {
public:
    static constexpr int32_t kAlignment = 4;

    YuvFrameImage() = default;
    ~YuvFrameImage();
    YuvFrameImage(const YuvFrameImage&) = delete;
    YuvFrameImage& operator=(const YuvFrameImage&) = delete;

    // Copies a codec's planes (the chroma planes hold (height + 1) / 2
    // rows; alpha when the planes carry it). The block is made again only
    // when a stride or the height changed. False when it could not be had.
    bool copyFrom(const FramePlanes& planes, int32_t lumaStride, int32_t chromaStride, int32_t alphaStride,
                  int32_t width, int32_t height);
    // One block for the planes: Y at the aligned start, then U, V, alpha.
    bool allocatePlanes(int32_t lumaStride, int32_t chromaStride, int32_t alphaStride);
    // Reads a codec's held picture in place (no alpha); the image keeps the
    // reference until it holds another picture, is recycled or goes, and
    // gives up its own block meanwhile. False (the image empty) for a
    // picture without planes.
    bool hold(std::unique_ptr<HeldPicture> picture, int32_t width, int32_t height);
    // The held reference goes back to its codec (the image is then empty);
    // an image with its own block keeps it.
    void releaseHeld();
    // The colour space (-1 stands for 0); a change drops the converter.
    void setColourSpace(int32_t matrixIndex, bool fullRange);

    // The planes, for a display that shows the picture (counts the uses).
    const FramePlanes& planes();
    // The converter of the image's colour space, made on first use.
    YuvConverter* converter();
    // The picture as 32-bit pixels (blue, green, red, alpha bytes),
    // rowBytes apart.
    void convertTo32(uint8_t* dest, int64_t rowBytes);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t lumaStride() const { return lumaStride_; }
    int32_t chromaStride() const { return chromaStride_; }
    int32_t alphaStride() const { return alphaStride_; }
    int32_t planeCount() const { return planes_.alpha ? 2 : 1; }
    int32_t colourMatrix() const { return matrix_; }
    bool fullRange() const { return fullRange_; }
    uint32_t useCount() const { return useCount_; }
    bool empty() const { return !planes_.luma; }
    bool holdsPicture() const { return held_ != nullptr; }
    // What the held picture changed from earlier pictures of its codec;
    // null when not known (a copy, or a codec that does not tell).
    const HeldPicture::Changes* changes() const;

private:
    uint32_t useCount_ = 0;
    int32_t width_ = 0, height_ = 0;
    int32_t lumaStride_ = 0, chromaStride_ = 0, alphaStride_ = 0;
    FramePlanes planes_;
    YuvConverter* converter_ = nullptr;
    int32_t matrix_ = 0;
    bool fullRange_ = false;
    std::vector<uint8_t> block_;
    std::unique_ptr<HeldPicture> held_;
};

}  // namespace tuvo
