// Camera as script sees it in the headless shell: the synthetic camera as
// the one device, the permission the launch's settings answer, the modes
// and settings the camera snaps, its frames on a Video (read back through
// BitmapData.draw of the Video) at the mode's rate on the virtual clock,
// drawToBitmapData and copyToByteArray, and activity.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/media/tests/PermittedMovieSupport.h"
#include "player/base/CStringHelpers.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/display/CameraRegistry.h"
#include "player/display/CoreCamera.h"
#include "player/display/PlatformCamera.h"
#include "player/display/SyntheticCamera.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/SettingsStore.h"
#include "player/sound/MicrophoneDeviceRegistry.h"
#include "player/sound/SyntheticMicrophoneInput.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Cameras are the process's: each movie starts with fresh ones.
std::string freshCameras(std::string source, std::unique_ptr<CameraEnumerator> enumerator = nullptr) {
    CameraRegistry::instance().clear();
    if (enumerator)
        CameraRegistry::instance().setEnumerator(std::move(enumerator));
    return source;
}

class CameraMovie : public testing::PermittedMovie {
public:
    CameraMovie(const std::string& body, const std::string& members = "",
                std::unique_ptr<CameraEnumerator> enumerator = nullptr)
        : PermittedMovie(freshCameras("package {\n"
                                      "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.errors.*;\n"
                                      "  import zarvel.media.*;\n  import zarvel.utils.*;\n  import zarvel.geom.*;\n"
                                      "  public class Main extends MovieClip {\n"
                                      "    public var cam:Camera;\n" +
                                      members +
                                      // The frame number the synthetic camera writes in its
                                      // top row: 16 squares of 8 pixels, most significant first.
                                      "    public function counter(b:BitmapData):int {\n"
                                      "      var n:int = 0;\n"
                                      "      for (var i:int = 0; i < 16; ++i) n = n * 2 + ((b.getPixel(i * 8 + 4, 4) & 0xff) > 128 ? 1 : 0);\n"
                                      "      return n;\n"
                                      "    }\n"
                                      // What a Video shows (drawn) and the camera's own frame.
                                      "    public function pictures(v:Video, c:Camera):Array {\n"
                                      "      var shown:BitmapData = new BitmapData(v.width, v.height, false, 0);\n"
                                      "      shown.draw(v);\n"
                                      "      var own:BitmapData = new BitmapData(v.width, v.height, false, 0);\n"
                                      "      c.drawToBitmapData(own);\n"
                                      "      return [shown, own];\n"
                                      "    }\n"
                                      "    public function Main() {\n" +
                                      body +
                                      "\n    }\n"
                                      "  }\n"
                                      "}\n",
                                      std::move(enumerator)),
                         "movie width=320 height=240 rate=30 version=30 class=Main\nframe count=2\n", "camera=granted") {}
};

// Asks for the permission; `then` runs once it is granted.
std::string cameraGranted(const std::string& then) {
    return "      var c:Camera = Camera.getCamera();\n"
           "      cam = c;\n"
           "      c.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
           "        trace('permission', e.status);\n" +
           then +
           "      });\n"
           "      c.requestPermission();\n";
}

TEST(CameraScript, TheSyntheticCameraIsTheOneCamera) {
    CameraMovie movie(
        "      trace(Camera.isSupported, Camera.names.length, Camera.names[0], Camera.permissionStatus);\n"
        "      trace(Camera.getCamera('5'), Camera.getCamera('0') != null);\n"
        "      var a:Camera = Camera.getCamera();\n"
        "      var b:Camera = Camera.getCamera();\n"
        "      trace(a != null, a != b, a.index, a.muted);\n"
        "      try { trace(a.width); } catch (e:PermissionError) { trace(e.errorID, e.message); }\n"
        "      try { a.setMode(320, 240, 15); } catch (e:PermissionError) { trace(e.errorID); }\n"
        "      try { new Video().attachCamera(a); } catch (e:PermissionError) { trace('attach', e.errorID); }\n"
        "      trace(CameraPosition.FRONT, CameraPosition.BACK, CameraPosition.UNKNOWN);\n");
    EXPECT_EQ(movie.start(), (Lines{"true 1 Synthetic camera unknown", "null true", "true true 0 false",
                                    "3800 Error #3800", "3800", "attach 3800",
                                    "front back unknown"}));
}

// Devices that go between two scans: the second listing of the cameras
// drops the first one, and from then on the microphones lose their first
// input too.
bool gSecondScan = false;

class ShrinkingCameras final : public CameraEnumerator {
public:
    std::vector<std::unique_ptr<PlatformCamera>> enumerate() override {
        std::vector<std::unique_ptr<PlatformCamera>> out;
        if (listings_++ == 0)
            out.push_back(std::make_unique<SyntheticCamera>());
        else
            gSecondScan = true;
        out.push_back(std::make_unique<SyntheticCamera>());
        return out;
    }

private:
    int32_t listings_ = 0;
};

class ShrinkingMicrophones final : public MicrophoneEnumerator {
public:
    int32_t count() override { return gSecondScan ? 1 : 2; }
    int32_t defaultIndex() override { return 0; }
    std::string name(int32_t index) override { return gSecondScan || index == 1 ? "Right" : "Left"; }
    std::unique_ptr<MicrophoneInput> makeInput(int32_t) override {
        return std::make_unique<SyntheticMicrophoneInput>(440, 8000, true);
    }
};

// Camera._scanHardware lists the cameras and then the microphones again: a
// microphone whose input moved keeps its device under the new index.
TEST(CameraScript, ScanningTheHardwareListsCamerasAndMicrophonesAgain) {
    gSecondScan = false;
    MicrophoneDeviceRegistry::instance().clear();
    MicrophoneDeviceRegistry::instance().setEnumerator(std::make_unique<ShrinkingMicrophones>());
    {
        CameraMovie movie("      var m:Microphone = Microphone.getMicrophone(1);\n"
                          "      trace(Camera.names.length, Microphone.names, m.name);\n"
                          "      Camera._scanHardware();\n"
                          "      trace(Camera.names.length, m.name, Camera.getCamera('1'));\n",
                          "", std::make_unique<ShrinkingCameras>());
        EXPECT_EQ(movie.start(), (Lines{"2 Left,Right Right", "1 Right null"}));
    }
    // The next movies have the synthetic microphone again.
    MicrophoneDeviceRegistry::instance().clear();
}

TEST(CameraScript, ModesAndSettingsSnapOnceGranted) {
    CameraMovie movie(cameraGranted("        trace(c.width, c.height, c.fps, c.bandwidth, c.quality, c.name, c.position);\n"
                              "        c.setMode(320, 240, 15); trace(c.width, c.height, c.fps);\n"
                              "        c.setMode(640, 360, 30); trace(c.width, c.height, c.fps);\n"
                              "        c.setMode(1280, 720, 30, false); trace(c.width, c.height, c.fps);\n"
                              "        c.setQuality(-5, 50); trace(c.bandwidth, c.quality);\n"
                              "        c.setMotionLevel(150, -1); trace(c.motionLevel, c.motionTimeout);\n"
                              "        c.setKeyFrameInterval(0); c.setLoopback(true); trace(c.keyFrameInterval, c.loopback);\n"
                              "        try { c.drawToBitmapData(null); } catch (e:TypeError) { trace(e.errorID); }\n"));
    EXPECT_EQ(movie.start(), Lines{});
    EXPECT_EQ(movie.advance(40), (Lines{"permission granted", "160 120 15 16384 0 Synthetic camera unknown",
                                        "320 240 15", "640 360 30", "640 360 30", "0 50", "100 2000", "1 true",
                                        "2007"}));
}

// Attached to a Video, the camera captures at the mode's rate: the Video
// shows each new frame (BitmapData.draw of the Video reads its counter),
// and drawToBitmapData reads the same frame.
TEST(CameraScript, AVideoShowsEachNewFrame) {
    CameraMovie movie(cameraGranted("        c.setMode(160, 120, 15);\n"
                              "        video.attachCamera(c);\n"
                              "        addChild(video);\n"
                              "        addEventListener('enterFrame', function(e:Event):void {\n"
                              "          var p:Array = pictures(video, c);\n"
                              "          var n:int = counter(p[0]);\n"
                              "          if (n != last) { last = n; ++changes; }\n"
                              "          if (counter(p[1]) != n) trace('differs', counter(p[1]), n);\n"
                              "          if (++frames == 60) trace('changes', changes, video.videoWidth, video.videoHeight);\n"
                              "        });\n"),
                      "    public var video:Video = new Video(160, 120);\n"
                      "    public var last:int = -1, changes:int = 0, frames:int = 0;\n");
    movie.start();
    EXPECT_EQ(movie.advance(40), (Lines{"permission granted"}));
    // 60 frames of the movie at 30 a second: two seconds of the camera's 15.
    Lines trace = movie.advance(2100);
    ASSERT_EQ(trace.size(), 1u) << ::testing::PrintToString(trace);
    int changes = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(trace[0].c_str(), "changes %d %d %d", &changes, &width, &height), 3) << trace[0];
    EXPECT_NEAR(changes, 30, 1);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);
}

// Each frame shown is announced by "videoFrame". With loopback on the Video
// shows the frame after the Sorenson codec (the counter survives, the
// pixels are not the captured ones); with it off, the captured pixels.
TEST(CameraScript, LoopbackShowsTheEncodedFrameAndEachFrameIsAnnounced) {
    CameraMovie movie(cameraGranted("        c.setMode(160, 120, 15);\n"
                              "        c.setQuality(0, 80);\n"
                              "        c.setLoopback(true);\n"
                              "        c.addEventListener('videoFrame', function(e:Event):void { ++announced; });\n"
                              "        video.attachCamera(c);\n"
                              "        addChild(video);\n"
                              "        addEventListener('enterFrame', function(e:Event):void {\n"
                              "          var p:Array = pictures(video, c);\n"
                              "          if (counter(p[1]) != counter(p[0])) ++misread;\n"
                              "          if (p[0].compare(p[1]) is BitmapData) ++differing;\n"
                              "          if (++frames % 60 == 0) {\n"
                              "            trace(c.loopback, 'announced', announced, 'differing', differing, 'misread', misread);\n"
                              "            announced = differing = misread = 0;\n"
                              "            c.setLoopback(false);\n"
                              "          }\n"
                              "        });\n"),
                      "    public var video:Video = new Video(160, 120);\n"
                      "    public var announced:int = 0, differing:int = 0, misread:int = 0, frames:int = 0;\n");
    movie.start();
    EXPECT_EQ(movie.advance(40), (Lines{"permission granted"}));
    // 60 frames of the movie at 30 a second, twice: two seconds of the
    // camera's 15 each.
    Lines trace = movie.advance(4100);
    ASSERT_EQ(trace.size(), 2u) << ::testing::PrintToString(trace);
    for (size_t i = 0; i < 2; ++i) {
        char loopback[8] = {};
        int announced = 0, differing = -1, misread = -1;
        ASSERT_EQ(std::sscanf(trace[i].c_str(), "%7s announced %d differing %d misread %d", loopback, &announced,
                              &differing, &misread),
                  4)
            << trace[i];
        EXPECT_STREQ(loopback, i == 0 ? "true" : "false");
        EXPECT_NEAR(announced, 30, 1) << trace[i];
        // Of the 60 pictures looked at: with loopback every one differs
        // from the capture; without, only the one or two shown before the
        // next frame came.
        if (i == 0)
            EXPECT_EQ(differing, 60) << trace[i];
        else
            EXPECT_LE(differing, 2) << trace[i];
        EXPECT_EQ(misread, 0) << trace[i];
    }
}

TEST(CameraScript, FramesComeAtTheModesRateAndCopyOut) {
    CameraMovie movie(cameraGranted("        c.setMode(160, 120, 15);\n"
                              "        video.attachCamera(c);\n"
                              "        var t:Timer = new Timer(1000, 2);\n"
                              "        var before:int = -1;\n"
                              "        t.addEventListener('timer', function(e:TimerEvent):void {\n"
                              "          var own:BitmapData = new BitmapData(160, 120, false, 0);\n"
                              "          c.drawToBitmapData(own);\n"
                              "          var n:int = counter(own);\n"
                              "          if (before >= 0) trace('frames', n - before, Math.round(c.currentFPS));\n"
                              "          before = n;\n"
                              "          var bytes:ByteArray = new ByteArray();\n"
                              "          bytes.position = 3;\n"
                              "          c.copyToByteArray(new Rectangle(-10, -10, 20, 20), bytes);\n"
                              "          c.copyToByteArray(new Rectangle(200, 0, 10, 10), bytes);\n"
                              "          bytes.position = 3;\n"
                              "          trace('bytes', bytes.length, (bytes.readUnsignedInt() & 0xffffff).toString(16));\n"
                              "        });\n"
                              "        t.start();\n"),
                      "    public var video:Video = new Video(160, 120);\n");
    movie.start();
    Lines seen = movie.advance(2100);
    ASSERT_EQ(seen.size(), 4u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[0], "permission granted");
    // 10 x 10 pixels from (0, 0), after 3 bytes: the counter's first
    // square (bit 15, clear) is black.
    EXPECT_EQ(seen[1], "bytes 403 0");
    int frames = 0, fps = 0;
    ASSERT_EQ(std::sscanf(seen[2].c_str(), "frames %d %d", &frames, &fps), 2) << seen[2];
    // The device captures at its format's 30 a second (its counter counts
    // them); the camera paces them to the mode's 15.
    EXPECT_NEAR(frames, 30, 2);
    EXPECT_EQ(fps, 15);
}

// A camera whose picture (the synthetic camera's bars, at 30 frames a
// second) stands still for the first second, moves for the next, and
// stands still again.
class StillThenMovingCamera final : public PlatformCamera {
public:
    explicit StillThenMovingCamera(std::string name = "Still then moving") : name_(std::move(name)) {}
    std::string displayName() const override { return name_; }
    std::vector<CaptureFormat> formats(const CaptureRequest&) override { return {{160, 120, 30}}; }
    bool open(const CaptureFormat&, int32_t width, int32_t height) override { return width == 160 && height == 120; }
    void close() override {}
    bool start(CoreCamera* camera) override {
        camera_ = camera;
        frames_ = 0;
        dueMs_ = -1;
        return true;
    }
    void stop() override { camera_ = nullptr; }
    void poll(uint64_t nowMs) override {
        if (!camera_)
            return;
        if (dueMs_ < 0)
            dueMs_ = double(nowMs);
        for (; dueMs_ <= double(nowMs); dueMs_ += 1000.0 / 30) {
            ++frames_;
            camera_->onFrameAvailable(nowMs, false);
        }
    }
    bool copyFrame(uint32_t* pixels, int32_t width, int32_t height) override {
        if (frames_ == 0)
            return false;
        uint32_t n = frames_ < 30 ? 0 : frames_ < 60 ? frames_ - 30 : 30;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] = SyntheticCamera::patternPixel(n, x, y, width);
        return true;
    }

private:
    std::string name_;
    CoreCamera* camera_ = nullptr;
    uint32_t frames_ = 0;
    double dueMs_ = -1;
};

// Cameras of these display names (the first one when none is given).
class StillThenMovingCameras final : public CameraEnumerator {
public:
    explicit StillThenMovingCameras(std::vector<std::string> names = {"Still then moving"}) : names_(std::move(names)) {}
    std::vector<std::unique_ptr<PlatformCamera>> enumerate() override {
        std::vector<std::unique_ptr<PlatformCamera>> list;
        for (const std::string& n : names_)
            list.push_back(std::make_unique<StillThenMovingCamera>(n));
        return list;
    }

private:
    std::vector<std::string> names_;
};

// Activity follows the encoder's motion value: full for the first frame
// (which has no motion value yet), low while the picture stands still
// (inactive once the motion time-out passed), above the motion level
// while it moves, and inactive again the time-out after it stopped.
TEST(CameraScript, ActivityFollowsTheEncodersMotion) {
    CameraMovie movie(cameraGranted("        c.setMode(160, 120, 15);\n"
                                    "        c.setMotionLevel(50, 200);\n"
                                    "        video.attachCamera(c);\n"
                                    "        c.addEventListener('activity', function(e:ActivityEvent):void {\n"
                                    "          trace('activity', e.activating, e.activating == (c.activityLevel >= 50));\n"
                                    "        });\n"),
                      "    public var video:Video = new Video(160, 120);\n",
                      std::make_unique<StillThenMovingCameras>());
    movie.start();
    EXPECT_EQ(movie.advance(40), (Lines{"permission granted", "activity true true"}));
    EXPECT_EQ(movie.advance(960), (Lines{"activity false true"}));
    EXPECT_EQ(movie.advance(500), (Lines{"activity true true"}));
    EXPECT_EQ(movie.advance(500), Lines{});
    EXPECT_EQ(movie.advance(500), (Lines{"activity false true"}));
    EXPECT_EQ(movie.advance(500), Lines{});
}

// The default camera follows the stored "defaultcamera" display name;
// without one it is the first that is no capture driver's stand-in, and its
// name is stored.
struct DefaultCameraCase {
    const char* name;
    const char* stored;  // before the movie
    int32_t index;       // the default camera's
    const char* after;   // stored after it
};

class DefaultCamera : public ::testing::TestWithParam<DefaultCameraCase> {};

TEST_P(DefaultCamera, FollowsTheStoredSetting) {
    const DefaultCameraCase& c = GetParam();
    std::string source = freshCameras(
        "package {\n  import zarvel.display.*;\n  import zarvel.media.*;\n"
        "  public class Main extends MovieClip {\n"
        "    public function Main() { trace(Camera.getCamera().index, Camera.names); }\n"
        "  }\n}\n",
        std::make_unique<StillThenMovingCameras>(std::vector<std::string>{"VFW Capture", "Back", "Front"}));
    testing::MovieFile file(source, "movie width=20 height=20 rate=30 version=30 class=Main\nframe count=2\n");
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    DriverOptions options;
    options.target = file.moviePath;
    PlayerDriver driver(options);
    ASSERT_TRUE(driver.launch()) << driver.error();
    enterPlayer(driver.player(),
                [&] { driver.player()->raz1()->settingsStore()->setString("defaultcamera", c.stored, 30); });
    ASSERT_TRUE(driver.runUntilMovieReady());
    driver.frames(1);
    EXPECT_EQ(driver.takeTrace(), (Lines{std::to_string(c.index) + " VFW Capture,Back,Front"}));
    std::string after;
    enterPlayer(driver.player(), [&] {
        OwnedCString text(driver.player()->raz1()->settingsStore()->getString("defaultcamera"));
        after = text ? text.get() : "";
    });
    EXPECT_EQ(after, c.after);
}

INSTANTIATE_TEST_SUITE_P(Settings, DefaultCamera,
                         ::testing::Values(DefaultCameraCase{"None", "", 1, "Back"},
                                           DefaultCameraCase{"Named", "Front", 2, "Front"},
                                           DefaultCameraCase{"Stand-in", "VFW Capture", 0, "VFW Capture"},
                                           DefaultCameraCase{"Missing", "Side", 0, "Side"}),
                         [](const ::testing::TestParamInfo<DefaultCameraCase>& info) {
                             std::string n = info.param.name;
                             std::erase(n, '-');
                             return n;
                         });

}  // namespace
}  // namespace tuvo
