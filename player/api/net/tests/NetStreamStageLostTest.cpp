// A stream whose video stage can decode nothing more of it: a Sorenson
// picture announcing a size no decoder takes (its handle goes). The stage
// reports it, no other stage takes the codec, and the stream ends with
// "NetStream.Play.Failed" then "NetStream.Play.Stop"; nothing follows and
// the player runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/media/tests/MediaTestSupport.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace net_stream_stage_lost_test {

using testing::Lines;

// The FLV tags: type, 24-bit size, timestamp, stream id, data, then the
// previous tag's size. `each` sees the video tags' data (at, size) in
// order; bounded by the file.
template <typename Each>
void forEachVideoTag(const std::vector<uint8_t>& flv, Each each) {
    int32_t index = 0;
    for (size_t at = 13; at + 11 < flv.size();) {
        size_t size = size_t(flv[at + 1]) << 16 | size_t(flv[at + 2]) << 8 | flv[at + 3];
        if (at + 11 + size > flv.size())
            break;
        if (flv[at] == 9)
            each(index++, at + 11, size);
        at += 11 + size + 4;
    }
}

// Writes bits most significant first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int32_t used = 0;
    void put(uint32_t value, int32_t count) {
        for (int32_t i = count - 1; i >= 0; --i) {
            if (used % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> (used % 8));
            ++used;
        }
    }
};

// The Sorenson picture of video tag `index` announces 40000 x 48 (a
// 16-bit custom size): its header as the H.263 form of the codec writes
// it, the rest of the picture left as it was.
std::vector<uint8_t> withOversizedPicture(std::vector<uint8_t> flv, int32_t index) {
    BitWriter header;
    header.put(1, 17);      // picture start code
    header.put(0, 5);       // version
    header.put(0, 8);       // temporal reference
    header.put(1, 3);       // size: 16-bit width and height follow
    header.put(40000, 16);
    header.put(48, 16);
    header.put(0, 2);       // intra picture
    header.put(0, 1);       // no deblocking flag
    bool written = false;
    forEachVideoTag(flv, [&](int32_t i, size_t data, size_t size) {
        if (i != index || size < header.bytes.size() + 1)
            return;
        // The tag byte stays (key frame, codec 2).
        std::copy(header.bytes.begin(), header.bytes.end(), flv.begin() + long(data + 1));
        written = true;
    });
    EXPECT_TRUE(written);
    return flv;
}

std::string streamScript(const std::string& url) {
    return "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
           "      var ns:NetStream = new NetStream(nc); stream = ns;\n"
           "      ns.client = {};\n"
           "      var v:Video = new Video(64, 48); addChild(v); v.attachNetStream(ns);\n"
           "      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "        trace('status', e.info.code, e.info.level);\n"
           "      });\n"
           "      ns.play('" + url + "');\n";
}

struct LostCase {
    const char* name;
    const char* fixture;
    std::vector<uint8_t> (*damage)(std::vector<uint8_t>);
};

class NetStreamStageLost : public ::testing::TestWithParam<LostCase> {};

TEST_P(NetStreamStageLost, TheStreamFailsAndStopsOnce) {
    std::vector<uint8_t> flv = test::fileBytes(testing::netStreamFixture(GetParam().fixture));
    ASSERT_FALSE(flv.empty());
    test::TempDirectory dir;
    std::string path = dir.path + "/lost.flv";
    test::writeFileBytes(path, GetParam().damage(flv));
    // The movie's frames tick on past the failure: "alive" every frame.
    Lines trace = testing::runSoundScript(streamScript(testing::fileUrl(path)),
                                          "if (frame % 10 == 0) trace('alive', frame);", 4000, nullptr,
                                          testing::kStreamMember);
    Lines statuses = testing::linesStarting(trace, "status ");
    ASSERT_GE(statuses.size(), 2u) << ::testing::PrintToString(trace);
    EXPECT_EQ(statuses.front(), "status NetStream.Play.Start status");
    auto failed = std::find(statuses.begin(), statuses.end(), "status NetStream.Play.Failed status");
    ASSERT_NE(failed, statuses.end()) << ::testing::PrintToString(trace);
    // The stop follows at once, and nothing after it.
    ASSERT_EQ(failed + 2, statuses.end()) << ::testing::PrintToString(statuses);
    EXPECT_EQ(*(failed + 1), "status NetStream.Play.Stop status");
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "status NetStream.Play.Failed status"), 1);
    // The player ran on after it.
    auto alive = std::find(trace.begin(), trace.end(), "alive 30");
    ASSERT_NE(alive, trace.end()) << ::testing::PrintToString(trace);
    EXPECT_LT(std::find(trace.begin(), trace.end(), *failed), alive);
}

std::vector<uint8_t> oversizedTenth(std::vector<uint8_t> flv) { return withOversizedPicture(std::move(flv), 10); }
std::vector<uint8_t> oversizedFirst(std::vector<uint8_t> flv) { return withOversizedPicture(std::move(flv), 0); }

INSTANTIATE_TEST_SUITE_P(
    Stages, NetStreamStageLost,
    ::testing::Values(LostCase{"SorensonMidStream", "spark_mp3.flv", oversizedTenth},
                      LostCase{"SorensonFirstPicture", "spark_only.flv", oversizedFirst}),
    [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

}  // namespace net_stream_stage_lost_test
}  // namespace tuvo
