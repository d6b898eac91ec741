// A cached picture at whole device pixels, with nothing that changes its
// colours, clips it or blends it, is copied straight onto the software
// stage instead of going through the rasterizer's bitmap fill. The copy must
// leave the stage as the fill does, pixel for pixel, wherever the picture
// lies (partly off the stage, under and over other drawing, translucent,
// opaque, over an opaque background that a filter makes translucent); any
// other picture takes the fill.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/base/FilterRecord.h"
#include "player/base/geom/BlendMode.h"
#include "player/display/BitmapNode.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PaintTarget.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/image/BitmapDataCore.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/CharacterDef.h"

namespace tuvo {
namespace copy_checks {

// The stage painted whole with nothing copied (every picture and bitmap
// through the bitmap fill) equals frame, pixel for pixel.
void expectLikeAPaintWithoutCopies(test::MoviePlayer& p, const std::vector<uint32_t>& frame, int32_t width,
                                   int32_t height, int32_t factor, const std::string& what) {
    std::vector<uint32_t> reference = test::paintStagePixels(p, width, height, factor, test::PictureCopies::Off);
    int64_t wrong = 0, first = -1;
    for (size_t i = 0; i < frame.size() && i < reference.size(); ++i)
        if (frame[i] != reference[i] && wrong++ == 0)
            first = int64_t(i);
    EXPECT_EQ(wrong, 0) << what << ": first at (" << first % width << ", " << first / width << ")";
}

// A paint of the stage copies nothing, and equals one that may not copy.
void expectNothingCopied(test::MoviePlayer& p, int32_t width, int32_t height, int32_t factor, const std::string& what) {
    test::StageCanvas canvas(p, width, height, factor);
    std::vector<uint32_t> frame = canvas.paint();
    EXPECT_EQ(canvas.pictureBlits(), 0u) << what;
    expectLikeAPaintWithoutCopies(p, frame, width, height, factor, what);
}

// A colour transform that halves alpha and adds to red.
SCXFORM halvedAlphaRedder() {
    SCXFORM cx;
    cx.alphaMultiplier = 128;
    cx.redOffset = 40;
    cx.updateFlags();
    return cx;
}

}  // namespace copy_checks

namespace picture_blit {
namespace {

using test::MoviePlayer;

constexpr int32_t kWidth = 200, kHeight = 150, kFactor = 4;

int32_t twips(double px) { return static_cast<int32_t>(px * 20); }

// A red band under the cached node and a translucent blue box over it; the
// cached node holds a box of its own and two children, one at a fractional
// place (its edges are translucent in the picture). Made inside the player.
struct Scene {
    DisplayNode* cached;
    DisplayNode* child;
};
// What the cached node's picture holds.
struct PictureKind {
    const char* name;
    int32_t alpha;          // of its own box
    bool opaqueBackground;  // under its content
    bool halvedAlpha;       // a colour matrix filter halves its alpha
};

Scene addScene(MoviePlayer& p, const PictureKind& kind) {
    test::drawBox(test::addNode(p, p.stage()), 0xcc2222, 0, 20, 200, 60);
    Scene s{test::addNode(p, p.stage()), nullptr};
    s.cached->cacheAsBitmap = 1;
    test::drawBox(s.cached, 0x336699, 0, 0, 130, 100, kind.alpha);
    s.child = test::addNode(p, s.cached);
    test::drawBox(s.child, 0xffcc00, 10.25, 10.5, 14, 12);
    test::drawBox(test::addNode(p, s.cached), 0x00ff00, 80, 60, 12, 8, 40);
    if (kind.halvedAlpha) {
        FilterRecord half;
        half.kind = FilterKind::ColorMatrix;
        half.lists[0] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5, 0};
        s.cached->ensureOwnExtras().filters = new FilterList{half};
    }
    if (kind.opaqueBackground) {
        DisplayNodeExtras& extras = s.cached->ensureOwnExtras();
        extras.appearanceFlags |= DisplayNodeExtras::kOpaqueBackground;
        extras.opaqueBackground = 0x208020;
    }
    test::drawBox(test::addNode(p, p.stage()), 0x2222cc, 60, 40, 50, 50, 70);
    return s;
}

struct Move {
    const char* what;
    double x, y;
};

class PictureBlit : public ::testing::TestWithParam<PictureKind> {};

// Frame after frame the picture moves (whole pixels keep it, a fraction
// repaints it at the new phase) or its child moves inside it; every frame
// copies the picture and equals a whole paint of the stage drawn with the
// bitmap fill.
TEST_P(PictureBlit, ACopyLeavesTheStageAsTheBitmapFillDoesAtEveryOffset) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=200 height=150\nframe\n"));
    Scene scene{};
    p.enter([&] { scene = addScene(p, GetParam()); });
    test::StageCanvas canvas(p, kWidth, kHeight, kFactor);
    canvas.paint();
    const std::vector<Move> moves = {
        {"inside the stage", 10, 10},        {"partly off the left", -30, 5}, {"partly off the right and bottom", 150, 110},
        {"at the corner", 0, 0},             {"above the top", 5, -20},       {"at a fractional place", 37.5, 23.25},
        {"by whole pixels again", 41.5, 20.25},
    };
    for (const Move& m : moves) {
        for (int step = 0; step < 2; ++step) {
            std::string what = std::string(m.what) + (step ? ", then its child moves" : "");
            p.enter([&] {
                if (step == 0) {
                    scene.cached->matrix.tx = twips(m.x);
                    scene.cached->matrix.ty = twips(m.y);
                    scene.cached->markDirty(DisplayNode::kDirty);
                } else {
                    scene.child->matrix.tx += twips(3);
                    scene.child->markDirty(DisplayNode::kDirty);
                }
            });
            uint32_t before = canvas.pictureBlits();
            std::vector<uint32_t> frame = canvas.paint();
            EXPECT_GT(canvas.pictureBlits(), before) << what << ": the picture was not copied";
            copy_checks::expectLikeAPaintWithoutCopies(p, frame, kWidth, kHeight, kFactor, what);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureBlit,
                         ::testing::Values(PictureKind{"Translucent", 60, false, false},
                                           PictureKind{"Opaque", 100, false, false},
                                           PictureKind{"OverAnOpaqueBackground", 60, true, false},
                                           PictureKind{"OverAnOpaqueBackgroundFilteredTranslucent", 100, true, true}),
                         [](const ::testing::TestParamInfo<PictureKind>& info) { return std::string(info.param.name); });

struct FillCase {
    const char* name;
    // Given the scene, inside the player.
    std::function<void(MoviePlayer&, const Scene&)> apply;
};

class PictureWithoutBlit : public ::testing::TestWithParam<FillCase> {};

// A picture whose colours change as it is drawn, that is blended, masked or
// clipped is never copied: it is drawn with the bitmap fill, and the stage
// equals a paint that copies nothing.
TEST_P(PictureWithoutBlit, IsDrawnWithTheBitmapFill) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=200 height=150\nframe\n"));
    p.enter([&] {
        Scene scene = addScene(p, PictureKind{"Translucent", 60, false, false});
        scene.cached->matrix.tx = twips(20);
        scene.cached->matrix.ty = twips(15);
        GetParam().apply(p, scene);
    });
    copy_checks::expectNothingCopied(p, kWidth, kHeight, kFactor, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureWithoutBlit,
    ::testing::Values(FillCase{"AColourTransform",
                               [](MoviePlayer&, const Scene& s) { s.cached->setColorTransform(copy_checks::halvedAlphaRedder()); }},
                      FillCase{"ABlendMode", [](MoviePlayer&, const Scene& s) { s.cached->setBlendMode(kBlendMultiply); }},
                      FillCase{"AnOutlineMask",
                               [](MoviePlayer& p, const Scene& s) {
                                   DisplayNode* mask = test::addNode(p, p.stage());
                                   test::drawBox(mask, 0x000000, 40, 30, 60, 50);
                                   ASSERT_TRUE(s.cached->assignMask(mask));
                               }},
                      FillCase{"AParentsScrollRectangle",
                               [](MoviePlayer& p, const Scene& s) {
                                   DisplayNode* view = test::addNode(p, p.stage());
                                   DisplayNodeExtras& extras = view->ensureOwnExtras();
                                   extras.appearanceFlags |= DisplayNodeExtras::kScrollRect;
                                   int32_t rect[4] = {twips(30), twips(20), twips(90), twips(70)};
                                   std::copy(rect, rect + 4, extras.scrollRect);
                                   DisplayNode* inner = test::addNode(p, view);
                                   inner->cacheAsBitmap = 1;
                                   test::drawBox(inner, 0x884422, 0, 0, 120, 100, 80);
                                   s.cached->flags &= ~DisplayNode::kVisible;
                               }}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace picture_blit

// A bitmap node drawn one device pixel per bitmap pixel at a whole-pixel
// place, with nothing that changes its colours, clips or blends it, is
// copied the same way. The copy must leave the stage as the fill does,
// pixel for pixel, wherever the bitmap lies, and each pixel must be the
// premultiplied source-over of the bitmap onto what lay under it; any other
// placement takes the fill.
namespace bitmap_direct_draw {
namespace {

using test::MoviePlayer;

constexpr int32_t kWidth = 120, kHeight = 90, kFactor = 4;
constexpr int32_t kBitmapWidth = 37, kBitmapHeight = 23;

int32_t twips(double px) { return static_cast<int32_t>(px * 20); }

// A bitmap node on the stage, over nothing (white) or over a red band and
// under a translucent blue box.
class BitmapStage {
public:
    BitmapStage(MoviePlayer& p, bool transparent, bool betweenBoxes) : p_(p) {
        core_ = new BitmapDataCore();
        EXPECT_TRUE(core_->construct(kBitmapWidth, kBitmapHeight, transparent, 0));
        for (int32_t y = 0; y < kBitmapHeight; ++y)
            for (int32_t x = 0; x < kBitmapWidth; ++x) {
                uint32_t a = transparent ? uint32_t(x * 7 + y * 3) & 0xff : 0xff;
                core_->setPixel32(x, y, a << 24 | uint32_t(x * 6) << 16 | uint32_t(y * 11) << 8 | 0x5a);
            }
        p.enter([&] {
            if (betweenBoxes)
                test::drawBox(test::addNode(p, p.stage()), 0xcc2222, 0, 20, 120, 30);
            node = test::addNode(p, p.stage());
            source = new BitmapDataRef(core_, node);
            wrapper_ = makeBitmapWrapper(nullptr, source);
            node->setDefinition(wrapper_);
            if (betweenBoxes)
                test::drawBox(test::addNode(p, p.stage()), 0x2222cc, 30, 30, 40, 40, 70);
        });
    }
    ~BitmapStage() {
        p_.enter([&] {
            node->setDefinition(nullptr);
            node->freeRenderCache();
            destroyBitmapWrapper(wrapper_);
        });
        core_->release();
    }
    BitmapStage(const BitmapStage&) = delete;
    BitmapStage& operator=(const BitmapStage&) = delete;

    void place(double x, double y) {
        p_.enter([&] {
            node->matrix.tx = twips(x);
            node->matrix.ty = twips(y);
            node->markDirty(DisplayNode::kDirty);
        });
    }
    // The bitmap's premultiplied pixel at (x, y).
    uint32_t pixel(int32_t x, int32_t y) const { return core_->row(y)[x]; }

    DisplayNode* node = nullptr;
    BitmapDataRef* source = nullptr;

private:
    MoviePlayer& p_;
    BitmapDataCore* core_ = nullptr;
    CharacterDef* wrapper_ = nullptr;
};

struct Place {
    const char* what;
    double x, y;
};
const std::vector<Place> kPlaces = {
    {"inside the stage", 10, 12},         {"partly off the left and top", -9, -5},
    {"partly off the right and bottom", 100, 80}, {"at the corner", 0, 0},
    {"a fraction off whole pixels, snapped", 41.1, 20.85},
};

struct BitmapKind {
    const char* name;
    bool transparent;
};
class BitmapDirectDraw : public ::testing::TestWithParam<BitmapKind> {};

// Frame after frame the bitmap moves; every frame copies it and equals a
// whole paint of the stage drawn with the bitmap fill.
TEST_P(BitmapDirectDraw, ACopyLeavesTheStageAsTheBitmapFillDoesAtEveryPlace) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=120 height=90\nframe\n"));
    BitmapStage stage(p, GetParam().transparent, true);
    test::StageCanvas canvas(p, kWidth, kHeight, kFactor);
    canvas.paint();
    for (const Place& at : kPlaces) {
        stage.place(at.x, at.y);
        uint32_t before = canvas.pictureBlits();
        std::vector<uint32_t> frame = canvas.paint();
        EXPECT_GT(canvas.pictureBlits(), before) << at.what << ": the bitmap was not copied";
        copy_checks::expectLikeAPaintWithoutCopies(p, frame, kWidth, kHeight, kFactor, at.what);
    }
}

// Over the white stage each pixel is the bitmap's premultiplied pixel laid
// over white: p + (255 * (256 - a) >> 8) per channel, alpha 255.
TEST_P(BitmapDirectDraw, EachPixelIsTheBitmapLaidOverWhite) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=120 height=90\nframe\n"));
    BitmapStage stage(p, GetParam().transparent, false);
    const int32_t left = 13, top = 7;
    stage.place(left, top);
    test::StageCanvas canvas(p, kWidth, kHeight, kFactor);
    std::vector<uint32_t> frame = canvas.paint();
    EXPECT_GT(canvas.pictureBlits(), 0u);
    int64_t wrong = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint32_t expected = 0xffffffff;
            if (x >= left && x < left + kBitmapWidth && y >= top && y < top + kBitmapHeight) {
                uint32_t s = stage.pixel(x - left, y - top), keep = 256 - (s >> 24);
                expected = 0xff000000;
                for (int shift = 0; shift < 24; shift += 8)
                    expected |= (((s >> shift) & 0xff) + (255 * keep >> 8)) << shift;
            }
            wrong += frame[size_t(y) * kWidth + x] != expected;
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, BitmapDirectDraw,
                         ::testing::Values(BitmapKind{"Translucent", true}, BitmapKind{"Opaque", false}),
                         [](const ::testing::TestParamInfo<BitmapKind>& info) { return std::string(info.param.name); });

struct FillCase {
    const char* name;
    // Given the stage, inside the player.
    std::function<void(MoviePlayer&, BitmapStage&)> apply;
};
class BitmapWithoutCopy : public ::testing::TestWithParam<FillCase> {};

// A bitmap scaled, rotated, off whole pixels without snapping, with a
// colour transform, blended or masked is never copied: it is drawn with the
// bitmap fill, and the stage equals a paint that copies nothing.
TEST_P(BitmapWithoutCopy, IsDrawnWithTheBitmapFill) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=120 height=90\nframe\n"));
    BitmapStage stage(p, true, true);
    stage.place(20, 15);
    p.enter([&] { GetParam().apply(p, stage); });
    copy_checks::expectNothingCopied(p, kWidth, kHeight, kFactor, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapWithoutCopy,
    ::testing::Values(FillCase{"Scaled", [](MoviePlayer&, BitmapStage& s) { s.node->matrix.a = 0x18000; }},
                      FillCase{"Rotated",
                               [](MoviePlayer&, BitmapStage& s) {
                                   s.node->matrix.a = s.node->matrix.d = 0xb505;
                                   s.node->matrix.b = 0xb505;
                                   s.node->matrix.c = -0xb505;
                               }},
                      FillCase{"OffWholePixelsNeverSnapped",
                               [](MoviePlayer&, BitmapStage& s) {
                                   s.source->state = kSnapNever;
                                   s.node->matrix.tx += 7;
                               }},
                      FillCase{"AColourTransform",
                               [](MoviePlayer&, BitmapStage& s) { s.node->setColorTransform(copy_checks::halvedAlphaRedder()); }},
                      FillCase{"ABlendMode", [](MoviePlayer&, BitmapStage& s) { s.node->setBlendMode(kBlendMultiply); }},
                      FillCase{"AnOutlineMask",
                               [](MoviePlayer& p, BitmapStage& s) {
                                   DisplayNode* mask = test::addNode(p, p.stage());
                                   test::drawBox(mask, 0x000000, 25, 18, 20, 12);
                                   ASSERT_TRUE(s.node->assignMask(mask));
                               }}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bitmap_direct_draw
}  // namespace tuvo
