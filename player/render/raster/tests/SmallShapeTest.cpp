// Small shapes painted on their own against the same scenes painted by the
// row scan alone: every byte of the target must be the same. The shapes are
// rectangles at whole and sub-pixel places, thin lines, curves, shapes that
// cross themselves under both rules, shapes crossing the target's sides,
// shapes that touch or overlap, under a larger layer, translucent, and too
// large for the path, at every anti-alias factor, fixed and float edges.
#include <cmath>

#include "player/render/raster/tests/RasterTestSupport.h"

namespace tuvo {
namespace {

using namespace rastertest;

constexpr int32_t kW = 197, kH = 121;
constexpr uint32_t kBackground = 0x204060;

Path moved(Path p, double dx, double dy) {
    for (PathStep& s : p) {
        s.x += dx;
        s.y += dy;
        s.cx += dx;
        s.cy += dy;
    }
    return p;
}

Path polygon(std::initializer_list<std::pair<double, double>> points) {
    Path p;
    for (const auto& [x, y] : points)
        if (p.empty())
            moveTo(p, x, y);
        else
            lineTo(p, x, y);
    lineTo(p, points.begin()->first, points.begin()->second);
    return p;
}

Path twoOutlines(Path a, const Path& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Path lens() {
    Path p;
    moveTo(p, 0, 3);
    quadTo(p, 4, -1.5, 8, 3);
    quadTo(p, 4, 7.5, 0, 3);
    return p;
}

struct Placed {
    Path path;
    uint32_t argb;
    EdgeRule rule;
};

struct Painted {
    std::vector<uint8_t> bytes;
    int64_t alone;
};

// The shapes over the background, each its own layer, in one paint.
Painted paint(const std::vector<Placed>& shapes, int32_t factor, int32_t version, int32_t format, bool alone) {
    Scene scene(kW, kH, format, factor, version);
    scene.context->allowSmallShapes = alone ? 1 : 0;
    scene.context->setBackground(kBackground, BackgroundClear::No, nullptr, 0);
    for (const Placed& s : shapes)
        scene.fillPath(s.path, scene.solid(s.argb), s.rule);
    scene.paint();
    return {scene.target.bytes(), scene.context->smallShapesPainted};
}

std::string firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "first at pixel (" + std::to_string(i / 4 % kW) + "," + std::to_string(i / 4 / kW) + ")";
    return "";
}

TEST(SmallShapes, ShapesPaintedAloneGiveTheRowScansPixels) {
    struct Case {
        const char* name;
        Path path;
        EdgeRule rule;
    };
    const Case cases[] = {
        {"a square on whole pixels", rectanglePath(0, 0, 4, 4), kRuleNonZero},
        {"a square at sub-pixel places", rectanglePath(0.25, 0.5, 3.75, 4.3), kRuleNonZero},
        {"a thin horizontal line", rectanglePath(0, 1.3, 8, 1.55), kRuleNonZero},
        {"a thin vertical line", rectanglePath(2.1, 0, 2.35, 9), kRuleEvenOdd},
        {"a thin slanted line", polygon({{0, 0}, {0.4, 0}, {6.3, 7.2}, {5.9, 7.2}}), kRuleNonZero},
        {"a shallow sliver", polygon({{0, 0}, {9.7, 0.6}, {0, 1.1}}), kRuleNonZero},
        {"a diamond", polygon({{3, 0}, {6, 3}, {3, 6}, {0, 3}}), kRuleNonZero},
        {"a dot", rectanglePath(1.4, 1.45, 1.6, 1.7), kRuleNonZero},
        {"a circle of curves", circlePath(4, 4, 3.3), kRuleNonZero},
        {"a lens of two curves", lens(), kRuleEvenOdd},
        {"a star crossing itself, non-zero", starPath(4, 4, 4, 5), kRuleNonZero},
        {"a star crossing itself, even-odd", starPath(4, 4, 4, 5), kRuleEvenOdd},
    };
    const uint32_t colours[] = {0xffe0a010, 0xff10c0f0, 0xff000000, 0xffffffff};
    int64_t paintedAlone = 0;
    for (int32_t factor : {1, 2, 4, 8, 16})
        for (int32_t version : {10, 51})
            for (int32_t format : {kRaster32, kRaster32Alpha}) {
                // Every case at several sub-pixel phases, 12 pixels apart:
                // alone.
                std::vector<Placed> shapes;
                int32_t i = 0;
                for (const Case& c : cases)
                    for (double phase : {0.0, 0.375, 0.8125}) {
                        double x = 1 + (i % 8) * 12 + phase, y = 1 + (i / 8) * 12 + phase * 0.5;
                        shapes.push_back({moved(c.path, x, y), colours[i % 4], c.rule});
                        ++i;
                    }
                Painted scanned = paint(shapes, factor, version, format, false);
                Painted own = paint(shapes, factor, version, format, true);
                ASSERT_EQ(scanned.alone, 0);
                // All but the dot and the line thinner than a sub-row at
                // factors 1 and 2, which have no edges there.
                EXPECT_GE(own.alone, static_cast<int64_t>(shapes.size()) - 4)
                    << "factor " << factor << ", version " << version;
                paintedAlone += own.alone;
                EXPECT_TRUE(scanned.bytes == own.bytes) << "factor " << factor << ", version " << version
                                                        << ", format " << format << ": "
                                                        << firstDifference(scanned.bytes, own.bytes);
            }
    EXPECT_GT(paintedAlone, 0);
}

// Which shapes are alone, and that those that are not still paint as the
// row scan paints them.
TEST(SmallShapes, OnlyShapesWhosePixelsAreTheirOwnArePaintedAlone) {
    struct Scenario {
        const char* name;
        std::vector<Placed> shapes;
        int64_t alone;
    };
    const Path square = rectanglePath(0, 0, 5, 5);
    const Scenario scenarios[] = {
        {"two squares apart", {{moved(square, 3, 3), 0xff802020, kRuleNonZero}, {moved(square, 20, 3), 0xff208020, kRuleNonZero}}, 2},
        {"two squares overlapping",
         {{moved(square, 3, 3), 0xff802020, kRuleNonZero}, {moved(square, 6.5, 4.25), 0xff208020, kRuleNonZero}},
         0},
        // Sharing the pixels of a column: each covers part of it.
        {"two squares sharing a pixel column",
         {{rectanglePath(3, 3, 7.5, 8), 0xff802020, kRuleNonZero}, {rectanglePath(7.5, 3, 12, 8), 0xff208020, kRuleNonZero}},
         0},
        {"two squares side by side on a pixel boundary",
         {{moved(square, 3, 3), 0xff802020, kRuleNonZero}, {moved(square, 8, 3), 0xff208020, kRuleNonZero}},
         2},
        {"a translucent square apart", {{moved(square, 3, 3), 0x80802020, kRuleNonZero}, {moved(square, 30, 30), 0xff208020, kRuleNonZero}}, 1},
        {"under a large shape",
         {{moved(square, 3, 3), 0xff802020, kRuleNonZero},
          {rectanglePath(1, 1, 60, 40), 0x60ffffff, kRuleNonZero},
          {moved(square, 70, 50), 0xff208020, kRuleNonZero}},
         1},
        {"right of a large shape's left side",
         {{rectanglePath(10, 10, 50, 12), 0xffffffff, kRuleNonZero}, {moved(square, 80, 10), 0xff208020, kRuleNonZero}},
         0},
        {"left of it", {{rectanglePath(40, 10, 90, 12), 0xffffffff, kRuleNonZero}, {moved(square, 3, 9), 0xff208020, kRuleNonZero}}, 1},
        {"crossing the target's sides",
         {{moved(square, -2.5, 10), 0xff802020, kRuleNonZero},
          {moved(square, 20, -2.25), 0xff802020, kRuleNonZero},
          {moved(square, kW - 2.75, 30), 0xff802020, kRuleNonZero},
          {moved(square, 40, kH - 1.5), 0xff802020, kRuleNonZero},
          {moved(square, 40, 30), 0xff208020, kRuleNonZero}},
         1},
        {"too large", {{rectanglePath(2, 2, 40, 6), 0xff802020, kRuleNonZero}}, 0},
        // One layer of two outlines, one wholly above the target.
        {"an outline above the target", {{twoOutlines(rectanglePath(30, -6, 33, -2), rectanglePath(30, 20, 33, 24)), 0xff802020, kRuleNonZero}}, 0},
    };
    for (const Scenario& s : scenarios)
        for (int32_t factor : {2, 4}) {
            Painted scanned = paint(s.shapes, factor, 51, kRaster32, false);
            Painted own = paint(s.shapes, factor, 51, kRaster32, true);
            EXPECT_EQ(own.alone, s.alone) << s.name << ", factor " << factor;
            EXPECT_TRUE(scanned.bytes == own.bytes)
                << s.name << ", factor " << factor << ": " << firstDifference(scanned.bytes, own.bytes);
        }
}

// A shape that was alone in one paint and is not in the next, its edges
// kept between them as a moved shape keeps its edges, goes back to the row
// scan; over a transparent background nothing is painted alone.
TEST(SmallShapes, AShapeAloneInOnePaintIsScannedInTheNext) {
    for (bool alone : {false, true}) {
        Scene scene(kW, kH, kRaster32, 4, 51);
        scene.context->allowSmallShapes = alone ? 1 : 0;
        RasterFill* red = scene.solid(0xffc02020);
        ShapeEdgeBuilder& kept = scene.newBuilder();
        kept.setFill(red, nullptr, kRuleNonZero);
        for (const auto& sub : segmentsOf(rectanglePath(10.25, 10.5, 15, 14), 4))
            for (const SCURVE& c : sub)
                kept.addCurve(c);
        auto addKept = [&] {
            red->nextFill = nullptr;
            scene.context->addFills(kept.edges(), red, kNoClipChain, nullptr);
        };
        scene.context->setBackground(kBackground, BackgroundClear::No, nullptr, 0);
        addKept();
        scene.paint();
        EXPECT_EQ(scene.context->smallShapesPainted, alone ? 1 : 0);
        // The next paint: a square over the kept one and one alone, which
        // makes the paint take lone shapes out of the buckets.
        scene.context->setBackground(kBackground, BackgroundClear::No, nullptr, 0);
        addKept();
        scene.fillPath(rectanglePath(12, 12, 17, 16), scene.solid(0xff20c020));
        scene.fillPath(rectanglePath(60, 10.5, 64, 14), scene.solid(0xff2020c0));
        scene.paint();
        EXPECT_EQ(scene.context->smallShapesPainted, alone ? 2 : 0);
        // The kept square's corner, where the other does not reach.
        EXPECT_EQ(scene.target.pixel32(11, 11), 0xffc02020u) << (alone ? "alone" : "scanned");
        // The same over a transparent background.
        scene.context->setBackground(0, BackgroundClear::Yes, nullptr, 0);
        addKept();
        scene.paint();
        EXPECT_EQ(scene.context->smallShapesPainted, alone ? 2 : 0);
        EXPECT_EQ(scene.target.pixel32(11, 11), 0xffc02020u);
        EXPECT_EQ(scene.target.pixel32(30, 30), 0u);
    }
}

}  // namespace
}  // namespace tuvo
