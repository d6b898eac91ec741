// NetConnection over RTMP against a real media server on loopback (nginx
// with its RTMP module): the handshake and the connect command with the
// server's own status info, a call whose result comes back to the
// responder, the close; an application the server does not have, and a
// port nobody listens on.
#include <gtest/gtest.h>

#include <string>

#include "player/api/net/tests/RtmpTestServers.h"
#include "player/api/net/tests/ScriptSocketTestHost.h"

namespace tuvo {
namespace {

using testing::Lines;

// Traces every status event of the connection as "status CODE LEVEL CONNECTED".
const char* const kListenStatus =
    "function listen(nc:NetConnection):void {\n"
    "  nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
    "    trace('status', e.info.code, e.info.level, nc.connected);\n"
    "  });\n"
    "}\n";

class NetConnectionRtmpThread : public testing::ScriptSocketHost {};

TEST_F(NetConnectionRtmpThread, ConnectsToTheServerCallsItAndCloses) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0) << "nginx with its RTMP module did not start";
    EXPECT_EQ(app(std::string(kListenStatus) +
                  "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                  "URLRequestHeader.prototype.keep = nc;\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
                  "  trace('info', e.info.description, e.info.objectEncoding);\n"
                  "  nc.call('createStream', new Responder(function(id:*):void {\n"
                  "    trace('stream', typeof id, id > 0);\n"
                  "    nc.close(); trace('closed', nc.connected);\n"
                  "  }, function(info:Object):void { trace('failed', info.code); }));\n"
                  "});\n"
                  "nc.connect('" + server.url("live") + "');\n"
                  "trace('connecting', nc.connected, nc.uri == '" + server.url("live") + "');\n"),
              (Lines{"connecting false true"}));
    Lines lines = serve("closed");
    EXPECT_EQ(lines, (Lines{"status NetConnection.Connect.Success status true", "info Connection succeeded. 3",
                            "stream number true", "status NetConnection.Connect.Closed status false",
                            "closed false"}))
        << server.errorLog();
}

TEST_F(NetConnectionRtmpThread, AnEncodingZeroConnectionSpeaksAmf0) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(app(std::string(kListenStatus) +
                  "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                  "nc.objectEncoding = 0;\n"
                  "URLRequestHeader.prototype.keep = nc;\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
                  "  trace('info', e.info.objectEncoding);\n"
                  "  nc.call('createStream', new Responder(function(id:*):void { trace('stream', id > 0); }));\n"
                  "});\n"
                  "nc.connect('" + server.url("vod") + "');\n"),
              (Lines{}));
    Lines lines = serve("stream");
    EXPECT_EQ(lines, (Lines{"status NetConnection.Connect.Success status true", "info 0", "stream true"}))
        << server.errorLog();
}

TEST_F(NetConnectionRtmpThread, AConnectionTheServerRefusesOrNobodyAnswersFails) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0);
    for (const std::string& url : {server.url("nosuchapp"),
                                   "rtmp://127.0.0.1:" + std::to_string(testing::closedPort()) + "/live"}) {
        EXPECT_EQ(app(std::string(kListenStatus) +
                      "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                      "URLRequestHeader.prototype.keep = nc;\n"
                      "nc.connect('" + url + "');\n"),
                  (Lines{}));
        EXPECT_EQ(serve("Connect."), (Lines{"status NetConnection.Connect.Failed error false"})) << url;
    }
}

}  // namespace
}  // namespace tuvo
