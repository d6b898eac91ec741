// A decoded video frame as the GPU renderer samples it: the planes of
// VideoFramePlanes (planar YUV 4:2:0 or one RGBA plane), turned into RGB by
// the renderer's YUV programs with the frame's colour matrix and range.
// The textures are made and uploaded at the next bind, and made again from
// the CPU planes after the GL objects were lost. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "player/render/gl/VideoFramePlanes.h"
#include "player/render/gpu/GpuTextureSource.h"

namespace tuvo {

class VideoFrameTexture final : public GpuTextureSource {
public:
    using Layout = VideoFramePlanes::Layout;
    // The colour matrices of the frame's YUV (those of the codecs'
    // converter): BT.601, BT.709, SMPTE 240M and the FCC-like one.
    enum class ColorMatrix : uint8_t { Bt601, Bt709, Smpte240, Fcc };
    enum class Range : uint8_t { Video, Full };

    static constexpr int32_t kPadding = VideoFramePlanes::kPadding;

    VideoFrameTexture() = default;
    ~VideoFrameTexture() override;
    VideoFrameTexture(const VideoFrameTexture&) = delete;
    VideoFrameTexture& operator=(const VideoFrameTexture&) = delete;

    // Planes for a frame of width x height (both positive), filled with
    // neutral grey (127); false for an empty size. Textures of another
    // size are made again at the next bind.
    bool resize(int32_t width, int32_t height, Layout layout) { return planes_.resize(width, height, layout); }
    void setColorMatrix(ColorMatrix matrix, Range range);
    // Rows [first, first + count) of the frame from its planes (luma, Cb,
    // Cr, and alpha with YuvAlpha; chroma rows are half as many); false
    // without luma or for another layout.
    bool uploadYuvRows(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha,
                       int32_t firstRow, int32_t rowCount, int32_t lumaStride, int32_t chromaStride,
                       int32_t alphaStride) {
        return planes_.uploadYuvRows(luma, cb, cr, alpha, firstRow, rowCount, lumaStride, chromaStride, alphaStride);
    }
    // Rows of 32-bit premultiplied B G R A pixels (Rgba layout).
    bool uploadRgbaRows(const uint8_t* pixels, int32_t firstRow, int32_t rowCount, int32_t stride) {
        return planes_.uploadRgbRows(pixels, firstRow, rowCount, stride, VideoFramePlanes::RgbSource::Bgra32);
    }

    int32_t frameWidth() const { return planes_.frameWidth(); }
    int32_t frameHeight() const { return planes_.frameHeight(); }
    int32_t planeWidth(int32_t plane) const { return planes_.planeWidth(plane); }
    int32_t planeHeight(int32_t plane) const { return planes_.planeHeight(plane); }
    const std::vector<uint8_t>& planeBytes(int32_t plane) const { return planes_.planeBytes(plane); }
    bool hasTextures() const { return planes_.hasTextures(); }

    // Plane i on unit + i (the chroma plane first, then luma), sampled
    // linearly for kFilterLinear, else nearest.
    bool bind(GpuRenderer* renderer, int32_t unit, int32_t levelOfDetail, int32_t mode) override;
    void unbind(GpuRenderer* renderer, int32_t unit) override;
    void release(GpuRenderer* renderer, GlNameRelease names) override;
    // The texture size: the frame is its top-left corner.
    int32_t width() const override { return planeWidth(0); }
    int32_t height() const override { return planeHeight(0); }
    uint32_t sourceFlags() const override;

private:
    VideoFramePlanes planes_;
    ColorMatrix matrix_ = ColorMatrix::Bt601;
    Range range_ = Range::Video;
};

}  // namespace tuvo
