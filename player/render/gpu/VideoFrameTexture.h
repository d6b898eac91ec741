// A decoded video frame as the GPU renderer samples it: planar YUV 4:2:0
// (luma, optionally with alpha, and the two chroma planes interleaved at
// half size) in GL textures, turned into RGB by the renderer's YUV
// programs with the frame's colour matrix and range; or one RGBA plane.
//
// The planes are kept in CPU buffers as well, padded to a multiple of 32
// texels a side (the texture size; the frame occupies its top-left
// corner, image pixels are texels), with the frame's last column and row
// repeated into the padding so that filtering at the edges repeats the
// edge. Rows are copied in as the decoder hands them over; the textures
// are made and uploaded at the next bind, and made again from the buffers
// after the GL objects were lost. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "player/render/gpu/GpuTextureSource.h"

namespace tuvo {

class VideoFrameTexture final : public GpuTextureSource {
public:
    enum class Layout : uint8_t { Yuv, YuvAlpha, Rgba };
    // The colour matrices of the frame's YUV (those of the codecs'
    // converter): BT.601, BT.709, SMPTE 240M and the FCC-like one.
    enum class ColorMatrix : uint8_t { Bt601, Bt709, Smpte240, Fcc };
    enum class Range : uint8_t { Video, Full };

    static constexpr int32_t kPadding = 32;

    VideoFrameTexture() = default;
    ~VideoFrameTexture() override;
    VideoFrameTexture(const VideoFrameTexture&) = delete;
    VideoFrameTexture& operator=(const VideoFrameTexture&) = delete;

    // Planes for a frame of width x height (both positive), filled with
    // neutral grey (127); false for an empty size. The textures go.
    bool resize(int32_t width, int32_t height, Layout layout);
    void setColorMatrix(ColorMatrix matrix, Range range);
    // Rows [first, first + count) of the frame from its planes (luma, Cb,
    // Cr, and alpha with YuvAlpha; chroma rows are half as many); false
    // without luma or for another layout.
    bool uploadYuvRows(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha,
                       int32_t firstRow, int32_t rowCount, int32_t lumaStride, int32_t chromaStride,
                       int32_t alphaStride);
    // Rows of 32-bit premultiplied B G R A pixels (Rgba layout).
    bool uploadRgbaRows(const uint8_t* pixels, int32_t firstRow, int32_t rowCount, int32_t stride);

    int32_t frameWidth() const { return frameWidth_; }
    int32_t frameHeight() const { return frameHeight_; }
    int32_t planeWidth(int32_t plane) const;
    int32_t planeHeight(int32_t plane) const;
    const std::vector<uint8_t>& planeBytes(int32_t plane) const { return planes_[plane].bytes; }
    bool hasTextures() const { return created_; }

    // Plane i on unit + i (the chroma plane first, then luma), sampled
    // linearly for kFilterLinear, else nearest.
    bool bind(GpuRenderer* renderer, int32_t unit, int32_t levelOfDetail, int32_t mode) override;
    void unbind(GpuRenderer* renderer, int32_t unit) override;
    void release(GpuRenderer* renderer, bool keep) override;
    // The texture size: the frame is its top-left corner.
    int32_t width() const override { return planeWidth(0); }
    int32_t height() const override { return planeHeight(0); }
    uint32_t sourceFlags() const override;

private:
    struct Plane {
        std::vector<uint8_t> bytes;
        int32_t width = 0, height = 0, bytesPerTexel = 0;
        uint32_t format = 0;  // GL format
        uint32_t name = 0;
    };
    bool createTextures(GpuRenderer* renderer, int32_t unit);
    void copyLumaRow(int32_t row, const uint8_t* luma, const uint8_t* alpha);
    void copyChromaRow(int32_t row, const uint8_t* cb, const uint8_t* cr);

    Layout layout_ = Layout::Yuv;
    ColorMatrix matrix_ = ColorMatrix::Bt601;
    Range range_ = Range::Video;
    int32_t frameWidth_ = 0, frameHeight_ = 0;
    Plane planes_[2];
    int32_t planeCount_ = 0;
    bool created_ = false;
    bool needsUpload_ = true;
};

}  // namespace tuvo
