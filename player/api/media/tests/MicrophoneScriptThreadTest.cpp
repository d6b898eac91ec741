// Microphone as script sees it in the headless shell: the synthetic tone
// as the one device, the permission the launch's settings answer, the
// settings the device snaps, the events its capture thread causes,
// dispatched on the player's ticks of the virtual clock, and loop-back
// through the stream sound player into the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/media/tests/PermittedMovieSupport.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/SettingsStore.h"
#include "player/sound/MicrophoneDeviceRegistry.h"
#include "player/sound/SyntheticMicrophoneInput.h"
#include "player/sound/tests/SoundTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// A movie at 50 frames a second whose constructor runs `body` (with the
// microphone permission granted by the launch).
class MicrophoneMovie : public testing::PermittedMovie {
public:
    static std::string source(const std::string& body, const std::string& members) {
        return "package {\n"
               "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.errors.*;\n"
               "  import zarvel.media.*;\n  import zarvel.utils.*;\n"
               "  public class Main extends MovieClip {\n" +
               members + "    public function Main() {\n" + body +
               "\n    }\n"
               "  }\n"
               "}\n";
    }
    static std::string header(int32_t version) {
        return "movie width=20 height=20 rate=50 version=" + std::to_string(version) + " class=Main\nframe count=2\n";
    }
    // Devices are the process's: each movie starts with fresh ones.
    static std::string fresh(std::string text) {
        MicrophoneDeviceRegistry::instance().clear();
        return text;
    }

    explicit MicrophoneMovie(const std::string& body, const std::string& members = "", int32_t version = 30)
        : PermittedMovie(fresh(source(body, members)), header(version), "microphone=granted") {}
};

const char kMicMember[] = "    public var mic:Microphone;\n";

// Asks for the permission; `then` runs once it is granted.
std::string granted(const std::string& then) {
    return "      var m:Microphone = Microphone.getMicrophone();\n"
           "      mic = m;\n"
           "      m.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
           "        trace('permission', e.status);\n" +
           then +
           "      });\n"
           "      m.requestPermission();\n";
}

TEST(MicrophoneScriptThread, TheSyntheticToneIsTheOneMicrophone) {
    MicrophoneMovie movie(
        "      trace(Microphone.isSupported, Microphone.names.length, Microphone.names[0]);\n"
        "      trace(Microphone.getMicrophone(5), Microphone.getMicrophone(1));\n"
        "      var a:Microphone = Microphone.getMicrophone();\n"
        "      var b:Microphone = Microphone.getMicrophone(0);\n"
        "      trace(a != null, a != b, a.name, a.muted, Microphone.permissionStatus);\n"
        "      // Without the permission only a few members answer.\n"
        "      a.setSilenceLevel(150, -1);\n"
        "      try { trace(a.gain); } catch (e:PermissionError) { trace(e.errorID); }\n"
        "      try { a.codec = 'speex'; } catch (e:PermissionError) { trace(e.errorID); }\n"
        "      try { a.setLoopBack(true); } catch (e:PermissionError) { trace(e.errorID); }\n"
        "      trace(SoundCodec.NELLYMOSER, SoundCodec.SPEEX, SoundCodec.PCMA, SoundCodec.PCMU);\n"
        "      var o:MicrophoneEnhancedOptions = new MicrophoneEnhancedOptions();\n"
        "      o.echoPath = 200; o.mode = 'loud'; trace(o.echoPath, o.mode, o.autoGain, o.isVoiceDetected);\n"
        "      o.echoPath = 256; o.mode = MicrophoneEnhancedMode.HEADSET; trace(o.echoPath, o.mode);\n");
    EXPECT_EQ(movie.start(), (Lines{"true 1 Synthetic microphone", "null null",
                                    "true true Synthetic microphone false unknown", "3800", "3800", "3800",
                                    "NellyMoser Speex pcma pcmu", "128 fullDuplex false -1", "256 headset"}));
}

TEST(MicrophoneScriptThread, SettingsSnapAndClampOnceGranted) {
    MicrophoneMovie movie(
        granted("        trace(m.gain, m.rate, m.codec, m.silenceLevel, m.silenceTimeout, m.index);\n"
                "        m.setSilenceLevel(150, -1); m.gain = 0.0005; m.rate = 9;\n"
                "        trace(m.silenceLevel, m.silenceTimeout, m.gain, m.rate);\n"
                "        m.addEventListener('error', function(e:ErrorEvent):void { trace('error', e.text); });\n"
                "        m.codec = 'mp3'; trace(m.codec);\n"
                "        m.codec = SoundCodec.SPEEX; trace(m.codec, m.rate, m.encodeQuality, m.enableVAD);\n"
                "        m.codec = SoundCodec.PCMU; m.framesPerPacket = 20; trace(m.rate, m.framesPerPacket);\n"
                "        m.noiseSuppressionLevel = 5; trace(m.noiseSuppressionLevel);\n"
                "        m.setUseEchoSuppression(true); trace(m.useEchoSuppression, m.enhancedOptions);\n"
                "        try { m.codec = null; } catch (e:TypeError) { trace(e.errorID); }\n"
                "        var t:SoundTransform = new SoundTransform(0.5, 0);\n"
                "        m.soundTransform = t; trace(m.soundTransform.volume, m.soundTransform.pan);\n"),
        kMicMember);
    EXPECT_EQ(movie.start(), Lines{});
    EXPECT_EQ(movie.advance(40), (Lines{"permission granted", "50 8 nellymoser 10 2000 0", "100 2000 0 11",
                                        "error The codec string was unknown.", "nellymoser", "speex 16 6 true",
                                        "8 8", "-30", "true null", "2007", "0.5 0"}));
}

// Samples arrive as floats of the tone, in order: each event's position is
// the count of samples captured before its first.
TEST(MicrophoneScriptThread, SampleDataCarriesTheToneInOrder) {
    MicrophoneMovie movie(
        granted("        m.addEventListener('sampleData', function(e:SampleDataEvent):void {\n"
                "          var n:int = e.data.length / 4;\n"
                "          if (e.position != next) trace('gap', e.position, next);\n"
                "          for (var i:int = 0; i < n && next + i < 8000; ++i) {\n"
                "            var s:Number = e.data.readFloat();\n"
                "            if (Math.abs(s) > peak) peak = Math.abs(s);\n"
                "            if (last < 0 && s >= 0) ++crossings;\n"
                "            last = s;\n"
                "          }\n"
                "          if (next < 8000 && next + n >= 8000) trace(Math.round(peak * 32768), crossings);\n"
                "          next += n;\n"
                "        });\n"),
        std::string(kMicMember) +
            "    public var next:Number = 0, peak:Number = 0, last:Number = 0;\n"
            "    public var crossings:int = 0;\n");
    EXPECT_EQ(movie.start(), Lines{});
    EXPECT_EQ(movie.advance(20), (Lines{"permission granted"}));
    // One second of 8 kHz capture: the synthetic input's 440 Hz tone at
    // its amplitude of 8000.
    Lines trace = movie.advance(1100);
    ASSERT_EQ(trace.size(), 1u) << ::testing::PrintToString(trace);
    int peak = 0, crossings = 0;
    ASSERT_EQ(std::sscanf(trace[0].c_str(), "%d %d", &peak, &crossings), 2) << trace[0];
    EXPECT_NEAR(peak, 8000, 2);
    EXPECT_NEAR(crossings, 440, 1);
}

// Activity follows the level: active at once, silent once the gain takes
// the tone away for the silence timeout; one event per change.
TEST(MicrophoneScriptThread, ActivityEventsFollowTheLevel) {
    MicrophoneMovie movie(granted("        m.setSilenceLevel(10, 100);\n"
                                  "        m.addEventListener('sampleData', function(e:SampleDataEvent):void {});\n"
                                  "        m.addEventListener('activity', function(e:ActivityEvent):void {\n"
                                  "          trace('activity', e.activating, m.activityLevel);\n"
                                  "          if (e.activating) m.gain = 0;\n"
                                  "        });\n"),
                          kMicMember);
    movie.start();
    EXPECT_EQ(movie.advance(20), (Lines{"permission granted"}));
    EXPECT_EQ(movie.advance(100), (Lines{"activity true 100"}));
    EXPECT_EQ(movie.advance(400), (Lines{"activity false 0"}));
    EXPECT_EQ(movie.advance(400), Lines{});
}

// Asking for the enhanced microphone turns voice processing on: the plain
// one goes ("Microphone.Unavailable"), and a version 20 movie is refused.
TEST(MicrophoneScriptThread, TheVoiceProcessingSwitchRetiresMicrophones) {
    {
        MicrophoneMovie movie(
            granted("        m.addEventListener('status', function(e:StatusEvent):void { trace(e.code, e.level); });\n"
                    "        var x:Microphone = Microphone.getEnhancedMicrophone();\n"
                    "        trace(x != null, m.name, x.name);\n"
                    "        Microphone.getMicrophone();\n"),
            kMicMember);
        movie.start();
        EXPECT_EQ(movie.advance(20), (Lines{"permission granted", "true Synthetic microphone Synthetic microphone"}));
        EXPECT_EQ(movie.advance(40), (Lines{"Microphone.Unavailable status"}));
        EXPECT_EQ(movie.advance(40), Lines{});
    }
    MicrophoneMovie old("      trace(Microphone.getEnhancedMicrophone(), Microphone.getMicrophone() != null);\n", "", 20);
    EXPECT_EQ(old.start(), (Lines{"null true"}));
}

// Two synthetic tones, "Left" and "Right"; the platform prefers the first.
class TwoMicrophones final : public MicrophoneEnumerator {
public:
    int32_t count() override { return 2; }
    int32_t defaultIndex() override { return 0; }
    std::string name(int32_t index) override { return index == 0 ? "Left" : "Right"; }
    std::unique_ptr<MicrophoneInput> makeInput(int32_t index) override {
        return std::make_unique<SyntheticMicrophoneInput>(index == 0 ? 440 : 660, 8000, true);
    }
};

// A microphone made for a device starts with the stored gain and echo
// suppression; the stored "defaultmicrophone" names the default device
// when some device has that name, else the platform's default serves.
struct StoredMicrophone {
    const char* name;
    const char* defaultName;
    const char* expected;
};

class MicrophoneSettingsThread : public ::testing::TestWithParam<StoredMicrophone> {};

TEST_P(MicrophoneSettingsThread, StoredSettingsGiveTheStart) {
    MicrophoneDeviceRegistry::instance().clear();
    MicrophoneDeviceRegistry::instance().setEnumerator(std::make_unique<TwoMicrophones>());
    testing::MovieFile file(MicrophoneMovie::source(granted("        trace(m.gain, m.useEchoSuppression, m.index, m.name);\n"),
                                                    kMicMember),
                            MicrophoneMovie::header(30));
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    DriverOptions options;
    options.target = file.moviePath;
    options.permissions = "microphone=granted";
    Lines trace;
    {
        PlayerDriver driver(options);
        ASSERT_TRUE(driver.launch()) << driver.error();
        enterPlayer(driver.player(), [&] {
            SettingsStore* settings = driver.player()->raz1()->settingsStore();
            settings->setNumber("gain", 80);
            settings->setBool("echosuppression", true);
            settings->setString("defaultmicrophone", GetParam().defaultName, 30);
        });
        ASSERT_TRUE(driver.runUntilMovieReady());
        driver.frames(1);
        driver.advance(40);
        trace = driver.takeTrace();
    }
    // The devices go with their enumerator once no player uses them.
    MicrophoneDeviceRegistry::instance().clear();
    EXPECT_EQ(trace, (Lines{"permission granted", GetParam().expected}));
}

INSTANTIATE_TEST_SUITE_P(Settings, MicrophoneSettingsThread,
                         ::testing::Values(StoredMicrophone{"Named", "Right", "80 true 1 Right"},
                                           StoredMicrophone{"Unnamed", "", "80 true 0 Left"},
                                           StoredMicrophone{"Missing", "Centre", "80 true 0 Left"}),
                         [](const ::testing::TestParamInfo<StoredMicrophone>& info) { return std::string(info.param.name); });

// Looped back, the microphone's packets play through the root's stream
// sound player into the mix: the synthetic 440 Hz tone is in the WAV file.
TEST(MicrophoneScriptThread, LoopBackPlaysTheToneIntoTheMix) {
    MicrophoneDeviceRegistry::instance().clear();
    test::TempDirectory dir;
    testing::MovieFile file(MicrophoneMovie::source(granted("        m.setLoopBack(true);\n"
                                                            "        m.setLoopBack(true);\n"),
                                                    kMicMember),
                            MicrophoneMovie::header(30));
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    Lines trace;
    test::Pcm mixed = test::playMovieToWav(
        file.moviePath, dir, 0,
        [&](PlayerDriver& driver) {
            driver.frames(1);
            driver.advance(2000);
            trace = driver.takeTrace();
        },
        "microphone=granted");
    EXPECT_EQ(trace, (Lines{"permission granted"}));
    ASSERT_EQ(mixed.channels, 2);
    ASSERT_GT(mixed.frames(), 44100 * 3 / 2);
    // The last second holds the tone: its power at 440 Hz stands far above
    // that at other pitches (the catch-up's splices and the codec's noise
    // spread little), on both sides, at a level near the input's.
    auto power = [&](int32_t side, double frequency) {
        // Goertzel's recurrence over the second.
        double k = 2 * std::cos(2 * 3.14159265358979 * frequency / 44100), s1 = 0, s2 = 0;
        for (int64_t f = mixed.frames() - 44100; f < mixed.frames(); ++f) {
            double s0 = mixed.samples[size_t(f * 2 + side)] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - k * s1 * s2;
    };
    for (int32_t side = 0; side < 2; ++side) {
        double tone = power(side, 440);
        for (double other : {220.0, 330.0, 550.0, 880.0})
            EXPECT_GT(10 * std::log10(tone / power(side, other)), 25) << "side " << side << " at " << other;
        // A full-scale sine's power is (N A / 2)^2: the tone's amplitude.
        double amplitude = 2 * std::sqrt(tone) / 44100;
        EXPECT_GT(amplitude, 4000) << "side " << side;
    }
}

}  // namespace
}  // namespace tuvo
