// Video frame textures: the plane layout and its padding, and on llvmpipe
// (ES 3.2 and ES 2.0) YUV 4:2:0 frames drawn through the renderer's YUV
// programs against the codecs' own converter to RGB, for each colour
// matrix and both ranges; and a frame drawn again after the GL objects
// were lost.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/render/gpu/VideoFrameTexture.h"
#include "player/render/gpu/tests/GpuTestSupport.h"
#include "player/render/gpu/tests/YuvTestFrames.h"

namespace tuvo {
namespace {

TEST(VideoFrameTexture, PlanesArePaddedAndRepeatTheFramesLastColumnAndRow) {
    VideoFrameTexture frame;
    ASSERT_TRUE(frame.resize(100, 50, VideoFrameTexture::Layout::Yuv));
    EXPECT_EQ(frame.planeWidth(0), 128);
    EXPECT_EQ(frame.planeHeight(0), 64);
    EXPECT_EQ(frame.planeWidth(1), 64);
    EXPECT_EQ(frame.planeHeight(1), 32);
    // Neutral grey before the first rows.
    EXPECT_EQ(frame.planeBytes(0)[0], 127);
    EXPECT_EQ(frame.planeBytes(1)[1], 127);
    EXPECT_FALSE(frame.resize(0, 5, VideoFrameTexture::Layout::Yuv));

    // 5 x 5: three chroma rows and columns.
    ASSERT_TRUE(frame.resize(5, 5, VideoFrameTexture::Layout::Yuv));
    uint8_t luma[25], cb[9], cr[9];
    for (int i = 0; i < 25; ++i)
        luma[i] = static_cast<uint8_t>(10 * i);
    for (int i = 0; i < 9; ++i)
        cb[i] = static_cast<uint8_t>(20 + i), cr[i] = static_cast<uint8_t>(200 - i);
    ASSERT_TRUE(frame.uploadYuvRows(luma, cb, cr, nullptr, 0, 5, 5, 3, 0));
    const std::vector<uint8_t>& y = frame.planeBytes(0);
    int32_t yw = frame.planeWidth(0);
    EXPECT_EQ(y[4], 40);
    EXPECT_EQ(y[5], 40);                    // the last column once more
    EXPECT_EQ(y[size_t(5) * yw + 2], 220);  // the last row once more
    const std::vector<uint8_t>& c = frame.planeBytes(1);
    int32_t cw = frame.planeWidth(1);
    EXPECT_EQ(c[2 * 2], 22);  // Cb, Cr interleaved
    EXPECT_EQ(c[2 * 2 + 1], 198);
    EXPECT_EQ(c[2 * 3], 22);  // repeated
    EXPECT_EQ(c[size_t(3) * cw * 2], c[size_t(2) * cw * 2]);
    EXPECT_FALSE(frame.uploadYuvRows(nullptr, cb, cr, nullptr, 0, 5, 5, 3, 0));
}

class VideoFrameDraw : public RendererTest {
protected:
    // The frame's texels one to one on the target from the top-left corner.
    bool drawFrame(VideoFrameTexture& frame) { return drawImageFrame(frame, frame.frameWidth(), frame.frameHeight()); }
};

TEST_F(VideoFrameDraw, YuvFramesShowAsTheCodecsConverterMakesThem) {
    constexpr int32_t w = 40, h = 30;
    YuvTestPlanes planes = videoRangeTestPlanes(w, h);
    struct Case {
        int converterMatrix;
        VideoFrameTexture::ColorMatrix matrix;
        int fullRange;
    } cases[] = {
        {0, VideoFrameTexture::ColorMatrix::Bt601, 0},    {1, VideoFrameTexture::ColorMatrix::Bt709, 0},
        {2, VideoFrameTexture::ColorMatrix::Smpte240, 0}, {3, VideoFrameTexture::ColorMatrix::Fcc, 0},
        {0, VideoFrameTexture::ColorMatrix::Bt601, 1},
    };
    for (const Case& c : cases) {
        VideoFrameTexture frame;
        ASSERT_TRUE(frame.resize(w, h, VideoFrameTexture::Layout::Yuv));
        frame.setColorMatrix(c.matrix, c.fullRange ? VideoFrameTexture::Range::Full : VideoFrameTexture::Range::Video);
        ASSERT_TRUE(frame.uploadYuvRows(planes.luma.data(), planes.cb.data(), planes.cr.data(), nullptr, 0, h, w, w / 2,
                                        0));
        ASSERT_TRUE(drawFrame(frame));
        std::vector<uint8_t> rgba = readDrawable(*display);
        std::vector<uint32_t> got;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                got.push_back(pixelAt(rgba, kWidth, x, y));  // R G B A
        int wrong = yuvChannelMismatches(got, codecsConversionOf(planes, c.converterMatrix, c.fullRange), 3,
                                         "matrix " + std::to_string(c.converterMatrix) + " range " +
                                             std::to_string(c.fullRange));
        EXPECT_EQ(wrong, 0) << c.converterMatrix;
        frame.release(renderer, GlNameRelease::Delete);
    }
}

TEST_F(VideoFrameDraw, AFrameIsDrawnAgainAfterItsTexturesWereLost) {
    VideoFrameTexture frame;
    ASSERT_TRUE(frame.resize(8, 8, VideoFrameTexture::Layout::Yuv));
    // Video white: luma 235, neutral chroma.
    std::vector<uint8_t> luma(64, 235), cb(16, 128), cr(16, 128);
    auto nearWhite = [](uint32_t rgba) {
        for (int shift = 8; shift < 32; shift += 8)
            if ((rgba >> shift & 0xff) < 253)
                return false;
        return true;
    };
    ASSERT_TRUE(frame.uploadYuvRows(luma.data(), cb.data(), cr.data(), nullptr, 0, 8, 8, 4, 0));
    ASSERT_TRUE(drawFrame(frame));
    EXPECT_TRUE(frame.hasTextures());
    EXPECT_TRUE(nearWhite(pixelAt(readDrawable(*display), kWidth, 3, 3)));
    // The context's objects go; the planes are made again from the frame's
    // buffers at the next draw.
    frame.release(nullptr, GlNameRelease::Forget);
    EXPECT_FALSE(frame.hasTextures());
    ASSERT_TRUE(drawFrame(frame));
    EXPECT_TRUE(nearWhite(pixelAt(readDrawable(*display), kWidth, 3, 3)));
    frame.release(renderer, GlNameRelease::Delete);
}

}  // namespace
}  // namespace tuvo
