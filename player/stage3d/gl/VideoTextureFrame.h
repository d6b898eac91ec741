// The frame a video texture shows: the last picture its NetStream or
// camera delivered, kept as the decoder's planes (YUV 4:2:0: luma at full
// size, Cb and Cr at half size rounded up) or as 32-bit pixels (a camera,
// Screen Video), and turned into RGBA on demand with the colour matrix of
// the frame's colour space.
//
// A delivery copies the picture, so the decoder may reuse its planes at
// once. Deliveries and conversions take the frame's lock: a decoder on
// another thread may deliver while the main thread converts.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace tuvo {

class VideoTextureFrame {
public:
    static constexpr int32_t kMaxSide = 8192;

    // A YUV 4:2:0 picture of width x height; false (nothing kept) for a
    // size out of 1..kMaxSide, a missing plane or a stride shorter than
    // its row.
    bool deliverYuv(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t lumaStride,
                    int32_t chromaStride, int32_t width, int32_t height);
    // A picture of 0xAARRGGBB words, rows top down, rowWords apart.
    bool deliverArgb(const uint32_t* pixels, int32_t rowWords, int32_t width, int32_t height);

    bool hasFrame() const;
    int32_t width() const;
    int32_t height() const;
    // Moves with every delivery (0 before the first).
    uint32_t revision() const;

    // The frame as rows of R, G, B, A bytes (top row first, width x 4
    // bytes a row): YUV through the matrix (rows of luma, Cb, Cr
    // coefficients for R, G and B, applied to luma - lumaOffset and to the
    // chroma less 128), 32-bit pixels as they are, opaque. False without
    // a frame.
    bool convert(const float matrix[9], float lumaOffset, std::vector<uint8_t>& rgba) const;

private:
    mutable std::mutex lock_;
    bool yuv_ = false;
    int32_t width_ = 0, height_ = 0;
    uint32_t revision_ = 0;
    std::vector<uint8_t> luma_, cb_, cr_;
    std::vector<uint32_t> argb_;
};

}  // namespace tuvo
