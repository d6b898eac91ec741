// A NetConnection that asks the local network for an RTMP proxy first (a
// dynamic subclass carrying the members "zpadZone", "zpadPort",
// "zpadWait" and "zpadOnly"): the python DHCP responder on loopback
// (dhcp_proxy_peer.py, where the discovery's requests go in these tests)
// names a real media server (nginx) as the proxy, and the connection
// reaches it though the server's own name resolves nowhere; with no
// answer the connection goes to the server directly, unless only a
// discovered proxy may carry it; the local host's names never ask.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "player/api/net/tests/RtmpTestServers.h"
#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "player/net/discovery/ProxyAutoDiscovery.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
namespace {

using testing::Lines;

constexpr const char* kVendor = "Korvani Zarvel Proxy Auto-Discovery";

// The responder's replies: one naming the proxy at port, or none.
std::string repliesNaming(int port) {
    if (port == 0)
        return "[]";
    return std::string("[{\"vendor\": \"") + kVendor + "\", \"text\": \"tag=zpadresp;proxyinfo=127.0.0.1:" +
           std::to_string(port) + ";affinity=1\"}]";
}

// Connects with the discovery's members set, reports the transport, asks
// the server for a stream and closes.
std::string discoveringConnect(const std::string& url, int dhcpPort, bool only) {
    return "dynamic class ZpadConnection extends NetConnection {}\n"
           "var nc:ZpadConnection = new ZpadConnection();\n"
           "nc.zpadZone = 7; nc.zpadPort = " + std::to_string(dhcpPort) + "; nc.zpadWait = 300;\n"
           "nc.zpadOnly = " + (only ? "true" : "false") + ";\n" +
           testing::connectAndReport(url);
}

class ReportFile {
public:
    ReportFile() {
        char name[] = "/tmp/tuvo-zpad-report-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        path_ = name;
    }
    ~ReportFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }
    std::string text() const {
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

// A listener on a loopback address other than 127.0.0.1 (which counts as
// the local host and never asks for a proxy): the server a connection
// reaches directly.
class DirectServer {
public:
    DirectServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7f000002);
        socklen_t n = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0)
            return;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~DirectServer() { ::close(fd_); }
    int port() const { return port_; }
    // Whether a connection came (polled without waiting).
    bool reached() {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

class NetConnectionDiscoveryThread : public testing::ScriptSocketHost {
protected:
    void SetUp() override {
        ScriptSocketHost::SetUp();
        ProxyAutoDiscovery::setDefaultDestinations("127.0.0.1", "");
    }
    void TearDown() override {
        ProxyAutoDiscovery::setDefaultDestinations("255.255.255.255", "ff02::1");
        ScriptSocketHost::TearDown();
    }
    // Connects to a server on 127.0.0.2 with the responder naming the
    // proxy at proxyPort (0: no answer): "reached" once the server saw the
    // connection, "failed" when the connection failed first.
    std::string connectDirectly(int proxyPort, bool only) {
        DirectServer direct;
        ReportFile report;
        testing::PythonPeer dhcp("TUVO_DHCP_PROXY_PEER", {report.path(), repliesNaming(proxyPort)});
        EXPECT_GT(direct.port(), 0);
        EXPECT_GT(dhcp.port(), 0);
        EXPECT_EQ(app(discoveringConnect("rtmp://127.0.0.2:" + std::to_string(direct.port()) + "/live", dhcp.port(),
                                         only)),
                  Lines{});
        std::string outcome = "nothing";
        for (int i = 0; i < 300 && outcome == "nothing"; ++i) {
            Lines l = serve("closed", 1);
            if (direct.reached())
                outcome = "reached";
            else if (std::find(l.begin(), l.end(), "status NetConnection.Connect.Failed") != l.end())
                outcome = "failed";
        }
        EXPECT_NE(report.text().find("request"), std::string::npos);
        return outcome;
    }
};

TEST_F(NetConnectionDiscoveryThread, TheDiscoveredProxyCarriesTheConnection) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0);
    ReportFile report;
    testing::PythonPeer dhcp("TUVO_DHCP_PROXY_PEER", {report.path(), repliesNaming(server.port())});
    ASSERT_GT(dhcp.port(), 0);
    std::string url = "rtmp://media.example.invalid/live";
    EXPECT_EQ(app(discoveringConnect(url, dhcp.port(), true)), Lines{});
    EXPECT_EQ(serve("closed"), (Lines{"status NetConnection.Connect.Success", "transport rtmp none false", "stream true",
                                      "status NetConnection.Connect.Closed", "closed false"}))
        << server.errorLog();
    std::string asked = report.text();
    // The request names the zone and the connection's URI (o43: the text).
    auto hex = [](const std::string& t) {
        std::string out;
        char b[3];
        for (unsigned char c : t) {
            std::snprintf(b, sizeof b, "%02x", c);
            out += b;
        }
        return out;
    };
    EXPECT_NE(asked.find(hex(";zone=7;uri=" + url)), std::string::npos) << asked;
}

TEST_F(NetConnectionDiscoveryThread, WithoutAnAnswerTheServerIsReachedDirectly) {
    EXPECT_EQ(connectDirectly(0, false), "reached");
}

TEST_F(NetConnectionDiscoveryThread, WithoutAnAnswerOnlyAProxyMayFailsTheConnection) {
    EXPECT_EQ(connectDirectly(0, true), "failed");
}

TEST_F(NetConnectionDiscoveryThread, AProxyThatFailsGivesWayToTheServerEvenIfOnlyAProxyMay) {
    EXPECT_EQ(connectDirectly(testing::closedPort(), true), "reached");
}

TEST_F(NetConnectionDiscoveryThread, TheLocalHostsNamesNeverAsk) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0);
    ReportFile report;
    testing::PythonPeer dhcp("TUVO_DHCP_PROXY_PEER", {report.path(), repliesNaming(server.port())});
    ASSERT_GT(dhcp.port(), 0);
    EXPECT_EQ(app(discoveringConnect(server.url("live"), dhcp.port(), true)), Lines{});
    EXPECT_EQ(serve("closed"), (Lines{"status NetConnection.Connect.Success", "transport rtmp none false", "stream true",
                                      "status NetConnection.Connect.Closed", "closed false"}))
        << server.errorLog();
    EXPECT_EQ(report.text(), "");
}

}  // namespace
}  // namespace tuvo
