// Drawing a node's subtree and a bitmap into pixel memory (the work of
// BitmapData.draw) against cairo drawing the same paths and pattern over
// the same starting pixels: the draw matrix replacing the node's own, a
// colour transform, the clip rectangle and a blend mode.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "player/base/geom/BlendMode.h"
#include "player/display/ChildList.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/display/DrawState.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/PixelDraw.h"
#include "player/display/tests/CairoPictures.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/image/BitmapDataCore.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

constexpr int32_t kWidth = 120;
constexpr int32_t kHeight = 90;
constexpr uint32_t kStart = 0xff336699u;

std::vector<uint32_t> pixelsOf(const BitmapDataCore& core) {
    std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        std::memcpy(&out[static_cast<size_t>(y) * kWidth], core.row(y), kWidth * 4);
    return out;
}

PixelDrawTarget targetOf(BitmapDataCore& core) {
    return {core.pixels(), core.width(), core.height(), static_cast<int32_t>(core.rowStride())};
}

TEST(PixelDraw, ANodeDrawsUnderTheDrawMatrixColourTransformAndClip) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    BitmapDataCore target;
    ASSERT_TRUE(target.construct(kWidth, kHeight, true, kStart));
    p.enter([&] {
        auto* node = new (p.player->collector(), AllocWithPointers) DisplayNode();
        node->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
        // The node's own place is not part of the drawing.
        node->matrix = SMATRIX{0x10000, 0, 0, 0x10000, 4000, 4000, kMatrixFixed};
        GraphicsRecorder& g = node->ensureGraphics();
        auto tw = [](double px) { return static_cast<int32_t>(px * 20); };
        g.beginFill(node, 0xff0000, 100);
        g.moveTo(node, 0, 0);
        g.lineTo(node, tw(40), 0);
        g.lineTo(node, tw(40), tw(30));
        g.lineTo(node, 0, tw(30));
        g.endFill(node);
        g.beginFill(node, 0x20c040, 50);
        g.moveTo(node, tw(30), tw(20));
        g.curveTo(node, tw(70), tw(0), tw(70), tw(40));
        g.lineTo(node, tw(30), tw(40));
        g.endFill(node);
        PixelDrawState state;
        state.matrix.setFloats(1.5f, 0, 0, 1.5f);
        state.matrix.mode = kMatrixFloat;
        state.matrix.tx = tw(10);
        state.matrix.ty = tw(5);
        // Red halved, blue raised by 40.
        state.colorTransform.redMultiplier = 128;
        state.colorTransform.blueOffset = 40;
        state.colorTransform.updateFlags();
        state.clip = {0, 100, 0, 70};
        EXPECT_TRUE(drawDisplayObject(node, targetOf(target), state));
    });
    std::vector<uint32_t> expected = test::cairoPicture(kWidth, kHeight, kStart, [](cairo_t* cr) {
        cairo_rectangle(cr, 0, 0, 100, 70);
        cairo_clip(cr);
        cairo_translate(cr, 10, 5);
        cairo_scale(cr, 1.5, 1.5);
        cairo_rectangle(cr, 0, 0, 40, 30);
        cairo_set_source_rgb(cr, 127 / 255.0, 0, 40 / 255.0);
        cairo_fill(cr);
        cairo_move_to(cr, 30, 20);
        cairo_curve_to(cr, 30 + 2.0 / 3 * 40, 20 + 2.0 / 3 * -20, 70, 40 + 2.0 / 3 * -40, 70, 40);
        cairo_line_to(cr, 30, 40);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 16 / 255.0, 0xc0 / 255.0, (0x40 + 40) / 255.0, 127 / 255.0);
        cairo_fill(cr);
    });
    test::expectSamePicture(pixelsOf(target), expected, kWidth, kHeight, "node draw", 3, 16);
}

TEST(PixelDraw, ABitmapDrawChangesOnlyThePixelsItsImageCovers) {
    BitmapDataCore source;
    ASSERT_TRUE(source.construct(10, 6, false, 0xff20a040u));
    SMATRIX rotated{};
    rotated.setFloats(0.5f, 0.25f, -0.25f, 0.5f);  // turned by about 26.6 degrees, shrunk
    rotated.mode = kMatrixFloat;
    rotated.tx = 20 * 50;
    rotated.ty = 20 * 10;
    struct Case {
        const char* name;
        SMATRIX matrix;
        SRECT pixels;
    };
    const Case cases[] = {
        {"translated 100, 60", SMATRIX{0x10000, 0, 0, 0x10000, 20 * 100, 20 * 60, kMatrixFixed}, {100, 110, 60, 66}},
        // Half a pixel over: the covered pixels rounded out.
        {"translated by halves", SMATRIX{0x10000, 0, 0, 0x10000, 10, 30, kMatrixFixed}, {0, 11, 1, 8}},
        {"scaled 3, flipped", SMATRIX{3 << 16, 0, 0, -(3 << 16), 20 * 5, 20 * 40, kMatrixFixed}, {5, 35, 22, 40}},
        // Corners (50, 10), (55, 12.5), (48.5, 13), (53.5, 15.5).
        {"rotated", rotated, {48, 55, 10, 16}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bitmapDrawnPixels(10, 6, c.matrix), c.pixels) << c.name;
        // Every pixel the draw changes lies inside.
        BitmapDataCore target;
        ASSERT_TRUE(target.construct(kWidth, kHeight, true, 0));
        PixelDrawState state;
        state.matrix = c.matrix;
        ASSERT_TRUE(drawPixelBufferToSurface(source.rasterBitmap(), targetOf(target), state, PixelDrawSmoothing::On));
        SRECT seen = SRECT::empty();
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (target.row(y)[x] != 0) {
                    seen.includePoint(SPOINT{x, y});
                }
        ASSERT_FALSE(seen.isEmpty()) << c.name;
        EXPECT_GE(seen.xmin, c.pixels.xmin) << c.name;
        EXPECT_LT(seen.xmax, c.pixels.xmax) << c.name;
        EXPECT_GE(seen.ymin, c.pixels.ymin) << c.name;
        EXPECT_LT(seen.ymax, c.pixels.ymax) << c.name;
    }
    EXPECT_TRUE(bitmapDrawnPixels(0, 6, SMATRIX{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed}).isEmpty());
}

TEST(PixelDraw, ABitmapDrawsScaledAndMultipliedLikeCairo) {
    BitmapDataCore target;
    ASSERT_TRUE(target.construct(kWidth, kHeight, true, kStart));
    BitmapDataCore source;
    ASSERT_TRUE(source.construct(4, 4, true, 0));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            source.setPixel32(x, y, 0xff000000u | uint32_t(x * 70 + 30) << 16 | uint32_t(y * 70 + 30) << 8 | 0xc0u);
    PixelDrawState state;
    state.matrix = SMATRIX{10 << 16, 0, 0, 10 << 16, 20 * 30, 20 * 20, kMatrixFixed};
    state.blendMode = kBlendMultiply;
    EXPECT_TRUE(drawPixelBufferToSurface(source.rasterBitmap(), targetOf(target), state, PixelDrawSmoothing::Off));
    std::vector<uint32_t> expected = test::cairoPicture(kWidth, kHeight, kStart, [&](cairo_t* cr) {
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
        cairo_surface_flush(image);
        for (int32_t y = 0; y < 4; ++y)
            std::memcpy(cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image), source.row(y),
                        16);
        cairo_surface_mark_dirty(image);
        cairo_translate(cr, 30, 20);
        cairo_scale(cr, 10, 10);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
        cairo_rectangle(cr, 0, 0, 4, 4);
        cairo_fill(cr);
        cairo_surface_destroy(image);
    });
    test::expectSamePicture(pixelsOf(target), expected, kWidth, kHeight, "bitmap draw", 3, 0);
}

// Averaging in linear light: at factor 16 a pixel half covered by a white
// fill and half by a black one is the sRGB encoding of half the light
// (about 188), where the plain average is 128; whole pixels keep their
// colours either way. (What the target already holds is not averaged: the
// drawing's coverage of it is an alpha, composed over it afterwards.)
TEST(PixelDraw, LinearQualityAveragesCoverageInLinearLight) {
    auto encode = [](double v) { return v <= 0.003130805 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; };
    const double linearHalf = 255 * encode(0.5);
    struct Case {
        PixelDrawQuality quality;
        double edge;
    } cases[] = {{PixelDrawQuality::Plain, 127.5}, {PixelDrawQuality::Linear, linearHalf}};
    for (const Case& c : cases) {
        MoviePlayer p;
        p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
        BitmapDataCore target;
        ASSERT_TRUE(target.construct(kWidth, kHeight, false, 0xff000000u));
        p.enter([&] {
            auto* node = new (p.player->collector(), AllocWithPointers) DisplayNode();
            node->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
            GraphicsRecorder& g = node->ensureGraphics();
            // Black under the whole row, then white over pixels 0 to 10 and
            // half of pixel 10.
            g.beginFill(node, 0x000000, 100);
            g.moveTo(node, 0, 0);
            g.lineTo(node, 400, 0);
            g.lineTo(node, 400, 400);
            g.lineTo(node, 0, 400);
            g.endFill(node);
            g.beginFill(node, 0xffffff, 100);
            g.moveTo(node, 0, 0);
            g.lineTo(node, 210, 0);
            g.lineTo(node, 210, 400);
            g.lineTo(node, 0, 400);
            g.endFill(node);
            PixelDrawState state;
            state.aaFactor = 16;
            state.quality = c.quality;
            EXPECT_TRUE(drawDisplayObject(node, targetOf(target), state));
        });
        uint32_t inside = target.row(5)[4], edge = target.row(5)[10], outside = target.row(5)[12];
        EXPECT_EQ(inside, 0xffffffffu);
        EXPECT_EQ(outside, 0xff000000u);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(double(edge >> shift & 0xff), c.edge, 2.0) << int(c.quality) << " " << std::hex << edge;
    }
}

// A cached sprite off the stage holding a box and a sprite with a box:
// painting it into pixels marks the cached node as drawn; saving and
// restoring around the draw leaves every node's flags and bounds as they
// were.
TEST(DrawState, ADrawLeavesTheFlagsAndBoundsOfTheNodesItDrew) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=100 height=80\nframe\n"));
    p.enter([&] {
        auto* top = new (p.player->collector(), AllocWithPointers) DisplayNode();
        top->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
        DisplayNode* cached = test::addNode(p, top);
        cached->cacheAsBitmap = 1;
        test::drawBox(cached, 0x2040c0, 0, 0, 20, 20);
        DisplayNode* inner = test::addNode(p, cached);
        test::drawBox(inner, 0xe02010, 5, 5, 5, 5);
        inner->bounds = SRECT{1, 2, 3, 4};
        std::vector<uint32_t> pixels(40 * 30, 0);
        PixelDrawTarget target{reinterpret_cast<uint8_t*>(pixels.data()), 40, 30, 160};
        PixelDrawState state;

        const uint32_t before = cached->flags;
        ASSERT_EQ(countDrawStateRecords(top), 3);
        std::vector<DrawStateRecord> records(3);
        EXPECT_EQ(saveDrawState(top, records.data()), records.data() + 3);
        EXPECT_EQ(records[1].flags, cached->flags) << "depth first: the top, then its child";
        EXPECT_EQ(records[2].bounds, inner->bounds);
        ASSERT_TRUE(drawDisplayObject(top, target, state));
        EXPECT_NE(cached->flags, before) << "the paint marks the cached node drawn";
        inner->bounds = SRECT::empty();
        EXPECT_EQ(restoreDrawState(top, records.data()), records.data() + 3);
        EXPECT_EQ(cached->flags, before);
        EXPECT_EQ(inner->bounds, (SRECT{1, 2, 3, 4}));
        EXPECT_NE(pixels[5 * 40 + 5], 0u) << "the draw itself painted";
    });
}

// The outermost draw alone raises the suspension; each render into a
// bitmap raises the nesting, and a nesting of 0 stays 0 when left.
TEST(DrawState, TheDrawCountersNestAndBalance) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=100 height=80\nframe\n"));
    CorePlayer* player = p.player;
    EXPECT_EQ(player->renderNesting(), 0);
    leaveRenderNesting(player);
    EXPECT_EQ(player->renderNesting(), 0);
    {
        DrawSuspensionScope outer(player);
        RenderNestingScope outerRender(player);
        EXPECT_EQ(player->drawSuspension(), 1);
        EXPECT_EQ(player->renderNesting(), 1);
        {
            DrawSuspensionScope inner(player);
            RenderNestingScope innerRender(player);
            EXPECT_EQ(player->drawSuspension(), 1);
            EXPECT_EQ(player->renderNesting(), 2);
        }
        EXPECT_EQ(player->drawSuspension(), 1) << "the inner draw did not raise it";
        EXPECT_EQ(player->renderNesting(), 1);
    }
    EXPECT_EQ(player->drawSuspension(), 0);
    EXPECT_EQ(player->renderNesting(), 0);
    // A scope left by a throw lowers what it raised.
    try {
        DrawSuspensionScope suspended(player);
        RenderNestingScope nested(player);
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(player->drawSuspension(), 0);
    EXPECT_EQ(player->renderNesting(), 0);
}

}  // namespace
}  // namespace tuvo
