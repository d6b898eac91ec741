// Pixel fitting of outlines in image pixels: horizontal stems start on
// pixel centres and keep at least half a pixel (a whole one at larger
// sizes), edges within an eighth of a pixel move together, stroke widths
// round at 0.5078125 and even widths shift the glyph by half a pixel, and
// paths without a first move are refused.
#include <gtest/gtest.h>

#include <vector>

#include "player/text/StemSnapper.h"

namespace tuvo {
namespace {

using Path = std::vector<OutlineElement>;

OutlineElement moveTo(float x, float y) { return {kElementMove, x, y, 0, 0}; }
OutlineElement lineTo(float x, float y) { return {kElementLine, x, y, 0, 0}; }

// A closed rectangle, its top edge first and running right (the ink below
// it in image pixels).
void addBar(Path& path, float x0, float y0, float x1, float y1) {
    path.push_back(moveTo(x0, y0));
    path.push_back(lineTo(x1, y0));
    path.push_back(lineTo(x1, y1));
    path.push_back(lineTo(x0, y1));
    path.push_back(lineTo(x0, y0));
}

TEST(StemSnapper, HorizontalStemsStartOnPixelCentresAndKeepAVisibleWidth) {
    // (top, height, pixel size) -> (new top, new height)
    const struct {
        float top, height, pixelSize;
        float top2, height2;
    } cases[] = {
        {3.2f, 0.3f, 10, 3.5f, 0.5f},   // thin at a small size: half a pixel
        {3.2f, 0.3f, 40, 3.5f, 1.0f},   // thin at a large size: a pixel
        {3.2f, 1.4f, 20, 3.5f, 1.4f},   // wide enough: only moved
        {6.7f, 0.8f, 20, 6.5f, 0.875f},  // between: 0.625 · 0.8 + 0.375
    };
    for (const auto& c : cases) {
        Path path;
        addBar(path, 1, c.top, 11, c.top + c.height);
        ASSERT_TRUE(snapStems(path, c.pixelSize));
        EXPECT_FLOAT_EQ(path[0].y, c.top2) << c.top << " " << c.pixelSize;
        EXPECT_FLOAT_EQ(path[1].y, c.top2);
        EXPECT_NEAR(path[2].y - path[1].y, c.height2, 1e-5) << c.top << " " << c.pixelSize;
        EXPECT_FLOAT_EQ(path[3].y, path[2].y);
        // Nothing pairs across 10 pixels: x stays.
        EXPECT_FLOAT_EQ(path[0].x, 1);
        EXPECT_FLOAT_EQ(path[1].x, 11);
    }
}

TEST(StemSnapper, EdgesWithinAnEighthOfAPixelMoveTogether) {
    // A stepped top: edges at y = 3 and 3 + step, the bottom at 3.8.
    for (float step : {0.1f, 0.13f}) {
        Path path{moveTo(1, 3), lineTo(5, 3), lineTo(5, 3 + step), lineTo(9, 3 + step),
                  lineTo(9, 3.8f), lineTo(1, 3.8f), lineTo(1, 3)};
        ASSERT_TRUE(snapStems(path, 10));
        if (step < 0.125f) {
            // One group centred on 3.05 starts at 3.5.
            EXPECT_NEAR(path[1].y, 3.45f, 1e-5);
            EXPECT_NEAR(path[3].y, 3.55f, 1e-5);
        } else {
            // Two groups: the lower one makes the stem and starts at 3.5;
            // the other is not a stem edge and keeps its offset from the
            // snapped stem.
            EXPECT_NEAR(path[3].y, 3.5f, 1e-5);
            EXPECT_NEAR(path[1].y, 3.5f - step, 1e-5);
        }
    }
}

TEST(StemSnapper, StrokeWidthsRoundAndEvenWidthsShiftHalfAPixel) {
    const struct {
        float width, rounded, shift;
    } cases[] = {{1.51f, 2, 0.5f}, {1.507f, 1, 0}, {0.3f, 1, 0}, {2.6f, 3, 0}, {3.9f, 4, 0.5f}};
    for (const auto& c : cases) {
        // A slanted stroke: no axis-aligned line, so only the shift moves it.
        Path path{moveTo(2, 2), lineTo(8, 9)};
        float width = c.width;
        ASSERT_TRUE(snapStrokeLines(path, width, PixelBox{2, 2, 8, 9}));
        EXPECT_EQ(width, c.rounded) << c.width;
        EXPECT_FLOAT_EQ(path[0].x, 2 + c.shift) << c.width;
        EXPECT_FLOAT_EQ(path[1].y, 9 + c.shift) << c.width;
    }
}

TEST(StemSnapper, StrokeLinesMoveToWholePixelsAndPointsBetweenFollow) {
    // Two horizontal strokes at 2.3 and 6.6, and a slanted one between.
    Path path{moveTo(1, 2.3f), lineTo(9, 2.3f), moveTo(1, 6.6f), lineTo(9, 6.6f), moveTo(5, 4.45f), lineTo(5.5f, 4.45f)};
    float width = 1;
    ASSERT_TRUE(snapStrokeLines(path, width, PixelBox{1, 2.3f, 9, 6.6f}));
    EXPECT_FLOAT_EQ(path[0].y, 2);
    EXPECT_FLOAT_EQ(path[1].y, 2);
    EXPECT_FLOAT_EQ(path[2].y, 7);
    EXPECT_FLOAT_EQ(path[3].y, 7);
    // The short line at 4.45 is itself a line of its row 4.
    EXPECT_FLOAT_EQ(path[4].y, 4);
}

TEST(StemSnapper, RefusesPathsWithoutAFirstMoveOrOfOnePoint) {
    Path noMove{lineTo(1, 1), lineTo(2, 2)};
    EXPECT_FALSE(snapStems(noMove, 10));
    Path onePoint{moveTo(1, 1)};
    EXPECT_FALSE(snapStems(onePoint, 10));
    Path empty;
    EXPECT_FALSE(snapStems(empty, 10));
}

}  // namespace
}  // namespace tuvo
