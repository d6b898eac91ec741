// Filled shapes against cairo's coverage of the same paths, at every
// anti-alias factor, into 32-bit and 5-5-5 targets, with both fill rules and
// with fixed-point and float edge stepping.
#include <algorithm>
#include <random>

#include "player/render/raster/tests/RasterTestSupport.h"

namespace tuvo {
namespace {

using namespace rastertest;

struct ShapeCase {
    const char* name;
    Path path;
};

std::vector<ShapeCase> shapeCases() {
    std::vector<ShapeCase> cases;
    cases.push_back({"aligned rectangle", rectanglePath(8, 6, 40, 30)});
    cases.push_back({"fractional rectangle", rectanglePath(7.3, 5.6, 41.7, 29.2)});
    cases.push_back({"circle", circlePath(32, 24, 17.4)});
    Path tri;
    moveTo(tri, 3.2, 44.5);
    lineTo(tri, 60.7, 2.1);
    lineTo(tri, 33.3, 46.8);
    lineTo(tri, 3.2, 44.5);
    cases.push_back({"thin slanted triangle", tri});
    Path curved;
    moveTo(curved, 5, 40);
    quadTo(curved, 30, -20, 58, 40);
    quadTo(curved, 32, 20, 5, 40);
    cases.push_back({"curved lens", curved});
    return cases;
}

// Pixels of each case at each factor, 32-bit target with alpha, fixed and
// float stepping.
TEST(ShapeCoverage, FillsMatchCairoAtEveryFactor) {
    const int32_t w = 64, h = 48;
    for (int32_t version : {10, 51}) {
        for (int32_t factor : {1, 2, 4, 8, 16}) {
            for (const ShapeCase& c : shapeCases()) {
                Path path = snapToFactor(c.path, factor);
                Scene scene(w, h, kRaster32Alpha, factor, version);
                scene.fillPath(path, scene.solid(0xffffffff), kRuleNonZero);
                scene.paint();
                std::vector<uint8_t> cairo = cairoCoverage(w, h, path, CAIRO_FILL_RULE_WINDING);
                CoverageReport r = compareCoverage(scene.alphas(), cairo, w, h, edgeTolerance(factor));
                SCOPED_TRACE(std::string(c.name) + " factor " + std::to_string(factor) + " version " +
                             std::to_string(version) + ": " + r.firstProblem);
                EXPECT_EQ(r.interiorMismatches, 0);
                EXPECT_EQ(r.edgeOverTolerance, 0) << "worst " << r.worstEdge;
                EXPECT_LE(std::llabs(r.oursTotal - r.cairoTotal), totalBound(r, factor))
                    << "ours " << r.oursTotal << " cairo " << r.cairoTotal;
            }
        }
    }
}

// The same shapes in white over an opaque black background into a 5-5-5
// target: the red field is the coverage (spans are dithered, single pixels
// are not).
TEST(ShapeCoverage, FillsInto555TargetsMatchCairo) {
    const int32_t w = 64, h = 48;
    for (int32_t factor : {1, 2, 4, 8, 16}) {
        for (const ShapeCase& c : shapeCases()) {
            Path path = snapToFactor(c.path, factor);
            Scene scene(w, h, kRaster555, factor);
            scene.context->setBackground(0x000000, BackgroundClear::No, nullptr, 0);
            scene.fillPath(path, scene.solid(0xffffffff), kRuleNonZero);
            scene.paint();
            std::vector<uint8_t> ours(static_cast<size_t>(w) * h);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    uint16_t p = scene.target.pixel555(x, y);
                    ASSERT_EQ(p & 0x8000, 0);
                    // Grey: the three fields agree within the dither.
                    int32_t r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
                    ASSERT_LE(std::abs(r - g) + std::abs(r - b), 2) << x << "," << y;
                    ours[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(r * 255 / 31);
                }
            std::vector<uint8_t> cairo = cairoCoverage(w, h, path, CAIRO_FILL_RULE_WINDING);
            CoverageReport r = compareCoverage(ours, cairo, w, h, edgeTolerance(factor) + 16);
            SCOPED_TRACE(std::string(c.name) + " factor " + std::to_string(factor) + ": " + r.firstProblem);
            EXPECT_EQ(r.interiorMismatches, 0);
            EXPECT_EQ(r.edgeOverTolerance, 0) << "worst " << r.worstEdge;
            EXPECT_LE(std::llabs(r.oursTotal - r.cairoTotal), totalBound(r, factor) + 8 * r.edgePixels);
        }
    }
}

// Self-intersecting and nested paths under both rules.
TEST(ShapeCoverage, FillRulesMatchCairo) {
    const int32_t w = 64, h = 64, factor = 4;
    Path nestedSame = rectanglePath(6, 6, 58, 58);
    for (const PathStep& s : rectanglePath(20, 20, 44, 44))
        nestedSame.push_back(s);
    Path nestedOpposite = rectanglePath(6, 6, 58, 58);
    Path inner;
    moveTo(inner, 20, 20);
    lineTo(inner, 20, 44);
    lineTo(inner, 44, 44);
    lineTo(inner, 44, 20);
    lineTo(inner, 20, 20);
    for (const PathStep& s : inner)
        nestedOpposite.push_back(s);
    struct RuleCase {
        const char* name;
        Path path;
    } cases[] = {{"star", starPath(32, 32, 28.6, 5)},
                 {"seven-point star", starPath(32.5, 31.7, 29.1, 7)},
                 {"nested squares, same direction", nestedSame},
                 {"nested squares, opposite directions", nestedOpposite}};
    for (const RuleCase& c : cases) {
        for (EdgeRule rule : {kRuleEvenOdd, kRuleNonZero}) {
            Path path = snapToFactor(c.path, factor);
            Scene scene(w, h, kRaster32Alpha, factor);
            scene.fillPath(path, scene.solid(0xffffffff), rule);
            scene.paint();
            cairo_fill_rule_t cairoRule = rule == kRuleEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
            std::vector<uint8_t> cairo = cairoCoverage(w, h, path, cairoRule);
            CoverageReport r = compareCoverage(scene.alphas(), cairo, w, h, edgeTolerance(factor));
            SCOPED_TRACE(std::string(c.name) + (rule == kRuleEvenOdd ? " even-odd: " : " non-zero: ") + r.firstProblem);
            EXPECT_EQ(r.interiorMismatches, 0);
            EXPECT_EQ(r.edgeOverTolerance, 0) << "worst " << r.worstEdge;
            EXPECT_LE(std::llabs(r.oursTotal - r.cairoTotal), totalBound(r, factor));
        }
    }
}

// Rows where many edges begin at once: the scan takes a bounded number of a
// row's new edges into its walk and leaves the rest to a separate merge,
// which sorts them whatever order they come in. Thin slanted triangles
// whose tips all lie on one row and upright bars whose tops lie on a row
// below, many sharing a column, added from left to right or shuffled,
// cover what cairo covers at every count.
TEST(ShapeCoverage, ManyEdgesStartingOnOneRowMatchCairo) {
    const int32_t w = 96, h = 40, factor = 4;
    for (int count : {10, 40, 90, 1200}) {
        for (bool shuffled : {false, true}) {
            std::vector<int> order(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i)
                order[static_cast<size_t>(i)] = i;
            if (shuffled)
                std::shuffle(order.begin(), order.end(), std::mt19937(5));
            Path path;
            for (int i : order) {
                double x = 2 + (w - 6) * i / static_cast<double>(count);
                if (i % 2) {
                    moveTo(path, x, 6.0);
                    lineTo(path, x + 2.7, 21.3);
                    lineTo(path, x - 1.1, 19.9);
                    lineTo(path, x, 6.0);
                } else {
                    // Upright bars: their edges never change column, so
                    // nothing sorts them again once they are in the list.
                    moveTo(path, x, 21.0);
                    lineTo(path, x, 35.0);
                    lineTo(path, x + 1.3, 35.0);
                    lineTo(path, x + 1.3, 21.0);
                    lineTo(path, x, 21.0);
                }
            }
            path = snapToFactor(path, factor);
            Scene scene(w, h, kRaster32Alpha, factor);
            scene.fillPath(path, scene.solid(0xffffffff), kRuleNonZero);
            scene.paint();
            std::vector<uint8_t> cairo = cairoCoverage(w, h, path, CAIRO_FILL_RULE_WINDING);
            CoverageReport r = compareCoverage(scene.alphas(), cairo, w, h, edgeTolerance(factor));
            SCOPED_TRACE(std::to_string(count) + (shuffled ? " shuffled" : "") + " triangles: " + r.firstProblem);
            EXPECT_EQ(r.interiorMismatches, 0);
            EXPECT_EQ(r.edgeOverTolerance, 0) << "worst " << r.worstEdge;
            EXPECT_LE(std::llabs(r.oursTotal - r.cairoTotal), totalBound(r, factor));
        }
    }
}

// A fill crossed 256 times in one direction counts back to zero (the
// winding count is kept modulo 256): 256 stacked copies of one rectangle
// under the non-zero rule leave nothing; one more covers it again.
TEST(ShapeCoverage, WindingCountWrapsAt256) {
    const std::vector<SCURVE> square = segmentsOf(rectanglePath(2, 2, 14, 14), 1)[0];
    for (int copies : {256, 257}) {
        Scene scene(16, 16, kRaster32Alpha, 1);
        RasterFill* fill = scene.solid(0xffffffff);
        ShapeEdgeBuilder& b = scene.newBuilder();
        b.setFill(fill, nullptr, kRuleNonZero);
        for (int i = 0; i < copies; ++i)
            for (const SCURVE& c : square)
                b.addCurve(c);
        scene.context->addFills(b.edges(), fill, kNoClipChain, nullptr);
        scene.paint();
        EXPECT_EQ(scene.target.pixel32(8, 8), copies == 256 ? 0u : 0xffffffffu) << copies;
    }
}

}  // namespace
}  // namespace tuvo
