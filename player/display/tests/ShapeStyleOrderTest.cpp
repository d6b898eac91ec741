// A shape's styles paint in the order of their ids whatever the order in
// which its records first use them: a line style (its ids follow the fill
// styles') lies above the fills even when the shape strokes its outline
// before it fills it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
// Test files are compiled in batches: this file's names stay its own.
namespace shape_style_order {
namespace {

using test::MoviePlayer;

constexpr int32_t kWidth = 60, kHeight = 60;
constexpr uint32_t kFill = 0xffc03020, kLine = 0xff2040c0, kBackground = 0xffffffff;

std::string movieOf(const char* paths) {
    return std::string(
               "movie version=10 width=60 height=60\n"
               "shape Box\n  fill f solid #c03020\n  line l width=8 color=#2040c0\n") +
           paths + "end\nframe\n  place Box depth=1\n";
}

TEST(ShapeStyleOrder, TheLineLiesAboveTheFillWhicheverPathComesFirst) {
    const struct {
        const char* name;
        const char* paths;
    } cases[] = {
        {"filled, then stroked",
         "  path fill=f \"M 10 10 H 50 V 50 H 10 Z\"\n  path line=l \"M 10 10 H 50 V 50 H 10 Z\"\n"},
        {"stroked, then filled",
         "  path line=l \"M 10 10 H 50 V 50 H 10 Z\"\n  path fill=f \"M 10 10 H 50 V 50 H 10 Z\"\n"},
        {"stroked and filled in one path", "  path fill=f line=l \"M 10 10 H 50 V 50 H 10 Z\"\n"},
    };
    for (const auto& c : cases) {
        MoviePlayer p;
        p.load(test::compileDescription(movieOf(c.paths)));
        test::StageCanvas canvas(p, kWidth, kHeight, 4);
        std::vector<uint32_t> pixels = canvas.paint();
        auto at = [&](int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * kWidth + x]; };
        // Inside the outline's inner half, outside it, the middle, and a
        // corner of the stage.
        EXPECT_EQ(at(30, 12), kLine) << c.name;
        EXPECT_EQ(at(30, 7), kLine) << c.name;
        EXPECT_EQ(at(30, 30), kFill) << c.name;
        EXPECT_EQ(at(1, 1), kBackground) << c.name;
    }
}

}  // namespace
}  // namespace shape_style_order
}  // namespace tuvo
