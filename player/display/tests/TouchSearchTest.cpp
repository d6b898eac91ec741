// Touch proximity geometry: the tolerance test against the grown rectangle
// computed here, and the candidate and search-state rules.
#include <gtest/gtest.h>

#include "player/display/TouchSearch.h"

namespace tuvo {
namespace {

const SMATRIX kUnit{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};

TEST(TouchSearch, ToleranceGrowsSmallObjectsOnly) {
    struct Case {
        SRECT rect;
        int32_t tolerance;
        SPOINT point;
        bool inside;
    };
    const SRECT small{0, 10, 0, 10};  // centre (5, 5)
    const SRECT wide{0, 1000, 0, 10};
    const Case cases[] = {
        {small, 200, {5 + 195, 5}, true},
        {small, 200, {5 + 206, 5}, false},
        {small, 200, {5, 5 - 195}, true},
        {small, 200, {5, 5 - 206}, false},
        // Wider than twice the tolerance: no growth horizontally.
        {wide, 200, {1001, 5}, false},
        {wide, 200, {-1, 5}, false},
        {wide, 200, {500, 200}, true},
        {wide, 200, {500, 5 + 206}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withinTouchTolerance(kUnit, c.tolerance, c.point, c.rect), c.inside) << c.point.x << "," << c.point.y;
    // A matrix that halves the object halves the tolerance too (the caller
    // passes the inverse matrix to bring device tolerances into local units).
    SMATRIX half{0x8000, 0, 0, 0x8000, 0, 0, kMatrixFixed};
    EXPECT_TRUE(withinTouchTolerance(half, 200, {5 + 95, 5}, small));
    EXPECT_FALSE(withinTouchTolerance(half, 200, {5 + 106, 5}, small));
    SMATRIX halfFloat{};
    halfFloat.setFloatScale(0.5f, 0.5f);
    EXPECT_TRUE(withinTouchTolerance(halfFloat, 200, {5 + 95, 5}, small));
}

TEST(TouchSearch, CandidatesAndOffers) {
    TouchCandidate c;
    c.init({100, 100}, 50);
    c.consider({100, 100 + 60});  // beyond the tolerance on one axis
    EXPECT_EQ(c.distance, 50);
    c.consider({130, 100});
    EXPECT_EQ(c.distance, 30);
    EXPECT_EQ(c.closest, (SPOINT{130, 100}));
    c.consider({100, 70});  // the same distance does not replace
    EXPECT_EQ(c.closest, (SPOINT{130, 100}));
    c.consider({110, 110});  // about 14
    EXPECT_LT(c.distance, 16);
    EXPECT_EQ(c.closest, (SPOINT{110, 110}));

    TouchSearchState s;
    s.init({100, 100}, 40, 50, {0, 200, 0, 200});
    EXPECT_EQ(s.limit, 50);
    EXPECT_EQ(s.bestDistance, 50);
    auto* a = reinterpret_cast<DisplayNode*>(0x1000);
    auto* b = reinterpret_cast<DisplayNode*>(0x2000);
    s.offer(a, c);
    EXPECT_EQ(s.bestNode, a);
    TouchCandidate same = c;
    s.offer(b, same);  // not strictly closer
    EXPECT_EQ(s.bestNode, a);
    TouchCandidate outside;
    outside.init({100, 100}, 50);
    outside.distance = 1;
    outside.closest = {201, 100};
    s.offer(b, outside);
    EXPECT_EQ(s.bestNode, a);
    outside.closest = {200, 100};  // on the area's edge
    s.offer(b, outside);
    EXPECT_EQ(s.bestNode, b);
    s.clear();
    s.offer(a, c);
    EXPECT_EQ(s.bestNode, nullptr);

    EXPECT_EQ(clampPointToRect({0, 10, 20, 30}, {-5, 50}), (SPOINT{0, 30}));
    int32_t scales[2];
    matrixAxisScales({0, 0x20000, -0x10000, 0, 0, 0, kMatrixFixed}, scales);
    EXPECT_EQ(scales[0], 0x20000);
    EXPECT_EQ(scales[1], 0x10000);
}

}  // namespace
}  // namespace tuvo
