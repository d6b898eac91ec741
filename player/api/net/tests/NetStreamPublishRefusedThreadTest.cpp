// A server refuses the name a NetStream publishes ("NetStream.Publish.
// BadName", the RTMP test peer's answer for "taken"): the publishing ends
// there, so what the script sends on the stream afterwards reaches the
// server no more, until a publish of another name starts again. The peer
// logs the commands and data messages it received.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/api/media/tests/PermittedMovieSupport.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace net_stream_publish_refused_test {

using Lines = std::vector<std::string>;

TEST(NetStreamPublishRefusedThread, ARefusedNameEndsThePublishing) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"publish"});
    ASSERT_GT(peer.port(), 0);
    std::string script =
        "package {\n"
        "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.net.*;\n"
        "  public class Main extends MovieClip {\n"
        "    public var nc:NetConnection = new NetConnection();\n"
        "    public var ns:NetStream;\n"
        "    public function Main() {\n"
        "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        ns = new NetStream(nc);\n"
        "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          trace('stream', e.info.code, e.info.level);\n"
        "          if (e.info.code == 'NetStream.Publish.BadName') {\n"
        "            ns.send('onNote', 'refused');\n"
        "            ns.publish('free');\n"
        "          } else if (e.info.code == 'NetStream.Publish.Start') {\n"
        "            ns.send('onNote', 'accepted');\n"
        "            nc.call('report', new Responder(function(lines:Array):void {\n"
        "              for each (var l:String in lines)\n"
        "                if (l.indexOf('data') == 0 || l.indexOf('publish') == 0) trace(l);\n"
        "              trace('reported');\n"
        "            }));\n"
        "          }\n"
        "        });\n"
        "        ns.send('onNote', 'early');\n"
        "        ns.publish('taken');\n"
        "      });\n"
        "      nc.connect('rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/publish');\n"
        "    }\n"
        "  }\n"
        "}\n";
    testing::PermittedMovie movie(script, "movie width=20 height=20 rate=30 version=30 class=Main\nframe count=2\n", "");
    Lines lines = movie.start();
    for (int i = 0; i < 2000 && std::find(lines.begin(), lines.end(), "reported") == lines.end(); ++i) {
        for (std::string& l : movie.advance(10))
            lines.push_back(l);
        usleep(2000);
    }
    // The data sent before any publish, and while the refused name was
    // the stream's, never went; what follows the accepted one did.
    EXPECT_EQ(lines, (Lines{"stream NetStream.Publish.BadName error", "stream NetStream.Publish.Start status",
                            "publish 0 taken", "publish 0 free", "data onNote accepted", "reported"}))
        << ::testing::PrintToString(lines);
}

}  // namespace net_stream_publish_refused_test
}  // namespace tuvo
