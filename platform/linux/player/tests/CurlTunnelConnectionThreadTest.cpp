// The RTMP tunnel's HTTP connection against servers on loopback: a POST as
// python's http.server saw it (method, path, body, content type) read back
// in small pieces, a status line of 100 followed by the real one in the
// same data, a server that takes the connection and never answers (the
// read gives up after the time-out and the connection starts afresh), a
// close from another thread ending a read that waits, and the busy flag
// that keeps two requests apart.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/player/CurlTunnelConnection.h"
#include "platform/linux/player/tests/RawHttpServer.h"
#include "player/net/tests/HttpTestServer.h"

namespace tuvo {
namespace {

// Everything a response's body holds, read n bytes at a time.
std::string readAll(TunnelHttpConnection& c, size_t n) {
    std::string out;
    std::vector<uint8_t> buffer(n);
    for (int i = 0; i < 100000; ++i) {
        int64_t got = c.readResponse(buffer.data(), buffer.size());
        if (got < 0)
            break;
        out.append(reinterpret_cast<const char*>(buffer.data()), size_t(got));
    }
    return out;
}

// A listening socket on loopback that never accepts: connections complete
// in the kernel and nothing ever answers.
class SilentListener {
public:
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), n) == 0 && listen(fd_, 4) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentListener() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(CurlTunnelConnectionThread, APostAsTheServerSawIt) {
    testing::HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    auto c = makeCurlTunnelConnection(10000);
    const std::string body = "\x03rtmp bytes";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(c->postRequest("127.0.0.1", "/echo?send/7/" + std::to_string(round), server.port(),
                                   reinterpret_cast<const uint8_t*>(body.data()), body.size(), false,
                                   "application/x-fcs"));
        std::string text = readAll(*c, 7);
        EXPECT_EQ(c->status(), 200);
        EXPECT_NE(c->responseHeaders().find("Content-Length: "), std::string::npos);
        EXPECT_NE(text.find("method: POST\n"), std::string::npos) << text;
        EXPECT_NE(text.find("path: /echo?send/7/" + std::to_string(round) + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("body: " + body + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("header: Content-Type: application/x-fcs\n"), std::string::npos) << text;
        // The end stays the end.
        uint8_t b;
        EXPECT_EQ(c->readResponse(&b, 1), -1);
    }
}

TEST(CurlTunnelConnectionThread, AContinueBeforeTheStatusInTheSameData) {
    testing::RawHttpServer server;
    ASSERT_GT(server.port(), 0);
    server.setResponse(
        "HTTP/1.1 100 Continue\r\n\r\n"
        "HTTP/1.1 201 Created\r\nLocation: /session/9\r\nContent-Length: 2\r\n\r\nok");
    auto c = makeCurlTunnelConnection(10000);
    const uint8_t zero = 0;
    ASSERT_TRUE(c->postRequest("127.0.0.1", "/open/1", server.port(), &zero, 1, false, ""));
    EXPECT_EQ(readAll(*c, 64), "ok");
    EXPECT_EQ(c->status(), 201);
    EXPECT_EQ(c->location(), "/session/9");
}

TEST(CurlTunnelConnectionThread, ASilentServerTimesTheReadOut) {
    SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    auto c = makeCurlTunnelConnection(300);
    const uint8_t zero = 0;
    // The request is written into the connection; no answer ever comes.
    EXPECT_TRUE(c->postRequest("127.0.0.1", "/idle/1/0", silent.port(), &zero, 1, false, ""));
    uint8_t b;
    EXPECT_EQ(c->readResponse(&b, 1), -1);
    EXPECT_NE(c->status(), 200);
    // And the connection starts afresh for the next request.
    testing::HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    ASSERT_TRUE(c->postRequest("127.0.0.1", "/echo", server.port(), &zero, 1, false, ""));
    EXPECT_NE(readAll(*c, 64).find("method: POST"), std::string::npos);
}

TEST(CurlTunnelConnectionThread, ACloseFromAnotherThreadEndsAWaitingRead) {
    SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    auto c = makeCurlTunnelConnection(60000);
    const uint8_t zero = 0;
    std::atomic<bool> reading{false};
    std::thread closer([&] {
        for (int i = 0; i < 2000 && !reading; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c->close();
    });
    auto began = std::chrono::steady_clock::now();
    c->postRequest("127.0.0.1", "/idle/1/0", silent.port(), &zero, 1, false, "");
    reading = true;
    uint8_t b;
    EXPECT_EQ(c->readResponse(&b, 1), -1);
    closer.join();
    // Well before the minute of the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
}

TEST(CurlTunnelConnectionThread, TheBusyFlagKeepsTwoRequestsApart) {
    std::mutex lock;
    bool busy = false;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                BusyFlagGuard guard(lock, busy);
                int now = ++inside;
                most = std::max(most.load(), now);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                --inside;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_FALSE(busy);
}

}  // namespace
}  // namespace tuvo
