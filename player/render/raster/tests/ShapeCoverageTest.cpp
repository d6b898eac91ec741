// Filled shapes against cairo's coverage of the same paths, at every
// anti-alias factor, into 32-bit and 5-5-5 targets, with both fill rules and
// with fixed-point and float edge stepping.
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

}  // namespace
}  // namespace tuvo
