// The platform's URL stream in a launched player, through a loader that
// records what it is told: HTTP against a real server on loopback (python's
// http.server: statuses, bodies, redirects of POST, the request headers as
// the server saw them, cookies, refused connections, cancels, idle
// timeouts, a certificate nobody vouches for) and local files read at once
// or in 64 KiB chunks on a thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/linux/player/LinuxURLStream.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/NetworkASyncObject.h"
#include "player/net/tests/HttpTestServer.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/security/tests/SecurityTestSupport.h"


namespace tuvo {
namespace {

// What a load told its loader, one line per callback.
struct LoadRecord {
    std::vector<std::string> events;
    std::vector<int64_t> chunkSizes;
    std::string bytes;
    std::string responseHeaders;
    bool ended = false;
    bool deleted = false;
};

class RecordingURLLoader final : public URLLoaderCore {
public:
    RecordingURLLoader(CorePlayer* player, LoadRecord* record) : URLLoaderCore(player), record_(record) {}
    ~RecordingURLLoader() override { record_->deleted = true; }
    bool onFinalURL(const char* text) override {
        // The origin varies with the server's port: the path is kept.
        const char* path = std::strstr(text, "://");
        path = path ? std::strchr(path + 3, '/') : text;
        record_->events.push_back(std::string("final ") + (path ? path : text));
        return !released();
    }
    bool beginLoad() override {
        record_->events.push_back("begin");
        return true;
    }
    void onOpen(int64_t length) override { record_->events.push_back("open " + std::to_string(length)); }
    void onResponseHeaders(const HttpHeaderBlock& headers, int32_t status) override {
        record_->events.push_back("headers " + std::to_string(status));
        record_->responseHeaders = headers.text();
    }
    void onData(const uint8_t* bytes, int64_t length) override {
        if (length == 0) {
            record_->events.push_back("end of data");
            return;
        }
        if (record_->chunkSizes.empty())
            record_->events.push_back("data");
        record_->chunkSizes.push_back(length);
        record_->bytes.append(reinterpret_cast<const char*>(bytes), size_t(length));
        if (cancelOnData) {
            record_->events.push_back("cancel");
            cancel();
        }
    }
    void onComplete() override {
        record_->events.push_back("complete");
        record_->ended = true;
        releaseStream();
    }
    void onError() override {
        if (released())
            return;
        record_->events.push_back("error");
        record_->ended = true;
        releaseStream();
    }
    bool cancelOnData = false;

private:
    LoadRecord* record_;
};

// The test server, started on a free loopback port and killed at the end.
using testing::HttpTestServer;

struct LoadSpec {
    std::string url;
    const char* method = nullptr;
    std::string body;
    std::string headers;
    const char* userAgent = nullptr;
    int32_t version = 10;
    double idleTimeout = 0;
    bool cookies = true;
    bool followRedirects = true;
    SecurityContext* requester = nullptr;
    bool cancelOnData = false;
    const char* user = nullptr;
    const char* password = nullptr;
    // The load returns once data arrived, without waiting for its end.
    bool untilData = false;
};

class LinuxURLStreamTest : public testing::PlayerSecurity {
protected:
    // Starts the load and runs the player's messages until it ended (at
    // most a few seconds of real time).
    // The record outlives the test's body: the player's shutdown may delete
    // a loader that is still registered.
    LoadRecord& load(const LoadSpec& spec) {
        LoadRecord& record = records.emplace_back();
        inPlayer([&] {
            auto* loader = new RecordingURLLoader(player, &record);
            loader->cancelOnData = spec.cancelOnData;
            StreamRequest r;
            r.url = ParsedURL(spec.url.c_str(), nullptr, ParsedURL::Resolve::No);
            r.method = spec.method;
            r.body = reinterpret_cast<const uint8_t*>(spec.body.c_str());
            r.bodyLength = uint32_t(spec.body.size());
            r.headers = spec.headers.empty() ? nullptr : spec.headers.c_str();
            r.userAgent = spec.userAgent;
            r.requesterSwfVersion = spec.version;
            r.idleTimeout = spec.idleTimeout;
            r.options.manageCookies = spec.cookies;
            r.options.followRedirects = spec.followRedirects;
            if (spec.requester)
                r.securityContext = RequestSecurityContext{spec.requester, kStreamRequestData};
            loader->startRequest(r);
            stream = loader->stream();
            if (spec.user)
                stream->setCredentials(spec.user, spec.password);
            streamId = stream->id();
            stream->start();
        });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!record.ended && !(spec.untilData && !record.chunkSizes.empty()) &&
               std::chrono::steady_clock::now() < deadline)
            pump();
        return record;
    }
    // One round: waits until the worker posted something or ended (at
    // most a second), then delivers what is queued.
    void pump() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (player->asyncMessages().queued() == 0 && !stream->workerFinished() &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        inPlayer([&] { player->asyncMessages().process(1000); });
    }
    // Whether the last load's stream is deleted (with its loader) by a
    // sweep once its worker ended.
    bool sweptAway(const LoadRecord& record) {
        // The worker's last message may arrive before the worker has quite
        // finished.
        stream->waitFinished(2000, 60000);
        inPlayer([&] { networkRegistry().sweep(player); });
        return record.deleted && !networkRegistry().findReleasedById(streamId);
    }
    std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            out.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    }
    bool hasLine(const std::string& text, const std::string& line) {
        for (const std::string& l : lines(text))
            if (l == line)
                return true;
        return false;
    }

    std::deque<LoadRecord> records;
    URLStreamCore* stream = nullptr;
    uint32_t streamId = 0;
};

using Events = std::vector<std::string>;

// Statuses and bodies: a success delivers and completes; an error status
// delivers its body to content of version 10 (then the error), nothing to
// version 9.
TEST_F(LinuxURLStreamTest, StatusesAndBodiesFromARealServer) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    const struct {
        const char* path;
        int32_t version;
        Events events;
        const char* body;
    } kCases[] = {
        {"/text", 10, {"open 13", "headers 200", "final /text", "data", "complete"}, "hello, stream"},
        {"/text", 9, {"open 13", "headers 200", "final /text", "data", "complete"}, "hello, stream"},
        {"/missing", 10, {"open 12", "headers 404", "final /missing", "data", "error"}, "no such page"},
        {"/missing", 9, {"headers 404", "final /missing", "error"}, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.path) + " v" + std::to_string(c.version));
        LoadSpec spec;
        spec.url = server.url(c.path);
        spec.version = c.version;
        LoadRecord& record = load(spec);
        EXPECT_EQ(record.events, c.events);
        EXPECT_EQ(record.bytes, c.body);
        EXPECT_TRUE(sweptAway(record));
    }
    // HEAD: the head of the response, and no body.
    LoadSpec head;
    head.url = server.url("/text");
    head.method = "HEAD";
    LoadRecord& headOnly = load(head);
    EXPECT_EQ(headOnly.events, (Events{"open 13", "headers 200", "final /text", "complete"}));
    LoadSpec spec;
    spec.url = server.url("/text");
    LoadRecord& record = load(spec);
    HttpHeaderBlock headers(record.responseHeaders.c_str(), HttpHeaderBlock::Mode::Copy);
    std::string type;
    EXPECT_TRUE(headers.getValues("Content-Type", type));
    EXPECT_EQ(type, "text/plain");
    // Header lines only: the status line is not among them.
    for (const std::string& line : lines(record.responseHeaders))
        EXPECT_TRUE(line.empty() || (line.rfind("HTTP/", 0) != 0 && line.find(':') != std::string::npos)) << line;
}

// A body larger than one block reaches the loader whole, in blocks of at
// most 64 KiB.
TEST_F(LinuxURLStreamTest, LargeBodyArrivesWholeInBlocks) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    constexpr size_t kLength = 300000;
    LoadSpec spec;
    spec.url = server.url("/bytes/" + std::to_string(kLength));
    LoadRecord& record = load(spec);
    EXPECT_EQ(record.events,
              (Events{"open " + std::to_string(kLength), "headers 200", "final /bytes/300000", "data", "complete"}));
    ASSERT_EQ(record.bytes.size(), kLength);
    for (size_t i = 0; i < kLength; ++i)
        ASSERT_EQ(uint8_t(record.bytes[i]), i * 7 % 251) << i;
    for (int64_t n : record.chunkSizes)
        EXPECT_LE(n, 65536);
}

// A 302 turns a POST into a GET without its body; a 307 keeps both; a PUT
// keeps its body through a 302. The server echoes what it received.
TEST_F(LinuxURLStreamTest, RedirectsOfPostAndPutAsTheServerSawThem) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    const struct {
        const char* method;
        int32_t status;
        const char* seenMethod;
        const char* seenBody;
    } kCases[] = {
        {"POST", 302, "GET", ""},
        {"POST", 303, "GET", ""},
        {"POST", 307, "POST", "a=1&b=two"},
        {"PUT", 302, "PUT", "a=1&b=two"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status));
        LoadSpec spec;
        spec.url = server.url("/redirect/" + std::to_string(c.status));
        spec.method = c.method;
        spec.body = "a=1&b=two";
        LoadRecord& record = load(spec);
        EXPECT_EQ(record.events, (Events{"open " + std::to_string(record.bytes.size()), "headers 200", "final /echo",
                                         "data", "complete"}));
        EXPECT_TRUE(hasLine(record.bytes, std::string("method: ") + c.seenMethod)) << record.bytes;
        EXPECT_TRUE(hasLine(record.bytes, std::string("body: ") + c.seenBody)) << record.bytes;
        EXPECT_TRUE(hasLine(record.bytes, "path: /echo"));
    }
    // Not following: the 302 is the response, an error status.
    LoadSpec spec;
    spec.url = server.url("/redirect/302");
    spec.followRedirects = false;
    LoadRecord& record = load(spec);
    EXPECT_EQ(record.events, (Events{"open 5", "headers 302", "final /redirect/302", "data", "error"}));
    EXPECT_EQ(record.bytes, "moved");
}

// A redirect that leads back to itself ends in an error instead of running
// forever.
TEST_F(LinuxURLStreamTest, RedirectLoopEndsInAnError) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    LoadSpec spec;
    spec.url = server.url("/loop");
    LoadRecord& record = load(spec);
    EXPECT_EQ(record.events, Events{"error"});
    EXPECT_TRUE(sweptAway(record));
}

// A challenge answered with the request's credentials gives the real
// response; without them (or with wrong ones) the challenge is the response.
TEST_F(LinuxURLStreamTest, CredentialsAnswerAChallenge) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    const struct {
        const char* user;
        const char* password;
        Events events;
        const char* body;
    } kCases[] = {
        {"user", "secret", {"open 7", "headers 200", "final /auth", "data", "complete"}, "welcome"},
        {"user", "wrong", {"open 11", "headers 401", "final /auth", "data", "error"}, "who are you"},
        {nullptr, nullptr, {"open 11", "headers 401", "final /auth", "data", "error"}, "who are you"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.password ? c.password : "no credentials");
        LoadSpec spec;
        spec.url = server.url("/auth");
        spec.user = c.user;
        spec.password = c.password;
        LoadRecord& record = load(spec);
        EXPECT_EQ(record.events, c.events);
        EXPECT_EQ(record.bytes, c.body);
    }
}

// The request's header lines, the content type among them, and the user
// agent arrive as given; the body of a POST too.
TEST_F(LinuxURLStreamTest, RequestHeadersAndUserAgentAsTheServerSawThem) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    LoadSpec spec;
    spec.url = server.url("/echo");
    spec.method = "POST";
    spec.body = "{\"k\": 1}";
    spec.headers = "Content-Type: application/json\r\nX-Tuvo-Test: one two\r\nX_Under: 3\r\n";
    spec.userAgent = "TuvoTest/1.0 (Linux)";
    LoadRecord& record = load(spec);
    ASSERT_EQ(record.events.back(), "complete");
    for (const char* line : {"method: POST", "body: {\"k\": 1}", "header: Content-Type: application/json",
                             "header: X-Tuvo-Test: one two", "header: X_Under: 3",
                             "header: User-Agent: TuvoTest/1.0 (Linux)", "header: Content-Length: 8"})
        EXPECT_TRUE(hasLine(record.bytes, line)) << line << "\n" << record.bytes;
    EXPECT_EQ(record.bytes.find("header: Expect"), std::string::npos);
    EXPECT_EQ(record.bytes.find("header: Referer"), std::string::npos);  // no requester, no referer
}

// Framing header lines in a request's header text are never sent: the body
// goes with the length libcurl counts, so a body after "Content-Length: 0"
// cannot travel as a second request on the connection.
TEST_F(LinuxURLStreamTest, FramingHeadersAreTheTransportsOwn) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    LoadSpec spec;
    spec.url = server.url("/echo");
    spec.method = "POST";
    spec.body = "smuggled=GET /missing";
    spec.headers = "Content-Type: text/plain\r\nContent-Length: 0\r\nTransfer_Encoding: identity\r\n"
                   "Connection: keep-alive\r\nHost: elsewhere.test\r\nX-Kept: 1\r\n";
    LoadRecord& record = load(spec);
    ASSERT_EQ(record.events.back(), "complete");
    for (const std::string& line :
         {std::string("body: smuggled=GET /missing"), std::string("header: X-Kept: 1"),
          "header: Content-Length: " + std::to_string(spec.body.size()),
          "header: Host: 127.0.0.1:" + std::to_string(server.port())})
        EXPECT_TRUE(hasLine(record.bytes, line)) << line << "\n" << record.bytes;
    for (const char* name : {"Transfer_Encoding", "Transfer-Encoding", "Connection: keep-alive", "elsewhere"})
        EXPECT_EQ(record.bytes.find(name), std::string::npos) << name << "\n" << record.bytes;
}

// The referer is the requester's URL without its fragment and user
// information, and an https one never goes to a plain http URL. A referer
// the request names goes only from content whose sandbox lets it choose
// (the application's); other content sends its own URL instead, never both.
TEST_F(LinuxURLStreamTest, RefererOnlyWhereItMayGo) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    const char* const kNamed = "X-Kept: 1\r\nReferer: http://chosen.example/page\r\n";
    const struct {
        const char* requester;
        const char* headers;
        const char* seen;
    } kCases[] = {
        {"http://user:secret@h.example.org/m.swf?x=1#part", "", "header: Referer: http://h.example.org/m.swf?x=1"},
        {"https://h.example.org/m.swf", "", nullptr},
        {"app:/main.swf", kNamed, "header: Referer: http://chosen.example/page"},
        {"http://h.example.org/m.swf", kNamed, "header: Referer: http://h.example.org/m.swf"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.requester);
        LoadSpec spec;
        spec.url = server.url("/echo");
        spec.requester = context(c.requester, 10);
        ASSERT_NE(spec.requester, nullptr);
        spec.headers = c.headers;
        LoadRecord& record = load(spec);
        ASSERT_EQ(record.events.back(), "complete");
        size_t first = record.bytes.find("header: Referer");
        if (c.seen) {
            EXPECT_TRUE(hasLine(record.bytes, c.seen)) << record.bytes;
            EXPECT_EQ(record.bytes.find("header: Referer", first + 1), std::string::npos) << record.bytes;
        } else {
            EXPECT_EQ(first, std::string::npos) << record.bytes;
        }
        if (*c.headers) {
            EXPECT_TRUE(hasLine(record.bytes, "header: X-Kept: 1")) << record.bytes;
        }
    }
}

// Cookies a response sets go with the next request that manages cookies,
// and with none that does not.
TEST_F(LinuxURLStreamTest, CookiesKeptForRequestsThatManageThem) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    LoadSpec spec;
    spec.url = server.url("/cookie/set");
    LoadRecord& set = load(spec);
    ASSERT_EQ(set.events.back(), "complete");
    spec.url = server.url("/echo");
    LoadRecord& with = load(spec);
    EXPECT_TRUE(hasLine(with.bytes, "header: Cookie: flavour=oat")) << with.bytes;
    spec.cookies = false;
    LoadRecord& without = load(spec);
    ASSERT_EQ(without.events.back(), "complete");
    EXPECT_EQ(without.bytes.find("Cookie"), std::string::npos) << without.bytes;
}

TEST_F(LinuxURLStreamTest, RefusedConnectionIsAnError) {
    // A bound socket that does not listen: connections to it are refused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    LoadSpec spec;
    spec.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/text";
    LoadRecord& record = load(spec);
    ::close(fd);
    EXPECT_EQ(record.events, Events{"error"});
    EXPECT_TRUE(sweptAway(record));
}

// A server whose certificate no authority signed: the transfer fails, and
// nothing of the response reaches the loader.
TEST_F(LinuxURLStreamTest, UntrustedCertificateIsAnError) {
    std::string dir = app.path + "/tls";
    ASSERT_TRUE(testing::makeSelfSignedCertificate(dir));
    HttpTestServer server({"--tls", dir + "/cert.pem", dir + "/key.pem"});
    ASSERT_GT(server.port(), 0);
    LoadSpec spec;
    spec.url = server.url("/text", "https");
    LoadRecord& record = load(spec);
    EXPECT_EQ(record.events, Events{"error"});
    EXPECT_EQ(record.bytes, "");
}

// A cancel in the middle of the data: nothing more reaches the loader, the
// transfer stops although the server keeps the connection open, and the
// sweep deletes the stream.
TEST_F(LinuxURLStreamTest, CancelDuringDataStopsTheTransfer) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    LoadSpec spec;
    spec.url = server.url("/stall");
    spec.cancelOnData = true;
    LoadRecord& record = load(spec);
    EXPECT_EQ(record.events, (Events{"open 1000000", "headers 200", "final /stall", "data", "cancel", "error"}));
    auto begun = std::chrono::steady_clock::now();
    stream->waitFinished(5000, 60000);
    EXPECT_TRUE(stream->workerFinished());
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(1));
    pump();
    EXPECT_EQ(record.events.size(), 6u);
    EXPECT_TRUE(sweptAway(record));
}

// The player shuts down while a transfer waits for a server that sends no
// more: the transfer stops at once, the load is cancelled and its stream
// deleted.
TEST_F(LinuxURLStreamTest, PlayerShutdownStopsARunningTransfer) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    LoadSpec spec;
    spec.url = server.url("/stall");
    spec.untilData = true;
    LoadRecord& record = load(spec);
    ASSERT_EQ(record.events, (Events{"open 1000000", "headers 200", "final /stall", "data"}));
    ASSERT_FALSE(stream->workerFinished());
    auto begun = std::chrono::steady_clock::now();
    inPlayer([&] { networkRegistry().shutdownPlayer(player); });
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(1));
    EXPECT_EQ(record.events.back(), "error");
    EXPECT_TRUE(record.deleted);
}

// A server that stops sending: the idle timeout ends the load in an error
// after what arrived.
TEST_F(LinuxURLStreamTest, IdleTimeoutEndsAStalledTransfer) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    LoadSpec spec;
    spec.url = server.url("/stall");
    spec.idleTimeout = 150;
    LoadRecord& record = load(spec);
    EXPECT_EQ(record.events, (Events{"open 1000000", "headers 200", "final /stall", "data", "error"}));
    EXPECT_EQ(record.bytes.size(), 65536u);
    for (size_t i = 0; i < record.bytes.size(); ++i)
        ASSERT_EQ(uint8_t(record.bytes[i]), i % 251) << i;
}

// Local files through app:/ and file://: the size opens the load unless it
// is 0, the bytes come in 64 KiB chunks (a thread reads files above that),
// the end is a zero-byte chunk; a missing file is an error.
TEST_F(LinuxURLStreamTest, LocalFilesInChunks) {
    std::string big(200 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char((i * 131 + i / 977) & 0xff);
    app.write("empty.bin", "");
    app.write("ten.bin", "0123456789");
    app.write("big.bin", big);
    const struct {
        std::string url;
        std::string bytes;
        std::vector<int64_t> chunks;
        Events events;
    } kCases[] = {
        {"app:/empty.bin", "", {}, {"final", "begin", "end of data", "complete"}},
        {"app:/ten.bin", "0123456789", {10}, {"final", "begin", "open 10", "data", "end of data", "complete"}},
        {"app:/big.bin", big, {65536, 65536, 65536, 8192},
         {"final", "begin", "open 204800", "data", "end of data", "complete"}},
        {"file://" + app.path + "/big.bin", big, {65536, 65536, 65536, 8192},
         {"final", "begin", "open 204800", "data", "end of data", "complete"}},
        {"app:/missing.bin", "", {}, {"final", "error"}},
        {"file://" + app.path + "/missing.bin", "", {}, {"final", "error"}},
        {"file://" + app.path + "/ten.bin%00.txt", "", {}, {"final", "error"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.url);
        LoadSpec spec;
        spec.url = c.url;
        LoadRecord& record = load(spec);
        // The final URL of a local load is the request's own.
        ASSERT_FALSE(record.events.empty());
        EXPECT_EQ(record.events[0].rfind("final ", 0), 0u);
        record.events[0] = "final";
        EXPECT_EQ(record.events, c.events);
        EXPECT_EQ(record.chunkSizes, c.chunks);
        EXPECT_TRUE(record.bytes == c.bytes);
        EXPECT_TRUE(sweptAway(record));
    }
}

// A URL this stream does not speak fails at once.
TEST_F(LinuxURLStreamTest, UnsupportedSchemesFail) {
    for (const char* url : {"ftp://127.0.0.1/x", "rtmp://127.0.0.1/app"}) {
        LoadSpec spec;
        spec.url = url;
        LoadRecord& record = load(spec);
        EXPECT_EQ(record.events, Events{"error"}) << url;
    }
}

// The player driver runs a tick only once the transfers under way have
// finished, so that all a load reports is delivered by that tick: a run is
// the same whatever the network's timing.
TEST(LinuxURLStreamHeadless, ATickWaitsForRunningTransfers) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    testing::TempApplication app(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<application xmlns=\"http://ns.korvani.com/tuvo/application/51.1\">\n"
        "  <id>com.example.nomovie</id>\n  <filename>NoMovie</filename>\n"
        "  <versionNumber>1.0.0</versionNumber>\n  <initialWindow></initialWindow>\n"
        "</application>\n");
    std::deque<LoadRecord> records;  // outlives the driver, which deletes the loaders
    DriverOptions options;
    options.target = app.path;
    PlayerDriver driver(options);
    ASSERT_TRUE(driver.launch()) << driver.error();
    CorePlayer* player = driver.player();
    for (const char* path : {"/text", "/redirect/302"}) {
        SCOPED_TRACE(path);
        LoadRecord& record = records.emplace_back();
        ASSERT_TRUE(enterPlayer(player, [&] {
            auto* loader = new RecordingURLLoader(player, &record);
            StreamRequest r;
            std::string url = server.url(path);
            r.url = ParsedURL(url.c_str(), nullptr, ParsedURL::Resolve::No);
            r.requesterSwfVersion = 10;
            loader->startRequest(r);
            loader->stream()->start();
        }));
        driver.tickNow();
        if (std::string(path) == "/text") {
            EXPECT_EQ(record.events, (Events{"open 13", "headers 200", "final /text", "data", "complete"}));
        } else {
            // The redirect is followed in the first tick, its request
            // answered by the end of the next: the new transfer starts
            // while the first tick delivers its messages, so some of its
            // answer may come in that tick already.
            driver.tickNow();
            ASSERT_FALSE(record.events.empty());
            EXPECT_EQ(record.events.back(), "complete");
        }
    }
}

}  // namespace
}  // namespace tuvo
