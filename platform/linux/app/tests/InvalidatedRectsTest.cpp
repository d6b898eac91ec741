// The headless shell's invalidated rectangles: what each processed frame
// redrew. Every pixel that differs from the frame before lies inside one
// of the frame's rectangles, the first frame redraws the whole window, and
// a frame where nothing moved reports none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

const char kStillMovie[] =
    "movie width=40 height=30 rate=24 version=13 background=#ffffff class=StillDoc\n"
    "shape Box\n  fill f solid #c02020\n  path fill=f \"M 0 0 H 6 V 6 H 0 Z\"\nend\n"
    "frame\n  place Box depth=1 x=2 y=2\n"
    "frame\n  move depth=1 x=10 y=2\n"
    "frame\n"
    "frame\n  move depth=1 x=20 y=14\n"
    "frame\n";

const char kStillProgram[] =
    "package {\n"
    "  import zarvel.display.MovieClip;\n"
    "  public class StillDoc extends MovieClip {}\n"
    "}\n";

bool inside(const PixelRect& r, int32_t x, int32_t y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

TEST(InvalidatedRects, EachFrameReportsWhatItRedrew) {
    testing::MovieFile movie(kStillProgram, kStillMovie);
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->takeInvalidatedRects();
    PixelFrame before;
    std::vector<size_t> counts;
    for (int32_t frame = 1; frame <= 5; ++frame) {
        driver->frames(1);
        std::vector<PixelRect> rects = driver->takeInvalidatedRects();
        PixelFrame now = driver->captureStage();
        counts.push_back(rects.size());
        if (frame == 1) {
            ASSERT_EQ(rects.size(), 1u);
            EXPECT_EQ(rects[0].x, 0);
            EXPECT_EQ(rects[0].y, 0);
            EXPECT_EQ(rects[0].width, now.width);
            EXPECT_EQ(rects[0].height, now.height);
        } else {
            int64_t changed = 0;
            for (int32_t y = 0; y < now.height; ++y)
                for (int32_t x = 0; x < now.width; ++x) {
                    size_t i = size_t(y) * size_t(now.width) + size_t(x);
                    if (now.pixels[i] == before.pixels[i])
                        continue;
                    changed += 1;
                    bool covered = false;
                    for (const PixelRect& r : rects)
                        covered |= inside(r, x, y);
                    ASSERT_TRUE(covered) << "frame " << frame << " pixel " << x << "," << y;
                }
            // The frames that move the box change pixels; the others none.
            EXPECT_EQ(changed > 0, frame == 2 || frame == 4) << "frame " << frame;
        }
        before = now;
    }
    EXPECT_GE(counts[1], 1u);
    EXPECT_EQ(counts[2], 0u);
    EXPECT_GE(counts[3], 1u);
    EXPECT_EQ(counts[4], 0u);
}

}  // namespace
}  // namespace tuvo
