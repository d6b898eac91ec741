// Drawing-API content on the GPU path: the recorder's fills, strokes,
// paths, bitmap fills and triangle lists replayed into meshes and drawn
// through the window GL display on llvmpipe, against the software render
// pass's picture of the same stage (compared as StageCompareSupport.h
// says); and the replay's batches, which need no GL.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <functional>
#include <memory>
#include <vector>

#include "player/image/BitmapDataCore.h"
#include "player/display/ChildList.h"
#include "player/display/DisplayNode.h"
#include "player/display/DisplayNodeExtras.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/StageQuality.h"
#include "player/render/gpu/BitmapTextures.h"
#include "player/display/GpuDrawingReplay.h"
#include "player/display/tests/CairoPictures.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/render/gpu/DrawingShape.h"
#include "player/render/gpu/GpuPaintDevice.h"
#include "player/render/gpu/MeshBuilder.h"
#include "player/render/gpu/TrapezoidSweep.h"
#include "player/render/gpu/VectorMesh.h"
#include "player/stage/tests/gpu/StageCompareSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

int32_t tw(double pixels) { return static_cast<int32_t>(pixels * 20); }

DisplayNode* drawingOnStage(MoviePlayer& p) {
    auto* node = new (p.player->collector(), AllocWithPointers) DisplayNode();
    node->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
    EXPECT_EQ(insertChild(p.player, node, p.stage(), 0, TreeEvents::Skip), ChildListResult::Done);
    return node;
}

// Four by four texels of distinct colours, one of them half transparent
// (stored premultiplied).
BitmapDataCore* checkerBitmap() {
    auto* core = new BitmapDataCore();
    EXPECT_TRUE(core->construct(4, 4, true, 0));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            core->setPixel32(x, y, 0xff000000u | uint32_t(x * 60 + 20) << 16 | uint32_t(y * 60 + 20) << 8 |
                                       uint32_t((x + y) % 2 ? 0xe0 : 0x30));
    core->setPixel32(1, 2, 0x80ff0000u);
    return core;
}

SMATRIX fixedMatrix(double a, double b, double c, double d, double txPixels, double tyPixels) {
    auto f = [](double v) { return static_cast<int32_t>(v * 65536); };
    return SMATRIX{f(a), f(b), f(c), f(d), tw(txPixels), tw(tyPixels), kMatrixFixed};
}

class GpuDrawing : public StageCompareTest {
protected:
    // A stage holding one drawing made by `draw`, drawn both ways.
    void compare(const char* what, const std::function<void(DisplayNode*, GraphicsRecorder&)>& draw) {
        MoviePlayer p;
        p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n  background #f4f0e8\n"));
        p.enter([&] {
            DisplayNode* node = drawingOnStage(p);
            draw(node, node->ensureGraphics());
        });
        std::vector<uint32_t> software = softwarePicture(p);
        std::vector<uint32_t> gpu = gpuPicture(p);
        EXPECT_EQ(display->painter()->lastCounts().drawings, 1) << what;
        EXPECT_EQ(display->painter()->lastCounts().tiles, 0) << what;
        expectSameStage(software, gpu, what);
    }
    // The GPU's and the software pass's pictures against cairo's at the
    // pixels `checks` accepts (at least `atLeast` of them): each within its
    // tolerance (levels a channel; the GPU's first).
    static void expectBothNearCairo(const std::vector<uint32_t>& gpu, const std::vector<uint32_t>& software,
                                    const std::vector<uint32_t>& cairo,
                                    const std::function<bool(int32_t, int32_t)>& checks, const int tolerance[2],
                                    int atLeast);
};

TEST_F(GpuDrawing, FillsStrokesAndCurvesDrawAsTheSoftwarePassDrawsThem) {
    compare("fills and strokes", [](DisplayNode* n, GraphicsRecorder& g) {
        // A square outlined in blue; a translucent green fill drawn over
        // the outline (strokes drawn before a fill lie under it).
        g.lineStyle(n, 4, 0x2030c0, 0, 3, 100);
        g.beginFill(n, 0xd02020, 100);
        g.moveTo(n, tw(10), tw(10));
        g.lineTo(n, tw(60), tw(10));
        g.lineTo(n, tw(60), tw(50));
        g.lineTo(n, tw(10), tw(50));
        g.lineTo(n, tw(10), tw(10));
        g.lineStyle(n, NAN, 0, 0, 3, 100);
        g.beginFill(n, 0x20c040, 60);
        g.moveTo(n, tw(40), tw(30));
        g.curveTo(n, tw(70), tw(10), tw(90), tw(40));
        g.cubicCurveTo(n, tw(80), tw(70), tw(50), tw(70), tw(40), tw(55));
        // Left open: the fill closes back to (40, 30) unstroked.
        g.endFill(n);
        // A stroke that ends a fill in the middle keeps going.
        g.lineStyle(n, 6, 0x804000, kLineJoinMiter | kLineEndCapSquare, 3, 100);
        g.beginFill(n, 0xe0c000, 100);
        g.moveTo(n, tw(100), tw(10));
        g.lineTo(n, tw(150), tw(20));
        g.lineTo(n, tw(130), tw(50));
        g.endFill(n);
        g.lineTo(n, tw(105), tw(60));
        // Hairline and a line that keeps its thickness at every scale.
        g.lineStyle(n, 0, 0x000000, 0, 3, 100);
        g.moveTo(n, tw(10), tw(70));
        g.lineTo(n, tw(150), tw(75));
        g.lineStyle(n, 3, 0x6000a0, kLineScaleNone, 3, 100);
        g.moveTo(n, tw(10), tw(90));
        g.curveTo(n, tw(80), tw(120), tw(150), tw(90));
    });
}

TEST_F(GpuDrawing, GradientFillsAndLineGradientsDrawAsTheSoftwarePassDrawsThem) {
    compare("gradients", [](DisplayNode* n, GraphicsRecorder& g) {
        const uint32_t ratios[] = {0, 128, 255};
        const double alphas[] = {100, 100, 60};
        const uint32_t colours[] = {0x2040c0, 0xf0f0f0, 0xc03000};
        // 60 by 40 pixels: the gradient square is 32768 twips across.
        g.beginGradientFill(n, GradientShapeKind::Linear, 3, ratios, alphas, colours,
                            fixedMatrix(60.0 * 20 / 32768, 0, 0, 40.0 * 20 / 32768, 40, 30), 0, FillTarget::Fill);
        g.moveTo(n, tw(10), tw(10));
        g.lineTo(n, tw(70), tw(10));
        g.lineTo(n, tw(70), tw(50));
        g.lineTo(n, tw(10), tw(50));
        g.endFill(n);
        g.beginGradientFill(n, GradientShapeKind::Radial, 3, ratios, alphas, colours,
                            fixedMatrix(50.0 * 20 / 32768, 0, 0, 50.0 * 20 / 32768, 115, 35), 0, FillTarget::Fill);
        g.moveTo(n, tw(90), tw(10));
        g.lineTo(n, tw(140), tw(10));
        g.lineTo(n, tw(140), tw(60));
        g.lineTo(n, tw(90), tw(60));
        g.endFill(n);
        // A wide line coloured by a linear gradient.
        g.lineStyle(n, 10, 0, 0, 3, 100);
        g.beginGradientFill(n, GradientShapeKind::Linear, 3, ratios, alphas, colours,
                            fixedMatrix(140.0 * 20 / 32768, 0, 0, 1.0 * 20 / 32768, 80, 90), 0, FillTarget::Line);
        g.moveTo(n, tw(10), tw(90));
        g.lineTo(n, tw(150), tw(95));
    });
}

// A pentagram whose points run round twice: its middle is wound twice.
const double kStar[] = {30, 5, 45, 50, 5, 22, 55, 22, 15, 50};

TEST_F(GpuDrawing, PathsKeepTheirWindingAndSubpathRules) {
    compare("paths", [](DisplayNode* n, GraphicsRecorder& g) {
        const int32_t star[] = {kPathMoveTo, kPathLineTo, kPathLineTo, kPathLineTo, kPathLineTo};
        double left[10], right[10];
        for (int i = 0; i < 10; ++i) {
            left[i] = kStar[i];
            right[i] = kStar[i] + (i % 2 == 0 ? 60 : 0);
        }
        g.beginFill(n, 0xc02040, 100);
        g.drawPath(n, star, 5, left, 10, kWindingEvenOdd);
        g.drawPath(n, star, 5, right, 10, kWindingNonZero);
        // A lone segment is stroked, never filled; three points fill a
        // triangle closed back to its start and stroke its two segments;
        // wide commands ignore their first pair; a cubic is drawn.
        g.lineStyle(n, 2, 0x0000ff, 0, 3, 100);
        g.beginFill(n, 0x20a040, 100);
        const int32_t lone[] = {kPathMoveTo, kPathLineTo};
        const double loneData[] = {125, 10, 150, 40};
        g.drawPath(n, lone, 2, loneData, 4, kWindingEvenOdd);
        const int32_t corner[] = {kPathMoveTo, kPathLineTo, kPathWideLineTo};
        const double cornerData[] = {10, 70, 60, 70, 999, 999, 60, 110};
        g.drawPath(n, corner, 3, cornerData, 8, kWindingNonZero);
        const int32_t bend[] = {kPathMoveTo, kPathCurveTo, kPathCubicCurveTo, kPathLineTo};
        const double bendData[] = {80, 70, 110, 60, 130, 80, 150, 100, 120, 120, 90, 110, 80, 70};
        g.drawPath(n, bend, 4, bendData, 14, kWindingEvenOdd);
        g.endFill(n);
    });
}

// A script's scribbles that cross themselves at every turn: two stars of
// `points` points joining every `step`th, one wound by each rule.
void drawStars(DisplayNode* n, GraphicsRecorder& g, int points, int step) {
    const double kPi = 3.14159265358979;
    const PathWinding rules[2] = {kWindingEvenOdd, kWindingNonZero};
    for (int star = 0; star < 2; ++star) {
        std::vector<int32_t> commands(static_cast<size_t>(points), kPathLineTo);
        commands[0] = kPathMoveTo;
        std::vector<double> data;
        for (int i = 0; i < points; ++i) {
            double a = 2 * kPi * ((i * step) % points) / points;
            data.push_back(40 + 80 * star + 36 * std::cos(a));
            data.push_back(60 + 50 * std::sin(a));
        }
        g.beginFill(n, star ? 0x2040c0 : 0xc04020, 100);
        g.drawPath(n, commands.data(), points, data.data(), 2 * points, rules[star]);
        g.endFill(n);
    }
}

TEST_F(GpuDrawing, AScribbleCrossingItselfEverywhereFillsByItsRule) {
    compare("stars of 7 and 9 points", [](DisplayNode* n, GraphicsRecorder& g) {
        drawStars(n, g, 7, 3);
        drawStars(n, g, 9, 4);
    });
}

TEST_F(GpuDrawing, BitmapFillsSampleTheBitmapsPixels) {
    BitmapDataCore* bitmap = checkerBitmap();
    compare("bitmap fills", [&](DisplayNode* n, GraphicsRecorder& g) {
        // Five pixels a texel from (10, 10), repeated over 60 x 40 pixels;
        // the same bitmap clamped, turned a quarter, at (130, 50); a
        // bitmap-filled line.
        bitmap->retain();
        g.beginBitmapFill(n, bitmap, fixedMatrix(100, 0, 0, 100, 10, 10), BitmapRepeat::Repeat, BitmapSmoothing::Off,
                          FillTarget::Fill);
        g.moveTo(n, tw(10), tw(10));
        g.lineTo(n, tw(70), tw(10));
        g.lineTo(n, tw(70), tw(50));
        g.lineTo(n, tw(10), tw(50));
        g.lineTo(n, tw(10), tw(10));
        bitmap->retain();
        g.beginBitmapFill(n, bitmap, fixedMatrix(0, 100, -100, 0, 130, 50), BitmapRepeat::Clip, BitmapSmoothing::Off,
                          FillTarget::Fill);
        g.moveTo(n, tw(80), tw(10));
        g.lineTo(n, tw(150), tw(10));
        g.lineTo(n, tw(150), tw(50));
        g.lineTo(n, tw(80), tw(50));
        g.endFill(n);
        g.lineStyle(n, 12, 0, 0, 3, 100);
        bitmap->retain();
        g.beginBitmapFill(n, bitmap, fixedMatrix(160, 0, 0, 160, 10, 70), BitmapRepeat::Repeat, BitmapSmoothing::Off,
                          FillTarget::Line);
        g.moveTo(n, tw(20), tw(90));
        g.lineTo(n, tw(140), tw(90));
    });
    bitmap->release();
}

// A smoothed bitmap fill is bilinear where the stage's quality smooths
// bitmaps and nearest at "low", on both paths alike.
TEST_F(GpuDrawing, SmoothedBitmapFillsFollowTheStageQualityOnBothPaths) {
    BitmapDataCore* bitmap = checkerBitmap();
    for (const char* quality : {"high", "low"}) {
        compare(quality, [&](DisplayNode* n, GraphicsRecorder& g) {
            ASSERT_TRUE(setStageQualityByName(n->getDisplayList(), quality));
            bitmap->retain();
            g.beginBitmapFill(n, bitmap, fixedMatrix(7.2 * 20, 0, 0, 7.2 * 20, 10, 10), BitmapRepeat::Clip,
                              BitmapSmoothing::On, FillTarget::Fill);
            g.moveTo(n, tw(10), tw(10));
            g.lineTo(n, tw(10 + 4 * 7.2), tw(10));
            g.lineTo(n, tw(10 + 4 * 7.2), tw(10 + 4 * 7.2));
            g.lineTo(n, tw(10), tw(10 + 4 * 7.2));
            g.lineTo(n, tw(10), tw(10));
            g.endFill(n);
        });
    }
    bitmap->release();
}

// Single-pixel stripes (red alternating by column, green by row) in a
// bitmap fill shrunk on the stage. At "best" and "16x16" both paths average
// the texels under each pixel: a pixel 1.75 texels across covers 0.75 to 1
// of a bright stripe, so its red and green lie within 255 x 3/7 and
// 255 x 4/7 (a bound of the footprint's arithmetic, not of our code; and
// likewise for twenty texels a pixel), and the GPU's pixels are the
// software stage's, for a plain shrink, a repeated one, a translucent one
// and one turned and shrunk unevenly (whose texel steps the software adds
// up in fixed point: a few pixels of these sharp stripes differ by more).
// Bilinear reads land on and between the stripes, far outside the bound,
// and differ from the software's by 70 on average.
TEST_F(GpuDrawing, AtBestAShrunkBitmapFillIsAreaSampledOnBothPaths) {
    constexpr int32_t kSide = 28;
    auto* bitmap = new BitmapDataCore();
    ASSERT_TRUE(bitmap->construct(kSide, kSide, false, 0));
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            bitmap->setPixel32(x, y, 0xff000080u | uint32_t(x % 2 ? 0xff : 0) << 16 | uint32_t(y % 2 ? 0xff : 0) << 8);
    // The same stripes, every other column a quarter opaque: texels are
    // averaged premultiplied.
    auto* translucent = new BitmapDataCore();
    ASSERT_TRUE(translucent->construct(kSide, kSide, true, 0));
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            translucent->setPixel32(x, y, uint32_t(x % 2 ? 0x40 : 0xff) << 24 | 0x80u |
                                              uint32_t(x % 2 ? 0xff : 0) << 16 | uint32_t(y % 2 ? 0xff : 0) << 8);
    const double kPi = 3.14159265358979;
    const double turn = 30 * kPi / 180, sx = 0.45, sy = 0.6;
    struct Shown {
        SMATRIX matrix;
        BitmapRepeat repeat;
        double x0, y0, x1, y1;  // the filled rectangle, in pixels
        double low, high;       // the bound on red and green, a fraction of 255
        int worst;              // the largest difference from the software's pixel
        BitmapDataCore* source = nullptr;  // the stripes when null
    } shown[] = {
        {fixedMatrix(20 * 4.0 / 7, 0, 0, 20 * 4.0 / 7, 20, 16), BitmapRepeat::Clip, 20, 16, 36, 32, 3.0 / 7,
         4.0 / 7, 4},
        {fixedMatrix(20 * 4.0 / 7, 0, 0, 20 * 4.0 / 7, 50, 16), BitmapRepeat::Repeat, 50, 16, 82, 48, 3.0 / 7,
         4.0 / 7, 4},
        {fixedMatrix(20 * sx * std::cos(turn), 20 * sx * std::sin(turn), -20 * sy * std::sin(turn),
                     20 * sy * std::cos(turn), 120, 20),
         BitmapRepeat::Repeat, 95, 20, 150, 70, 0, 1, 16},
        // Twenty texels a pixel (more than the GPU reads one by one): 9.5
        // to 10.5 of them bright.
        {fixedMatrix(1, 0, 0, 1, 20, 60), BitmapRepeat::Repeat, 20, 60, 60, 100, 9.5 / 20, 10.5 / 20, 4},
        {fixedMatrix(20 * 4.0 / 7, 0, 0, 20 * 4.0 / 7, 70, 60), BitmapRepeat::Repeat, 70, 60, 90, 100, 0, 1, 4,
         translucent},
    };
    for (const char* quality : {"best", "16x16"}) {
        SCOPED_TRACE(quality);
        MoviePlayer p;
        p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n  background #ffffff\n"));
        p.enter([&] {
            DisplayNode* n = drawingOnStage(p);
            ASSERT_TRUE(setStageQualityByName(n->getDisplayList(), quality));
            GraphicsRecorder& g = n->ensureGraphics();
            for (const Shown& s : shown) {
                BitmapDataCore* source = s.source ? s.source : bitmap;
                source->retain();
                g.beginBitmapFill(n, source, s.matrix, s.repeat, BitmapSmoothing::On, FillTarget::Fill);
                g.moveTo(n, tw(s.x0), tw(s.y0));
                g.lineTo(n, tw(s.x1), tw(s.y0));
                g.lineTo(n, tw(s.x1), tw(s.y1));
                g.lineTo(n, tw(s.x0), tw(s.y1));
                g.lineTo(n, tw(s.x0), tw(s.y0));
                g.endFill(n);
            }
        });
        std::vector<uint32_t> software = softwarePicture(p);
        std::vector<uint32_t> gpu = gpuPicture(p);
        for (const Shown& s : shown) {
            const double low = 255 * s.low, high = 255 * s.high;
            int worst = 0;
            double offBound = 0, sumd = 0, count = 0;
            std::string where;
            // The pixels wholly inside the fill, away from its edges.
            for (int32_t y = int32_t(s.y0) + 1; y < int32_t(s.y1) - 1; ++y)
                for (int32_t x = int32_t(s.x0) + 1; x < int32_t(s.x1) - 1; ++x) {
                    uint32_t want = software[size_t(y) * kStageWidth + size_t(x)];
                    uint32_t got = gpu[size_t(y) * kStageWidth + size_t(x)];
                    int d = channelDifference(want, got);
                    sumd += d; ++count;
                    if (d > worst) {
                        worst = d;
                        char text[96];
                        std::snprintf(text, sizeof text, "(%d, %d): gpu %08x, software %08x", x, y, got, want);
                        where = text;
                    }
                    for (int shift : {8, 16}) {
                        double ch = double(got >> shift & 0xff);
                        offBound = std::max(offBound, std::max(low - ch, ch - high));
                    }
                }
            EXPECT_LE(worst, s.worst) << s.x0 << ", " << s.y0 << ": " << where;
            EXPECT_LE(sumd / count, 3) << s.x0 << ", " << s.y0;
            EXPECT_LE(offBound, 3) << s.x0 << ", " << s.y0;
        }
    }
    bitmap->release();
    translucent->release();
}

TEST_F(GpuDrawing, TrianglesDrawAsListedAndCulled) {
    BitmapDataCore* bitmap = checkerBitmap();
    compare("triangles", [&](DisplayNode* n, GraphicsRecorder& g) {
        // Solid triangles at half alpha overlapping: each draws over the
        // one before, they do not cancel; with culling 1 the second of the
        // list (clockwise on screen) is left out.
        g.beginFill(n, 0x2060c0, 50);
        const double solid[] = {10, 10, 60, 10, 10, 50, 20, 20, 70, 50, 20, 50};
        g.drawTriangles(n, solid, 12, nullptr, 0, nullptr, 0, 0);
        const double culled[] = {80, 10, 80, 50, 120, 10, 90, 10, 130, 10, 130, 50};
        g.lineStyle(n, 2, 0x000000, 0, 3, 100);
        g.drawTriangles(n, culled, 12, nullptr, 0, nullptr, 0, 1);
        g.lineStyle(n, NAN, 0, 0, 3, 100);
        // A bitmap fill without texture coordinates maps by its matrix.
        bitmap->retain();
        g.beginBitmapFill(n, bitmap, fixedMatrix(100, 0, 0, 100, 10, 60), BitmapRepeat::Repeat, BitmapSmoothing::Off,
                          FillTarget::Fill);
        const double quad[] = {10, 60, 70, 60, 70, 115, 10, 115};
        const int32_t indices[] = {0, 1, 2, 0, 2, 3};
        g.drawTriangles(n, quad, 8, indices, 6, nullptr, 0, 0);
        g.endFill(n);
    });
    bitmap->release();
}

// Texture coordinates: u = 0 is the bitmap's left edge and u = 1 its right
// edge, repeated beyond; with a t per vertex, (u t, v t, t) are
// interpolated across the screen and divided per pixel. Both pictures are
// checked against that map computed here at every pixel centre whose
// neighbours sample the same texel.
TEST_F(GpuDrawing, TexturedTrianglesMapTheirCoordinates) {
    BitmapDataCore* bitmap = checkerBitmap();
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n  background #ffffff\n"));
    const double quad[] = {10, 20, 70, 20, 70, 100, 10, 100};
    const double far[] = {90, 20, 150, 20, 150, 100, 90, 100};
    const int32_t indices[] = {0, 1, 2, 0, 2, 3};
    const double uv[] = {0, 0, 2, 0, 2, 2, 0, 2};
    const double uvt[] = {0, 0, 1, 1, 0, 1, 1, 1, 0.5, 0, 1, 0.5};
    p.enter([&] {
        DisplayNode* n = drawingOnStage(p);
        GraphicsRecorder& g = n->ensureGraphics();
        bitmap->retain();
        g.beginBitmapFill(n, bitmap, fixedMatrix(20, 0, 0, 20, 0, 0), BitmapRepeat::Repeat, BitmapSmoothing::Off,
                          FillTarget::Fill);
        g.drawTriangles(n, quad, 8, indices, 6, uv, 8, 0);
        g.drawTriangles(n, far, 8, indices, 6, uvt, 12, 0);
        g.endFill(n);
    });
    std::vector<uint32_t> gpu = gpuPicture(p);
    std::vector<uint32_t> software = softwarePicture(p);
    ASSERT_EQ(gpu.size(), size_t(kStageWidth) * kStageHeight);
    ASSERT_EQ(software.size(), gpu.size());
    // The texel (x, y) seen at a point, or -1 outside the two quads.
    auto texelAt = [&](double px, double py) -> int32_t {
        for (int q = 0; q < 2; ++q) {
            const double* xy = q == 0 ? quad : far;
            int stride = q == 0 ? 2 : 3;
            const double* map = q == 0 ? uv : uvt;
            for (int t = 0; t < 2; ++t) {
                const int32_t* k = indices + 3 * t;
                double x0 = xy[2 * k[0]], y0 = xy[2 * k[0] + 1], x1 = xy[2 * k[1]], y1 = xy[2 * k[1] + 1];
                double x2 = xy[2 * k[2]], y2 = xy[2 * k[2] + 1];
                double det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
                double l1 = ((px - x0) * (y2 - y0) - (x2 - x0) * (py - y0)) / det;
                double l2 = ((x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)) / det;
                double l0 = 1 - l1 - l2;
                if (l0 < 0.01 || l1 < 0.01 || l2 < 0.01)
                    continue;
                double w[3], qu = 0, qv = 0, qw = 0, l[3] = {l0, l1, l2};
                for (int i = 0; i < 3; ++i) {
                    w[i] = stride == 3 ? map[3 * k[i] + 2] : 1.0;
                    qu += l[i] * map[stride * k[i]] * w[i];
                    qv += l[i] * map[stride * k[i] + 1] * w[i];
                    qw += l[i] * w[i];
                }
                double u = qu / qw, v = qv / qw;
                auto texel = [](double c) { return static_cast<int32_t>(std::floor((c - std::floor(c)) * 4)); };
                return texel(u) + 4 * texel(v);
            }
        }
        return -1;
    };
    int checked = 0, wrong[2] = {0, 0};
    std::string first[2];
    for (int32_t y = 1; y + 1 < kStageHeight; ++y)
        for (int32_t x = 1; x + 1 < kStageWidth; ++x) {
            int32_t texel = texelAt(x + 0.5, y + 0.5);
            bool same = texel >= 0;
            for (int dy = -1; dy <= 1 && same; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    same = same && texelAt(x + dx + 0.5, y + dy + 0.5) == texel;
            if (!same)
                continue;
            // The texel over the white stage.
            uint32_t c = bitmap->getPixel32(texel % 4, texel / 4);
            uint32_t a = c >> 24;
            uint32_t want = 0xff000000u;
            for (int shift = 0; shift < 24; shift += 8)
                want |= ((((c >> shift) & 0xff) * a + 255 * (255 - a) + 127) / 255) << shift;
            ++checked;
            const std::vector<uint32_t>* pictures[2] = {&gpu, &software};
            for (int k = 0; k < 2; ++k)
                if (channelDifference(want, (*pictures[k])[size_t(y) * kStageWidth + size_t(x)]) > 3 && ++wrong[k] == 1)
                    first[k] = std::to_string(x) + "," + std::to_string(y);
        }
    EXPECT_GT(checked, 3000);
    EXPECT_EQ(wrong[0], 0) << "GPU, first at " << first[0];
    EXPECT_EQ(wrong[1], 0) << "software, first at " << first[1];
    bitmap->release();
}

// A bitmap's pixels as a cairo image (premultiplied), for cairo's
// pictures of bitmap fills.
cairo_surface_t* cairoImageOf(BitmapDataCore* bitmap) {
    int32_t w = bitmap->width(), h = bitmap->height();
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(image);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t c = bitmap->getPixel32(x, y), a = c >> 24, premultiplied = a << 24;
            for (int shift = 0; shift < 24; shift += 8)
                premultiplied |= ((((c >> shift) & 0xff) * a + 127) / 255) << shift;
            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image) +
                                        y * cairo_image_surface_get_stride(image))[x] = premultiplied;
        }
    cairo_surface_mark_dirty(image);
    return image;
}

// Fills the path `trace` makes with `image` as a bilinear pattern, its
// matrix `pixelsToTexels`.
void fillBilinear(cairo_t* cr, cairo_surface_t* image, cairo_extend_t extend, const cairo_matrix_t& pixelsToTexels,
                  const std::function<void()>& trace) {
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
    cairo_pattern_set_extend(pattern, extend);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_matrix(pattern, &pixelsToTexels);
    trace();
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

void GpuDrawing::expectBothNearCairo(const std::vector<uint32_t>& gpu, const std::vector<uint32_t>& software,
                                     const std::vector<uint32_t>& cairo,
                                     const std::function<bool(int32_t, int32_t)>& checks, const int tolerance[2],
                                     int atLeast) {
    constexpr int32_t width = kStageWidth, height = kStageHeight;
    int checked = 0, wrong[2] = {0, 0}, worst[2] = {0, 0};
    std::string first[2];
    const std::vector<uint32_t>* pictures[2] = {&gpu, &software};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if (!checks(x, y))
                continue;
            uint32_t want = cairo[size_t(y) * width + size_t(x)];
            ++checked;
            for (int k = 0; k < 2; ++k) {
                int d = channelDifference(want, (*pictures[k])[size_t(y) * width + size_t(x)]);
                worst[k] = std::max(worst[k], d);
                if (d > tolerance[k] && ++wrong[k] == 1)
                    first[k] = std::to_string(x) + "," + std::to_string(y);
            }
        }
    EXPECT_GT(checked, atLeast);
    EXPECT_EQ(wrong[0], 0) << "GPU, first at " << first[0] << ", worst " << worst[0];
    EXPECT_EQ(wrong[1], 0) << "software, first at " << first[1] << ", worst " << worst[1];
}

// Smoothed textured triangles, repeated and clamped, against cairo's
// bilinear drawing of the same triangles: each triangle's map from a pixel
// to (u width, v height) is affine (no t), which cairo takes as the
// pattern's matrix, texel i's centre at i + 1/2. Pixels well inside a
// triangle must agree on both paths.
TEST_F(GpuDrawing, SmoothedTexturedTrianglesBlendTexelsAsCairoDoes) {
    BitmapDataCore* bitmap = checkerBitmap();
    struct Mesh {
        double xy[8];
        double uv[8];
        BitmapRepeat repeat;
    };
    // The clamped quad's texels are about 11 and 17 pixels wide (half a
    // texel is several pixels); it runs a quarter past the bitmap on every
    // side, its border texels stretched. The repeated one is turned and
    // crosses three repetitions each way, every wrap blended (texels of
    // 5 to 8 pixels).
    const Mesh meshes[] = {
        {{8, 10, 74, 10, 74, 110, 8, 110}, {-0.25, -0.25, 1.25, -0.25, 1.25, 1.25, -0.25, 1.25}, BitmapRepeat::Clip},
        {{86, 16, 150, 8, 154, 108, 90, 112}, {-0.7, -0.55, 2.3, -0.4, 2.2, 2.45, -0.8, 2.1}, BitmapRepeat::Repeat},
    };
    const int32_t indices[] = {0, 1, 2, 0, 2, 3};
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n  background #ffffff\n"));
    p.enter([&] {
        DisplayNode* n = drawingOnStage(p);
        ASSERT_TRUE(setStageQualityByName(n->getDisplayList(), "high"));
        GraphicsRecorder& g = n->ensureGraphics();
        for (const Mesh& mesh : meshes) {
            bitmap->retain();
            g.beginBitmapFill(n, bitmap, fixedMatrix(20, 0, 0, 20, 0, 0), mesh.repeat, BitmapSmoothing::On,
                              FillTarget::Fill);
            g.drawTriangles(n, mesh.xy, 8, indices, 6, mesh.uv, 8, 0);
        }
        g.endFill(n);
    });
    std::vector<uint32_t> gpu = gpuPicture(p);
    std::vector<uint32_t> software = softwarePicture(p);
    ASSERT_EQ(gpu.size(), size_t(kStageWidth) * kStageHeight);
    ASSERT_EQ(software.size(), gpu.size());
    // The triangles' barycentric maps, and cairo's picture of them.
    struct Triangle {
        double x[3], y[3], u[3], v[3];
        bool inside(double px, double py, double margin, double* l) const {
            double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
            l[1] = ((px - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (py - y[0])) / det;
            l[2] = ((x[1] - x[0]) * (py - y[0]) - (px - x[0]) * (y[1] - y[0])) / det;
            l[0] = 1 - l[1] - l[2];
            return l[0] > margin && l[1] > margin && l[2] > margin;
        }
    };
    std::vector<std::pair<Triangle, BitmapRepeat>> triangles;
    for (const Mesh& mesh : meshes)
        for (int t = 0; t < 2; ++t) {
            Triangle tri;
            for (int i = 0; i < 3; ++i) {
                int32_t k = indices[3 * t + i];
                tri.x[i] = mesh.xy[2 * k], tri.y[i] = mesh.xy[2 * k + 1];
                tri.u[i] = mesh.uv[2 * k] * 4, tri.v[i] = mesh.uv[2 * k + 1] * 4;
            }
            triangles.push_back({tri, mesh.repeat});
        }
    std::vector<uint32_t> cairo = test::cairoPicture(kStageWidth, kStageHeight, 0xffffffffu, [&](cairo_t* cr) {
        cairo_surface_t* image = cairoImageOf(bitmap);
        for (const auto& [tri, repeat] : triangles) {
            // The pixel-to-texel map: its value at the three corners.
            double det = (tri.x[1] - tri.x[0]) * (tri.y[2] - tri.y[0]) - (tri.x[2] - tri.x[0]) * (tri.y[1] - tri.y[0]);
            auto solve = [&](const double* q, double* a, double* b, double* c) {
                *a = ((q[1] - q[0]) * (tri.y[2] - tri.y[0]) - (q[2] - q[0]) * (tri.y[1] - tri.y[0])) / det;
                *b = ((tri.x[1] - tri.x[0]) * (q[2] - q[0]) - (tri.x[2] - tri.x[0]) * (q[1] - q[0])) / det;
                *c = q[0] - *a * tri.x[0] - *b * tri.y[0];
            };
            cairo_matrix_t m;
            solve(tri.u, &m.xx, &m.xy, &m.x0);
            solve(tri.v, &m.yx, &m.yy, &m.y0);
            fillBilinear(cr, image, repeat == BitmapRepeat::Repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD, m, [&] {
                cairo_move_to(cr, tri.x[0], tri.y[0]);
                cairo_line_to(cr, tri.x[1], tri.y[1]);
                cairo_line_to(cr, tri.x[2], tri.y[2]);
                cairo_close_path(cr);
            });
        }
        cairo_surface_destroy(image);
    });
    // cairo's premultiplied pixels over white are opaque: straight.
    const int tolerance[2] = {4, 4};
    expectBothNearCairo(
        gpu, software, cairo,
        [&](int32_t x, int32_t y) {
            double l[3];
            for (const auto& entry : triangles)
                if (entry.first.inside(x + 0.5, y + 0.5, 0.04, l))
                    return true;
            return false;
        },
        tolerance, 6000);
    bitmap->release();
}

// A flat smoothed repeated bitmap fill, turned and crossing about five
// repetitions each way, against cairo's bilinear repeated pattern of the
// same map: the last texel column and row blend with the first at every
// wrap, on the GPU as in software.
TEST_F(GpuDrawing, SmoothedRepeatedBitmapFillsBlendAcrossTheWrapAsCairoDoes) {
    BitmapDataCore* bitmap = checkerBitmap();
    // Bitmap pixels to twips: texels about 6.6 pixels wide, turned by 24
    // degrees; the 16.16 values are what both paths and cairo take.
    const SMATRIX fill = fixedMatrix(6.1 * 20, 2.7 * 20, -2.7 * 20, 6.1 * 20, 13.3, 6.8);
    const SRECT area{tw(6), tw(154), tw(4), tw(116)};
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n  background #ffffff\n"));
    p.enter([&] {
        DisplayNode* n = drawingOnStage(p);
        ASSERT_TRUE(setStageQualityByName(n->getDisplayList(), "high"));
        GraphicsRecorder& g = n->ensureGraphics();
        bitmap->retain();
        g.beginBitmapFill(n, bitmap, fill, BitmapRepeat::Repeat, BitmapSmoothing::On, FillTarget::Fill);
        g.moveTo(n, area.xmin, area.ymin);
        g.lineTo(n, area.xmax, area.ymin);
        g.lineTo(n, area.xmax, area.ymax);
        g.lineTo(n, area.xmin, area.ymax);
        g.endFill(n);
    });
    std::vector<uint32_t> gpu = gpuPicture(p);
    std::vector<uint32_t> software = softwarePicture(p);
    ASSERT_EQ(gpu.size(), size_t(kStageWidth) * kStageHeight);
    ASSERT_EQ(software.size(), gpu.size());
    std::vector<uint32_t> cairo = test::cairoPicture(kStageWidth, kStageHeight, 0xffffffffu, [&](cairo_t* cr) {
        // The fill's map from texels to pixels, inverted: pixels to texels.
        cairo_matrix_t m;
        cairo_matrix_init(&m, fill.a / 65536.0 / 20, fill.b / 65536.0 / 20, fill.c / 65536.0 / 20,
                          fill.d / 65536.0 / 20, fill.tx / 20.0, fill.ty / 20.0);
        ASSERT_EQ(cairo_matrix_invert(&m), CAIRO_STATUS_SUCCESS);
        cairo_surface_t* image = cairoImageOf(bitmap);
        fillBilinear(cr, image, CAIRO_EXTEND_REPEAT, m, [&] {
            cairo_rectangle(cr, area.xmin / 20.0, area.ymin / 20.0, (area.xmax - area.xmin) / 20.0,
                            (area.ymax - area.ymin) / 20.0);
        });
        cairo_surface_destroy(image);
    });
    // Pixels inside the area by a pixel. The software pass places a
    // smoothed fill's samples by its own 16.16 offsets, a twentieth of a
    // texel at most from cairo's (up to 9 levels where neighbours differ
    // by 180); a wrap left unblended is off by half such a step.
    const int tolerance[2] = {4, 10};
    expectBothNearCairo(
        gpu, software, cairo,
        [&](int32_t x, int32_t y) {
            return x * 20 >= area.xmin + 20 && (x + 1) * 20 <= area.xmax - 20 && y * 20 >= area.ymin + 20 &&
                   (y + 1) * 20 <= area.ymax - 20;
        },
        tolerance, 14000);
    bitmap->release();
}

// The pixels of a bitmap a drawing fills with change: the next frame
// shows them (the texture is uploaded again), and a new recording is
// replayed anew.
TEST_F(GpuDrawing, ChangedPixelsAndChangedDrawingsShowInTheNextFrame) {
    BitmapDataCore* bitmap = checkerBitmap();
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n  background #ffffff\n"));
    DisplayNode* node = nullptr;
    p.enter([&] {
        node = drawingOnStage(p);
        GraphicsRecorder& g = node->ensureGraphics();
        bitmap->retain();
        g.beginBitmapFill(node, bitmap, fixedMatrix(100, 0, 0, 100, 10, 10), BitmapRepeat::Repeat,
                          BitmapSmoothing::Off, FillTarget::Fill);
        g.moveTo(node, tw(10), tw(10));
        g.lineTo(node, tw(70), tw(10));
        g.lineTo(node, tw(70), tw(50));
        g.lineTo(node, tw(10), tw(50));
        g.endFill(node);
    });
    auto at = [](const std::vector<uint32_t>& picture, int32_t x, int32_t y) {
        return picture[size_t(y) * kStageWidth + size_t(x)];
    };
    std::vector<uint32_t> before = gpuPicture(p);
    EXPECT_LE(channelDifference(at(before, 12, 12), 0xff141430u), 2) << std::hex << at(before, 12, 12);
    p.enter([&] {
        bitmap->setPixel32(0, 0, 0xff00ff00u);
        bitmap->invalidateRect(SRECT{0, 1, 0, 1});
        node->markDirty(DisplayNode::kDirty);
    });
    std::vector<uint32_t> after = gpuPicture(p);
    EXPECT_LE(channelDifference(at(after, 12, 12), 0xff00ff00u), 2) << std::hex << at(after, 12, 12);
    expectSameStage(softwarePicture(p), after, "changed pixels");
    p.enter([&] {
        GraphicsRecorder& g = *node->graphics();
        g.clear(node);
        g.beginFill(node, 0x0000ff, 100);
        g.moveTo(node, tw(100), tw(60));
        g.lineTo(node, tw(150), tw(60));
        g.lineTo(node, tw(150), tw(110));
        g.endFill(node);
    });
    std::vector<uint32_t> redrawn = gpuPicture(p);
    EXPECT_EQ(at(redrawn, 12, 12), 0xffffffffu);
    EXPECT_LE(channelDifference(at(redrawn, 140, 100), 0xff0000ffu), 2);
    expectSameStage(softwarePicture(p), redrawn, "new drawing");
    bitmap->release();
}

// A scroll rectangle clips its node to the view and moves the node's
// content and children under it, on the GPU as in software: the one walk
// makes the clip, which the GPU writes to the stencil.
TEST_F(GpuDrawing, AScrollRectangleShowsItsViewOnBothPaths) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n  background #f4f0e8\n"));
    p.enter([&] { test::placeScrolledBoxes(p, 0xd02020, 0x2040c0); });
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    EXPECT_EQ(display->painter()->lastCounts().masks, 1);
    EXPECT_EQ(display->painter()->lastCounts().drawings, 2);
    expectSameStage(software, gpu, "scroll rectangle");
    // The view at (20, 10), 50 by 40: its content from (30, 20) on, the
    // child at (30, 20) in it; the drawing beyond the view is cut off.
    EXPECT_LE(channelDifference(gpu[size_t(15) * kStageWidth + 25], 0xffd02020u), 3);
    EXPECT_LE(channelDifference(gpu[size_t(35) * kStageWidth + 45], 0xff2040c0u), 3);
    EXPECT_LE(channelDifference(gpu[size_t(60) * kStageWidth + 40], 0xfff4f0e8u), 3);
    EXPECT_LE(channelDifference(gpu[size_t(30) * kStageWidth + 80], 0xfff4f0e8u), 3);
}

// A cached box under a cached, half-transparent and blurred mask: the GPU
// draws the same masked picture as the software pass, the mask's alpha in
// it rather than its outline.
TEST_F(GpuDrawing, ACachedMaskMasksByItsAlphaOnBothPaths) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n  background #f4f0e8\n"));
    p.enter([&] {
        DisplayNode* box = drawingOnStage(p);
        test::drawBox(box, 0xd02020, 20, 20, 60, 60);
        DisplayNode* mask = test::addNode(p, p.stage());
        test::drawBox(mask, 0x000000, 50, 50, 60, 60, 50);
        box->cacheAsBitmap = 1;
        mask->cacheAsBitmap = 1;
        FilterRecord blur;
        blur.kind = FilterKind::Blur;
        blur.values[0] = 6;
        blur.values[1] = 6;
        blur.values[2] = 1;
        mask->ensureOwnExtras().filters = new FilterList{blur};
        ASSERT_TRUE(box->assignMask(mask));
    });
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    expectSameStage(software, gpu, "alpha mask");
    // Inside the overlap the box shows at half strength over the stage.
    uint32_t half = 0xff000000u | uint32_t((0xd0 * 128 + 0xf4 * 127) / 255) << 16 |
                    uint32_t((0x20 * 128 + 0xf0 * 127) / 255) << 8 | uint32_t((0x20 * 128 + 0xe8 * 127) / 255);
    EXPECT_LE(channelDifference(gpu[size_t(70) * kStageWidth + 70], half), 4);
    EXPECT_LE(channelDifference(gpu[size_t(30) * kStageWidth + 30], 0xfff4f0e8u), 3);
}

// Cached pictures reach the GPU as the software pass draws them: one
// painted under a cacheAsBitmapMatrix and drawn turned through its
// placement, a scrolled one whose drop shadow shows past the view, and a
// stretched scale-9 grid.
TEST_F(GpuDrawing, CachedPicturesDrawAsTheSoftwarePassDrawsThem) {
    struct Case {
        const char* what;
        std::function<void(MoviePlayer&)> build;
    };
    const Case cases[] = {
        {"a picture under its cacheAsBitmapMatrix",
         [](MoviePlayer& p) {
             DisplayNode* n = drawingOnStage(p);
             test::drawBox(n, 0x3060c0, 0, 0, 60, 40);
             test::drawBox(test::addNode(p, n), 0xffc000, 10, 10, 20, 20);
             n->cacheAsBitmap = 1;
             DisplayNodeExtras& extras = n->ensureOwnExtras();
             extras.appearanceFlags |= DisplayNodeExtras::kCacheMatrix;
             extras.cacheMatrix = fixedMatrix(1, 0, 0, 1, 0, 0);
             n->matrix = fixedMatrix(0.866, 0.5, -0.5, 0.866, 60, 15);
         }},
        {"a scrolled node's shadow",
         [](MoviePlayer& p) {
             DisplayNode* n = drawingOnStage(p);
             test::drawBox(n, 0xd02020, 0, 0, 100, 100);
             n->matrix = fixedMatrix(1, 0, 0, 1, 20, 10);
             DisplayNodeExtras& extras = n->ensureOwnExtras();
             extras.appearanceFlags |= DisplayNodeExtras::kScrollRect;
             int32_t view[4] = {tw(30), tw(20), tw(50), tw(40)};
             std::copy(view, view + 4, extras.scrollRect);
             FilterRecord shadow;
             shadow.kind = FilterKind::DropShadow;
             // Six pixels down, blue, a blur of two, one pass.
             const double values[] = {6, 90, 0x0000ff, 1, 2, 2, 1, 1, 0, 0, 0};
             std::copy(std::begin(values), std::end(values), shadow.values);
             extras.filters = new FilterList{shadow};
         }},
        {"a stretched scale-9 grid", [](MoviePlayer& p) { test::placeStretchedGrid(p)->cacheAsBitmap = 1; }},
    };
    for (const Case& c : cases) {
        MoviePlayer p;
        p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n  background #f4f0e8\n"));
        p.enter([&] { c.build(p); });
        std::vector<uint32_t> software = softwarePicture(p);
        std::vector<uint32_t> gpu = gpuPicture(p);
        expectSameStage(software, gpu, c.what);
    }
}

// Lines of one to two device pixels keep their width (they are not drawn
// as one-pixel GL lines): a 2-pixel line on a pixel boundary covers two
// rows whole, as in the software pass; a hairline covers one.
TEST_F(GpuDrawing, ThinLinesKeepTheirWidth) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n  background #ffffff\n"));
    p.enter([&] {
        DisplayNode* n = drawingOnStage(p);
        GraphicsRecorder& g = n->ensureGraphics();
        g.lineStyle(n, 2, 0x000000, kLineStartCapNone | kLineEndCapNone, 3, 100);
        g.moveTo(n, tw(10), tw(40));
        g.lineTo(n, tw(150), tw(40));
        g.lineStyle(n, 0, 0x000000, kLineStartCapNone | kLineEndCapNone, 3, 100);
        g.moveTo(n, tw(10), tw(80.5));
        g.lineTo(n, tw(150), tw(80.5));
    });
    for (const std::vector<uint32_t>& picture : {softwarePicture(p), gpuPicture(p)}) {
        auto darkRows = [&](int32_t from, int32_t to) {
            int32_t rows = 0;
            for (int32_t y = from; y < to; ++y)
                rows += channelDifference(picture[size_t(y) * kStageWidth + 80], 0xff000000u) <= 8 ? 1 : 0;
            return rows;
        };
        EXPECT_EQ(darkRows(30, 50), 2);
        EXPECT_EQ(darkRows(70, 90), 1);
    }
}

// A device reset takes the context and every GL object in it: the display
// is told (the platform reports the loss), makes a new context at its next
// paint, and the stage draws as before, the meshes, programs and bitmap
// textures made again from what the CPU side keeps.
TEST_F(GpuDrawing, ALostContextIsMadeAgainAndTheStageDrawsAsBefore) {
    BitmapDataCore* bitmap = checkerBitmap();
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\n"
                                    "shape Red\n  fill f solid #e02010\n  path fill=f \"M 0 0 H 50 V 30 H 0 Z\"\nend\n"
                                    "frame\n  background #ffffff\n  place Red depth=1 x=90 y=60\n"));
    p.enter([&] {
        DisplayNode* n = drawingOnStage(p);
        GraphicsRecorder& g = n->ensureGraphics();
        bitmap->retain();
        g.beginBitmapFill(n, bitmap, fixedMatrix(100, 0, 0, 100, 10, 10), BitmapRepeat::Repeat, BitmapSmoothing::Off,
                          FillTarget::Fill);
        g.moveTo(n, tw(10), tw(10));
        g.lineTo(n, tw(70), tw(10));
        g.lineTo(n, tw(70), tw(50));
        g.lineTo(n, tw(10), tw(50));
        g.endFill(n);
    });
    std::vector<uint32_t> before = gpuPicture(p);
    ASSERT_TRUE(egl->recreate());
    display->context()->markLost();
    std::vector<uint32_t> after = gpuPicture(p);
    EXPECT_TRUE(after == before);
    EXPECT_EQ(display->painter()->lastCounts().drawings, 1);
    EXPECT_EQ(display->painter()->lastCounts().meshes, 1);
    EXPECT_GT(display->rendererIfMade()->programCount(), 0u);
    expectSameStage(softwarePicture(p), after, "after the loss");
    bitmap->release();
}

// ---- the replay's batches (no GL) ----

struct Replayed {
    Replayed() : bitmaps(nullptr) {}
    std::unique_ptr<DrawingShape> replay(const std::function<void(GraphicsRecorder&)>& draw) {
        GraphicsRecorder g;
        g.autoInvalidate = false;
        draw(g);
        return buildDrawingShape(g, builder, bitmaps, 13);
    }
    MeshBuilder builder;
    BitmapTextures bitmaps;
};

TEST(GpuDrawingReplay, BatchesBoundTheWorkOfOneTessellation) {
    Replayed r;
    auto rect = [](GraphicsRecorder& g, int32_t i) {
        int32_t x = tw(i % 40), y = tw(i / 40);
        g.moveTo(nullptr, x, y);
        g.lineTo(nullptr, x + 10, y);
        g.lineTo(nullptr, x + 10, y + 10);
        g.lineTo(nullptr, x, y + 10);
    };
    struct Case {
        const char* what;
        std::function<void(GraphicsRecorder&)> draw;
        size_t meshes, triangleMeshes;
    } cases[] = {
        {"an empty recording", [](GraphicsRecorder&) {}, 0, 0},
        {"600 fills without a line: 513 and 87",
         [&](GraphicsRecorder& g) {
             for (int32_t i = 0; i < 600; ++i) {
                 g.beginFill(nullptr, 0x102030u + uint32_t(i), 100);
                 rect(g, i);
             }
             g.endFill(nullptr);
         },
         2, 0},
        {"1000 stroked segments",
         [](GraphicsRecorder& g) {
             g.lineStyle(nullptr, 1, 0, 0, 3, 100);
             for (int32_t i = 0; i < 1000; ++i) {
                 g.moveTo(nullptr, tw(i % 100), tw(i / 100));
                 g.lineTo(nullptr, tw(i % 100) + 10, tw(i / 100) + 10);
             }
         },
         2, 0},
        {"a fill after a stroke starts a mesh",
         [&](GraphicsRecorder& g) {
             g.lineStyle(nullptr, 1, 0, 0, 3, 100);
             g.beginFill(nullptr, 0xff0000, 100);
             rect(g, 0);
             g.beginFill(nullptr, 0x00ff00, 100);
             rect(g, 1);
             g.endFill(nullptr);
         },
         2, 0},
        {"a bitmap-filled triangle list without a line is one triangle mesh",
         [](GraphicsRecorder& g) {
             auto* core = new BitmapDataCore();
             ASSERT_TRUE(core->construct(2, 2, false, 0xff0000));
             g.beginBitmapFill(nullptr, core, fixedMatrix(20, 0, 0, 20, 0, 0), BitmapRepeat::Repeat,
                               BitmapSmoothing::Off, FillTarget::Fill);
             const double v[] = {0, 0, 10, 0, 0, 10, 10, 10, 20, 10, 10, 20};
             g.drawTriangles(nullptr, v, 12, nullptr, 0, nullptr, 0, 0);
         },
         0, 1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DrawingShape> shape = r.replay(c.draw);
        EXPECT_EQ(shape->vectorMeshCount(), c.meshes) << c.what;
        EXPECT_EQ(shape->triangleMeshCount(), c.triangleMeshes) << c.what;
    }
    // The fills of the first batch: the first and 512 more.
    std::unique_ptr<DrawingShape> fills = r.replay(cases[1].draw);
    ASSERT_EQ(fills->vectorMeshCount(), 2u);
    EXPECT_EQ(fills->vectorMesh(0)->regions().size(), 513u);
    EXPECT_EQ(fills->vectorMesh(1)->regions().size(), 87u);
}

TEST(GpuDrawingReplay, AScribbleCrossingItselfEverywhereIsSweptWhole) {
    Replayed r;
    // Stars of 101 points joining every 50th: their sides meet more pending
    // crossings than eight per edge.
    std::unique_ptr<DrawingShape> shape = r.replay([](GraphicsRecorder& g) { drawStars(nullptr, g, 101, 50); });
    ASSERT_EQ(shape->vectorMeshCount(), 2u);
    for (size_t part = 0; part < 2; ++part) {
        const VectorMesh* mesh = shape->vectorMesh(part);
        ASSERT_FALSE(mesh->regions().empty());
        for (FillRegion* region : mesh->regions()) {
            if (region->edges.empty())
                continue;
            EXPECT_TRUE(region->swept) << part;
            EXPECT_FALSE(region->trapezoids.empty()) << part;
            TrapezoidSweep again(*mesh, *region);
            EXPECT_TRUE(again.run()) << part;
            EXPECT_GT(again.peakEvents(), 8 * region->edges.size()) << part;
        }
    }
}

}  // namespace
}  // namespace tuvo
