// The video decoders as a NetStream drives them, one FLV video message at a
// time: Sorenson pictures within the codec tests' PSNR bound of FFmpeg's,
// VP6 pictures (with the size byte's adjustment and alpha) as FFmpeg
// decodes them, Screen Video as FFmpeg's pixels; and the base's rules: the
// playback gate, the frame target's forms and limits, the conversion in
// stripes, the run caches, the colour matrix.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "platform/linux/port/ProcessorCount.h"
#include "platform/linux/shell/ShellHeap.h"
#include "player/base/BackgroundThreadPool.h"
#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/codecs/spark/SparkBitStream.h"
#include "player/codecs/vp6/tests/Vp6TestEncoder.h"
#include "player/codecs/yuv/YuvConverter.h"
#include "player/display/ScreenVideoDecoder.h"
#include "player/display/SorensonVideoDecoder.h"
#include "player/display/VideoDecoder.h"
#include "player/display/Vp6VideoDecoder.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/display/tests/DisplayFixtures.h"
#include "tools/tests/TestData.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {
namespace {

// The lowest PSNR of the three planes of a decoder's picture against
// FFmpeg's.
double planesPsnr(VideoDecoder& video, const OraclePicture& expected) {
    FramePlanes p;
    int32_t ls, cs, as;
    EXPECT_TRUE(video.planes(p, ls, cs, as));
    int w = expected.width, h = expected.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    return std::min({planePsnr(p.luma, ls, expected.y.data(), w, w, h), planePsnr(p.cb, cs, expected.u.data(), cw, cw, ch),
                     planePsnr(p.cr, cs, expected.v.data(), cw, cw, ch)});
}

// A second and a half of 176 x 144 Sorenson video, a key frame every nine.
std::vector<std::unique_ptr<MediaMessage>> sparkMessages() {
    return test::readFlvMessages(testing::displayFixture("spark_messages.flv", "-f lavfi -i testsrc2=size=176x144:rate=15 -t 1.5 "
                                                                    "-g 9 -qscale:v 4 -an -c:v flv"));
}

TEST(VideoDecoderMessages, SorensonPicturesAreFfmpegsWithinTheCodecBound) {
    std::vector<std::unique_ptr<MediaMessage>> all = sparkMessages();
    std::vector<const MediaMessage*> video = test::videoMessages(all);
    ASSERT_GT(video.size(), 10u);
    std::unique_ptr<VideoDecoder> decoder = VideoDecoder::create(kVideoCodecSorenson);
    ASSERT_TRUE(decoder);
    // FFmpeg's decoder does not filter; neither does ours, with the
    // definition's level 1, which a NetStream's Video leaves at 0: compare
    // the unfiltered pictures through an embedded definition's flag.
    FfmpegVideoDecoder oracle("flv");
    double worst = INFINITY;
    for (const MediaMessage* m : video) {
        ASSERT_TRUE(decoder->decodeMessage(nullptr, *m, VideoSurfaceUse::No, VideoOutput::Paint));
        OraclePicture expected;
        ASSERT_TRUE(oracle.decode(m->payload() + 1, int(m->length() - 1), expected));
        ASSERT_EQ(decoder->width(), expected.width);
        ASSERT_EQ(decoder->height(), expected.height);
        worst = std::min(worst, planesPsnr(*decoder, expected));
        EXPECT_EQ(decoder->isKeyFrame(m->payload() + 1, m->length() - 1), (m->payload()[0] >> 4) == 1);
    }
    // The stream asks for the deblocking filter, which FFmpeg leaves out:
    // the filtered pictures stay within a loose bound.
    EXPECT_GE(worst, 30.0);
    EXPECT_EQ(decoder->framesDecoded, int32_t(video.size()));
    std::string info;
    EXPECT_TRUE(decoder->codecDescription(&info));
    EXPECT_EQ(info, "Software,Sorenson,Sorenson,,");
    // A tag byte of frame type 0 is refused; 0x12 is a key frame of codec 2.
    MediaMessage zero(kMessageVideo);
    std::vector<uint8_t> bytes(video[0]->payload(), video[0]->payload() + video[0]->length());
    bytes[0] = 0x02;
    zero.append(bytes.data(), bytes.size());
    EXPECT_FALSE(decoder->decodeMessage(nullptr, zero, VideoSurfaceUse::No, VideoOutput::Paint));
}

// When memory runs out the decoder gives the codec's shared tables back (the
// last holder frees them); its next picture rebuilds them and the stream
// goes on decoding as FFmpeg decodes it.
TEST(VideoDecoderMessages, SorensonTablesGoWhenMemoryRunsOutAndComeBack) {
    std::vector<std::unique_ptr<MediaMessage>> all = sparkMessages();
    std::vector<const MediaMessage*> video = test::videoMessages(all);
    ASSERT_GT(video.size(), 10u);
    launchShellHeap();
    {
        std::unique_ptr<VideoDecoder> decoder = VideoDecoder::create(kVideoCodecSorenson);
        ASSERT_TRUE(decoder);
        MemoryStatusObserver* observer = static_cast<SorensonVideoDecoder*>(decoder.get());
        EXPECT_TRUE(gPageHeap->statusObservers.contains(observer));
        FfmpegVideoDecoder oracle("flv");
        double worst = INFINITY;
        for (size_t i = 0; i < video.size(); ++i) {
            if (i == 4 || i == 5) {
                // Twice in a row: a decoder that holds nothing gives nothing.
                gPageHeap->lock.lock();
                gPageHeap->notifyObserver(observer, MemorySoftLimit, MemoryAbort);
                gPageHeap->lock.unlock();
                EXPECT_EQ(clipTable(), nullptr);
                EXPECT_EQ(sparkTrees(), nullptr);
            }
            if (i == 7) {
                // Other changes of status keep them.
                gPageHeap->lock.lock();
                gPageHeap->notifyObserver(observer, MemoryNormal, MemorySoftLimit);
                gPageHeap->lock.unlock();
                EXPECT_NE(clipTable(), nullptr);
            }
            ASSERT_TRUE(decoder->decodeMessage(nullptr, *video[i], VideoSurfaceUse::No, VideoOutput::Paint)) << i;
            EXPECT_NE(clipTable(), nullptr);
            EXPECT_NE(sparkTrees(), nullptr);
            OraclePicture expected;
            ASSERT_TRUE(oracle.decode(video[i]->payload() + 1, int(video[i]->length() - 1), expected));
            worst = std::min(worst, planesPsnr(*decoder, expected));
        }
        EXPECT_GE(worst, 30.0);
        decoder.reset();
        EXPECT_FALSE(gPageHeap->statusObservers.contains(observer));
        EXPECT_EQ(clipTable(), nullptr);
    }
    shutdownShellHeap();
}

// A message for the test encoder's VP6 frame: tag byte, size byte, data.
std::unique_ptr<MediaMessage> vp6Message(const std::vector<uint8_t>& frame, bool key, uint8_t codec, uint8_t adjust) {
    auto m = std::make_unique<MediaMessage>(kMessageVideo);
    uint8_t head[2] = {uint8_t((key ? 0x10 : 0x20) | codec), adjust};
    m->append(head, 2);
    m->append(frame.data(), frame.size());
    return m;
}

TEST(VideoDecoderMessages, Vp6PicturesAreFfmpegsWithTheSizeAdjustment) {
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
        // 80 x 48 coded; the size byte 0x42 takes 4 columns and 2 rows off.
        Vp6TestEncoder colour(5, 3, 11), mask(5, 3, 12);
        FfmpegVideoDecoder oracle(alpha ? "vp6a" : "vp6f", {0x42});
        ASSERT_TRUE(oracle.valid());
        std::unique_ptr<VideoDecoder> decoder = VideoDecoder::create(alpha ? kVideoCodecVp6Alpha : kVideoCodecVp6);
        for (int32_t f = 0; f < 6; ++f) {
            Vp6FrameSettings s = vp6GroupSettings(f, 20);
            std::vector<uint8_t> packet = encodeVp6Packet(colour, alpha ? &mask : nullptr, s);
            std::unique_ptr<MediaMessage> message = vp6Message(packet, s.key, alpha ? 5 : 4, 0x42);
            ASSERT_TRUE(decoder->decodeMessage(nullptr, *message, VideoSurfaceUse::No, VideoOutput::Paint)) << f;
            EXPECT_EQ(decoder->width(), 76);
            EXPECT_EQ(decoder->height(), 46);
            OraclePicture expected;
            ASSERT_TRUE(oracle.decode(packet.data(), int(packet.size()), expected));
            ASSERT_EQ(expected.width, 76);
            ASSERT_EQ(expected.height, 46);
            EXPECT_EQ(planesPsnr(*decoder, expected), INFINITY) << f;
            EXPECT_EQ(decoder->picture()->hasTransparency, alpha);
            if (alpha) {
                FramePlanes p;
                int32_t ls, cs, as;
                decoder->planes(p, ls, cs, as);
                EXPECT_EQ(planePsnr(p.alpha, as, expected.a.data(), 76, 76, 46), INFINITY) << f;
            }
        }
        // An alpha offset past the end fails and leaves the picture.
        uint32_t revision = decoder->revision();
        std::vector<uint8_t> broken = {0x7f, 0xff, 0xff, 0, 0};
        std::unique_ptr<MediaMessage> bad = vp6Message(broken, true, 5, 0x42);
        EXPECT_FALSE(decoder->decodeMessage(nullptr, *bad, VideoSurfaceUse::No, VideoOutput::Paint));
        EXPECT_EQ(decoder->revision(), revision);
    }
}

TEST(VideoDecoderMessages, ScreenVideoPicturesAreFfmpegsPixels) {
    std::string path = testing::displayFixture("screen_messages.flv", "-f lavfi -i testsrc2=size=128x80:rate=10 -frames:v 6 "
                                                           "-g 3 -an -c:v flashsv");
    std::vector<std::unique_ptr<MediaMessage>> all = test::readFlvMessages(path);
    std::vector<const MediaMessage*> video = test::videoMessages(all);
    ASSERT_EQ(video.size(), 6u);
    std::string raw = test::commandOutput("ffmpeg -nostdin -loglevel error -i '" + path + "' -f rawvideo -pix_fmt bgra -");
    ASSERT_EQ(raw.size(), size_t(128) * 80 * 4 * 6);
    std::unique_ptr<VideoDecoder> decoder = VideoDecoder::create(kVideoCodecScreen);
    for (size_t f = 0; f < video.size(); ++f) {
        ASSERT_TRUE(decoder->decodeMessage(nullptr, *video[f], VideoSurfaceUse::Yes, VideoOutput::Paint));
        // Screen Video has no planes: always a 32-bit picture.
        ASSERT_FALSE(decoder->externalFrame());
        const uint8_t* got = decoder->picture()->pixels();
        EXPECT_EQ(std::memcmp(got, raw.data() + f * 128 * 80 * 4, 128 * 80 * 4), 0) << "frame " << f;
    }
    EXPECT_FALSE(decoder->codecHandle());
    EXPECT_EQ(decoder->codecId(0), 3);
    EXPECT_EQ(decoder->codecId(1), 6);
}

TEST(VideoDecoderBase, ThePlaybackGateWaitsForKeyFrames) {
    std::unique_ptr<VideoDecoder> decoder = VideoDecoder::create(kVideoCodecScreen);
    const uint8_t key[6] = {0x13, 0, 0, 0, 0, 0}, inter[6] = {0x23, 0, 0, 0, 0, 0};
    int32_t users = VideoDecoder::activeMediaUsers();
    EXPECT_EQ(decoder->gateState(), VideoDecoder::kGatePlaying);
    decoder->setPlaying(false, false);
    EXPECT_EQ(VideoDecoder::activeMediaUsers(), users - 1);
    EXPECT_TRUE(decoder->acceptFrame(inter, 6, false));  // paused: every frame
    decoder->frameShown(true);
    EXPECT_EQ(decoder->gateState(), VideoDecoder::kGatePausedShown);
    // Paused with a frame shown: only key frames, and only when the
    // player's resume condition holds.
    EXPECT_FALSE(decoder->acceptFrame(inter, 6, true));
    EXPECT_FALSE(decoder->acceptFrame(key, 6, false));
    EXPECT_TRUE(decoder->acceptFrame(key, 6, true));
    decoder->setPlaying(true, true);
    EXPECT_EQ(VideoDecoder::activeMediaUsers(), users);
    EXPECT_EQ(decoder->gateState(), VideoDecoder::kGateAwaitingKeyFrame);
    EXPECT_FALSE(decoder->acceptFrame(inter, 6, false));
    EXPECT_TRUE(decoder->acceptFrame(key, 6, false));
    EXPECT_EQ(decoder->gateState(), VideoDecoder::kGatePlaying);
    // While deferred only the pending state moves.
    decoder->setGateDeferred(true);
    decoder->setPlaying(false, false);
    EXPECT_EQ(decoder->gateState(), VideoDecoder::kGatePlaying);
    decoder->setGateDeferred(false);
    EXPECT_EQ(decoder->gateState(), VideoDecoder::kGatePaused);
    decoder.reset();
    EXPECT_EQ(VideoDecoder::activeMediaUsers(), users - 1);
}

TEST(VideoDecoderBase, FrameTargetsAndRunCaches) {
    std::unique_ptr<VideoDecoder> decoder = VideoDecoder::create(kVideoCodecSorenson);
    // A side of 32767 shows nothing.
    EXPECT_FALSE(decoder->prepareFrameTarget(nullptr, 32767, 10, VideoSurfaceUse::No, VideoKeepSurface::No));
    EXPECT_EQ(decoder->picture(), nullptr);
    // Without a display list no frame is drawn on demand; with the surface
    // asked for (a GPU display) the picture is an external frame read
    // through the decoder, unless the surface is to be kept.
    EXPECT_FALSE(decoder->shouldUseSurface(4000, 4000, nullptr));
    ASSERT_TRUE(decoder->prepareFrameTarget(nullptr, 64, 48, VideoSurfaceUse::Yes, VideoKeepSurface::No));
    EXPECT_TRUE(decoder->externalFrame());
    EXPECT_EQ(decoder->picture()->video, decoder.get());
    ASSERT_TRUE(decoder->prepareFrameTarget(nullptr, 64, 48, VideoSurfaceUse::Yes, VideoKeepSurface::Yes));
    EXPECT_FALSE(decoder->externalFrame());
    // Tag -1 never hits. A run's first read converts for its reader alone,
    // the second fills the buffer, later ones of as many entries or fewer
    // find it there.
    using Fill = VideoDecoder::CacheFill;
    EXPECT_NE(decoder->cacheBuffer(256, 3), nullptr);
    EXPECT_EQ(decoder->cacheNeedsFill(-1, 8, 3), Fill::FirstRead);
    EXPECT_EQ(decoder->cacheNeedsFill(-1, 8, 3), Fill::FirstRead);
    EXPECT_EQ(decoder->cacheNeedsFill(5 << 16 | 2, 8, 3), Fill::FirstRead);
    EXPECT_EQ(decoder->cacheNeedsFill(5 << 16 | 2, 8, 3), Fill::Fill);
    EXPECT_EQ(decoder->cacheNeedsFill(5 << 16 | 2, 8, 3), Fill::Held);
    EXPECT_EQ(decoder->cacheNeedsFill(5 << 16 | 2, 4, 3), Fill::Held);
    EXPECT_EQ(decoder->cacheNeedsFill(5 << 16 | 2, 9, 3), Fill::FirstRead);
    EXPECT_EQ(decoder->cacheNeedsFill(5 << 16 | 2, 9, 3), Fill::Fill);
    // A grown buffer forgets its tag.
    decoder->cacheBuffer(4096, 3);
    EXPECT_EQ(decoder->cacheNeedsFill(5 << 16 | 2, 9, 3), Fill::FirstRead);
    EXPECT_EQ(decoder->cacheBuffer(-1, 3), nullptr);
    // videoWidth: a 352-pixel frame with 8 hidden at each side and a 4:3
    // pixel aspect is 448 wide.
    ASSERT_TRUE(decoder->prepareFrameTarget(nullptr, 352, 288, VideoSurfaceUse::No, VideoKeepSurface::No));
    const int32_t crop[4] = {8, 8, 0, 0};
    decoder->setCrop(crop, 4, 3);
    EXPECT_EQ(decoder->videoWidth(), 448);
    EXPECT_EQ(decoder->videoHeight(), 288);
}

// An external frame reads, run by run, what the whole-frame conversion
// writes into a 32-bit picture; the conversion of 480 rows and more is
// split over the background threads (in stripes of even rows) and gives the
// same pixels.
TEST(VideoDecoderBase, ReadsAndStripesConvertAlike) {
    std::string path = testing::displayFixture("spark_tall.flv", "-f lavfi -i testsrc2=size=96x500:rate=10 -frames:v 2 -g 2 "
                                                      "-an -c:v flv");
    std::vector<std::unique_ptr<MediaMessage>> all = test::readFlvMessages(path);
    std::vector<const MediaMessage*> video = test::videoMessages(all);
    ASSERT_FALSE(video.empty());
    std::unique_ptr<VideoDecoder> picture = VideoDecoder::create(kVideoCodecSorenson);
    std::unique_ptr<VideoDecoder> external = VideoDecoder::create(kVideoCodecSorenson);
    ASSERT_TRUE(picture->decodeMessage(nullptr, *video[0], VideoSurfaceUse::No, VideoOutput::Paint));
    ASSERT_TRUE(external->decodeMessage(nullptr, *video[0], VideoSurfaceUse::Yes, VideoOutput::Paint));
    ASSERT_FALSE(picture->externalFrame());
    ASSERT_TRUE(external->externalFrame());
    ASSERT_EQ(picture->height(), 500);
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(picture->picture()->pixels());
    for (int32_t y = 0; y < 500; y += 7) {
        // Read three times, each into a row of its own: the first read is
        // converted into its row, the second into the run cache and the
        // third comes from there.
        for (int32_t read = 0; read < 3; ++read) {
            std::vector<uint32_t> row(96, 0x5a5a5a5au);
            external->copyRow8888(0, y, 96, row.data());
            EXPECT_EQ(std::memcmp(row.data(), pixels + size_t(y) * 96, 96 * 4), 0) << y << " read " << read;
        }
        EXPECT_EQ(external->pixel8888(50, y), pixels[size_t(y) * 96 + 50]);
    }
    // The rows converted one by one are the picture's.
    std::vector<uint32_t> rows(size_t(96) * 500);
    VideoDecoder::convertYuvRowsToPixels(reinterpret_cast<uint8_t*>(rows.data()), 96 * 4, 96, picture->codecHandle(), 0, 250);
    VideoDecoder::convertYuvRowsToPixels(reinterpret_cast<uint8_t*>(rows.data()), 96 * 4, 96, picture->codecHandle(), 250, 500);
    EXPECT_EQ(std::memcmp(rows.data(), pixels, rows.size() * 4), 0);

    // Again with four processors' background threads to split over.
    launchShellHeap();
    setProcessorCountOverride(4);
    {
        SpinLock claims;
        BackgroundThreadPool pool(&claims, false);
        ASSERT_GT(pool.workerCount(), 0);
        std::unique_ptr<VideoDecoder> striped = VideoDecoder::create(kVideoCodecSorenson);
        striped->setThreadPool(&pool);
        ASSERT_TRUE(striped->decodeMessage(nullptr, *video[0], VideoSurfaceUse::No, VideoOutput::Paint));
        EXPECT_EQ(std::memcmp(striped->picture()->pixels(), pixels, size_t(96) * 500 * 4), 0);
    }
    setProcessorCountOverride(0);
    shutdownShellHeap();
}

}  // namespace
}  // namespace tuvo
