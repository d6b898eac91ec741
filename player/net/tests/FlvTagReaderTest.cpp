// The appended-bytes feeder and its FLV tag reader against FFmpeg: an FLV
// that FFmpeg muxed, appended in pieces of every size from one byte to the
// whole file, gives FFmpeg's packets (decode times, payload sizes) in
// order, and seek points at the byte positions FFmpeg reads the tags
// from: every tag until the first video tag, then the key frames.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/media/FlvTags.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/net/netstream/AppendBytesFeeder.h"

namespace tuvo {
namespace {

struct Fed {
    std::vector<std::unique_ptr<MediaMessage>> messages;
    std::vector<std::pair<double, double>> seekPoints;
};

Fed feed(AppendBytesFeeder& feeder, const std::vector<uint8_t>& bytes, size_t piece) {
    Fed fed;
    feeder.setSink([&](std::unique_ptr<MediaMessage> m) { fed.messages.push_back(std::move(m)); });
    feeder.setSeekPoint([&](double seconds, double position) { fed.seekPoints.emplace_back(seconds, position); });
    for (size_t at = 0; at < bytes.size(); at += piece)
        feeder.append(bytes.data() + at, std::min(piece, bytes.size() - at));
    return fed;
}

std::string soundAndPictureFlv() {
    // Sorenson pictures with a key frame every 4, MP3 sound: one byte of
    // codec header before each payload.
    return test::ffmpegFixture("feeder_flv1_mp3.flv",
                               "-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 "
                               "-t 2 -c:v flv1 -g 4 -c:a libmp3lame -ar 22050");
}

class FlvTagReaderPieces : public ::testing::TestWithParam<size_t> {};

TEST_P(FlvTagReaderPieces, GiveFfmpegsPacketsAndSeekPoints) {
    std::string path = soundAndPictureFlv();
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> bytes = test::fileBytes(path);
    std::vector<test::ProbedPacket> packets = test::probePackets(path);
    ASSERT_GT(packets.size(), 20u);

    AppendBytesFeeder feeder;
    feeder.reset(AppendBytesFeeder::Reset::Begin, 0);
    Fed fed = feed(feeder, bytes, GetParam() == 0 ? bytes.size() : GetParam());
    EXPECT_EQ(feeder.consumed(), bytes.size());

    std::vector<const MediaMessage*> media;
    for (const auto& m : fed.messages)
        if (m->type() == kMessageAudio || m->type() == kMessageVideo)
            media.push_back(m.get());
    ASSERT_EQ(media.size(), packets.size());
    std::vector<std::pair<double, double>> expectedPoints;
    bool seenVideo = false;
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        const test::ProbedPacket& p = packets[i];
        bool video = media[i]->type() == kMessageVideo;
        // FLV times are milliseconds, as ffprobe gives them here.
        EXPECT_EQ(int64_t(media[i]->timestamp()), p.dts);
        EXPECT_EQ(int64_t(media[i]->length()) - 1, p.size);
        if (!seenVideo || (video && p.key))
            expectedPoints.emplace_back(double(p.dts) / 1000.0, double(p.pos));
        seenVideo = seenVideo || video;
    }
    // The script tag (onMetaData) comes first, before FFmpeg's packets.
    ASSERT_FALSE(fed.messages.empty());
    EXPECT_EQ(fed.messages.front()->type(), kMessageDataAmf0);
    ASSERT_FALSE(fed.seekPoints.empty());
    std::vector<std::pair<double, double>> points(fed.seekPoints.begin() + 1, fed.seekPoints.end());
    EXPECT_EQ(points, expectedPoints);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FlvTagReaderPieces, ::testing::Values(size_t(1), size_t(7), size_t(11), size_t(4096), size_t(0)));

TEST(FlvTagReader, DataThatIsNoFlvEndsTheFeederUntilANewBeginning) {
    std::string path = soundAndPictureFlv();
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> bytes = test::fileBytes(path);
    AppendBytesFeeder feeder;
    feeder.reset(AppendBytesFeeder::Reset::Begin, 0);
    std::vector<uint8_t> garbage(64, 0x46);
    Fed none = feed(feeder, garbage, garbage.size());
    EXPECT_TRUE(feeder.ended());
    EXPECT_TRUE(none.messages.empty());
    // Ended: even a whole file is ignored now.
    EXPECT_TRUE(feed(feeder, bytes, bytes.size()).messages.empty());
    feeder.reset(AppendBytesFeeder::Reset::Begin, 0);
    EXPECT_FALSE(feeder.ended());
    EXPECT_EQ(feed(feeder, bytes, bytes.size()).messages.size(), test::probePackets(path).size() + 1);
}

TEST(FlvTagReader, ASeekResetRebasesTheTagsThatFollow) {
    std::string path = soundAndPictureFlv();
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> bytes = test::fileBytes(path);
    std::vector<test::ProbedPacket> packets = test::probePackets(path);
    AppendBytesFeeder feeder;
    feeder.reset(AppendBytesFeeder::Reset::Begin, 0);
    // The header and the tags up to the 10th packet, then a seek: the tags
    // from the 10th on are appended again and start at 5000 ms.
    size_t cut = size_t(packets[10].pos);
    feed(feeder, std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)), cut);
    feeder.reset(AppendBytesFeeder::Reset::Seek, 5000);
    std::vector<uint8_t> rest(bytes.begin() + std::ptrdiff_t(cut), bytes.end());
    Fed fed = feed(feeder, rest, 4096);
    ASSERT_EQ(fed.messages.size(), packets.size() - 10);
    for (size_t i = 0; i < fed.messages.size(); ++i)
        EXPECT_EQ(int64_t(fed.messages[i]->timestamp()), 5000 + packets[10 + i].dts - packets[10].dts) << i;
}

}  // namespace
}  // namespace tuvo
