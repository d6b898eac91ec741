// A player run with telemetry: the application folder's .telemetry.cfg, or
// the user's address when the folder has none, sends the session to the
// python listener on loopback; the listener's reader finds the header
// first, then the run's spans and the caught error's ".as.exception".
// Without either, nothing connects.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "platform/linux/app/tests/TelemetryAppFolder.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/telemetry/TelemetrySession.h"
#include "player/telemetry/tests/TelemetryListenerPeer.h"

namespace tuvo {
namespace {

const char kTelemetryProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  public class Doc extends Sprite {\n"
    "    public function Doc() {\n"
    "      try { removeChild(new Sprite()); } catch (e:Error) { trace('caught'); }\n"
    "    }\n"
    "  }\n"
    "}\n";
const char kTelemetryMovie[] = "movie width=40 height=40 rate=24 class=Doc\nframe\n";

const char kSampledProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.sampler.*;\n"
    "  public class Doc extends Sprite {\n"
    "    public function Doc() {\n"
    "      var o:Object = {a: 1};\n"
    "      trace('sampling ' + (getSampleCount() >= 0 ? 'on' : 'off'));\n"
    "    }\n"
    "  }\n"
    "}\n";

// A request sent without a loader: the frame that started it tells the
// profiler its URL and stream id.
const char kSendingProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.net.*;\n"
    "  public class Doc extends Sprite {\n"
    "    public function Doc() {\n"
    "      sendToURL(new URLRequest('http://127.0.0.1:9/announced?n=1'));\n"
    "      trace('sent');\n"
    "    }\n"
    "  }\n"
    "}\n";

enum class AddressFrom { ConfigFile, Option, Nowhere };

// An application folder holding the movie (and the settings file when
// asked, with the extra lines), played for three frames; the driver is gone
// when this returns; the trace.
std::vector<std::string> playWithTelemetry(AddressFrom from, int port, bool* sessionRan,
                                           const char* program = kTelemetryProgram, const std::string& extra = "") {
    std::vector<std::string> trace;
    testing::MovieFile movie(program, kTelemetryMovie);
    EXPECT_TRUE(movie.compiled->record) << movie.compiled->errors;
    if (!movie.compiled->record)
        return trace;
    std::string address = "127.0.0.1:" + std::to_string(port);
    testing::TelemetryAppFolder folder(
        movie.moviePath, from == AddressFrom::ConfigFile ? "TelemetryAddress = " + address + "\n" + extra : "");
    const std::string& dir = folder.path();
    {
        DriverOptions options;
        options.target = dir;
        if (from == AddressFrom::Option)
            options.telemetryAddress = address;
        PlayerDriver driver(options);
        bool launched = driver.launch();
        EXPECT_TRUE(launched) << driver.error();
        *sessionRan = driver.telemetrySession() != nullptr;
        EXPECT_TRUE(launched && driver.runUntilMovieReady());
        // The connection is made on a thread of its own; the frames after
        // it send what waited.
        for (int i = 0; i < 200 && driver.telemetrySession() && !driver.telemetrySession()->transport()->isConnected(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            driver.frames(1);
        }
        driver.frames(3);
        trace = driver.takeTrace();
    }
    return trace;
}

bool hasTelemetryRecord(const std::vector<std::string>& records, const std::string& start) {
    return std::any_of(records.begin(), records.end(),
                       [&](const std::string& r) { return r.rfind(start, 0) == 0; });
}

class PlayerTelemetryThreadRun : public ::testing::TestWithParam<AddressFrom> {};

TEST_P(PlayerTelemetryThreadRun, TheSessionReachesTheListener) {
    testing::TelemetryListenerPeer listener;
    ASSERT_GT(listener.port(), 0);
    bool ran = false;
    playWithTelemetry(GetParam(), listener.port(), &ran);
    ASSERT_TRUE(ran);
    for (int i = 0; i < 400 && !listener.done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(listener.done());
    std::vector<std::string> records = listener.records();
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(records[0], "{\"$class\": \".value\", \"name\": \".tlm.version\", \"value\": \"3,2\"}");
    EXPECT_EQ(records[1], "{\"$class\": \".value\", \"name\": \".tlm.meta\", \"value\": 0.0}");
    EXPECT_TRUE(hasTelemetryRecord(records, "{\"$class\": \".value\", \"name\": \".as.exception\", \"value\": \""))
        << records.size();
    EXPECT_TRUE(hasTelemetryRecord(records, "{\"$class\": \".span\""));
}

INSTANTIATE_TEST_SUITE_P(Settings, PlayerTelemetryThreadRun, ::testing::Values(AddressFrom::ConfigFile, AddressFrom::Option),
                         [](const ::testing::TestParamInfo<AddressFrom>& info) {
                             return std::string(info.param == AddressFrom::ConfigFile ? "ConfigFile" : "Option");
                         });

TEST(PlayerTelemetryThreadRun, SamplerEnabledMakesTheSampler) {
    for (bool on : {false, true}) {
        testing::TelemetryListenerPeer listener;
        ASSERT_GT(listener.port(), 0);
        bool ran = false;
        std::vector<std::string> trace = playWithTelemetry(AddressFrom::ConfigFile, listener.port(), &ran,
                                                           kSampledProgram, on ? "SamplerEnabled = on\n" : "");
        EXPECT_TRUE(ran);
        EXPECT_NE(std::find(trace.begin(), trace.end(), on ? "sampling on" : "sampling off"), trace.end()) << on;
    }
}

TEST(PlayerTelemetryThreadRun, AStartedRequestIsAnnouncedWithItsUrlAndStreamId) {
    testing::TelemetryListenerPeer listener;
    ASSERT_GT(listener.port(), 0);
    bool ran = false;
    std::vector<std::string> trace = playWithTelemetry(AddressFrom::Option, listener.port(), &ran, kSendingProgram);
    ASSERT_TRUE(ran);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "sent"), trace.end());
    for (int i = 0; i < 400 && !listener.done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(listener.done());
    std::vector<std::string> records = listener.records();
    // Records are JSON objects with their keys in order.
    auto at = [&](const std::string& cls, const std::string& rest) {
        return std::find_if(records.begin(), records.end(), [&](const std::string& r) {
            return r.rfind("{\"$class\": \"" + cls + "\"", 0) == 0 && r.find(rest) != std::string::npos;
        });
    };
    auto time = at(".time", "\"name\": \".network.request.time\"}");
    auto url = at(".value", "\"name\": \".network.requesturl\", \"value\": \"http://127.0.0.1:9/announced?n=1\"}");
    auto id = at(".value", "\"name\": \".network.request.id\", \"value\": ");
    // The pass that announces is a span of its own, reported when it ends.
    auto pass = at(".span", "\"name\": \".network.processurls\"");
    ASSERT_NE(time, records.end());
    ASSERT_NE(url, records.end());
    ASSERT_NE(id, records.end());
    ASSERT_NE(pass, records.end());
    EXPECT_LT(time, url);
    EXPECT_LT(url, id);
    EXPECT_LT(id, pass);
    // The id is the stream's (streams count from 1).
    EXPECT_EQ(id->find("\"value\": 0}"), std::string::npos) << *id;
}

TEST(PlayerTelemetryOff, WithoutAnAddressNothingConnects) {
    bool ran = true;
    playWithTelemetry(AddressFrom::Nowhere, 1, &ran);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tuvo
