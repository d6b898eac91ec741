// Video frames read on demand through a pixel buffer of format 6 and
// captured pictures shown through one (the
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

// A capture source whose picture is its size and a count of the copies
// made, with or without a frame of the device's own.
class TestCapture final : public PixelCaptureSource {
public:
    int32_t w = 4, h = 3;
    CountingFrame* frame = nullptr;
    int32_t copies = 0;
    int32_t captureWidth() const override { return w; }
    int32_t captureHeight() const override { return h; }
    RasterVideoSource* hardwareFrame() override { return frame; }
    void copyCapturedPixels(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override {
        ++copies;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                reinterpret_cast<uint32_t*>(pixels + size_t(y) * rowBytes)[x] =
                    0xFF000000u | uint32_t(copies) << 16 | uint32_t(y) << 8 | uint32_t(x);
    }
};

// A capture is copied into the buffer's own pixels (the storage kept while
// the size stays), or shown as the device's frame where the buffer is not
// drawn by a GPU renderer.
TEST(VideoFramePixels, ACaptureIsCopiedOrShownAsTheDevicesFrame) {
    PixelBuffer b;
    TestCapture capture;
    EXPECT_FALSE(b.captureFrom(nullptr, false));
    ASSERT_TRUE(b.captureFrom(&capture, false));
    EXPECT_EQ(b.format(), PixelFormat::Argb32);
    EXPECT_EQ(b.width(), 4);
    EXPECT_EQ(b.height(), 3);
    EXPECT_TRUE(b.resized);
    EXPECT_EQ(b.lockCount(), 0);
    EXPECT_EQ(b.readPixel(3, 2), expandedPixelOf(0xFF010203u));
    // The same size: the same storage, the new picture.
    b.resized = false;
    const uint8_t* storage = b.bits();
    ASSERT_TRUE(b.captureFrom(&capture, false));
    EXPECT_FALSE(b.resized);
    EXPECT_EQ(b.bits(), storage);
    EXPECT_EQ(b.readPixel(1, 0), expandedPixelOf(0xFF020001u));
    // Another size makes the storage again.
    capture.w = 6;
    ASSERT_TRUE(b.captureFrom(&capture, false));
    EXPECT_TRUE(b.resized);
    EXPECT_EQ(b.width(), 6);
    EXPECT_EQ(b.readPixel(5, 1), expandedPixelOf(0xFF030105u));

    // The device's own frame is read where it is...
    CountingFrame frame;
    capture.frame = &frame;
    capture.w = 5;
    b.resized = false;
    ASSERT_TRUE(b.captureFrom(&capture, false));
    EXPECT_EQ(b.format(), PixelFormat::VideoFrame);
    EXPECT_EQ(b.bits(), nullptr);
    EXPECT_TRUE(b.resized);
    EXPECT_EQ(capture.copies, 3);
    EXPECT_EQ(b.readPixel(3, 1), expandedPixelOf(0xFF010003u));
    // ...except for a GPU renderer, which gets a copy.
    ASSERT_TRUE(b.captureFrom(&capture, true));
    EXPECT_EQ(b.format(), PixelFormat::Argb32);
    EXPECT_EQ(capture.copies, 4);
    EXPECT_EQ(b.readPixel(3, 1), expandedPixelOf(0xFF040103u));
    // No picture size: nothing.
    capture.h = 0;
    EXPECT_FALSE(b.captureFrom(&capture, true));
}

}  // namespace
}  // namespace tuvo
