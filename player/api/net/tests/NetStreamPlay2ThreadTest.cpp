// play2 on a media server's stream (the RTMP test peer, which logs what it
// takes and answers a play2 with the transition to the stream the options
// name): the options reach the server with every declared field and every
// property the script added, nested objects included; a "stop" transition
// needs no stream name; the server's transition renames the stream.
#include <gtest/gtest.h>

#include <string>

#include "player/api/net/tests/NetStreamScriptSupport.h"

namespace tuvo {
namespace {

using testing::Lines;
using testing::lineStarting;

TEST(NetStreamPlay2Thread, TheOptionsReachTheServerAndItsTransitionRenamesTheStream) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"media", path});
    ASSERT_GT(peer.port(), 0);
    Lines trace = testing::playAlongServer(
        testing::mediaPeerStream(peer.port(), "NetStream.Play.Transition",
            "          trace('transition', e.info.details, ns.info.uri);\n"
            "          var stop:NetStreamPlayOptions = new NetStreamPlayOptions();\n"
            "          stop.transition = 'STOP';\n"
            "          ns.play2(stop);\n"
            "          nc.call('report', new Responder(function(lines:Array):void {\n"
            "            for each (var l:String in lines) trace('server', l);\n"
            "            nc.close(); trace('reported');\n"
            "          }));\n",
            "        var o:NetStreamPlayOptions = new NetStreamPlayOptions();\n"
            "        o.streamName = 'clip-two'; o.oldStreamName = 'clip-one';\n"
            "        o.start = 5; o.len = 2.5; o.offset = 1;\n"
            "        o.transition = NetStreamPlayTransitions.SWITCH;\n"
            "        o.quality = 'high'; o.shared = {n: 1};\n"
            "        ns.play('clip-one');\n"
            "        ns.play2(o);\n"
            "        var unnamed:NetStreamPlayOptions = new NetStreamPlayOptions();\n"
            "        unnamed.transition = 'switch';\n"
            "        ns.play2(unnamed);\n"),
        "reported", 8000);
    ASSERT_EQ(lineStarting(trace, "reported"), "reported") << ::testing::PrintToString(trace);
    EXPECT_EQ(lineStarting(trace, "transition "), "transition clip-two clip-two");
    Lines server;
    for (const std::string& line : trace)
        if (line.rfind("server play", 0) == 0)
            server.push_back(line);
    // The options without a name and with a transition other than "stop"
    // went nowhere.
    EXPECT_EQ(server, (Lines{"server play 0 clip-one",
                             "server play2 0 {len:2.5,offset:1,oldStreamName:clip-one,quality:high,shared:{n:1},"
                             "start:5,streamName:clip-two,transition:switch}",
                             "server play2 0 {len:-1,offset:-1,oldStreamName:null,start:-2,streamName:null,"
                             "transition:STOP}"}))
        << ::testing::PrintToString(trace);
}

}  // namespace
}  // namespace tuvo
