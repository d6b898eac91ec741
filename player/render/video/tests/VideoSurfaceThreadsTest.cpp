// The software video display: its frame surfaces convert YUV frames in
// bands on idle background threads (the same pixels as one conversion on
// the calling thread), keep a frame that is shown valid while the ring goes
// on, mark software frames, and choose the colour matrix from the display's
// colour space; the plane interface hands out the plane written last.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/linux/port/ProcessorCount.h"
#include "platform/linux/shell/ShellHeap.h"
#include "player/base/BackgroundThreadPool.h"
#include "player/codecs/yuv/YuvConverter.h"
#include "player/render/video/SoftwareVideoDisplay.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {
namespace {

// A frame of random planes.
struct TestFrame {
    // The frame member holds raw pointers into these vectors. A TestFrame must therefore outlive
    // each conversion that reads its frame, and a copied TestFrame would still point at the planes
    // of the first one.
    std::vector<uint8_t> y, u, v;
    VideoSourceFrame frame;
    TestFrame(int32_t width, int32_t height, uint32_t seed) {
        std::mt19937 random(seed);
        // Chroma sizes round up, so an odd last row or column has its own chroma sample: 101 rows
        // need 51 chroma rows, not 50.
        int32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
        y.resize(size_t(width) * height);
        u.resize(size_t(cw) * ch);
        v.resize(u.size());
        // The fixed seed and the fixed plane order give the same bytes on each run, so a failure
        // can be repeated.
        for (auto* plane : {&y, &u, &v})
            for (uint8_t& b : *plane)
                b = uint8_t(random());
        // Matrix and range keep their defaults (0, limited). Where a test sets another colour
        // space on the display, it expects that one to decide the conversion, not these fields.
        frame.planes.luma = y.data();
        frame.planes.cb = u.data();
        frame.planes.cr = v.data();
        frame.lumaStride = width;
        frame.chromaStride = cw;
        frame.width = width;
        frame.height = height;
    }
};

// The frame converted in one piece on this thread.
std::vector<uint8_t> convertedAtOnce(const TestFrame& f, int32_t matrix, bool fullRange) {
    // This calls the converter directly, without display, surface or pool, so the result is an
    // independent reference for what the surfaces produce. The rows are packed at width * 4 bytes,
    // which lets the tests compare whole byte vectors with a surface's pixels.
    YuvConverter* c = createYuvConverter(matrix, fullRange ? 1 : 0);
    std::vector<uint8_t> out(size_t(f.frame.width) * f.frame.height * 4);
    PixelTarget target;
    target.width = f.frame.width;
    target.rows = uint32_t(f.frame.height);
    target.stride = uint32_t(f.frame.width * 4);
    target.pixels = out.data();
    convertYuv420ToArgb(c, f.y.data(), f.u.data(), f.v.data(), f.frame.lumaStride, f.frame.chromaStride,
                        f.frame.width, f.frame.height, target);
    destroyYuvConverter(c);
    return out;
}

// The order matters on both ends: the heap is launched and the processor count overridden before
// the pool is created, and the pool is gone before either is undone. The claims lock is declared
// ahead of the pool, which was given its address, so it is also destroyed after it.
class VideoSurfaceThreads : public ::testing::Test {
protected:
    void SetUp() override {
        launchShellHeap();
        setProcessorCountOverride(4);
        pool = std::make_unique<BackgroundThreadPool>(&claims, false);
    }
    void TearDown() override {
        pool.reset();
        setProcessorCountOverride(0);
        shutdownShellHeap();
    }
    SpinLock claims;
    std::unique_ptr<BackgroundThreadPool> pool;
};

// The expected cut of a frame with that many rows. A conversion that stays on the caller counts as
// one band with bandRows 0.
struct BandCase {
    const char* name;
    int32_t rows;
    int32_t bands;
    int32_t bandRows;
};

class VideoSurfaceBands : public VideoSurfaceThreads, public ::testing::WithParamInterface<BandCase> {};

TEST_P(VideoSurfaceBands, ConvertsInBandsOnIdleThreads) {
    const BandCase& c = GetParam();
    ASSERT_EQ(pool->workerCount(), 4);
    // One worker is busy: three are idle.
    BackgroundThread* busy[1];
    // Claiming one of the four workers before the conversion fixes the number of bands: three idle
    // workers and the calling thread make four.
    ASSERT_EQ(pool->acquireIdle(1, busy, ClaimScope::All), 1);
    SoftwareVideoDisplay display(pool.get(), false);
    display.setColorSpace(1, false);
    TestFrame f(70, c.rows, 7);
    VideoFrameSurface* surface = display.bufferFor(0, 70, c.rows);
    ASSERT_TRUE(surface);
    ASSERT_TRUE(surface->presentFrame(f.frame));
    busy[0]->waitDone();
    EXPECT_EQ(surface->lastBands().bands, c.bands);
    EXPECT_EQ(surface->lastBands().bandRows, c.bandRows);
    display.selectBuffer(surface);
    std::shared_ptr<const VideoPixels> shown = display.takeFrame();
    ASSERT_TRUE(shown);
    std::vector<uint8_t> expected = convertedAtOnce(f, 1, false);
    EXPECT_EQ(shown->bytes, expected);
}

// The first two cases sit on both sides of kBandMinRows (64). 64 rows split evenly into 4 bands of
// 16. 101 / 4 is 25, lowered to the even 24 so that no band starts in the middle of a chroma row.
// Four times 24 covers only 96 rows, and the byte comparison shows that the other five are
// converted too.
INSTANTIATE_TEST_SUITE_P(Rows, VideoSurfaceBands,
                         ::testing::Values(BandCase{"Rows63OnTheCaller", 63, 1, 0},
                                           BandCase{"Rows64InFourBands", 64, 4, 16},
                                           BandCase{"Rows101InFourEvenBands", 101, 4, 24}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoSurfaceThreads, ShownFrameOutlivesResizeAndNextFrame) {
    SoftwareVideoDisplay display(pool.get(), false);
    // The two small frames stay below the band limit and the large one, with 96 rows, exceeds it,
    // so both ways of converting run while older pixels are still held.
    TestFrame first(32, 16, 1), second(32, 16, 2), large(64, 96, 3);
    VideoFrameSurface* surface = display.bufferFor(3, 32, 16);
    ASSERT_TRUE(surface->presentFrame(first.frame));
    display.selectBuffer(surface);
    EXPECT_EQ(display.currentIndex(), 3);
    std::shared_ptr<const VideoPixels> shown = display.takeFrame();
    std::vector<uint8_t> expected = convertedAtOnce(first, 0, false);
    ASSERT_EQ(shown->bytes, expected);
    // The next frame into the same surface, then a resize: the frame taken
    // before keeps its pixels.
    ASSERT_TRUE(surface->presentFrame(second.frame));
    EXPECT_EQ(shown->bytes, expected);
    ASSERT_TRUE(surface->resize(64, 96));
    EXPECT_EQ(shown->width, 32);
    EXPECT_EQ(shown->bytes, expected);
    ASSERT_TRUE(surface->presentFrame(large.frame));
    // No new selectBuffer is needed: the surface stayed selected through the resize, so the
    // display hands out its new pixels.
    std::shared_ptr<const VideoPixels> next = display.takeFrame();
    EXPECT_EQ(next->width, 64);
    EXPECT_EQ(next->bytes, convertedAtOnce(large, 0, false));
    // A surface of another size at the index is made anew; released, the
    // ring shows the frame it showed last.
    VideoFrameSurface* other = display.bufferFor(3, 16, 16);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->width(), 16);
    display.releaseBuffer(3);
    EXPECT_EQ(display.currentIndex(), -1);
    // This compares shared pointers, so the display must hand out the very same pixels object, not
    // an equal copy.
    EXPECT_EQ(display.takeFrame(), next);
    // Both requests must give null: index 24 is refused, and a width of 20000 is above the 16383
    // limit for a side.
    EXPECT_FALSE(display.bufferFor(24, 16, 16));
    EXPECT_FALSE(display.bufferFor(0, 20000, 16));
}

TEST_F(VideoSurfaceThreads, SoftwareFramesCarryTheMarker) {
    SoftwareVideoDisplay display(pool.get(), true);
    TestFrame f(20, 6, 4);
    VideoFrameSurface* surface = display.bufferFor(0, 20, 6);
    ASSERT_TRUE(surface->presentFrame(f.frame));
    display.selectBuffer(surface);
    std::shared_ptr<const VideoPixels> shown = display.takeFrame();
    std::vector<uint8_t> plain = convertedAtOnce(f, 0, false);
    uint32_t marker = 0xff0000ffu;  // bytes ff 00 00 ff
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            // The marker is two blocks of 4 x 4 pixels, at columns 1 to 4 and 14 to 17 of the 20.
            // The frame has six rows so that rows 4 and 5 show that nothing below the marker
            // changes.
            bool marked = y < 4 && ((x >= 1 && x < 5) || (x >= 14 && x < 18));
            uint32_t original;
            std::memcpy(&original, plain.data() + (size_t(y) * 20 + x) * 4, 4);
            EXPECT_EQ(shown->pixel(x, y), marked ? marker : original) << x << "," << y;
        }
    }
}

TEST_F(VideoSurfaceThreads, ColourSpaceChoosesTheMatrix) {
    // Without a pool each conversion runs on the calling thread, hence the single band expected
    // below.
    SoftwareVideoDisplay display(nullptr, false);
    struct Case {
        int32_t matrix;
        bool fullRange;
        int32_t chosen;
        uint8_t black;
    } cases[] = {{0, false, 0, 16}, {1, false, 1, 16}, {2, false, 2, 16}, {1, true, 1, 0}, {2, true, 2, 0}, {7, true, 0, 0}};
    TestFrame f(8, 8, 5);
    for (const Case& c : cases) {
        // The colour space has to be set before presentFrame, since the conversion uses it.
        display.setColorSpace(c.matrix, c.fullRange);
        EXPECT_EQ(display.conversionMatrix(), c.chosen) << c.matrix << c.fullRange;
        EXPECT_EQ(display.blackLevel(), c.black);
        VideoFrameSurface* surface = display.bufferFor(0, 8, 8);
        ASSERT_TRUE(surface->presentFrame(f.frame));
        EXPECT_EQ(surface->lastBands().bands, 1);
        display.selectBuffer(surface);
        EXPECT_EQ(display.takeFrame()->bytes, convertedAtOnce(f, c.chosen, c.fullRange)) << c.matrix << c.fullRange;
    }
    display.setColorSpace(1, false);
    // 1.8556 is the BT.709 factor from Cb to blue, 2 * (1 - 0.0722). Limited range chroma spans
    // 224 steps, so it is stretched by 255 / 224 to about 2.1124.
    EXPECT_NEAR(display.blueCoefficient(), 1.8556 * 255.0 / 224.0, 1e-4);
}

TEST_F(VideoSurfaceThreads, PlanesAndCopiedRows) {
    SoftwareVideoDisplay display(nullptr, false);
    EXPECT_FALSE(display.takePlaneImage());
    display.setPlaneSize(4, 2);
    int32_t stride = 0;
    // An SRECT lists xmin, xmax, ymin, ymax with the maxima excluded, so this locks columns 1 and
    // 2 of row 1. The stride is that of the whole plane, 4 pixels * 4 bytes, and the 8 bytes
    // written fill exactly the two locked pixels.
    uint8_t* p = display.lockPlane(SRECT{1, 3, 1, 2}, &stride);
    ASSERT_TRUE(p);
    EXPECT_EQ(stride, 16);
    std::memset(p, 0x7f, 8);
    // Five columns do not fit a plane four pixels wide, so the lock is refused.
    EXPECT_FALSE(display.lockPlane(SRECT{0, 5, 0, 1}, &stride));
    display.finishPlane();
    SRECT source[2] = {{0, 4, 0, 2}, {0, 2, 0, 1}}, dest[2] = {{10, 14, 0, 2}, {0, 2, 5, 6}};
    display.setPlaneRects(source, dest, 2);
    std::shared_ptr<const VideoPixels> image = display.takePlaneImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(1, 1), 0x7f7f7f7fu);
    // Column 0 lies just left of the locked rectangle: it shows that the address began at column 1
    // and that a new plane starts out as zero.
    EXPECT_EQ(image->pixel(0, 1), 0u);
    SRECT s[4], d[4];
    ASSERT_EQ(display.planeRects(s, d), 2);
    EXPECT_EQ(d[1], dest[1]);
    display.releasePlanes();
    EXPECT_EQ(display.planeRects(s, d), 0);
    // Releasing the planes drops the rectangles, but the last finished image is still handed out.
    EXPECT_EQ(display.takePlaneImage(), image);

    // 24-bit rows are opaque; 32-bit rows are copied as they are.
    VideoFrameSurface* surface = display.bufferFor(1, 2, 2);
    // Each row is 8 bytes: two 3-byte pixels and two bytes of padding. Read as 32-bit pixels, the
    // same row gives 1 2 3 4 and 5 6 0 0, so pixel (1, 0) becomes 0x00000605 with alpha 0.
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    ASSERT_TRUE(surface->copyRows(rgb, 8, true));
    display.selectBuffer(surface);
    std::shared_ptr<const VideoPixels> frame = display.takeFrame();
    EXPECT_EQ(frame->pixel(0, 0), 0xff030201u);
    EXPECT_EQ(frame->pixel(1, 1), 0xff0c0b0au);
    ASSERT_TRUE(surface->copyRows(rgb, 8, false));
    EXPECT_EQ(display.takeFrame()->pixel(1, 0), 0x00000605u);
}

}  // namespace
}  // namespace tuvo
