// A media server's stream id (the RTMP test peer's answer to createStream)
// reaches the script stream through its legacy object, as the entry's
// result code: until it does the stream's play waits, so the server
// hearing the play under that stream and the stream starting show the
// road.
#include <gtest/gtest.h>

#include <string>

#include "player/api/net/tests/NetStreamScriptSupport.h"

namespace tuvo {
namespace {

using testing::Lines;
using testing::lineStarting;

TEST(NetStreamServerIdThread, TheServersStreamIdReachesTheStreamThroughItsLegacyObject) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"media", path});
    ASSERT_GT(peer.port(), 0);
    Lines trace = testing::playAlongServer(
        testing::mediaPeerStream(peer.port(), "NetStream.Play.Start",
            "          trace('started', e.info.level);\n"
            "          nc.call('report', new Responder(function(lines:Array):void {\n"
            "            for each (var l:String in lines) trace('server', l);\n"
            "            nc.close(); trace('reported');\n"
            "          }));\n",
            "        ns.play('clip-one');\n"),
        "reported", 8000);
    ASSERT_EQ(lineStarting(trace, "reported"), "reported") << ::testing::PrintToString(trace);
    EXPECT_EQ(lineStarting(trace, "started "), "started status");
    EXPECT_EQ(lineStarting(trace, "server play"), "server play 0 clip-one") << ::testing::PrintToString(trace);
}

}  // namespace
}  // namespace tuvo
