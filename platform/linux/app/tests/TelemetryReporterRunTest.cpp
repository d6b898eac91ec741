// The player's telemetry reporter and zarvel.profiler.Telemetry in a run:
// the python listener on loopback takes the session and decodes it with a
// reader of its own; the records must be what a profiler expects: the
// identity and category messages in their fixed order, the script's
// metrics, spans (timed on the run's virtual clock, so that a span equals
// what getTimer saw) and the replies of the commands the script offered.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "platform/linux/port/PlatformClock.h"
#include "platform/linux/app/tests/TelemetryAppFolder.h"
#include "player/core/CorePlayer.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/telemetry/PlayerTelemetry.h"
#include "player/telemetry/TelemetrySampler.h"
#include "player/telemetry/TelemetrySession.h"
#include "player/telemetry/TelemetrySettings.h"
#include "player/telemetry/tests/KeptTelemetryTransport.h"
#include "player/telemetry/tests/TelemetryListenerPeer.h"

namespace tuvo {
namespace {

const char kScriptProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.Event;\n"
    "  import zarvel.profiler.Telemetry;\n"
    "  import zarvel.utils.getTimer;\n"
    "  public class Doc extends Sprite {\n"
    "    private var start:Number;\n"
    "    private var startTimer:int;\n"
    "    private var frames:int = 0;\n"
    "    public function Doc() {\n"
    "      start = Telemetry.spanMarker;\n"
    "      startTimer = getTimer();\n"
    "      Telemetry.sendMetric('answer', 42);\n"
    "      var shape:Object = {name: 'box', sides: [3, 4, 5]};\n"
    "      shape.self = shape;\n"
    "      Telemetry.sendMetric('shape', shape);\n"
    "      Telemetry.sendMetric('nothing', undefined);\n"
    "      try { Telemetry.sendMetric('.mine', 1); } catch (e:ArgumentError) { trace('dot metric ' + e.errorID); }\n"
    "      trace('register ' + Telemetry.registerCommandHandler('double',\n"
    "          function(args:Array):* { trace('double called'); return args[0] * 2; }));\n"
    "      trace('again ' + Telemetry.registerCommandHandler('double', function(args:Array):* { return 0; }));\n"
    "      trace('null handler ' + Telemetry.registerCommandHandler('.x', null));\n"
    "      try { Telemetry.registerCommandHandler('.x', function():void {}); }\n"
    "      catch (e:ArgumentError) { trace('dot handler ' + e.errorID); }\n"
    "      Telemetry.registerCommandHandler('fail', function(args:Array):* { throw new RangeError('too far', 1234); });\n"
    "      Telemetry.registerCommandHandler('toss', function(args:Array):* { throw 'x'; });\n"
    "      Telemetry.registerCommandHandler('echo', function(args:Array):* { return args; });\n"
    "      trace('unregister unknown ' + Telemetry.unregisterCommandHandler('nothing'));\n"
    "      Telemetry.sendMetric('ready', true);\n"
    "      addEventListener(Event.ENTER_FRAME, tick);\n"
    "    }\n"
    "    private function tick(e:Event):void {\n"
    "      frames++;\n"
    "      if (frames == 2) {\n"
    "        Telemetry.sendSpanMetric('twoFrames', start);\n"
    "        trace('elapsed ' + (getTimer() - startTimer));\n"
    "      }\n"
    "      if (frames == 3)\n"
    "        Telemetry.sendSpanMetric('withValue', start, 'done');\n"
    "    }\n"
    "  }\n"
    "}\n";

// A run's session clock: the virtual clock the driver installs, in µs.
uint64_t virtualMicros() { return platformClock()->monotonicMillis() * 1000; }

struct RunResult {
    std::vector<std::string> trace;
    std::vector<std::string> records;
    std::vector<std::string> samples;  // with their stacks named by the reader
    bool ran = false;
};

std::string hexOf(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// An application folder with the movie (its EnableTelemetry record
// carrying the digest given, "" for none, or no record when telemetryTag
// is false) and the settings lines; played until the listener's requests
// (sent once a record named sendAfter arrived) were read, and `frames`
// frames more (through `play` when given, which plays them its own way).
using FramePlay = std::function<void(PlayerDriver& driver, int frames)>;
RunResult runSession(const std::string& settings, bool telemetryTag, const std::string& digestHex,
                     const std::string& requests, const std::string& sendAfter, size_t requestCount, int frames,
                     const char* program = kScriptProgram, int32_t renderMode = -1, const FramePlay& play = {},
                     const std::string& extraTags = "") {
    RunResult result;
    testing::TelemetryListenerPeer listener(requests, sendAfter);
    EXPECT_GT(listener.port(), 0);
    std::string description = "movie width=40 height=40 rate=20 class=Doc\n";
    if (telemetryTag)
        description += "tag 93 long hex=\"0000" + digestHex + "\"\n";
    description += extraTags;
    description += "frame\n";
    testing::MovieFile movie(program, description);
    EXPECT_TRUE(movie.compiled->record) << movie.compiled->errors;
    if (!movie.compiled->record)
        return result;
    testing::TelemetryAppFolder folder(
        movie.moviePath, "TelemetryAddress = 127.0.0.1:" + std::to_string(listener.port()) + "\n" + settings);
    const std::string& dir = folder.path();
    {
        DriverOptions options;
        options.target = dir;
        options.telemetryClock = virtualMicros;
        PlayerDriver driver(options);
        bool launched = driver.launch();
        EXPECT_TRUE(launched) << driver.error();
        if (renderMode >= 0 && driver.player())
            driver.player()->setRenderMode(renderMode);
        result.ran = driver.telemetrySession() != nullptr;
        EXPECT_TRUE(launched && driver.runUntilMovieReady());
        // The connection and the profiler's requests arrive on other
        // threads; each frame polls them.
        for (int i = 0; i < 400 && driver.telemetrySession() &&
                        (!driver.telemetrySession()->transport()->isConnected() ||
                         driver.telemetrySession()->requestsRead() < requestCount);
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            driver.frames(1);
        }
        if (driver.telemetrySession()) {
            EXPECT_EQ(driver.telemetrySession()->requestsRead(), requestCount);
        }
        if (play)
            play(driver, frames);
        else
            driver.frames(frames);
        result.trace = driver.takeTrace();
    }
    for (int i = 0; i < 400 && !listener.done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(listener.done());
    result.records = listener.records();
    result.samples = listener.samples();
    return result;
}

std::string valueRecord(const std::string& name, const std::string& value) {
    return "{\"$class\": \".value\", \"name\": \"" + name + "\", \"value\": " + value + "}";
}

// The index of the first record equal to the one given (-1: none).
long indexOf(const std::vector<std::string>& records, const std::string& record) {
    auto it = std::find(records.begin(), records.end(), record);
    return it == records.end() ? -1 : long(it - records.begin());
}

// The records whose name is name.
std::vector<std::string> named(const std::vector<std::string>& records, const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& r : records)
        if (r.find("\"name\": \"" + name + "\"") != std::string::npos)
            out.push_back(r);
    return out;
}

// The names of the ".value" records, in order.
std::vector<std::string> valueNames(const std::vector<std::string>& records) {
    std::vector<std::string> out;
    std::regex pattern("^\\{\"\\$class\": \"\\.value\", \"name\": \"([^\"]*)\"");
    for (const std::string& r : records) {
        std::smatch m;
        if (std::regex_search(r, m, pattern))
            out.push_back(m[1]);
    }
    return out;
}

bool traced(const RunResult& run, const std::string& line) {
    return std::find(run.trace.begin(), run.trace.end(), line) != run.trace.end();
}

// The identity, the first memory figures, the sampler category reported
// unavailable, then the categories, whatever SamplerEnabled says (it serves
// the script sampler classes only).
class PlayerTelemetryStartUpThreadRun : public ::testing::TestWithParam<const char*> {};

TEST_P(PlayerTelemetryStartUpThreadRun, StartUpMessagesComeInTheirFixedOrder) {
    RunResult run = runSession(std::string("CPUCapture = true\n") + GetParam(), false, "", "", "", 0, 3);
    ASSERT_TRUE(run.ran);
    std::vector<std::string> names = valueNames(run.records);
    std::vector<std::string> identity = {".tlm.version", ".tlm.meta", ".tlm.date", ".player.version",
                                         ".player.tuvoversion", ".player.type", ".player.debugger",
                                         ".player.global.date", ".player.instance"};
    ASSERT_GE(names.size(), identity.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + long(identity.size())), identity);
    EXPECT_EQ(run.records[3], valueRecord(".player.version", "\"51,1,3,1\""));
    EXPECT_EQ(run.records[4], valueRecord(".player.tuvoversion", "\"51.1.3.1\""));
    EXPECT_EQ(run.records[5], valueRecord(".player.type", "\"Tuvo\""));
    long cpuCount = indexOf(names, ".platform.cpucount");
    long memory = indexOf(names, ".mem.total");
    long unavailable = indexOf(run.records, valueRecord(".tlm.category.unavailable", "\"sampler\""));
    ASSERT_GE(cpuCount, long(identity.size()));
    EXPECT_GT(memory, cpuCount);
    ASSERT_GT(unavailable, memory);
    // With CPUCapture the processor category starts; the sampler's is
    // disabled with the others that are off.
    std::vector<std::string> categories = {
        valueRecord(".tlm.category.unavailable", "\"sampler\""), valueRecord(".tlm.category.start", "\"cpu\""),
        valueRecord(".tlm.category.disable", "\"3D\""), valueRecord(".tlm.category.disable", "\"sampler\""),
        valueRecord(".tlm.category.disable", "\"displayobjects\""),
        valueRecord(".tlm.category.disable", "\"alloctraces\""),
        valueRecord(".tlm.category.disable", "\"allalloctraces\"")};
    ASSERT_LE(size_t(unavailable) + categories.size(), run.records.size());
    EXPECT_EQ(std::vector<std::string>(run.records.begin() + unavailable,
                                       run.records.begin() + unavailable + long(categories.size())),
              categories);
    EXPECT_EQ(named(run.records, ".tlm.category.enable").size(), 0u);
    // A figure is sent again only when it changed: no two equal ".mem.total"
    // records follow each other.
    std::vector<std::string> totals = named(run.records, ".mem.total");
    ASSERT_FALSE(totals.empty());
    for (size_t i = 1; i < totals.size(); ++i)
        EXPECT_NE(totals[i], totals[i - 1]);
    // Without the movie's EnableTelemetry record no custom metric goes out.
    EXPECT_TRUE(named(run.records, "answer").empty());
    EXPECT_TRUE(named(run.records, ".tlm.category.start").size() == 1);
    EXPECT_TRUE(named(run.records, ".sampler.sample").empty());
}

INSTANTIATE_TEST_SUITE_P(SamplerSetting, PlayerTelemetryStartUpThreadRun,
                         ::testing::Values("", "SamplerEnabled = on\n", "SamplerEnabled = standby\n"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string s = info.param;
                             return s.empty() ? std::string("NoSamplerSetting")
                                              : s.find("standby") != std::string::npos ? std::string("SamplerStandby")
                                                                                      : std::string("SamplerOn");
                         });

TEST(PlayerTelemetryReporterThreadRun, ScriptMetricsSpansAndCommands) {
    const std::string requests =
        "[[\"double\", [21], 1], [\"fail\", [], 2], [\"toss\", [], 3], [\"unknownName\", [], 4],"
        " [\".player.gc\", [], 5], [\".snapshot.get\", [], 6], [\"echo\", [\"a\", [1, 2.5]], 7],"
        " [\"double\", [4], null]]";
    RunResult run = runSession("", true, "", requests, "ready", 8, 4);
    ASSERT_TRUE(run.ran);
    const std::vector<std::string>& r = run.records;
    // The detailed metrics start with the movie's record.
    long custom = indexOf(r, valueRecord(".tlm.category.start", "\"customMetrics\""));
    long started = indexOf(r, valueRecord(".tlm.detailedMetrics.start", "true"));
    EXPECT_GE(custom, 0);
    EXPECT_GT(started, custom);
    // A custom metric follows its time mark; values keep their AMF3 kinds,
    // objects their members and the object met twice is one object.
    long answer = indexOf(r, valueRecord("answer", "42"));
    ASSERT_GT(answer, started);
    EXPECT_EQ(r[size_t(answer) - 1].rfind("{\"$class\": \".time\", \"delta\": ", 0), 0u) << r[size_t(answer) - 1];
    EXPECT_NE(r[size_t(answer) - 1].find("\"name\": \".tlm.custom.metric.time\""), std::string::npos);
    EXPECT_EQ(r[size_t(answer) + 2],
              valueRecord("shape", "{\"$class\": \"\", \"name\": \"box\", \"self\": {\"$ref\": 1}, \"sides\": "
                                   "{\"array\": [3, 4, 5], \"keys\": {}}}"));
    EXPECT_EQ(r[size_t(answer) + 4], valueRecord("nothing", "null"));
    EXPECT_TRUE(named(r, ".mine").empty());
    EXPECT_TRUE(traced(run, "dot metric 2004"));
    EXPECT_TRUE(traced(run, "register true"));
    EXPECT_TRUE(traced(run, "again false"));
    EXPECT_TRUE(traced(run, "null handler false"));
    EXPECT_TRUE(traced(run, "dot handler 2004"));
    EXPECT_TRUE(traced(run, "unregister unknown true"));
    // The replies: a result, an Error's id and message, anything else
    // thrown, no handler, the player's own commands (".player.gc" answers
    // nothing), the parameters back as they came; no reply without an id.
    std::vector<std::string> replies;
    for (const std::string& record : r)
        if (record.find("\"$class\": \".response\"") != std::string::npos)
            replies.push_back(record);
    std::vector<std::string> expected = {
        "{\"$class\": \".response\", \"error\": null, \"id\": 1, \"result\": 42}",
        "{\"$class\": \".response\", \"error\": {\"$class\": \".error\", \"code\": 1234, \"data\": null, \"message\": "
        "\"too far\"}, \"id\": 2, \"result\": null}",
        "{\"$class\": \".response\", \"error\": {\"$class\": \".error\", \"code\": -1, \"data\": null, \"message\": "
        "\"Unknown error\"}, \"id\": 3, \"result\": null}",
        "{\"$class\": \".response\", \"error\": {\"$class\": \".error\", \"code\": -2, \"data\": null, \"message\": "
        "\"Invalid method\"}, \"id\": 4, \"result\": null}",
        "{\"$class\": \".response\", \"error\": {\"$class\": \".error\", \"code\": -2, \"data\": null, \"message\": "
        "\"Invalid method\"}, \"id\": 6, \"result\": null}",
        "{\"$class\": \".response\", \"error\": null, \"id\": 7, \"result\": {\"array\": [\"a\", {\"array\": [1, 2.5], "
        "\"keys\": {}}], \"keys\": {}}}"};
    EXPECT_EQ(replies, expected);
    EXPECT_EQ(std::count(run.trace.begin(), run.trace.end(), "double called"), 2);
    // Spans on the virtual clock: the span from the constructor's marker is
    // what getTimer measured over the same frames.
    std::vector<std::string> spans = named(r, "twoFrames");
    ASSERT_EQ(spans.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(spans[0], m, std::regex("\"span\": ([0-9]+)")));
    auto elapsed = std::find_if(run.trace.begin(), run.trace.end(),
                                [](const std::string& line) { return line.rfind("elapsed ", 0) == 0; });
    ASSERT_NE(elapsed, run.trace.end());
    EXPECT_EQ(std::stoll(m[1]), std::stoll(elapsed->substr(8)) * 1000);
    EXPECT_GT(std::stoll(m[1]), 0);
    std::vector<std::string> valued = named(r, "withValue");
    ASSERT_EQ(valued.size(), 1u);
    EXPECT_EQ(valued[0].rfind("{\"$class\": \".spanValue\"", 0), 0u);
    EXPECT_NE(valued[0].find("\"value\": \"done\""), std::string::npos);
}

const char kTracedProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  public class Doc extends Sprite {\n"
    "    public var kept:Array = [];\n"
    "    public function Doc() { makePoints(); }\n"
    "    public function makePoints():void {\n"
    "      for (var i:int = 0; i < 3; i++) kept.push(new Spot(i));\n"
    "    }\n"
    "  }\n"
    "}\n"
    "class Spot { public var n:int; public function Spot(n:int) { this.n = n; } }\n";

std::vector<uint32_t> numbersOf(const std::string& list) {
    std::vector<uint32_t> out;
    std::regex number("[0-9]+");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), number); it != std::sregex_iterator(); ++it)
        out.push_back(uint32_t(std::stoul(it->str())));
    return out;
}

// A BitmapData of 512 by 512 pixels (1024 KiB) made in the first frame and
// disposed in the third.
const char kBitmapProgram[] =
    "package {\n"
    "  import zarvel.display.BitmapData;\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.Event;\n"
    "  public class Doc extends Sprite {\n"
    "    private var frames:int = 0;\n"
    "    private var pixels:BitmapData;\n"
    "    public function Doc() {\n"
    "      pixels = new BitmapData(512, 512, true, 0);\n"
    "      addEventListener(Event.ENTER_FRAME, tick);\n"
    "    }\n"
    "    private function tick(e:Event):void {\n"
    "      if (++frames == 3) { pixels.dispose(); trace('disposed'); }\n"
    "    }\n"
    "  }\n"
    "}\n";

// The values of the records named name, in order.
std::vector<std::string> valuesNamed(const std::vector<std::string>& records, const std::string& name) {
    std::vector<std::string> out;
    std::regex pattern("\"value\": ([0-9]+)\\}$");
    for (const std::string& r : named(records, name)) {
        std::smatch m;
        if (std::regex_search(r, m, pattern))
            out.push_back(m[1]);
    }
    return out;
}

std::vector<uint64_t> numbersNamed(const std::vector<std::string>& records, const std::string& name) {
    std::vector<uint64_t> out;
    for (const std::string& v : valuesNamed(records, name))
        out.push_back(std::stoull(v));
    return out;
}

// The bitmap figures follow the BitmapData's pixels: 1024 KiB while it
// lives, 0 once disposed; the byte-array figure does not count them.
TEST(PlayerTelemetryReporterThreadRun, TheBitmapFiguresFollowABitmapData) {
    RunResult run = runSession("", false, "", "", "", 0, 5, kBitmapProgram);
    ASSERT_TRUE(run.ran);
    ASSERT_TRUE(traced(run, "disposed"));
    EXPECT_EQ(valuesNamed(run.records, ".mem.bitmap.data"), (std::vector<std::string>{"1024", "0"}));
    // The bitmap figure holds the stage's display too: it falls by the
    // BitmapData's pixels alone.
    std::vector<uint64_t> bitmap = numbersNamed(run.records, ".mem.bitmap");
    ASSERT_GE(bitmap.size(), 2u);
    EXPECT_EQ(bitmap[bitmap.size() - 2], bitmap.back() + 1024) << ::testing::PrintToString(bitmap);
    for (const std::string& kib : valuesNamed(run.records, ".mem.bytearray"))
        EXPECT_LT(std::stoul(kib), 1024u) << kib;
    // The used figure holds the bitmap: it drops by at least its size when
    // the pixels go, less what the session's own overhead (a figure of the
    // used one, rounded to a KiB of its own) grew meanwhile as it wrote.
    std::vector<std::string> used = valuesNamed(run.records, ".mem.used");
    ASSERT_GE(used.size(), 2u);
    uint64_t most = 0;
    for (const std::string& kib : used)
        most = std::max<uint64_t>(most, std::stoull(kib));
    std::vector<uint64_t> overhead = numbersNamed(run.records, ".mem.telemetry.overhead");
    uint64_t overheadGrowth =
        overhead.size() >= 2 && overhead.back() > overhead.front() ? overhead.back() - overhead.front() : 0;
    EXPECT_GE(most + overheadGrowth, std::stoull(used.back()) + 1024)
        << ::testing::PrintToString(used) << " overhead " << ::testing::PrintToString(overhead);
}

// A shape of 256 x 128 pixels cached as a bitmap from the start; a colour
// matrix filter from the third frame (its picture keeps an unfiltered copy
// of the same size); neither from the fifth.
const char kCacheProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.events.Event;\n"
    "  import zarvel.filters.ColorMatrixFilter;\n"
    "  public class Doc extends Sprite {\n"
    "    private var frames:int = 0;\n"
    "    private var box:Sprite = new Sprite();\n"
    "    public function Doc() {\n"
    "      box.graphics.beginFill(0x3366cc);\n"
    "      box.graphics.drawRect(0, 0, 256, 128);\n"
    "      box.graphics.endFill();\n"
    "      box.cacheAsBitmap = true;\n"
    "      addChild(box);\n"
    "      addEventListener(Event.ENTER_FRAME, tick);\n"
    "    }\n"
    "    private function tick(e:Event):void {\n"
    "      if (++frames == 3) { box.filters = [new ColorMatrixFilter()]; trace('filtered'); }\n"
    "      if (frames == 5) { box.filters = []; box.cacheAsBitmap = false; trace('uncached'); }\n"
    "    }\n"
    "  }\n"
    "}\n";

// A cached picture counts under the cache figure, its unfiltered copy under
// the filter figure, each 256 x 128 x 4 bytes, and both go when the cache
// does; the 40 x 40 stage's back buffer counts under the display figure.
// The bitmap figure is their sum.
TEST(PlayerTelemetryReporterThreadRun, CachedPicturesFiltersAndTheDisplayHaveFiguresOfTheirOwn) {
    RunResult run = runSession("", false, "", "", "", 0, 12, kCacheProgram);
    ASSERT_TRUE(run.ran);
    ASSERT_TRUE(traced(run, "filtered"));
    ASSERT_TRUE(traced(run, "uncached"));
    using Values = std::vector<std::string>;
    EXPECT_EQ(valuesNamed(run.records, ".mem.bitmap.cache"), (Values{"128", "0"}));
    EXPECT_EQ(valuesNamed(run.records, ".mem.bitmap.filter"), (Values{"128", "0"}));
    EXPECT_EQ(valuesNamed(run.records, ".mem.bitmap.display"), Values{"6"});
    EXPECT_EQ(valuesNamed(run.records, ".mem.bitmap"), (Values{"134", "262", "6"}));
    // Nothing of these kinds was made.
    EXPECT_TRUE(named(run.records, ".mem.bitmap.image").empty());
    EXPECT_TRUE(named(run.records, ".mem.bitmap.data").empty());
}

// A PNG of 64 x 64 pixels (made by BitmapData.encode) loaded and shown;
// hidden from the fourth frame.
const char kImageProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.events.Event;\n"
    "  import zarvel.utils.ByteArray;\n"
    "  public class Doc extends Sprite {\n"
    "    private var frames:int = 0;\n"
    "    private var loader:Loader = new Loader();\n"
    "    public function Doc() {\n"
    "      var pixels:BitmapData = new BitmapData(64, 64, false, 0xff8000);\n"
    "      var png:ByteArray = pixels.encode(pixels.rect, new PNGEncoderOptions());\n"
    "      pixels.dispose();\n"
    "      loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void { trace('loaded'); });\n"
    "      loader.loadBytes(png);\n"
    "      addChild(loader);\n"
    "      addEventListener(Event.ENTER_FRAME, tick);\n"
    "    }\n"
    "    private function tick(e:Event):void {\n"
    "      if (++frames == 4) { loader.visible = false; trace('hidden'); }\n"
    "    }\n"
    "  }\n"
    "}\n";

// A decoded image counts under the image figure (64 x 64 x 4 bytes) until
// the pixel cache lets it go, 300 frames after it was last drawn.
TEST(PlayerTelemetryReporterThreadRun, ADecodedImageCountsUntilThePixelCacheLetsItGo) {
    RunResult run = runSession("", false, "", "", "", 0, 320, kImageProgram);
    ASSERT_TRUE(run.ran);
    ASSERT_TRUE(traced(run, "loaded"));
    ASSERT_TRUE(traced(run, "hidden"));
    EXPECT_EQ(valuesNamed(run.records, ".mem.bitmap.image"), (std::vector<std::string>{"16", "0"}));
}

// A NetStream in data generation mode given an FLV of 20 sound tags of
// 100 ms each (44.1 kHz 16-bit stereo PCM: 17640 bytes and the sound
// header byte), closed in the fifth frame.
const char kStreamProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.Event;\n"
    "  import zarvel.net.*;\n"
    "  import zarvel.utils.ByteArray;\n"
    "  public class Doc extends Sprite {\n"
    "    private var frames:int = 0;\n"
    "    private var stream:NetStream;\n"
    "    public function Doc() {\n"
    "      var connection:NetConnection = new NetConnection();\n"
    "      connection.connect(null);\n"
    "      stream = new NetStream(connection);\n"
    "      stream.client = {};\n"
    "      stream.play(null);\n"
    "      var b:ByteArray = new ByteArray();\n"
    "      for each (var c:int in [0x46, 0x4c, 0x56, 1, 4, 0, 0, 0, 9, 0, 0, 0, 0]) b.writeByte(c);\n"
    "      for (var i:int = 0; i < 20; i++) {\n"
    "        var size:int = 17641, t:int = i * 100;\n"
    "        for each (var h:int in [8, size >> 16, (size >> 8) & 255, size & 255, t >> 16, (t >> 8) & 255,\n"
    "                                t & 255, 0, 0, 0, 0, 0x3f]) b.writeByte(h);\n"
    "        b.length += 17640;\n"
    "        b.position = b.length;\n"
    "        b.writeUnsignedInt(size + 11);\n"
    "      }\n"
    "      stream.appendBytes(b);\n"
    "      addEventListener(Event.ENTER_FRAME, tick);\n"
    "    }\n"
    "    private function tick(e:Event):void {\n"
    "      if (++frames == 5) { stream.close(); trace('closed'); }\n"
    "    }\n"
    "  }\n"
    "}\n";

// The network figure holds the stream's bytes, 352820 of them, from its
// buffer into the sound its mixer channel plays, and falls when it closes.
TEST(PlayerTelemetryReporterThreadRun, TheNetworkFigureHoldsAStreamsBufferAndSound) {
    RunResult run = runSession("", false, "", "", "", 0, 8, kStreamProgram);
    ASSERT_TRUE(run.ran);
    ASSERT_TRUE(traced(run, "closed"));
    EXPECT_EQ(valuesNamed(run.records, ".mem.network"), (std::vector<std::string>{"344", "0"}));
}

// While a second reporter of the process reports on a player (here the
// same one, over a session of its own that takes nothing of the first's),
// the first's figure of other instances is what the second measured: at
// least its collected bytes; once it is gone, 0.
TEST(PlayerTelemetryReporterThreadRun, OtherInstancesAreWhatTheOtherReportersMeasured) {
    std::vector<std::string> second;
    RunResult run = runSession("", false, "", "", "", 0, 0, kBitmapProgram, -1, [&](PlayerDriver& driver, int) {
        testing::KeptTelemetryTransport transport;
        TelemetrySession session(&transport, virtualMicros);
        session.writeHeader();
        {
            PlayerTelemetry other(driver.player(), &session, TelemetrySettings{});
            for (int i = 0; i < 3; ++i) {
                driver.frames(1);
                other.update();
            }
        }
        session.stop();
        second = testing::decodeTelemetry(transport.out);
        driver.frames(3);
    });
    ASSERT_TRUE(run.ran);
    std::vector<uint64_t> others = numbersNamed(run.records, ".mem.otherinstances");
    std::vector<uint64_t> managed = numbersNamed(second, ".mem.managed.used");
    ASSERT_GE(others.size(), 2u) << ::testing::PrintToString(others);
    ASSERT_FALSE(managed.empty());
    EXPECT_EQ(others.back(), 0u);
    EXPECT_GE(others[others.size() - 2], managed.back()) << ::testing::PrintToString(others);
    // The second reporter's session had figures of its own, the first
    // reporter among its other instances.
    EXPECT_FALSE(named(second, ".mem.total").empty());
    EXPECT_FALSE(numbersNamed(second, ".mem.otherinstances").empty());
}

// A Stage3D context (headless on llvmpipe) with a vertex buffer of 3
// vertices of 2 words and an index buffer of 3 indices, presented each
// frame; the index buffer disposed in the third.
const char kStage3DProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.display3D.*;\n"
    "  import zarvel.events.*;\n"
    "  public class Doc extends Sprite {\n"
    "    private var frames:int = 0;\n"
    "    private var c:Context3D;\n"
    "    private var ib:IndexBuffer3D;\n"
    "    public function Doc() {\n"
    "      var s3d:Stage3D = stage.stage3Ds[0];\n"
    "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
    "        c = s3d.context3D;\n"
    "        c.configureBackBuffer(64, 48, 0, false);\n"
    "        c.createVertexBuffer(3, 2);\n"
    "        ib = c.createIndexBuffer(3);\n"
    "        trace('created');\n"
    "      });\n"
    "      s3d.requestContext3D();\n"
    "      addEventListener(Event.ENTER_FRAME, tick);\n"
    "    }\n"
    "    private function tick(e:Event):void {\n"
    "      if (!c) return;\n"
    "      if (++frames == 3) { ib.dispose(); trace('disposed'); }\n"
    "      c.clear(0, 0, 0, 1);\n"
    "      c.present();\n"
    "    }\n"
    "  }\n"
    "}\n";

// The Stage3D resource figures, sent at each present when they changed:
// the buffers' counts and bytes, and the index buffer's going.
TEST(PlayerTelemetryReporterThreadRun, TheStage3DResourceFiguresFollowTheBuffers) {
    RunResult run = runSession("Stage3DCapture = true\n", false, "", "", "", 0, 6, kStage3DProgram, kRenderDirect);
    ASSERT_TRUE(run.ran);
    ASSERT_TRUE(traced(run, "created")) << ::testing::PrintToString(run.trace);
    ASSERT_TRUE(traced(run, "disposed"));
    using Values = std::vector<std::string>;
    EXPECT_EQ(valuesNamed(run.records, ".3d.resource.count.vertexbuffer"), Values{"1"});
    EXPECT_EQ(valuesNamed(run.records, ".3d.resource.mem.vertexbuffer"), Values{"24"});
    EXPECT_EQ(valuesNamed(run.records, ".3d.resource.count.indexbuffer"), (Values{"1", "0"}));
    EXPECT_EQ(valuesNamed(run.records, ".3d.resource.mem.indexbuffer"), (Values{"6", "0"}));
    // Kinds never made send nothing.
    EXPECT_TRUE(named(run.records, ".3d.resource.count.texture").empty());
}

// The allocation records name their stacks and methods through the two
// tables sent with them: the stack of a Spot's record leads to the method
// that made it.
TEST(PlayerTelemetryReporterThreadRun, AllocationTracesNameTheirStacks) {
    RunResult run = runSession("ScriptObjectAllocationTraces = true\n", true, "", "", "", 0, 3, kTracedProgram);
    ASSERT_TRUE(run.ran);
    EXPECT_GE(indexOf(run.records, valueRecord(".tlm.category.start", "\"alloctraces\"")), 0);
    std::vector<std::string> spots;
    for (const std::string& r : named(run.records, ".memory.newObject"))
        if (r.find("\"type\": \"[object Spot]\"") != std::string::npos)
            spots.push_back(r);
    ASSERT_EQ(spots.size(), 3u);
    // The method names, in number order from 1.
    std::vector<std::string> methods = {""};
    for (const std::string& r : named(run.records, ".sampler.methodNameMap")) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r, m, std::regex("\"bytes\": \"([0-9a-f]*)\"")));
        std::string hex = m[1], name;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            char c = char(std::stoi(hex.substr(i, 2), nullptr, 16));
            if (c == 0) {
                methods.push_back(name);
                name.clear();
            } else {
                name += c;
            }
        }
    }
    // The stacks, numbered from 1 as they come.
    std::vector<std::vector<uint32_t>> stacks = {{}};
    for (const std::string& r : named(run.records, ".memory.stackIdMap")) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r, m, std::regex("\"vector\": \\[([0-9, ]*)\\]")));
        std::vector<uint32_t> words = numbersOf(m[1]);
        for (size_t i = 0; i < words.size();) {
            uint32_t n = words[i];
            ASSERT_LE(i + 1 + n, words.size());
            stacks.emplace_back(words.begin() + long(i) + 1, words.begin() + long(i) + 1 + n);
            i += 1 + n;
        }
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(spots[0], m, std::regex("\"stackid\": ([0-9]+)")));
    size_t stackId = std::stoul(m[1]);
    ASSERT_GT(stackId, 0u);
    ASSERT_LT(stackId, stacks.size());
    const std::vector<uint32_t>& stack = stacks[stackId];
    // Innermost first: the method that made the Spot (before its
    // constructor runs), then the document's constructor that called it.
    ASSERT_EQ(stack.size(), 2u);
    ASSERT_LT(stack[0], methods.size());
    ASSERT_LT(stack[1], methods.size());
    EXPECT_EQ(methods[stack[0]], "Doc/makePoints");
    EXPECT_EQ(methods[stack[1]], "Doc");
    // The three Spots came from one stack, sent once.
    for (const std::string& spot : spots)
        EXPECT_NE(spot.find("\"stackid\": " + std::to_string(stackId) + ","), std::string::npos) << spot;
    EXPECT_EQ(std::set<std::vector<uint32_t>>(stacks.begin(), stacks.end()).size(), stacks.size());
    std::smatch size;
    ASSERT_TRUE(std::regex_search(spots[0], size, std::regex("\"size\": ([0-9]+)")));
    EXPECT_GT(std::stoul(size[1]), 0u);
}

// A member of a memory record ("id", "size", "type"...) as its JSON text.
std::string memoryMember(const std::string& record, const std::string& member) {
    std::smatch m;
    std::regex pattern("\"" + member + "\": (\"[^\"]*\"|[-0-9.e+]+)");
    return std::regex_search(record, m, pattern) ? std::string(m[1]) : std::string();
}

// The allocation traces follow a BitmapData's pixels: its record counts
// them, the pixel cache's entry that holds them is an object of its own
// (".mem.bitmap.data"), which dies with the dispose, and the BitmapData's
// size falls by the pixels then (".memory.updateObject").
TEST(PlayerTelemetryReporterThreadRun, AllocationTracesFollowABitmapsPixels) {
    RunResult run = runSession("ScriptObjectAllocationTraces = true\n", true, "", "", "", 0, 5, kBitmapProgram);
    ASSERT_TRUE(run.ran);
    ASSERT_TRUE(traced(run, "disposed"));
    const uint64_t pixels = 512 * 512 * 4;
    std::string bitmapId, entryId;
    long bitmapAt = -1, entryAt = -1;
    for (size_t i = 0; i < run.records.size(); ++i) {
        const std::string& r = run.records[i];
        if (r.find("\"name\": \".memory.newObject\"") == std::string::npos)
            continue;
        std::string type = memoryMember(r, "type");
        if (type == "\"[object BitmapData]\"" && bitmapId.empty()) {
            bitmapId = memoryMember(r, "id");
            bitmapAt = long(i);
            EXPECT_GE(std::stoull(memoryMember(r, "size")), pixels) << r;
        } else if (type == "\".mem.bitmap.data\"" && entryId.empty()) {
            entryId = memoryMember(r, "id");
            entryAt = long(i);
            EXPECT_EQ(std::stoull(memoryMember(r, "size")), pixels) << r;
        }
    }
    ASSERT_FALSE(bitmapId.empty());
    ASSERT_FALSE(entryId.empty());
    bool entryDied = false;
    for (const std::string& r : named(run.records, ".memory.deleteObject"))
        entryDied = entryDied || memoryMember(r, "id") == entryId;
    EXPECT_TRUE(entryDied);
    std::vector<uint64_t> sizes;
    for (const std::string& r : named(run.records, ".memory.updateObject"))
        if (memoryMember(r, "id") == bitmapId)
            sizes.push_back(std::stoull(memoryMember(r, "size")));
    ASSERT_FALSE(sizes.empty());
    EXPECT_LT(sizes.back(), pixels) << ::testing::PrintToString(sizes);
    EXPECT_GT(entryAt, 0);
    EXPECT_GT(bitmapAt, 0);
}

// The enter-frame handler spends its time in spin.
const char kSpinningProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.Event;\n"
    "  public class Doc extends Sprite {\n"
    "    public var total:Number = 0;\n"
    "    public function Doc() { addEventListener(Event.ENTER_FRAME, tick); }\n"
    "    private function tick(e:Event):void { total += spin(300000); }\n"
    "    public function spin(n:int):Number {\n"
    "      var sum:Number = 0;\n"
    "      for (var i:int = 0; i < n; i++) sum += i % 7;\n"
    "      return sum;\n"
    "    }\n"
    "  }\n"
    "}\n";

// With SamplerEnabled on and the detailed metrics started, the profiler
// still gets no call-stack samples: the sampler category never starts.
TEST(PlayerTelemetryReporterThreadRun, TheSamplerCategoryNeverStarts) {
    bool noSampler = false;
    FramePlay play = [&noSampler](PlayerDriver& driver, int frames) {
        auto* reporter = static_cast<PlayerTelemetry*>(driver.player()->telemetry().reporter());
        ASSERT_NE(reporter, nullptr);
        driver.frames(frames);
        noSampler = reporter->sampler() == nullptr;
    };
    RunResult run = runSession("SamplerEnabled = on\n", true, "", "", "", 0, 20, kSpinningProgram, -1, play);
    ASSERT_TRUE(run.ran);
    EXPECT_GE(indexOf(run.records, valueRecord(".tlm.detailedMetrics.start", "true")), 0);
    EXPECT_GE(indexOf(run.records, valueRecord(".tlm.category.start", "\"customMetrics\"")), 0);
    EXPECT_EQ(indexOf(run.records, valueRecord(".tlm.category.start", "\"sampler\"")), -1);
    EXPECT_TRUE(noSampler);
    EXPECT_TRUE(named(run.records, ".sampler.sample").empty());
    EXPECT_TRUE(named(run.records, ".sampler.averageInterval").empty());
    EXPECT_TRUE(run.samples.empty());
}

struct PasswordCase {
    const char* name;
    const char* configured;  // null: no TelemetryPassword line
    const char* published;   // the password the digest is made of; null: no digest
    bool starts;
};

class PlayerTelemetryPasswordThreadRun : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PlayerTelemetryPasswordThreadRun, TheDigestDecidesTheDetailedMetrics) {
    const PasswordCase& c = GetParam();
    std::string settings = c.configured ? std::string("TelemetryPassword = ") + c.configured + "\n" : "";
    std::string digest;
    if (c.published) {
        uint8_t d[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const uint8_t*>(c.published), std::strlen(c.published), d);
        digest = hexOf(d, sizeof d);
    }
    // A script command before the detailed metrics are on is refused even
    // though a handler is registered (the first trace follows its
    // registration).
    RunResult run = runSession(settings, true, digest, "[[\"double\", [1], 9]]", ".trace", 1, 1);
    ASSERT_TRUE(run.ran);
    bool started = indexOf(run.records, valueRecord(".tlm.detailedMetrics.start", "true")) >= 0;
    EXPECT_EQ(started, c.starts);
    EXPECT_EQ(!named(run.records, "answer").empty(), c.starts);
    EXPECT_EQ(indexOf(run.records, valueRecord(".tlm.detailedMetrics.error", "\"Wrong password\"")) >= 0, !c.starts);
    if (!c.starts) {
        EXPECT_GE(indexOf(run.records, "{\"$class\": \".response\", \"error\": {\"$class\": \".error\", \"code\": -2, "
                                       "\"data\": null, \"message\": \"Invalid method\"}, \"id\": 9, \"result\": null}"),
                  0);
        EXPECT_FALSE(traced(run, "double called"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Digests, PlayerTelemetryPasswordThreadRun,
    ::testing::Values(PasswordCase{"NoPasswordNoDigest", nullptr, nullptr, true},
                      PasswordCase{"NoPasswordDigestOfEmpty", nullptr, "", true},
                      PasswordCase{"RightDigest", "secret", "secret", true},
                      PasswordCase{"WrongDigest", "secret", "other", false},
                      PasswordCase{"PasswordButNoDigest", "secret", nullptr, false}),
    [](const ::testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.name); });

// A Stage3D scene on the GPU, drawn while a profiler captures Stage3D
// calls: the request, the back buffer, constants from a vector of numbers
// (their doubles), a buffer's creation and upload, the clear and the
// present reach the listener as their records, in the order of the calls.
// Without the category nothing of them is sent.
const char kStage3DCaptureProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.display3D.*;\n"
    "  import zarvel.events.*;\n"
    "  public class Doc extends Sprite {\n"
    "    private var frames:int = 0;\n"
    "    public function Doc() { addEventListener(Event.ENTER_FRAME, tick); }\n"
    "    private function tick(e:Event):void {\n"
    "      if (++frames != 2)\n"
    "        return;\n"
    "      var s3d:Stage3D = stage.stage3Ds[0];\n"
    "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
    "        var c:Context3D = s3d.context3D;\n"
    "        c.configureBackBuffer(64, 48, 0, true);\n"
    "        c.setProgramConstantsFromVector('vertex', 2, Vector.<Number>([1, 0.5, -2, 0.1]));\n"
    "        var ib:IndexBuffer3D = c.createIndexBuffer(3);\n"
    "        ib.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);\n"
    "        c.clear(1, 0.5, 0, 1, 1, 300, 7);\n"
    "        c.present();\n"
    "        trace('presented');\n"
    "      });\n"
    "      s3d.requestContext3D('auto', 'baseline');\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(PlayerTelemetryReporterThreadRun, Stage3DCallsAreCapturedWhileTheCategoryIsOn) {
    for (bool capture : {true, false}) {
        SCOPED_TRACE(capture ? "captured" : "not captured");
        RunResult run = runSession(capture ? "Stage3DCapture = true\n" : "", true, "", "", "", 0, 6, kStage3DCaptureProgram,
                                   kRenderDirect);
        ASSERT_TRUE(run.ran);
        ASSERT_TRUE(traced(run, "presented")) << ::testing::PrintToString(run.trace);
        std::vector<std::string> calls;
        for (const std::string& r : run.records)
            if (r.find("\"name\": \".3d.as.") != std::string::npos)
                calls.push_back(r);
        if (!capture) {
            EXPECT_TRUE(calls.empty()) << ::testing::PrintToString(calls);
            continue;
        }
        ASSERT_EQ(calls.size(), 7u) << ::testing::PrintToString(calls);
        EXPECT_EQ(calls[0], valueRecord(".3d.as.Stage3D.requestContext3D",
                                        "{\"$class\": \"Stage3D_requestContext3D\", \"mode\": 0, \"profile\": 1}"));
        EXPECT_EQ(calls[1], valueRecord(".3d.as.Context3D.configureBackBuffer",
                                        "{\"$class\": \"Context3D_configureBackBuffer\", \"antialias\": 0, "
                                        "\"depthstencil\": true, \"height\": 48, \"width\": 64}"));
        // 1, 0.5, -2 and 0.1 as little-endian doubles.
        EXPECT_EQ(calls[2], valueRecord(".3d.as.Context3D.setProgramConstantsDouble",
                                        "{\"$class\": \"Context3D_setProgramConstantsDouble\", \"data\": {\"bytes\": "
                                        "\"000000000000f03f000000000000e03f00000000000000c09a9999999999b93f\"}, "
                                        "\"firstRegister\": 2, \"numRegisters\": 1, \"programType\": 0}"));
        calls.erase(calls.begin() + 2);
        std::smatch id;
        ASSERT_TRUE(std::regex_search(calls[2], id, std::regex("\"resultId\": ([0-9]+)"))) << calls[2];
        EXPECT_EQ(calls[2], valueRecord(".3d.as.Context3D.createIndexBuffer",
                                        "{\"$class\": \"Context3D_createIndexBuffer\", \"count\": 3, \"resultId\": " +
                                            id[1].str() + "}"));
        EXPECT_EQ(calls[3], valueRecord(".3d.as.IndexBuffer3D.upload16",
                                        "{\"$class\": \"IndexBuffer3D_upload16\", \"count\": 3, \"indexBufferId\": " +
                                            id[1].str() + ", \"offset\": 0, \"source\": {\"bytes\": \"000001000200\"}}"));
        // The stencil value arrives clamped to 255.
        EXPECT_EQ(calls[4], valueRecord(".3d.as.Context3D.clear",
                                        "{\"$class\": \"Context3D_clear\", \"alpha\": 1.0, \"blue\": 0.0, \"depth\": 1.0, "
                                        "\"green\": 0.5, \"mask\": 7, \"red\": 1.0, \"stencil\": 255}"));
        EXPECT_EQ(calls[5], valueRecord(".3d.as.Context3D.present", "{\"$class\": \"Context3D_present\"}"));
    }
}

// The "displayobjects" category: the stage's redraws reach the profiler as
// ".rend.update.object" spans whose ".region" says where each object drew
// (stage pixels), its instance name and class, and whether it had changed;
// a picture cached as a bitmap reports its content at the same stage
// places as if it were not cached; every paint is a ".rend.update" span;
// a BitmapData gets an id and its creation, copyPixels and draw are told
// with their rectangles and that id.
const char kDisplayObjectProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.events.Event;\n"
    "  import zarvel.geom.*;\n"
    "  public class Doc extends Sprite {\n"
    "    private var frames:int = 0;\n"
    "    private var mover:Box;\n"
    "    public function Doc() {\n"
    "      var still:Box = new Box(10, 15, 40, 10); still.name = 'still'; addChild(still);\n"
    "      mover = new Box(0, 0, 4, 4); mover.name = 'mover'; mover.x = 12; mover.y = 16; addChild(mover);\n"
    "      var cache:Sprite = new Sprite(); cache.x = 20; cache.y = 30; cache.cacheAsBitmap = true;\n"
    "      var inner:Box = new Box(0, 0, 6, 5); inner.name = 'inner'; inner.x = 2; inner.y = 1;\n"
    "      cache.addChild(inner); addChild(cache);\n"
    "      addEventListener(Event.ENTER_FRAME, tick);\n"
    "    }\n"
    "    private function tick(e:Event):void {\n"
    "      if (++frames == 3) {\n"
    "        mover.x += 2;\n"
    "        var a:BitmapData = new BitmapData(8, 6, true, 0);\n"
    "        var b:BitmapData = new BitmapData(4, 4, false, 0xff0000);\n"
    "        a.copyPixels(b, new Rectangle(0, 0, 3, 2), new Point(1, 2));\n"
    "        a.draw(mover);\n"
    "        trace('bitmaps ' + a.width + ' ' + b.width);\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}\n"
    "import zarvel.display.Shape;\n"
    "class Box extends Shape {\n"
    "  public function Box(x:int, y:int, w:int, h:int) {\n"
    "    graphics.beginFill(0x3366cc); graphics.drawRect(x, y, w, h); graphics.endFill();\n"
    "  }\n"
    "}\n";

TEST(PlayerTelemetryReporterThreadRun, RedrawnDisplayObjectsAndBitmapDataAreReported) {
    // Every span counts, however short (the run's clock is virtual).
    RunResult run = runSession("DisplayObjectCapture = true\n", true, "", "[[\".spanThreshold.set\", [0], 1]]", "",
                               1, 6, kDisplayObjectProgram);
    ASSERT_TRUE(run.ran);
    ASSERT_TRUE(traced(run, "bitmaps 8 4")) << ::testing::PrintToString(run.trace);
    // The regions of the redraws of each named object, in order.
    auto regions = [&](const std::string& label, const std::string& object) {
        std::vector<std::string> out;
        for (const std::string& r : named(run.records, label)) {
            std::smatch m;
            if (r.find("\"name\": \"" + object + "\", \"symbolname\"") != std::string::npos &&
                std::regex_search(r, m, std::regex("\"value\": (\\{.*\\})\\}$")))
                out.push_back(m[1]);
        }
        return out;
    };
    auto region = [](bool modified, const std::string& name, const std::string& symbol, int xmin, int xmax, int ymin,
                     int ymax) {
        return "{\"$class\": \".region\", \"modified\": " + std::string(modified ? "true" : "false") +
               ", \"name\": " + name + ", \"symbolname\": " + symbol + ", \"xmax\": " + std::to_string(xmax) +
               ", \"xmin\": " + std::to_string(xmin) + ", \"ymax\": " + std::to_string(ymax) +
               ", \"ymin\": " + std::to_string(ymin) + "}";
    };
    // The first paint draws everything, new; when the mover moves, the
    // still box under it is drawn again unchanged.
    std::vector<std::string> still = regions(".rend.update.object", "still");
    ASSERT_EQ(still.size(), 2u) << ::testing::PrintToString(still);
    EXPECT_EQ(still[0], region(true, "\"still\"", "\"Box\"", 10, 50, 15, 25));
    EXPECT_EQ(still[1], region(false, "\"still\"", "\"Box\"", 10, 50, 15, 25));
    std::vector<std::string> mover = regions(".rend.update.object", "mover");
    ASSERT_EQ(mover.size(), 3u) << ::testing::PrintToString(mover);
    EXPECT_EQ(mover[0], region(true, "\"mover\"", "\"Box\"", 12, 16, 16, 20));
    // Drawn into the BitmapData: its pixels, before the stage saw the move.
    EXPECT_EQ(mover[1], region(false, "\"mover\"", "\"Box\"", 0, 4, 0, 4));
    EXPECT_EQ(mover[2], region(true, "\"mover\"", "\"Box\"", 14, 18, 16, 20));
    // Inside the cached picture (at 20, 30) the box at (2, 1) draws where it
    // shows on the stage; the picture itself is a surface redraw there.
    std::vector<std::string> inner = regions(".rend.update.object", "inner");
    ASSERT_EQ(inner.size(), 1u) << ::testing::PrintToString(inner);
    EXPECT_EQ(inner[0], region(true, "\"inner\"", "\"Box\"", 22, 28, 31, 36));
    std::vector<std::string> surfaces = named(run.records, ".rend.update.surface");
    ASSERT_EQ(surfaces.size(), 1u);
    EXPECT_NE(surfaces[0].find("\"xmax\": 28, \"xmin\": 22, \"ymax\": 36, \"ymin\": 31"), std::string::npos)
        << surfaces[0];
    // The frame's own span: the box it painted, no object of its own.
    std::vector<std::string> frames = named(run.records, ".rend.update");
    ASSERT_FALSE(frames.empty());
    EXPECT_NE(frames.back().find(region(false, "null", "null", 10, 20, 14, 22)), std::string::npos) << frames.back();
    // The bitmaps: ids from 1 in order of creation, the copy's destination
    // and the draw's area in the first one's pixels.
    auto bitmapRegion = [](int id, int xmin, int xmax, int ymin, int ymax) {
        return "{\"$class\": \".bitmapDataRegion\", \"id\": " + std::to_string(id) + ", \"xmax\": " +
               std::to_string(xmax) + ", \"xmin\": " + std::to_string(xmin) + ", \"ymax\": " + std::to_string(ymax) +
               ", \"ymin\": " + std::to_string(ymin) + "}";
    };
    EXPECT_EQ(named(run.records, ".player.bitmapdata"),
              (std::vector<std::string>{valueRecord(".player.bitmapdata", bitmapRegion(1, 0, 8, 0, 6)),
                                        valueRecord(".player.bitmapdata", bitmapRegion(2, 0, 4, 0, 4))}));
    std::vector<std::string> copies = named(run.records, ".rend.bitmapdata.copypixels");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0].find(bitmapRegion(1, 1, 4, 2, 4)), std::string::npos) << copies[0];
    std::vector<std::string> draws = named(run.records, ".rend.bitmapdata.draw");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(draws[0].find(bitmapRegion(1, 0, 8, 0, 6)), std::string::npos) << draws[0];
}

// Without the category nothing of the capture is sent, and bitmaps made
// while the session is active still take their ids (none is reported).
TEST(PlayerTelemetryReporterThreadRun, NoDisplayObjectRecordsWithoutTheCategory) {
    RunResult run = runSession("", true, "", "[[\".spanThreshold.set\", [0], 1]]", "", 1, 6, kDisplayObjectProgram);
    ASSERT_TRUE(run.ran);
    ASSERT_TRUE(traced(run, "bitmaps 8 4"));
    for (const char* label : {".rend.update.object", ".rend.update.surface", ".player.bitmapdata",
                              ".rend.bitmapdata.copypixels", ".rend.bitmapdata.draw"})
        EXPECT_TRUE(named(run.records, label).empty()) << label;
    // The frame's span goes out whenever the session is active.
    EXPECT_FALSE(named(run.records, ".rend.update").empty());
}

// A command handler that never returns is a script like any other: the
// script time limit (a second, from the movie's ScriptLimits record)
// interrupts it, the profiler gets the timeout error and the player goes
// on answering.
const char kSpinningHandlerProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.profiler.Telemetry;\n"
    "  public class Doc extends Sprite {\n"
    "    public function Doc() {\n"
    "      Telemetry.registerCommandHandler('spin', function(args:Array):* { while (true) {} return 0; });\n"
    "      Telemetry.registerCommandHandler('double', function(args:Array):* { return args[0] * 2; });\n"
    "      Telemetry.sendMetric('ready', true);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(PlayerTelemetryReporterThreadRun, AHandlerThatNeverReturnsIsInterruptedByTheScriptTimeLimit) {
    RunResult run = runSession("", true, "", "[[\"spin\", [], 1], [\"double\", [4], 2]]", "ready", 2, 2,
                               kSpinningHandlerProgram, -1, {}, "tag 65 hex=\"00010100\"\n");
    ASSERT_TRUE(run.ran);
    std::vector<std::string> replies;
    for (const std::string& record : run.records)
        if (record.find("\"$class\": \".response\"") != std::string::npos)
            replies.push_back(record);
    ASSERT_EQ(replies.size(), 2u) << ::testing::PrintToString(replies);
    EXPECT_NE(replies[0].find("\"code\": 1502"), std::string::npos) << replies[0];
    EXPECT_NE(replies[0].find("\"id\": 1"), std::string::npos) << replies[0];
    EXPECT_EQ(replies[1], "{\"$class\": \".response\", \"error\": null, \"id\": 2, \"result\": 8}");
}

}  // namespace
}  // namespace tuvo
