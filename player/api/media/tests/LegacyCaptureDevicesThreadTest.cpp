// The legacy Camera and Microphone objects as legacy content sees them in
// the headless shell (the synthetic tone and the synthetic camera as the
// devices): the class library's Camera and Microphone classes are defined
// as the content's own library would (ASnative functions on their
// prototypes), and the calls run as the root movie's version 8 code would.
// The microphone's capture thread and the camera's frames run on the
// virtual clock; the player's ticks are the lists' services.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/port/PlatformClock.h"
#include "player/api/display/tests/LegacyVideoClipSupport.h"
#include "player/api/media/CameraList.h"
#include "player/api/media/CoreMicrophone.h"
#include "player/api/media/MicrophoneList.h"
#include "player/base/CStringHelpers.h"
#include "player/display/CameraRegistry.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/legacy/WideString.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/Timeline.h"
#include "player/sound/MicrophoneDevice.h"
#include "player/sound/MicrophoneDeviceRegistry.h"

namespace tuvo {
namespace {

using Methods = std::vector<std::pair<const char*, uint32_t>>;

// A minimal version 8 movie to give the player a root timeline. The tests address the root clip
// only; the box is not used by them.
const char kMovie[] = "movie width=40 height=40 version=8\n"
                      "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 4 V 4 H 0 Z\"\nend\n"
                      "place Box depth=1 name=b\n";

// What the "onActivity" handlers heard, in order.
std::vector<std::string>& heard() {
    // The list is static because the native handler below gets only the call and has no way to
    // reach the fixture. It therefore outlives each test, and SetUp has to empty it.
    static std::vector<std::string> lines;
    return lines;
}

void onActivity(Raz1NativeCall& call) {
    Raz1Object* self = call.thisValue.object();
    std::string who = self && self->kind() == kRaz1KindCamera ? "camera" : "microphone";
    heard().push_back(who + (call.arg(0).isBoolean() ? (call.arg(0).booleanValue() ? " true" : " false") : " ?"));
}

// Runs each test on a fresh player with a virtual clock. A test defines the class it needs inside
// inMovie, calls it as script code would, and moves time on with frames() outside inMovie, because
// frames() enters the player itself.
class LegacyCaptureDevicesThread : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock goes in before the player is made, so that the player has virtual time from
        // its first moment.
        setPlatformClock(&clock);
        // Devices are the process's: each test starts with fresh ones.
        MicrophoneDeviceRegistry::instance().clear();
        CameraRegistry::instance().clear();
        heard().clear();
        p = std::make_unique<test::MoviePlayer>();
        player = p->player;
        p->useLegacyContext(8);
        p->load(test::compileDescription(kMovie));
    }
    void TearDown() override {
        // The player goes while the virtual clock is still installed. Only then is the clock taken
        // out, since it is a member of this fixture and the platform must not keep a pointer to
        // it.
        p.reset();
        setPlatformClock(nullptr);
    }
    template <class Work>
    void inMovie(Work&& work) {
        // Enters the player and makes the root the target of version 8 code while work runs. An
        // ASSERT inside work leaves only that lambda; the test continues after inMovie.
        p->enter([&] {
            TargetScope running(player, p->root(), 8);
            work();
        });
    }
    // The class library's class: a constructor whose prototype holds the
    // methods and which holds the statics, all ASnative functions.
    void defineClass(const char* name, uint32_t cls, const Methods& methods, const Methods& statics) {
        // createLegacyClass returns the constructor and hands back its prototype through this
        // pointer. Methods go on the prototype for the instances to share, and statics go on the
        // constructor itself.
        Raz1Object* proto = nullptr;
        Raz1Object* c = player->raz1()->createLegacyClass(&raz1DispatchEmptyClass, 0, &proto);
        auto add = [&](Raz1Object* holder, const Methods& list) {
            for (const auto& [method, id] : list) {
                Raz1Value f;
                // A native function is found by the pair of class number and id: id 0 is
                // setSilenceLevel under 2104 but setMode under 2102.
                player->raz1()->makeNativeFunction(cls, id, Raz1PlayerState::NativeFunctionKind::Plain, &f);
                // The functions are marked as not enumerable, so a for..in loop over an instance
                // does not list them.
                holder->setMemberByName(method, f, kRaz1DontEnum);
            }
        };
        add(proto, methods);
        add(c, statics);
        // get() below finds the class by this global name, so a test has to define the class
        // before asking for a device.
        player->raz1()->currentGlobalObject()->setMemberByName(name, Raz1Value::fromObject(c), 0);
    }
    void defineMicrophone() {
        // The ids 0 to 6 are instance methods and 200 is the static get. The list of device names
        // is id 201, which the tests call directly.
        defineClass("Microphone", 2104,
                    {{"setSilenceLevel", 0}, {"setRate", 1}, {"setGain", 2}, {"setUseEchoSuppression", 3},
                     {"setCodec", 4}, {"setFramesPerPacket", 5}, {"setEncodeQuality", 6}},
                    {{"get", 200}});
    }
    void defineCamera() {
        defineClass("Camera", 2102,
                    {{"setMode", 0}, {"setQuality", 1}, {"setKeyFrameInterval", 2}, {"setMotionLevel", 3},
                     {"setLoopback", 4}},
                    {{"get", 200}});
    }
    // Class.get(args) as content calls it.
    Raz1Value get(const char* className, std::vector<Raz1Value> args) {
        // The class is looked up by name and passed as this, as in Microphone.get(0). An empty
        // args stands for a call without arguments, which the tests keep apart from one with
        // undefined.
        Raz1Value cls, f;
        player->raz1()->getMemberByName(player->raz1()->currentGlobalObject(), className, &cls, 0, nullptr);
        player->raz1()->getMemberByName(cls.object(), "get", &f, 0, nullptr);
        return player->raz1()->callMethod(f.object(), cls, int32_t(args.size()), args.data());
    }
    void call(Raz1Value self, const char* method, std::vector<Raz1Value> args) {
        Raz1Value ignored;
        // Fails when the method cannot be called, and names it. The return value is dropped: the
        // tests judge a setter by reading the properties afterwards.
        ASSERT_TRUE(player->raz1()->callMethodByName(self.object(), player->raz1()->newString(method),
                                                     int32_t(args.size()), args.data(), &ignored))
            << method;
    }
    // A property read as text ("undefined", numbers and booleans as
    // legacy code shows them).
    std::string read(Raz1Value self, const char* property) {
        Raz1Value v;
        if (!player->raz1()->getMemberByName(self.object(), property, &v, 0, nullptr))
            return "<none>";
        OwnedCString text(player->raz1()->toCString(v));
        return text.get();
    }
    std::string readAll(Raz1Value self, const std::vector<const char*>& properties) {
        std::string out;
        for (const char* name : properties)
            out += (out.empty() ? "" : " ") + read(self, name);
        return out;
    }
    static std::string text(Raz1Value v) {
        // Unlike read(), this does not convert: a value that is not a string shows up as such.
        WideString* w = v.string();
        if (!w)
            return "<not a string>";
        OwnedCString utf8(w->toUtf8Copy());
        return utf8.get();
    }
    Raz1Value n(double x) { return player->raz1()->newNumber(x); }
    Raz1Value s(const char* t) { return player->raz1()->newString(t); }
    Raz1Value rootClip() {
        Raz1Object* o = static_cast<Timeline*>(p->root()->node->timeline)->raz1Object();
        return Raz1Value::fromClip(o->targetRef());
    }
    // The player's frames at 50 a second: each moves the clock by 20 ms
    // and runs the lists' services.
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            // The clock moves before the services run, so each tick sees the new time. Five frames
            // are 100 ms and twenty are 400 ms, with no real waiting.
            clock.advance(20);
            p->enter([&] {
                microphoneListOf(player).tick();
                cameraListOf(player).tick();
            });
        }
    }
    // Reading also empties the list, so each expectation covers only the calls since the one
    // before it.
    std::vector<std::string> takeHeard() { return std::exchange(heard(), {}); }

    // Declared before p, so that it is destroyed after the player.
    VirtualClock clock{1.0e12};
    std::unique_ptr<test::MoviePlayer> p;
    // Borrowed from p, and valid only until TearDown resets it.
    CorePlayer* player = nullptr;
};

TEST_F(LegacyCaptureDevicesThread, MicrophoneGetAndNames) {
    inMovie([&] {
        defineMicrophone();
        Raz1Value names = testing::callNative(player, 2104, 201, Raz1Value::undefined(), {});
        ASSERT_TRUE(names.isObject());
        EXPECT_EQ(names.object()->getLength(), 1);
        Raz1Value first;
        names.object()->getElement(0, &first);
        EXPECT_EQ(text(first), "Synthetic microphone");
        // With one device, 0 is the only valid index. An index out of range gives null and does
        // not fall back to the default microphone.
        EXPECT_TRUE(get("Microphone", {n(5)}).isNull());
        EXPECT_TRUE(get("Microphone", {n(-3)}).isNull());
        Raz1Value a = get("Microphone", {});
        Raz1Value b = get("Microphone", {Raz1Value::undefined()});
        // Index 0 is the same device as the default, yet asking by index makes a separate script
        // object.
        Raz1Value c = get("Microphone", {n(0)});
        ASSERT_TRUE(a.isObject());
        EXPECT_EQ(a.object(), b.object()) << "the default microphone is asked for twice";
        ASSERT_TRUE(c.isObject());
        EXPECT_NE(a.object(), c.object()) << "by index it is another one";
        EXPECT_EQ(a.object()->kind(), kRaz1KindMicrophone);
        // The properties live on the class's prototype, once.
        Raz1Value cls, proto;
        player->raz1()->getMemberByName(player->raz1()->currentGlobalObject(), "Microphone", &cls, 0, nullptr);
        player->raz1()->getMemberByName(cls.object(), "prototype", &proto, 0, nullptr);
        EXPECT_NE(proto.object()->findMemberByName("gain"), nullptr);
        // The instance holds no gain of its own, but readAll below still gets 50 for it:
        // getMemberByName follows the prototype.
        EXPECT_EQ(a.object()->findMemberByName("gain"), nullptr);
        // The values before any setter has run; the later tests measure their changes against
        // these.
        EXPECT_EQ(readAll(a, {"index", "name", "activityLevel", "muted", "gain", "rate", "silenceLevel",
                              "silenceTimeout", "useEchoSuppression", "codec", "framesPerPacket", "encodeQuality"}),
                  "0 Synthetic microphone -1 false 50 8 10 2000 0 nellymoser 2 6");
    });
}

// The setters snap and clamp as the device does; a setter without an
// argument, and setCodec with no string, change nothing; the properties
// are read-only.
TEST_F(LegacyCaptureDevicesThread, MicrophoneSettersSnapAndClamp) {
    inMovie([&] {
        defineMicrophone();
        Raz1Value m = get("Microphone", {});
        ASSERT_TRUE(m.isObject());
        const std::vector<const char*> shown = {"gain",  "rate",      "silenceLevel",    "silenceTimeout",
                                                "codec", "useEchoSuppression", "framesPerPacket", "encodeQuality"};
        // Gain 150 is cut to 100, and rate 9 goes up to 11 although 8 is nearer. Silence level 150
        // is cut to 100, and with no second argument the timeout keeps its 2000. The text "yes"
        // turns echo suppression on, which reads as 1.
        call(m, "setGain", {n(150)});
        call(m, "setRate", {n(9)});
        call(m, "setSilenceLevel", {n(150)});
        call(m, "setUseEchoSuppression", {s("yes")});
        EXPECT_EQ(readAll(m, shown), "100 11 100 2000 nellymoser 1 2 6");
        // Both negative values become 0. The number 11 is no codec name, so the codec stays.
        call(m, "setSilenceLevel", {n(-4), n(-7)});
        call(m, "setUseEchoSuppression", {n(0)});
        call(m, "setCodec", {n(11)});
        call(m, "setFramesPerPacket", {n(4)});
        // Nellymoser keeps its packets' frames.
        EXPECT_EQ(readAll(m, shown), "100 11 0 0 nellymoser 0 2 6");
        // A string that names no known codec is ignored as well.
        call(m, "setCodec", {s("mp3")});
        EXPECT_EQ(read(m, "codec"), "nellymoser");
        // Choosing speex also lifts the rate from 11 to 16 without a setRate call. The codec has
        // to change before setFramesPerPacket: the same value 4 that had no effect under
        // nellymoser is now taken.
        call(m, "setCodec", {s("speex")});
        call(m, "setEncodeQuality", {n(9)});
        call(m, "setFramesPerPacket", {n(4)});
        call(m, "setUseEchoSuppression", {s("yes")});
        EXPECT_EQ(readAll(m, shown), "100 16 0 0 speex 1 4 9");
        // Each of these would show in the final line if it did anything: a missing argument is not
        // read as 0, and writing 3 to gain leaves it at 100.
        call(m, "setGain", {});
        call(m, "setRate", {});
        call(m, "setSilenceLevel", {});
        m.object()->setMemberByName("gain", n(3), 0);
        EXPECT_EQ(readAll(m, shown), "100 16 0 0 speex 1 4 9");
    });
}

// Root movies before version 10 have no codec properties.
TEST_F(LegacyCaptureDevicesThread, CodecPropertiesNeedARootOfVersionTen) {
    inMovie([&] {
        // The other tests read codec from this same version=8 movie, so what decides is the root
        // version set here on the player state. It is set before the class is defined and the
        // microphone is asked for. The gain still reads 50, so only the codec properties are gone.
        player->raz1()->setRootSwfVersion(9);
        defineMicrophone();
        Raz1Value m = get("Microphone", {});
        ASSERT_TRUE(m.isObject());
        EXPECT_EQ(readAll(m, {"gain", "codec", "framesPerPacket", "encodeQuality"}), "50 <none> <none> <none>");
    });
}

// A clip playing the microphone makes it capture: "onActivity" hears the
// tone come (true), and once the gain takes it away for the silence
// timeout, go (false); one call per change. Detaching stops the capture.
TEST_F(LegacyCaptureDevicesThread, MicrophoneOnActivityWhileAClipPlaysIt) {
    Raz1Value m;
    inMovie([&] {
        defineMicrophone();
        m = get("Microphone", {});
        ASSERT_TRUE(m.isObject());
        // The object is used across several inMovie calls with frames between them, so the test
        // holds a count on it until the end.
        m.object()->incrementRef();
        // The short timeout of 100 ms lets the later 400 ms of silence pass it; the default of
        // 2000 would not run out.
        call(m, "setSilenceLevel", {n(10), n(100)});
        Raz1Object* handler = player->raz1()->newObject();
        handler->setCallHandler(&onActivity);
        m.object()->setMemberByName("onActivity", Raz1Value::fromObject(handler), 0);
    });
    // The handler is already in place for these 60 ms, so silence here means that get() and the
    // setters alone start no capture.
    frames(3);
    EXPECT_EQ(takeHeard(), std::vector<std::string>{}) << "nothing captures before a clip plays it";
    // Native function 8 of class 900, called on the root clip, attaches the microphone; with null,
    // as further down, it detaches it.
    inMovie([&] { testing::callNative(player, 900, 8, rootClip(), {m}); });
    frames(5);
    // The tone goes on through all five frames, but only the change from quiet to sound is
    // reported.
    EXPECT_EQ(takeHeard(), std::vector<std::string>{"microphone true"});
    inMovie([&] {
        EXPECT_EQ(read(m, "activityLevel"), "100");
        // Gain 0 silences the synthetic tone while the capture keeps running, so the "false" below
        // comes from the silence timeout and not from detaching.
        call(m, "setGain", {n(0)});
    });
    frames(20);
    EXPECT_EQ(takeHeard(), std::vector<std::string>{"microphone false"});
    // Another 400 ms of silence must bring no second "false".
    frames(20);
    EXPECT_EQ(takeHeard(), std::vector<std::string>{});
    inMovie([&] {
        // The device's own flag is asked because activity already reads as silent here, and a
        // stopped capture would sound the same. It turns false within the detaching call, with no
        // tick between.
        CoreMicrophone* core = findCoreMicrophone(player, m);
        ASSERT_NE(core, nullptr);
        EXPECT_TRUE(core->device()->capturing());
        testing::callNative(player, 900, 8, rootClip(), {Raz1Value::null()});
        EXPECT_FALSE(core->device()->capturing()) << "the clip let the microphone go";
        m.object()->decrementRef();
    });
}

TEST_F(LegacyCaptureDevicesThread, CameraGetNamesAndSettings) {
    inMovie([&] {
        defineCamera();
        Raz1Value names = testing::callNative(player, 2102, 201, Raz1Value::undefined(), {});
        ASSERT_TRUE(names.isObject());
        EXPECT_EQ(names.object()->getLength(), 1);
        Raz1Value first;
        names.object()->getElement(0, &first);
        EXPECT_EQ(text(first), "Synthetic camera");
        // No camera matches the text "5", so the answer is null and not the default camera.
        EXPECT_TRUE(get("Camera", {s("5")}).isNull());
        EXPECT_TRUE(get("Camera", {s("")}).isNull());
        Raz1Value a = get("Camera", {});
        Raz1Value b = get("Camera", {Raz1Value::undefined()});
        Raz1Value c = get("Camera", {n(0)});
        ASSERT_TRUE(a.isObject());
        ASSERT_TRUE(c.isObject());
        EXPECT_EQ(a.object(), b.object());
        EXPECT_NE(a.object(), c.object()) << "by name it is another one";
        EXPECT_EQ(a.object()->kind(), kRaz1KindCamera);
        const std::vector<const char*> shown = {"width",       "height",   "fps",     "bandwidth",
                                                "quality",     "motionLevel", "motionTimeout", "keyFrameInterval",
                                                "loopback",    "activityLevel", "currentFps", "muted"};
        EXPECT_EQ(readAll(a, {"name", "index", "nativeModes"}), "Synthetic camera 0 undefined");
        EXPECT_EQ(readAll(a, shown), "160 120 15 16384 0 50 2000 15 false -1 0 false");
        // setMode takes all three values as given. Quality -5, 50 stores bandwidth 0 and quality
        // 50. Motion level 150 is cut to 100 and keeps its timeout of 2000, key frame interval 0
        // is raised to 1, and "yes" turns the loopback on.
        call(a, "setMode", {n(320), n(240), n(30)});
        call(a, "setQuality", {n(-5), n(50)});
        call(a, "setMotionLevel", {n(150)});
        call(a, "setKeyFrameInterval", {n(0)});
        call(a, "setLoopback", {s("yes")});
        EXPECT_EQ(readAll(a, shown), "320 240 30 0 50 100 2000 1 true -1 0 false");
        // Too few arguments change nothing.
        call(a, "setMode", {n(640), n(360)});
        call(a, "setQuality", {n(100)});
        call(a, "setLoopback", {});
        // This call has both its arguments and does take effect: level and timeout go from 100 and
        // 2000 to 20 and 500, the only change in the next line.
        call(a, "setMotionLevel", {n(20), n(500)});
        EXPECT_EQ(readAll(a, shown), "320 240 30 0 50 20 500 1 true -1 0 false");
        // The request for 1280 by 720 ends at 640 by 360, half in each direction, so the 16:9
        // shape is kept.
        call(a, "setMode", {n(1280), n(720), n(30), Raz1Value::fromBool(false)});
        EXPECT_EQ(readAll(a, {"width", "height"}), "640 360");
    });
}

// A legacy Video shows the camera: the clip's decoder takes the camera's
// frames at the mode's size, "onActivity" hears the moving picture, and
// attaching nothing releases the capture (activity -1, "onActivity"
// false).
TEST_F(LegacyCaptureDevicesThread, CameraLoopsBackIntoAVideo) {
    // Both values are declared out here because they are used in several inMovie calls, with
    // frames running between them.
    Raz1Value camera, video;
    inMovie([&] {
        defineCamera();
        camera = get("Camera", {});
        ASSERT_TRUE(camera.isObject());
        // Held across the frames and given back by the decrementRef in the last inMovie.
        camera.object()->incrementRef();
        call(camera, "setMode", {n(160), n(120), n(15)});
        call(camera, "setMotionLevel", {n(10), n(200)});
        Raz1Object* handler = player->raz1()->newObject();
        handler->setCallHandler(&onActivity);
        camera.object()->setMemberByName("onActivity", Raz1Value::fromObject(handler), 0);
        Raz1ClipObject* clip = test::makeLegacyVideoClip(player);
        clip->setKind(kRaz1KindVideo);
        video = Raz1Value::fromObject(clip);
        // Native function 1 of class 667 attaches the camera to the video, and null later takes it
        // away. Functions 32 and 34 read the picture's width and height.
        testing::callNative(player, 667, 1, video, {camera});
    });
    // Half a second, or about seven pictures at 15 a second: enough for a decoded picture and a
    // measured rate.
    frames(25);
    inMovie([&] {
        EXPECT_EQ(testing::callNative(player, 667, 32, video, {}).numberValue(), 160);
        EXPECT_EQ(testing::callNative(player, 667, 34, video, {}).numberValue(), 120);
        // The exact level depends on the picture, so the test asks only that it is no longer -1,
        // the value without a capture.
        EXPECT_NE(read(camera, "activityLevel"), "-1");
        double fps = std::stod(read(camera, "currentFps"));
        // A picture is due every 66.7 ms but the ticks come every 20 ms, so the measured rate
        // cannot be exact; 13.5 to 16.5 is accepted.
        EXPECT_NEAR(fps, 15, 1.5);
    });
    EXPECT_EQ(takeHeard(), std::vector<std::string>{"camera true"});
    inMovie([&] { testing::callNative(player, 667, 1, video, {Raz1Value::null()}); });
    // These 40 ms are well under the motion timeout of 200, so the "false" heard below comes from
    // the release and not from a picture that stopped moving.
    frames(2);
    inMovie([&] {
        EXPECT_EQ(read(camera, "activityLevel"), "-1");
        camera.object()->decrementRef();
        video.object()->decrementRef();
    });
    EXPECT_EQ(takeHeard(), std::vector<std::string>{"camera false"});
}

}  // namespace
}  // namespace tuvo
