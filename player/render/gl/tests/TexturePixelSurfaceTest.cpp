// Texture pixel surfaces and the off-screen GL display: texture sizes and
// layouts, the maximum size, context loss, uploads on unlock (and none on a
// discarding unlock), readback in B G R A with the bottom GL row last, and
// the off-screen display presenting only what the software paint changed,
// and the spans its back buffer's locks and its presents are to the
// player's telemetry session.
#include <cstring>
#include <memory>
#include <vector>

#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlOffscreenSurface.h"
#include "player/render/gl/TexturePixelSurface.h"
#include "player/render/gl/tests/GlTestSupport.h"

namespace tuvo {
namespace {

class TextureSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        egl = openTestEgl();
        if (!egl)
            GTEST_SKIP() << "no EGL device";
        host = std::make_unique<TestStageHost>(egl.get(), 64, 48);
        display = std::make_unique<TestWindowDisplay>(host.get(), 64, 48);
        ASSERT_TRUE(display->createGl());
    }

    // Fills the surface's locked rectangle with one B G R A colour.
    static void fill(PixelSurface& s, const SRECT& r, uint32_t bgra) {
        ASSERT_TRUE(s.lock(&r, 0));
        for (int32_t y = r.ymin; y < r.ymax; ++y)
            for (int32_t x = r.xmin; x < r.xmax; ++x)
                std::memcpy(s.pixels() + static_cast<int64_t>(y) * s.rowBytes() + 4 * x, &bgra, 4);
    }
    // The surface's pixel (x, y from the top) read back from its texture.
    static uint32_t readBack(TexturePixelSurface& s, int32_t x, int32_t y) {
        uint32_t out = 0;
        EXPECT_TRUE(s.readPixels(reinterpret_cast<uint8_t*>(&out), 4, x, y, 1, 1));
        return out;
    }

    std::unique_ptr<EglSharedContext> egl;
    std::unique_ptr<TestStageHost> host;
    std::unique_ptr<TestWindowDisplay> display;
};

TEST_F(TextureSurfaceTest, TexturesArePaddedToMultiplesOfThirtyTwo) {
    struct Case {
        int32_t width, height;
        bool powerOfTwo;
        int32_t textureWidth, textureHeight;
    } cases[] = {
        {100, 60, false, 128, 64}, {100, 60, true, 128, 64}, {64, 64, false, 64, 64},
        {33, 1, false, 64, 32},    {33, 1, true, 64, 32},    {300, 200, true, 512, 256},
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        textureSizeFor(c.width, c.height, c.powerOfTwo, &w, &h);
        EXPECT_EQ(w, c.textureWidth) << c.width;
        EXPECT_EQ(h, c.textureHeight) << c.height;
    }
    TexturePixelSurface padded(display.get(), 100, 60);
    ASSERT_TRUE(padded.createTexture());
    EXPECT_EQ(padded.textureWidth(), 128);
    EXPECT_EQ(padded.textureLayout(), kTexturePadded);
    TexturePixelSurface exact(display.get(), 64, 64);
    ASSERT_TRUE(exact.createTexture());
    EXPECT_EQ(exact.textureLayout(), kTextureExact);
}

TEST_F(TextureSurfaceTest, ASurfacePastTheMaximumTextureSizeMakesNoTexture) {
    int32_t limit = display->context()->maxTextureSize;
    ASSERT_GT(limit, 0);
    TexturePixelSurface wide(display.get(), limit + 1, 4);
    EXPECT_FALSE(wide.createTexture());
    EXPECT_EQ(wide.texture(), 0u);
}

TEST_F(TextureSurfaceTest, AfterAContextLossTheSurfaceIsEmpty) {
    TexturePixelSurface surface(display.get(), 40, 30);
    ASSERT_TRUE(surface.createTexture());
    ASSERT_NE(surface.texture(), 0u);
    display->destroyGl();  // every resource of the display releases its GL names
    EXPECT_EQ(surface.texture(), 0u);
    EXPECT_EQ(surface.width(), 0);
    EXPECT_EQ(surface.height(), 0);
    // Nothing to make: true without a texture.
    EXPECT_TRUE(surface.createTexture());
    EXPECT_EQ(surface.texture(), 0u);
}

TEST_F(TextureSurfaceTest, UnlockUploadsTheLockedRectangleUnlessItDiscards) {
    TexturePixelSurface surface(display.get(), 8, 8);
    ASSERT_TRUE(surface.createTexture());
    // B G R A bytes as the software paint writes them.
    const uint32_t red = 0xffff0000u, blue = 0xff0000ffu;
    fill(surface, SRECT{0, 8, 0, 8}, red);
    surface.unlock(0);
    EXPECT_EQ(surface.pixels(), nullptr);  // no CPU pixels outside a lock
    fill(surface, SRECT{2, 4, 2, 4}, blue);
    surface.unlock(kUnlockNoUpload);
    EXPECT_EQ(readBack(surface, 2, 2), red);
    fill(surface, SRECT{2, 4, 2, 4}, blue);
    surface.unlock(0);
    EXPECT_EQ(readBack(surface, 2, 2), blue);
    EXPECT_EQ(readBack(surface, 3, 3), blue);
    EXPECT_EQ(readBack(surface, 4, 4), red);
}

TEST_F(TextureSurfaceTest, ReadbackPutsTheBottomGlRowLastInBgraOrder) {
    TexturePixelSurface surface(display.get(), 2, 2);
    ASSERT_TRUE(surface.createTexture());
    // Texture rows 0 and 1 (GL's bottom row first): distinct colours.
    const uint32_t row0[2] = {0x11223344u, 0x55667788u}, row1[2] = {0x99aabbccu, 0xddeeff00u};
    fill(surface, SRECT{0, 2, 0, 1}, 0);
    std::memcpy(surface.pixels(), row0, 8);
    surface.unlock(0);
    fill(surface, SRECT{0, 2, 1, 2}, 0);
    std::memcpy(surface.pixels() + surface.rowBytes(), row1, 8);
    surface.unlock(0);
    uint32_t out[4] = {};
    ASSERT_TRUE(surface.readPixels(reinterpret_cast<uint8_t*>(out), 8, 0, 0, 2, 2));
    EXPECT_EQ(out[2], row0[0]);  // the bottom GL row is the last destination row
    EXPECT_EQ(out[3], row0[1]);
    EXPECT_EQ(out[0], row1[0]);
    EXPECT_EQ(out[1], row1[1]);
}

TEST_F(TextureSurfaceTest, TheOffscreenDisplayPresentsOnlyThePaintedRectangle) {
    TestStageHost offscreenHost(egl.get(), 64, 48);
    display.reset();  // one display a context
    std::unique_ptr<GlOffscreenSurface> offscreen(GlOffscreenSurface::create(&offscreenHost, 64, 48));
    ASSERT_NE(offscreen, nullptr);
    EXPECT_EQ(offscreen->kind(), kDisplayOffscreenGl);
    PixelSurface* back = offscreen->backBuffer();
    ASSERT_NE(back, nullptr);
    // The first present shows the whole (transparent) back buffer.
    offscreen->present();
    EXPECT_EQ(offscreen->blitCount(), 1);
    const uint32_t green = 0xff00c000u;  // B G R A bytes, read as a word
    fill(*back, SRECT{0, 64, 0, 48}, green);
    back->unlock(0);
    offscreen->presentRect(SRECT{0, 64, 0, 48});
    offscreen->present();
    const uint32_t blue = 0xff0000ffu;
    fill(*back, SRECT{10, 20, 50 - 40, 60 - 40}, blue);
    back->unlock(0);
    offscreen->presentRect(SRECT{10, 20, 10, 20});
    EXPECT_EQ(offscreen->pendingArea(), (SRECT{10, 20, 10, 20}));
    offscreen->present();
    EXPECT_EQ(offscreen->blitCount(), 3);
    std::unique_ptr<PixelSurface> shot(offscreen->snapshot(nullptr));
    ASSERT_NE(shot, nullptr);
    ASSERT_TRUE(shot->lock(nullptr, 0));
    auto at = [&](int32_t x, int32_t y) {
        uint32_t v;
        std::memcpy(&v, shot->pixels() + static_cast<int64_t>(y) * shot->rowBytes() + 4 * x, 4);
        return v;
    };
    EXPECT_EQ(at(10, 10), blue);
    EXPECT_EQ(at(19, 19), blue);
    EXPECT_EQ(at(20, 20), green);
    EXPECT_EQ(at(9, 15), green);
    EXPECT_EQ(at(63, 47), green);
    shot->unlock(kUnlockNoUpload);
    // Nothing painted: nothing drawn.
    offscreen->present();
    EXPECT_EQ(offscreen->blitCount(), 3);
}

// A session that keeps the spans it hears of, on a clock that moves one
// unit a reading.
class KeptSpans final : public TelemetrySink {
public:
    struct Span {
        std::string label;
        uint64_t start, end;
    };
    bool isActive() const override { return true; }
    uint64_t now() override { return ++clock; }
    void recordSpan(const char* label, uint64_t start, uint64_t end, SpanReport) override {
        spans.push_back({label, start, end});
    }
    std::vector<Span> spans;
    uint64_t clock = 0;
};

TEST_F(TextureSurfaceTest, TheOffscreenDisplaysLocksAndPresentsAreSpansOfThePlayersSession) {
    TestStageHost offscreenHost(egl.get(), 64, 48);
    KeptSpans session;
    offscreenHost.player.session = &session;
    display.reset();
    std::unique_ptr<GlOffscreenSurface> offscreen(GlOffscreenSurface::create(&offscreenHost, 64, 48));
    ASSERT_NE(offscreen, nullptr);
    PixelSurface* back = offscreen->backBuffer();
    session.spans.clear();
    fill(*back, SRECT{0, 16, 0, 16}, 0xff00c000u);
    back->unlock(0);
    offscreen->presentRect(SRECT{0, 16, 0, 16});
    offscreen->present();
    std::vector<std::string> labels;
    for (const KeptSpans::Span& s : session.spans)
        labels.push_back(s.label);
    // The swap ends inside the present that makes it.
    EXPECT_EQ(labels, (std::vector<std::string>{".rend.gl.lock", ".rend.gl.unlock", ".rend.gl.swap", ".rend.screen"}));
    ASSERT_EQ(session.spans.size(), 4u);
    EXPECT_GT(session.spans[2].start, session.spans[3].start);
    EXPECT_LT(session.spans[2].end, session.spans[3].end);
    for (const KeptSpans::Span& s : session.spans)
        EXPECT_LT(s.start, s.end) << s.label;
    // Without a session nothing is told.
    offscreenHost.player.session = nullptr;
    fill(*back, SRECT{0, 16, 0, 16}, 0xff0000ffu);
    back->unlock(0);
    offscreen->present();
    EXPECT_EQ(session.spans.size(), 4u);
}

}  // namespace
}  // namespace tuvo
