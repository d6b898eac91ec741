// The stores of a bitmap cache's picture: made at a high-water size and
// reused while at least three quarters of the store is needed, made again
// when the picture outgrows them, mostly leaves them unused or wants another
// pixel format; the filters' store always matches the picture's size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PaintTarget.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace cache_surface {
namespace {

using test::MoviePlayer;

constexpr uint8_t kOpaque = PaintTarget::kFormatOpaque32;
constexpr uint8_t kTransparent = PaintTarget::kFormatTransparent32;

struct ReallocCase {
    const char* name;
    int32_t width, height;
    uint8_t wanted;
    bool exactSize;
    bool realloc;
    int32_t allocAfter;  // the high-water width after the question
};

class CacheSurfaceRealloc : public ::testing::TestWithParam<ReallocCase> {};

// Asked of a 120 x 120 store of opaque 32-bit pixels.
TEST_P(CacheSurfaceRealloc, FollowsTheThreeQuartersRule) {
    const ReallocCase& c = GetParam();
    PaintTarget* target = new PaintTarget();
    ASSERT_TRUE(target->ensureSurfaces(120, 120, kOpaque, false, false));
    EXPECT_EQ(target->surfaceWidth, 120);
    EXPECT_EQ(target->allocWidth, 120);
    EXPECT_EQ(target->cacheSurfaceNeedsRealloc(c.width, c.height, c.wanted, c.exactSize), c.realloc);
    EXPECT_EQ(target->allocWidth, c.allocAfter);
    target->release();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CacheSurfaceRealloc,
    ::testing::Values(
        // 3 x 14,400 = 43,200 > 4 x 10,000: less than three quarters used.
        ReallocCase{"ANeedOf100By100", 100, 100, kOpaque, false, true, 0},
        // 3 x 14,400 < 4 x 12,100 = 48,400: kept.
        ReallocCase{"ANeedOf110By110", 110, 110, kOpaque, false, false, 120},
        ReallocCase{"TheSameSize", 120, 120, kOpaque, false, false, 120},
        ReallocCase{"OnePixelWider", 121, 120, kOpaque, false, true, 120},
        ReallocCase{"AnotherFormat", 120, 120, kTransparent, false, true, 120},
        ReallocCase{"AnExactSizeThatDiffers", 110, 110, kOpaque, true, true, 120},
        ReallocCase{"AnEmptyPicture", 0, 50, kTransparent, false, false, 120}),
    [](const ::testing::TestParamInfo<ReallocCase>& info) { return std::string(info.param.name); });

TEST(CacheSurface, TheFiltersStoreMatchesThePictureExactly) {
    PaintTarget* target = new PaintTarget();
    ASSERT_TRUE(target->ensureSurfaces(60, 40, kTransparent, false, true));
    EXPECT_EQ(target->filterSurfaceWidth, 60);
    EXPECT_FALSE(target->filterSurfaceNeedsRealloc(60, 40));
    EXPECT_TRUE(target->filterSurfaceNeedsRealloc(59, 40));
    ASSERT_TRUE(target->ensureSurfaces(59, 40, kTransparent, false, true));
    EXPECT_EQ(target->filterSurfaceWidth, 59);
    EXPECT_EQ(target->filterSurfaceHeight, 40);
    EXPECT_EQ(target->unfiltered.capacity(), size_t(59 * 40));
    // The picture's own store is kept (59 x 40 uses more than three
    // quarters of 60 x 40).
    EXPECT_EQ(target->surfaceWidth, 60);
    // Without filters the store goes.
    ASSERT_TRUE(target->ensureSurfaces(59, 40, kTransparent, false, false));
    EXPECT_EQ(target->filterSurfaceWidth, 0);
    EXPECT_EQ(target->unfiltered.capacity(), 0u);
    target->release();
}

// A wide picture, then a tall one: the high-water size grows in each
// direction, but never past what a picture may be.
TEST(CacheSurface, TheHighWaterSizeStaysWithinThePictureLimit) {
    PaintTarget* target = new PaintTarget();
    ASSERT_TRUE(target->ensureSurfaces(8000, 100, kTransparent, false, false));
    ASSERT_TRUE(target->ensureSurfaces(100, 8000, kTransparent, false, false));
    EXPECT_LE(int64_t(target->surfaceWidth) * target->surfaceHeight, PaintTarget::kMaxArea);
    EXPECT_GE(target->surfaceHeight, 8000);
    EXPECT_FALSE(target->ensureSurfaces(8191, 8191, kTransparent, false, false));
    target->release();
}

struct Stored {
    uint32_t made;
    size_t capacity;
    int32_t width;
    uint8_t format;
};

// A cached box on the stage whose size and background change: the picture's
// store is reused while it shrinks a little and made anew when it shrinks
// a lot or wants another format, and the stage shows the box each time.
TEST(CacheSurface, APictureKeepsItsStoreThroughSmallChanges) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    DisplayNode* box = nullptr;
    auto stored = [&] {
        Stored s{};
        p.enter([&] {
            PaintTarget* cache = box->bitmapCache;
            ASSERT_NE(cache, nullptr);
            s = Stored{cache->surfacesMade, cache->pixels.capacity(), cache->width, cache->pixelFormat};
        });
        return s;
    };
    auto redraw = [&](double side, bool background) {
        p.enter([&] {
            box->ensureGraphics().clear(box);
            test::drawBox(box, 0x3366cc, 0, 0, side, side);
            DisplayNodeExtras& extras = box->ensureOwnExtras();
            if (background)
                extras.appearanceFlags |= DisplayNodeExtras::kOpaqueBackground;
            else
                extras.appearanceFlags &= ~DisplayNodeExtras::kOpaqueBackground;
            extras.opaqueBackground = 0x00ff00;
            box->markDirty(DisplayNode::kDirty);
        });
    };
    p.enter([&] {
        box = test::addNode(p, p.stage());
        box->cacheAsBitmap = 1;
        box->matrix.tx = 10 * 20;
        box->matrix.ty = 10 * 20;
    });
    redraw(100, true);
    test::StageCanvas canvas(p, 160, 120, 4);
    canvas.paint();
    Stored first = stored();
    EXPECT_EQ(first.width, 100);
    EXPECT_EQ(first.format, kOpaque);
    redraw(95, true);
    canvas.paint();
    Stored smaller = stored();
    EXPECT_EQ(smaller.width, 95);
    EXPECT_EQ(smaller.made, first.made) << "a store used to more than three quarters is kept";
    EXPECT_EQ(smaller.capacity, first.capacity);
    redraw(50, true);
    canvas.paint();
    Stored small = stored();
    EXPECT_EQ(small.width, 50);
    EXPECT_EQ(small.made, first.made + 1);
    EXPECT_EQ(small.capacity, size_t(50 * 50)) << "a store mostly unused is made anew at the size needed";
    redraw(50, false);
    std::vector<uint32_t> frame = canvas.paint();
    Stored transparent = stored();
    EXPECT_EQ(transparent.format, kTransparent);
    EXPECT_EQ(transparent.made, small.made + 1) << "another format is another store";
    // The box shows as a whole paint shows it.
    EXPECT_TRUE(frame == test::paintStagePixels(p, 160, 120, 4));
    EXPECT_EQ(frame[size_t(30 * 160 + 30)], 0xff3366ccu);
}

// A picture wholly off the view gives up its pixels; partly off, it keeps
// them; back on the view it is painted again.
TEST(CacheSurface, APictureOffTheViewIsGivenUp) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    DisplayNode* box = nullptr;
    p.enter([&] {
        box = test::addNode(p, p.stage());
        box->cacheAsBitmap = 1;
        test::drawBox(box, 0x3366cc, 0, 0, 100, 80);
    });
    test::StageCanvas canvas(p, 160, 120, 4);
    auto moveTo = [&](double x, double y) {
        p.enter([&] {
            box->matrix.tx = int32_t(x * 20);
            box->matrix.ty = int32_t(y * 20);
            box->markDirty(DisplayNode::kDirty);
        });
        return canvas.paint();
    };
    struct Step {
        double x, y;
        bool kept;
    };
    for (Step step : {Step{10, 10, true}, Step{-60, 10, true}, Step{-300, 10, false}, Step{10, 500, false},
                      Step{200, 10, false}, Step{40, 30, true}}) {
        std::vector<uint32_t> frame = moveTo(step.x, step.y);
        p.enter([&] {
            PaintTarget* cache = box->bitmapCache;
            ASSERT_NE(cache, nullptr);
            EXPECT_EQ(!cache->pixels.empty(), step.kept) << step.x << ", " << step.y;
            EXPECT_EQ(cache->pictureEntry() && cache->pictureEntry()->byteSize() > 0, step.kept) << step.x << ", " << step.y;
        });
        EXPECT_TRUE(frame == test::paintStagePixels(p, 160, 120, 4)) << step.x << ", " << step.y;
    }
}

}  // namespace
}  // namespace cache_surface
}  // namespace tuvo
