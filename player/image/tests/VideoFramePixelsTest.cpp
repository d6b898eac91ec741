// Video frames read on demand through a pixel buffer of format 6 (the
// conversion of planar frames into buffers is checked against ffmpeg with
// the display tests, which may start the background workers).
#include <gtest/gtest.h>

#include "player/image/PixelBuffer.h"

namespace tuvo {
namespace {

// A frame read on demand: every read is the frame's clamped pixel.
class CountingFrame final : public RasterVideoSource {
public:
    bool hasFrame() const override { return true; }
    int32_t width() const override { return 5; }
    int32_t height() const override { return 3; }
    void copyRow555(int32_t, int32_t, int32_t, uint16_t*) override {}
    void copyRow8888(int32_t, int32_t, int32_t, uint32_t*) override {}
    uint16_t pixel555(int32_t, int32_t) override { return 0; }
    uint32_t pixel8888(int32_t x, int32_t y) override { return 0xFF000000u | uint32_t(y) << 16 | uint32_t(x); }
};

TEST(VideoFramePixels, AFrameIsReadThroughItsSource) {
    PixelBuffer b;
    CountingFrame frame;
    b.setVideoFrame(&frame);
    EXPECT_EQ(b.format(), PixelFormat::VideoFrame);
    EXPECT_EQ(b.width(), 5);
    EXPECT_TRUE(b.resized);
    EXPECT_EQ(b.readPixel(3, 1), expandedPixelOf(0xFF010003u));
    EXPECT_EQ(b.readPixel(-4, 9), expandedPixelOf(0xFF020000u));
    EXPECT_EQ(b.readPixel(40, 0), expandedPixelOf(0xFF000004u));
    b.setVideoFrame(nullptr);
    EXPECT_EQ(b.readPixel(3, 1), ExpandedPixel{});
}

}  // namespace
}  // namespace tuvo
