// The video frame ring: entries handed out in ring order, grown up to 24 and
// reused, the shown entry never handed to the decoder; YUV 4:2:0 frames
// converted to one RGBA texture on llvmpipe (ES 3.2 and ES 2.0) against the
// codecs' own converter to RGB, for several colour matrices and both
// ranges; B G R A and 24-bit frames swizzled; a conversion made again after
// the GL objects were lost; and a decoder thread racing the conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "player/render/gl/BlitProgramSet.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/VideoSurfaceRing.h"
#include "player/render/gl/VideoTextureRing.h"
#include "player/render/gl/tests/GlTestSupport.h"
#include "player/render/gpu/tests/YuvTestFrames.h"

namespace tuvo {
namespace {

using Layout = VideoFramePlanes::Layout;

TEST(VideoTextureRing, EntriesGoRoundGrowToTwentyFourAndAreReused) {
    VideoTextureRing ring(nullptr);
    EXPECT_EQ(ring.bufferCount(), 2);
    EXPECT_EQ(ring.currentIndex(), -1);
    VideoFramePlanes* a = ring.acquireBuffer(16, 8, Layout::Yuv);
    VideoFramePlanes* b = ring.acquireBuffer(16, 8, Layout::Yuv);
    ASSERT_TRUE(a && b && a != b);
    EXPECT_EQ(ring.bufferCount(), 2);
    // Both slots in use: a third one.
    VideoFramePlanes* c = ring.acquireBuffer(16, 8, Layout::Yuv);
    ASSERT_TRUE(c && c != a && c != b);
    EXPECT_EQ(ring.bufferCount(), 3);
    EXPECT_TRUE(ring.frameArrived(a));
    EXPECT_EQ(ring.currentIndex(), 0);
    ring.releaseBuffer(b);
    ring.releaseBuffer(c);
    // The walk starts after the current entry; the same object comes back.
    EXPECT_EQ(ring.acquireBuffer(16, 8, Layout::Yuv), b);
    // Showing b frees a (which nobody converted: dropped).
    EXPECT_TRUE(ring.frameArrived(b));
    EXPECT_EQ(ring.acquireBuffer(16, 8, Layout::Yuv), c);
    EXPECT_EQ(ring.acquireBuffer(16, 8, Layout::Yuv), a);
    // A reused entry of another size is resized; its content is new grey.
    ring.releaseBuffer(a);
    VideoFramePlanes* again = ring.acquireBuffer(100, 50, Layout::Yuv);
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->planeWidth(0), 128);
    EXPECT_EQ(again->planeHeight(1), 32);
    EXPECT_FALSE(ring.frameArrived(nullptr));
    VideoFramePlanes stranger;
    EXPECT_FALSE(ring.frameArrived(&stranger));
    EXPECT_EQ(ring.acquireBuffer(0, 8, Layout::Yuv), nullptr);

    // Up to 24 in use at once; the shown one is never handed out.
    VideoTextureRing full(nullptr);
    std::vector<VideoFramePlanes*> taken;
    for (int i = 0; i < VideoTextureRing::kMaxBuffers; ++i) {
        VideoFramePlanes* p = full.acquireBuffer(8, 8, Layout::Yuv);
        ASSERT_NE(p, nullptr) << i;
        taken.push_back(p);
    }
    EXPECT_EQ(full.bufferCount(), 24);
    EXPECT_EQ(full.acquireBuffer(8, 8, Layout::Yuv), nullptr);
    ASSERT_TRUE(full.frameArrived(taken[5]));
    for (VideoFramePlanes* p : taken)
        full.releaseBuffer(p);
    for (int i = 0; i < VideoTextureRing::kMaxBuffers - 1; ++i)
        EXPECT_NE(full.acquireBuffer(8, 8, Layout::Yuv), taken[5]);
    EXPECT_EQ(full.acquireBuffer(8, 8, Layout::Yuv), nullptr);
}

// A held entry (a frame record's) stays its taker's until it lets go,
// whether it was shown and replaced meanwhile or never shown; the current
// entry stays the ring's after its taker let go.
TEST(VideoTextureRing, AHeldEntryIsNotHandedOutAgainUntilItsTakerLetsGo) {
    VideoTextureRing ring(nullptr);
    VideoFramePlanes* a = ring.acquireHeld(16, 8, Layout::Yuv);
    VideoFramePlanes* b = ring.acquireHeld(16, 8, Layout::Yuv);
    ASSERT_TRUE(a && b && a != b);
    ASSERT_TRUE(ring.frameArrived(a));
    // b replaces a as the shown entry: a is still held.
    ASSERT_TRUE(ring.frameArrived(b));
    VideoFramePlanes* c = ring.acquireBuffer(16, 8, Layout::Yuv);
    ASSERT_TRUE(c && c != a && c != b);
    EXPECT_EQ(ring.bufferCount(), 3);
    // Giving an entry back the unheld way does not free a held one.
    ring.releaseBuffer(a);
    ring.releaseBuffer(c);
    EXPECT_EQ(ring.acquireBuffer(16, 8, Layout::Yuv), c);
    ring.releaseBuffer(c);
    // a's taker lets go: a is free again, and is the next one handed out
    // after the shown b (index 1).
    ring.releaseHeld(a);
    EXPECT_EQ(ring.acquireBuffer(16, 8, Layout::Yuv), c);
    EXPECT_EQ(ring.acquireBuffer(16, 8, Layout::Yuv), a);
    // b's taker lets go: b stays the shown entry, never handed out.
    ring.releaseHeld(b);
    EXPECT_EQ(ring.currentIndex(), 1);
    ring.releaseBuffer(a);
    ring.releaseBuffer(c);
    for (int i = 0; i < 3; ++i) {
        VideoFramePlanes* p = ring.acquireBuffer(16, 8, Layout::Yuv);
        EXPECT_NE(p, b) << i;
        ring.releaseBuffer(p);
    }
    // A held entry never shown is free once let go; letting go twice or of
    // a stranger changes nothing.
    VideoFramePlanes* d = ring.acquireHeld(16, 8, Layout::Yuv);
    ASSERT_NE(d, nullptr);
    ring.releaseHeld(d);
    ring.releaseHeld(d);
    VideoFramePlanes stranger;
    ring.releaseHeld(&stranger);
    EXPECT_EQ(ring.acquireBuffer(16, 8, Layout::Yuv), d);
}

TEST(VideoTextureRing, TextureSidesArePaddedToThirtyTwoOrToAPowerOfTwoFirst) {
    struct Case {
        VideoFramePlanes::TextureSides sides;
        int32_t w, h, lumaW, lumaH;
    } cases[] = {
        {VideoFramePlanes::TextureSides::Any, 100, 50, 128, 64},
        {VideoFramePlanes::TextureSides::Any, 70, 33, 96, 64},
        {VideoFramePlanes::TextureSides::Any, 64, 64, 64, 64},
        {VideoFramePlanes::TextureSides::PowerOfTwo, 100, 50, 128, 64},
        {VideoFramePlanes::TextureSides::PowerOfTwo, 70, 33, 128, 64},
        {VideoFramePlanes::TextureSides::PowerOfTwo, 1, 1, 32, 32},
    };
    for (const Case& c : cases) {
        VideoFramePlanes planes(c.sides);
        ASSERT_TRUE(planes.resize(c.w, c.h, Layout::Yuv));
        EXPECT_EQ(planes.planeWidth(0), c.lumaW) << c.w;
        EXPECT_EQ(planes.planeHeight(0), c.lumaH) << c.h;
        EXPECT_EQ(planes.planeWidth(1), c.lumaW / 2) << c.w;
        EXPECT_EQ(planes.planeHeight(1), c.lumaH / 2) << c.h;
        EXPECT_FLOAT_EQ(planes.inverseWidth(), 1.0f / static_cast<float>(c.lumaW));
    }
}

class VideoRingConvert : public ::testing::Test {
protected:
    void SetUp() override {
        egl = openTestEgl();
        ASSERT_TRUE(egl);
        host = std::make_unique<TestStageHost>(egl.get(), 32, 16);
        display = std::make_unique<TestWindowDisplay>(host.get(), 32, 16);
        ASSERT_TRUE(display->createGl());
        ring = std::make_unique<VideoTextureRing>(display.get());
    }
    void TearDown() override {
        if (ring)
            ring->releaseGl(GlNameRelease::Delete);
        ring.reset();
        display.reset();
    }
    // The converted texture's frame area as 0xRRGGBBAA, the frame's top row
    // first (the texture holds it from its last row down).
    std::vector<uint32_t> convertedPixels(int32_t w, int32_t h) { return convertedPixelsOf(*ring, w, h); }
    std::vector<uint32_t> convertedPixelsOf(VideoRgbaTarget& target, int32_t w, int32_t h) {
        std::vector<uint32_t> out;
        if (!target.texture())
            return out;
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture(), 0);
        int32_t pw = target.paddedWidth(), ph = target.paddedHeight();
        std::vector<uint8_t> rgba = readPixels(0, 0, pw, ph);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        glDeleteFramebuffers(1, &fbo);
        display->markStateStale(kStateFramebuffer);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                out.push_back(pixelAt(rgba, pw, x, ph - 1 - y));
        return out;
    }

    std::unique_ptr<EglSharedContext> egl;
    std::unique_ptr<TestStageHost> host;
    std::unique_ptr<TestWindowDisplay> display;
    std::unique_ptr<VideoTextureRing> ring;
};

TEST_F(VideoRingConvert, YuvFramesConvertAsTheCodecsConverterMakesThem) {
    constexpr int32_t w = 40, h = 30;
    YuvTestPlanes planes = videoRangeTestPlanes(w, h);
    struct Case {
        int converterMatrix;
        float cr, cgb, cgr, cb;
        bool fullRange;
    } cases[] = {
        {0, 1.596027f, -0.391762f, -0.812967f, 2.017230f, false},
        {1, 1.792741f, -0.213249f, -0.532909f, 2.112402f, false},
        {2, 1.794107f, -0.257984f, -0.542583f, 2.078705f, false},
        {0, 1.596027f, -0.391762f, -0.812967f, 2.017230f, true},
    };
    for (const Case& c : cases) {
        VideoFramePlanes* frame = ring->acquireBuffer(w, h, Layout::Yuv);
        ASSERT_NE(frame, nullptr);
        frame->hold();
        ASSERT_TRUE(frame->uploadYuvRows(planes.luma.data(), planes.cb.data(), planes.cr.data(), nullptr, 0, h, w,
                                         w / 2, 0));
        frame->releaseHold();
        ASSERT_TRUE(ring->frameArrived(frame));
        bool converted = false;
        ASSERT_TRUE(ring->update(lumaCbCrMatrixOf(c.cr, c.cgb, c.cgr, c.cb, c.fullRange), &converted,
                                 c.fullRange ? 0.0f : 16.0f));
        ASSERT_TRUE(converted);
        EXPECT_EQ(ring->textureFor(0), ring->texture());
        EXPECT_EQ(ring->paddedWidth(), 64);
        EXPECT_EQ(ring->paddedHeight(), 32);
        std::vector<uint32_t> got = convertedPixels(w, h);
        ASSERT_EQ(got.size(), size_t(w) * h);
        int wrong = yuvChannelMismatches(got, codecsConversionOf(planes, c.converterMatrix, c.fullRange ? 1 : 0), 3,
                                         "matrix " + std::to_string(c.converterMatrix) + " full " +
                                             std::to_string(c.fullRange));
        // Video frames convert opaque.
        for (uint32_t p : got)
            if ((p & 0xff) != 0xff && ++wrong < 4)
                ADD_FAILURE() << "alpha " << (p & 0xff);
        EXPECT_EQ(wrong, 0) << c.converterMatrix;
    }
    EXPECT_TRUE(noGlErrorPending());
}

TEST_F(VideoRingConvert, BgraAndTwentyFourBitFramesAreSwizzledToRgba) {
    constexpr int32_t w = 5, h = 3;
    RgbTestRows rows = rgbTestRows(w, h);
    const std::vector<uint8_t>& bgra = rows.bgra;
    const std::vector<uint8_t>& bgr = rows.bgr;
    for (VideoFramePlanes::RgbSource source : {VideoFramePlanes::RgbSource::Bgra32, VideoFramePlanes::RgbSource::Bgr24}) {
        VideoFramePlanes* frame = ring->acquireBuffer(w, h, Layout::Rgba);
        ASSERT_NE(frame, nullptr);
        bool wide = source == VideoFramePlanes::RgbSource::Bgra32;
        ASSERT_TRUE(frame->uploadRgbRows(wide ? bgra.data() : bgr.data(), 0, h, wide ? w * 4 : w * 3, source));
        EXPECT_FALSE(frame->uploadYuvRows(bgr.data(), bgr.data(), bgr.data(), nullptr, 0, h, w, w, 0));
        ASSERT_TRUE(ring->frameArrived(frame));
        bool converted = false;
        ASSERT_TRUE(ring->update(BlitColorMatrix{}, &converted, 0.0f));
        ASSERT_TRUE(converted);
        std::vector<uint32_t> got = convertedPixels(w, h);
        ASSERT_EQ(got.size(), size_t(w) * h);
        for (int32_t i = 0; i < w * h; ++i)
            EXPECT_EQ(got[size_t(i)], rows.rgbaAt(i)) << i << (wide ? " 32-bit" : " 24-bit");
    }
}

TEST_F(VideoRingConvert, NothingToConvertWithoutAFrameAndAgainAfterTheObjectsWereLost) {
    bool converted = true;
    BlitColorMatrix matrix = lumaCbCrMatrixOf(1.596027f, -0.391762f, -0.812967f, 2.017230f, false);
    EXPECT_FALSE(ring->update(matrix, &converted, 16.0f));
    EXPECT_FALSE(converted);
    EXPECT_EQ(ring->textureFor(0), 0u);
    EXPECT_EQ(ring->textureTarget(), 0u);
    // Video white.
    std::vector<uint8_t> luma(64, 235), chroma(16, 128);
    VideoFramePlanes* frame = ring->acquireBuffer(8, 8, Layout::Yuv);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->uploadYuvRows(luma.data(), chroma.data(), chroma.data(), nullptr, 0, 8, 8, 4, 0));
    ASSERT_TRUE(ring->frameArrived(frame));
    EXPECT_EQ(ring->textureTarget(), static_cast<uint32_t>(GL_TEXTURE_2D));
    // Before a conversion the consumer gets the frame's luma plane.
    uint32_t plane = ring->textureFor(0);
    EXPECT_NE(plane, 0u);
    EXPECT_EQ(plane, frame->planeTexture(0));
    ASSERT_TRUE(ring->update(matrix, &converted, 16.0f));
    ASSERT_TRUE(converted);
    auto white = [](uint32_t rgba) { return (rgba >> 24) >= 253 && (rgba >> 16 & 0xff) >= 253 && (rgba >> 8 & 0xff) >= 253; };
    EXPECT_TRUE(white(convertedPixels(8, 8)[27]));
    // The context's objects go; the next update converts again.
    ring->releaseGl(GlNameRelease::Delete);
    EXPECT_EQ(ring->texture(), 0u);
    EXPECT_FALSE(frame->hasTextures());
    ASSERT_TRUE(ring->update(matrix, &converted, 16.0f));
    ASSERT_TRUE(converted);
    EXPECT_TRUE(white(convertedPixels(8, 8)[27]));
    EXPECT_TRUE(noGlErrorPending());
}

TEST_F(VideoRingConvert, AFrameWithoutRowsConvertsAsNeutralGrey) {
    VideoFramePlanes* frame = ring->acquireBuffer(100, 50, Layout::Yuv);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(ring->frameArrived(frame));
    bool converted = false;
    ASSERT_TRUE(ring->update(lumaCbCrMatrixOf(1.596027f, -0.391762f, -0.812967f, 2.017230f, false), &converted, 16.0f));
    ASSERT_TRUE(converted);
    // Luma, Cb and Cr 127: (127 - 16) x 1.164 with next to no colour.
    for (uint32_t p : convertedPixels(100, 50))
        for (int shift : {24, 16, 8})
            ASSERT_NEAR(static_cast<int>(p >> shift & 0xff), 129, 3) << std::hex << p;
}

// A decoder thread fills entries (slowly, row by row) and hands them over
// while the main thread converts: a converted frame is never older than
// the one before it nor a mix of two frames, and the last frame is shown.
TEST_F(VideoRingConvert, ThreadFramesConvertInOrderAndWhole) {
    constexpr int32_t w = 32, h = 32, kFrames = 150;
    std::atomic<bool> done{false};
    std::thread decoder([&] {
        std::vector<uint8_t> luma(size_t(w) * h), chroma(size_t(w / 2) * (h / 2), 128);
        for (int32_t n = 1; n <= kFrames; ++n) {
            VideoFramePlanes* frame = nullptr;
            while (!(frame = ring->acquireBuffer(w, h, Layout::Yuv)))
                std::this_thread::yield();
            frame->hold();
            std::fill(luma.begin(), luma.end(), static_cast<uint8_t>(30 + n));
            for (int32_t y = 0; y < h; ++y) {
                frame->uploadYuvRows(luma.data(), chroma.data(), chroma.data(), nullptr, y, 1, w, w / 2, 0);
                std::this_thread::yield();
            }
            frame->releaseHold();
            ring->frameArrived(frame);
            // Decoded frames the consumer never takes go back to the ring.
        }
        done.store(true);
    });
    BlitColorMatrix matrix = lumaCbCrMatrixOf(1.596027f, -0.391762f, -0.812967f, 2.017230f, false);
    int32_t last = -1, conversions = 0;
    bool torn = false, backwards = false;
    for (;;) {
        bool finished = done.load();
        bool converted = false;
        if (ring->update(matrix, &converted, 16.0f) && converted) {
            std::vector<uint32_t> got = convertedPixels(w, h);
            ++conversions;
            int32_t grey = static_cast<int32_t>(got[0] >> 24);
            for (uint32_t p : got)
                if (static_cast<int32_t>(p >> 24) != grey)
                    torn = true;
            if (grey < last)
                backwards = true;
            last = std::max(last, grey);
        }
        if (finished || torn || backwards)
            break;
    }
    decoder.join();
    bool converted = false;
    ASSERT_TRUE(ring->update(matrix, &converted, 16.0f));
    int32_t finalGrey = static_cast<int32_t>(convertedPixels(w, h)[0] >> 24);
    EXPECT_FALSE(torn);
    EXPECT_FALSE(backwards);
    EXPECT_GT(conversions, 0);
    // Luma 30 + kFrames in video range.
    EXPECT_NEAR(finalGrey, (30 + kFrames - 16) * 255.0 / 219.0, 2.0);
    EXPECT_GE(finalGrey, last);
}

// The display loses its GL objects while a decoder holds a frame of the
// stage's video surface: the loss waits for the frame, nothing deadlocks,
// and the frame converts on the new context.
TEST_F(VideoRingConvert, ThreadContextLossWaitsForTheFrameADecoderHolds) {
    std::unique_ptr<VideoSurfaceRing> surface(display->createVideoSurface());
    ASSERT_TRUE(surface);
    BlitColorMatrix matrix = lumaCbCrMatrixOf(1.596027f, -0.391762f, -0.812967f, 2.017230f, false);
    // A first frame (video black) converted on the old context.
    std::vector<uint8_t> black(64, 16), white(64, 235), chroma(16, 128);
    VideoFramePlanes* first = surface->acquireBuffer(8, 8, Layout::Yuv);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->uploadYuvRows(black.data(), chroma.data(), chroma.data(), nullptr, 0, 8, 8, 4, 0));
    ASSERT_TRUE(surface->frameArrived(first));
    bool converted = false;
    ASSERT_TRUE(surface->update(matrix, &converted, 16.0f));
    ASSERT_TRUE(converted);
    std::atomic<int> stage{0};
    std::thread decoder([&] {
        VideoFramePlanes* frame = surface->acquireBuffer(8, 8, Layout::Yuv);
        if (!frame) {
            stage.store(-1);
            return;
        }
        frame->hold();
        stage.store(1);
        while (stage.load() < 2)
            std::this_thread::yield();
        // Let the loss reach the held frame; the outcome is the same
        // whichever runs first.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        frame->uploadYuvRows(white.data(), chroma.data(), chroma.data(), nullptr, 0, 8, 8, 4, 0);
        frame->releaseHold();
        surface->frameArrived(frame);
        stage.store(3);
    });
    while (stage.load() == 0)
        std::this_thread::yield();
    ASSERT_EQ(stage.load(), 1);
    stage.store(2);
    display->destroyGl();
    EXPECT_EQ(surface->texture(), 0u);
    decoder.join();
    ASSERT_EQ(stage.load(), 3);
    ASSERT_TRUE(display->createGl());
    ASSERT_TRUE(surface->update(matrix, &converted, 16.0f));
    ASSERT_TRUE(converted);
    std::vector<uint32_t> got = convertedPixelsOf(*surface, 8, 8);
    ASSERT_EQ(got.size(), 64u);
    EXPECT_GE(got[9] >> 24, 253u) << std::hex << got[9];
    EXPECT_TRUE(noGlErrorPending());
    surface.reset();
}

}  // namespace
}  // namespace tuvo
