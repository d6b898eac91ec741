// The legacy requests the frame's request pass serves itself: an
// "asfunction:" link calls the function it names on its clip (the text
// after the first comma its one argument), only for a request that was
// permitted to navigate from content that is not ActionScript 3; and a load
// its requester's sandbox forbids never starts: the object it was to fill
// hears "onData" without data, as after a failed load, and a
// MovieClipLoader's listeners hear "onLoadError" with "IllegalRequest"; a
// load of too long a URL is dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/core/PlayerUrlRequest.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/movie/PlayerLevels.h"
#include "player/net/url/LegacyRequestServer.h"
#include "player/security/PlayerSecurityState.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// What the test's handlers heard.
Lines* heardCalls = nullptr;

std::string heardArgument(Raz1NativeCall& call) {
    if (call.argc < 1)
        return "<none>";
    if (call.args[0].isUndefined())
        return "undefined";
    OwnedCString text(call.player->raz1()->toCString(call.args[0]));
    return text.get();
}

void recordHit(Raz1NativeCall& call) { heardCalls->push_back("hit " + heardArgument(call)); }
void recordOnData(Raz1NativeCall& call) { heardCalls->push_back("onData " + heardArgument(call)); }

class LegacyRequestQueue : public testing::LaunchedHost {
protected:
    void SetUp() override {
        LaunchedHost::SetUp();
        player = host->player();
        heardCalls = &lines;
    }
    void TearDown() override {
        heardCalls = nullptr;
        LaunchedHost::TearDown();
    }
    SecurityContext* contextOf(const char* url, int32_t version, bool as3) {
        SecurityContext* made = nullptr;
        enterPlayer(player, [&] {
            ParsedURL parsed(url, nullptr, ParsedURL::Resolve::No);
            ContextLookup lookup;
            lookup.swfVersion = version;
            lookup.isAs3 = as3;
            lookup.requestType = kRequestMovie;
            made = player->security().contexts().findOrCreate(parsed, lookup);
        });
        return made;
    }
    Raz1Object* objectWith(const char* member, Raz1NativeDispatch handler) {
        Raz1Object* function = player->raz1()->newObject();
        function->setCallHandler(handler);
        Raz1Object* o = player->raz1()->newObject();
        o->setMemberByName(member, Raz1Value::fromObject(function), 0);
        o->incrementRef();
        return o;
    }
    // Serves the queue as a frame's request pass does.
    void servePass() {
        enterPlayer(player, [&] { player->security().processUrlRequests(); });
    }
    // A MovieClipLoader of SWF 8 content of context (the application's when
    // null) whose own listener records "onLoadError", with its load of url
    // into level 5 queued; the caller releases the loader.
    Raz1Object* queueLevel5Load(SecurityContext* context, const std::string& url);

    CorePlayer* player = nullptr;
    Lines lines;
};

TEST_F(LegacyRequestQueue, AnAsfunctionLinkCallsItsClipsFunction) {
    SecurityContext* legacy = contextOf("http://example.test/movie.swf", 8, false);
    SecurityContext* script3 = contextOf("http://example.test/script3.swf", 13, true);
    ASSERT_NE(legacy, nullptr);
    ASSERT_NE(script3, nullptr);
    struct Case {
        const char* name;
        const char* url;
        SecurityContext* context;
        bool permitted;
        Lines heard;
    };
    const Case cases[] = {
        {"in capitals after blanks, with an argument", "  ASFUNCTION:hit,one, two", legacy, true, {"hit one, two"}},
        {"without a comma", "asfunction:hit", legacy, true, {"hit <none>"}},
        {"an empty argument", "asfunction:hit,", legacy, true, {"hit "}},
        {"a function the clip lacks", "asfunction:missing,1", legacy, true, {}},
        {"not permitted to navigate", "asfunction:hit,1", legacy, false, {}},
        {"from ActionScript 3 content", "asfunction:hit,1", script3, true, {}},
    };
    for (const Case& c : cases) {
        lines.clear();
        Raz1Object* clip = nullptr;
        enterPlayer(player, [&] {
            clip = objectWith("hit", recordHit);
            auto* r = new PlayerUrlRequest(player->collector(), c.url, "_self", kUrlRequestToWindow, c.context);
            r->navigationPermitted = c.permitted;
            r->targetRef = clip->targetRef();
            installLegacyRequestServer(player);
            EXPECT_TRUE(player->security().admitUrlRequest(r));
        });
        servePass();
        EXPECT_EQ(lines, c.heard) << c.name;
        // Nothing of the request went to the system or stayed queued.
        EXPECT_EQ(player->security().queuedUrlRequests(), nullptr) << c.name;
        EXPECT_TRUE(trace().empty()) << c.name;
        enterPlayer(player, [&] { clip->decrementRef(); });
    }
}

TEST_F(LegacyRequestQueue, AForbiddenLoadGivesOnDataWithoutData) {
    SecurityContext* remote = contextOf("http://example.test/movie.swf", 8, false);
    ASSERT_NE(remote, nullptr);
    struct Case {
        const char* name;
        SecurityContext* context;
        const char* url;
        Lines heard;
    };
    const Case cases[] = {
        // Remote content may not read local files.
        {"a local file from remote content", remote, "file:///etc/hosts", {"onData undefined"}},
        // No content loads script URLs into the player.
        {"a scripting URL", remote, "javascript:alert(1)", {"onData undefined"}},
        {"a malformed scheme", remote, "ht tp://example.test/x", {"onData undefined"}},
        // The application may: its load starts (nothing is heard at once).
        {"a load the application may make", nullptr, "http://127.0.0.1:1/none", {}},
    };
    for (const Case& c : cases) {
        lines.clear();
        Raz1Object* target = nullptr;
        enterPlayer(player, [&] {
            target = objectWith("onData", recordOnData);
            target->setKind(kRaz1KindLoadVars);
            SecurityContext* context = c.context ? c.context : host->createMovieSecurityContext("app:/main.swf");
            SecurityContextScope scope(player, context);
            TargetScope version(player, nullptr, 8);
            Raz1Value started =
                testing::callNative(player, 301, 0, Raz1Value::fromObject(target), {player->raz1()->newString(c.url)});
            EXPECT_TRUE(started.isBoolean() && started.booleanValue()) << c.name;
        });
        servePass();
        EXPECT_EQ(lines, c.heard) << c.name;
        EXPECT_EQ(player->security().queuedUrlRequests(), nullptr) << c.name;
        enterPlayer(player, [&] { target->decrementRef(); });
    }
}

// What a MovieClipLoader's listener heard of "onLoadError": the target
// (undefined when the request's target names no clip), the error and the
// status.
void recordLoadError(Raz1NativeCall& call) {
    std::string heard = "onLoadError";
    for (int32_t i = 0; i < call.argc; ++i) {
        if (call.args[i].isUndefined()) {
            heard += " undefined";
        } else {
            OwnedCString text(call.player->raz1()->toCString(call.args[i]));
            heard += std::string(" ") + text.get();
        }
    }
    heardCalls->push_back(heard);
}

Raz1Object* LegacyRequestQueue::queueLevel5Load(SecurityContext* context, const std::string& url) {
    Raz1Object* loader = nullptr;
    enterPlayer(player, [&] {
        // The requester's own movie is the root (content may load into a
        // level only when it reaches the root content): the sandbox checks
        // of the request pass decide.
        if (context)
            player->contentContexts().setRootContext(context);
        SecurityContextScope scope(player, context ? context : host->createMovieSecurityContext("app:/main.swf"));
        TargetScope version(player, nullptr, 8);
        loader = player->raz1()->newObject();
        loader->incrementRef();
        testing::callNative(player, 112, 0, Raz1Value::fromObject(loader), {}, Raz1PlayerState::CallKind::Construct);
        // The loader's own listener (it is the first of "_listeners").
        Raz1Object* function = player->raz1()->newObject();
        function->setCallHandler(recordLoadError);
        loader->setMemberByName("onLoadError", Raz1Value::fromObject(function), 0);
        Raz1Value queued = testing::callNative(player, 112, 100, Raz1Value::fromObject(loader),
                                               {player->raz1()->newString(url.c_str()), player->raz1()->newNumber(5)});
        EXPECT_TRUE(queued.isBoolean() && queued.booleanValue()) << url.substr(0, 60);
    });
    return loader;
}

// A clip loader's load passes the request pass like the other loads: one
// its requester's sandbox forbids never starts and leaves its target as
// it was; the loader's listeners hear "onLoadError" with "IllegalRequest"
// and 0.
TEST_F(LegacyRequestQueue, AForbiddenClipLoaderLoadGivesIllegalRequest) {
    SecurityContext* remote = contextOf("http://example.test/movie.swf", 8, false);
    SecurityContext* local = contextOf("file:///tmp/movie.swf", 8, false);
    ASSERT_NE(remote, nullptr);
    ASSERT_NE(local, nullptr);
    struct Case {
        const char* name;
        SecurityContext* context;
        const char* url;
        Lines heard;
    };
    const Case cases[] = {
        {"a local file from remote content", remote, "file:///etc/hosts", {"onLoadError undefined IllegalRequest 0"}},
        {"a scripting URL", remote, "javascript:alert(1)", {"onLoadError undefined IllegalRequest 0"}},
        // Local content that may read files does not reach the network.
        {"a network URL from local content", local, "http://example.test/x.swf",
         {"onLoadError undefined IllegalRequest 0"}},
        {"a load the application may make", nullptr, "http://127.0.0.1:1/none.swf", {}},
    };
    for (const Case& c : cases) {
        lines.clear();
        Raz1Object* loader = queueLevel5Load(c.context, c.url);
        // Nothing happens before the request pass.
        EXPECT_NE(player->security().queuedUrlRequests(), nullptr) << c.name;
        EXPECT_TRUE(lines.empty()) << c.name;
        servePass();
        EXPECT_EQ(lines, c.heard) << c.name;
        EXPECT_EQ(player->security().queuedUrlRequests(), nullptr) << c.name;
        // A refused load made no level; an allowed one made the level it fills.
        EXPECT_EQ(movieAtLevel(player, 5) != nullptr, c.heard.empty()) << c.name;
        enterPlayer(player, [&] {
            unloadLevel(player, 5);
            loader->decrementRef();
        });
    }
}

// A load into the player takes URLs of up to 4094 bytes: one of 4095
// bytes or more is dropped at the request pass, before anything of its
// target changes (no level is made) and without a word to the listeners.
TEST_F(LegacyRequestQueue, AUrlOf4095BytesLoadsNothing) {
    const std::string base = "http://127.0.0.1:1/";
    struct Case {
        size_t length;
        bool loads;
    };
    for (const Case& c : {Case{4094, true}, Case{4095, false}, Case{6000, false}}) {
        std::string url = base + std::string(c.length - base.size() - 4, 'a') + ".swf";
        ASSERT_EQ(url.size(), c.length);
        lines.clear();
        Raz1Object* loader = queueLevel5Load(nullptr, url);
        servePass();
        EXPECT_TRUE(lines.empty()) << c.length;
        EXPECT_EQ(player->security().queuedUrlRequests(), nullptr) << c.length;
        EXPECT_EQ(movieAtLevel(player, 5) != nullptr, c.loads) << c.length;
        enterPlayer(player, [&] {
            unloadLevel(player, 5);
            loader->decrementRef();
        });
    }
}

// A request that neither a window nor a load into the player takes (here
// a movie's debug file, which no load serves) leaves the queue with the
// pass that met it: it is not tried again at every frame after.
TEST_F(LegacyRequestQueue, ARequestNoRoadTakesLeavesTheQueue) {
    enterPlayer(player, [&] { installLegacyRequestServer(player); });
    SecurityContext* context = contextOf("http://example.test/movie.swf", 8, false);
    enterPlayer(player, [&] {
        constexpr uint32_t kDebugFile = 0x400;
        auto* request = new PlayerUrlRequest(player->collector(), "http://example.test/movie.swd", nullptr, kDebugFile,
                                             context);
        EXPECT_TRUE(player->security().admitUrlRequest(request));
    });
    ASSERT_NE(player->security().queuedUrlRequests(), nullptr);
    servePass();
    EXPECT_EQ(player->security().queuedUrlRequests(), nullptr);
}

}  // namespace
}  // namespace tuvo
