// The pipeline's queues without its threads: the command queue's skip to
// the key frame of a time and its clear that keeps a format change; the
// PCM blocks' timestamps, silences and format changes; the decoded-frame
// queue's midpoint rule and dropped pictures; the pool of YUV images.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/display/VideoDecoder.h"
#include "player/media/MediaMessage.h"
#include "player/net/netstream/DecoderCommand.h"
#include "player/net/netstream/decoder/DecodedFrameQueue.h"
#include "player/net/netstream/decoder/DecoderCommandQueue.h"
#include "player/net/netstream/decoder/PcmBlockBuffer.h"
#include "player/net/netstream/decoder/StreamVideoOutput.h"
#include "player/net/netstream/decoder/YuvFrameImage.h"

namespace tuvo {
namespace {

// A Sorenson picture command: 'k' key, 'i' inter, 'h' a sequence header
// (an H.264 one).
DecoderCommand* video(char kind, uint32_t ms) {
    auto m = std::make_unique<MediaMessage>(kMessageVideo);
    uint8_t bytes[6] = {0x22, 0, 0, 0, 0, 0};
    if (kind == 'k')
        bytes[0] = 0x12;
    if (kind == 'h')
        bytes[0] = 0x17;  // key frame, H.264, packet type 0: a header
    m->append(bytes, kind == 'h' ? 5 : 2);
    m->setTimestamp(ms);
    DecoderCommand* c = DecoderCommand::fromMessage(std::move(m));
    return c;
}

TEST(DecoderCommandQueue, PopFromSkipsToTheKeyFrameOfTheTime) {
    struct Case {
        const char* name;
        int64_t time;
        int32_t handed;
        uint32_t dropped;
    } cases[] = {
        {"inside the second group: its key frame", 250, 200, 2},
        {"at a key frame: that key frame", 200, 200, 2},
        {"before the first: the head", -5, 0, 0},
        {"past the end: the last group's key frame", 900, 400, 4},
        {"between two inter frames: the group's key frame", 120, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderCommandQueue q;
        // k0 i100 k200 i300 k400 i500
        for (int i = 0; i < 6; ++i)
            q.push(video(i % 2 ? 'i' : 'k', uint32_t(i * 100)));
        uint32_t dropped = 0;
        DecoderCommand* got = q.popFrom(c.time, dropped);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->timestamp(), c.handed);
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(q.size(), 6u - 1 - c.dropped);
        got->release();
    }
}

TEST(DecoderCommandQueue, PopFromStopsAtAHeader) {
    DecoderCommandQueue q;
    q.push(video('k', 0));
    q.push(video('i', 100));
    q.push(video('h', 150));
    q.push(video('i', 200));
    uint32_t dropped = 0;
    DecoderCommand* got = q.popFrom(300, dropped);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->timestamp(), 150);
    EXPECT_EQ(got->frameKind(), kFrameHeader);
    EXPECT_EQ(dropped, 2u);
    got->release();
}

TEST(DecoderCommandQueue, ClearKeepsTheNewestFormatChangeAndCountsBytes) {
    for (auto what : {DecoderCommandQueue::Clear::All, DecoderCommandQueue::Clear::KeepFormatChange}) {
        bool keep = what == DecoderCommandQueue::Clear::KeepFormatChange;
        DecoderCommandQueue q;
        q.push(DecoderCommand::formatChange(kCommandVideoFormat, 0, 0x04));
        q.push(video('k', 0));
        q.push(DecoderCommand::formatChange(kCommandVideoFormat, 100, 0x02));
        q.push(video('k', 100));
        q.push(video('i', 200));
        EXPECT_EQ(q.totalBytes(), 8u);
        EXPECT_EQ(q.duration(), 200);
        q.clear(what);
        if (!keep) {
            EXPECT_TRUE(q.empty());
            EXPECT_EQ(q.totalBytes(), 0u);
            continue;
        }
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q.totalBytes(), 1u);
        DecoderCommand* c = q.pop();
        EXPECT_EQ(c->type(), uint32_t(kCommandVideoFormat));
        EXPECT_EQ(c->timestamp(), 100);
        c->release();
    }
}

TEST(PcmBlockBuffer, BytesCarryTheTimeOfTheirBlockAndSilenceFillsTheGap) {
    PcmBlockBuffer b(nullptr, 4096, 10);
    // 44.1 kHz stereo 16-bit: 176400 bytes a second, 176.4 a ms.
    uint8_t* at = nullptr;
    ASSERT_EQ(b.beginWrite(&at), 4096);
    std::memset(at, 1, 1764);
    b.commitData(1000, 1764);  // 10 ms from 1000
    ASSERT_TRUE(b.commitSilence(1010));
    ASSERT_GT(b.beginWrite(&at), 0);
    std::memset(at, 2, 1764);
    b.commitData(1030, 1764);
    std::vector<uint8_t> out(1764 / 2);
    int64_t ts = 0;
    EXPECT_EQ(b.read(out.data(), 882, &ts), 882);
    EXPECT_EQ(ts, 1000);
    EXPECT_EQ(b.read(out.data(), 882, &ts), 882);
    EXPECT_EQ(ts, 1005);  // half way through the block
    // The silence: 20 ms of zero bytes, then the next block.
    std::vector<uint8_t> gap(3528 + 100);
    EXPECT_EQ(b.read(gap.data(), int32_t(gap.size()), &ts), int32_t(gap.size()));
    EXPECT_EQ(ts, 1010);
    EXPECT_EQ(gap[0], 0);
    EXPECT_EQ(gap[3527], 0);
    EXPECT_EQ(gap[3528], 2);
    // The rest of that block.
    EXPECT_EQ(b.read(gap.data(), 1664, &ts), 1664);
    // A silence with nothing after it goes on for ever, unless the reader
    // waits for the sound that ends it.
    ASSERT_TRUE(b.commitSilence(5000));
    EXPECT_EQ(b.read(gap.data(), int32_t(gap.size()), &ts, true), 0);
    EXPECT_EQ(ts, -1);
    int32_t n = b.read(gap.data(), int32_t(gap.size()), &ts);
    EXPECT_GT(n, 0);
    ASSERT_GT(b.beginWrite(&at), 0);
    std::memset(at, 3, 1764);
    b.commitData(5100, 1764);
    // Once it is there, the rest of the silence and then the sound.
    std::vector<uint8_t> rest(20000);
    n = b.read(rest.data(), int32_t(rest.size()), &ts, true);
    ASSERT_GT(n, 1764);
    EXPECT_EQ(rest[size_t(n - 1764)], 3);
    EXPECT_EQ(rest[size_t(n - 1765)], 0);
}

struct FormatSink : DecoderListener {
    std::vector<std::string> told;
    void reportAudioFormat(int64_t ms, int32_t rate, int32_t channels, int32_t size) override {
        told.push_back(std::to_string(ms) + ":" + std::to_string(rate) + "/" + std::to_string(channels) + "/" +
                       std::to_string(size));
    }
};

TEST(PcmBlockBuffer, AFormatChangeIsToldAndSetsTheByteRate) {
    FormatSink sink;
    PcmBlockBuffer b(&sink, 4096, 10);
    ASSERT_TRUE(b.commitFormat(0, 11025, 1, 2));
    uint8_t* at = nullptr;
    ASSERT_GT(b.beginWrite(&at), 0);
    b.commitData(0, 4000);  // 181 ms at 22050 bytes a second
    std::vector<uint8_t> out(4096);
    int64_t ts = -2;
    // The format change produces nothing in its read.
    EXPECT_EQ(b.read(out.data(), 4096, &ts), 0);
    EXPECT_EQ(sink.told, (std::vector<std::string>{"0:11025/1/2"}));
    EXPECT_EQ(b.bytesPerSecond(), 22050);
    EXPECT_EQ(b.read(out.data(), 2205, &ts), 2205);
    EXPECT_EQ(ts, 0);
    EXPECT_EQ(b.read(out.data(), 2205, &ts), 1795);
    EXPECT_EQ(ts, 100);
    // A reset keeps the newest format change as the first block.
    ASSERT_TRUE(b.commitFormat(500, 44100, 2, 2));
    ASSERT_GT(b.beginWrite(&at), 0);
    b.commitData(500, 400);
    b.reset();
    EXPECT_EQ(b.read(out.data(), 4096, &ts), 0);
    EXPECT_EQ(sink.told.back(), "500:44100/2/2");
    EXPECT_EQ(b.read(out.data(), 4096, &ts), 0);
}

TEST(PcmBlockBuffer, TheLastFreeBlockStaysBackForAFormatChange) {
    PcmBlockBuffer b(nullptr, 100, 3);
    uint8_t* at = nullptr;
    ASSERT_EQ(b.beginWrite(&at), 100);
    b.commitData(0, 100);
    ASSERT_EQ(b.beginWrite(&at), 100);
    b.commitData(1, 100);
    EXPECT_EQ(b.beginWrite(&at), 0);
    EXPECT_TRUE(b.hasFreeBlock());
    EXPECT_TRUE(b.commitFormat(2, 8000, 1, 1));
    EXPECT_FALSE(b.hasFreeBlock());
}

TEST(DecodedFrameQueue, APictureShowsFromTheMidpointAndLateOnesAreDropped) {
    std::vector<int32_t> givenBack;
    DecodedFrameQueue q([&](VideoFrameRecord& r) { givenBack.push_back(r.time); }, 2);
    VideoFrameRecord a;
    a.time = 100;
    ASSERT_TRUE(q.insert(a, 0));
    VideoFrameRecord out;
    // The last shown is 0: the picture at 100 shows from 50 on.
    EXPECT_FALSE(q.take(49, out, false));
    EXPECT_TRUE(q.take(50, out, false));
    EXPECT_EQ(out.time, 100);
    VideoFrameRecord b, c;
    b.time = 200;
    c.time = 300;
    ASSERT_TRUE(q.insert(c, 0));
    ASSERT_TRUE(q.insert(b, 0));  // kept in time order
    EXPECT_FALSE(q.insert(a, 0));  // full
    // At 310 both are due: the older goes back unshown.
    EXPECT_TRUE(q.take(310, out, false));
    EXPECT_EQ(out.time, 300);
    EXPECT_EQ(givenBack, std::vector<int32_t>{200});
    EXPECT_EQ(q.dropped(), 1u);
    // Forced: the next whatever its time.
    VideoFrameRecord d;
    d.time = 5000;
    ASSERT_TRUE(q.insert(d, 0));
    EXPECT_TRUE(q.take(400, out, true));
    EXPECT_EQ(out.time, 5000);
}

TEST(StreamVideoOutput, AGivenBackImageIsTheNextTaken) {
    StreamVideoOutput output;
    YuvFrameImage* first = output.acquireFrameImage();
    ASSERT_TRUE(first);
    output.recycleFrameImage(first);
    EXPECT_EQ(output.acquireFrameImage(), first);
    YuvFrameImage* second = output.acquireFrameImage();
    EXPECT_NE(second, first);
    VideoFrameRecord r;
    r.image = second;
    output.releaseRecord(r);
    EXPECT_FALSE(r.holdsFrame());
    EXPECT_EQ(output.pooledImages(), 1u);
    delete first;
    // Nothing but H.264 with no sound bound to it is the platform's.
    for (int32_t codec : {2, 3, 4, 5, 6})
        EXPECT_FALSE(output.platformDecoder(codec, kNoTrackCodec)) << codec;
    EXPECT_FALSE(output.platformDecoder(7, 160));
}

// The platform's decoders alone: H.264 (FFmpeg's, where it is installed),
// none for the codecs only the player's own decoders serve.
TEST(StreamVideoOutput, TheLayerAndProbedDecodersAreThePlatformsOwn) {
    StreamVideoOutput output;
    for (int32_t codec : {-1, 2, 3, 4, 5, 6, 8, 16})
        EXPECT_FALSE(output.probeDecoder(codec)) << codec;
    EXPECT_FALSE(output.handedOut());
    std::unique_ptr<VideoDecoder> probed = output.probeDecoder(7);
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->codecId(0), 7);
    EXPECT_TRUE(output.handedOut());
    std::unique_ptr<VideoDecoder> layer = StreamVideoOutput().layerDecoder();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->codecId(0), 7);
}

TEST(YuvFrameImage, CopiesEachPlaneAndKeepsItsBlockForTheSameLayout) {
    std::vector<uint8_t> y(16 * 5), u(8 * 3), v(8 * 3);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = uint8_t(i);
    for (size_t i = 0; i < u.size(); ++i) {
        u[i] = uint8_t(100 + i);
        v[i] = uint8_t(200 + i);
    }
    FramePlanes p;
    p.luma = y.data();
    p.cb = u.data();
    p.cr = v.data();
    YuvFrameImage image;
    ASSERT_TRUE(image.copyFrom(p, 16, 8, 0, 13, 5));
    const FramePlanes& got = image.planes();
    EXPECT_EQ(std::memcmp(got.luma, y.data(), y.size()), 0);
    EXPECT_EQ(std::memcmp(got.cb, u.data(), u.size()), 0);
    EXPECT_EQ(std::memcmp(got.cr, v.data(), v.size()), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(got.luma) % YuvFrameImage::kAlignment, 0u);
    EXPECT_EQ(image.planeCount(), 1);
    const uint8_t* block = got.luma;
    y[0] = 77;
    ASSERT_TRUE(image.copyFrom(p, 16, 8, 0, 13, 5));
    EXPECT_EQ(image.planes().luma, block);
    EXPECT_EQ(image.planes().luma[0], 77);
    EXPECT_EQ(image.useCount(), 3u);
    image.setColourSpace(-1, false);
    EXPECT_EQ(image.colourMatrix(), 0);
}

// A codec's held frame: read in place, given up when the image copies,
// holds another, is recycled or goes.
TEST(YuvFrameImage, AHeldPictureIsReadInPlaceUntilTheImageLetsItGo) {
    struct Probe final : HeldPicture {
        explicit Probe(int* gone) : gone_(gone) {}
        ~Probe() override { ++*gone_; }
        int* gone_;
    };
    std::vector<uint8_t> y(16 * 5, 1), u(8 * 3, 2), v(8 * 3, 3);
    int gone = 0;
    auto probe = [&] {
        auto p = std::make_unique<Probe>(&gone);
        p->planes.luma = y.data();
        p->planes.cb = u.data();
        p->planes.cr = v.data();
        p->lumaStride = 16;
        p->chromaStride = 8;
        return p;
    };
    YuvFrameImage image;
    ASSERT_TRUE(image.hold(probe(), 13, 5));
    EXPECT_EQ(image.planes().luma, y.data());
    EXPECT_EQ(image.planes().cr, v.data());
    EXPECT_EQ(image.lumaStride(), 16);
    EXPECT_EQ(image.width(), 13);
    EXPECT_TRUE(image.holdsPicture());
    EXPECT_EQ(gone, 0);
    ASSERT_TRUE(image.hold(probe(), 13, 5));
    EXPECT_EQ(gone, 1);
    // A copy into a block of its own (a different layout: the block is
    // made, not the held planes written over).
    FramePlanes p;
    p.luma = y.data();
    p.cb = u.data();
    p.cr = v.data();
    ASSERT_TRUE(image.copyFrom(p, 16, 8, 0, 13, 5));
    EXPECT_EQ(gone, 2);
    EXPECT_NE(image.planes().luma, y.data());
    EXPECT_FALSE(image.holdsPicture());
    // A picture too narrow for its strides is refused and let go.
    auto narrow = probe();
    narrow->lumaStride = 8;
    EXPECT_FALSE(image.hold(std::move(narrow), 13, 5));
    EXPECT_EQ(gone, 3);
    EXPECT_TRUE(image.empty());
    StreamVideoOutput output;
    YuvFrameImage* pooled = output.acquireFrameImage();
    ASSERT_TRUE(pooled->hold(probe(), 13, 5));
    output.recycleFrameImage(pooled);
    EXPECT_EQ(gone, 4);
    EXPECT_TRUE(pooled->empty());
    {
        YuvFrameImage last;
        ASSERT_TRUE(last.hold(probe(), 13, 5));
    }
    EXPECT_EQ(gone, 5);
}

}  // namespace
}  // namespace tuvo
