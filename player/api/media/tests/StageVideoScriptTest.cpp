// StageVideo as script sees it: the stage's list of planes and the
// availability a new listener hears on the next frame, the checks of
// viewport, pan and zoom, and the rectangles a plane is handed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/media/StageVideoObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/stage/StageHost.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Puts the body in the constructor of Main, the class the movie text in run() names, so a test's
// statements run once, while the movie's document object is being built. What must happen later
// has to come from listeners the body adds.
std::string program(const std::string& body) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.media.*;\n  import zarvel.events.*;\n"
           "  import zarvel.geom.*;\n  import zarvel.errors.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public function Main() {\n" + body + "\n    }\n"
           "  }\n"
           "}\n";
}

// The trace of the movie's first `frames` frames, its stage offering `planes` video
// planes (-1: what the headless display offers).
Lines run(const std::string& body, int32_t planes, int32_t version = 20, int32_t frames = 2) {
    testing::MovieFile file(program(body), "movie width=100 height=80 rate=10 version=" + std::to_string(version) +
                                               " class=Main\nframe count=4\n");
    // EXPECT and not ASSERT, here and below: a fatal assertion returns without a value, which a
    // function returning Lines cannot do. A failed step is recorded and the run goes on.
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    DriverOptions options;
    options.target = file.moviePath;
    PlayerDriver driver(options);
    EXPECT_TRUE(driver.launch()) << driver.error();
    // The planes are set after launch, which makes the player, and before the movie is run until
    // ready. The constructor already reads stage.stageVideos, and "added 1" is expected from it,
    // so setting the count later would change that first line. With no player or no host the step
    // is passed over.
    if (StageHost* host = driver.player() ? driver.player()->mainStageHost() : nullptr)
        host->setOfferedStageVideoPlanes(planes);
    EXPECT_TRUE(driver.runUntilMovieReady());
    // The movie has four frames, so the default of two stays inside it; a test with a longer chain
    // of notices asks for more.
    driver.frames(frames);
    return driver.takeTrace();
}

// "added" is traced after the listener is registered, yet is expected first. That order shows that
// addEventListener does not dispatch the notice itself but leaves it for later.
const char kAvailability[] =
    "      stage.addEventListener('stageVideoAvailability', function(e:StageVideoAvailabilityEvent):void {\n"
    "        trace(e.type, e.availability, e.reason, e.driver, e.bubbles, stage.stageVideos.length);\n"
    "      });\n"
    "      trace('added', stage.stageVideos.length);\n";

TEST(StageVideoScript, AvailabilityReachesANewListenerOnTheNextFrame) {
    // The four runs differ only in plane count and version. Version 19 gives a null reason, 20
    // fills in the reason but still has a null driver, and 26 names the driver too. With no
    // planes, at version 20, the reason is userDisabled and not noError.
    EXPECT_EQ(run(kAvailability, -1), (Lines{"added 0", "stageVideoAvailability unavailable userDisabled null false 0"}));
    EXPECT_EQ(run(kAvailability, 1), (Lines{"added 1", "stageVideoAvailability available noError null false 1"}));
    // The headless stage is drawn in software: so the driver says.
    EXPECT_EQ(run(kAvailability, 2, 26), (Lines{"added 2", "stageVideoAvailability available noError software false 2"}));
    EXPECT_EQ(run(kAvailability, 1, 19), (Lines{"added 1", "stageVideoAvailability available null null false 1"}));
}

// A vsync availability listener hears on the next frame that the window
// offers no control over vertical sync; a listener added later hears it
// again although nothing changed.
TEST(StageVideoScript, VsyncAvailabilityReachesANewListenerOnTheNextFrame) {
    // The inner listener is empty: adding it is what calls for the second notice, which the first
    // listener counts. The heard == 1 guard keeps the chain finite, since otherwise each notice
    // would add a further listener. Four frames leave time for a third notice, which would show up
    // as an extra line.
    Lines trace = run("      var heard:int = 0;\n"
                      "      stage.addEventListener('vSyncStateChangeAvailability', function(e:VsyncStateChangeAvailabilityEvent):void {\n"
                      "        trace(e.type, e.available, e.bubbles, e.cancelable, stage.vsyncEnabled, ++heard);\n"
                      "        if (heard == 1) stage.addEventListener('vSyncStateChangeAvailability', function(e:Event):void {});\n"
                      "      });\n"
                      "      trace('added');\n",
                      -1, 20, 4);
    EXPECT_EQ(trace, (Lines{"added", "vSyncStateChangeAvailability false false false false 1",
                            "vSyncStateChangeAvailability false false false false 2"}));
}

// The notice comes from the stage, to the stage's own listeners (target
// phase), before the frame a new listener waits for; another object's
// listener of the type hears nothing.
TEST(StageVideoScript, VsyncAvailabilityIsTheStagesOwn) {
    Lines trace = run("      var self:Main = this;\n"
                      "      stage.addEventListener('vSyncStateChangeAvailability', function(e:Event):void {\n"
                      "        trace(e, e.target == self.stage, e.eventPhase);\n"
                      "      });\n"
                      "      addEventListener('vSyncStateChangeAvailability', function(e:Event):void { trace('clip', e); });\n"
                      "      addEventListener('enterFrame', function(e:Event):void { trace('frame'); });\n",
                      -1, 20, 2);
    // Comparing the whole trace also proves what is absent: a "clip" line would mean the notice
    // had reached the display object's listener as well.
    EXPECT_EQ(trace, (Lines{"[VsyncStateChangeAvailabilityEvent type=\"vSyncStateChangeAvailability\" bubbles=false "
                            "cancelable=false available=false] true 2",
                            "frame"}));
}

TEST(StageVideoScript, TheListIsKeptUntilThePlaneCountChanges) {
    // The plane count stays 1 throughout, so two reads must yield the identical vector and the
    // identical StageVideo. Strict equality matters: a fresh vector with equal contents would
    // fail.
    Lines trace = run("      var a:Vector.<StageVideo> = stage.stageVideos;\n"
                      "      trace(a === stage.stageVideos, a[0] === stage.stageVideos[0], a[0] is EventDispatcher);\n",
                      1);
    EXPECT_EQ(trace, (Lines{"true true true"}));
}

TEST(StageVideoScript, ViewportPanAndZoomAreChecked) {
    // Each attempt catches its own error, so one refused value does not end the constructor and
    // the later cases still run. The values are read back after the refusals to show that a
    // refused assignment leaves the last accepted one in place.
    Lines trace = run(
        "      var v:StageVideo = stage.stageVideos[0];\n"
        "      function attempt(what:String, f:Function):void {\n"
        "        try { f(); trace(what, 'ok'); } catch (e:Error) { trace(what, e.name, e.errorID); }\n"
        "      }\n"
        "      trace(v.viewPort, v.pan, v.zoom, v.depth, v.videoWidth, v.videoHeight);\n"
        "      attempt('null rect', function():void { v.viewPort = null; });\n"
        "      attempt('nan', function():void { v.viewPort = new Rectangle(NaN, 0, 1, 1); });\n"
        "      attempt('inf', function():void { v.viewPort = new Rectangle(0, 0, Infinity, 1); });\n"
        "      attempt('negative width', function():void { v.viewPort = new Rectangle(0, 0, -1, 1); });\n"
        "      attempt('zero width', function():void { v.viewPort = new Rectangle(3, 4, 0, 10); });\n"
        "      attempt('wide', function():void { v.viewPort = new Rectangle(0, 0, 8192, 10); });\n"
        "      attempt('mark', function():void { v.viewPort = new Rectangle(134217727, 0, 0, 0); });\n"
        "      trace(v.viewPort);\n"
        "      attempt('pan', function():void { v.pan = new Point(1, -1); });\n"
        "      attempt('pan out', function():void { v.pan = new Point(1.0001, 0); });\n"
        "      attempt('pan null', function():void { v.pan = null; });\n"
        "      attempt('zoom', function():void { v.zoom = new Point(16, 1); });\n"
        "      attempt('zoom out', function():void { v.zoom = new Point(0.5, 1); });\n"
        "      attempt('zoom nan', function():void { v.zoom = new Point(NaN, 1); });\n"
        "      attempt('zoom null', function():void { v.zoom = null; });\n"
        "      v.depth = -3;\n"
        "      trace(v.pan, v.zoom, v.depth);\n"
        "      var spaces:Vector.<String> = v.colorSpaces;\n"
        "      trace(spaces.length, spaces === v.colorSpaces);\n"
        "      v.attachNetStream(null);\n"
        "      try { v.attachCamera(null); trace('camera ok'); } catch (e:PermissionError) { trace('camera', e.errorID); }\n",
        1);
    // The viewport is still the one from "wide", though "mark" was refused after it. Pan accepts
    // both ends of -1 to 1 and refuses 1.0001; zoom accepts 1 and 16 and refuses 0.5. NaN gives
    // 2004, apart from the 2006 of a number out of range, and null is a TypeError.
    EXPECT_EQ(trace, (Lines{"(x=0, y=0, w=0, h=0) (x=0, y=0) (x=1, y=1) 0 0 0",
                            "null rect TypeError 2007",
                            "nan RangeError 2004",
                            "inf RangeError 2004",
                            "negative width RangeError 2004",
                            "zero width ok",
                            "wide ok",
                            "mark RangeError 2004",
                            "(x=0, y=0, w=8192, h=10)",
                            "pan ok",
                            "pan out RangeError 2006",
                            "pan null TypeError 2007",
                            "zoom ok",
                            "zoom out RangeError 2006",
                            "zoom nan RangeError 2004",
                            "zoom null TypeError 2007",
                            "(x=1, y=-1) (x=16, y=1) -3",
                            "0 true",
                            "camera 3800"}));
}

TEST(StageVideoScript, OlderContentGetsArgumentErrors) {
    // Caught as Error so that the trace can show which class was thrown. The number, 2006, is the
    // one version 20 gives for a pan out of range; only the class differs, RangeError there.
    Lines trace = run("      var v:StageVideo = stage.stageVideos[0];\n"
                      "      try { v.pan = new Point(2, 0); } catch (e:Error) { trace(e.name, e.errorID); }\n",
                      1, 12);
    EXPECT_EQ(trace, (Lines{"ArgumentError 2006"}));
}

struct PlaneCase {
    const char* name;
    SRECT pixels;
    // The clip rectangle counts only when this is true; otherwise the geometry gets a null pointer
    // and the case leaves clip empty.
    bool clipped;
    SRECT clip;
    bool nativePlane;
    double panX, panY, zoomX, zoomY;
    PlaneRect source;
};

class PlaneRectangles : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(PlaneRectangles, FollowZoomAndPan) {
    const PlaneCase& c = GetParam();
    // The geometry holds the address of the parameter's clip, which outlives the call. The video
    // is 640 by 360 in every case.
    PlaneGeometry g{c.pixels, c.clipped ? &c.clip : nullptr, 640, 360, c.nativePlane, c.panX, c.panY, c.zoomX, c.zoomY};
    PlaneRects r = computePlaneRects(g);
    EXPECT_EQ(r.source, c.source);
    // The destination is the full viewport in every case, even when a clip cuts it or misses it;
    // zoom, pan and clip show only in the source rectangle.
    EXPECT_EQ(r.destination, (PlaneRect{c.pixels.xmin, c.pixels.ymin, c.pixels.xmax - c.pixels.xmin,
                                        c.pixels.ymax - c.pixels.ymin}));
}

// Edges in the order xmin, xmax, ymin, ymax: 320 by 180 pixels, half the video each way.
const SRECT kView = {10, 330, 20, 200};
// The source size is the video's divided by the zoom, and pan moves it through the spare room, 0
// being the middle. In zoomedPannedBack the width is 640 / 4 = 160 at x 0, as pan -1 is the near
// end; the height is 360 / 2 = 180, and pan -0.5 takes y from 90 to 45. In softwareClippedInHalf
// the clip keeps 160 of 320 columns, so the zoomed width of 320 doubles to 640. A clip that misses
// the viewport leaves the source whole.
INSTANTIATE_TEST_SUITE_P(
    StageVideo, PlaneRectangles,
    ::testing::Values(PlaneCase{"whole", kView, false, {}, true, 0, 0, 1, 1, {0, 0, 640, 360}},
                      PlaneCase{"zoomed", kView, false, {}, true, 0, 0, 2, 2, {160, 90, 320, 180}},
                      PlaneCase{"zoomedPannedToTheEnd", kView, false, {}, true, 1, 1, 2, 2, {320, 180, 320, 180}},
                      PlaneCase{"zoomedPannedBack", kView, false, {}, true, -1, -0.5, 4, 2, {0, 45, 160, 180}},
                      // Drawn in software, a clipped viewport scales the part it takes.
                      PlaneCase{"softwareClippedInHalf", kView, true, {10, 170, 20, 200}, false, 0, 0, 2, 2,
                                {0, 90, 640, 180}},
                      PlaneCase{"softwareClippedAway", kView, true, {400, 500, 20, 200}, false, 0, 0, 1, 1,
                                {0, 0, 640, 360}}),
    [](const ::testing::TestParamInfo<PlaneCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo
