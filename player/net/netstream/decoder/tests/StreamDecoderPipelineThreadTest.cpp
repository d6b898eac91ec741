// The decoding pipeline with its threads: each video stage's pictures as
// FFmpeg decodes the same file (H.264 and VP6 exactly, Sorenson within the
// codec's bound, Screen Video pixel for pixel), the sound's PCM as FFmpeg
// decodes it, and the thread rules: which threads a track starts, a full
// queue, the end of the stream, a restart at a time, a stop.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/shell/ShellHeap.h"
#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/codecs/vp6/tests/Vp6TestEncoder.h"
#include "player/media/MediaMessage.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/net/netstream/DecoderCommand.h"
#include "player/net/netstream/decoder/StreamDecoder.h"
#include "player/net/netstream/decoder/StreamAudioDecoder.h"
#include "player/net/netstream/decoder/StreamDecoderPipeline.h"
#include "player/net/netstream/decoder/YuvFrameImage.h"
#include "player/net/tests/ThreadCount.h"
#include "player/render/video/SoftwareVideoDisplay.h"
#include "player/render/video/VideoFrameSurface.h"

namespace tuvo {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);

// Waits until `count` threads of the name run (a new thread names itself
// once it runs).
int threadsNamed(const char* name, int count) {
    auto until = Clock::now() + kPatience;
    int n = test::threadsNamed(name);
    while (n != count && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = test::threadsNamed(name);
    }
    return n;
}

struct Sink : DecoderListener {
    std::mutex lock;
    std::condition_variable changed;
    std::set<int32_t> dry;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    void reportSize(int32_t width, int32_t height) override {
        std::lock_guard<std::mutex> hold(lock);
        sizes.emplace_back(width, height);
    }
    void reportDry(int32_t kind) override {
        std::lock_guard<std::mutex> hold(lock);
        dry.insert(kind);
        changed.notify_all();
    }
    std::vector<int32_t> errors;
    void reportError(int32_t code) override {
        std::lock_guard<std::mutex> hold(lock);
        errors.push_back(code);
        changed.notify_all();
    }
    bool waitError() {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, kPatience, [&] { return !errors.empty(); });
    }
    bool waitDry(int32_t kind) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, kPatience, [&] { return dry.count(kind) > 0; });
    }
};

// The heap the decode threads enter, one per test (a process each).
class StreamDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { launchShellHeap(); }
    void TearDown() override {
        if (decoder)
            decoder->release();
        shutdownShellHeap();
    }
    StreamDecoder* decoder = nullptr;
    Sink sink;
};

// A decoded picture as the test keeps it.
struct Picture {
    int32_t time = 0, width = 0, height = 0;
    std::vector<uint8_t> y, u, v, a, bgra;
};

Picture keep(const VideoFrameRecord& r) {
    Picture p;
    p.time = r.time;
    p.width = r.width;
    p.height = r.height;
    if (r.image) {
        YuvFrameImage& im = *r.image;
        const FramePlanes& pl = im.planes();
        int32_t w = im.width(), h = im.height(), cw = (w + 1) / 2, ch = (h + 1) / 2;
        for (int32_t row = 0; row < h; ++row) {
            p.y.insert(p.y.end(), pl.luma + row * im.lumaStride(), pl.luma + row * im.lumaStride() + w);
            if (pl.alpha)
                p.a.insert(p.a.end(), pl.alpha + row * im.alphaStride(), pl.alpha + row * im.alphaStride() + w);
        }
        for (int32_t row = 0; row < ch; ++row) {
            p.u.insert(p.u.end(), pl.cb + row * im.chromaStride(), pl.cb + row * im.chromaStride() + cw);
            p.v.insert(p.v.end(), pl.cr + row * im.chromaStride(), pl.cr + row * im.chromaStride() + cw);
        }
    }
    if (r.surface) {
        // As a display shows it: the frame its video display hands out.
        SoftwareVideoDisplay* display = r.surface->owner();
        display->selectBuffer(r.surface);
        if (std::shared_ptr<const VideoPixels> pixels = display->takeFrame())
            p.bgra.assign(pixels->bytes.begin(), pixels->bytes.end());
    }
    return p;
}

// Takes pictures (forced, with no clock) until `count` came or time ran out.
std::vector<Picture> takePictures(StreamDecoder* d, size_t count) {
    std::vector<Picture> out;
    auto until = Clock::now() + kPatience;
    while (out.size() < count && Clock::now() < until) {
        VideoFrameRecord r;
        if (d->getFrame(StreamDecoder::kNoClock, r, StreamDecoder::FrameTake::Next)) {
            out.push_back(keep(r));
            d->releaseFrame(r);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return out;
}

StreamTrackInfo videoTrack(int32_t codec, DecoderListener* sink) {
    StreamTrackInfo t;
    t.videoCodec = codec;
    t.audioCodec = kNoTrackCodec;
    t.queueLimitMs = 0;
    t.sink = sink;
    return t;
}

// The first sound message's header byte (0: none).
uint8_t soundHeader(const std::vector<std::unique_ptr<MediaMessage>>& messages) {
    for (const auto& m : messages)
        if (m && m->isAudio() && m->length() > 0)
            return m->payload()[0];
    return 0;
}

// A track with the sound of a header byte beside its pictures.
StreamTrackInfo withSound(StreamTrackInfo t, uint8_t header) {
    t.audioCodec = header & 0xf0;
    t.audioHeader = header;
    return t;
}

void enqueueAll(StreamDecoder* d, std::vector<std::unique_ptr<MediaMessage>>& messages, bool video) {
    for (auto& m : messages) {
        if (m && (video ? m->isVideo() : m->isAudio())) {
            ASSERT_TRUE(d->enqueue(DecoderCommand::fromMessage(std::move(m))));
        }
    }
}

// FFmpeg's pictures of a file in presentation order, as yuv420p planes.
std::vector<OraclePicture> ffmpegPictures(const std::string& path, int32_t width, int32_t height) {
    std::string raw = test::commandOutput("ffmpeg -nostdin -loglevel error -i '" + path +
                                          "' -f rawvideo -pix_fmt yuv420p -fps_mode passthrough -");
    size_t luma = size_t(width) * size_t(height), chroma = size_t((width + 1) / 2) * size_t((height + 1) / 2);
    std::vector<OraclePicture> out;
    for (size_t at = 0; at + luma + 2 * chroma <= raw.size(); at += luma + 2 * chroma) {
        OraclePicture p;
        p.width = width;
        p.height = height;
        p.y.assign(raw.begin() + long(at), raw.begin() + long(at + luma));
        p.u.assign(raw.begin() + long(at + luma), raw.begin() + long(at + luma + chroma));
        p.v.assign(raw.begin() + long(at + luma + chroma), raw.begin() + long(at + luma + 2 * chroma));
        out.push_back(std::move(p));
    }
    return out;
}

double psnr(const Picture& got, const OraclePicture& want) {
    int w = want.width, h = want.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    return std::min({planePsnr(got.y.data(), w, want.y.data(), w, w, h), planePsnr(got.u.data(), cw, want.u.data(), cw, cw, ch),
                     planePsnr(got.v.data(), cw, want.v.data(), cw, cw, ch)});
}

TEST_F(StreamDecoderTest, H264PicturesComeInPresentationOrderAsFfmpegDecodesThem) {
    std::string path = test::ffmpegFixture("stage_h264.flv", "-f lavfi -i testsrc2=size=96x64:rate=25 -t 1 -c:v libx264 "
                                                             "-bf 2 -g 12 -pix_fmt yuv420p -an -f flv");
    ASSERT_FALSE(path.empty());
    std::vector<OraclePicture> want = ffmpegPictures(path, 96, 64);
    ASSERT_EQ(want.size(), 25u);
    std::vector<int64_t> pts;
    for (const test::ProbedPacket& p : test::probePackets(path))
        pts.push_back(p.pts);
    std::sort(pts.begin(), pts.end());
    std::vector<std::unique_ptr<MediaMessage>> messages = test::readFlvMessages(path);
    decoder = StreamDecoder::create(nullptr);
    StreamOutputFormat format;
    ASSERT_TRUE(decoder->configure(videoTrack(7, &sink), format));
    enqueueAll(decoder, messages, true);
    decoder->endOfStream();
    std::vector<Picture> got = takePictures(decoder, want.size());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].time, pts[i]) << i;
        ASSERT_EQ(got[i].width, 96);
        EXPECT_EQ(psnr(got[i], want[i]), INFINITY) << i;
    }
    EXPECT_TRUE(sink.waitDry(kCommandVideo));
}

// An H.264 record reads the codec's own frame (no copy), and that frame
// stays the record's while the codec decodes every picture after it: all
// 25 records are kept at once and each is still FFmpeg's picture.
TEST_F(StreamDecoderTest, H264RecordsHoldTheCodecsFramesWhileLaterOnesDecode) {
    std::string path = test::ffmpegFixture("stage_h264.flv", "-f lavfi -i testsrc2=size=96x64:rate=25 -t 1 -c:v libx264 "
                                                             "-bf 2 -g 12 -pix_fmt yuv420p -an -f flv");
    ASSERT_FALSE(path.empty());
    std::vector<OraclePicture> want = ffmpegPictures(path, 96, 64);
    ASSERT_EQ(want.size(), 25u);
    std::vector<std::unique_ptr<MediaMessage>> messages = test::readFlvMessages(path);
    decoder = StreamDecoder::create(nullptr);
    StreamOutputFormat format;
    ASSERT_TRUE(decoder->configure(videoTrack(7, &sink), format));
    enqueueAll(decoder, messages, true);
    decoder->endOfStream();
    std::vector<VideoFrameRecord> kept;
    auto until = Clock::now() + kPatience;
    while (kept.size() < want.size() && Clock::now() < until) {
        VideoFrameRecord r;
        if (decoder->getFrame(StreamDecoder::kNoClock, r, StreamDecoder::FrameTake::Next))
            kept.push_back(r);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(kept.size(), want.size());
    EXPECT_TRUE(sink.waitDry(kCommandVideo));
    for (size_t i = 0; i < kept.size(); ++i) {
        ASSERT_TRUE(kept[i].image) << i;
        EXPECT_TRUE(kept[i].image->holdsPicture()) << i;
        EXPECT_EQ(psnr(keep(kept[i]), want[i]), INFINITY) << i;
    }
    YuvFrameImage* image = kept[0].image;
    for (VideoFrameRecord& r : kept)
        decoder->releaseFrame(r);
    // Given back, an image lets go of the codec's frame at once.
    EXPECT_FALSE(image->holdsPicture());
    EXPECT_TRUE(image->empty());
}

// What a player on a virtual clock sees: each 20 ms tick hands over what is
// due 200 ms ahead, lets the decoders rest, takes the picture of the tick
// and gives it back. The picture time shown at each tick and the picture
// itself.
struct Shown {
    int32_t tick, time;
    std::vector<uint8_t> luma;
    bool operator==(const Shown& o) const { return tick == o.tick && time == o.time && luma == o.luma; }
};

std::vector<Shown> playOnTicks(const std::string& path, Sink& sink) {
    std::vector<std::unique_ptr<MediaMessage>> messages = test::readFlvMessages(path);
    auto* d = static_cast<StreamDecoderPipeline*>(StreamDecoder::create(nullptr));
    StreamTrackInfo t = videoTrack(7, &sink);
    t.queueLimitMs = 0;
    StreamOutputFormat format;
    EXPECT_TRUE(d->configure(t, format));
    std::vector<Shown> out;
    size_t next = 0;
    for (int32_t tick = 0; tick <= 1200; tick += 20) {
        for (; next < messages.size() && int64_t(messages[next]->timestamp()) <= tick + 200; ++next)
            if (messages[next]->isVideo())
                d->enqueue(DecoderCommand::fromMessage(std::move(messages[next])));
        if (next == messages.size())
            d->endOfStream();
        EXPECT_TRUE(d->waitForDecoders(5000));
        VideoFrameRecord r;
        if (d->getFrame(tick, r, StreamDecoder::FrameTake::Due)) {
            Picture p = keep(r);
            out.push_back({tick, r.time, p.y});
            d->releaseFrame(r);
            EXPECT_TRUE(d->waitForDecoders(5000));
        }
    }
    d->release();
    return out;
}

// The same file gives the same pictures at the same ticks in every run:
// nothing the player gets depends on how far a decode thread got.
TEST_F(StreamDecoderTest, OnAVirtualClockEveryRunShowsThePicturesAtTheSameTicks) {
    std::string path = test::ffmpegFixture("stage_h264.flv", "-f lavfi -i testsrc2=size=96x64:rate=25 -t 1 -c:v libx264 "
                                                             "-bf 2 -g 12 -pix_fmt yuv420p -an -f flv");
    ASSERT_FALSE(path.empty());
    std::vector<OraclePicture> want = ffmpegPictures(path, 96, 64);
    ASSERT_EQ(want.size(), 25u);
    std::vector<Shown> first = playOnTicks(path, sink);
    // The pictures show from 80 ms (two B-frames of composition delay),
    // each from the tick at which it is the nearer one (half way from the
    // last shown, 0 for the first), every one of the 25 once, as FFmpeg
    // decodes it.
    ASSERT_EQ(first.size(), 25u);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].time, int32_t(80 + i * 40)) << i;
        EXPECT_EQ(first[i].tick, int32_t(i == 0 ? 40 : 60 + i * 40)) << i;
        EXPECT_EQ(first[i].luma, want[i].y) << i;
    }
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(playOnTicks(path, sink), first) << "run " << run;
}

TEST_F(StreamDecoderTest, SorensonPicturesAreFfmpegsWithinTheCodecBound) {
    std::string path = test::ffmpegFixture("stage_spark.flv", "-f lavfi -i testsrc2=size=176x144:rate=15 -t 1.5 -g 9 "
                                                              "-qscale:v 4 -an -c:v flv");
    ASSERT_FALSE(path.empty());
    std::vector<OraclePicture> want = ffmpegPictures(path, 176, 144);
    std::vector<std::unique_ptr<MediaMessage>> messages = test::readFlvMessages(path);
    size_t pictures = test::videoMessages(messages).size();
    ASSERT_EQ(want.size(), pictures);
    decoder = StreamDecoder::create(nullptr);
    StreamOutputFormat format;
    ASSERT_TRUE(decoder->configure(videoTrack(2, &sink), format));
    // A track of pictures alone: the video thread and the sound's.
    EXPECT_EQ(threadsNamed("Video decode thread", 1), 1);
    EXPECT_EQ(threadsNamed("Audio decode thread", 1), 1);
    std::string description;
    EXPECT_TRUE(decoder->describeVideoDecoder(description));
    EXPECT_EQ(description, "Software,Sorenson,Sorenson,,");
    enqueueAll(decoder, messages, true);
    decoder->endOfStream();
    std::vector<Picture> got = takePictures(decoder, pictures);
    ASSERT_EQ(got.size(), pictures);
    double worst = INFINITY;
    for (size_t i = 0; i < got.size(); ++i)
        worst = std::min(worst, psnr(got[i], want[i]));
    // The deblocking the stream asks for, which FFmpeg leaves out.
    EXPECT_GE(worst, 30.0);
    StreamDecoderStatistics stats;
    decoder->statistics(stats);
    EXPECT_EQ(stats.decodedFrames, pictures);
    EXPECT_EQ(stats.droppedFrames, 0u);
    decoder->stop(0);
    EXPECT_EQ(threadsNamed("Video decode thread", 0), 0);
    EXPECT_EQ(threadsNamed("Audio decode thread", 0), 0);
}

// A Sorenson record reads the decoder's own picture buffer in place, and
// the buffer stays the record's while every later picture decodes: all the
// records are kept at once, each still the picture it was. Unfiltered
// (Video.deblocking 1) they are FFmpeg's pictures within the codec tests'
// bound (the inverse transforms round apart); filtered (the stream's
// own choice) the pictures of a run that gives each record back before the
// next, when the decoder may reuse its buffers.
TEST_F(StreamDecoderTest, SorensonRecordsHoldTheDecodersBuffersWhileLaterOnesDecode) {
    std::string path = test::ffmpegFixture("stage_spark.flv", "-f lavfi -i testsrc2=size=176x144:rate=15 -t 1.5 -g 9 "
                                                              "-qscale:v 4 -an -c:v flv");
    ASSERT_FALSE(path.empty());
    std::vector<OraclePicture> want = ffmpegPictures(path, 176, 144);
    for (int32_t level : {1, 0}) {
        SCOPED_TRACE(level);
        std::vector<std::unique_ptr<MediaMessage>> messages = test::readFlvMessages(path);
        size_t pictures = test::videoMessages(messages).size();
        ASSERT_EQ(want.size(), pictures);
        StreamTrackInfo track = videoTrack(2, &sink);
        track.decoderOption = level << 1;
        StreamOutputFormat format;
        decoder = StreamDecoder::create(nullptr);
        ASSERT_TRUE(decoder->configure(track, format));
        enqueueAll(decoder, messages, true);
        decoder->endOfStream();
        std::vector<Picture> oneAtATime = takePictures(decoder, pictures);
        ASSERT_EQ(oneAtATime.size(), pictures);
        decoder->stop(0);
        decoder->release();
        decoder = nullptr;

        messages = test::readFlvMessages(path);
        decoder = StreamDecoder::create(nullptr);
        ASSERT_TRUE(decoder->configure(track, format));
        enqueueAll(decoder, messages, true);
        decoder->endOfStream();
        std::vector<VideoFrameRecord> kept;
        auto until = Clock::now() + kPatience;
        while (kept.size() < pictures && Clock::now() < until) {
            VideoFrameRecord r;
            if (decoder->getFrame(StreamDecoder::kNoClock, r, StreamDecoder::FrameTake::Next))
                kept.push_back(r);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(kept.size(), pictures);
        EXPECT_TRUE(sink.waitDry(kCommandVideo));
        for (size_t i = 0; i < kept.size(); ++i) {
            ASSERT_TRUE(kept[i].image) << i;
            EXPECT_TRUE(kept[i].image->holdsPicture()) << i;
            Picture got = keep(kept[i]);
            EXPECT_TRUE(got.y == oneAtATime[i].y && got.u == oneAtATime[i].u && got.v == oneAtATime[i].v) << i;
            if (level == 1) {
                EXPECT_GE(psnr(got, want[i]), 48.0) << i;
            }
        }
        for (VideoFrameRecord& r : kept)
            decoder->releaseFrame(r);
        decoder->stop(0);
        decoder->release();
        decoder = nullptr;
    }
}

std::unique_ptr<MediaMessage> vp6Message(const std::vector<uint8_t>& frame, bool key, uint8_t codec, uint8_t adjust,
                                         uint32_t ms) {
    auto m = std::make_unique<MediaMessage>(kMessageVideo);
    uint8_t head[2] = {uint8_t((key ? 0x10 : 0x20) | codec), adjust};
    m->append(head, 2);
    m->append(frame.data(), frame.size());
    m->setTimestamp(ms);
    return m;
}

TEST_F(StreamDecoderTest, Vp6PicturesAreFfmpegsWithTheSizeAdjustment) {
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
        Vp6TestEncoder colour(5, 3, 11), mask(5, 3, 12);
        FfmpegVideoDecoder oracle(alpha ? "vp6a" : "vp6f", {0x42});
        ASSERT_TRUE(oracle.valid());
        std::vector<std::unique_ptr<MediaMessage>> messages;
        std::vector<OraclePicture> want;
        for (int32_t f = 0; f < 6; ++f) {
            Vp6FrameSettings s = vp6GroupSettings(f, 20);
            std::vector<uint8_t> packet = encodeVp6Packet(colour, alpha ? &mask : nullptr, s);
            OraclePicture expected;
            ASSERT_TRUE(oracle.decode(packet.data(), int(packet.size()), expected));
            want.push_back(expected);
            messages.push_back(vp6Message(packet, s.key, alpha ? 5 : 4, 0x42, uint32_t(f * 40)));
        }
        if (decoder)
            decoder->release();
        decoder = StreamDecoder::create(nullptr);
        StreamOutputFormat format;
        ASSERT_TRUE(decoder->configure(videoTrack(alpha ? 5 : 4, &sink), format));
        std::string description;
        EXPECT_TRUE(decoder->describeVideoDecoder(description));
        EXPECT_EQ(description, "Software,VP6,On2,,");
        enqueueAll(decoder, messages, true);
        std::vector<Picture> got = takePictures(decoder, want.size());
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].time, int32_t(i * 40));
            // 80 x 48 coded; the size byte 0x42 takes 4 columns and 2 rows off.
            ASSERT_EQ(got[i].width, 76);
            ASSERT_EQ(got[i].height, 46);
            EXPECT_EQ(psnr(got[i], want[i]), INFINITY) << i;
            if (alpha)
                EXPECT_EQ(planePsnr(got[i].a.data(), 76, want[i].a.data(), 76, 76, 46), INFINITY) << i;
            else
                EXPECT_TRUE(got[i].a.empty());
        }
        // The size is told once, with the first picture.
        std::lock_guard<std::mutex> hold(sink.lock);
        EXPECT_EQ(sink.sizes, (std::vector<std::pair<int32_t, int32_t>>{{76, 46}}));
        sink.sizes.clear();
    }
}

TEST_F(StreamDecoderTest, ScreenVideoSurfacesAreFfmpegsPixels) {
    std::string path = test::ffmpegFixture("stage_screen.flv", "-f lavfi -i testsrc2=size=128x80:rate=10 -frames:v 6 "
                                                               "-g 3 -an -c:v flashsv");
    ASSERT_FALSE(path.empty());
    std::string raw = test::commandOutput("ffmpeg -nostdin -loglevel error -i '" + path + "' -f rawvideo -pix_fmt bgra -");
    ASSERT_EQ(raw.size(), size_t(128) * 80 * 4 * 6);
    std::vector<std::unique_ptr<MediaMessage>> messages = test::readFlvMessages(path);
    decoder = StreamDecoder::create(nullptr);
    StreamOutputFormat format;
    ASSERT_TRUE(decoder->configure(videoTrack(3, &sink), format));
    enqueueAll(decoder, messages, true);
    std::vector<Picture> got = takePictures(decoder, 6);
    ASSERT_EQ(got.size(), 6u);
    for (size_t f = 0; f < got.size(); ++f) {
        ASSERT_EQ(got[f].bgra.size(), size_t(128) * 80 * 4);
        EXPECT_TRUE(got[f].y.empty());
        EXPECT_EQ(std::memcmp(got[f].bgra.data(), raw.data() + f * 128 * 80 * 4, 128 * 80 * 4), 0) << "frame " << f;
    }
}

// Reads the decoder's PCM until `bytes` came, the sound drained and gave
// no more, or time ran out; the timestamps of the reads come back too.
std::vector<uint8_t> readPcm(StreamDecoder* d, Sink& sink, size_t bytes, std::vector<int64_t>* stamps = nullptr) {
    std::vector<uint8_t> out;
    auto until = Clock::now() + kPatience;
    uint8_t chunk[1000];
    int empty = 0;
    while (out.size() < bytes && Clock::now() < until) {
        bool drained = false;
        {
            std::lock_guard<std::mutex> hold(sink.lock);
            drained = sink.dry.count(kCommandAudio) > 0;
        }
        AudioReadRequest r;
        r.destination = chunk;
        r.wantedBytes = int32_t(std::min(sizeof chunk, bytes - out.size()));
        if (d->readAudio(r)) {
            out.insert(out.end(), chunk, chunk + r.producedBytes);
            if (stamps)
                stamps->push_back(r.timestampMs);
            empty = 0;
            continue;
        }
        // Drained before these reads, and two gave nothing (a format
        // change gives nothing once): all came.
        if (drained && ++empty >= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return out;
}

TEST_F(StreamDecoderTest, Mp3SoundIsFfmpegsDecodeWithItsTimes) {
    std::string path = test::ffmpegFixture("stage_mp3.flv", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 "
                                                            "-c:a libmp3lame -ar 22050 -ac 1 -b:a 64k -vn -f flv");
    ASSERT_FALSE(path.empty());
    std::string raw = test::commandOutput("ffmpeg -nostdin -loglevel error -i '" + path + "' -f s16le -ac 1 -");
    std::vector<std::unique_ptr<MediaMessage>> messages = test::readFlvMessages(path);
    uint8_t header = soundHeader(messages);
    ASSERT_EQ(header >> 4, 2);
    decoder = StreamDecoder::create(nullptr);
    StreamTrackInfo t = withSound(videoTrack(kNoTrackCodec, &sink), header);
    StreamOutputFormat format;
    ASSERT_TRUE(decoder->configure(t, format));
    // Sound alone: no video thread.
    EXPECT_EQ(threadsNamed("Audio decode thread", 1), 1);
    EXPECT_EQ(threadsNamed("Video decode thread", 0), 0);
    EXPECT_EQ(format.sampleRate, 22050);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.bytesPerSample, 2);
    enqueueAll(decoder, messages, false);
    decoder->endOfStream();
    size_t want = raw.size() / 2 * 2;
    std::vector<int64_t> stamps;
    std::vector<uint8_t> got = readPcm(decoder, sink, want, &stamps);
    EXPECT_TRUE(sink.waitDry(kCommandAudio));
    ASSERT_GE(got.size(), want * 9 / 10);
    std::vector<int16_t> ref(raw.size() / 2), ours(got.size() / 2);
    std::memcpy(ref.data(), raw.data(), ref.size() * 2);
    std::memcpy(ours.data(), got.data(), ours.size() * 2);
    double signal = 0, noise = 0;
    for (size_t i = 0; i < std::min(ref.size(), ours.size()); ++i) {
        signal += double(ref[i]) * ref[i];
        noise += (double(ref[i]) - ours[i]) * (double(ref[i]) - ours[i]);
    }
    EXPECT_GT(10 * std::log10(signal / std::max(noise, 1.0)), 60.0);
    // The reads' times go forward: no piece of a packet starts again at
    // the packet's time.
    for (size_t i = 1; i < stamps.size(); ++i)
        EXPECT_GE(stamps[i], stamps[i - 1]) << i;
    EXPECT_GT(stamps.back(), 800);
}

// As a player on a virtual clock takes them: every picture is there the
// moment the decoders rest, with no polling, though the frames all came at
// once and the decoder napped with frames left for want of room (a taken
// picture must wake it).
TEST_F(StreamDecoderTest, EachPictureIsReadyOnceTheDecodersRest) {
    std::string path = test::ffmpegFixture("stage_spark.flv", "-f lavfi -i testsrc2=size=176x144:rate=15 -t 1.5 -g 9 "
                                                              "-qscale:v 4 -an -c:v flv");
    ASSERT_FALSE(path.empty());
    std::vector<std::unique_ptr<MediaMessage>> messages = test::readFlvMessages(path);
    std::vector<int32_t> times;
    for (const MediaMessage* m : test::videoMessages(messages))
        times.push_back(int32_t(m->timestamp()));
    ASSERT_GT(times.size(), 10u);
    // The frames are all queued before the video thread starts (a track
    // whose video comes late), so that no signal comes while it decodes
    // the first; the end of the stream, which wakes the thread whatever it
    // waits for, comes only after the last picture.
    decoder = StreamDecoder::create(nullptr);
    StreamTrackInfo t = withSound(videoTrack(kNoTrackCodec, &sink), 0x72);
    StreamOutputFormat format;
    ASSERT_TRUE(decoder->configure(t, format));
    enqueueAll(decoder, messages, true);
    t.videoCodec = 2;
    ASSERT_TRUE(decoder->setVideoTrack(t));
    for (size_t i = 0; i < times.size(); ++i) {
        ASSERT_TRUE(decoder->waitForDecoders(5000)) << i;
        VideoFrameRecord r;
        ASSERT_TRUE(decoder->getFrame(StreamDecoder::kNoClock, r, StreamDecoder::FrameTake::Next)) << i;
        EXPECT_EQ(r.time, times[i]);
        decoder->releaseFrame(r);
    }
    decoder->endOfStream();
    EXPECT_TRUE(sink.waitDry(kCommandVideo));
}

// A decode thread is woken only by what can give it work: with no frames
// left, pictures given back (room) leave the video thread asleep; with its
// sound blocks full and a packet still decoding, more packets (input) leave
// the audio thread asleep; room wakes it, and all the sound comes. Each
// wake would be a voluntary switch of the thread (a timed nap adds one at
// the most).
TEST_F(StreamDecoderTest, ASignalThatCannotGiveWorkLeavesTheDecoderAsleep) {
    std::string spark = test::ffmpegFixture("stage_spark.flv", "-f lavfi -i testsrc2=size=176x144:rate=15 -t 1.5 -g 9 "
                                                               "-qscale:v 4 -an -c:v flv");
    std::string mp3 = test::ffmpegFixture("stage_mp3.flv", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 "
                                                           "-c:a libmp3lame -ar 22050 -ac 1 -b:a 64k -vn -f flv");
    ASSERT_FALSE(spark.empty());
    ASSERT_FALSE(mp3.empty());
    constexpr int kSignals = 50;
    {
        SCOPED_TRACE("pictures given back");
        std::vector<std::unique_ptr<MediaMessage>> messages = test::readFlvMessages(spark);
        size_t pictures = test::videoMessages(messages).size();
        decoder = StreamDecoder::create(nullptr);
        StreamOutputFormat format;
        ASSERT_TRUE(decoder->configure(videoTrack(2, &sink), format));
        enqueueAll(decoder, messages, true);
        ASSERT_EQ(takePictures(decoder, pictures).size(), pictures);
        ASSERT_TRUE(decoder->waitForDecoders(5000));
        long before = test::voluntarySwitches("Video decode thread");
        ASSERT_GE(before, 0);
        for (int i = 0; i < kSignals; ++i) {
            VideoFrameRecord none;
            decoder->releaseFrame(none);
            EXPECT_TRUE(decoder->waitForDecoders(5000));
        }
        EXPECT_LE(test::voluntarySwitches("Video decode thread") - before, 1);
        decoder->release();
        decoder = nullptr;
    }
    SCOPED_TRACE("sound packets while the blocks are full");
    std::vector<std::unique_ptr<MediaMessage>> messages = test::readFlvMessages(mp3);
    std::vector<std::unique_ptr<MediaMessage>> more = test::readFlvMessages(mp3);
    uint8_t header = soundHeader(messages);
    decoder = StreamDecoder::create(nullptr);
    StreamTrackInfo t = withSound(videoTrack(kNoTrackCodec, &sink), header);
    StreamOutputFormat format;
    ASSERT_TRUE(decoder->configure(t, format));
    // A second of 22050 Hz mono is more than the ten blocks hold.
    enqueueAll(decoder, messages, false);
    ASSERT_TRUE(decoder->waitForDecoders(5000));
    long before = test::voluntarySwitches("Audio decode thread");
    ASSERT_GE(before, 0);
    int sent = 0;
    for (auto& m : more) {
        if (!m || !m->isAudio() || m->length() < 2 || sent == kSignals)
            continue;
        auto copy = std::make_unique<MediaMessage>(kMessageAudio);
        copy->append(m->payload(), m->length());
        copy->setTimestamp(m->timestamp() + 2000);
        ASSERT_TRUE(decoder->enqueue(DecoderCommand::fromMessage(std::move(copy))));
        EXPECT_TRUE(decoder->waitForDecoders(5000));
        ++sent;
    }
    ASSERT_GT(sent, 20);
    EXPECT_LE(test::voluntarySwitches("Audio decode thread") - before, 1);
    decoder->endOfStream();
    // Reading makes room: the sound of both seconds comes, in time order.
    std::vector<int64_t> stamps;
    std::vector<uint8_t> got = readPcm(decoder, sink, 2 * 22050 * 2, &stamps);
    EXPECT_GE(got.size(), size_t(2 * 22050 * 2 * 9 / 10));
    for (size_t i = 1; i < stamps.size(); ++i)
        EXPECT_GE(stamps[i], stamps[i - 1]) << i;
}

// A G.711 packet of 160 bytes (20 ms at 8 kHz) comes out as 220 frames at
// 11025 Hz.
TEST_F(StreamDecoderTest, VoiceRateSoundComesOutAt11025) {
    decoder = StreamDecoder::create(nullptr);
    StreamTrackInfo t = withSound(videoTrack(kNoTrackCodec, &sink), 0x72);  // A-law, 16-bit, mono
    StreamOutputFormat format;
    ASSERT_TRUE(decoder->configure(t, format));
    EXPECT_EQ(format.sampleRate, 11025);
    EXPECT_EQ(format.channels, 1);
    auto m = std::make_unique<MediaMessage>(kMessageAudio);
    std::vector<uint8_t> packet(161, 0xd5);
    packet[0] = 0x72;
    m->append(packet.data(), packet.size());
    m->setTimestamp(40);
    ASSERT_TRUE(decoder->enqueue(DecoderCommand::fromMessage(std::move(m))));
    decoder->endOfStream();
    ASSERT_TRUE(sink.waitDry(kCommandAudio));
    std::vector<int64_t> stamps;
    std::vector<uint8_t> got = readPcm(decoder, sink, 220 * 2, &stamps);
    EXPECT_EQ(got.size(), 220u * 2);
    ASSERT_FALSE(stamps.empty());
    EXPECT_EQ(stamps.front(), 40);
    // The packet drained: nothing more comes.
    uint8_t more[100];
    AudioReadRequest r;
    r.destination = more;
    r.wantedBytes = sizeof more;
    EXPECT_FALSE(decoder->readAudio(r));
}

std::unique_ptr<MediaMessage> sparkKey(uint32_t ms);

// The sound stage alone: a request smaller than the decoded packet is
// served over several reads, each stamped with the time of its own first
// frame.
TEST_F(StreamDecoderTest, APacketReadInPiecesCarriesTheTimeOfEachPiece) {
    StreamAudioDecoder stage;
    StreamOutputFormat format;
    ASSERT_TRUE(stage.configure(0x72, format));
    auto m = std::make_unique<MediaMessage>(kMessageAudio);
    std::vector<uint8_t> packet(161, 0xd5);
    packet[0] = 0x72;
    m->append(packet.data(), packet.size());
    m->setTimestamp(40);
    DecoderCommand* c = DecoderCommand::fromMessage(std::move(m));
    ASSERT_TRUE(stage.queue(c));
    DecoderCommand* second = DecoderCommand::fromMessage(sparkKey(60));
    EXPECT_FALSE(stage.queue(second));  // one at a time
    second->release();
    std::vector<int64_t> stamps;
    int32_t total = 0;
    uint8_t piece[100];
    for (;;) {
        AudioReadRequest r;
        r.destination = piece;
        r.wantedBytes = sizeof piece;
        if (!stage.readSamples(r))
            break;
        stamps.push_back(r.timestampMs);
        total += r.producedBytes;
    }
    EXPECT_EQ(total, 440);
    // 50 frames a read at 11025 Hz: 4.5 ms apart.
    EXPECT_EQ(stamps, (std::vector<int64_t>{40, 44, 49, 53, 58}));
    EXPECT_FALSE(stage.busy());
}

// The sound before an MP4 track's presentation (the message's leading
// skip) is decoded and not handed out: what comes out starts with the
// frame at the skip, stamped with the message's time.
TEST_F(StreamDecoderTest, TheLeadingSkipOfAMessageIsNotHandedOut) {
    StreamAudioDecoder stage;
    StreamOutputFormat format;
    // PCM little-endian, 11025 Hz, 16-bit, mono.
    ASSERT_TRUE(stage.configure(0x36, format));
    ASSERT_EQ(format.sampleRate, 11025);
    auto m = std::make_unique<MediaMessage>(kMessageAudio);
    std::vector<uint8_t> packet(1 + 551 * 2);
    packet[0] = 0x36;
    for (int32_t i = 0; i < 551; ++i) {
        packet[size_t(1 + 2 * i)] = uint8_t(i & 0xff);
        packet[size_t(2 + 2 * i)] = uint8_t(i >> 8);
    }
    m->append(packet.data(), packet.size());
    m->setTimestamp(500);
    // 10 ms: 441 frames at 44.1 kHz, 110 at 11025 Hz.
    m->setLeadingSkipUs(10000);
    ASSERT_TRUE(stage.queue(DecoderCommand::fromMessage(std::move(m))));
    std::vector<int16_t> got;
    int64_t first = -1;
    for (;;) {
        uint8_t piece[256];
        AudioReadRequest r;
        r.destination = piece;
        r.wantedBytes = sizeof piece;
        if (!stage.readSamples(r))
            break;
        if (first < 0)
            first = r.timestampMs;
        for (int32_t i = 0; i + 1 < r.producedBytes; i += 2)
            got.push_back(int16_t(piece[i] | (piece[i + 1] << 8)));
    }
    ASSERT_EQ(got.size(), 551u - 110u);
    EXPECT_EQ(got.front(), 110);
    EXPECT_EQ(got.back(), 550);
    EXPECT_EQ(first, 500);
}

std::unique_ptr<MediaMessage> sparkKey(uint32_t ms) {
    auto m = std::make_unique<MediaMessage>(kMessageVideo);
    uint8_t b[2] = {0x12, 0};
    m->append(b, 2);
    m->setTimestamp(ms);
    return m;
}

TEST_F(StreamDecoderTest, AFullQueueRefusesButTakesAPictureAlreadyDue) {
    decoder = StreamDecoder::create(nullptr);
    StreamTrackInfo t = videoTrack(2, &sink);
    t.queueLimitMs = 100;
    StreamOutputFormat format;
    ASSERT_TRUE(decoder->configure(t, format));
    // Stop the threads so that nothing is taken off the queue meanwhile.
    decoder->stop(0);
    ASSERT_TRUE(decoder->enqueue(DecoderCommand::fromMessage(sparkKey(1000))));
    ASSERT_TRUE(decoder->enqueue(DecoderCommand::fromMessage(sparkKey(1100))));
    DecoderCommand* late = DecoderCommand::fromMessage(sparkKey(1200));
    EXPECT_FALSE(decoder->enqueue(late));  // spans 100 ms: full; the caller keeps it
    EXPECT_EQ(late->refCount(), 1);
    late->release();
    // A picture whose time came is taken whatever the queue holds.
    VideoFrameRecord none;
    EXPECT_FALSE(decoder->getFrame(1500, none, StreamDecoder::FrameTake::Due));
    EXPECT_TRUE(decoder->enqueue(DecoderCommand::fromMessage(sparkKey(1400))));
    StreamDecoderStatistics stats;
    decoder->statistics(stats);
    EXPECT_EQ(stats.videoQueueBytes, 6u);
    // Sound over its limit is refused alike; with no limit all is taken.
    decoder->setQueueLimit(0);
    for (uint32_t ms = 0; ms < 5000; ms += 500)
        EXPECT_TRUE(decoder->enqueue(DecoderCommand::fromMessage(sparkKey(ms))));
}

TEST_F(StreamDecoderTest, ARestartKeepsTheFormatChangeAndShowsFromItsTime) {
    std::string path = test::ffmpegFixture("stage_screen.flv", "-f lavfi -i testsrc2=size=128x80:rate=10 -frames:v 6 "
                                                               "-g 3 -an -c:v flashsv");
    ASSERT_FALSE(path.empty());
    std::string raw = test::commandOutput("ffmpeg -nostdin -loglevel error -i '" + path + "' -f rawvideo -pix_fmt bgra -");
    ASSERT_EQ(raw.size(), size_t(128) * 80 * 4 * 6);
    decoder = StreamDecoder::create(nullptr);
    StreamOutputFormat format;
    ASSERT_TRUE(decoder->configure(videoTrack(2, &sink), format));
    decoder->stop(0);
    EXPECT_EQ(threadsNamed("Video decode thread", 0), 0);
    // Before the seek: Sorenson pictures the seek drops, then a change to
    // Screen Video that it keeps.
    for (uint32_t ms = 0; ms < 400; ms += 100)
        ASSERT_TRUE(decoder->enqueue(DecoderCommand::fromMessage(sparkKey(ms))));
    ASSERT_TRUE(decoder->enqueue(DecoderCommand::formatChange(kCommandVideoFormat, 0, 0x03)));
    decoder->restartAt(200);
    EXPECT_EQ(threadsNamed("Video decode thread", 1), 1);
    // The stop let the sound stage go: the restart brings back the pictures.
    EXPECT_EQ(threadsNamed("Audio decode thread", 0), 0);
    // The file from its start: pictures before 200 ms are decoded (the
    // later ones need them) but not shown.
    std::vector<std::unique_ptr<MediaMessage>> messages = test::readFlvMessages(path);
    enqueueAll(decoder, messages, true);
    decoder->endOfStream();
    std::vector<Picture> got = takePictures(decoder, 4);
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].time, int32_t(200 + 100 * i));
        ASSERT_EQ(got[i].bgra.size(), size_t(128) * 80 * 4);
        EXPECT_EQ(std::memcmp(got[i].bgra.data(), raw.data() + (i + 2) * 128 * 80 * 4, 128 * 80 * 4), 0) << i;
    }
    std::string description;
    EXPECT_FALSE(decoder->describeVideoDecoder(description));  // Screen Video tells none
    EXPECT_TRUE(sink.waitDry(kCommandVideo));
    VideoFrameRecord more;
    EXPECT_FALSE(decoder->getFrame(StreamDecoder::kNoClock, more, StreamDecoder::FrameTake::Next));
}

// One pipeline for both tracks: the sound's track restarts (a pause takes
// its sound back) and ends (before it changes format) alone; the pictures'
// track decodes on through both, H.264 with the frames its codec holds for
// reordering, and every picture is FFmpeg's, in presentation order. Only
// the end of the pictures' own track drains them.
TEST_F(StreamDecoderTest, TheSoundsTrackRestartsAndEndsAloneThePicturesDecodeOn) {
    std::string path = test::ffmpegFixture("stage_h264_mp3.flv",
                                           "-f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine=frequency=440:"
                                           "sample_rate=22050 -t 1 -c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p "
                                           "-c:a libmp3lame -ar 22050 -ac 1 -f flv");
    ASSERT_FALSE(path.empty());
    std::vector<OraclePicture> want = ffmpegPictures(path, 96, 64);
    ASSERT_EQ(want.size(), 25u);
    std::vector<std::unique_ptr<MediaMessage>> messages = test::readFlvMessages(path);
    uint8_t header = soundHeader(messages);
    ASSERT_EQ(header >> 4, 2);
    decoder = StreamDecoder::create(nullptr);
    StreamTrackInfo t = withSound(videoTrack(7, &sink), header);
    StreamOutputFormat format;
    ASSERT_TRUE(decoder->configure(t, format));
    EXPECT_EQ(threadsNamed("Audio decode thread", 1), 1);
    EXPECT_EQ(threadsNamed("Video decode thread", 1), 1);
    std::vector<std::unique_ptr<MediaMessage>> pictures;
    for (auto& m : messages)
        if (m && m->isVideo())
            pictures.push_back(std::move(m));
    ASSERT_GE(pictures.size(), 25u);
    size_t half = pictures.size() / 2;
    for (size_t i = 0; i < half; ++i)
        ASSERT_TRUE(decoder->enqueue(DecoderCommand::fromMessage(std::move(pictures[i]))));
    enqueueAll(decoder, messages, false);
    // The first half's pictures but those its codec holds for reordering
    // (two B-frames at most) are taken: its queue is empty when the sound
    // goes back and ends.
    std::vector<Picture> got = takePictures(decoder, half - 3);
    ASSERT_EQ(got.size(), half - 3);
    decoder->restartTrack(kCommandAudio, 0);
    decoder->endOfTrack(kCommandAudio);
    EXPECT_TRUE(sink.waitDry(kCommandAudio));
    EXPECT_TRUE(decoder->waitForDecoders(20000));
    {
        std::lock_guard<std::mutex> hold(sink.lock);
        EXPECT_EQ(sink.dry.count(kCommandVideo), 0u) << "the sound's end ended the pictures";
    }
    for (size_t i = half; i < pictures.size(); ++i)
        ASSERT_TRUE(decoder->enqueue(DecoderCommand::fromMessage(std::move(pictures[i]))));
    decoder->endOfTrack(kCommandVideo);
    std::vector<Picture> rest = takePictures(decoder, want.size() - got.size());
    got.insert(got.end(), rest.begin(), rest.end());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_GE(psnr(got[i], want[i]), 40.0) << i;
    EXPECT_TRUE(sink.waitDry(kCommandVideo));
}

// A change to the codec already playing goes to the stage, which decodes
// on: the inter frames after it are still FFmpeg's pictures.
TEST_F(StreamDecoderTest, AChangeToTheSameCodecKeepsTheStage) {
    std::string path = test::ffmpegFixture("stage_spark.flv", "-f lavfi -i testsrc2=size=176x144:rate=15 -t 1.5 -g 9 "
                                                              "-qscale:v 4 -an -c:v flv");
    ASSERT_FALSE(path.empty());
    std::vector<OraclePicture> want = ffmpegPictures(path, 176, 144);
    std::vector<std::unique_ptr<MediaMessage>> messages = test::readFlvMessages(path);
    decoder = StreamDecoder::create(nullptr);
    StreamOutputFormat format;
    ASSERT_TRUE(decoder->configure(videoTrack(2, &sink), format));
    size_t n = 0;
    for (auto& m : messages) {
        if (!m->isVideo())
            continue;
        if (n == 4) {  // between two inter frames
            ASSERT_TRUE(decoder->enqueue(DecoderCommand::formatChange(kCommandVideoFormat, int32_t(m->timestamp()), 0x02)));
        }
        ASSERT_TRUE(decoder->enqueue(DecoderCommand::fromMessage(std::move(m))));
        ++n;
    }
    std::vector<Picture> got = takePictures(decoder, n);
    ASSERT_EQ(got.size(), n);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_GE(psnr(got[i], want[i]), 30.0) << i;
}

// A hostile stream whose pictures change to a codec no stage decodes: the
// listener hears error 3 once, every later picture goes at once (the
// queue holds none however many come, nothing takes them from it), and
// the sound plays on to its end as FFmpeg decodes it (all its samples).
TEST_F(StreamDecoderTest, PicturesOfALostStageGoTheSoundPlaysOn) {
    std::string path = test::ffmpegFixture("stage_spark_mp3.flv",
                                           "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:"
                                           "sample_rate=22050 -t 1 -c:v flv -g 8 -c:a libmp3lame -ar 22050 -ac 1 -f flv");
    ASSERT_FALSE(path.empty());
    std::vector<std::unique_ptr<MediaMessage>> messages = test::readFlvMessages(path);
    uint8_t header = soundHeader(messages);
    ASSERT_EQ(header >> 4, 2);
    decoder = StreamDecoder::create(nullptr);
    StreamTrackInfo t = withSound(videoTrack(2, &sink), header);
    StreamOutputFormat format;
    ASSERT_TRUE(decoder->configure(t, format));
    std::vector<std::unique_ptr<MediaMessage>> pictures;
    for (auto& m : messages)
        if (m && m->isVideo())
            pictures.push_back(std::move(m));
    ASSERT_GE(pictures.size(), 8u);
    for (size_t i = 0; i < 4; ++i)
        ASSERT_TRUE(decoder->enqueue(DecoderCommand::fromMessage(pictures[i]->clone())));
    ASSERT_TRUE(decoder->enqueue(DecoderCommand::formatChange(kCommandVideoFormat, int32_t(pictures[4]->timestamp()), 0x09)));
    // The pictures before the change are shown; the change finds no stage.
    EXPECT_EQ(takePictures(decoder, 4).size(), 4u);
    ASSERT_TRUE(sink.waitError());
    for (int32_t round = 0; round < 200; ++round)
        for (size_t i = 4; i < pictures.size(); ++i) {
            ASSERT_TRUE(decoder->enqueue(DecoderCommand::fromMessage(pictures[i]->clone())));
            StreamDecoderStatistics stats;
            decoder->statistics(stats);
            ASSERT_EQ(stats.videoQueueBytes, 0u) << "round " << round;
        }
    {
        std::lock_guard<std::mutex> hold(sink.lock);
        EXPECT_EQ(sink.errors, std::vector<int32_t>{3});
    }
    enqueueAll(decoder, messages, false);
    decoder->endOfTrack(kCommandAudio);
    std::string pcm = test::commandOutput("ffmpeg -nostdin -loglevel error -i '" + path + "' -vn -f s16le -ac 1 -");
    ASSERT_FALSE(pcm.empty());
    // Read as the sound output reads (the PCM blocks are few) until the
    // sound drained and nothing more comes.
    std::vector<uint8_t> got;
    auto until = Clock::now() + kPatience;
    while (Clock::now() < until) {
        uint8_t chunk[4096];
        AudioReadRequest r;
        r.destination = chunk;
        r.wantedBytes = sizeof chunk;
        if (decoder->readAudio(r) && r.producedBytes > 0) {
            got.insert(got.end(), chunk, chunk + r.producedBytes);
            continue;
        }
        {
            std::lock_guard<std::mutex> hold(sink.lock);
            if (sink.dry.count(kCommandAudio))
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // All of it but the decoder's delay (one MP3 frame, 1152 samples,
    // that FFmpeg trims and our decoder leaves out).
    EXPECT_GE(got.size() + 2 * 1152, pcm.size());
    EXPECT_LE(got.size(), pcm.size() + 2 * 1152);
}

// The frame queue holds one picture and the stage one more: a codec change
// that the stage reaches while both are full waits until they are taken,
// so that the last picture before the change is shown too. The pictures
// are taken only once the stage has decoded all it could, which is when a
// change that does not wait loses the picture the stage holds.
TEST_F(StreamDecoderTest, ACodecChangeWaitsForThePicturesBeforeIt) {
    std::string path = test::ffmpegFixture("stage_spark_mp3.flv",
                                           "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:"
                                           "sample_rate=22050 -t 1 -c:v flv -g 8 -c:a libmp3lame -ar 22050 -ac 1 -f flv");
    ASSERT_FALSE(path.empty());
    std::vector<std::unique_ptr<MediaMessage>> pictures;
    for (auto& m : test::readFlvMessages(path))
        if (m && m->isVideo())
            pictures.push_back(std::move(m));
    ASSERT_GE(pictures.size(), 5u);
    decoder = StreamDecoder::create(nullptr);
    StreamTrackInfo t = videoTrack(2, &sink);
    StreamOutputFormat format;
    ASSERT_TRUE(decoder->configure(t, format));
    for (size_t i = 0; i < 4; ++i)
        ASSERT_TRUE(decoder->enqueue(DecoderCommand::fromMessage(pictures[i]->clone())));
    ASSERT_TRUE(decoder->enqueue(DecoderCommand::formatChange(kCommandVideoFormat, int32_t(pictures[4]->timestamp()), 0x09)));
    auto decoded = [&](uint32_t n) {
        auto until = Clock::now() + kPatience;
        StreamDecoderStatistics stats;
        do {
            decoder->statistics(stats);
            if (stats.decodedFrames >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (Clock::now() < until);
        return false;
    };
    std::vector<Picture> got;
    for (uint32_t n = 2; n <= 4; ++n) {
        ASSERT_TRUE(decoded(n)) << n;
        if (n < 4)
            for (Picture& p : takePictures(decoder, 1))
                got.push_back(std::move(p));
    }
    // The stage has reached the change with a picture in the queue and
    // one in hand; give its thread time to act on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (Picture& p : takePictures(decoder, 2))
        got.push_back(std::move(p));
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].time, int32_t(pictures[i]->timestamp())) << i;
    ASSERT_TRUE(sink.waitError());
}

// Sound for a track that has none (or none a decoder takes) goes, and the
// sound thread rests.
TEST_F(StreamDecoderTest, SoundNoDecoderTakesIsDropped) {
    auto* d = static_cast<StreamDecoderPipeline*>(StreamDecoder::create(nullptr));
    decoder = d;
    StreamOutputFormat format;
    ASSERT_TRUE(d->configure(videoTrack(2, &sink), format));
    for (uint32_t ms = 0; ms < 200; ms += 20) {
        auto m = std::make_unique<MediaMessage>(kMessageAudio);
        uint8_t b[3] = {0x72, 0xd5, 0xd5};
        m->append(b, sizeof b);
        m->setTimestamp(ms);
        ASSERT_TRUE(d->enqueue(DecoderCommand::fromMessage(std::move(m))));
    }
    EXPECT_TRUE(d->waitForDecoders(5000));
    StreamDecoderStatistics stats;
    d->statistics(stats);
    EXPECT_EQ(stats.audioQueueBytes, 0u);
    uint8_t pcm[64];
    AudioReadRequest r;
    r.destination = pcm;
    r.wantedBytes = sizeof pcm;
    EXPECT_FALSE(d->readAudio(r));
}

// Video that comes after the sound: the pictures' thread starts then.
TEST_F(StreamDecoderTest, VideoThatComesLateStartsItsThread) {
    decoder = StreamDecoder::create(nullptr);
    StreamTrackInfo t = withSound(videoTrack(kNoTrackCodec, &sink), 0x72);
    StreamOutputFormat format;
    ASSERT_TRUE(decoder->configure(t, format));
    EXPECT_EQ(threadsNamed("Video decode thread", 0), 0);
    StreamTrackInfo aac = t;
    aac.videoCodec = 2;
    aac.audioCodec = 160;
    EXPECT_FALSE(decoder->setVideoTrack(aac));
    EXPECT_EQ(threadsNamed("Video decode thread", 0), 0);
    StreamTrackInfo late = t;
    late.videoCodec = 2;
    EXPECT_TRUE(decoder->setVideoTrack(late));
    EXPECT_EQ(threadsNamed("Video decode thread", 1), 1);
    EXPECT_EQ(threadsNamed("Audio decode thread", 1), 1);
    std::string description;
    EXPECT_TRUE(decoder->describeVideoDecoder(description));
    EXPECT_EQ(description, "Software,Sorenson,Sorenson,,");
}

TEST_F(StreamDecoderTest, PlatformTracksAndUnknownCodecsAreRefused) {
    decoder = StreamDecoder::create(nullptr);
    StreamOutputFormat format;
    StreamTrackInfo platform = videoTrack(2, &sink);
    platform.mode = 1;
    EXPECT_FALSE(decoder->configure(platform, format));
    EXPECT_FALSE(decoder->configure(videoTrack(9, &sink), format));
    // H.264 with the platform's decoder refused: no stage takes it.
    StreamTrackInfo avc = videoTrack(7, &sink);
    avc.skipPlatformAvc = true;
    EXPECT_FALSE(decoder->configure(avc, format));
    StreamCapabilities c;
    EXPECT_TRUE(decoder->capabilities(c));
    EXPECT_EQ(c.video, (std::vector<int32_t>{4, 5, 2, kNoTrackCodec, 3, 6, 7}));
    EXPECT_EQ(c.audio.size(), 13u);
    EXPECT_EQ(c.audio.front(), 32);
    EXPECT_EQ(c.flags, 2u);
    c.audioCapacity = 2;
    decoder->capabilities(c);
    EXPECT_EQ(c.audio, (std::vector<int32_t>{32, 224}));

    NullStreamDecoder* null = new NullStreamDecoder();
    EXPECT_FALSE(null->configure(videoTrack(2, &sink), format));
    DecoderCommand* command = DecoderCommand::fromMessage(sparkKey(0));
    command->addRef();
    EXPECT_TRUE(null->enqueue(command));  // taken and let go at once
    EXPECT_EQ(command->refCount(), 1);
    command->release();
    null->release();
}

}  // namespace
}  // namespace tuvo
