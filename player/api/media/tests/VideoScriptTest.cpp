// The Video class's sizes, its definition's flags and what it shows with
// nothing attached, and the rules of the script-only video classes: the
// publishing settings' limits and the H.264 profile and level check.
#include <gtest/gtest.h>

#include "player/api/media/tests/SoundScriptSupport.h"

namespace tuvo {
namespace {

using testing::Lines;

TEST(VideoScript, VideoSizesAndFlags) {
    // The catch clauses name the exact error class, so an error of another class would end the
    // constructor and the lines after it would be missing from the trace.
    Lines trace = testing::runSoundScript(
        "      var v:Video = new Video();\n"
        "      trace('default', v.width, v.height, v.videoWidth, v.videoHeight, v.deblocking, v.smoothing);\n"
        "      var w:Video = new Video(640, 0);\n"
        "      trace('one side', w.width, w.height);\n"
        "      var s:Video = new Video(176, 144);\n"
        "      trace('sized', s.width, s.height);\n"
        "      s.deblocking = 9; trace('deblocking', s.deblocking);\n"
        "      s.deblocking = -3; trace('deblocking', s.deblocking);\n"
        "      s.deblocking = 5; s.smoothing = true; trace('flags', s.deblocking, s.smoothing);\n"
        "      s.smoothing = false; trace('flags', s.deblocking, s.smoothing);\n"
        "      try { new Video(200000000, 2); } catch (e:RangeError) { trace('size', e.errorID); }\n"
        "      s.attachNetStream(null); s.clear();\n"
        "      try { s.attachCamera(null); } catch (e:PermissionError) { trace('camera', e.errorID); }\n"
        "      addChild(s); trace('detached', s.videoWidth, s.videoHeight, s.width);\n",
        "", 100);
    // A height of 0 discards the given width of 640 too, and the pair falls back to 320 by 240.
    // Deblocking is held to 0 through 7: 9 gives 7 and -3 gives 0. Switching smoothing off leaves
    // the deblocking of 5 alone, so the two settings must not overwrite each other. With no
    // picture videoWidth and videoHeight are 0, whatever size the Video was made with.
    EXPECT_EQ(trace, (Lines{"default 320 240 0 0 0 false", "one side 320 240", "sized 176 144", "deblocking 7",
                            "deblocking 0", "flags 5 true", "flags 5 false", "size 2006", "camera 3800",
                            "detached 0 0 176"}));
}

// Content of SWF 9 and before gives all its Videos one definition, made
// with the first one's size: a second Video has that size and shares the
// flags. From SWF 10 each Video has its own.
TEST(VideoScript, OldContentSharesOneVideoDefinition) {
    // Each Video is written through one variable and read through the other. The last line makes
    // one more Video without arguments, to see whether it gets the default 320 or the first one's
    // 176.
    const std::string body =
        "      var a:Video = new Video(176, 144);\n"
        "      var b:Video = new Video(640, 480);\n"
        "      a.deblocking = 3; a.smoothing = true;\n"
        "      trace(b.width, b.height, b.deblocking, b.smoothing);\n"
        "      b.deblocking = 6; trace(a.deblocking, new Video().width);\n";
    struct Case {
        const char* movie;
        Lines trace;
    };
    // The two movies differ in their version alone. At 9, b asks for 640 by 480 but reads 176 by
    // 144 with a's flags, and setting b to 6 changes a. At 10, b keeps its own size and flags and
    // a stays at 3.
    const Case cases[] = {
        {"movie width=20 height=20 rate=10 version=9 class=Main\nframe count=40\n", {"176 144 3 true", "6 176"}},
        {"movie width=20 height=20 rate=10 version=10 class=Main\nframe count=40\n", {"640 480 0 false", "3 320"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testing::runSoundScript(body, "", 100, nullptr, "", c.movie), c.trace) << c.movie;
}

TEST(VideoScript, ConstantClassesHoldTheirStrings) {
    Lines trace = testing::runSoundScript(
        "      trace(VideoCodec.H264AVC, VideoCodec.SORENSON, VideoCodec.VP6);\n"
        "      trace(H264Profile.BASELINE, H264Profile.MAIN, H264Level.LEVEL_1B, H264Level.LEVEL_5_1);\n"
        "      trace(StageVideoAvailability.AVAILABLE, StageVideoAvailability.UNAVAILABLE);\n"
        "      trace(StageVideoAvailabilityReason.WMODE_INCOMPATIBLE, StageVideoAvailabilityReason.DRIVER_TOO_OLD);\n"
        "      trace(VideoStatus.UNAVAILABLE, VideoStatus.SOFTWARE, VideoStatus.ACCELERATED);\n",
        "", 100);
    // Script compares against these strings, so their spelling counts: H264Avc is in mixed case
    // unlike its constant's name, and the levels are written 1b and 5.1.
    EXPECT_EQ(trace, (Lines{"H264Avc Sorenson VP6", "baseline main 1b 5.1", "available unavailable",
                            "wModeIncompatible driverTooOld", "unavailable software accelerated"}));
}

TEST(VideoScript, StreamSettingsKeepTheirLimits) {
    // A setting that has not been given reads -1, and setMode(-1, -1, -1) brings that state back,
    // so -1 has to escape the limits that other negative values meet.
    Lines trace = testing::runSoundScript(
        "      var v:VideoStreamSettings = new VideoStreamSettings();\n"
        "      trace('new', v.width, v.height, v.fps, v.bandwidth, v.quality, v.keyFrameInterval, v.codec);\n"
        "      v.setMode(4000, 0, 90); trace('mode', v.width, v.height, v.fps);\n"
        "      v.setMode(-1, -1, -1); trace('mode', v.width, v.height, v.fps);\n"
        "      v.setMode(-7, 300, NaN); trace('mode', v.width, v.height, v.fps);\n"
        "      v.setKeyFrameInterval(0); trace('key', v.keyFrameInterval);\n"
        "      v.setKeyFrameInterval(900); trace('key', v.keyFrameInterval);\n"
        "      v.setQuality(-5, 150); trace('quality', v.bandwidth, v.quality);\n"
        "      var h:H264VideoStreamSettings = new H264VideoStreamSettings();\n"
        "      trace('h264', h.codec, h.profile, h.level, h.width);\n"
        "      h.setProfileLevel('main', '4.1'); trace('set', h.profile, h.level);\n"
        "      h.setProfileLevel('MAIN', '1B'); trace('set', h.profile, h.level);\n"
        "      try { h.setProfileLevel('high', '4.1'); } catch (e:ArgumentError) { trace('profile', e.errorID); }\n"
        "      try { h.setProfileLevel('main', '6'); } catch (e:ArgumentError) { trace('level', e.errorID); }\n"
        "      try { h.setProfileLevel('main', '5.1 '); } catch (e:ArgumentError) { trace('level', e.errorID); }\n"
        "      try { h.setProfileLevel(null, '1'); } catch (e:TypeError) { trace('null', e.errorID); }\n"
        "      trace('kept', h.profile, h.level);\n",
        "", 100);
    // The width stops at 1920, the frame rate at 60 and the key frame interval at 1 and 300. A
    // height of 0 and a width of -7 both become 1, and a NaN rate becomes 0. Profile and level
    // match without regard to case but are kept as written, and a trailing space is enough to
    // refuse a level. In the call with 'main' and '6' the profile is valid, yet MAIN remains at
    // the end: both are checked before either is stored.
    EXPECT_EQ(trace, (Lines{"new -1 -1 -1 -1 -1 -1 Sorenson", "mode 1920 1 60", "mode -1 -1 -1", "mode 1 300 0",
                            "key 1", "key 300", "quality 0 100", "h264 H264Avc baseline 2.1 -1", "set main 4.1",
                            "set MAIN 1B", "profile 2008", "level 2008", "level 2008", "null 1009",
                            "kept MAIN 1B"}));
}

}  // namespace
}  // namespace tuvo
