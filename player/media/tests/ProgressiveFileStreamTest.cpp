// The progressive file stream end to end on its worker thread, against
// FFmpeg's FLV and MP4 files and ffprobe's packet lists: the messages it
// delivers (timestamps, composition offsets, payload sizes, key frames),
// its status events, seeks that land on the key frames ffprobe lists with
// the decoder configurations sent again first, downloads that arrive in
// pieces, and the status codes of missing, foreign, damaged and hostile
// files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/linux/player/LinuxFileSystem.h"
#include "platform/linux/shell/ShellHeap.h"
#include "player/media/Mp4BoxParser.h"
#include "player/media/ProgressiveFileStream.h"
#include "player/media/tests/FakeNetStream.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/media/tests/Mp4Fixtures.h"
#include "player/media/tests/Mp4TestBoxes.h"

namespace tuvo {
namespace {

using test::FakeNetStream;

struct FlvFile {
    const char* name;
    std::string arguments;
};

std::vector<FlvFile> flvFiles() {
    std::string picture = "-f lavfi -i testsrc2=size=64x48:rate=10 ", tone = "-f lavfi -i sine=sample_rate=22050 ";
    return {
        {"spark_mp3.flv", picture + tone + "-t 2 -c:v flv -g 8 -c:a libmp3lame -f flv"},
        {"screen_nellymoser.flv", picture + tone + "-t 2 -c:v flashsv -g 5 -c:a nellymoser -f flv"},
        {"screen2_mp3.flv", picture + tone + "-t 2 -c:v flashsv2 -g 6 -c:a libmp3lame -f flv"},
        {"avc_aac.flv", picture + tone + "-t 2 -c:v libx264 -g 4 -bf 2 -c:a aac -f flv"},
    };
}

std::string flvFixture(const std::string& name) {
    for (const FlvFile& f : flvFiles()) {
        if (name == f.name)
            return test::ffmpegFixture(f.name, f.arguments);
    }
    return std::string();
}

// A heap (the stream's worker enters it as every player thread does) and
// the file service; declared before the streams, so that it goes after.
class StreamFiles {
public:
    StreamFiles() {
        launchShellHeap();
        setenv("XDG_CACHE_HOME", dir.path.c_str(), 1);
        files = std::make_unique<LinuxFileSystem>(dir.path, dir.path, "media-test");
    }
    ~StreamFiles() { shutdownShellHeap(); }
    test::MediaTemporaryDirectory dir;
    std::unique_ptr<LinuxFileSystem> files;
};

// Bytes of codec header before the media in a message's payload.
size_t codecHeaderBytes(const MediaMessage& m) {
    const uint8_t* p = m.payload();
    if (m.isVideo())
        return (p[0] & 0x0f) == 7 ? 5 : (p[0] & 0x0f) == 4 || (p[0] & 0x0f) == 5 ? 2 : 1;
    return (p[0] >> 4) == 10 ? 2 : 1;
}

// Configuration and end-of-sequence messages (no packet of ffprobe's).
bool isCodecControl(const MediaMessage& m) {
    const uint8_t* p = m.payload();
    if (m.length() < 2)
        return m.length() == 0;
    if (m.isVideo())
        return (p[0] & 0x0f) == 7 && p[1] != 1;
    return m.isAudio() && (p[0] >> 4) == 10 && p[1] == 0;
}

int32_t compositionOf(const MediaMessage& m) {
    const uint8_t* p = m.payload();
    if (!m.isVideo() || (p[0] & 0x0f) != 7 || m.length() < 5)
        return 0;
    int32_t v = int32_t(uint32_t(p[2]) << 16 | uint32_t(p[3]) << 8 | p[4]);
    return v >= 0x800000 ? v - 0x1000000 : v;
}

// Checks the delivered audio and video against ffprobe's packets of the
// file (timestamps in ms). An MP4's times are its time bases' units, and
// its sound is placed by its edit list (probeMp4Packets).
void expectMessagesMatchPackets(const std::vector<std::unique_ptr<MediaMessage>>& media, const std::string& path,
                                const std::string& probeOptions, bool millisecondsFromTimeBase) {
    auto streams = test::probeStreams(path, probeOptions);
    std::vector<test::ProbedPacket> packets =
        millisecondsFromTimeBase ? test::probeMp4Packets(path) : test::probePackets(path, probeOptions);
    std::map<std::string, std::vector<const MediaMessage*>> ours;
    for (const auto& m : media) {
        if ((m->isVideo() || m->isAudio()) && !isCodecControl(*m))
            ours[m->isVideo() ? "video" : "audio"].push_back(m.get());
    }
    // The first stream of each type plays (an MP4's second audio track
    // does not).
    std::map<std::string, int32_t> played;
    for (auto& [index, s] : streams) {
        if (index >= 0 && !played.count(s["codec_type"]))
            played[s["codec_type"]] = index;
    }
    std::map<std::string, std::vector<test::ProbedPacket>> theirs;
    std::map<std::string, std::pair<int64_t, int64_t>> bases;
    for (const test::ProbedPacket& p : packets) {
        auto& s = streams[p.stream];
        std::string type = s["codec_type"];
        if ((type != "video" && type != "audio") || played[type] != p.stream)
            continue;
        theirs[type].push_back(p);
        std::vector<std::string> base = test::splitFields(s["time_base"], '/');
        bases[type] = {std::stoll(base[0]), std::stoll(base[1])};
    }
    for (const auto& [type, list] : theirs) {
        const std::vector<const MediaMessage*>& got = ours[type];
        ASSERT_EQ(got.size(), list.size()) << path << " " << type;
        auto [num, den] = bases[type];
        for (size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(path + " " + type + " packet " + std::to_string(i));
            int64_t dts = millisecondsFromTimeBase ? int64_t(__int128(list[i].dts) * 1000 * num / den) : list[i].dts;
            int64_t pts = millisecondsFromTimeBase ? int64_t(__int128(list[i].pts) * 1000 * num / den) : list[i].pts;
            EXPECT_EQ(int64_t(got[i]->timestamp()), dts);
            EXPECT_EQ(int64_t(got[i]->length() - codecHeaderBytes(*got[i])), list[i].size);
            if (type == "video") {
                EXPECT_EQ((got[i]->payload()[0] >> 4) == 1, list[i].key);
                EXPECT_EQ(compositionOf(*got[i]), pts - dts);
            }
        }
    }
}

void PrintTo(const FlvFile& f, std::ostream* out) { *out << f.name; }

// The handler a data message names (its first AMF0 string), "" for none.
std::string handlerName(const MediaMessage& m) {
    const uint8_t* p = m.payload();
    if (m.length() < 3 || p[0] != 2)
        return std::string();
    size_t n = size_t(p[1]) << 8 | p[2];
    return n + 3 <= m.length() ? std::string(p + 3, p + 3 + n) : std::string();
}

class ProgressiveStreamThreadFlv : public ::testing::TestWithParam<FlvFile> {};

TEST_P(ProgressiveStreamThreadFlv, DeliversFfprobesPackets) {
    std::string path = test::ffmpegFixture(GetParam().name, GetParam().arguments);
    ASSERT_FALSE(path.empty());
    StreamFiles f;
    FakeNetStream net;
    {
        ProgressiveFileStream stream(&net, 10, f.files.get());
        stream.openURL(("file://" + path).c_str());
        net.play(stream);
        EXPECT_EQ(stream.container(), 1);
    }
    EXPECT_EQ(net.codes(), (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Buffer.Flush", "NetStream.Play.Stop"}));
    ASSERT_FALSE(net.media.empty());
    // The file's own onMetaData comes first, as FFmpeg wrote it.
    EXPECT_EQ(net.media[0]->type(), kMessageDataAmf0);
    expectMessagesMatchPackets(net.media, path, "", false);
}

INSTANTIATE_TEST_SUITE_P(Files, ProgressiveStreamThreadFlv, ::testing::ValuesIn(flvFiles()),
                         [](const ::testing::TestParamInfo<FlvFile>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// While nothing is delivered (a buffer time of 0 takes nothing), the
// worker reads ahead until it holds kReadAheadBytes: of a file of large
// pictures (ffprobe's packet sizes) it holds at least that and less than
// that plus one picture, well short of its ring's slots; a small file is
// read ahead to its end.
TEST(ProgressiveStreamThread, TheWorkerReadsAheadABoundedNumberOfBytes) {
    std::string large = test::ffmpegFixture(
        "read_ahead_large.flv", "-f lavfi -i testsrc2=size=320x240:rate=30 -t 10 -c:v flv -q:v 2 -g 30 -f flv");
    std::string small = test::ffmpegFixture("read_ahead_small.flv",
                                            "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 -c:v flv -g 8 -f flv");
    ASSERT_FALSE(large.empty());
    ASSERT_FALSE(small.empty());
    int64_t largest = 0, total = 0;
    for (const test::ProbedPacket& p : test::probePackets(large)) {
        largest = std::max(largest, p.size + 1);
        total += p.size + 1;
    }
    ASSERT_GT(total, int64_t(4 * ProgressiveFileStream::kReadAheadBytes));
    StreamFiles f;
    FakeNetStream net;
    net.bufferTime = 0;
    {
        ProgressiveFileStream stream(&net, 10, f.files.get());
        stream.openURL(("file://" + large).c_str());
        stream.waitUntilIdle(5000);
        uint64_t held = stream.queuedBytes();
        EXPECT_GE(held, ProgressiveFileStream::kReadAheadBytes);
        EXPECT_LT(held, ProgressiveFileStream::kReadAheadBytes + uint64_t(largest) + 1024);
        EXPECT_LT(stream.queuedMessages(), int32_t(ProgressiveFileStream::kRingSize) / 2);
    }
    {
        ProgressiveFileStream stream(&net, 10, f.files.get());
        stream.openURL(("file://" + small).c_str());
        stream.waitUntilIdle(5000);
        EXPECT_TRUE(stream.flags() & kStreamEnded);
        // The metadata and every picture.
        EXPECT_EQ(stream.queuedMessages(), int32_t(test::probePackets(small).size()) + 1);
    }
}

class ProgressiveStreamThreadMp4 : public ::testing::TestWithParam<test::Mp4File> {};

TEST_P(ProgressiveStreamThreadMp4, DeliversFfprobesPacketsAfterTheMetadata) {
    std::string path = test::ffmpegFixture(GetParam().name, GetParam().arguments);
    ASSERT_FALSE(path.empty());
    StreamFiles f;
    FakeNetStream net;
    {
        ProgressiveFileStream stream(&net, 11, f.files.get());
        stream.openURL(("file://" + path).c_str());
        net.play(stream);
        EXPECT_EQ(stream.container(), 2);
    }
    EXPECT_EQ(net.codes(), (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Play.Stop"}));
    ASSERT_FALSE(net.media.empty());
    EXPECT_EQ(net.media[0]->type(), kMessageDataAmf0);
    EXPECT_EQ(std::count_if(net.media.begin(), net.media.end(), [](auto& m) { return handlerName(*m) == "onMetaData"; }), 1);
    expectMessagesMatchPackets(net.media, path, "-ignore_editlist 1", true);
}

INSTANTIATE_TEST_SUITE_P(Files, ProgressiveStreamThreadMp4, ::testing::ValuesIn(test::mp4Files()),
                         [](const ::testing::TestParamInfo<test::Mp4File>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// Where an FLV seek lands (ms): the first key frame from the last tag at
// or before the target on, or, when none follows, the last key frame at or
// before the target. keys: the key frames' times, tags: every packet's.
int64_t flvLanding(const std::vector<int64_t>& keys, std::vector<int64_t> tags, int64_t target) {
    std::sort(tags.begin(), tags.end());
    auto tag = std::upper_bound(tags.begin(), tags.end(), target);
    int64_t from = tag == tags.begin() ? tags.front() : *std::prev(tag);
    auto next = std::lower_bound(keys.begin(), keys.end(), from);
    return next != keys.end() ? *next : *std::prev(std::upper_bound(keys.begin(), keys.end(), target));
}

std::vector<int64_t> packetTimes(const std::string& path) {
    std::vector<int64_t> out;
    for (const test::ProbedPacket& p : test::probePackets(path))
        out.push_back(p.dts);
    return out;
}

// The key frames ffprobe lists for the video of a file (ms).
std::vector<int64_t> keyFrameTimes(const std::string& path, const std::string& options, bool fromTimeBase) {
    auto streams = test::probeStreams(path, options);
    std::vector<int64_t> out;
    for (const test::ProbedPacket& p : test::probePackets(path, options)) {
        auto& s = streams[p.stream];
        if (s["codec_type"] != "video" || !p.key)
            continue;
        std::vector<std::string> base = test::splitFields(s["time_base"], '/');
        out.push_back(fromTimeBase ? int64_t(__int128(p.dts) * 1000 * std::stoll(base[0]) / std::stoll(base[1])) : p.dts);
    }
    return out;
}

struct SeekCase {
    const char* file;
    int32_t target;
};

// Plays to the end, seeks, and plays again: the first video after the
// seek is the key frame the seek lands on, with the configurations
// (video before audio, timestamped with the key frame) just before it. A
// seek to the start plays the file's own configurations again (the audio
// one after the first picture, in decode order).
void seekAndCheck(const std::string& path, bool mp4, const std::vector<int32_t>& targets) {
    std::vector<int64_t> keys = keyFrameTimes(path, mp4 ? "-ignore_editlist 1" : "", mp4);
    ASSERT_GT(keys.size(), 2u);
    StreamFiles f;
    FakeNetStream net;
    ProgressiveFileStream stream(&net, 11, f.files.get());
    stream.openURL(("file://" + path).c_str());
    net.play(stream);
    for (int32_t target : targets) {
        SCOPED_TRACE(path + " seek to " + std::to_string(target));
        net.media.clear();
        net.events.clear();
        int32_t restarts = net.restarts;
        stream.seek(target);
        net.play(stream);
        // Only reading from the start again restarts the host's source.
        EXPECT_EQ(net.restarts, restarts + (target == 0 ? 1 : 0));
        ASSERT_FALSE(net.events.empty());
        EXPECT_EQ(net.codes()[0], "NetStream.Seek.Notify");
        auto video = std::find_if(net.media.begin(), net.media.end(), [](auto& m) { return m->isVideo() && !isCodecControl(*m); });
        ASSERT_NE(video, net.media.end());
        // An MP4 seek takes the key frame at or before the target; an FLV
        // one the first from the last tag before it on.
        int64_t expected = mp4 ? *std::prev(std::upper_bound(keys.begin(), keys.end(), int64_t(target)))
                               : flvLanding(keys, packetTimes(path), target);
        EXPECT_EQ(int64_t((*video)->timestamp()), expected);
        EXPECT_EQ((*video)->payload()[0] >> 4, 1);
        // The AVC and AAC sequence headers again, at the target's time.
        std::vector<const MediaMessage*> configs;
        for (auto it = net.media.begin(); it != video; ++it) {
            if (isCodecControl(**it))
                configs.push_back(it->get());
        }
        ASSERT_GE(configs.size(), target == 0 ? 1u : 2u);
        EXPECT_TRUE(configs[0]->isVideo());
        if (target != 0) {
            EXPECT_TRUE(configs[1]->isAudio());
            EXPECT_EQ(configs[0]->timestamp(), (*video)->timestamp());
            EXPECT_EQ(configs[1]->timestamp(), (*video)->timestamp());
        }
    }
}

TEST(ProgressiveStreamThreadSeek, Mp4SeeksLandOnTheKeyFramesFfprobeLists) {
    seekAndCheck(test::mp4Fixture("avc_aac_moov_last.mp4"), true, {1300, 500, 0, 1999, 481});
}

TEST(ProgressiveStreamThreadSeek, FlvSeeksLandOnTheKeyFramesFfprobeLists) {
    seekAndCheck(flvFixture("avc_aac.flv"), false, {1300, 500, 1900, 50});
}

// A seek before anything was read: the FLV is indexed tag by tag up to the
// target.
TEST(ProgressiveStreamThreadSeek, AnFlvSeekBeyondTheIndexIndexesForward) {
    std::string path = flvFixture("spark_mp3.flv");
    std::vector<int64_t> keys = keyFrameTimes(path, "", false);
    for (int32_t swf : {7, 10}) {
        StreamFiles f;
        FakeNetStream net;
        ProgressiveFileStream stream(&net, swf, f.files.get());
        stream.openURL(("file://" + path).c_str());
        stream.waitUntilIdle(5000);
        stream.seek(1500);
        net.play(stream);
        auto video = std::find_if(net.media.begin(), net.media.end(), [](auto& m) { return m->isVideo(); });
        ASSERT_NE(video, net.media.end());
        EXPECT_EQ(int64_t((*video)->timestamp()), flvLanding(keys, packetTimes(path), 1500));
        // Content of SWF version 7 or lower sees no Seek.Notify.
        std::vector<std::string> codes = net.codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Seek.Notify"), swf >= 8 ? 1 : 0) << swf;
    }
}

// A seek after the whole file was read, while the player still plays what
// it holds: the new reading from the target has not reached the end, and
// the player, its buffer emptied by the seek, hears of no end until it
// has.
TEST(ProgressiveStreamThreadSeek, TheEndReadBeforeASeekIsNotTheNewReadingsEnd) {
    std::string large = test::ffmpegFixture(
        "read_ahead_large.flv", "-f lavfi -i testsrc2=size=320x240:rate=30 -t 10 -c:v flv -q:v 2 -g 30 -f flv");
    ASSERT_FALSE(large.empty());
    StreamFiles f;
    FakeNetStream net;
    net.bufferLength = 5000;
    ProgressiveFileStream stream(&net, 11, f.files.get());
    stream.openURL(("file://" + large).c_str());
    for (int32_t frame = 0; frame < 2000 && !(stream.flags() & kStreamEnded && stream.queuedMessages() == 0); ++frame) {
        stream.waitUntilIdle(5000);
        stream.serviceFrame();
    }
    ASSERT_TRUE(stream.flags() & kStreamEnded);
    ASSERT_FALSE(net.finished());
    net.bufferLength = 0;
    net.events.clear();
    stream.seek(1000);
    stream.waitUntilIdle(5000);
    EXPECT_FALSE(stream.flags() & kStreamEnded);
    stream.serviceFrame();
    EXPECT_EQ(net.codes(), std::vector<std::string>{"NetStream.Seek.Notify"});
    // It is reported once the new reading reaches it.
    net.play(stream);
    EXPECT_EQ(net.codes().back(), "NetStream.Play.Stop");
}

TEST(ProgressiveStreamThreadSeek, SeekingPastTheEndIsAnInvalidTime) {
    StreamFiles f;
    FakeNetStream net;
    ProgressiveFileStream stream(&net, 11, f.files.get());
    stream.openURL(("file://" + test::mp4Fixture("avc_aac_moov_first.mp4")).c_str());
    net.play(stream);
    ASSERT_EQ(net.codes(), (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Play.Stop"}));
    net.events.clear();
    stream.seek(60000);
    net.play(stream);
    std::vector<std::string> codes = net.codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes[0], "NetStream.Seek.InvalidTime");
    // The details: the last valid time in seconds (the end of the 2 s
    // video).
    std::string details = net.events[0].substr(net.events[0].rfind(' ') + 1);
    EXPECT_NEAR(std::stod(details), 2.0, 0.05) << net.events[0];
    EXPECT_EQ(codes.back(), "NetStream.Play.Stop");
}

// An AVC stream whose file ends without an end-of-sequence tag gets one
// after its last video (SWF 11 and later), at the last video time + 1.
TEST(ProgressiveStreamThread, AnAvcStreamEndsItsSequence) {
    std::vector<uint8_t> bytes = test::fileBytes(flvFixture("avc_aac.flv"));
    // FFmpeg writes its own end-of-sequence tag last: cut it off.
    uint32_t last = uint32_t(bytes[bytes.size() - 4]) << 24 | uint32_t(bytes[bytes.size() - 3]) << 16 |
                    uint32_t(bytes[bytes.size() - 2]) << 8 | bytes[bytes.size() - 1];
    ASSERT_EQ(bytes[bytes.size() - 4 - last], 9);
    ASSERT_EQ(bytes[bytes.size() - 4 - last + 12], 2);
    bytes.resize(bytes.size() - 4 - last);
    for (int32_t swf : {10, 11}) {
        StreamFiles f;
        FakeNetStream net;
        ProgressiveFileStream stream(&net, swf, f.files.get());
        stream.playFromInput(bytes.data(), bytes.size());
        net.play(stream);
        ASSERT_FALSE(net.media.empty());
        const MediaMessage& end = *net.media.back();
        uint32_t lastVideo = 0;
        for (auto& m : net.media) {
            if (m->isVideo() && m.get() != &end)
                lastVideo = m->timestamp();
        }
        bool ends = end.isVideo() && end.length() == 5 && end.payload()[0] == 0x17 && end.payload()[1] == 2;
        EXPECT_EQ(ends, swf >= 11) << swf;
        if (ends) {
            EXPECT_EQ(end.timestamp(), lastVideo + 1);
        }
        EXPECT_EQ(net.codes().back(), "NetStream.Play.Stop");
    }
}

// A download that arrives in pieces plays as it arrives; the metadata goes
// out once even while the first sample's bytes are still to come.
TEST(ProgressiveStreamThread, ADownloadPlaysAsItArrives) {
    for (const char* name : {"avc_aac_moov_first.mp4", "avc_aac.flv"}) {
        std::string path = std::string(name).find(".flv") != std::string::npos ? flvFixture(name) : test::mp4Fixture(name);
        std::vector<uint8_t> bytes = test::fileBytes(path);
        StreamFiles f;
        FakeNetStream net;
        ProgressiveFileStream stream(&net, 11, f.files.get());
        stream.openURL("http://127.0.0.1:9/media");
        for (size_t at = 0; at < bytes.size(); at += 3000) {
            size_t n = std::min<size_t>(3000, bytes.size() - at);
            stream.receiveData(bytes.data() + at, int64_t(n), int64_t(bytes.size()));
            stream.waitUntilIdle(5000);
            stream.serviceFrame();
        }
        stream.receiveData(nullptr, 0, int64_t(bytes.size()));
        net.play(stream);
        SCOPED_TRACE(name);
        EXPECT_EQ(net.codes().back(), "NetStream.Play.Stop");
        size_t metadata = std::count_if(net.media.begin(), net.media.end(), [](auto& m) { return m->isData(); });
        EXPECT_EQ(metadata, 1u);
        expectMessagesMatchPackets(net.media, path, std::string(name).find(".mp4") != std::string::npos ? "-ignore_editlist 1" : "",
                                   std::string(name).find(".mp4") != std::string::npos);
        EXPECT_EQ(net.closes, 0);
    }
}

// Until a download's first bytes come (the player's thread hands them over)
// the worker rests: a tick on the virtual clock, which waits for it to,
// goes on at once; the bytes, when they come, wake it and play.
TEST(ProgressiveStreamThread, ADownloadNotBegunLeavesTheWorkerAtRest) {
    std::string path = flvFixture("avc_aac.flv");
    std::vector<uint8_t> bytes = test::fileBytes(path);
    StreamFiles f;
    FakeNetStream net;
    ProgressiveFileStream stream(&net, 11, f.files.get());
    stream.openURL("http://127.0.0.1:9/media");
    EXPECT_TRUE(stream.waitUntilIdle(1000));
    EXPECT_TRUE(stream.waitUntilIdle(1000)) << "asleep, and still at rest";
    stream.receiveData(bytes.data(), int64_t(bytes.size()), int64_t(bytes.size()));
    stream.receiveData(nullptr, 0, int64_t(bytes.size()));
    net.play(stream);
    EXPECT_EQ(net.codes().back(), "NetStream.Play.Stop");
    expectMessagesMatchPackets(net.media, path, "", false);
}

struct StatusCase {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no file at all
    std::vector<std::string> codes;
};

std::vector<StatusCase> statusCases() {
    std::vector<StatusCase> cases;
    cases.push_back({"no_file", {}, {"NetStream.Play.StreamNotFound"}});
    std::string text = "Not a media file, only words.";
    cases.push_back({"foreign_file", std::vector<uint8_t>(text.begin(), text.end()), {"NetStream.Play.StreamNotFound"}});
    cases.push_back({"fragmented_mp4",
                     test::fileBytes(test::ffmpegFixture("fragmented.mp4", std::string(test::kPicture) +
                                                                               "-t 1 -c:v libx264 -g 10 -movflags frag_keyframe+empty_moov")),
                     {"NetStream.Play.FileStructureInvalid"}});
    cases.push_back({"mpeg4_part2",
                     test::fileBytes(test::ffmpegFixture("mpeg4_part2.mp4", std::string(test::kPicture) + "-t 1 -c:v mpeg4")),
                     {"NetStream.Play.NoSupportedTrackFound"}});
    std::vector<uint8_t> cut = test::fileBytes(test::mp4Fixture("avc_aac_moov_last.mp4"));
    cut.resize(cut.size() - 500);
    cases.push_back({"moov_cut_off", cut, {"NetStream.Play.FileStructureInvalid"}});
    // 4 tracks claiming 4,194,304 samples each, in a few hundred bytes.
    test::Bytes tables;
    tables.add(test::stsd({test::videoEntry("avc1", 64, 48, test::avcConfig(66, 20))}))
        .add(test::runs("stts", {{0x400000, 40}}))
        .add(test::stsc({{1, 0x400000, 1}}))
        .add(test::stsz(10, 0x400000))
        .add(test::stco({8}));
    test::Bytes moov = test::movieHeader(1000);
    for (int i = 0; i < 4; ++i)
        moov.add(test::trackBox(test::identityMatrix(), 1000, 1000, tables));
    test::Bytes hostile;
    hostile.add(test::box("ftyp", test::Bytes().text("isom").u32(0))).add(test::box("moov", moov));
    cases.push_back({"too_many_samples", hostile.data, {"NetStream.Play.NoSupportedTrackFound"}});
    return cases;
}

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class ProgressiveStreamThreadStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ProgressiveStreamThreadStatus, ReportsItsStatusCode) {
    const StatusCase& c = GetParam();
    StreamFiles f;
    std::string path = f.dir.path + "/media.bin";
    if (!c.bytes.empty())
        test::writeFileBytes(path, c.bytes);
    FakeNetStream net;
    ProgressiveFileStream stream(&net, 11, f.files.get());
    stream.openURL(("file://" + path).c_str());
    net.play(stream, 200);
    EXPECT_EQ(net.codes(), c.codes);
}

INSTANTIATE_TEST_SUITE_P(Files, ProgressiveStreamThreadStatus, ::testing::ValuesIn(statusCases()),
                         [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// A 7-byte file is never probed: probing waits for 8 bytes. "FLV" first
// plays as FLV even when bytes 4 to 7 read "ftyp".
TEST(ProgressiveStreamThread, ProbingNeedsEightBytesAndPrefersFlv) {
    StreamFiles f;
    FakeNetStream net;
    ProgressiveFileStream stream(&net, 11, f.files.get());
    const uint8_t seven[7] = {'F', 'L', 'V', 1, 5, 0, 0};
    stream.receiveData(seven, 7, -1);
    stream.waitUntilIdle(5000);
    stream.serviceFrame();
    EXPECT_TRUE(net.events.empty());
    EXPECT_EQ(stream.container(), 0);
    // Bytes 5 to 8 are also the FLV header size, which this one puts far
    // past the data: the FLV header is waited for, the MP4 parser never
    // runs.
    ProgressiveFileStream other(&net, 11, f.files.get());
    std::vector<uint8_t> odd = {'F', 'L', 'V', 1, 'f', 't', 'y', 'p', 0, 0, 0, 0, 0};
    other.playFromInput(odd.data(), odd.size());
    other.waitUntilIdle(5000);
    other.serviceFrame();
    EXPECT_EQ(other.container(), 0);
    EXPECT_TRUE(net.events.empty());
}

TEST(ProgressiveStreamThread, AnMp4ThatPlaysNativelyIsHandedOver) {
    StreamFiles f;
    FakeNetStream net;
    net.native = true;
    std::string url = "file://" + test::mp4Fixture("avc_aac_moov_first.mp4");
    ProgressiveFileStream stream(&net, 11, f.files.get());
    stream.openURL(url.c_str());
    net.play(stream, 20);
    EXPECT_EQ(net.nativeUrls, std::vector<std::string>{url});
    EXPECT_TRUE(net.events.empty());
    EXPECT_TRUE(net.media.empty());
}

// Metadata-only playback: the data messages go to the data queue, media is
// dropped.
TEST(ProgressiveStreamThread, MetadataOnlyPlaybackKeepsTheDataMessages) {
    StreamFiles f;
    FakeNetStream net;
    ProgressiveFileStream stream(&net, 11, f.files.get());
    stream.openURL(("file://" + test::mp4Fixture("timed_text.mp4")).c_str());
    for (int i = 0; i < 50; ++i) {
        stream.waitUntilIdle(5000);
        stream.serviceMetadataOnly();
    }
    EXPECT_TRUE(net.media.empty());
    // onMetaData first, then the timed text; once media follows, one empty
    // message says so.
    std::vector<std::string> names;
    for (auto& m : net.data)
        names.push_back(handlerName(*m));
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "onMetaData");
    EXPECT_EQ(std::count(names.begin(), names.end(), "onMetaData"), 1);
    EXPECT_GE(std::count(names.begin(), names.end(), "onTextData"), 2);
    EXPECT_GE(std::count(names.begin(), names.end(), ""), 1);
}

}  // namespace
}  // namespace tuvo
