// The frame exchange between a decoder thread and the main thread, and the
// video surface that draws what it shows: rectangles refused outside the
// frame, frames replaced before they were drawn counted as dropped, every
// submitted frame either drawn once or dropped while a writer thread races
// the drawing, no torn frame, a reset waiting for the write in flight, the
// rectangle pairs placed on the stage, and the picture drawn again after
// the context's objects were lost.
#include <atomic>
#include <chrono>
#include <thread>

#include "player/render/gl/BlitProgramSet.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/VideoFrameExchange.h"
#include "player/render/gl/VideoSurfaceRing.h"
#include "player/render/gl/tests/GlTestSupport.h"

namespace tuvo {
namespace {

constexpr int32_t kStageW = 32, kStageH = 16;

class VideoExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        egl = openTestEgl();
        ASSERT_TRUE(egl);
        host = std::make_unique<TestStageHost>(egl.get(), kStageW, kStageH);
        display = std::make_unique<TestWindowDisplay>(host.get(), kStageW, kStageH);
        ASSERT_TRUE(display->createGl());
        rebind();
        ring.reset(display->createVideoSurface());
        ASSERT_TRUE(ring);
    }
    void TearDown() override {
        ring.reset();
        display.reset();
    }
    void rebind() {
        ASSERT_TRUE(display->bindScreen(GlDisplaySurface::Reconfigure::No, nullptr, GlDisplaySurface::ViewportMode::Set));
        glDisable(GL_SCISSOR_TEST);
    }
    // Clears the drawable, draws the ring at the stage origin and reads it
    // back (RGBA rows bottom-up).
    std::vector<uint8_t> drawAndRead(bool* drew = nullptr) {
        rebind();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        bool ok = ring->draw(display->projection(), SRECT{0, kStageW, 0, kStageH});
        if (drew)
            *drew = ok;
        return readDrawable(*display);
    }

    std::unique_ptr<EglSharedContext> egl;
    std::unique_ptr<TestStageHost> host;
    std::unique_ptr<TestWindowDisplay> display;
    std::unique_ptr<VideoSurfaceRing> ring;
};

// Frame n as one opaque colour: B = n, G = 255 - n, R = 77 (bytes B G R A).
void fillFrame(uint8_t* p, int32_t rowBytes, int32_t w, int32_t h, int32_t n) {
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* px = p + size_t(y) * size_t(rowBytes) + size_t(x) * 4;
            px[0] = static_cast<uint8_t>(n), px[1] = static_cast<uint8_t>(255 - n), px[2] = 77, px[3] = 255;
        }
}

// The frame number a drawn pixel (0xRRGGBBAA) shows; -1 for anything that
// is no frame's colour.
int32_t frameOfPixel(uint32_t rgba) {
    int32_t r = static_cast<int32_t>(rgba >> 24), g = static_cast<int32_t>(rgba >> 16 & 0xff);
    int32_t b = static_cast<int32_t>(rgba >> 8 & 0xff), a = static_cast<int32_t>(rgba & 0xff);
    if (r != 77 || a != 255 || g != 255 - b)
        return -1;
    return b;
}

// Writes and submits one whole frame of the requested size; slowly lets
// other threads run between rows, so that a draw meets the frame half
// written if it can.
enum class WriteSpeed : uint8_t { Fast, Slowly };
bool submitWhole(VideoFrameExchange& exchange, int32_t w, int32_t h, int32_t n, WriteSpeed speed = WriteSpeed::Fast) {
    int32_t rowBytes = 0;
    uint8_t* p = exchange.beginWrite(SRECT{0, w, 0, h}, &rowBytes);
    if (!p)
        return false;
    for (int32_t y = 0; y < h; ++y) {
        fillFrame(p + size_t(y) * size_t(rowBytes), rowBytes, w, 1, n);
        if (speed == WriteSpeed::Slowly)
            std::this_thread::yield();
    }
    SRECT whole{0, w, 0, h};
    return exchange.submit(&whole, &whole, 1);
}

TEST(VideoFrameExchange, WritesOutsideTheFrameAreRefused) {
    VideoFrameExchange exchange;
    int32_t rowBytes = 0;
    EXPECT_EQ(exchange.beginWrite(SRECT{0, 4, 0, 4}, &rowBytes), nullptr);  // no size yet
    EXPECT_FALSE(exchange.setRequestedSize(0, 8));
    EXPECT_FALSE(exchange.setRequestedSize(8, VideoFrameExchange::kMaxSide + 1));
    ASSERT_TRUE(exchange.setRequestedSize(8, 6));
    const SRECT refused[] = {SRECT::empty(), {-1, 4, 0, 4}, {0, 9, 0, 4}, {0, 4, 0, 7}, {3, 3, 0, 4}, {0, 4, 5, 2}};
    for (const SRECT& r : refused)
        EXPECT_EQ(exchange.beginWrite(r, &rowBytes), nullptr) << r.xmin << "," << r.xmax << "," << r.ymin << "," << r.ymax;
    uint8_t* p = exchange.beginWrite(SRECT{2, 8, 1, 6}, &rowBytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(rowBytes, 32);
    // One write at a time; submit without a write is refused.
    EXPECT_EQ(exchange.beginWrite(SRECT{0, 1, 0, 1}, &rowBytes), nullptr);
    exchange.cancelWrite();
    EXPECT_FALSE(exchange.submit(nullptr, nullptr, 0));
    EXPECT_EQ(exchange.submitted(), 0u);
}

TEST_F(VideoExchangeTest, AFrameReplacedBeforeItWasDrawnIsDroppedAndADrawnOneUploadsOnce) {
    VideoFrameExchange& exchange = ring->exchange();
    bool drew = true;
    drawAndRead(&drew);
    EXPECT_FALSE(drew);  // nothing submitted yet
    ASSERT_TRUE(exchange.setRequestedSize(kStageW, kStageH));
    ASSERT_TRUE(submitWhole(exchange, kStageW, kStageH, 1));
    ASSERT_TRUE(submitWhole(exchange, kStageW, kStageH, 2));
    EXPECT_EQ(exchange.dropped(), 1u);
    std::vector<uint8_t> pixels = drawAndRead(&drew);
    ASSERT_TRUE(drew);
    EXPECT_EQ(frameOfPixel(pixelAt(pixels, kStageW, 5, 5)), 2);
    EXPECT_EQ(ring->uploads(), 1u);
    pixels = drawAndRead(&drew);
    EXPECT_EQ(frameOfPixel(pixelAt(pixels, kStageW, 5, 5)), 2);
    EXPECT_EQ(ring->uploads(), 1u);  // drawn again, not uploaded again
    // The next frame goes into the other buffer; the drawn one is not
    // counted as dropped.
    ASSERT_TRUE(submitWhole(exchange, kStageW, kStageH, 3));
    EXPECT_EQ(exchange.dropped(), 1u);
    pixels = drawAndRead(&drew);
    EXPECT_EQ(frameOfPixel(pixelAt(pixels, kStageW, 31, 15)), 3);
    EXPECT_EQ(ring->uploads(), 2u);
    EXPECT_TRUE(noGlErrorPending());
}

TEST_F(VideoExchangeTest, RectanglePairsLandWhereTheyAreToldOnTheStage) {
    VideoFrameExchange& exchange = ring->exchange();
    ASSERT_TRUE(exchange.setRequestedSize(8, 4));
    int32_t rowBytes = 0;
    uint8_t* p = exchange.beginWrite(SRECT{0, 8, 0, 4}, &rowBytes);
    ASSERT_NE(p, nullptr);
    // Left half frame 10, right half frame 20.
    fillFrame(p, rowBytes, 4, 4, 10);
    fillFrame(p + 16, rowBytes, 4, 4, 20);
    // The right half to (2..6, 1..5), the left half to (20..24, 8..12) of
    // a stage drawn at (3, 2); an empty pair and a source past the frame
    // are cut.
    const SRECT dest[3] = {{2, 6, 1, 5}, {20, 24, 8, 12}, SRECT::empty()};
    const SRECT source[3] = {{4, 8, 0, 4}, {0, 4, 0, 4}, {0, 1, 0, 1}};
    ASSERT_TRUE(exchange.submit(dest, source, 3));
    EXPECT_EQ(exchange.pairCount(), 2);
    rebind();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(ring->draw(display->projection(), SRECT{3, 3 + kStageW, 2, 2 + kStageH}));
    std::vector<uint8_t> pixels = readDrawable(*display);
    auto at = [&](int32_t x, int32_t y) { return pixelAt(pixels, kStageW, x, kStageH - 1 - y); };
    for (int32_t y = 0; y < kStageH; ++y)
        for (int32_t x = 0; x < kStageW; ++x) {
            int32_t want = -1;
            if (x >= 5 && x < 9 && y >= 3 && y < 7)
                want = 20;
            else if (x >= 23 && x < 27 && y >= 10 && y < 14)
                want = 10;
            if (want < 0)
                EXPECT_EQ(at(x, y), 0u) << x << "," << y;
            else
                EXPECT_EQ(frameOfPixel(at(x, y)), want) << x << "," << y;
        }
}

// A writer thread submits frames as fast as it can while the main thread
// draws: what is drawn never goes back, is never a mix of two frames, and
// every frame was either drawn (uploaded once) or dropped.
TEST_F(VideoExchangeTest, ThreadFramesAreDrawnInOrderWholeAndEachOnceOrDropped) {
    VideoFrameExchange& exchange = ring->exchange();
    constexpr int32_t kFrames = 200;
    ASSERT_TRUE(exchange.setRequestedSize(kStageW, kStageH));
    std::atomic<int32_t> done{0};
    std::thread writer([&] {
        for (int32_t n = 1; n <= kFrames; ++n) {
            while (!submitWhole(exchange, kStageW, kStageH, n, WriteSpeed::Slowly))
                std::this_thread::yield();
            // Every so often the writer waits for a draw, so that draws
            // meet frames of every age.
            if (n % 16 == 0)
                while (exchange.submitted() > 0 && exchange.dropped() + ring->uploads() < exchange.submitted() &&
                       done.load() == 0)
                    std::this_thread::yield();
        }
        done.store(1);
    });
    int32_t last = 0;
    bool torn = false, backwards = false;
    // A safety bound only: a writer that stops submitting ends the test
    // instead of hanging it. Counting draws bounded nothing useful, since a
    // slow writer (a sanitized build on a busy machine) lets the main thread
    // draw the same frame again a hundred thousand times.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (done.load() == 0 || last < kFrames) {
        bool drew = false;
        std::vector<uint8_t> pixels = drawAndRead(&drew);
        if (std::chrono::steady_clock::now() > giveUp)
            break;
        if (!drew)
            continue;
        int32_t shown = frameOfPixel(pixelAt(pixels, kStageW, 0, 0));
        for (int32_t i = 0; i < kStageW * kStageH; ++i)
            if (frameOfPixel(pixelAt(pixels, kStageW, i % kStageW, i / kStageW)) != shown)
                torn = true;
        if (shown < last)
            backwards = true;
        last = std::max(last, shown);
        if (torn || backwards)
            break;
    }
    done.store(1);
    writer.join();
    EXPECT_FALSE(torn);
    EXPECT_FALSE(backwards);
    EXPECT_EQ(last, kFrames);
    EXPECT_EQ(exchange.submitted(), uint64_t(kFrames));
    EXPECT_EQ(ring->uploads() + exchange.dropped(), exchange.submitted());
}

TEST_F(VideoExchangeTest, ThreadResetWaitsForTheFrameInFlight) {
    VideoFrameExchange& exchange = ring->exchange();
    ASSERT_TRUE(exchange.setRequestedSize(4, 4));
    std::atomic<int32_t> stage{0};
    std::atomic<bool> submittedBeforeReset{false};
    std::thread writer([&] {
        int32_t rowBytes = 0;
        uint8_t* p = exchange.beginWrite(SRECT{0, 4, 0, 4}, &rowBytes);
        stage.store(1);
        while (stage.load() < 2)
            std::this_thread::yield();
        // The buffer is still there while the reset waits.
        if (p)
            fillFrame(p, rowBytes, 4, 4, 9);
        SRECT whole{0, 4, 0, 4};
        exchange.submit(&whole, &whole, 1);
    });
    while (stage.load() < 1)
        std::this_thread::yield();
    std::thread resetter([&] {
        exchange.reset();
        submittedBeforeReset.store(exchange.submitted() == 1);
    });
    // Give the reset a moment to start waiting; the outcome is the same
    // whichever runs first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stage.store(2);
    writer.join();
    resetter.join();
    EXPECT_TRUE(submittedBeforeReset.load());
    // Both buffers went with the reset: nothing is drawn.
    bool drew = true;
    drawAndRead(&drew);
    EXPECT_FALSE(drew);
}

TEST_F(VideoExchangeTest, TheFrameIsDrawnAgainAfterTheContextsObjectsWereLost) {
    VideoFrameExchange& exchange = ring->exchange();
    ASSERT_TRUE(exchange.setRequestedSize(kStageW, kStageH));
    ASSERT_TRUE(submitWhole(exchange, kStageW, kStageH, 42));
    bool drew = false;
    std::vector<uint8_t> pixels = drawAndRead(&drew);
    ASSERT_TRUE(drew);
    EXPECT_EQ(frameOfPixel(pixelAt(pixels, kStageW, 7, 7)), 42);
    EXPECT_NE(exchange.shownFrame().texture, 0u);
    // The display drops its GL objects (the ring with them) and makes new
    // ones.
    display->destroyGl();
    EXPECT_EQ(exchange.shownFrame().texture, 0u);
    ASSERT_TRUE(display->createGl());
    pixels = drawAndRead(&drew);
    ASSERT_TRUE(drew);
    EXPECT_EQ(frameOfPixel(pixelAt(pixels, kStageW, 7, 7)), 42);
    EXPECT_EQ(ring->uploads(), 2u);
    EXPECT_EQ(exchange.dropped(), 0u);
    EXPECT_TRUE(noGlErrorPending());
}

TEST_F(VideoExchangeTest, ASurfaceThatOutlivesItsDisplayGoesQuietly) {
    VideoFrameExchange& exchange = ring->exchange();
    ASSERT_TRUE(exchange.setRequestedSize(kStageW, kStageH));
    ASSERT_TRUE(submitWhole(exchange, kStageW, kStageH, 5));
    bool drew = false;
    drawAndRead(&drew);
    ASSERT_TRUE(drew);
    // The display releases the surface's textures and detaches it.
    display.reset();
    EXPECT_EQ(exchange.shownFrame().texture, 0u);
    ring.reset();
}

}  // namespace
}  // namespace tuvo
