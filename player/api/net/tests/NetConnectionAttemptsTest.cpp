// The transports a connect to an RTMP server tries in turn, by scheme,
// port and proxy type (this player has no CONNECT proxy: what would go
// through one fails at once and the direct attempts remain).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/api/net/NetConnectionObject.h"

namespace tuvo {
namespace {

std::string describe(const std::vector<NetConnectionObject::Attempt>& attempts) {
    std::string out;
    for (const NetConnectionObject::Attempt& a : attempts) {
        if (!out.empty())
            out += ", ";
        out += a.carrier == RtmpCarrier::Tunnel ? "tunnel" : "socket";
        out += a.transport == SocketTransport::Tls ? "+tls" : "";
        out += " " + std::to_string(a.port);
    }
    return out;
}

TEST(NetConnectionAttempts, ByTheSchemePortAndProxyType) {
    struct Case {
        const char* scheme;
        int32_t port;
        const char* proxyType;
        const char* attempts;
    };
    Case cases[] = {
        {"rtmp", -1, "none", "socket 1935, socket 443, socket 80, tunnel 80"},
        {"rtmp", 1936, "none", "socket 1936"},
        {"rtmp", 1935, "none", "socket 1935"},
        {"rtmpt", -1, "none", "tunnel 80"},
        {"rtmpt", 8080, "HTTP", "tunnel 8080"},
        {"rtmps", -1, "none", "tunnel+tls 443"},
        {"rtmps", -1, "CONNECT", "socket+tls 443"},
        {"rtmps", 8443, "best", "socket+tls 8443, tunnel+tls 8443"},
        {"rtmp", -1, "CONNECTOnly", ""},
        {"rtmp", -1, "connectonly", ""},
    };
    for (const Case& c : cases) {
        NetConnectionObject::Target t;
        t.scheme = c.scheme;
        t.port = c.port;
        t.proxyType = c.proxyType;
        EXPECT_EQ(describe(NetConnectionObject::attemptsFor(t)), c.attempts)
            << c.scheme << " " << c.port << " " << c.proxyType;
    }
}

}  // namespace
}  // namespace tuvo
