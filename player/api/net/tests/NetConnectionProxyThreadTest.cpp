// The RTMPT tunnel through the proxy the environment names (http_proxy):
// a loopback forwarding proxy (http_proxy_peer.py) sees every request of
// the session, open to close, as an absolute URL of the tunnel server, and
// the connection works through it to a real media server (nginx); a
// server no_proxy exempts is reached directly. An RTMP socket through the
// same setting's CONNECT tunnel: a real proxy (tinyproxy) in front of
// nginx opens it, or refuses it asking for credentials; the test proxy
// answers 401, or carries the socket after the direct one failed; a proxy
// that never answers is given up on the player's clock.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/api/net/tests/RtmpTestServers.h"
#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
namespace {

using testing::Lines;

// Connects, asks the server for a stream and closes.
std::string connectAndClose(const std::string& url) {
    return "var nc:NetConnection = new NetConnection();\n"
           "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "  trace('status', e.info.code);\n"
           "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
           "  nc.call('createStream', new Responder(function(id:*):void {\n"
           "    trace('stream', id > 0);\n"
           "    nc.close(); trace('closed', nc.connected);\n"
           "  }));\n"
           "});\n"
           "URLRequestHeader.prototype.keep = nc;\n"
           "nc.connect('" + url + "');\n";
}

// Connects through the proxy type, reports the transport, asks the
// server for a stream and closes.
std::string connectByProxyType(const std::string& url, const std::string& proxyType) {
    return "var nc:NetConnection = new NetConnection();\n"
           "nc.proxyType = '" + proxyType + "';\n" + testing::connectAndReport(url);
}

std::string proxyUrl(int port) { return "http://127.0.0.1:" + std::to_string(port); }

// The lines of a log file once its last line starts with `last` (bounded
// wait: the peers write as they serve).
Lines logLines(const std::string& path, const std::string& last) {
    Lines lines;
    for (int i = 0; i < 300; ++i) {
        lines.clear();
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (!lines.empty() && lines.back().rfind(last, 0) == 0)
            break;
        usleep(10000);
    }
    return lines;
}

class NetConnectionProxyThread : public testing::ScriptSocketHost {
protected:
    void TearDown() override {
        unsetenv("http_proxy");
        unsetenv("no_proxy");
        ScriptSocketHost::TearDown();
    }
};

TEST_F(NetConnectionProxyThread, TheTunnelGoesThroughTheEnvironmentsProxy) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0);
    std::string tunnelLog = server.folder() + "/tunnel.log";
    std::string proxyLog = server.folder() + "/proxy.log";
    testing::PythonPeer tunnel("TUVO_RTMPT_TEST_PEER", {"bridge", std::to_string(server.port()), tunnelLog});
    testing::PythonPeer proxy("TUVO_HTTP_PROXY_PEER", {proxyLog});
    ASSERT_GT(tunnel.port(), 0);
    ASSERT_GT(proxy.port(), 0);
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    // A name only the proxy can reach (it sends every origin to loopback).
    std::string origin = "tunnel.example.invalid:" + std::to_string(tunnel.port());
    EXPECT_EQ(app(connectAndClose("rtmpt://" + origin + "/live")), Lines{});
    EXPECT_EQ(serve("closed"),
              (Lines{"status NetConnection.Connect.Success", "stream true", "status NetConnection.Connect.Closed",
                     "closed false"}))
        << server.errorLog();
    Lines requests = logLines(proxyLog, "POST http://" + origin + "/close/");
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests.front(), "POST http://" + origin + "/open/1");
    for (const std::string& r : requests)
        EXPECT_EQ(r.rfind("POST http://" + origin + "/", 0), 0u) << r;
    EXPECT_EQ(requests.back().rfind("POST http://" + origin + "/close/s1/", 0), 0u);
    // The tunnel server saw the same session.
    Lines served = logLines(tunnelLog, "/close/");
    EXPECT_EQ(served.size(), requests.size());
}

TEST_F(NetConnectionProxyThread, AServerTheEnvironmentExemptsIsReachedDirectly) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0);
    std::string tunnelLog = server.folder() + "/tunnel.log";
    testing::PythonPeer tunnel("TUVO_RTMPT_TEST_PEER", {"bridge", std::to_string(server.port()), tunnelLog});
    ASSERT_GT(tunnel.port(), 0);
    // A proxy that is not there: only a direct session works.
    setenv("http_proxy", "http://127.0.0.1:9", 1);
    setenv("no_proxy", "127.0.0.1", 1);
    EXPECT_EQ(app(connectAndClose("rtmpt://127.0.0.1:" + std::to_string(tunnel.port()) + "/live")), Lines{});
    EXPECT_EQ(serve("closed"),
              (Lines{"status NetConnection.Connect.Success", "stream true", "status NetConnection.Connect.Closed",
                     "closed false"}))
        << server.errorLog();
}

TEST_F(NetConnectionProxyThread, TheSocketGoesThroughARealProxysConnectTunnel) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0);
    testing::TinyProxy proxy(server.port());
    ASSERT_GT(proxy.port(), 0);
    setenv("http_proxy", proxyUrl(proxy.port()).c_str(), 1);
    EXPECT_EQ(app(connectByProxyType(server.url("live"), "CONNECTOnly")), Lines{});
    EXPECT_EQ(serve("closed"),
              (Lines{"status NetConnection.Connect.Success", "transport rtmp CONNECT false", "stream true",
                     "status NetConnection.Connect.Closed", "closed false"}))
        << server.errorLog() << proxy.log();
    EXPECT_NE(proxy.log().find("CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1"), std::string::npos)
        << proxy.log();
}

TEST_F(NetConnectionProxyThread, AProxyAskingForCredentialsFailsTheConnectionWithoutAnEvent) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0);
    testing::TinyProxy proxy(server.port(), true);
    ASSERT_GT(proxy.port(), 0);
    setenv("http_proxy", proxyUrl(proxy.port()).c_str(), 1);
    EXPECT_EQ(app(connectByProxyType(server.url("live"), "CONNECTOnly")), Lines{});
    EXPECT_EQ(serve("closed"), (Lines{"status NetConnection.Connect.Failed", "closed false"})) << proxy.log();
    EXPECT_NE(proxy.log().find("CONNECT 127.0.0.1:" + std::to_string(server.port())), std::string::npos)
        << proxy.log();
}

TEST_F(NetConnectionProxyThread, AProxyAnswering401ReportsItsAuthenticationFailed) {
    char pattern[] = "/tmp/tuvo-proxy-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    testing::PythonPeer proxy("TUVO_HTTP_PROXY_PEER", {folder + "/proxy.log", "--connect-reply", "401 Unauthorized"});
    ASSERT_GT(proxy.port(), 0);
    setenv("http_proxy", proxyUrl(proxy.port()).c_str(), 1);
    EXPECT_EQ(app(connectByProxyType("rtmp://media.example.invalid/live", "CONNECTOnly")), Lines{});
    EXPECT_EQ(serve("closed"), (Lines{"status NetConnection.Connect.ProxyAuthFailed",
                                      "status NetConnection.Connect.Failed", "closed false"}));
    EXPECT_EQ(logLines(folder + "/proxy.log", "CONNECT"), Lines{"CONNECT media.example.invalid:1935"});
    std::system(("rm -rf '" + folder + "'").c_str());
}

TEST_F(NetConnectionProxyThread, ConnectTriesTheProxyAfterTheDirectSocket) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0);
    std::string log = server.folder() + "/proxy.log";
    // The proxy carries every tunnel to the media server.
    testing::PythonPeer proxy("TUVO_HTTP_PROXY_PEER", {log, "--connect-to", std::to_string(server.port())});
    ASSERT_GT(proxy.port(), 0);
    setenv("http_proxy", proxyUrl(proxy.port()).c_str(), 1);
    std::string direct = "127.0.0.1:" + std::to_string(testing::closedPort());
    EXPECT_EQ(app(connectByProxyType("rtmp://" + direct + "/live", "CONNECT")), Lines{});
    EXPECT_EQ(serve("closed"),
              (Lines{"status NetConnection.Connect.Success", "transport rtmp CONNECT false", "stream true",
                     "status NetConnection.Connect.Closed", "closed false"}))
        << server.errorLog();
    EXPECT_EQ(logLines(log, "CONNECT"), Lines{"CONNECT " + direct});
}

// Refused before any transport starts: the failure is reported and the
// connect throws IOError 2129.
TEST_F(NetConnectionProxyThread, WithoutAProxySettingConnectOnlyFailsAtOnce) {
    EXPECT_EQ(app(connectByProxyType("rtmp://media.example.invalid/live", "CONNECTOnly")),
              (Lines{"status NetConnection.Connect.Failed", "closed false", "Error: Error #2129"}));
}

TEST_F(NetConnectionProxyThread, AProxyThatNeverAnswersIsGivenUp) {
    // A listener that takes the connection and never says anything.
    testing::SilentListener listener(4);
    ASSERT_GT(listener.port(), 0);
    setenv("http_proxy", proxyUrl(listener.port()).c_str(), 1);
    EXPECT_EQ(app(connectByProxyType("rtmp://media.example.invalid:1936/live", "CONNECTOnly")), Lines{});
    ASSERT_TRUE(listener.acceptClient(10000));
    int peer = listener.accepted();
    // The request arrives once the player's step saw the socket connected.
    std::string request;
    for (int i = 0; i < 200 && request.find("\r\n\r\n") == std::string::npos; ++i) {
        Lines early = serve("closed", 1);
        ASSERT_EQ(early, Lines{"(gave up waiting for closed)"});
        char buffer[256];
        ssize_t got = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            request.append(buffer, size_t(got));
    }
    EXPECT_EQ(request.substr(0, request.find(" HTTP/1.1")), "CONNECT media.example.invalid:1936");
    advance(PlatformSocketCore::kConnectTimeoutMs - 1000);
    EXPECT_EQ(serve("closed", 20), Lines{"(gave up waiting for closed)"});
    advance(2000);
    EXPECT_EQ(serve("closed"), (Lines{"status NetConnection.Connect.Failed", "closed false"}));
}

}  // namespace
}  // namespace tuvo
