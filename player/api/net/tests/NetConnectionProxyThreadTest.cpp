// The RTMPT tunnel through the proxy the environment names (http_proxy):
// a loopback forwarding proxy (http_proxy_peer.py) sees every request of
// the session, open to close, as an absolute URL of the tunnel server, and
// the connection works through it to a real media server (nginx); a
// server no_proxy exempts is reached directly.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tuvo
