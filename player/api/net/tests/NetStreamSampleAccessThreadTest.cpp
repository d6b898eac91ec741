// The sample access a media server grants: a server of the RTMP protocol
// (rtmp_test_peer.py) plays the ffmpeg-made fixture (picture and sound) and,
// for a name that asks for it, first sends the "|RtmpSampleAccess" message
// with the grants. Without the grant for the picture, BitmapData.draw of a
// Video showing the stream is refused (SecurityError 2123, "unknown URL");
// without the grant for the sound, SoundMixer.computeSpectrum is (2121).
// A grant missing from the message (one value, or none) refuses; a file
// played from the disk needs none.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
namespace {

using testing::Lines;
using testing::lineStarting;

struct AccessCase {
    const char* name;    // what the stream plays: "access" and its grants
    const char* drawn;   // what BitmapData.draw of the Video did
    const char* spectrum;  // what computeSpectrum did
};

void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.name; }

// Once: draws the Video into a BitmapData and asks for the mixer's
// spectrum, and traces what each did.
const char kReadProbe[] =
    "  done = true;\n"
    "  var b:BitmapData = new BitmapData(64, 48, false, 0x123456);\n"
    "  var drawn:String = 'drawn';\n"
    "  try { b.draw(video); } catch (e:SecurityError) { drawn = 'refused ' + e.errorID; }\n"
    "  if (drawn == 'drawn' && b.getPixel(32, 24) == 0x123456) drawn = 'blank';\n"
    "  var read:String = 'read';\n"
    "  try { SoundMixer.computeSpectrum(new ByteArray()); }\n"
    "  catch (e2:SecurityError) { read = 'refused ' + e2.errorID; }\n"
    "  trace('draw', drawn); trace('spectrum', read);\n";

class NetStreamSampleAccessThread : public ::testing::TestWithParam<AccessCase> {};

TEST_P(NetStreamSampleAccessThread, TheServersGrantsDecideWhatScriptsMayRead) {
    const AccessCase& c = GetParam();
    std::string path = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(path.empty());
    Lines trace = testing::playFromMediaPeer(
        path,
        "        self.connection = nc;\n"
        "        ns.client = {};\n"
        "        video.attachNetStream(ns);\n"
        "        ns.play('" + std::string(c.name) + "');\n",
        "reported", 8000,
        // Once pictures and sound play.
        "if (stream && !done && stream.time > 0.6 && stream.decodedFrames > 2) {\n"
        + std::string(kReadProbe) +
        "  connection.close(); trace('reported');\n"
        "}\n",
        "    public var connection:NetConnection;\n"
        "    public var video:Video;\n"
        "    public var done:Boolean = false;\n",
        "      video = new Video(64, 48); addChild(video);\n");
    ASSERT_EQ(lineStarting(trace, "reported"), "reported") << ::testing::PrintToString(trace);
    EXPECT_EQ(lineStarting(trace, "draw "), std::string("draw ") + c.drawn);
    EXPECT_EQ(lineStarting(trace, "spectrum "), std::string("spectrum ") + c.spectrum);
}

// The same script on the same file played from the disk: no server, no
// grant needed; the file's sound and pictures are the script's to read.
TEST(NetStreamSampleAccess, ALocalFileNeedsNoGrant) {
    std::string path = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(path.empty());
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc); stream.client = {};\n"
        "      video = new Video(64, 48); addChild(video); video.attachNetStream(stream);\n"
        "      stream.play('" + testing::fileUrl(path) + "');\n",
        "if (!done && stream.time > 0.6 && stream.decodedFrames > 2) {\n"
        + std::string(kReadProbe) +
        "}\n",
        3000, nullptr,
        std::string(testing::kStreamMember) + "    public var video:Video;\n    public var done:Boolean = false;\n");
    EXPECT_EQ(lineStarting(trace, "draw "), "draw drawn") << ::testing::PrintToString(trace);
    EXPECT_EQ(lineStarting(trace, "spectrum "), "spectrum read");
}

INSTANTIATE_TEST_SUITE_P(Grants, NetStreamSampleAccessThread,
                         ::testing::Values(AccessCase{"access-yes-yes", "drawn", "read"},
                                           AccessCase{"access-yes-no", "refused 2123", "read"},
                                           AccessCase{"access-no-yes", "drawn", "refused 2121"},
                                           AccessCase{"access-yes", "refused 2123", "read"},
                                           AccessCase{"access", "refused 2123", "refused 2121"},
                                           AccessCase{"spark_mp3", "refused 2123", "refused 2121"}),
                         [](const ::testing::TestParamInfo<AccessCase>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == '-')
                                     ch = '_';
                             return n;
                         });

}  // namespace
}  // namespace tuvo
