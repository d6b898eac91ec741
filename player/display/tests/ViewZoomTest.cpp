// The zoom of a stage's view and the steps of the main timeline that a
// debugger's view commands use: a movie of 400 x 300 pixels shown in a
// window of the same size at factor 1, zoomed in and out, moved against the
// movie's edges, held at its smallest size, and reset; and the main
// timeline sent to frames from outside any script.
#include <gtest/gtest.h>

#include <string>

#include "player/display/DisplayList.h"
#include "player/display/StageView.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/SwfMovie.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

constexpr SRECT kMovie{0, 8000, 0, 6000};  // twips

struct ZoomedView {
    ZoomedView() {
        p.load(test::compileDescription("movie version=10 width=400 height=300\nframe\nframe\nframe\n"));
        list = p.player->displayList();
    }
    void layOut(uint32_t flags = kScaleShowAll) {
        p.enter([&] { list->setView(kMovie, SRECT{0, 400, 0, 300}, 0, flags); });
    }
    // Where a movie point lands in the window (pixels, factor 1).
    SPOINT onScreen(int32_t x, int32_t y) { return list->stageMatrix.transformPoint(SPOINT{x, y}); }

    MoviePlayer p;
    DisplayList* list = nullptr;
};

std::string rectText(const SRECT& r) {
    if (r.isEmpty())
        return "empty";
    return std::to_string(r.xmin) + "," + std::to_string(r.xmax) + "," + std::to_string(r.ymin) + "," +
           std::to_string(r.ymax);
}

TEST(ViewZoom, ZoomingInAndOutAroundTheMiddle) {
    ZoomedView v;
    v.layOut();
    // Unzoomed: 20 twips a pixel.
    EXPECT_EQ(v.onScreen(8000, 6000), (SPOINT{400, 300}));
    v.p.enter([&] { v.list->zoomBy(0x8000, nullptr); });
    EXPECT_EQ(rectText(v.list->zoomRect), "2000,6000,1500,4500");
    EXPECT_EQ(v.onScreen(2000, 1500), (SPOINT{0, 0}));
    EXPECT_EQ(v.onScreen(6000, 4500), (SPOINT{400, 300}));
    // Zooming out past the movie's size resets the view.
    v.p.enter([&] { v.list->zoomBy(0x20000, nullptr); });
    v.p.enter([&] { v.list->zoomBy(0x20000, nullptr); });
    EXPECT_EQ(rectText(v.list->zoomRect), "empty");
    EXPECT_EQ(v.onScreen(8000, 6000), (SPOINT{400, 300}));
}

TEST(ViewZoom, AZoomStaysInsideTheMovieAndNoSmallerThanTheViewInTwips) {
    ZoomedView v;
    v.layOut();
    struct Case {
        int32_t w, h, x, y;
        const char* rect;
    } cases[] = {
        {2000, 1500, 100, 100, "0,2000,0,1500"},          // pushed off the top-left corner
        {2000, 1500, 7900, 5900, "6000,8000,4500,6000"},  // and off the bottom-right
        {10, 10, 4000, 3000, "3800,4200,2850,3150"},      // at least the view's 400 x 300
        {9000, 100, 4000, 3000, "0,8000,2850,3150"},      // wider than the movie: clipped to it
        {8000, 6000, 4000, 3000, "empty"},                // the whole movie: no zoom
    };
    for (const Case& c : cases) {
        v.p.enter([&] { v.list->zoomToRect(c.w, c.h, c.x, c.y); });
        EXPECT_EQ(rectText(v.list->zoomRect), c.rect) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
    }
    // Zooming in again and again stops at 400 x 300 twips (the centre may
    // drift by a twip through the inverted fixed-point matrix).
    for (int i = 0; i < 12; ++i)
        v.p.enter([&] { v.list->zoomBy(0x8000, nullptr); });
    const SRECT& r = v.list->zoomRect;
    EXPECT_EQ(r.xmax - r.xmin, 400);
    EXPECT_EQ(r.ymax - r.ymin, 300);
    EXPECT_NEAR(r.xmin, 3800, 1);
    EXPECT_NEAR(r.ymin, 2850, 1);
}

TEST(ViewZoom, ZoomAroundAViewPoint) {
    ZoomedView v;
    v.layOut();
    // The window's top-left corner is the movie's: the halved view is
    // centred there, then moved inside the movie.
    SPOINT corner{0, 0};
    v.p.enter([&] { v.list->zoomBy(0x8000, &corner); });
    EXPECT_EQ(rectText(v.list->zoomRect), "0,4000,0,3000");
    // From there the window's far corner is the movie's middle.
    SPOINT far{400, 300};
    v.p.enter([&] { v.list->zoomBy(0x8000, &far); });
    EXPECT_EQ(rectText(v.list->zoomRect), "3000,5000,2250,3750");
}

TEST(ViewZoom, ModesResetAndFullView) {
    ZoomedView v;
    // Before the first view nothing happens.
    v.p.enter([&] { v.list->zoomBy(0x8000, nullptr); });
    EXPECT_EQ(rectText(v.list->zoomRect), "empty");
    // A zoom leaves the no-scale mode for show-all.
    v.layOut(kScaleNoScale | kAlignTop);
    v.p.enter([&] { v.list->zoomToRect(4000, 3000, 4000, 3000); });
    EXPECT_EQ(v.list->viewFlags, uint32_t(kScaleShowAll | kAlignTop));
    EXPECT_EQ(v.onScreen(2000, 1500), (SPOINT{0, 0}));
    v.p.enter([&] { v.list->resetZoom(); });
    EXPECT_EQ(rectText(v.list->zoomRect), "empty");
    EXPECT_EQ(v.onScreen(8000, 6000), (SPOINT{400, 300}));
    // The 100 percent view: the movie unscaled, in the no-scale mode ...
    v.p.enter([&] { v.list->zoomToRect(4000, 3000, 4000, 3000); });
    v.p.enter([&] { v.list->zoomToFullView(); });
    EXPECT_EQ(rectText(v.list->zoomRect), "empty");
    EXPECT_EQ(v.list->viewFlags & kScaleModeMask, uint32_t(kScaleNoScale));
    // ... or, with the switch, the whole view area at one pixel a pixel.
    v.layOut(kScaleShowAll | kFullViewIsViewArea);
    v.p.enter([&] { v.list->zoomToFullView(); });
    EXPECT_EQ(rectText(v.list->zoomRect), "0,8000,0,6000");
    EXPECT_EQ(v.list->viewFlags & kScaleModeMask, uint32_t(kScaleShowAll));
}

TEST(ViewZoom, TheMainTimelineStepsToAFrameAndStops) {
    ZoomedView v;
    SwfMovie* root = v.p.root();
    ASSERT_EQ(v.p.player->mainMovie(), root);
    v.p.enter([&] { play(*root, Timeline::PlayFromEnd::Stay); });
    v.p.enter([&] { gotoRootFrame(v.p.player, 2); });
    EXPECT_EQ(root->currentFrame, 2);
    EXPECT_FALSE(root->isPlaying());
    v.p.enter([&] { gotoRootFrame(v.p.player, root->currentFrame - 1); });
    EXPECT_EQ(root->currentFrame, 1);
    // A frame before the first goes to the first.
    v.p.enter([&] { gotoRootFrame(v.p.player, -1); });
    EXPECT_EQ(root->currentFrame, 0);
}

}  // namespace
}  // namespace tuvo
