// The way to an RTMP server: the order of the transports a connection
// tries (by scheme, port and proxy type), the proxy the environment names
// for a server, and the CONNECT proxy's request and the replies it may
// send.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "player/net/transport/proxy/HttpConnectProxy.h"
#include "player/net/transport/proxy/PlatformProxySettings.h"
#include "player/net/transport/rtmp/RtmpTransportPlan.h"

namespace tuvo {
namespace {

std::string describe(const std::vector<RtmpAttempt>& attempts) {
    std::string out;
    for (const RtmpAttempt& a : attempts) {
        if (!out.empty())
            out += ", ";
        out += a.carrier == RtmpCarrier::Tunnel ? "tunnel" : "socket";
        out += a.transport == SocketTransport::Tls ? "+tls" : "";
        out += a.viaProxy ? "+proxy" : "";
        out += a.viaDiscovery ? "+discovered" : "";
        out += " " + std::to_string(a.port);
    }
    return out;
}

TEST(RtmpTransportPlan, ByTheSchemePortAndProxyType) {
    struct Case {
        const char* scheme;
        int32_t port;
        const char* proxyType;
        bool discover;
        const char* attempts;
    };
    Case cases[] = {
        {"rtmp", -1, "none", false, "socket 1935, socket 443, socket 80, tunnel 80"},
        {"rtmp", -1, "nonsense", false, "socket 1935, socket 443, socket 80, tunnel 80"},
        {"rtmp", 1936, "none", false, "socket 1936"},
        {"rtmp", 1936, "HTTP", false, "socket 1936"},
        {"rtmp", -1, "CONNECT", false, "socket 1935, socket+proxy 1935, socket 443, socket 80, tunnel 80"},
        {"rtmp", 1936, "best", false, "socket 1936, socket+proxy 1936"},
        {"rtmp", -1, "CONNECTOnly", false, "socket+proxy 1935"},
        {"rtmp", 1936, "connectonly", false, "socket+proxy 1936"},
        {"rtmpt", -1, "none", false, "tunnel 80"},
        {"rtmpt", 8080, "HTTP", false, "tunnel 8080"},
        {"rtmpt", -1, "best", false, "socket+proxy 80, tunnel 80"},
        {"rtmpt", -1, "Connect", false, "socket+proxy 80, tunnel 80"},
        {"rtmps", -1, "none", false, "tunnel+tls 443"},
        // The TLS socket through the proxy is left out (it cannot be).
        {"rtmps", -1, "CONNECT", false, "socket+tls 443"},
        {"rtmps", 8443, "best", false, "socket+tls 8443, tunnel+tls 8443"},
        {"rtmps", -1, "CONNECTOnly", false, ""},
        {"rtmfp", -1, "CONNECT", false, "socket 1935"},
        // A discovered proxy is tried first, with the scheme's own kind.
        {"rtmp", 1936, "none", true, "socket+discovered 1936, socket 1936"},
        {"rtmp", -1, "CONNECTOnly", true, "socket+discovered 1935, socket+proxy 1935"},
        {"rtmpt", -1, "best", true, "tunnel+discovered 80, socket+proxy 80, tunnel 80"},
        {"rtmps", -1, "none", true, "tunnel+tls+discovered 443, tunnel+tls 443"},
        {"rtmps", -1, "CONNECT", true, "socket+tls+discovered 443, socket+tls 443"},
        {"rtmfp", -1, "none", true, "socket 1935"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(rtmpTransportAttempts(c.scheme, c.port, rtmpProxyTypeOf(c.proxyType), c.discover)),
                  c.attempts)
            << c.scheme << " " << c.port << " " << c.proxyType << " " << c.discover;
}

class ProxyEnvironment : public ::testing::Test {
protected:
    static constexpr const char* kNames[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                             "ALL_PROXY",  "no_proxy",    "NO_PROXY",    "HTTP_PROXY"};
    void SetUp() override {
        for (const char* n : kNames)
            unsetenv(n);
    }
    void TearDown() override { SetUp(); }
    // The proxy for the server as "host port", or "none".
    static std::string proxyOf(const std::string& host, bool tls) {
        ProxyServer p;
        if (!PlatformProxySettings::proxyFor(host, 1935, tls, &p))
            return "none";
        return p.host + " " + std::to_string(p.port);
    }
};

TEST_F(ProxyEnvironment, TheSettingsOfPlainAndTlsConnections) {
    EXPECT_EQ(proxyOf("media.example", false), "none");
    setenv("HTTP_PROXY", "http://upper.example:1", 1);
    EXPECT_EQ(proxyOf("media.example", false), "none");
    setenv("http_proxy", "http://user:secret@proxy.example:3128/", 1);
    EXPECT_EQ(proxyOf("media.example", false), "proxy.example 3128");
    EXPECT_EQ(proxyOf("media.example", true), "none");
    setenv("ALL_PROXY", "[::1]:8080", 1);
    EXPECT_EQ(proxyOf("media.example", true), "::1 8080");
    setenv("HTTPS_PROXY", "tls-proxy.example", 1);
    EXPECT_EQ(proxyOf("media.example", true), "tls-proxy.example 1080");
    setenv("https_proxy", "socks5://socks.example:1080", 1);
    EXPECT_EQ(proxyOf("media.example", true), "none");
}

TEST_F(ProxyEnvironment, NoProxyExemptsTheNamesAndTheirSubdomains) {
    setenv("http_proxy", "proxy.example:3128", 1);
    setenv("no_proxy", " localhost, .corp.example,127.0.0.1 ,[::1]", 1);
    struct Case {
        const char* host;
        bool exempted;
    };
    Case cases[] = {
        {"localhost", true},       {"LOCALHOST", true},         {"corp.example", true}, {"media.corp.example", true},
        {"mediacorp.example", false}, {"127.0.0.1", true},      {"127.0.0.10", false},  {"::1", true},
        {"media.example", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(proxyOf(c.host, false) == "none", c.exempted) << c.host;
    setenv("no_proxy", "*", 1);
    EXPECT_EQ(proxyOf("media.example", false), "none");
}

TEST(HttpConnectProxy, TheRequestLine) {
    EXPECT_EQ(HttpConnectProxy::requestText("media.example", 1935, 17), "CONNECT media.example:1935 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(HttpConnectProxy::requestText("media.example", 1935, 16), "CONNECT media.example:1935 HTTP/1.1 \r\n\r\n");
    EXPECT_EQ(HttpConnectProxy::requestText("::1", 80, 51), "CONNECT [::1]:80 HTTP/1.1\r\n\r\n");
}

TEST(HttpConnectProxy, TheProxysReplies) {
    using R = HttpConnectProxy::Reply;
    struct Case {
        const char* name;
        std::string reply;
        R expected;
        size_t used;
    };
    std::string big = "HTTP/1.1 200 OK\r\nX-Padding: " + std::string(HttpConnectProxy::kMaxReplyHead, 'a');
    Case cases[] = {
        {"1.1 ok", "HTTP/1.1 200 Connection established\r\n\r\n", R::Established, 39},
        {"1.0 ok, server bytes behind", "HTTP/1.0 200 OK\r\nProxy-agent: x\r\n\r\n\x03\x01", R::Established, 35},
        {"bare line feeds", "HTTP/1.0 200 OK\n\n", R::Established, 17},
        {"407", "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", R::Refused, 46},
        {"401", "HTTP/1.1 401 Unauthorized\r\n\r\n", R::AuthFailed, 29},
        {"403", "HTTP/1.0 403 Filtered\r\n\r\n", R::Refused, 25},
        {"shorter than 12 bytes", "HTTP/1.1\r\n\r\n", R::Refused, 12},
        {"not HTTP", "SSH-2.0-x200 OK\r\n\r\n", R::Refused, 19},
        {"head not whole", "HTTP/1.1 200 OK\r\n", R::More, 17},
        {"head too long", big, R::Refused, HttpConnectProxy::kMaxReplyHead},
    };
    for (const Case& c : cases) {
        HttpConnectProxy p;
        size_t used = 0;
        EXPECT_EQ(p.feed(reinterpret_cast<const uint8_t*>(c.reply.data()), c.reply.size(), &used), c.expected)
            << c.name;
        EXPECT_EQ(used, c.used) << c.name;
    }
}

TEST(HttpConnectProxy, AReplyInPieces) {
    HttpConnectProxy p;
    std::string reply = "HTTP/1.1 200 OK\r\nVia: 1.1 proxy\r\n\r\n";
    size_t used = 0;
    for (size_t i = 0; i + 1 < reply.size(); ++i)
        ASSERT_EQ(p.feed(reinterpret_cast<const uint8_t*>(&reply[i]), 1, &used), HttpConnectProxy::Reply::More) << i;
    EXPECT_EQ(p.feed(reinterpret_cast<const uint8_t*>(&reply.back()), 1, &used), HttpConnectProxy::Reply::Established);
    EXPECT_EQ(p.statusLine(), "HTTP/1.1 200 OK");
}

}  // namespace
}  // namespace tuvo
