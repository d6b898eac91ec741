// The video statistics line a NetStream writes to the "extvideo.txt" log
// when it closes, while the configuration's EnableFileLogging has the
// video category on: the fed messages' rate and bytes against ffprobe's
// packets, the shown frame rate, the codec and size ffprobe reads, the
// processor time and memory read beside what was fed, and the URL; no
// line for a stream that showed no measured frame rate, nor without the
// category.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/tests/HttpTestServer.h"

namespace tuvo {
namespace {

using testing::Lines;

// The script that plays `url` on a Video and closes the stream at frame 40.
std::string playOnVideo(const std::string& url) {
    return "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
           "      var ns:NetStream = new NetStream(nc); stream = ns; ns.client = {};\n"
           "      var v:Video = new Video(64, 48); addChild(v); v.attachNetStream(ns);\n"
           "      ns.play('" + url + "');\n";
}

// The movie of `body` and `each` played for ms from a folder of its own
// whose kvs.cfg holds `config`; the lines of the video statistics log.
// planes: the StageVideo planes the stage offers.
std::vector<std::string> videoStatistics(const std::string& config, const std::string& body, const std::string& each,
                                         uint32_t ms, Lines* trace, int32_t planes = 0) {
    test::TempDirectory dir;
    testing::MovieFile file(testing::soundScriptProgram(body, each, testing::kStreamMember), testing::kSoundScriptMovie);
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    bool played = testing::playFromConfiguredFolder(file.moviePath, dir, config, planes, [&](PlayerDriver& driver) {
        driver.advance(ms);
        *trace = driver.takeTrace();
    });
    if (!played)
        return {};
    return testing::logFileLines(dir.file("data/Logs/extvideo.txt"));
}

// name=value fields of a line, in order.
std::vector<std::pair<std::string, std::string>> fieldsOf(const std::string& line) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) {
        size_t eq = field.find('=');
        fields.emplace_back(field.substr(0, eq), eq == std::string::npos ? "" : field.substr(eq + 1));
    }
    return fields;
}

// The fixture plays to its end and the stream closes at frame 40, then
// plays again and closes after two frames (no 16 frames shown: no line).
TEST(NetStreamStatistics, ACloseWritesTheLineOfWhatWasFedAndShown) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    std::vector<test::ProbedPacket> packets = test::probePackets(path);
    ASSERT_EQ(packets.size(), 20u);
    double bytes = 0;
    for (const test::ProbedPacket& p : packets)
        bytes += double(p.size + 1);  // each tag's codec byte before the packet
    double spanMs = double(packets.back().dts - packets.front().dts);
    std::map<std::string, std::string> probed = test::probeStreams(path)[0];
    std::string body = "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
                       "      var ns:NetStream = new NetStream(nc); stream = ns; ns.client = {};\n"
                       "      var v:Video = new Video(64, 48); addChild(v); v.attachNetStream(ns);\n"
                       "      ns.play('" + testing::fileUrl(path) + "');\n";
    std::string each = "if (frame == 40) stream.close();\n"
                       "if (frame == 41) stream.play('" + testing::fileUrl(path) + "');\n"
                       "if (frame == 43) stream.close();\n";
    Lines trace;
    std::vector<std::string> lines = videoStatistics("EnableFileLogging=3\n", body, each, 5000, &trace);
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines) << ::testing::PrintToString(trace);
    auto fields = fieldsOf(lines[0]);
    std::vector<std::string> names;
    for (const auto& [name, value] : fields)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"videoStartTime", "encodedFPS", "renderingFPS", "droppedFrames", "codec",
                                               "encodedVideoBitrate", "renderingVideoBitrate", "averageCPUUsage",
                                               "averageMemoryUsage", "width", "height", "hardwareDecode", "render",
                                               "url"}))
        << lines[0];
    std::map<std::string, std::string> f(fields.begin(), fields.end());
    // Every packet fed, by its timestamp: ffprobe's count and bytes over
    // its span, two decimals, printed with six.
    char expected[32];
    std::snprintf(expected, sizeof expected, "%f", std::floor((20 * 1000.0 / spanMs + 0.005) * 100) / 100);
    EXPECT_EQ(f["encodedFPS"], expected);
    EXPECT_EQ(f["encodedVideoBitrate"], std::to_string(uint32_t(bytes * 1000.0 / spanMs) >> 7) + "k");
    // Shown at the movie's 10 frames a second, each.
    EXPECT_EQ(f["renderingFPS"], "10.000000");
    EXPECT_EQ(f["droppedFrames"], "0");
    EXPECT_EQ(f["codec"], "sorenson");
    EXPECT_EQ(f["width"], probed["width"]);
    EXPECT_EQ(f["height"], probed["height"]);
    // By the player's clock: fed from the first tick that played, one
    // picture a tick.
    EXPECT_GE(std::atoi(f["videoStartTime"].c_str()), 0);
    EXPECT_NEAR(std::atof(f["renderingVideoBitrate"].c_str()), double(uint32_t(bytes * 1000.0 / spanMs) >> 7), 1);
    EXPECT_GT(std::atof(f["averageCPUUsage"].c_str()), 0);
    EXPECT_GT(std::atof(f["averageMemoryUsage"].c_str()), 4096);
    EXPECT_EQ(f["hardwareDecode"], "no");
    EXPECT_EQ(f["render"], "Video");
    EXPECT_EQ(f["url"], testing::fileUrl(path));
}

// Pictures the platform decodes (H.264: the player has no decoder of its
// own for it, a device's is its hardware) are hardware decoded; the
// player's own Sorenson decoder's are not (the test above).
TEST(NetStreamStatistics, ThePlatformsPicturesAreHardwareDecoded) {
    std::string path = testing::netStreamFixture("avc_aac.mp4");
    ASSERT_FALSE(path.empty());
    Lines trace;
    std::vector<std::string> lines =
        videoStatistics("EnableFileLogging=3\n", playOnVideo(testing::fileUrl(path)),
                        "if (frame == 30) stream.close();\n", 4000, &trace);
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines) << ::testing::PrintToString(trace);
    auto fields = fieldsOf(lines[0]);
    std::map<std::string, std::string> f(fields.begin(), fields.end());
    EXPECT_EQ(f["codec"], "h264") << lines[0];
    EXPECT_EQ(f["hardwareDecode"], "yes") << lines[0];
    EXPECT_EQ(f["render"], "Video") << lines[0];
}

// Pictures the engine decodes onto a StageVideo's plane render there.
TEST(NetStreamStatistics, PicturesOnAStageVideoRenderThere) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    std::string body = "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
                       "      var ns:NetStream = new NetStream(nc); stream = ns; ns.client = {};\n"
                       "      var plane:StageVideo = stage.stageVideos[0];\n"
                       "      plane.viewPort = new zarvel.geom.Rectangle(0, 0, 20, 20);\n"
                       "      plane.attachNetStream(ns);\n"
                       "      ns.play('" + testing::fileUrl(path) + "');\n";
    Lines trace;
    std::vector<std::string> lines =
        videoStatistics("EnableFileLogging=3\n", body, "if (frame == 30) stream.close();\n", 4000, &trace, 1);
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines) << ::testing::PrintToString(trace);
    auto fields = fieldsOf(lines[0]);
    std::map<std::string, std::string> f(fields.begin(), fields.end());
    EXPECT_EQ(f["render"], "StageVideo") << lines[0];
    EXPECT_EQ(f["hardwareDecode"], "no") << lines[0];
}

// Without the video category (bit 1) nothing is written, whatever else
// the log takes.
TEST(NetStreamStatistics, NoLineWithoutTheVideoCategory) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    Lines trace;
    std::vector<std::string> lines = videoStatistics(
        "EnableFileLogging=1\n",
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      var ns:NetStream = new NetStream(nc); stream = ns; ns.client = {};\n"
        "      var v:Video = new Video(64, 48); addChild(v); v.attachNetStream(ns);\n"
        "      ns.play('" + testing::fileUrl(path) + "');\n",
        "if (frame == 40) { trace('shown', stream.decodedFrames); stream.close(); }\n", 5000, &trace);
    EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
    EXPECT_EQ(testing::lineStarting(trace, "shown "), "shown 20");
}

// The line names what played without the credentials before the host and
// without the query, where tokens travel: a download from a server that
// was given both still writes only its scheme, host, port and path.
TEST(NetStreamStatistics, TheLineNamesTheUrlWithoutCredentialsOrQuery) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    testing::HttpTestServer server({"--files", path.substr(0, path.rfind('/'))});
    ASSERT_GT(server.port(), 0);
    std::string plain = server.url("/files" + path.substr(path.rfind('/')));
    std::string secret = "http://viewer:hunter2@" + plain.substr(std::string("http://").size()) +
                         "?token=s3cr3t&user=viewer#at";
    Lines trace;
    std::vector<std::string> lines = videoStatistics(
        "EnableFileLogging=3\n", playOnVideo(secret),
        "if (frame == 40) { trace('shown', stream.decodedFrames); stream.close(); }\n", 5000, &trace);
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(trace);
    EXPECT_EQ(testing::lineStarting(trace, "shown "), "shown 20");
    auto fields = fieldsOf(lines[0]);
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields.back().first, "url");
    EXPECT_EQ(fields.back().second, plain) << lines[0];
    EXPECT_EQ(lines[0].find("hunter2"), std::string::npos);
    EXPECT_EQ(lines[0].find("s3cr3t"), std::string::npos);
}

TEST(NetStreamStatistics, LoggedUrlsLoseTheirUserAndQuery) {
    struct Case {
        const char* url;
        const char* logged;
    } cases[] = {
        {"http://host/a.flv", "http://host/a.flv"},
        {"http://user:pw@host:8080/a.flv?t=1", "http://host:8080/a.flv"},
        {"rtmp://user@host/app", "rtmp://host/app"},
        {"rtmp://host/app?auth=x&y=@z", "rtmp://host/app"},
        {"http://host/at@sign/a.flv", "http://host/at@sign/a.flv"},
        {"http://u:p@host", "http://host"},
        {"http://u:p@host#frag", "http://host#frag"},
        {"file:///tmp/a.flv?x", "file:///tmp/a.flv"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetStreamCore::loggableUrl(c.url), c.logged) << c.url;
}

}  // namespace
}  // namespace tuvo
