// The URL stream and loader core against a scripted platform stream: the
// request's method rule, the order and filtering of what a transfer reports,
// redirects, cancels, the final URL's checks, and the registry that owns
// the streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/AppRuntime.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/NetworkASyncObject.h"
#include "player/net/url/HttpHeaderBlock.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/security/tests/SecurityTestSupport.h"

namespace tuvo {
namespace {

using testing::PlayerSecurity;

// A platform stream that does nothing by itself: the test plays the
// transfer through the report operations.
class ScriptedStream final : public URLStreamCore {
public:
    using URLStreamCore::URLStreamCore;
    // Only counts, so a test can tell that the loader core started the transfer exactly once.
    void start() override { starts++; }
    // Stores true for Follow and false for any other answer, so the vector shows the decisions in
    // the order they were made.
    void restartAfterRedirect(Redirect redirect) override { restarts.push_back(redirect == Redirect::Follow); }
    int starts = 0;
    std::vector<bool> restarts;
};

URLStreamCore* makeScripted(CorePlayer* player, URLStreamClient* client) { return new ScriptedStream(player, client); }

// A loader that records the reactions its base lets through.
class RecordingLoader final : public URLLoaderCore {
public:
    // The log is borrowed and must outlive the loader, because the destructor still writes to it.
    // The fixture's member does.
    RecordingLoader(CorePlayer* player, std::vector<std::string>* log) : URLLoaderCore(player), log_(log) {}
    ~RecordingLoader() override { log_->push_back("deleted"); }
    // The released() guards here and in the reactions below keep a report that comes after the
    // release out of the log.
    void onOpen(int64_t length) override {
        if (!released())
            log_->push_back("open " + std::to_string(length));
    }
    void onData(const uint8_t* bytes, int64_t length) override {
        if (!released())
            log_->push_back("data " + std::string(reinterpret_cast<const char*>(bytes), size_t(length)));
    }
    // Releasing the stream ends the load, and the guard makes sure that a load logs one ending
    // only.
    void onComplete() override {
        if (released())
            return;
        log_->push_back("complete");
        releaseStream();
    }
    // A cancel also ends up here, so tests that call cancel() on a running load find "error" in
    // the log.
    void onError() override {
        if (released())
            return;
        log_->push_back("error");
        releaseStream();
    }
    // Logs the size of the block and not its text. "Content-Length: 4" has 17 characters and the
    // block adds the line break, which gives the 19 expected below.
    void onResponseHeaders(const HttpHeaderBlock& h, int32_t status) override {
        log_->push_back("headers " + std::to_string(status) + " " + std::to_string(h.text().size()));
    }
    // By default any URL passes while the loader is unreleased, so transfer tests do not depend on
    // the URL checks. With baseFinalURL set, the base class decides.
    bool onFinalURL(const char* text) override {
        log_->push_back(std::string("final ") + text);
        if (baseFinalURL)
            return URLLoaderCore::onFinalURL(text);
        return !released();
    }
    bool baseFinalURL = false;
    // The cast holds only while makeScripted is the installed factory, as the fixture arranges.
    ScriptedStream* scripted() { return static_cast<ScriptedStream*>(stream()); }
    std::vector<std::string>* log_;
};

class URLStreamCoreTest : public PlayerSecurity {
protected:
    // The factory has to be in place before the first startRequest, or the loader would not get a
    // ScriptedStream. TearDown undoes the steps in reverse order.
    void SetUp() override {
        PlayerSecurity::SetUp();
        setPlatformURLStreamFactory(makeScripted);
    }
    void TearDown() override {
        setPlatformURLStreamFactory(nullptr);
        PlayerSecurity::TearDown();
    }
    // The caller gets a plain pointer but does not delete it: the loader goes when the registry
    // sweeps its ended stream. A null body and an empty one differ, since "" gives a non-null
    // pointer with length 0.
    RecordingLoader* newLoader(const char* url, const char* method = nullptr, const char* body = nullptr,
                               int32_t version = 10) {
        auto* loader = new RecordingLoader(player, &log);
        StreamRequest r;
        r.url = ParsedURL(url, nullptr, ParsedURL::Resolve::No);
        r.method = method;
        r.body = reinterpret_cast<const uint8_t*>(body);
        r.bodyLength = body ? uint32_t(std::strlen(body)) : 0;
        r.requesterSwfVersion = version;
        loader->startRequest(r);
        return loader;
    }
    std::vector<std::string> log;
};

// The globals' teardown lets go of what is still held: each object is
// released and closed once; one released before is not closed again.
TEST(NetworkASyncRegistry, ClosingAllReleasesAndClosesWhatIsHeld) {
    struct Counted final : NetworkASyncObject {
        Counted() : NetworkASyncObject(nullptr) {}
        void close() override { ++closes; }
        int closes = 0;
    };
    // These live on the stack, so the registry may hold their addresses only until the two
    // remove() calls at the end.
    Counted held, released;
    NetworkASyncRegistry& registry = networkRegistry();
    registry.add(&held);
    registry.add(&released);
    // This already closes the object once. closeAll() must pass over it, so its count stays at 1.
    released.releaseFromOwner();
    registry.closeAll();
    EXPECT_TRUE(held.ownerReleased());
    EXPECT_EQ(held.closes, 1);
    EXPECT_EQ(released.closes, 1);
    // A released object is no longer found among the live ones but stays findable among the
    // released ones until it is removed.
    EXPECT_EQ(registry.findById(held.id()), nullptr);
    EXPECT_EQ(registry.findReleasedById(held.id()), &held);
    registry.remove(&held);
    registry.remove(&released);
}

TEST(HttpHeaderBlock, NamesValuesAndSimpleRequests) {
    // ContentType mode puts "Content-Type: " before the text and completes the last line with a
    // line break.
    HttpHeaderBlock block("text/plain\r\nX-A: 1\r\nx-a:  2\r\nAccept: */*", HttpHeaderBlock::Mode::ContentType);
    EXPECT_EQ(block.text(), "Content-Type: text/plain\r\nX-A: 1\r\nx-a:  2\r\nAccept: */*\r\n");
    std::string values;
    // Names match without regard to case and the values are joined in order with blanks trimmed,
    // so "1" and "  2" give "1, 2". headerNames() keeps each spelling as its own entry.
    EXPECT_TRUE(block.getValues("X-A", values));
    EXPECT_EQ(values, "1, 2");
    auto names = block.headerNames();
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"Content-Type", "X-A", "x-a", "Accept"}));
    // One line without a colon makes the whole list of names fail, even though the line before it
    // is well formed.
    EXPECT_FALSE(HttpHeaderBlock("A: 1\r\nno colon\r\n", HttpHeaderBlock::Mode::Copy).headerNames());
    // A last line without a line break has no value.
    std::string none;
    EXPECT_FALSE(HttpHeaderBlock("A: 1", HttpHeaderBlock::Mode::AfterFirstLine).hasHeaders());
    HttpHeaderBlock raw;
    EXPECT_FALSE(raw.getValues("A", none));

    // Simple means that only certain names and content types occur. "text/plainx" shows that a
    // matching prefix is not enough, and a block with no headers counts as simple.
    struct Case {
        const char* text;
        bool simple;
        bool multipart;
    } cases[] = {
        {"Content-Type: multipart/form-data; boundary=x\r\n", true, true},
        {"Content-Type: text/plain; charset=utf-8\r\n", true, false},
        {"Content-Type: text/plainx\r\n", false, false},
        {"Accept: a\r\nx-tuvo-appid: q\r\n", true, false},
        {"X-Custom: 1\r\n", false, false},
        {"", true, false},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that a true left by the multipart row cannot pass for the result
        // of a later one.
        bool multipart = false;
        EXPECT_EQ(HttpHeaderBlock(c.text, HttpHeaderBlock::Mode::Copy).isSimpleRequest(&multipart), c.simple) << c.text;
        EXPECT_EQ(multipart, c.multipart) << c.text;
    }
    // The first line and the empty line after it are dropped, and the remaining header gets its
    // missing line break.
    EXPECT_EQ(HttpHeaderBlock("type\r\n\r\nX: 1", HttpHeaderBlock::Mode::AfterFirstLine).text(), "X: 1\r\n");
}

// Of the http and https pairs here, only an http first address with an https second one is
// refused. As the second address, app: is allowed and file: is not.
TEST(HttpHeaderBlock, RefererRule) {
    EXPECT_TRUE(refererAllowed("https://a/", "https://b/"));
    EXPECT_FALSE(refererAllowed("http://a/", "https://b/"));
    EXPECT_TRUE(refererAllowed("https://a/", "http://b/"));
    EXPECT_TRUE(refererAllowed("http://a/", "app:/main.swf"));
    EXPECT_FALSE(refererAllowed("http://a/", "file:///x.swf"));
}

TEST(StreamOptions, WordRoundTrip) {
    StreamOptions o;
    o.cacheResponse = true;
    o.httpAllPermitted = true;
    o.manageCookies = false;
    // The literal pins the layout of the word: moving a field would still survive the round trip
    // below, but would fail here.
    EXPECT_EQ(o.word(), 0x0001000101010100ull);
    StreamOptions back = StreamOptions::fromWord(o.word());
    EXPECT_EQ(back.word(), o.word());
}

// Without a method, the body decides: none gives GET, "a=1" gives POST. A given "get" is turned to
// upper case and loses its 3 bytes of body, while POST stays POST even with an empty one.
TEST_F(URLStreamCoreTest, MethodRule) {
    struct Case {
        const char* method;
        const char* body;
        int32_t playerVersion;
        const char* expectMethod;
        size_t expectBody;
    } cases[] = {
        {nullptr, nullptr, 10, "GET", 0},  {nullptr, "a=1", 10, "POST", 3}, {"get", "a=1", 10, "GET", 0},
        {"POST", "", 10, "POST", 0},       {"PUT", "xyz", 10, "PUT", 3},   {"POST", "b", 10, "POST", 1},
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            RecordingLoader* loader = newLoader("http://example.test/a", c.method, c.body);
            EXPECT_EQ(loader->stream()->method(), c.expectMethod) << (c.method ? c.method : "none");
            EXPECT_EQ(loader->stream()->body().size(), c.expectBody);
            loader->cancel();
        });
    }
}

// A 404 ends in "error" although the transfer itself ended well with reportEnd(true). For version
// 10 the open and the body are still reported before that; for version 9 both are held back.
TEST_F(URLStreamCoreTest, ResponseOrderAndStatusRules) {
    struct Case {
        int32_t version;
        int32_t status;
        std::vector<std::string> expect;
    } cases[] = {
        {10, 200, {"open 4", "headers 200 19", "final http://example.test/b", "data body", "complete"}},
        {10, 404, {"open 4", "headers 404 19", "final http://example.test/b", "data body", "error"}},
        {9, 404, {"headers 404 19", "final http://example.test/b", "error"}},
    };
    for (const Case& c : cases) {
        // The loads of the cases before go first (the pass that starts the
        // next load sweeps what ended).
        inPlayer([&] { networkRegistry().sweep(player); });
        // Cleared only after the sweep, which adds the "deleted" line of the previous loader and
        // would otherwise spoil the comparison for this case.
        log.clear();
        inPlayer([&] {
            RecordingLoader* loader = newLoader("http://example.test/a", nullptr, nullptr, c.version);
            queueLoader(player, loader);
            announceStartedRequests(player, StartedRequests::Announce);
            ScriptedStream* s = loader->scripted();
            EXPECT_EQ(s->starts, 1);
            EXPECT_TRUE(s->reportResponse(c.status, "Content-Length: 4", "http://example.test/b", 4));
            s->reportBody(reinterpret_cast<const uint8_t*>("body"), 4);
            s->reportEnd(true);
        });
        EXPECT_EQ(log, c.expect) << c.version << " " << c.status;
    }
}

TEST_F(URLStreamCoreTest, CancelledLoadIgnoresLateReportsAndIsSweptOnceTheWorkerFinished) {
    inPlayer([&] {
        RecordingLoader* loader = newLoader("http://example.test/a");
        ScriptedStream* s = loader->scripted();
        uint32_t id = s->id();
        // Marks the worker as still running. Without this a sweep could delete the stream while
        // the test goes on using s.
        s->setWorkerFinished(false);
        // The null header text is why the expected log has no "headers" line between "open 3" and
        // the final URL.
        s->reportResponse(200, nullptr, "http://example.test/a", 3);
        loader->cancel();
        // These two arrive after the cancel and must leave no "data" or "complete" in the log.
        s->reportBody(reinterpret_cast<const uint8_t*>("abc"), 3);
        s->reportEnd(true);
        EXPECT_EQ(networkRegistry().findById(id), nullptr);
        EXPECT_EQ(networkRegistry().findReleasedById(id), s);
        networkRegistry().sweep(player);
        EXPECT_EQ(networkRegistry().findReleasedById(id), s);  // the worker still runs
        // With the worker done nothing holds the released stream any more, so the next sweep
        // deletes it and s must not be used again.
        s->setWorkerFinished(true);
        networkRegistry().sweep(player);
        EXPECT_EQ(networkRegistry().findReleasedById(id), nullptr);
    });
    EXPECT_EQ(log, (std::vector<std::string>{"open 3", "final http://example.test/a", "error", "deleted"}));
}

// 302 turns POST into GET and drops the body, but leaves PUT alone; 307 keeps the POST with its 3
// bytes. The GET row reports an adjustment although the method reads the same, and its body is
// empty after it.
TEST_F(URLStreamCoreTest, RedirectsAdjustMethodAndBody) {
    struct Case {
        const char* method;
        int32_t status;
        bool adjusted;
        const char* after;
        size_t body;
    } cases[] = {
        {"POST", 302, true, "GET", 0}, {"POST", 307, false, "POST", 3}, {"PUT", 302, false, "PUT", 3},
        {"GET", 301, true, "GET", 0},
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            RecordingLoader* loader = newLoader("http://example.test/a", c.method, "a=1");
            URLStreamCore* s = loader->stream();
            EXPECT_EQ(s->adjustForRedirect(c.status), c.adjusted) << c.method << c.status;
            EXPECT_EQ(s->method(), c.after);
            EXPECT_EQ(s->body().size(), c.body);
            loader->cancel();
        });
    }
    // Within the origin the redirect is followed at once; elsewhere, without
    // a requester to check for, the load is cancelled.
    inPlayer([&] {
        RecordingLoader* loader = newLoader("http://example.test/a");
        loader->stream()->onRedirect("/b");
        EXPECT_EQ(loader->scripted()->restarts, std::vector<bool>{true});
        EXPECT_STREQ(loader->stream()->requestURL().text(), "http://example.test/b");
        loader->stream()->onRedirect("http://other.test/c");
        EXPECT_EQ(loader->scripted()->restarts, (std::vector<bool>{true, false}));
        EXPECT_TRUE(loader->released());
    });
}

TEST_F(URLStreamCoreTest, MovieLoadsRefuseScriptSchemes) {
    struct Case {
        const char* url;
        bool refused;
    } cases[] = {
        {"javascript:alert(1)", true}, {"jar:vbscript:x", true}, {"data:text/html,x", true},
        {"fscommand:quit", true},      {"rtmp://example.test/javascript", false},    {"http://example.test/script", false},
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            auto* loader = new RecordingLoader(player, &log);
            // Switches on the base class check, which the recording override otherwise skips. It
            // has to be set before setFinalURL() is called.
            loader->baseFinalURL = true;
            StreamRequest r;
            r.url = ParsedURL("http://example.test/a", nullptr, ParsedURL::Resolve::No);
            r.securityContext = RequestSecurityContext{nullptr, kStreamRequestMovie};
            loader->startRequest(r);
            EXPECT_EQ(loader->stream()->setFinalURL(c.url), !c.refused) << c.url;
            EXPECT_EQ(loader->released(), c.refused) << c.url;
            loader->cancel();
        });
    }
}

// The target is a level number here. Of two otherwise equal loads, the reset ends the one for
// level 1 and leaves the one for level 0, which the test then cancels itself.
TEST_F(URLStreamCoreTest, ResetKeepsOnlyALoadIntoLevelZero) {
    inPlayer([&] {
        auto make = [&](ScriptValue target) {
            auto* loader = new RecordingLoader(player, &log);
            StreamRequest r;
            r.url = ParsedURL("http://example.test/a", nullptr, ParsedURL::Resolve::No);
            r.target = target;
            loader->startRequest(r);
            return loader;
        };
        RecordingLoader* level0 = make(intToValue(0));
        RecordingLoader* level1 = make(intToValue(1));
        networkRegistry().cancelStreamsForReset(player);
        EXPECT_FALSE(level0->released());
        EXPECT_TRUE(level1->released());
        level0->cancel();
    });
}

// Unloading a movie cancels the loads that fill it and no other; with no
// requester nothing is cancelled (loads without a target movie stay).
TEST_F(URLStreamCoreTest, CancellingARequesterEndsTheLoadsIntoItsMovie) {
    inPlayer([&] {
        // Only the identity of a target movie is compared: two addresses
        // stand for two movies.
        alignas(8) static char first, second;
        RecordingLoader* intoFirst = newLoader("http://example.test/a");
        intoFirst->setTargetMovie(reinterpret_cast<SwfMovie*>(&first));
        RecordingLoader* intoSecond = newLoader("http://example.test/b");
        intoSecond->setTargetMovie(reinterpret_cast<SwfMovie*>(&second));
        RecordingLoader* untargeted = newLoader("http://example.test/c");
        // The loader without a target has no movie to compare, and a null requester must not match
        // it.
        networkRegistry().cancelRequestsOf(nullptr, NetworkASyncRegistry::RequesterTags::Close);
        EXPECT_FALSE(untargeted->released());
        networkRegistry().cancelRequestsOf(&first, NetworkASyncRegistry::RequesterTags::Keep);
        EXPECT_TRUE(intoFirst->released());
        EXPECT_FALSE(intoSecond->released());
        EXPECT_FALSE(untargeted->released());
        // One "error" for three loaders: only the load into the first movie has ended. The other
        // two are cancelled after this check, so their own endings do not count.
        EXPECT_EQ(log, (std::vector<std::string>{"error"}));
        intoSecond->cancel();
        untargeted->cancel();
    });
}

TEST_F(URLStreamCoreTest, PlayerShutdownReleasesItsStreams) {
    uint32_t id = 0;
    inPlayer([&] {
        RecordingLoader* loader = newLoader("http://example.test/a");
        // The id is saved because the shutdown deletes the stream, after which only a lookup by
        // number is possible.
        id = loader->stream()->id();
        networkRegistry().shutdownPlayer(player);
    });
    EXPECT_EQ(networkRegistry().findById(id), nullptr);
    EXPECT_EQ(networkRegistry().findReleasedById(id), nullptr);  // finished from the start: deleted
    EXPECT_EQ(log, (std::vector<std::string>{"error", "deleted"}));
}

// A message posted after the owner let go never reaches the queue.
TEST_F(URLStreamCoreTest, MessagesAfterReleaseAreDropped) {
    // The destructor counts and deliver() fails the test, so the message can end in one way only:
    // deleted without having been delivered.
    struct Counted final : AsyncMessage {
        explicit Counted(int* deleted) : AsyncMessage(0), deleted_(deleted) {}
        ~Counted() override { ++*deleted_; }
        void deliver(NetworkASyncObject*) override { FAIL() << "delivered"; }
        int* deleted_;
    };
    int deleted = 0;
    inPlayer([&] {
        RecordingLoader* loader = newLoader("http://example.test/a");
        URLStreamCore* s = loader->stream();
        // Keeps the released stream in existence, so that posting through s after the cancel still
        // has an object to work on.
        s->setWorkerFinished(false);
        loader->cancel();
        uint32_t before = player->asyncMessages().queued();
        // The stream takes over the message. Since it is not queued, it has to be deleted here,
        // and exactly once, which the final count of 1 checks.
        s->postToOwner(new Counted(&deleted));
        EXPECT_EQ(player->asyncMessages().queued(), before);
        s->setWorkerFinished(true);
    });
    EXPECT_EQ(deleted, 1);
}

}  // namespace
}  // namespace tuvo
