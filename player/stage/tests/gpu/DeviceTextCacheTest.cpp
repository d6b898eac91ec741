// Device-font text textures on llvmpipe: a run drawn twice is rendered
// once and drawn in each colour as the software blend paints its coverage;
// another sub-pixel phase is another run; a run larger than the scratch
// surface keeps a clamped window, reused for the same window only; the
// least recently drawn runs make room, a run filling the surface evicts
// every other; a run outside its bounds draws nothing; and after the GL
// objects are lost every run is rendered again.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "player/base/ColorTransform.h"
#include "player/render/gpu/DeviceTextCache.h"
#include "player/render/gpu/tests/GpuTestSupport.h"
#include "player/text/GlyphBlitter.h"

namespace tuvo {
namespace {

// A font whose glyphs are boxes: each character an 8-pixel cell, 6 wide,
// from the ascent to the descent, its coverage a function of the code and
// of the row. The pen's whole pixel starts the first cell (fractions
// round), as glyphs land on whole pixels.
class BoxRuns final : public DeviceTextRunRenderer {
public:
    int32_t ascent = 9, descent = 3;
    int32_t renders = 0;
    std::u16string name = u"Box";

    DeviceFontRecord currentFont() override {
        DeviceFontRecord r;
        r.name = name;
        r.size = 12 << 16;
        r.ascent = ascent;
        r.descent = descent;
        return r;
    }
    double measureRun(const char16_t*, int32_t length) override { return 8.0 * length; }
    void renderRun(const char16_t* text, int32_t length, uint32_t color, double x, int32_t baseline, uint32_t* pixels,
                   int32_t width, int32_t height, int32_t stride) override {
        renders += 1;
        paint(text, length, color, x, baseline, pixels, width, height, stride);
    }

    void paint(const char16_t* text, int32_t length, uint32_t color, double x, int32_t baseline, uint32_t* pixels,
               int32_t width, int32_t height, int32_t stride) const {
        auto pen = int32_t(std::lround(x));
        for (int32_t i = 0; i < length; ++i)
            for (int32_t y = baseline - ascent; y < baseline + descent; ++y)
                for (int32_t c = 0; c < 6; ++c) {
                    int32_t px = pen + 8 * i + c;
                    if (px < 0 || y < 0 || px >= width || y >= height)
                        continue;
                    auto coverage = uint32_t((text[i] * 29 + (y - baseline) * 17 + c * 40) % 256);
                    blendCoverage(pixels[size_t(y) * size_t(stride) + size_t(px)], color, coverage);
                }
    }
};

class DeviceTextCacheDraw : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        if (IsSkipped())
            return;
        cache = std::make_unique<DeviceTextCache>(renderer);
        identity.setIdentity();
    }
    void TearDown() override { cache.reset(); }

    bool draw(const std::u16string& text, double x, int32_t y, uint32_t color, const SRECT& bounds,
              int32_t scratchWidth = kWidth, int32_t scratchHeight = kHeight) {
        return cache->draw(runs, scratchWidth, scratchHeight, x, y, text.data(), int32_t(text.size()), color, identity,
                           SRECT{0, kWidth, 0, kHeight}, bounds);
    }


    static constexpr SRECT kWhole{0, kWidth, 0, kHeight};
    BoxRuns runs;
    SCXFORM identity;
    std::unique_ptr<DeviceTextCache> cache;
};

TEST_F(DeviceTextCacheDraw, ARunDrawnTwiceIsRenderedOnceAndTintedAsTheSoftwareBlend) {
    std::vector<uint32_t> want(size_t(kWidth) * kHeight, 0xffffffffu);
    ASSERT_TRUE(beginWholeFrame(0xffffffffu));
    ASSERT_TRUE(draw(u"Hi", 3.0, 12, 0xff2040c0u, kWhole));
    runs.paint(u"Hi", 2, 0xff2040c0u, 3.0, 12, want.data(), kWidth, kHeight, kWidth);
    // The same run elsewhere, in another colour and partly translucent.
    ASSERT_TRUE(draw(u"Hi", 30.0, 36, 0x80c02000u, kWhole));
    runs.paint(u"Hi", 2, 0x80c02000u, 30.0, 36, want.data(), kWidth, kHeight, kWidth);
    renderer->endFrame();
    EXPECT_EQ(runs.renders, 1);
    EXPECT_EQ(cache->entryCount(), 1);
    std::vector<uint32_t> got = drawn();
    int wrong = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        int worst = 0;
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(int(want[i] >> shift & 0xff) - int(got[i] >> shift & 0xff)));
        if (worst > 2 && ++wrong < 4)
            ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": want " << std::hex << want[i] << " got "
                          << got[i];
    }
    EXPECT_EQ(wrong, 0);

    // Another sub-pixel phase of the pen, or other text, is another run.
    ASSERT_TRUE(beginWholeFrame(0xffffffffu));
    EXPECT_TRUE(draw(u"Hi", 3.5, 12, 0xff000000u, kWhole));
    EXPECT_TRUE(draw(u"Ho", 3.0, 12, 0xff000000u, kWhole));
    EXPECT_TRUE(draw(u"Hi", 7.0, 20, 0xff000000u, kWhole));
    renderer->endFrame();
    EXPECT_EQ(runs.renders, 3);
    EXPECT_EQ(cache->entryCount(), 3);

    // Fonts whose names share their first character are other fonts.
    ASSERT_TRUE(beginWholeFrame(0xffffffffu));
    runs.name = u"Boxed";
    EXPECT_TRUE(draw(u"Hi", 3.0, 12, 0xff000000u, kWhole));
    runs.name = u"Box";
    EXPECT_TRUE(draw(u"Hi", 3.0, 12, 0xff000000u, kWhole));
    renderer->endFrame();
    EXPECT_EQ(runs.renders, 4);
    EXPECT_EQ(cache->fontCount(), 2u);
}

TEST_F(DeviceTextCacheDraw, ARunTallerThanTheScratchSurfaceKeepsAClampedWindow) {
    runs.ascent = 20;
    runs.descent = 10;
    ASSERT_TRUE(beginWholeFrame(0xffffffffu));
    // The box is 38 rows high, the scratch surface 16.
    ASSERT_TRUE(draw(u"Tall", 4.0, 24, 0xff000000u, kWhole, kWidth, 16));
    EXPECT_EQ(cache->totalArea() % 16, 0);
    EXPECT_LE(cache->totalArea(), int64_t{kWidth} * 16);
    // The same window again (the run moved with its box): reused.
    ASSERT_TRUE(draw(u"Tall", 4.0, 26, 0xff000000u, kWhole, kWidth, 16));
    EXPECT_EQ(runs.renders, 1);
    // Bounds that cut the box's top give another window: rendered again,
    // in place of the first.
    ASSERT_TRUE(draw(u"Tall", 4.0, 24, 0xff000000u, SRECT{0, kWidth, 10, kHeight}, kWidth, 16));
    EXPECT_EQ(runs.renders, 2);
    EXPECT_EQ(cache->entryCount(), 1);
    renderer->endFrame();
}

TEST_F(DeviceTextCacheDraw, TheLeastRecentlyDrawnRunsMakeRoomAndAFullWindowEvictsEveryOther) {
    // Each run's box: 8 per character + 1 + line height / 4 (3) wide and
    // line height + 8 (20) high, from one pixel before the pen.
    const int32_t scratchWidth = 64, scratchHeight = 40;  // 2560 pixels
    ASSERT_TRUE(beginWholeFrame(0xffffffffu));
    ASSERT_TRUE(draw(u"aaaa", 2, 12, 0xff000000u, kWhole, scratchWidth, scratchHeight));
    int64_t one = cache->totalArea();
    EXPECT_EQ(one, int64_t{8 * 4 + 1 + 3 + 1} * 20);
    ASSERT_TRUE(draw(u"bbbb", 2, 12, 0xff000000u, kWhole, scratchWidth, scratchHeight));
    ASSERT_TRUE(draw(u"cccc", 2, 12, 0xff000000u, kWhole, scratchWidth, scratchHeight));
    EXPECT_EQ(cache->entryCount(), 3);
    // "aaaa" drawn again is the most recent; a fourth run does not fit
    // beside three: "bbbb", the least recent, goes.
    ASSERT_TRUE(draw(u"aaaa", 2, 12, 0xff000000u, kWhole, scratchWidth, scratchHeight));
    ASSERT_TRUE(draw(u"dddd", 2, 12, 0xff000000u, kWhole, scratchWidth, scratchHeight));
    EXPECT_EQ(runs.renders, 4);
    EXPECT_EQ(cache->entryCount(), 3);
    ASSERT_TRUE(draw(u"aaaa", 2, 12, 0xff000000u, kWhole, scratchWidth, scratchHeight));
    ASSERT_TRUE(draw(u"cccc", 2, 12, 0xff000000u, kWhole, scratchWidth, scratchHeight));
    EXPECT_EQ(runs.renders, 4);
    ASSERT_TRUE(draw(u"bbbb", 2, 12, 0xff000000u, kWhole, scratchWidth, scratchHeight));
    EXPECT_EQ(runs.renders, 5);
    EXPECT_LE(cache->totalArea(), int64_t{scratchWidth} * scratchHeight);
    // A run whose window is the whole surface: every other run goes, and
    // it is kept.
    runs.ascent = 30;
    runs.descent = 20;
    ASSERT_TRUE(draw(u"wide run!", 0, 30, 0xff000000u, kWhole, scratchWidth, scratchHeight));
    EXPECT_EQ(cache->entryCount(), 1);
    EXPECT_EQ(cache->totalArea(), int64_t{scratchWidth} * scratchHeight);
    ASSERT_TRUE(draw(u"wide run!", 0, 30, 0xff000000u, kWhole, scratchWidth, scratchHeight));
    EXPECT_EQ(runs.renders, 6);
    renderer->endFrame();
}

TEST_F(DeviceTextCacheDraw, ARunOutsideItsBoundsDrawsNothingAndIsNotKept) {
    ASSERT_TRUE(beginWholeFrame(0xffffffffu));
    EXPECT_FALSE(draw(u"gone", 2, 12, 0xff000000u, SRECT{0, kWidth, 30, kHeight}));
    EXPECT_FALSE(draw(u"gone", 2, 12, 0xff000000u, SRECT::empty()));
    renderer->endFrame();
    EXPECT_EQ(runs.renders, 0);
    EXPECT_EQ(cache->entryCount(), 0);
    for (uint32_t pixel : drawn())
        ASSERT_EQ(pixel, 0xffffffffu);
}

TEST_F(DeviceTextCacheDraw, AfterTheGlObjectsAreLostEveryRunIsRenderedAgain) {
    ASSERT_TRUE(beginWholeFrame(0xffffffffu));
    ASSERT_TRUE(draw(u"lost", 2, 12, 0xff000000u, kWhole));
    renderer->endFrame();
    renderer->releaseResources();
    EXPECT_EQ(cache->entryCount(), 0);
    EXPECT_EQ(cache->renderer(), renderer);
    ASSERT_TRUE(beginWholeFrame(0xffffffffu));
    ASSERT_TRUE(draw(u"lost", 2, 12, 0xff000000u, kWhole));
    renderer->endFrame();
    EXPECT_EQ(runs.renders, 2);
    int inked = 0;
    for (uint32_t pixel : drawn())
        inked += pixel != 0xffffffffu;
    EXPECT_GT(inked, 20);
}

}  // namespace
}  // namespace tuvo
