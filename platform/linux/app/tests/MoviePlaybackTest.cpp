// Movies in the headless shell: a movie compiled by moviec whose DoABC tag
// names a block compiled here plays on the virtual clock; its document
// class is constructed once, after the first frame; a document class that
// is not a Sprite fails the content with 2023.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

const char kProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() { trace('Main constructed'); }\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  public class Plain {\n"
    "    public function Plain() { trace('Plain constructed'); }\n"
    "  }\n"
    "}\n"
    // Traces every frame broadcast it hears, with the event's phase and
    // whether it names the document as target; a child made in the
    // constructor listens too, after it. On frame 2 the enterFrame
    // listener throws.
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.Event;\n"
    "  public class Frames extends Sprite {\n"
    "    private var frame:int = 1;\n"
    "    public function Frames() {\n"
    "      trace('constructed');\n"
    "      var self:Frames = this;\n"
    "      addEventListener(Event.ENTER_FRAME, function(e:Event):void {\n"
    "        trace('enterFrame ' + frame + ' ' + e.eventPhase + ' ' + (e.target == self));\n"
    "        if (frame == 2) throw new Error('enterFrame listener failed');\n"
    "      });\n"
    "      addEventListener(Event.FRAME_CONSTRUCTED, function(e:Event):void {\n"
    "        trace('frameConstructed ' + frame + ' ' + e.eventPhase + ' ' + (e.target == self));\n"
    "      });\n"
    "      addEventListener(Event.EXIT_FRAME, function(e:Event):void {\n"
    "        trace('exitFrame ' + frame);\n"
    "        frame++;\n"
    "      });\n"
    "      var child:Sprite = new Sprite();\n"
    "      child.addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace('child enterFrame'); });\n"
    "      addChild(child);\n"
    "    }\n"
    "  }\n"
    "}\n";

// The program's block and a movie file referring to it.
struct MovieFile : testing::MovieFile {
    explicit MovieFile(const std::string& description) : testing::MovieFile(kProgram, description) {}
};

TEST(MoviePlayback, TheDocumentClassIsConstructedOnceAndTheStageShowsTheBackground) {
    MovieFile file("movie width=40 height=30 rate=12 version=13 background=#336699 class=Main\n"
                   "frame\nframe\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    EXPECT_TRUE(driver.takeTrace().empty());
    driver.frames(3);
    EXPECT_EQ(driver.framesProcessed(), 3);
    EXPECT_EQ(driver.now(), 250u);  // 12 fps: frames at 84, 167 and 250 ms
    EXPECT_EQ(driver.takeTrace(), std::vector<std::string>{"Main constructed"});
    PixelFrame stage = driver.captureStage();
    EXPECT_EQ(stage.width, 40);
    EXPECT_EQ(stage.height, 30);
    ASSERT_FALSE(stage.pixels.empty());
    EXPECT_EQ(stage.pixels[0], 0xff336699u);
    EXPECT_EQ(driver.status(), kRunOk);
}

// The stage's picture is the display list painted in software: a shape
// placed on the root timeline shows at its place, in stage pixels.
TEST(MoviePlayback, TheStagePictureShowsPlacedShapes) {
    MovieFile file("movie width=40 height=30 rate=12 version=13 background=#336699\n"
                   "shape Red\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 10 V 8 H 0 Z\"\nend\n"
                   "frame\n  place Red depth=1 matrix=1,0,0,1,20,10\nframe\n");
    DriverOptions options;
    options.target = file.moviePath;
    PlayerDriver driver(options);
    ASSERT_TRUE(driver.launch()) << driver.error();
    ASSERT_TRUE(driver.runUntilMovieReady());
    driver.frames(1);
    PixelFrame stage = driver.captureStage();
    ASSERT_EQ(stage.width, 40);
    ASSERT_EQ(stage.height, 30);
    auto at = [&](int x, int y) { return stage.pixels[size_t(y) * 40 + size_t(x)]; };
    struct Probe {
        int x, y;
        uint32_t argb;
    } probes[] = {{20, 10, 0xffff0000u}, {29, 17, 0xffff0000u}, {25, 14, 0xffff0000u}, {19, 10, 0xff336699u},
                  {30, 10, 0xff336699u}, {20, 18, 0xff336699u}, {0, 0, 0xff336699u},  {39, 29, 0xff336699u}};
    for (const Probe& p : probes)
        EXPECT_EQ(at(p.x, p.y), p.argb) << p.x << "," << p.y;
}

TEST(MoviePlayback, ADocumentClassThatIsNoSpriteFailsTheContentWith2023) {
    MovieFile file("movie width=40 height=30 rate=12 version=13 class=Plain\nframe\nframe\n");
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    DriverOptions options;
    options.target = file.moviePath;
    PlayerDriver driver(options);
    EXPECT_FALSE(driver.launch());
    EXPECT_EQ(driver.status(), kRunBadInput);
    EXPECT_FALSE(driver.error().empty());
    std::string trace;
    for (const std::string& line : driver.takeTrace())
        trace += line + "\n";
    EXPECT_NE(trace.find("Error #2023"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Plain constructed"), std::string::npos) << trace;
}

// A movie newer than the application's newest SWF version is not played;
// the newest one is.
TEST(MoviePlayback, AMovieNewerThanTheApplicationAllowsIsRefused) {
    for (int version : {51, 52}) {
        MovieFile file("movie width=40 height=30 rate=12 version=" + std::to_string(version) + "\nframe\n");
        DriverOptions options;
        options.target = file.moviePath;
        PlayerDriver driver(options);
        if (version == 51) {
            EXPECT_TRUE(driver.launch()) << driver.error();
            continue;
        }
        EXPECT_FALSE(driver.launch());
        EXPECT_EQ(driver.status(), kRunBadInput);
        EXPECT_NE(driver.error().find("newer than 51"), std::string::npos) << driver.error();
    }
}

// The frame broadcasts in the order of a frame: enterFrame after the
// timelines advance, the new objects constructed, frameConstructed, the
// frame scripts, exitFrame. The document object is made in the first
// frame's queued work, so its first frame starts at frameConstructed.
TEST(MoviePlayback, FrameBroadcastsReachTheDocumentInFrameOrder) {
    MovieFile file("movie width=40 height=30 rate=24 version=13 class=Frames\n"
                   "frame\nframe\nframe\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(4);
    std::vector<std::string> lines = driver.takeTrace();
    // Frame 2's enterFrame listener threw: the error is reported (its text
    // and stack lines), the listeners after it and the rest of the frame run.
    std::vector<std::string> reported;
    std::vector<std::string> sequence;
    for (std::string& line : lines)
        (line.find("enterFrame listener failed") != std::string::npos || line.rfind("\tat ", 0) == 0 ? reported
                                                                                                       : sequence)
            .push_back(line);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported[0].rfind("Error: enterFrame listener failed", 0), 0u) << reported[0];
    EXPECT_EQ(sequence, (std::vector<std::string>{
                            "constructed",
                            "frameConstructed 1 2 true",
                            "exitFrame 1",
                            "enterFrame 2 2 true",
                            "child enterFrame",
                            "frameConstructed 2 2 true",
                            "exitFrame 2",
                            "enterFrame 3 2 true",
                            "child enterFrame",
                            "frameConstructed 3 2 true",
                            "exitFrame 3",
                            "enterFrame 4 2 true",
                            "child enterFrame",
                            "frameConstructed 4 2 true",
                            "exitFrame 4",
                        }));
    EXPECT_EQ(driver.status(), kRunScriptError);
}

// Two runs of one movie give the same trace and end at the same time.
TEST(MoviePlayback, TwoRunsTraceTheSameFrames) {
    MovieFile file("movie width=40 height=30 rate=30 version=13 class=Frames\nframe\nframe\n");
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    auto run = [&] {
        DriverOptions options;
        options.target = file.moviePath;
        PlayerDriver driver(options);
        EXPECT_TRUE(driver.launch()) << driver.error();
        EXPECT_TRUE(driver.runUntilMovieReady());
        driver.frames(5);
        std::vector<std::string> lines = driver.takeTrace();
        lines.push_back(std::to_string(driver.now()));
        return lines;
    };
    std::vector<std::string> first = run();
    EXPECT_GT(first.size(), 10u);
    EXPECT_EQ(run(), first);
}

TEST(MoviePlayback, BytesThatAreNoMovieAreRefused) {
    char path[] = "/tmp/tuvo_not_a_movie_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_EQ(::write(fd, "hello, this is text", 19), 19);
    ::close(fd);
    DriverOptions options;
    options.target = path;
    PlayerDriver driver(options);
    EXPECT_FALSE(driver.launch());
    EXPECT_FALSE(driver.error().empty());
    EXPECT_EQ(driver.status(), kRunBadInput);
    std::remove(path);
}

}  // namespace
}  // namespace tuvo
