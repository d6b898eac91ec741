// Loads that are not movies (policy files, progressive media, debug
// information), the response headers that change how a movie loads, and
// movie data held back until its load is approved.

#include <gtest/gtest.h>

#include "player/core/PlayerUrlRequest.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/DebugInfoStream.h"
#include "player/movie/PolicyFileStream.h"
#include "player/movie/ProgressiveMediaStream.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/MovieDebugTables.h"
#include "player/moviemodel/SwfMovieHandle.h"
#include "player/security/PlayerSecurityState.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// The shortest movie that can start: a legacy one, since version 8 is below the 9 where
// ActionScript 3 begins.
const char kOneFrame[] = "movie width=100 height=100 version=8\nframe\n";

// Writes each call as one string: final URL, requested URL, result, text in brackets and number of
// headers. The brackets keep an empty text visible.
struct RecordingPolicyCache : PolicyLoadReceiver {
    std::vector<std::string> calls;
    void loadUrlPolicy(const char* finalUrl, const char* url, bool success, const char* text,
                       const std::vector<ResponseHeader>& headers) override {
        calls.push_back(std::string(finalUrl) + " " + url + " " + (success ? "ok" : "failed") + " [" + text + "] " +
                        std::to_string(headers.size()));
    }
};

TEST(LoadTargets, APolicyFileReachesTheCacheAsOneText) {
    MoviePlayer p;
    RecordingPolicyCache cache;
    p.enter([&] {
        movieStateOf(p.player).policyFileCache = &cache;
        // A failed load must reach the cache too, with whatever text had arrived, so both results
        // go through the same steps and the same cache.
        for (bool success : {true, false}) {
            auto* stream = new (p.player->collector(), AllocWithPointers) PolicyFileStream(p.player);
            stream->setUrl("http://example.com/crossdomain.xml");
            stream->setResponseHeaders({{"Content-Type", "text/xml"}});
            // The pieces break inside the tag name, so the expected text only comes out if the
            // stream joins them before it calls the cache.
            const char* pieces[] = {"<cro", "ss-dom", "ain>"};
            for (const char* piece : pieces)
                stream->dataReceived(reinterpret_cast<const uint8_t*>(piece), static_cast<int64_t>(strlen(piece)));
            stream->loadComplete(success);
            // Done: later bytes and ends are not taken.
            stream->dataReceived(reinterpret_cast<const uint8_t*>("x"), 1);
            stream->loadComplete(true);
        }
        // The cache is declared after the player and so is destroyed before it; the player must
        // not keep the pointer.
        movieStateOf(p.player).policyFileCache = nullptr;
    });
    // Two calls for two streams: the extra byte "x" and the second loadComplete changed nothing.
    // Both URLs are equal because only setUrl gave one.
    EXPECT_EQ(cache.calls, (std::vector<std::string>{
                               "http://example.com/crossdomain.xml http://example.com/crossdomain.xml ok [<cross-domain>] 1",
                               "http://example.com/crossdomain.xml http://example.com/crossdomain.xml failed [<cross-domain>] 1"}));
}

// Records each feed with the total it was told. A null data pointer marks the end of the media and
// is written as "end".
struct RecordingSource : ProgressiveMediaSource {
    std::vector<std::string> pieces;
    void feed(const uint8_t* data, int64_t length, int64_t total) override {
        pieces.push_back((data ? std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)) : "end") +
                         "/" + std::to_string(total));
    }
};

TEST(LoadTargets, ProgressiveMediaGoesToItsSourceOrEndsWithAStreamError) {
    MoviePlayer p;
    RecordingSource source;
    // Two listeners keep the events of the stream with a source apart from those of the stream
    // without one.
    test::RecordingListener withSource, without;
    p.enter([&] {
        auto* stream = new (p.player->collector(), AllocWithPointers) ProgressiveMediaStream(p.player, &source);
        EXPECT_TRUE(stream->isProgressiveMediaTarget());
        EXPECT_FALSE(stream->isDebugInfoTarget());
        stream->setListener(&withSource);
        // Matches the two pieces of three bytes sent below, and comes back as the "/6" in every
        // recorded feed.
        stream->setBytesTotal(6);
        stream->dataReceived(reinterpret_cast<const uint8_t*>("FLV"), 3);
        stream->dataReceived(reinterpret_cast<const uint8_t*>("abc"), 3);
        stream->loadComplete(true);
        auto* orphan = new (p.player->collector(), AllocWithPointers) ProgressiveMediaStream(p.player);
        orphan->setListener(&without);
        orphan->dataReceived(reinterpret_cast<const uint8_t*>("FLV"), 3);
        orphan->loadComplete(true);
        // A second completion must stay silent: the list below holds a single error.
        orphan->loadComplete(true);
    });
    // The pieces arrive one by one as they were received, not joined as a policy file is, and the
    // end follows as a feed of its own.
    EXPECT_EQ(source.pieces, (std::vector<std::string>{"FLV/6", "abc/6", "end/6"}));
    EXPECT_EQ(withSource.events, (std::vector<std::string>{"complete"}));
    // No NetStream to take the media: an error, never complete.
    EXPECT_EQ(without.events, (std::vector<std::string>{"error 2032"}));
}

// Stands in for the debugger and records what the player hands it. The default setting of 2 is the
// one that makes a movie ask for its debug information; 1 doesn't.
struct RecordingDebugger : MovieDebugger {
    int32_t setting = 2;
    std::vector<std::string> reads;
    void readDebugInfo(SwfMovieHandle* movie, const uint8_t* data, int32_t length) override {
        // The handle can outlive its movie, so the movie pointer is tested before its URL is read.
        reads.push_back((movie->movie ? movie->movie->url : std::string("gone")) + " " +
                        std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)));
    }
    int32_t debuggerSetting() override { return setting; }
    std::vector<std::string> passwords;
    void enableDebugger(const char* password) override { passwords.push_back(password); }
    std::vector<uint32_t> scriptBreakpoints;
    bool setScriptBreakpoint(SwfMovie*, uint32_t key) override {
        scriptBreakpoints.push_back(key);
        // The answer is passed on: setBreakpoint on an ActionScript 3 movie returns true once this
        // debugger is present.
        return true;
    }
};

// The test plays both sides. Loading the movie queues a request, which is examined but not sent; a
// DebugInfoStream made by hand then delivers the answer and lets the movie start.
TEST(LoadTargets, ADebugIdAsksForTheDebugInformationAndTheMovieWaitsForIt) {
    struct Case {
        const char* description;
        int32_t setting;
        bool asked;
    };
    // The first two cases differ only in the debugger setting, the later ones in the movie: the id
    // after the first frame, no id at all, and version 10.
    const Case cases[] = {
        {"movie width=100 height=100 version=8\ndebugid hex=\"00112233445566778899aabbccddeeff\"\nframe\n", 2, true},
        {"movie width=100 height=100 version=8\ndebugid hex=\"00112233445566778899aabbccddeeff\"\nframe\n", 1, false},
        {"movie width=100 height=100 version=8\nframe\nframe\ndebugid hex=\"00112233445566778899aabbccddeeff\"\n", 2,
         false},  // after the first frame: not searched
        {kOneFrame, 2, false},
        // ActionScript 3 movies ask the VM's debugger instead.
        {"movie width=100 height=100 version=10\ndebugid hex=\"00112233445566778899aabbccddeeff\"\nframe\n", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        MoviePlayer p;
        RecordingDebugger debugger;
        debugger.setting = c.setting;
        // Must come before the load, because the debug id is acted on while the movie's data is
        // read.
        p.enter([&] { movieStateOf(p.player).debugger = &debugger; });
        p.load(test::compileDescription(c.description));
        SwfMovie* root = p.root();
        PlayerUrlRequest* queued = p.player->security().queuedUrlRequests();
        EXPECT_EQ(queued != nullptr, c.asked);
        EXPECT_EQ(root->debugInfoPending, c.asked);
        // Waiting for its debug information the movie does not start.
        EXPECT_EQ(root->currentFrame >= 0, !c.asked);
        // With no request there is nothing to answer. The debugger is still taken out of the
        // player first, as it is destroyed before the player at the end of the round.
        if (!queued) {
            p.enter([&] { movieStateOf(p.player).debugger = nullptr; });
            continue;
        }
        // The movie was loaded as app:/test.swf, so its debug information is looked for beside it
        // under the .swd ending.
        EXPECT_STREQ(queued->url.c_str(), "app:/test.swd");
        EXPECT_EQ(queued->flags, 0x0400u);
        // The request carries the waiting movie, which ties the answer to the right one.
        EXPECT_EQ(queued->targetObject, root);
        // The URL loading answers with a debug-information load.
        p.enter([&] {
            auto* stream = new (p.player->collector(), AllocWithPointers) DebugInfoStream(p.player, root);
            EXPECT_TRUE(stream->isDebugInfoTarget());
            stream->dataReceived(reinterpret_cast<const uint8_t*>("SWD"), 3);
            // A second piece, to show that the debugger gets all the bytes in one read: "SWD" and
            // this byte appear as a single entry below.
            stream->dataReceived(reinterpret_cast<const uint8_t*>("\x01"), 1);
            stream->loadComplete(true);
            // The collected bytes are given up once the load has completed.
            EXPECT_EQ(stream->dataEnd, 0);
            movieStateOf(p.player).debugger = nullptr;
        });
        EXPECT_EQ(debugger.reads, (std::vector<std::string>{"app:/test.swf SWD\x01"}));
        EXPECT_FALSE(root->debugInfoPending);
        // The end of the debug-information load is what starts the movie: it goes from no frame to
        // frame 0 and plays.
        EXPECT_EQ(root->currentFrame, 0);
        EXPECT_TRUE(p.player->frameSettings().isPlaying());
    }
}

TEST(LoadTargets, BreakpointsOfActionScript3MoviesGoToTheScriptDebugger) {
    for (int version : {8, 10}) {
        MoviePlayer p;
        RecordingDebugger debugger;
        p.load(test::compileDescription("movie width=100 height=100 version=" + std::to_string(version) + "\nframe\n"));
        p.enter([&] {
            SwfMovie* root = p.root();
            uint32_t key = MovieDebugTables::lineKey(3, 1);
            // The two calls take the pair in opposite order, 3 and 1 above and 1 and 3 here, so
            // both speak of the same place.
            root->debugTables().addDebugOffset(1, 3, 40);
            // Without a debugger an ActionScript 3 breakpoint is refused.
            EXPECT_EQ(root->setBreakpoint(key), version == 8);
            movieStateOf(p.player).debugger = &debugger;
            EXPECT_TRUE(root->setBreakpoint(key));
            movieStateOf(p.player).debugger = nullptr;
            // Version 8 keeps its breakpoints in the movie's own tables even when a debugger is
            // present. Version 10 reaches the debugger once, because the first attempt was made
            // without one.
            EXPECT_EQ(debugger.scriptBreakpoints.size(), version == 8 ? 0u : 1u);
            // The same key was set twice by now; the size expected for version 8 is that after
            // both calls.
            EXPECT_EQ(root->debugTables().breakpointList().size(), version == 8 ? 4u : 0u);
        });
    }
}

// The texts an "onData" handler received ("undefined" for no text).
std::vector<std::string>* receivedTexts = nullptr;
// A failed load hands over undefined, which is written as a word so that it differs from an empty
// text.
void recordOnData(Raz1NativeCall& call) {
    Raz1Value v = call.arg(0);
    if (v.isUndefined()) {
        receivedTexts->push_back("undefined");
        return;
    }
    char* text = call.player->raz1()->toCString(v);
    receivedTexts->push_back(text);
    // The text from toCString belongs to the caller. The vector has made its own copy, so it can
    // be freed here.
    systemFree(text);
}

// A SwfMovie with a load target collects its bytes as text instead of parsing them, counts them on
// the target object while they arrive, and calls the object's onData at the end.
TEST(LoadTargets, ADataLoadGivesItsTextToTheObjectsOnData) {
    struct Case {
        int version;
        const char* bytes;
        bool success;
        const char* expected;
    };
    const Case cases[] = {
        {8, "a=1&b=2", true, "a=1&b=2"},
        {8, "\xEF\xBB\xBF" "caf\xC3\xA9", true, "caf\xC3\xA9"},  // the byte-order mark goes
        {5, "a=1", true, "a=1"},
        {8, "a=1", false, "undefined"},
    };
    for (const Case& c : cases) {
        MoviePlayer p;
        p.useLegacyContext(c.version);
        std::vector<std::string> texts;
        receivedTexts = &texts;
        p.enter([&] {
            Raz1PlayerState* legacy = p.player->raz1();
            legacy->rootVersion = legacy->currentVersion = c.version;
            SwfMovie* load = new (p.player->collector(), AllocWithPointers) SwfMovie(p.player);
            Raz1Object* vars = p.player->raz1()->newObject();
            Raz1Object* handler = Raz1Object::make(p.player);
            handler->setCallHandler(&recordOnData);
            vars->setMemberByName("onData", Raz1Value::fromObject(handler), 0);
            // Has to be set before the first bytes, since it decides whether they are collected or
            // read as a movie.
            load->setLoadTarget(vars);
            load->setBytesTotal(static_cast<int64_t>(strlen(c.bytes)));
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(c.bytes);
            size_t n = strlen(c.bytes);
            // Cutting after two bytes splits the three-byte mark of the second case, so the mark
            // can only be recognised in the joined data.
            load->dataReceived(bytes, 2);
            load->dataReceived(bytes + 2, static_cast<int64_t>(n - 2));
            Raz1Value loaded, total;
            ASSERT_TRUE(p.player->raz1()->getMemberByName(vars, "_bytesLoaded", &loaded, 0, nullptr));
            ASSERT_TRUE(p.player->raz1()->getMemberByName(vars, "_bytesTotal", &total, 0, nullptr));
            // The counts are of raw bytes and can be read before the load ends. The second case
            // counts 8, mark included, though only 5 bytes of text reach onData.
            EXPECT_EQ(p.player->raz1()->toNumber(loaded), static_cast<double>(n));
            EXPECT_EQ(p.player->raz1()->toNumber(total), static_cast<double>(n));
            // The bytes were collected, not taken for a movie.
            EXPECT_FALSE(load->headerRead);
            EXPECT_EQ(load->contentKind, static_cast<uint32_t>(kContentMovie));
            load->loadComplete(c.success);
            // Completion lets go of the target and of the collected bytes, whether the load
            // succeeded or failed.
            EXPECT_EQ(load->loadTarget(), nullptr);
            EXPECT_EQ(load->dataEnd, 0);
        });
        // The vector is local to this round, so the pointer must not outlast it.
        receivedTexts = nullptr;
        EXPECT_EQ(texts, (std::vector<std::string>{c.expected})) << c.bytes;
    }
}

TEST(LoadTargets, EnableDebuggerHandsThePasswordToAPermittedDebugger) {
    for (bool permitted : {true, false}) {
        MoviePlayer p;
        RecordingDebugger debugger;
        p.enter([&] {
            movieStateOf(p.player).debugger = &debugger;
            // Permission decides only about the password: the root waits for its debug information
            // in both rounds.
            movieStateOf(p.player).debuggerPermitted = permitted;
        });
        // Reserved word, then the password "pw".
        p.load(test::compileDescription("movie width=100 height=100 version=8\ntag 64 hex=\"00 00 70 77 00\"\nframe\n"));
        p.enter([&] {
            // With a debugger the legacy movie first waits for its debug
            // information; none comes.
            EXPECT_TRUE(p.root()->debugInfoPending);
            auto* info = new (p.player->collector(), AllocWithPointers) DebugInfoStream(p.player, p.root());
            // A failed debug-information load ends the wait as well; otherwise a movie without
            // such a file would not start.
            info->loadComplete(false);
            EXPECT_EQ(p.root()->currentFrame, 0);
            // A loaded movie below a legacy root may not enable it.
            std::vector<uint8_t> child = test::compileDescription(
                "movie width=100 height=100 version=8\ntag 64 hex=\"00 00 71 00\"\nframe\n");
            auto* loaded = new (p.player->collector(), AllocWithPointers) SwfMovie(p.player);
            loaded->level = 3;
            // Level 3 makes this a movie loaded beside the root rather than the root itself. The
            // entry is taken out again once the load is done.
            movieStateOf(p.player).levels[3] = loaded;
            loaded->dataReceived(child.data(), static_cast<int64_t>(child.size()));
            loaded->loadComplete(true);
            movieStateOf(p.player).levels.erase(3);
            movieStateOf(p.player).debugger = nullptr;
        });
        // The child's password is "q". Its absence in the permitted round shows that only the
        // root's tag was honoured.
        EXPECT_EQ(debugger.passwords, permitted ? std::vector<std::string>{"pw"} : std::vector<std::string>{});
    }
}

// Two kinds of refusal: an attachment ends in an error, while a nosniff response of type
// text/plain reports "complete" and yet the movie doesn't start.
TEST(LoadTargets, ResponseHeadersThatRefuseAMovie) {
    struct Case {
        std::vector<ResponseHeader> headers;
        bool started;
        const char* events;
    };
    // Upper and lower case are mixed in the names and values on purpose; they must match all the
    // same.
    const Case cases[] = {
        {{}, true, "complete"},
        {{{"content-disposition", "Attachment; filename=x.swf"}}, false, "error 2190"},
        {{{"X-Content-Type-Options", "NoSniff"}, {"Content-Type", "text/plain"}}, false, "complete"},
        {{{"X-Content-Type-Options", "nosniff"}, {"Content-Type", "Application/X-Thundle-Zarvel"}}, true, "complete"},
    };
    for (const Case& c : cases) {
        MoviePlayer p;
        test::RecordingListener listener;
        p.enter([&] {
            p.root()->setListener(&listener);
            // The headers are given before any data, because they decide whether the movie that
            // follows is read at all.
            p.root()->setResponseHeaders(c.headers);
        });
        p.load(test::compileDescription(kOneFrame));
        SwfMovie* root = p.root();
        std::string events;
        for (const std::string& e : listener.events)
            events += (events.empty() ? "" : ", ") + e;
        EXPECT_EQ(events, c.events) << c.headers.size();
        EXPECT_EQ(root->currentFrame >= 0, c.started) << c.headers.size();
        // Only the attachment is checked for a refused status and dropped data. The test for an
        // empty list comes first because the first case has no header to look at.
        if (!c.headers.empty() && c.headers[0].name == "content-disposition") {
            EXPECT_EQ(root->status, kLoadRefused);
            EXPECT_TRUE(root->attachmentRefused);
            EXPECT_EQ(root->dataEnd, 0);
        }
        // The listener is destroyed before the player, so the movie must forget it first.
        p.enter([&] { root->setListener(nullptr); });
    }
}

TEST(LoadTargets, LegacyMoviesAreRefusedWhenTheirLoadingIsDisabled) {
    struct Case {
        int version;
        bool disabled;
        const char* events;
    };
    const Case cases[] = {
        {8, true, "error 2111"},
        {8, false, "complete"},
        {10, true, "complete"},  // ActionScript 3 content loads
    };
    for (const Case& c : cases) {
        MoviePlayer p;
        test::RecordingListener listener;
        std::vector<uint8_t> bytes =
            test::compileDescription("movie width=100 height=100 version=" + std::to_string(c.version) + "\nframe\n");
        p.enter([&] {
            movieStateOf(p.player).disableRaz1Loading = c.disabled;
            // A separate movie is used because the root is exempt from the setting, as the end of
            // this test shows.
            auto* loaded = new (p.player->collector(), AllocWithPointers) SwfMovie(p.player);
            loaded->setListener(&listener);
            loaded->dataReceived(bytes.data(), static_cast<int64_t>(bytes.size()));
            loaded->endOfData();
            loaded->loadComplete(true);
            // Refusal needs both the setting and a version below 9: version 8 with loading
            // disabled is refused, version 10 with the same setting loads normally.
            EXPECT_EQ(loaded->status, c.disabled && c.version < 9 ? kLoadRefused : kLoadNormal);
            loaded->setListener(nullptr);
        });
        std::string events;
        for (const std::string& e : listener.events)
            events += (events.empty() ? "" : ", ") + e;
        EXPECT_EQ(events, c.events) << c.version << c.disabled;
    }
    // The player's own root movie is not refused.
    MoviePlayer p;
    // Set before the load, so that the root really is read while legacy loading is disabled.
    p.enter([&] { movieStateOf(p.player).disableRaz1Loading = true; });
    p.load(test::compileDescription(kOneFrame));
    EXPECT_EQ(p.root()->status, kLoadNormal);
    EXPECT_EQ(p.root()->currentFrame, 0);
}

// Held data is neither parsed nor reported, and even the end of the load is only remembered.
// releaseHeldData then settles it, either way, with exactly one event.
TEST(LoadTargets, HeldDataWaitsForTheApproval) {
    std::vector<uint8_t> bytes = test::compileDescription(kOneFrame);
    for (bool deliver : {true, false}) {
        MoviePlayer p;
        test::RecordingListener listener;
        p.enter([&] {
            p.root()->setListener(&listener);
            // The hold must be in place before the first bytes arrive, or the movie would be
            // parsed at once.
            p.root()->holdData(4);
        });
        p.load(bytes, [] { return size_t{7}; });
        SwfMovie* root = p.root();
        // Nothing was parsed, nothing reported: the completion is remembered.
        EXPECT_EQ(root->dataEnd, 0);
        EXPECT_TRUE(listener.events.empty());
        EXPECT_TRUE(root->completionPending);
        // With true the held bytes are parsed and the remembered completion is reported; with
        // false the movie doesn't start and the listener gets error 2035.
        p.enter([&] { root->releaseHeldData(deliver); });
        EXPECT_EQ(listener.events, (std::vector<std::string>{deliver ? "complete" : "error 2035"}));
        EXPECT_EQ(root->currentFrame >= 0, deliver);
        p.enter([&] {
            root->releaseHeldData(true);  // the load has ended: nothing more
            root->setListener(nullptr);
        });
        // Still one event: approving again after a refusal neither revives the movie's load nor
        // reports a second result.
        EXPECT_EQ(listener.events.size(), 1u);
    }
}

}  // namespace
}  // namespace tuvo
