// The device classes as script sees them on Linux: consent answered by the
// launch's settings a frame after the request, the scripted sensors'
// samples as update events, and remote notifications without a push
// service.
#include <gtest/gtest.h>
#include <array>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "platform/linux/player/PlayerDriver.h"
#include "platform/linux/player/ScriptedSensors.h"
#include "player/core/DevicePermissions.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/legacy/PlayerTimer.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// The body is pasted unescaped inside Main's constructor, so it may declare local functions and
// closures, and its script line breaks have to be spelled out in the string. Objects pushed to
// `keep` stay reachable from the document object after the constructor returns, which the tests
// need because their events arrive in later frames.
std::string program(const std::string& body) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.errors.*;\n"
           "  import zarvel.utils.getTimer;\n  import zarvel.permissions.*;\n  import zarvel.sensors.*;\n  import zarvel.notifications.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var keep:Array = [];\n"
           "    public function Main() {\n" + body + "\n    }\n"
           "  }\n"
           "}\n";
}

// A movie at 50 frames a second whose constructor runs `body`.
class DeviceMovie {
public:
    // The SWF version goes into the movie's header line, and tests use it to pick the behaviour of
    // older content. The permissions string holds comma-separated name=answer items, and an empty
    // one leaves the launch without answers.
    DeviceMovie(const std::string& body, const std::string& permissions = "", int32_t swfVersion = 30)
        : file_(program(body), "movie width=20 height=20 rate=50 version=" + std::to_string(swfVersion) +
                                   " class=Main\nframe count=2\n") {
        // A script that does not compile reports its errors here. The check is EXPECT because
        // gtest's ASSERT macros cannot be used in a constructor, so construction goes on after a
        // failure.
        EXPECT_TRUE(file_.compiled->record) << file_.compiled->errors;
        DriverOptions options;
        options.target = file_.moviePath;
        options.permissions = permissions;
        driver_ = std::make_unique<PlayerDriver>(options);
        // Launching does not yet run the document constructor. A test can therefore set up sensors
        // between building the movie and calling start(), and the script's first reads will see
        // them.
        EXPECT_TRUE(driver_->launch()) << driver_->error();
    }
    PlayerDriver& driver() { return *driver_; }
    // The cast is unchecked: it relies on the driver's player being a PlatformPlayer.
    PlatformPlayer* player() { return static_cast<PlatformPlayer*>(driver_->player()); }
    ScriptedSensors* sensors() { return player()->linuxPlatform().scriptedSensors(); }
    // The trace of the first frame, whose document constructor runs the
    // body.
    Lines start() {
        // The movie has to be ready before the single frame is run, as that frame is the one that
        // runs the constructor. Taking the trace also empties it, so a later advance() returns
        // just the lines written since.
        EXPECT_TRUE(driver_->runUntilMovieReady());
        driver_->frames(1);
        return driver_->takeTrace();
    }
    // At 50 frames a second a frame lasts 20 ms, so advance(20) covers one frame and advance(100)
    // five.
    Lines advance(uint32_t ms) {
        driver_->advance(ms);
        return driver_->takeTrace();
    }

private:
    // Declared before the driver because the constructor body reads its path, and because members
    // are destroyed in reverse order: the driver goes away before the movie file it was launched
    // from.
    testing::MovieFile file_;
    std::unique_ptr<PlayerDriver> driver_;
};

TEST(PermissionScript, AManagerOfNoResourceAsksNothing) {
    DeviceMovie movie(
        "      var m:PermissionManager = new PermissionManager();\n"
        "      trace(m.resourceType, m.permissionStatus, PermissionStatus.ONLY_WHEN_IN_USE);\n"
        "      m.addEventListener('permissionStatus', function(e:PermissionEvent):void { trace('heard', e.status); });\n"
        "      m.requestPermission();\n"
        "      keep.push(m);\n");
    // Ten further frames (200 ms) bring no 'heard' line, so a request on a manager without a
    // resource type ends silently instead of answering with a status.
    EXPECT_EQ(movie.start(), (Lines{"null unknown onlyWhenInUse"}));
    EXPECT_EQ(movie.advance(200), Lines{});
}

// Shared by the refusal and the grant tests. Two separate Geolocation objects ask in the same
// constructor, and the name captured by each listener tells their lines apart. Reading
// desiredAccuracy raises a PermissionError without a grant, so the listener traces either the
// accuracy or the error.
const char kAskLocation[] =
    "      function ask(name:String):Geolocation {\n"
    "        var g:Geolocation = new Geolocation();\n"
    "        g.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
    "          trace(name, e.type, e.status, Geolocation.permissionStatus);\n"
    "          try { trace(name, g.desiredAccuracy); } catch (err:PermissionError) { trace(name, err.errorID, err.message); }\n"
    "          trace(name, 'muted', g.muted);\n"
    "        });\n"
    "        g.requestPermission();\n"
    "        keep.push(g);\n"
    "        return g;\n"
    "      }\n"
    "      ask('one'); ask('two');\n"
    "      trace('asked', Geolocation.permissionStatus);\n";

TEST(PermissionScript, ARefusedLocationIsHeardOnTheNextFrame) {
    DeviceMovie movie(kAskLocation, "location=denied");
    // The status is still unknown after both requests have returned, which shows that the first
    // answer is never given inside requestPermission().
    EXPECT_EQ(movie.start(), (Lines{"asked unknown"}));
    EXPECT_EQ(movie.advance(100), (Lines{"one permissionStatus denied denied",
                                         "one 3800 Error #3800", "one muted true",
                                         "two permissionStatus denied denied",
                                         "two 3800 Error #3800", "two muted true"}));
    // One request served both objects.
    EXPECT_EQ(movie.player()->platform().permissions()->requestsMade(kPermissionLocation), 1);
}

// The added listener sits on the object called 'one' and runs after the listener that ask() put
// there. Its own requestPermission() dispatches permissionStatus again before returning, which
// re-enters both listeners; `once` stops that from recursing without end.
TEST(PermissionScript, AGrantedLocationOpensGeolocationsMembers) {
    DeviceMovie movie(kAskLocation +
                          std::string("      var g:Geolocation = keep[0];\n"
                                      "      var once:Boolean = false;\n"
                                      "      g.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
                                      "        if (once) return; once = true;\n"
                                      "        g.desiredAccuracy = 'fast'; trace('fast', g.desiredAccuracy);\n"
                                      "        g.desiredAccuracy = Geolocation.LOCATION_ACCURACY_KILOMETER; trace(g.desiredAccuracy);\n"
                                      "        try { g.setRequestedUpdateInterval(-1); } catch (err:ArgumentError) { trace(err.errorID); }\n"
                                      "        g.requestPermission();\n"
                                      "        trace('again');\n"
                                      "      });\n"),
                      "location=granted");
    // The first frame's trace is dropped here so that the next one holds just the events.
    movie.start();
    Lines trace = movie.advance(100);
    // An unknown accuracy such as 'fast' is ignored and the old value reads back, while an
    // interval of -1 raises 1508. The nested answer comes before 'again'. Object 'two' reads the
    // kilometer accuracy although it was set through 'one', so the accuracy is shared between
    // Geolocation objects.
    EXPECT_EQ(trace, (Lines{"one permissionStatus granted granted", "one locationAccuracyBest", "one muted true",
                            "fast locationAccuracyBest", "locationAccuracyKilometer", "1508",
                            // A known status is answered at once.
                            "one permissionStatus granted granted", "one locationAccuracyKilometer", "one muted true",
                            "again", "two permissionStatus granted granted", "two locationAccuracyKilometer",
                            "two muted true"}));
}

// Content older than consent prompts (API level below 21: SWF 15 and older)
// is granted every resource whatever the settings say; content below level
// 69 (SWF 39 and older) always has the all-times location use.
TEST(PermissionScript, OlderContentIsGrantedAndUsesTheLocationAtAllTimes) {
    // `heard` is one trace line: the static status, the manager's status, the accuracy or the
    // error number, and then locationAlwaysUsePermission as first read, after setting false and
    // after setting true.
    struct Case {
        int32_t swfVersion;
        const char* settings;
        const char* heard;
    };
    // The versions sit on both sides of each limit, 15/16 and 39/40. SWF 15 gets a denied setting
    // to show that it is ignored. At 39 setting false has no effect, giving true,true,true; at 40
    // the property starts false and follows the setter, giving false,false,true.
    const Case cases[] = {
        {15, "location=denied", "granted granted locationAccuracyBest true,true,true"},
        // Newer content learns the settings' answer only once it asks.
        {16, "location=granted", "unknown unknown 3800 true,true,true"},
        {39, "location=granted", "unknown unknown 3800 true,true,true"},
        {40, "location=granted", "unknown unknown 3800 false,false,true"},
    };
    for (const Case& c : cases) {
        DeviceMovie movie(
            "      var g:Geolocation = new Geolocation();\n"
            "      var m:PermissionManager = new PermissionManager();\n"
            "      var accuracy:String;\n"
            "      try { accuracy = g.desiredAccuracy; } catch (err:PermissionError) { accuracy = String(err.errorID); }\n"
            "      var always:Array = [g.locationAlwaysUsePermission];\n"
            "      g.locationAlwaysUsePermission = false; always.push(g.locationAlwaysUsePermission);\n"
            "      g.locationAlwaysUsePermission = true; always.push(g.locationAlwaysUsePermission);\n"
            "      trace(Geolocation.permissionStatus, m.permissionStatus, accuracy, always);\n",
            c.settings, c.swfVersion);
        EXPECT_EQ(movie.start(), Lines{c.heard}) << "SWF " << c.swfVersion;
    }
}

TEST(PermissionScript, ALaunchSettingThatIsNoListIsRefused) {
    std::map<int32_t, int32_t> answers;
    std::string error;
    // The empty item between the two commas is skipped rather than refused.
    EXPECT_TRUE(LinuxPermissions::parseSettings("camera=denied,photos=granted,,location=onlyWhenInUse", &answers, &error));
    EXPECT_EQ(answers, (std::map<int32_t, int32_t>{{kPermissionCamera, kPermissionDenied},
                                                   {kPermissionPhotoLibrary, kPermissionGranted},
                                                   {kPermissionLocation, kPermissionOnlyWhenInUse}}));
    // The error text has to quote the offending item, so that whoever launched the player can find
    // it in a longer list.
    EXPECT_FALSE(LinuxPermissions::parseSettings("camera=maybe", &answers, &error));
    EXPECT_NE(error.find("camera=maybe"), std::string::npos);
    // An unknown resource name is refused just like an unknown answer.
    EXPECT_FALSE(LinuxPermissions::parseSettings("keyboard=granted", &answers, &error));
}

// Fills the values from index 0 and leaves the rest as SensorSample initialises them. The index is
// not checked, so the list must not be longer than the sample's value array.
SensorSample sample(double t, std::initializer_list<double> values) {
    SensorSample s;
    s.timestamp = t;
    int32_t i = 0;
    for (double v : values)
        s.values[i++] = v;
    return s;
}

TEST(SensorScript, TheScriptedAccelerometersSamplesBecomeUpdates) {
    DeviceMovie movie(
        "      trace('supported', Accelerometer.isSupported);\n"
        "      var a:Accelerometer = new Accelerometer();\n"
        "      trace('muted', a.muted);\n"
        "      a.setRequestedUpdateInterval(0);\n"
        "      a.addEventListener('update', function(e:AccelerometerEvent):void {\n"
        "        trace(e.type, e.timestamp - getTimer(), e.accelerationX, e.accelerationY, e.accelerationZ);\n"
        "        keep[1] = e.timestamp;\n"
        "      });\n"
        "      a.addEventListener('status', function(e:StatusEvent):void { trace(e.code, e.level, a.muted); });\n"
        "      keep.push(a);\n");
    // Has to come before start(), since the constructor traces isSupported. Being present does not
    // unmute the sensor: the script still reads muted as true.
    movie.sensors()->setPresent(kSensorAccelerometer, true);
    Lines start = movie.start();
    EXPECT_EQ(start, (Lines{"supported true", "muted true"}));
    EXPECT_EQ(movie.advance(50), Lines{});
    movie.sensors()->setMuted(kSensorAccelerometer, false);
    // The sample's own time of 5000 never reaches the script as such. The listener traces the
    // timestamp minus getTimer(), and 0 shows that the first update took the content clock
    // instead.
    movie.sensors()->pushSample(kSensorAccelerometer, sample(5000, {0.5, -0.25, 1}));
    // The first update is stamped with the content time of its delivery.
    EXPECT_EQ(movie.advance(20), (Lines{"Accelerometer.Unmuted status false", "update 0 0.5 -0.25 1"}));
    // The same sample again is no news.
    EXPECT_EQ(movie.advance(60), Lines{});
    // This update's timestamp follows the 40 ms between the samples rather than the clock, so its
    // difference to getTimer() is not fixed here; the checks below look at the text around it.
    movie.sensors()->pushSample(kSensorAccelerometer, sample(5040, {0, 0, -1}));
    Lines later = movie.advance(20);
    // ASSERT, because the next lines index the first element and would read past the end of an
    // empty trace.
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].rfind("update ", 0), 0u);
    EXPECT_NE(later[0].find(" 0 0 -1"), std::string::npos);
    movie.sensors()->setMuted(kSensorAccelerometer, true);
    // Pushed after muting, so the next frame brings the status event but no update for this
    // sample.
    movie.sensors()->pushSample(kSensorAccelerometer, sample(5080, {1, 1, 1}));
    EXPECT_EQ(movie.advance(20), (Lines{"Accelerometer.Muted status true"}));
}

TEST(SensorScript, LaterUpdatesAdvanceByTheSampleSpacing) {
    DeviceMovie movie(
        "      var r:DeviceRotation = new DeviceRotation();\n"
        "      var first:Number = -1;\n"
        "      r.addEventListener('update', function(e:DeviceRotationEvent):void {\n"
        "        if (first < 0) first = e.timestamp;\n"
        "        trace(e.timestamp - first, e.roll, e.pitch, e.yaw, e.quaternion);\n"
        "      });\n"
        "      r.setRequestedUpdateInterval(250.7);\n"
        "      keep.push(r);\n");
    // For this sensor values 0 to 2 are roll, pitch and yaw, and 3 to 6 the quaternion. Neither
    // setPresent() nor setMuted() is called here: a sample on an untouched sensor is enough for
    // updates to be heard.
    movie.sensors()->pushSample(kSensorDeviceRotation, sample(100, {1, 2, 3, 0.5, 0.5, 0.5, 0.5}));
    movie.start();
    // 300 ms is chosen to outlast the requested interval of 250.7 ms, so one update falls due in
    // each advance.
    EXPECT_EQ(movie.advance(300), (Lines{"0 1 2 3 0.5,0.5,0.5,0.5"}));
    movie.sensors()->pushSample(kSensorDeviceRotation, sample(107.5, {4, 5, 6, 0.1, 0.2, 0.3, 0.9}));
    // The samples are 107.5 - 100 = 7.5 apart, and the event times differ by exactly that,
    // fraction included, although far more content time has passed.
    EXPECT_EQ(movie.advance(300), (Lines{"7.5 4 5 6 0.1,0.2,0.3,0.9"}));
}

// A rotation sample without a usable attitude (all four quaternion
// components zero, or any one of them exactly 1 or -1) gives no update.
TEST(SensorScript, RotationSamplesWithoutAnAttitudeAreDropped) {
    struct Case {
        std::array<double, 4> quaternion;
        bool heard;
    };
    // The cases show that a quaternion need not have unit length: 0,0,0,-0.5 is heard. A single
    // component of -1 is enough to drop 0.5,0.5,-1,0 despite its other values.
    const Case cases[] = {
        {{0, 0, 0, 1}, false},       {{0.1, 0.2, 0.3, 0.9}, true}, {{0, 0, 0, 0}, false},
        {{1, 0, 0, 0}, false},       {{-1, 0, 0, 0}, false},       {{0.5, 0.5, -1, 0}, false},
        {{0, 0, 0, -0.5}, true},     {{0, 1, 0, 0}, false},        {{0, 0, 0.6, 0.8}, true},
    };
    DeviceMovie movie(
        "      var r:DeviceRotation = new DeviceRotation();\n"
        "      r.addEventListener('update', function(e:DeviceRotationEvent):void { trace(e.quaternion); });\n"
        "      r.setRequestedUpdateInterval(20);\n"
        "      keep.push(r);\n");
    movie.sensors()->setPresent(kSensorDeviceRotation, true);
    // Needed after setPresent(), which leaves the sensor muted.
    movie.sensors()->setMuted(kSensorDeviceRotation, false);
    movie.start();
    double t = 1000;
    for (const Case& c : cases) {
        const auto& q = c.quaternion;
        // Each case moves the time on by 10, starting at 1010, so no sample can pass for a repeat
        // of the one before it and go unheard for that reason.
        movie.sensors()->pushSample(kSensorDeviceRotation, sample(t += 10, {0, 0, 0, q[0], q[1], q[2], q[3]}));
        std::ostringstream shown;
        // The expected text relies on the stream printing these doubles as script does. That holds
        // for short decimals like these; a value needing more than six significant digits would
        // come out rounded here.
        shown << q[0] << ',' << q[1] << ',' << q[2] << ',' << q[3];
        EXPECT_EQ(movie.advance(40), c.heard ? Lines{shown.str()} : Lines{}) << shown.str();
    }
}

// Listening for "status" alone samples nothing: no timer runs for the
// object, yet a change of the muted state is still heard; the first
// "update" listener starts the sampling.
TEST(SensorScript, AStatusListenerAloneStartsNoSampling) {
    DeviceMovie movie(
        "      var a:Accelerometer = new Accelerometer();\n"
        "      a.setRequestedUpdateInterval(0);\n"
        "      a.addEventListener('status', function(e:StatusEvent):void {\n"
        "        trace(e.code);\n"
        "        if (!a.muted)\n"
        "          a.addEventListener('update', function(u:AccelerometerEvent):void { trace(u.type, u.accelerationX); });\n"
        "      });\n"
        "      keep.push(a);\n");
    movie.sensors()->setPresent(kSensorAccelerometer, true);
    // The timers are read inside enterPlayer(), and the count is carried out of the callback by
    // reference.
    auto liveTimers = [&movie] {
        uint32_t count = 0;
        enterPlayer(movie.player(), [&] { count = movie.player()->raz1()->timers()->liveCount(); });
        return count;
    };
    EXPECT_EQ(movie.start(), Lines{});
    // The baseline is taken once the constructor has run, so the checks below compare against
    // whatever timers the movie already has instead of assuming there are none.
    uint32_t before = liveTimers();
    movie.sensors()->pushSample(kSensorAccelerometer, sample(100, {0.25, 0, 0}));
    EXPECT_EQ(movie.advance(200), Lines{});
    EXPECT_EQ(liveTimers(), before);
    movie.sensors()->setMuted(kSensorAccelerometer, false);
    EXPECT_EQ(movie.advance(20), Lines{"Accelerometer.Unmuted"});
    // The status handler saw muted as false and added the 'update' listener, and that accounts for
    // the one additional timer.
    EXPECT_EQ(liveTimers(), before + 1);
    // The sample pushed while the sensor was muted and unheard is kept and delivered now. It
    // arrives once in these two frames, since an unchanged sample is not repeated.
    EXPECT_EQ(movie.advance(40), Lines{"update 0.25"});
}

TEST(SensorScript, WithoutASensorNothingIsHeard) {
    DeviceMovie movie(
        "      var g:Geolocation = new Geolocation();\n"
        "      trace(Geolocation.isSupported, g.muted, Accelerometer.isSupported);\n"
        "      g.addEventListener('update', function(e:Event):void { trace('update'); });\n"
        "      try { g.setRequestedUpdateInterval(100); } catch (err:PermissionError) { trace(err.errorID); }\n"
        "      keep.push(g);\n",
        "location=granted");
    // The 3800 comes despite location=granted because the script never called requestPermission():
    // the setting is just the answer waiting for a request.
    EXPECT_EQ(movie.start(), (Lines{"false true false", "3800"}));
    EXPECT_EQ(movie.advance(300), Lines{});
}

// Assigning notificationStyles stores a filtered copy: 'x' is dropped, the given order stays, and
// the result is not the vector assigned. Pushing 'x' onto the vector read back bypasses that
// filter, which is how the first subscribe() gets an unknown style.
TEST(NotificationScript, SubscribingEndsInTheFailureStatus) {
    DeviceMovie movie(
        "      var styles:Vector.<String> = RemoteNotifier.supportedNotificationStyles;\n"
        "      trace(styles, styles === RemoteNotifier.supportedNotificationStyles);\n"
        "      var o:RemoteNotifierSubscribeOptions = new RemoteNotifierSubscribeOptions();\n"
        "      trace(o.notificationStyles.length);\n"
        "      var given:Vector.<String> = new Vector.<String>();\n"
        "      given.push('badge', 'x', 'alert');\n"
        "      o.notificationStyles = given;\n"
        "      trace(o.notificationStyles, o.notificationStyles === given);\n"
        "      var n:RemoteNotifier = new RemoteNotifier();\n"
        "      n.addEventListener('status', function(e:StatusEvent):void { trace(e.level, e.code); });\n"
        "      n.addEventListener('token', function(e:Event):void { trace('token'); });\n"
        "      o.notificationStyles.push('x');\n"
        "      n.subscribe(o);\n"
        "      trace('unknown style asked nothing');\n"
        "      keep.push(n);\n"
        "      n.subscribe();\n");
    EXPECT_EQ(movie.start(), (Lines{"alert,sound,badge true", "0", "badge,alert false", "unknown style asked nothing"}));
    // Two subscribe() calls were made but one error is heard. It belongs to the call without
    // options, and it arrives after the constructor's frame rather than during the call.
    EXPECT_EQ(movie.advance(100), (Lines{"error RemoteNotifier.Unavailable"}));
    // The failure is final: no second status and no token event follow.
    EXPECT_EQ(movie.advance(300), Lines{});
}

}  // namespace
}  // namespace tuvo
