// A camera and a microphone published with direct connections: the
// publisher's pictures and sound reach a peer that plays its peer id
// straight over their own flows (the RTMFP test server only introduces
// the two). The player's receiveVideo(false) stops the pictures and leaves
// the sound, receiveVideo(true) brings them back; its pause stops both and
// its resume brings both back. The script hears of each once: a player
// without a buffer from the publisher ("NetStream.Pause.Notify", then
// "NetStream.Unpause.Notify" and "NetStream.Play.Start"), a buffering one
// from its own engine, the publisher's pause notices unheard.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "player/api/media/tests/PermittedMovieSupport.h"
#include "player/api/net/tests/RtmfpTestServer.h"
#include "player/sound/MicrophoneDeviceRegistry.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Each phase lasts a second of the player's clock; a change the player
// asked for is given half a second to take effect (what was under way
// arrives) before the counts of the phase are taken.
std::string program(const std::string& url, const std::string& bufferTime) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.media.*;\n"
           "  import zarvel.net.*;\n  import zarvel.utils.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var pub:NetConnection = new NetConnection();\n"
           "    public var sub:NetConnection = new NetConnection();\n"
           "    public var out:NetStream;\n    public var into:NetStream;\n"
           "    public var cam:Camera;\n    public var mic:Microphone;\n"
           "    public var phase:int = 0;\n    public var mark:int = 0;\n"
           "    public var audio:Number = 0;\n    public var video:Number = 0;\n"
           "    public function Main() {\n"
           "      pub.objectEncoding = 0; sub.objectEncoding = 0;\n"
           "      cam = Camera.getCamera();\n"
           "      mic = Microphone.getMicrophone();\n"
           "      cam.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
           "        mic.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
           "          cam.setMode(160, 120, 15);\n"
           "          pub.connect('" + url + "');\n"
           "        });\n"
           "        mic.requestPermission();\n"
           "      });\n"
           "      pub.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
           "        out = new NetStream(pub, NetStream.DIRECT_CONNECTIONS);\n"
           "        out.attachCamera(cam);\n"
           "        out.attachAudio(mic);\n"
           "        out.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "          if (e.info.code == 'NetStream.Publish.Start') sub.connect('" + url + "');\n"
           "        });\n"
           "        out.publish('direct');\n"
           "      });\n"
           "      sub.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
           "        into = new NetStream(sub, pub.nearID);\n"
           "        into.bufferTime = " + bufferTime + ";\n"
           "        into.client = {};\n"
           "        into.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "          if (e.info.code.indexOf('.Buffer.') >= 0) return;\n"
           "          trace('player', e.info.code, e.info.description);\n"
           "          if (e.info.code == 'NetStream.Play.Start' && phase == 0) { phase = 1; mark = getTimer(); }\n"
           "        });\n"
           "        into.play('direct');\n"
           "      });\n"
           "      addEventListener('enterFrame', step);\n"
           "      cam.requestPermission();\n"
           "    }\n"
           "    private function step(e:Event):void {\n"
           "      var settling:Boolean = phase == 2 || phase == 5;\n"
           "      if (phase == 0 || phase > 7 || getTimer() - mark < (settling ? 500 : 1000)) return;\n"
           "      mark = getTimer();\n"
           "      var i:NetStreamInfo = into.info;\n"
           "      var a:Number = i.audioByteCount, v:Number = i.videoByteCount;\n"
           "      var grew:String = (a > audio ? 'sound' : 'no sound') + ', ' + (v > video ? 'pictures' : 'no pictures');\n"
           "      audio = a; video = v;\n"
           "      if (phase == 1) { trace('playing:', grew, out.peerStreams.length); into.receiveVideo(false); }\n"
           "      else if (phase == 3) { trace('without video:', grew); into.receiveVideo(true); }\n"
           "      else if (phase == 4) { trace('with video:', grew); into.pause(); }\n"
           "      else if (phase == 6) { trace('paused:', grew); into.resume(); }\n"
           "      else if (phase == 7) { trace('resumed:', grew); pub.close(); sub.close(); trace('closed'); }\n"
           "      ++phase;\n"
           "    }\n"
           "  }\n"
           "}\n";
}

// The player's own pause and resume notices are posted at the call and
// dispatched with the stream's next update; the publisher's come over the
// network and are dispatched as they arrive. Both reach the script in the
// frame after the call when the machine is loaded enough for the answer to
// be back by then, and which goes first then depends on the order of the
// frame's work, not on anything the script can count on. So within each phase
// (between two lines of the script's own) the player's own notices are
// moved to the front; the publisher's keep the order they came in.
Lines ownNoticesFirst(const Lines& lines) {
    auto own = [](const std::string& l) {
        return l == "player NetStream.Pause.Notify Pausing" || l == "player NetStream.Unpause.Notify Unpausing";
    };
    Lines out;
    size_t phase = 0;
    for (const std::string& l : lines) {
        if (l.rfind("player ", 0) != 0) {
            out.push_back(l);
            phase = out.size();
        } else if (own(l)) {
            out.insert(out.begin() + std::ptrdiff_t(phase++), l);
        } else {
            out.push_back(l);
        }
    }
    return out;
}

struct PauseCase {
    const char* bufferTime;
    Lines pause, resume;
};

TEST(NetStreamDirectMediaThread, ThePublishersDevicesReachThePeerAsItAsks) {
    const PauseCase cases[] = {
        // Nothing buffered: the publisher's notices are the ones heard.
        {"0",
         {"player NetStream.Pause.Notify Pausing direct"},
         {"player NetStream.Unpause.Notify Unpausing direct", "player NetStream.Play.Start Started playing direct"}},
        // Buffering: the player's own engine tells of the pause and the
        // resume; of the publisher's notices only its play start is heard.
        {"0.1",
         {"player NetStream.Pause.Notify Pausing"},
         {"player NetStream.Unpause.Notify Unpausing", "player NetStream.Play.Start Started playing direct"}},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(std::string("bufferTime ") + c.bufferTime);
        testing::RtmfpTestServer server;
        ASSERT_GT(server.port(), 0);
        MicrophoneDeviceRegistry::instance().clear();
        Lines lines;
        {
            testing::PermittedMovie movie(program(server.url("live"), c.bufferTime),
                                          "movie width=20 height=20 rate=30 version=30 class=Main\nframe count=2\n",
                                          "camera=granted,microphone=granted");
            lines = movie.start();
            // The flows run on the real clock: each 10 ms step of the player's
            // waits a little for them (bounded: 20 s of the player's clock).
            for (int i = 0; i < 2000 && std::find(lines.begin(), lines.end(), "closed") == lines.end(); ++i) {
                for (std::string& l : movie.advance(10))
                    lines.push_back(l);
                usleep(2000);
            }
        }
        Lines expected{"player NetStream.Play.Reset Playing and resetting direct",
                       "player NetStream.Play.Start Started playing direct", "playing: sound, pictures 1",
                       "without video: sound, no pictures", "with video: sound, pictures"};
        expected.insert(expected.end(), c.pause.begin(), c.pause.end());
        expected.push_back("paused: no sound, no pictures");
        expected.insert(expected.end(), c.resume.begin(), c.resume.end());
        expected.insert(expected.end(), {"resumed: sound, pictures", "closed"});
        EXPECT_EQ(ownNoticesFirst(lines), expected);
    }
}

}  // namespace
}  // namespace tuvo
