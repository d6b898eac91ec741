// The legacy loading natives over the platform's stream, against a real
// HTTP server on loopback (python's http.server echoes each request as it
// saw it, and serves files): LoadVars' load, send and sendAndLoad with the
// target's "onHTTPStatus" and "onData" (or, without one, the decoded
// variables or parsed XML and "onLoad"), the URL access question,
// Sound's loadSound of an MP3 that lame wrote (its duration as ffprobe
// counts the file's frames; streamed, heard as ffmpeg decodes it), and a
// MovieClipLoader loading a movie into a
// level and unloading it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/StreamSound.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/net/PlayerNetState.h"
#include "player/net/tests/HttpTestServer.h"
#include "player/net/tests/LegacyLoadTestSupport.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContextTable.h"
#include "player/sound/ClockedAudioOutput.h"
#include "player/sound/PlayerSoundState.h"
#include "tools/tests/TempDirectory.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;
using testing::HttpTestServer;

// What the handlers of the test objects heard, in order.
Lines* heard = nullptr;

std::string textOf(CorePlayer* player, Raz1Value v) { return testing::legacyTextOf(player, v); }

void onDataHandler(Raz1NativeCall& call) {
    heard->push_back("onData " + (call.argc > 0 ? textOf(call.player, call.args[0]) : std::string("<none>")));
}
void onLoadHandler(Raz1NativeCall& call) {
    heard->push_back("onLoad " + (call.argc > 0 ? textOf(call.player, call.args[0]) : std::string("<none>")));
}
void onHTTPStatusHandler(Raz1NativeCall& call) {
    heard->push_back("onHTTPStatus " + (call.argc > 0 ? textOf(call.player, call.args[0]) : std::string("<none>")));
}
// What an object broadcasts: the event and its first argument.
void broadcastHandler(Raz1NativeCall& call) {
    std::string line = call.argc > 0 ? textOf(call.player, call.args[0]) : std::string("<none>");
    for (int32_t i = 1; i < call.argc; ++i)
        line += " " + textOf(call.player, call.args[i]);
    heard->push_back(line);
}
// The variables a LoadVars object sends: its toString.
void toStringHandler(Raz1NativeCall& call) { call.result = call.player->raz1()->newString("a=1&b=two%20words"); }

class LegacyLoading : public testing::LaunchedHost {
protected:
    void SetUp() override {
        LaunchedHost::SetUp();
        player = host->player();
        heard = &lines;
        testing::heardLoaderEvents = &lines;
    }
    void TearDown() override {
        heard = nullptr;
        testing::heardLoaderEvents = nullptr;
        LaunchedHost::TearDown();
    }
    Raz1Object* function(Raz1NativeDispatch dispatch) {
        Raz1Object* f = player->raz1()->newObject();
        f->setCallHandler(dispatch);
        return f;
    }
    // A LoadVars object whose handlers record what they hear.
    Raz1Object* loadVars() {
        Raz1Object* o = player->raz1()->newObject();
        o->setKind(kRaz1KindLoadVars);
        o->setMemberByName("onData", Raz1Value::fromObject(function(onDataHandler)), 0);
        o->setMemberByName("onHTTPStatus", Raz1Value::fromObject(function(onHTTPStatusHandler)), 0);
        o->setMemberByName("toString", Raz1Value::fromObject(function(toStringHandler)), 0);
        return o;
    }
    // Calls method of class 301 on self as content of the given version
    // from the application's context.
    Raz1Value call(int32_t version, uintptr_t method, Raz1Value self, std::vector<Raz1Value> args) {
        SecurityContextScope context(player, host->createMovieSecurityContext("app:/main.swf"));
        TargetScope scope(player, nullptr, version);
        return testing::callNative(player, 301, uint32_t(method), self, std::move(args));
    }
    // Serves the queued requests, then waits for the transfers and delivers
    // what they sent until `count` lines were heard (at least minRounds
    // rounds, at most 20).
    void serve(size_t count, int minRounds = 0) {
        enterPlayer(player, [&] { player->security().processUrlRequests(); });
        for (int round = 0; round < 20 && (lines.size() < count || round < minRounds); ++round) {
            enterPlayer(player, [&] {
                netStateOf(player).tick();
                player->frameListeners().notifyTick();
                announceStartedRequests(player, StartedRequests::Announce);
            });
            networkRegistry().waitForWorkers(player, 20000);
            enterPlayer(player, [&] { player->asyncMessages().process(1000); });
        }
    }
    bool heardLine(const std::string& line) const {
        for (const std::string& l : lines)
            if (l.find(line) != std::string::npos)
                return true;
        return false;
    }
    std::string all() const {
        std::string out;
        for (const std::string& l : lines)
            out += l + "\n";
        return out;
    }
    // A Sound object (counted) hearing "onLoad", loading the URL as content
    // of version 8 from the application's context.
    Raz1Object* loadSound(const std::string& url, bool streaming) {
        Raz1Object* sound = player->raz1()->newObject();
        sound->incrementRef();
        testing::callNative(player, 500, 17, Raz1Value::fromObject(sound), {}, Raz1PlayerState::CallKind::Construct);
        sound->setMemberByName("onLoad", Raz1Value::fromObject(function(onLoadHandler)), 0);
        SecurityContextScope context(player, host->createMovieSecurityContext("app:/main.swf"));
        TargetScope scope(player, nullptr, 8);
        testing::callNative(player, 500, 13, Raz1Value::fromObject(sound),
                            {player->raz1()->newString(url.c_str()), Raz1Value::fromBool(streaming)});
        return sound;
    }
    Raz1Value number(Raz1Object* o, const char* name) {
        Raz1Value v;
        player->raz1()->getMemberByName(o, name, &v, 0, nullptr);
        return v;
    }

    CorePlayer* player = nullptr;
    Lines lines;
};

TEST_F(LegacyLoading, LoadHearsTheStatusThenTheText) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    Raz1Object* target = nullptr;
    enterPlayer(player, [&] {
        target = loadVars();
        target->incrementRef();
        Raz1Value r =
            call(8, 0, Raz1Value::fromObject(target), {player->raz1()->newString(server.url("/echo").c_str())});
        EXPECT_TRUE(r.isBoolean() && r.booleanValue());
        Raz1Value loaded;
        ASSERT_TRUE(player->raz1()->getMemberByName(target, "loaded", &loaded, 0, nullptr));
        EXPECT_TRUE(loaded.isBoolean() && !loaded.booleanValue());
        EXPECT_TRUE(number(target, "_bytesTotal").isUndefined());
    });
    serve(2);
    ASSERT_EQ(lines.size(), 2u) << all();
    EXPECT_EQ(lines[0], "onHTTPStatus 200");
    EXPECT_EQ(lines[1].rfind("onData method: GET\npath: /echo\nbody: \n", 0), 0u) << lines[1];
    enterPlayer(player, [&] {
        // The data movie counted the bytes on the object.
        size_t length = lines[1].size() - std::string("onData ").size();
        EXPECT_EQ(player->raz1()->toNumber(number(target, "_bytesLoaded")), double(length));
        EXPECT_EQ(player->raz1()->toNumber(number(target, "_bytesTotal")), double(length));
        target->decrementRef();
    });
}

TEST_F(LegacyLoading, SendAndLoadPostsTheVariablesOrAppendsThemForGet) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    struct Case {
        const char* method;  // the third argument; null: none
        Lines expected;
    };
    const Case cases[] = {
        {nullptr, {"method: POST", "path: /echo", "body: a=1&b=two%20words",
                   "header: Content-Type: application/x-www-form-urlencoded"}},
        {"get", {"method: GET", "path: /echo?a=1&b=two%20words", "body: "}},
    };
    for (const Case& c : cases) {
        lines.clear();
        Raz1Object* target = nullptr;
        enterPlayer(player, [&] {
            Raz1Object* self = loadVars();
            target = loadVars();
            target->incrementRef();
            std::vector<Raz1Value> args{player->raz1()->newString(server.url("/echo").c_str()),
                                        Raz1Value::fromObject(target)};
            if (c.method)
                args.push_back(player->raz1()->newString(c.method));
            Raz1Value r = call(8, 2, Raz1Value::fromObject(self), args);
            EXPECT_TRUE(r.isBoolean() && r.booleanValue());
        });
        serve(2);
        for (const std::string& line : c.expected)
            EXPECT_TRUE(heardLine("\n" + line + "\n") || heardLine("onData " + line + "\n")) << line << "\n" << all();
        enterPlayer(player, [&] { target->decrementRef(); });
    }
}

TEST_F(LegacyLoading, ContentTypeAndCustomHeadersTravelWithAPost) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    Raz1Object* target = nullptr;
    enterPlayer(player, [&] {
        Raz1Object* self = loadVars();
        self->setMemberString("contentType", "text/plain");
        Raz1Object* headers = player->raz1()->newArray();
        headers->push(player->raz1()->newString("X-Probe"), 0);
        headers->push(player->raz1()->newString("on"), 0);
        self->setMemberByName("_customHeaders", Raz1Value::fromObject(headers), 0);
        target = loadVars();
        target->incrementRef();
        call(8, 2, Raz1Value::fromObject(self),
             {player->raz1()->newString(server.url("/echo").c_str()), Raz1Value::fromObject(target)});
    });
    serve(2);
    EXPECT_TRUE(heardLine("\nheader: Content-Type: text/plain\n")) << all();
    EXPECT_TRUE(heardLine("\nheader: X-Probe: on\n")) << all();
    enterPlayer(player, [&] { target->decrementRef(); });
}

TEST_F(LegacyLoading, AFailedLoadGivesUndefinedAndOlderContentNoStatus) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    struct Case {
        int32_t version;
        const char* path;
        Lines expected;
    };
    const Case cases[] = {
        {8, "/missing", {"onHTTPStatus 404", "onData undefined"}},
        {7, "/missing", {"onData undefined"}},
        {7, "/text", {"onData hello, stream"}},
    };
    for (const Case& c : cases) {
        lines.clear();
        Raz1Object* target = nullptr;
        enterPlayer(player, [&] {
            target = loadVars();
            target->incrementRef();
            call(c.version, 0, Raz1Value::fromObject(target), {player->raz1()->newString(server.url(c.path).c_str())});
        });
        serve(c.expected.size());
        EXPECT_EQ(lines, c.expected) << c.version << " " << c.path;
        enterPlayer(player, [&] { target->decrementRef(); });
    }
}

TEST_F(LegacyLoading, RefusedCallsQueueNothing) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    enterPlayer(player, [&] {
        Raz1Object* self = loadVars();
        Raz1Value url = player->raz1()->newString(server.url("/echo").c_str());
        struct Case {
            const char* name;
            uintptr_t method;
            std::vector<Raz1Value> args;
        };
        const Case cases[] = {
            {"no arguments", 0, {}},
            {"asfunction after a blank, in capitals", 0, {player->raz1()->newString(" ASFUNCTION:f,1")}},
            {"sendAndLoad without a target", 2, {url}},
            {"sendAndLoad with a number for a target", 2, {url, player->raz1()->newNumber(3)}},
        };
        for (const Case& c : cases) {
            Raz1Value r = call(8, c.method, Raz1Value::fromObject(self), c.args);
            EXPECT_TRUE(r.isBoolean() && !r.booleanValue()) << c.name;
            EXPECT_EQ(player->security().queuedUrlRequests(), nullptr) << c.name;
        }
    });
}

// A send without a window goes out, and its answer is dropped: the server
// saw it.
TEST_F(LegacyLoading, ASendWithoutAWindowReachesTheServer) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    Raz1Object* target = nullptr;
    enterPlayer(player, [&] {
        Raz1Value r =
            call(8, 1, Raz1Value::fromObject(loadVars()), {player->raz1()->newString(server.url("/echo").c_str())});
        EXPECT_TRUE(r.isBoolean() && r.booleanValue());
    });
    serve(0, 2);
    enterPlayer(player, [&] {
        target = loadVars();
        target->incrementRef();
        call(8, 0, Raz1Value::fromObject(target), {player->raz1()->newString(server.url("/seen").c_str())});
    });
    serve(2);
    EXPECT_TRUE(heardLine("onData /echo\n")) << all();
    enterPlayer(player, [&] { target->decrementRef(); });
}

// The URL access question: application content may read the loopback
// server; content of another domain may not without a policy file (the
// server has none).
TEST_F(LegacyLoading, UrlAccessBroadcastsTheAnswer) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string url = server.url("/text");
    SecurityContext* remote = nullptr;
    enterPlayer(player, [&] {
        ParsedURL parsed("http://example.test/other.swf", nullptr, ParsedURL::Resolve::No);
        ContextLookup lookup;
        lookup.swfVersion = 8;
        lookup.requestType = kRequestMovie;
        remote = player->security().contexts().findOrCreate(parsed, lookup);
    });
    ASSERT_NE(remote, nullptr);
    struct Case {
        SecurityContext* context;
        std::string expected;
    };
    const Case cases[] = {
        {host->createMovieSecurityContext("app:/main.swf"), "onResolveSuccess " + url},
        {remote, "onResolveFailure " + url},
    };
    for (const Case& c : cases) {
        lines.clear();
        Raz1Object* asker = nullptr;
        enterPlayer(player, [&] {
            asker = player->raz1()->newObject();
            asker->incrementRef();
            asker->setSecurityContext(c.context);
            asker->setMemberByName("broadcastMessage", Raz1Value::fromObject(function(broadcastHandler)), 0);
            Raz1Value r = testing::callNative(player, 15, 0, Raz1Value::fromObject(asker),
                                              {player->raz1()->newString(url.c_str())});
            EXPECT_TRUE(r.isUndefined());
            // A URL that is no string asks nothing.
            testing::callNative(player, 15, 0, Raz1Value::fromObject(asker), {player->raz1()->newNumber(1)});
        });
        serve(1);
        EXPECT_EQ(lines, Lines{c.expected});
        enterPlayer(player, [&] { asker->decrementRef(); });
    }
}

std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

// A second of a 440 Hz sine at 44.1 kHz as lame encodes it at 128 kbit/s
// (-t: no Info frame, which ffprobe would not count): the MP3 file's path.
std::string toneMp3(const test::TempDirectory& dir) {
    std::string wav = dir.file("tone.wav"), mp3 = dir.file("tone.mp3");
    EXPECT_EQ(std::system(("ffmpeg -v error -nostdin -y -f lavfi -i \"sine=f=440:d=1:r=44100\" -c:a pcm_s16le "
                           "-bitexact '" + wav + "'").c_str()), 0);
    EXPECT_EQ(std::system(("lame --quiet -t -b 128 '" + wav + "' '" + mp3 + "'").c_str()), 0);
    return mp3;
}

// A sound loaded over HTTP: "onLoad" true at the end, the byte counts of
// the file and, for an event sound, the duration of its frames; a missing
// file or a script URL gives "onLoad" false.
TEST_F(LegacyLoading, LoadSound) {
    test::TempDirectory dir("tuvo-legacy-sound");
    std::string mp3 = toneMp3(dir);
    // The file's MPEG frames of 1152 samples at 44.1 kHz, as ffprobe counts
    // them.
    int frames = std::atoi(commandOutput("ffprobe -v error -count_frames -select_streams a:0 -show_entries "
                                         "stream=nb_read_frames -of csv=p=0 '" + mp3 + "'").c_str());
    ASSERT_GT(frames, 0);
    double duration = double(int64_t(double(frames) * 1152 * 1000 / 44100 + 0.5));
    auto size = double(std::filesystem::file_size(mp3));
    HttpTestServer server({"--files", dir.path});
    ASSERT_GT(server.port(), 0);
    struct Case {
        std::string url;
        bool streaming;
        std::string expected;
    };
    const Case cases[] = {
        {server.url("/files/tone.mp3"), false, "onLoad true"},
        {server.url("/files/tone.mp3"), true, "onLoad true"},
        {server.url("/files/none.mp3"), false, "onLoad false"},
        {"asfunction:f", false, "onLoad false"},
    };
    for (const Case& c : cases) {
        lines.clear();
        Raz1Object* sound = nullptr;
        enterPlayer(player, [&] { sound = loadSound(c.url, c.streaming); });
        serve(1);
        EXPECT_EQ(lines, Lines{c.expected}) << c.url;
        enterPlayer(player, [&] {
            TargetScope scope(player, nullptr, 8);
            Raz1Value self = Raz1Value::fromObject(sound);
            if (c.expected == "onLoad true") {
                // A streamed sound is no sound character: no duration of one.
                if (!c.streaming) {
                    EXPECT_EQ(testing::callNative(player, 500, 9, self, {}).numberValue(), duration);
                }
                EXPECT_EQ(testing::callNative(player, 500, 14, self, {}).numberValue(), size);
                EXPECT_EQ(testing::callNative(player, 500, 15, self, {}).numberValue(), size);
            }
            sound->decrementRef();
        });
    }
}

// Objects without an "onData" of their own get what the class library's
// does: a LoadVars object decodes the variables (as python's parse_qsl
// reads them), an XML object parses the document; both are then loaded and
// hear "onLoad" true; a failed load gives "onLoad" false and leaves them
// unloaded.
TEST_F(LegacyLoading, ObjectsWithoutOnDataDecodeOrParseAndHearOnLoad) {
    test::TempDirectory dir("tuvo-legacy-data");
    const std::string vars = "name=tuvo&count=3&text=two%20words+and%26more";
    const std::string xml = "<doc kind=\"test\"><item n=\"1\">a &amp; b</item><item n=\"2\" /></doc>";
    {
        FILE* f = std::fopen(dir.file("vars.txt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(vars.c_str(), f);
        std::fclose(f);
        f = std::fopen(dir.file("doc.xml").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(xml.c_str(), f);
        std::fclose(f);
    }
    // name=value lines as python decodes the form.
    std::string decoded = commandOutput("python3 -c \"import urllib.parse,sys; [print(k + '=' + v) for k, v in "
                                        "urllib.parse.parse_qsl(sys.argv[1])]\" '" + vars + "'");
    ASSERT_FALSE(decoded.empty());
    HttpTestServer server({"--files", dir.path});
    ASSERT_GT(server.port(), 0);
    struct Case {
        bool isXml;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {false, "/files/vars.txt", "onLoad true"},
        {false, "/files/none.txt", "onLoad false"},
        {true, "/files/doc.xml", "onLoad true"},
        {true, "/files/none.xml", "onLoad false"},
    };
    for (const Case& c : cases) {
        lines.clear();
        Raz1Object* target = nullptr;
        enterPlayer(player, [&] {
            target = player->raz1()->newObject();
            target->incrementRef();
            if (c.isXml)
                testing::callNative(player, 253, 9, Raz1Value::fromObject(target), {},
                                    Raz1PlayerState::CallKind::Construct);
            else
                target->setKind(kRaz1KindLoadVars);
            target->setMemberByName("onLoad", Raz1Value::fromObject(function(onLoadHandler)), 0);
            call(8, 0, Raz1Value::fromObject(target), {player->raz1()->newString(server.url(c.path).c_str())});
        });
        serve(1);
        EXPECT_EQ(lines, Lines{c.expected}) << c.path;
        bool success = std::string(c.expected) == "onLoad true";
        enterPlayer(player, [&] {
            TargetScope scope(player, nullptr, 8);
            Raz1Value loaded = number(target, "loaded");
            EXPECT_TRUE(loaded.isBoolean()) << c.path;
            EXPECT_EQ(loaded.booleanValue(), success) << c.path;
            if (success && c.isXml) {
                Raz1Value text = testing::callNative(player, 253, 6, Raz1Value::fromObject(target), {});
                EXPECT_EQ(textOf(player, text), xml);
                EXPECT_EQ(player->raz1()->toNumber(number(target, "status")), 0);
            } else if (success) {
                std::string seen;
                for (const char* name : {"name", "count", "text"})
                    seen += std::string(name) + "=" + textOf(player, number(target, name)) + "\n";
                EXPECT_EQ(seen, decoded);
            }
            target->decrementRef();
        });
    }
}

// What a clocked output presented (the output may outlive the test's
// body: the player's globals take it down).
struct RecordingSink final : PcmSink {
    std::shared_ptr<std::vector<int16_t>> samples;
    explicit RecordingSink(std::shared_ptr<std::vector<int16_t>> out) : samples(std::move(out)) {}
    void write(const int16_t* frames, int32_t count) override { samples->insert(samples->end(), frames, frames + 2 * count); }
};

// The root-mean-square level and the zero crossings a second of the first
// channel of interleaved samples, over the frames [from, to).
void levelAndCrossings(const std::vector<int16_t>& pcm, int32_t channels, size_t from, size_t to, double* rms,
                       double* crossings) {
    double sum = 0;
    int64_t changes = 0;
    for (size_t i = from; i < to; ++i) {
        double v = pcm[i * size_t(channels)];
        sum += v * v;
        if (i > from && (pcm[(i - 1) * size_t(channels)] < 0) != (v < 0))
            ++changes;
    }
    *rms = std::sqrt(sum / double(to - from));
    *crossings = double(changes) * 44100 / double(to - from);
}

// A streamed sound plays with the player's frames: its first blocks start
// a channel of the mixer, what the output presents is the file's tone, as
// loud as ffmpeg decodes it, and it plays once: its movie does not loop;
// its duration and position follow its MPEG frames.
TEST_F(LegacyLoading, AStreamedSoundIsHeardOnce) {
    test::TempDirectory dir("tuvo-legacy-stream");
    std::string mp3 = toneMp3(dir), raw = dir.file("tone.raw");
    ASSERT_EQ(std::system(("ffmpeg -v error -nostdin -y -i '" + mp3 + "' -f s16le -c:a pcm_s16le '" + raw + "'").c_str()), 0);
    std::vector<int16_t> decoded(std::filesystem::file_size(raw) / 2);
    {
        FILE* f = std::fopen(raw.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fread(decoded.data(), 2, decoded.size(), f), decoded.size());
        std::fclose(f);
    }
    ASSERT_GT(decoded.size(), 30000u);
    double expectedRms = 0, expectedCrossings = 0;
    levelAndCrossings(decoded, 1, 4410, 30870, &expectedRms, &expectedCrossings);
    ASSERT_GT(expectedRms, 1000);

    auto presented = std::make_shared<std::vector<int16_t>>();
    ASSERT_EQ(player->globals()->existingAudioOutput(), nullptr);
    player->globals()->setAudioOutputFactory([presented](CoreGlobals* g) -> SoundMixerCore* {
        return new ClockedAudioOutput(g, std::make_unique<RecordingSink>(presented));
    });
    HttpTestServer server({"--files", dir.path});
    ASSERT_GT(server.port(), 0);
    Raz1Object* sound = nullptr;
    enterPlayer(player, [&] {
        if (!player->displayList()) {
            auto* stage = new (player->collector(), AllocWithPointers) DisplayNode();
            player->setDisplayList(new (player->collector(), AllocWithPointers) DisplayList(player, stage));
        }
        sound = loadSound(server.url("/files/tone.mp3"), true);
    });
    serve(1);
    ASSERT_EQ(lines, Lines{"onLoad true"});
    // The player's frames: the movie's timelines advance, the sound work
    // runs, the clock moves on a frame of 12 a second; 5 seconds in all,
    // past the end of the stream movie's 40 frames. The position (ms) at
    // each frame.
    SwfMovie* streamed = nullptr;
    std::vector<double> positions;
    for (int frame = 0; frame < 60; ++frame) {
        enterPlayer(player, [&] {
            TargetScope scope(player, nullptr, 8);
            positions.push_back(testing::callNative(player, 500, 11, Raz1Value::fromObject(sound), {}).numberValue());
        });
        enterPlayer(player, [&] {
            std::vector<Timeline*> timelines = player->displayList()->timelines();
            for (Timeline* t : timelines) {
                if (t->root && (t->root->loadFlags & kLoadStreamSound))
                    streamed = t->root;
                advanceFrame(*t, 1);
            }
            soundStateOf(player).tick();
        });
        clock.advance(83);
    }
    ASSERT_NE(streamed, nullptr) << "the streamed sound's movie plays with the player's frames";
    // Where the tone starts, then a part of it well inside the second it
    // lasts, against ffmpeg's decode of the file.
    const std::vector<int16_t> heardPcm = *presented;
    size_t frames = heardPcm.size() / 2, start = 0;
    while (start < frames && heardPcm[start * 2] == 0)
        ++start;
    ASSERT_LT(start + 4410 + 26460, frames) << "heard " << frames << " frames, sound from " << start;
    double rms = 0, crossings = 0;
    levelAndCrossings(heardPcm, 2, start + 4410, start + 4410 + 26460, &rms, &crossings);
    EXPECT_NEAR(rms, expectedRms, expectedRms * 0.05);
    EXPECT_NEAR(crossings, expectedCrossings, expectedCrossings * 0.02);
    // A second and a bit after it started, the tone is over for good.
    size_t over = start + 44100 + 4410;
    ASSERT_LT(over, frames);
    size_t sounding = 0;
    for (size_t i = over * 2; i < heardPcm.size(); ++i)
        sounding += heardPcm[i] != 0;
    EXPECT_EQ(sounding, 0u) << "of " << frames - over << " frames after the tone";
    // The duration is the file's MPEG frames as ffprobe counts them; the
    // position grows with what was played.
    int mpegFrames = std::atoi(commandOutput("ffprobe -v error -count_frames -select_streams a:0 -show_entries "
                                             "stream=nb_read_frames -of csv=p=0 '" + mp3 + "'").c_str());
    ASSERT_GT(mpegFrames, 0);
    double duration = double(int64_t(double(mpegFrames) * 1152 * 1000 / 44100 + 0.5));
    enterPlayer(player, [&] {
        TargetScope scope(player, nullptr, 8);
        EXPECT_EQ(testing::callNative(player, 500, 9, Raz1Value::fromObject(sound), {}).numberValue(), duration);
    });
    ASSERT_EQ(positions.size(), 60u);
    EXPECT_EQ(positions.front(), 0);
    // At the end: what was played, within an MPEG frame of the duration
    // (the decoder's delay), and it no longer grows.
    EXPECT_NEAR(positions.back(), duration, 1152 * 1000 / 44100 + 1);
    EXPECT_LE(positions.back(), duration);
    EXPECT_EQ(positions[40], positions.back());
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_GE(positions[i], positions[i - 1]) << i;
    // Half a second in (six frames), about half a second was played (a
    // mixer buffer is 23 ms).
    EXPECT_NEAR(positions[7], 6 * 83, 60);
    enterPlayer(player, [&] {
        sound->decrementRef();
    });
}

// A sound loaded whole plays from the object's start: its position grows
// with what the mixer played and stays at its duration once it is over.
TEST_F(LegacyLoading, ALoadedEventSoundsPositionFollowsItsChannel) {
    test::TempDirectory dir("tuvo-legacy-event");
    toneMp3(dir);
    auto presented = std::make_shared<std::vector<int16_t>>();
    ASSERT_EQ(player->globals()->existingAudioOutput(), nullptr);
    player->globals()->setAudioOutputFactory([presented](CoreGlobals* g) -> SoundMixerCore* {
        return new ClockedAudioOutput(g, std::make_unique<RecordingSink>(presented));
    });
    HttpTestServer server({"--files", dir.path});
    ASSERT_GT(server.port(), 0);
    Raz1Object* sound = nullptr;
    enterPlayer(player, [&] { sound = loadSound(server.url("/files/tone.mp3"), false); });
    serve(1);
    ASSERT_EQ(lines, Lines{"onLoad true"});
    double duration = 0;
    std::vector<double> positions;
    enterPlayer(player, [&] {
        TargetScope scope(player, nullptr, 8);
        Raz1Value self = Raz1Value::fromObject(sound);
        duration = testing::callNative(player, 500, 9, self, {}).numberValue();
        EXPECT_EQ(testing::callNative(player, 500, 11, self, {}).numberValue(), 0) << "not started";
        testing::callNative(player, 500, 8, self, {});
    });
    ASSERT_GT(duration, 900);
    // 2 seconds on the virtual clock, 12 frames a second.
    for (int frame = 0; frame < 24; ++frame) {
        enterPlayer(player, [&] {
            TargetScope scope(player, nullptr, 8);
            positions.push_back(testing::callNative(player, 500, 11, Raz1Value::fromObject(sound), {}).numberValue());
            soundStateOf(player).tick();
        });
        clock.advance(83);
    }
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_GE(positions[i], positions[i - 1]) << i;
    // Half a second in, about half a second was played (a mixer buffer is
    // 23 ms); at the end all of it.
    EXPECT_NEAR(positions[7], 6 * 83, 60);
    EXPECT_EQ(positions.back(), duration);
    // What was heard is as long as the position says.
    EXPECT_NEAR(double(presented->size() / 2) * 1000 / 44100, 24 * 83, 100);
    enterPlayer(player, [&] { sound->decrementRef(); });
}

// The ID3 tags of a loaded MP3 that ffmpeg wrote with both versions: the
// version 2 frames (a title too long for version 1, UTF-16 text) as
// ffprobe reads them, under their legacy names and their own ids; the
// version 1 block's comment for a sound loaded whole. A streamed sound has
// the version 2 tag only.
TEST_F(LegacyLoading, ALoadedSoundsTagsAreWhatFfprobeReads) {
    test::TempDirectory dir("tuvo-legacy-tags");
    std::string mp3 = dir.file("tagged.mp3");
    ASSERT_EQ(std::system(("ffmpeg -v error -nostdin -y -f lavfi -i \"sine=f=440:d=1:r=44100\" -c:a libmp3lame "
                           "-b:a 128k -id3v2_version 3 -write_id3v1 1 "
                           "-metadata title='A title longer than thirty characters here' "
                           "-metadata artist='\xc3\x84rtist' -metadata album=Album -metadata comment='first comment' "
                           "-metadata track=7 -metadata date=2024 -metadata genre=Jazz '" + mp3 + "'").c_str()), 0);
    // ffprobe's tags, name=value.
    std::map<std::string, std::string> tags;
    std::string probed = commandOutput("ffprobe -v error -show_entries format_tags -of default=noprint_wrappers=1 '" +
                                       mp3 + "'");
    for (size_t at = 0; at < probed.size();) {
        size_t end = probed.find('\n', at);
        std::string line = probed.substr(at, end - at);
        size_t eq = line.find('=');
        if (line.rfind("TAG:", 0) == 0 && eq != std::string::npos)
            tags[line.substr(4, eq - 4)] = line.substr(eq + 1);
        at = end == std::string::npos ? probed.size() : end + 1;
    }
    ASSERT_EQ(tags.size(), 8u) << probed;
    HttpTestServer server({"--files", dir.path});
    ASSERT_GT(server.port(), 0);
    for (bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streamed" : "whole");
        lines.clear();
        Raz1Object* sound = nullptr;
        enterPlayer(player, [&] { sound = loadSound(server.url("/files/tagged.mp3"), streaming); });
        serve(1);
        ASSERT_EQ(lines, Lines{"onLoad true"});
        enterPlayer(player, [&] {
            TargetScope scope(player, nullptr, 8);
            Raz1Value id3 = testing::callNative(player, 500, 32, Raz1Value::fromObject(sound), {});
            ASSERT_TRUE(id3.isObject());
            auto member = [&](const char* name) { return textOf(player, number(id3.object(), name)); };
            const std::pair<const char*, const char*> legacy[] = {
                {"songname", "title"}, {"artist", "artist"}, {"album", "album"}, {"track", "track"},
                {"year", "date"},      {"genre", "genre"},   {"TIT2", "title"},  {"TPE1", "artist"},
                {"TALB", "album"},     {"TRCK", "track"},    {"TYER", "date"},   {"TCON", "genre"},
                {"TSSE", "encoder"},   {"TXXX", "comment"}};
            for (auto [name, tag] : legacy)
                EXPECT_EQ(member(name), tags[tag]) << name;
            // The comment of the version 1 block (ffmpeg writes version 2's
            // as a user text frame).
            EXPECT_EQ(member("comment"), streaming ? "undefined" : tags["comment"]);
            sound->decrementRef();
        });
    }
}

// A small movie: an uncompressed header of SWF 6 (an empty frame
// rectangle, 12 frames a second, one frame), a white background, a
// ShowFrame and the End tag.
std::string smallestMovie() {
    std::string swf = std::string("FWS\x06", 4) + std::string(4, '\0') + std::string("\x00\x00\x0c\x01\x00", 5) +
                      std::string("\x43\x02\xff\xff\xff", 5) + std::string("\x40\x00\x00\x00", 4);
    swf[4] = char(swf.size());
    return swf;
}

TEST_F(LegacyLoading, ClipLoaderLoadsAMovieIntoALevelAndUnloadsIt) {
    test::TempDirectory dir("tuvo-legacy-levels");
    std::string movie = smallestMovie();
    {
        FILE* f = std::fopen(dir.file("level.swf").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(movie.data(), 1, movie.size(), f);
        std::fclose(f);
    }
    HttpTestServer server({"--files", dir.path});
    ASSERT_GT(server.port(), 0);
    Raz1Object* loader = nullptr;
    DisplayNode* top = nullptr;
    auto clipLoader = [&](uint32_t method, std::vector<Raz1Value> args) {
        SecurityContextScope context(player, host->createMovieSecurityContext("app:/main.swf"));
        TargetScope scope(player, nullptr, 8);
        return testing::callNative(player, 112, method, Raz1Value::fromObject(loader), std::move(args));
    };
    enterPlayer(player, [&] {
        if (!player->displayList()) {
            auto* stage = new (player->collector(), AllocWithPointers) DisplayNode();
            player->setDisplayList(new (player->collector(), AllocWithPointers) DisplayList(player, stage));
        }
        top = static_cast<DisplayNode*>(player->displayList()->root);
        loader = player->raz1()->newObject();
        loader->incrementRef();
        testing::callNative(player, 112, 0, Raz1Value::fromObject(loader), {}, Raz1PlayerState::CallKind::Construct);
        EXPECT_EQ(loader->kind(), 22);
        Raz1Value listeners;
        ASSERT_TRUE(player->raz1()->getMemberByName(loader, "_listeners", &listeners, 0, nullptr));
        Raz1Value first;
        ASSERT_TRUE(listeners.isObject() && listeners.object()->getElement(0, &first));
        EXPECT_EQ(first.object(), loader);
        static const char* const kEvents[] = {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit",
                                              "onLoadError"};
        for (const char* e : kEvents) {
            Raz1Object* f = function(testing::recordLoaderEvent);
            f->setNativeData(reinterpret_cast<uintptr_t>(e));
            loader->setMemberByName(e, Raz1Value::fromObject(f), 0);
        }
        // Refused: a script URL, a URL that is no string.
        for (auto args :
             {std::vector<Raz1Value>{player->raz1()->newString("asfunction:f"), player->raz1()->newNumber(5)},
              std::vector<Raz1Value>{player->raz1()->newNumber(1), player->raz1()->newNumber(5)}}) {
            Raz1Value r = clipLoader(100, args);
            EXPECT_TRUE(r.isBoolean() && !r.booleanValue());
        }
        Raz1Value r = clipLoader(
            100, {player->raz1()->newString(server.url("/files/level.swf").c_str()), player->raz1()->newNumber(5)});
        EXPECT_TRUE(r.isBoolean() && r.booleanValue());
    });
    serve(4);
    std::string size = std::to_string(movie.size());
    ASSERT_GE(lines.size(), 4u) << all();
    // Before its first frame the level has no clip yet.
    EXPECT_EQ(lines.front(), "onLoadStart <no clip>");
    EXPECT_EQ(lines[lines.size() - 3].rfind("onLoadProgress ", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 3].substr(lines[lines.size() - 3].size() - 2 * size.size() - 1), size + " " + size);
    EXPECT_EQ(lines[lines.size() - 2], "onLoadComplete clip 200");
    EXPECT_EQ(lines.back(), "onLoadInit clip");
    enterPlayer(player, [&] {
        DisplayNode* level = top->firstChild;
        while (level && level->depth != 5)
            level = level->nextSibling;
        ASSERT_NE(level, nullptr);
        Raz1Value progress = clipLoader(101, {player->raz1()->newNumber(5)});
        ASSERT_TRUE(progress.isObject());
        EXPECT_EQ(textOf(player, number(progress.object(), "bytesLoaded")), size);
        EXPECT_EQ(textOf(player, number(progress.object(), "bytesTotal")), size);
        // Nothing at level 9: an empty object.
        Raz1Value none = clipLoader(101, {player->raz1()->newNumber(9)});
        ASSERT_TRUE(none.isObject());
        EXPECT_EQ(none.object()->count(), 0u);
        Raz1Value unloaded = clipLoader(102, {player->raz1()->newNumber(5)});
        EXPECT_TRUE(unloaded.isBoolean() && unloaded.booleanValue());
    });
    lines.clear();
    enterPlayer(player, [&] {
        player->security().processUrlRequests();
        for (DisplayNode* c = top->firstChild; c; c = c->nextSibling)
            EXPECT_NE(c->depth, 5);
        Raz1Value r = clipLoader(
            100, {player->raz1()->newString(server.url("/files/none.swf").c_str()), player->raz1()->newNumber(6)});
        EXPECT_TRUE(r.isBoolean() && r.booleanValue());
    });
    serve(1);
    EXPECT_EQ(lines, Lines{"onLoadError <no clip> URLNotFound 404"});
    enterPlayer(player, [&] { loader->decrementRef(); });
}

}  // namespace
}  // namespace tuvo
