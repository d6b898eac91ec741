// The pictures of a stream's decoding pipeline on its displays: the records
// the pipeline decodes (Sorenson, H.264 in presentation order, Screen Video)
// are handed to the stream's displays as its engine hands them, and the
// stage shows FFmpeg's decode of each, drawn in software and by OpenGL; a
// Video attached meanwhile shows the current picture at once, and a display
// keeps its picture when the record goes back to the decoder, which decodes
// the next picture over it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/StreamVideoDisplays.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/api/net/tests/StreamFrameFeed.h"
#include "player/codecs/spark/SparkBitStream.h"
#include "player/codecs/spark/SparkDecoder.h"
#include "player/core/PlayerEntry.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoDecoder.h"
#include "player/display/tests/OraclePictures.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/netstream/NetStreamService.h"
#include "player/net/netstream/decoder/StreamDecoder.h"
#include "player/stage/StageDisplayPolicy.h"

namespace tuvo {
namespace stream_frames {

constexpr int32_t kWidth = 64, kHeight = 48;
// The NetStream tests' Sorenson fixture.
const char kSpark[] = "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 -c:v flv -g 8 -f flv";

// Two Videos side by side, the first attached to the stream; body runs
// after them in the constructor, each in every frame (the movie's counter
// is frame, from 1).
const char kMovie[] = "movie width=128 height=48 rate=10 version=20 class=Main\nframe count=200\n";

std::string program(const std::string& body, const std::string& each) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.media.*;\n  import zarvel.events.*;\n"
           "  import zarvel.geom.*;\n  import zarvel.net.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var stream:NetStream;\n    public var frame:int = 0;\n"
           "    public function Main() {\n"
           "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
           "      stream = new NetStream(nc);\n"
           "      var v:Video = new Video(64, 48); addChild(v); v.attachNetStream(stream);\n"
           // FFmpeg's decoder does not filter: neither does a Video at
           // level 1.
           "      v.deblocking = 1;\n"
           "      var w:Video = new Video(64, 48); w.x = 64; w.deblocking = 1; addChild(w);\n"
           // A clear cover that moves every frame: the stage draws the
           // Videos again each frame, from the planes they read then.
           "      var cover:Shape = new Shape(); cover.graphics.beginFill(0, 0);\n"
           "      cover.graphics.drawRect(0, 0, 130, 48); addChild(cover);\n" +
           body +
           "      addEventListener('enterFrame', function(e:Event):void {\n"
           "        frame++; cover.x = frame % 2;\n" +
           each +
           "      });\n"
           "    }\n"
           "  }\n"
           "}\n";
}

// One half of the stage (0 left, 1 right) as 0xAARRGGBB words.
std::vector<uint32_t> half(const PixelFrame& f, int32_t which) {
    std::vector<uint32_t> out;
    if (f.width != 2 * kWidth || f.height != kHeight)
        return out;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            out.push_back(f.pixels[size_t(y) * size_t(f.width) + size_t(which * kWidth + x)]);
    return out;
}

// A player showing the movie, its one stream, and a decoding pipeline fed
// a whole file's video.
class Presentation {
public:
    Presentation(bool gl, const std::string& body = "", const std::string& each = "", int32_t planes = 0)
        : file_(program(body, each), kMovie) {
        setStageGlForced(gl);
        setStageDisplayReporter([](const std::string& line) { reported() = line; });
        EXPECT_TRUE(file_.compiled->record) << file_.compiled->errors;
        DriverOptions options;
        options.target = file_.moviePath;
        options.stageVideoPlanes = planes;
        driver_ = std::make_unique<PlayerDriver>(options);
        if (!driver_->launch()) {
            ADD_FAILURE() << driver_->error();
            return;
        }
        EXPECT_TRUE(driver_->runUntilMovieReady());
        driver_->frames(1);
        std::vector<NetStreamCore*> streams = NetStreamService::streamsOf(driver_->player());
        EXPECT_EQ(streams.size(), 1u) << [&] {
            std::string all;
            for (const std::string& l : driver_->takeTrace())
                all += l + "\n";
            return all;
        }();
        if (streams.size() == 1)
            client_ = streams[0]->client();
    }
    ~Presentation() {
        dropDecoder();
        driver_.reset();
        setStageGlForced(false);
        setStageDisplayReporter(nullptr);
    }

    bool ready() const { return client_ != nullptr; }
    // The pipeline goes, and every picture it decoded with it (the
    // stream's displays give the record they show back first).
    void dropDecoder() {
        if (!decoder_)
            return;
        detach();
        decoder_->stop(0);
        decoder_->release();
        decoder_ = nullptr;
    }
    // Runs fn on the player's thread, as the engine's update would.
    template <typename Fn>
    void inPlayer(Fn fn) {
        EXPECT_TRUE(enterPlayer(driver_->player(), fn));
    }
    // The movie's Videos in display order (v, then w).
    std::vector<DisplayNode*> videos() const {
        std::vector<DisplayNode*> out;
        if (DisplayList* list = driver_->player()->displayList())
            collectVideos(list->root.get(), out);
        return out;
    }
    // Which display drew the stage (the stage's report).
    static std::string& reported() {
        static std::string line;
        return line;
    }
    // The trace lines since the last call.
    std::vector<std::string> trace() { return driver_->takeTrace(); }
    // The stream's displays tell their render states, as the engine's
    // update has them do after a frame was shown.
    void announce() {
        EXPECT_TRUE(enterPlayer(driver_->player(), [&] { client_->streamRenderState(); }));
    }

    // The pipeline for the file's video codec, every video message queued;
    // it deblocks as the Video that shows the stream asks.
    bool feed(const std::string& path, int32_t codec) {
        decoder_ = testing::feedStreamDecoder(driver_->player(), path, codec, client_->streamDeblocking());
        return decoder_ != nullptr;
    }

    // The next picture the pipeline decoded (forced, with no clock).
    bool next(VideoFrameRecord& record) { return testing::nextStreamPicture(decoder_, record); }

    // The record to the displays, as the engine's update hands it over;
    // the size they showed.
    std::pair<int32_t, int32_t> present(VideoFrameRecord& record) {
        std::pair<int32_t, int32_t> shown{0, 0};
        EXPECT_TRUE(enterPlayer(driver_->player(), [&] { shown = client_->streamPresentFrame(decoder_, record); }));
        return shown;
    }
    void detach() {
        EXPECT_TRUE(enterPlayer(driver_->player(), [&] { client_->streamDetachFrames(); }));
    }

    PixelFrame frame() {
        driver_->frames(1);
        return driver_->captureStage();
    }
    StreamDecoder* decoder() const { return decoder_; }

private:
    static void collectVideos(DisplayNode* node, std::vector<DisplayNode*>& out) {
        if (!node)
            return;
        if (node->def && node->def->kind == kCharVideo)
            out.push_back(node);
        for (DisplayNode* child = node->firstChild.get(); child; child = child->nextSibling.get())
            collectVideos(child, out);
    }

    testing::MovieFile file_;
    std::unique_ptr<PlayerDriver> driver_;
    NetStreamCoreClient* client_ = nullptr;
    StreamDecoder* decoder_ = nullptr;
};

struct Oracle {
    std::vector<std::vector<uint32_t>> pictures;
    double minPsnr = 0;
};

// FFmpeg's pictures of the file in presentation order: planar codecs
// through the codecs' converter of the colour space the file names, Screen
// Video as its own 32-bit pixels.
Oracle oracleOf(const std::string& path, int32_t codec, bool gl, int32_t matrix = 0) {
    Oracle o;
    if (codec == kVideoCodecScreen) {
        std::string raw = path + "." + std::to_string(getpid()) + ".bgra";
        EXPECT_TRUE(runCommand("ffmpeg -nostdin -loglevel error -y -i '" + path +
                                     "' -f rawvideo -pix_fmt bgra -fps_mode passthrough '" + raw + "'"));
        std::vector<uint8_t> bytes = test::fileBytes(raw);
        std::remove(raw.c_str());
        size_t n = size_t(kWidth) * kHeight;
        for (size_t at = 0; at + n * 4 <= bytes.size(); at += n * 4) {
            std::vector<uint32_t> argb(n);
            for (size_t i = 0; i < n; ++i)
                argb[i] = 0xff000000u | uint32_t(bytes[at + i * 4 + 2]) << 16 | uint32_t(bytes[at + i * 4 + 1]) << 8 |
                          bytes[at + i * 4];
            o.pictures.push_back(std::move(argb));
        }
        o.minPsnr = INFINITY;
        return o;
    }
    o.pictures = test::filePictures(path, kWidth, kHeight, matrix).pictures;
    // The software path converts with the same converter: exact for the
    // same planes (H.264: FFmpeg's own decoder), within the Sorenson
    // decoders' bound (their transforms round apart); OpenGL converts in
    // its shader.
    o.minPsnr = gl ? 35.0 : codec == kVideoCodecH264 ? INFINITY : 40.0;
    return o;
}

struct Case {
    const char* name;
    const char* file;
    const char* ffmpeg;  // the fixture's ffmpeg arguments (before the output)
    int32_t codec;
    bool gl;
    // The colour space the file's pictures name (H.264's), converted with.
    int32_t matrix = 0;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.name) + (info.param.gl ? "OnGl" : "InSoftware");
}

class StreamFrames : public ::testing::TestWithParam<Case> {};

TEST_P(StreamFrames, TheStageShowsEachPicturesAsFfmpegDecodesIt) {
    const Case& c = GetParam();
    std::string path = test::ffmpegFixture(c.file, c.ffmpeg);
    ASSERT_FALSE(path.empty());
    Oracle oracle = oracleOf(path, c.codec, c.gl, c.matrix);
    ASSERT_GE(oracle.pictures.size(), 10u);
    Presentation p(c.gl);
    ASSERT_TRUE(p.ready());
    ASSERT_TRUE(p.feed(path, c.codec));
    for (size_t i = 0; i < oracle.pictures.size(); ++i) {
        VideoFrameRecord r;
        ASSERT_TRUE(p.next(r)) << i;
        EXPECT_EQ(p.present(r), std::make_pair(kWidth, kHeight)) << i;
        // The displays took the record.
        EXPECT_FALSE(r.holdsFrame());
        std::vector<uint32_t> shown = half(p.frame(), 0);
        ASSERT_FALSE(shown.empty());
        if (c.gl && Presentation::reported().find("OpenGL") == std::string::npos)
            GTEST_SKIP() << "no OpenGL display here: " << Presentation::reported();
        test::expectShowsPicture(shown, oracle.pictures, i, oracle.minPsnr, std::string(c.name) + " picture");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, StreamFrames,
    ::testing::Values(
        Case{"Sorenson", "spark_only.flv", kSpark, kVideoCodecSorenson, false},
        Case{"Sorenson", "spark_only.flv", kSpark, kVideoCodecSorenson, true},
        Case{"H264", "frames_h264.flv",
             "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 -c:v libx264 -bf 2 -g 8 -pix_fmt yuv420p -an -f flv",
             kVideoCodecH264, false},
        Case{"H264", "frames_h264.flv",
             "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 -c:v libx264 -bf 2 -g 8 -pix_fmt yuv420p -an -f flv",
             kVideoCodecH264, true},
        // Pictures in BT.709: each display converts with that colour
        // space's matrix.
        Case{"H264Bt709", "frames_h264_709.flv",
             "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 -c:v libx264 -bf 2 -g 8 -pix_fmt yuv420p "
             "-colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv -an -f flv",
             kVideoCodecH264, false, 1},
        Case{"ScreenVideo", "frames_screen.flv",
             "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 -c:v flashsv -g 8 -an -f flv", kVideoCodecScreen,
             false}),
    caseName);

// The second Video is attached after its fourth frame, between two
// pictures: it shows the one the first shows in that same frame, not the
// next key frame's (a new display of a stream that decodes on its own
// would have nothing to show until then).
TEST(StreamFramesAttach, AVideoAttachedMeanwhileShowsTheCurrentPictureAtOnce) {
    std::string path = test::ffmpegFixture("spark_only.flv", kSpark);
    ASSERT_FALSE(path.empty());
    Oracle oracle = oracleOf(path, kVideoCodecSorenson, false);
    Presentation p(false, "", "if (frame == 5) w.attachNetStream(stream);\n");
    ASSERT_TRUE(p.ready());
    ASSERT_TRUE(p.feed(path, kVideoCodecSorenson));
    // Four frames of pictures 0 to 3; picture 3 stays for frame 5, in which
    // the script attaches the second Video.
    for (size_t i = 0; i < 4; ++i) {
        VideoFrameRecord r;
        ASSERT_TRUE(p.next(r));
        p.present(r);
        PixelFrame f = p.frame();
        EXPECT_NE(half(f, 1), half(f, 0)) << "the second Video shows nothing yet";
    }
    PixelFrame f = p.frame();
    test::expectShowsPicture(half(f, 1), oracle.pictures, 3, oracle.minPsnr, "attached");
    EXPECT_EQ(half(f, 1), half(f, 0));
    // Both show the pictures after it.
    VideoFrameRecord r;
    ASSERT_TRUE(p.next(r));
    p.present(r);
    f = p.frame();
    test::expectShowsPicture(half(f, 1), oracle.pictures, 4, oracle.minPsnr, "after");
    EXPECT_EQ(half(f, 1), half(f, 0));
}

// The record goes back (the decoder goes or restarts): the Video keeps its
// picture while the decoder reuses the image for the pictures after it.
// A picture of the Video's size is shown as converted pixels; one five
// times as wide is read from its planes at every drawing (the copy kept is
// what is read then).
TEST(StreamFramesDetach, TheDisplaysKeepThePictureWhenItsRecordGoesBack) {
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "read from its planes" : "converted");
        std::string path = large ? test::ffmpegFixture("frames_spark_320.flv",
                                                       "-f lavfi -i testsrc2=size=320x240:rate=10 -t 2 -c:v flv -g 8 -f flv")
                                 : test::ffmpegFixture("spark_only.flv", kSpark);
        ASSERT_FALSE(path.empty());
        Presentation p(false);
        ASSERT_TRUE(p.ready());
        ASSERT_TRUE(p.feed(path, kVideoCodecSorenson));
        VideoFrameRecord r;
        ASSERT_TRUE(p.next(r));
        YuvFrameImage* shownImage = r.image;
        p.present(r);
        std::vector<uint32_t> shown = half(p.frame(), 0);
        if (!large)
            test::expectShowsPicture(shown, oracleOf(path, kVideoCodecSorenson, false).pictures, 0, 40.0, "shown");
        // The pictures decoded ahead wait in images of their own while the
        // shown one goes back; a later one is decoded into the image given
        // back. All are held, so that no other image comes back to the
        // pool.
        p.detach();
        std::vector<VideoFrameRecord> held;
        while (held.size() < 6 && (held.empty() || held.back().image != shownImage)) {
            held.emplace_back();
            ASSERT_TRUE(p.next(held.back()));
        }
        ASSERT_EQ(held.back().image, shownImage);
        EXPECT_EQ(half(p.frame(), 0), shown);
        // That later picture differs from the one kept.
        p.present(held.back());
        EXPECT_NE(half(p.frame(), 0), shown);
        for (VideoFrameRecord& later : held)
            p.decoder()->releaseFrame(later);
    }
}

// Displays that go while a Video still shows their picture (the stream's
// object collected, its engine torn down) leave the Video a copy of it:
// the Video shows it on after the pipeline and every picture it decoded
// went. Sorenson's pooled images and H.264's held codec frames, each at
// the Video's own size (read from the planes, never converted), scaled
// (converted when drawn) and five times its size (read from the planes at
// every drawing); in software against FFmpeg's picture, and by OpenGL.
struct TeardownCase {
    const char* name;
    const char* file;
    const char* ffmpeg;
    int32_t codec;
    bool larger;  // five times the Video's size
    bool scaled;  // the second Video drawn at half its size
};

class StreamFramesTeardown : public ::testing::TestWithParam<bool> {};

TEST_P(StreamFramesTeardown, AVideoKeepsThePictureOfDisplaysThatWent) {
    const bool gl = GetParam();
    const char* h264 = "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 -c:v libx264 -bf 2 -g 8 -pix_fmt yuv420p -an -f flv";
    const TeardownCase cases[] = {
        {"Sorenson at its size", "spark_only.flv", kSpark, kVideoCodecSorenson, false, false},
        {"Sorenson scaled", "spark_only.flv", kSpark, kVideoCodecSorenson, false, true},
        {"Sorenson larger", "frames_spark_320.flv",
         "-f lavfi -i testsrc2=size=320x240:rate=10 -t 2 -c:v flv -g 8 -f flv", kVideoCodecSorenson, true, false},
        {"H.264 at its size", "frames_h264.flv", h264, kVideoCodecH264, false, false},
        {"H.264 scaled", "frames_h264.flv", h264, kVideoCodecH264, false, true},
    };
    for (const TeardownCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = test::ffmpegFixture(c.file, c.ffmpeg);
        ASSERT_FALSE(path.empty());
        Presentation p(gl, c.scaled ? "      w.scaleX = w.scaleY = 0.5;\n" : "");
        ASSERT_TRUE(p.ready());
        ASSERT_TRUE(p.feed(path, c.codec));
        std::vector<DisplayNode*> videos = p.videos();
        ASSERT_EQ(videos.size(), 2u);
        // Displays of their own show the third picture on the second Video
        // (the stream's own show nothing).
        auto* displays = new StreamVideoDisplays();
        p.inPlayer([&] { displays->attachDisplay(videos[1]); });
        for (int32_t i = 0; i < 3; ++i) {
            VideoFrameRecord r;
            ASSERT_TRUE(p.next(r));
            p.inPlayer([&] { displays->presentFrame(p.decoder(), r); });
        }
        std::vector<uint32_t> shown = half(p.frame(), 1);
        ASSERT_FALSE(shown.empty());
        if (gl && Presentation::reported().find("OpenGL") == std::string::npos)
            GTEST_SKIP() << "no OpenGL display here: " << Presentation::reported();
        if (!gl && !c.scaled && !c.larger)
            test::expectShowsPicture(shown, oracleOf(path, c.codec, false).pictures, 2,
                                     c.codec == kVideoCodecH264 ? INFINITY : 40.0, "shown");
        // The displays go as a collected stream's do, then the pipeline:
        // nothing the Video read stays but its copy.
        p.inPlayer([&] {
            displays->forget();
            delete displays;
        });
        p.dropDecoder();
        EXPECT_EQ(half(p.frame(), 1), shown);
        EXPECT_EQ(half(p.frame(), 1), shown) << "drawn again";
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, StreamFramesTeardown, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "OnGl" : "InSoftware");
                         });

}  // namespace stream_frames
}  // namespace tuvo

namespace tuvo {
namespace stream_frames {

// A StageVideo's plane over the right half shows each record under the
// display list, as FFmpeg decodes it, in software and by OpenGL; the
// stream's displays tell the plane's render state once, with the first
// picture.
class StreamFramesOnStageVideo : public ::testing::TestWithParam<bool> {};

TEST_P(StreamFramesOnStageVideo, ThePlaneShowsEachPictureAndTellsItsRenderStateOnce) {
    std::string path = test::ffmpegFixture("spark_only.flv", kSpark);
    ASSERT_FALSE(path.empty());
    Oracle oracle = oracleOf(path, kVideoCodecSorenson, GetParam());
    Presentation p(GetParam(),
                   "      var plane:StageVideo = stage.stageVideos[0];\n"
                   "      plane.viewPort = new Rectangle(64, 0, 64, 48); plane.attachNetStream(stream);\n"
                   "      plane.addEventListener('renderState', function(e:*):void { trace('plane', e.status); });\n"
                   "      v.addEventListener('renderState', function(e:*):void { trace('video', e.status); });\n",
                   "", 1);
    ASSERT_TRUE(p.ready());
    ASSERT_TRUE(p.feed(path, kVideoCodecSorenson));
    std::vector<std::string> events;
    for (size_t i = 0; i < oracle.pictures.size(); ++i) {
        VideoFrameRecord r;
        ASSERT_TRUE(p.next(r)) << i;
        p.present(r);
        p.announce();
        PixelFrame f = p.frame();
        if (GetParam() && Presentation::reported().find("OpenGL") == std::string::npos)
            GTEST_SKIP() << "no OpenGL display here: " << Presentation::reported();
        test::expectShowsPicture(half(f, 1), oracle.pictures, i, oracle.minPsnr, "plane");
        test::expectShowsPicture(half(f, 0), oracle.pictures, i, oracle.minPsnr, "video");
        for (const std::string& line : p.trace())
            events.push_back(line);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"video software", "plane software"}));
}

INSTANTIATE_TEST_SUITE_P(Displays, StreamFramesOnStageVideo, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "OnGl" : "InSoftware"; });

// Video.clear takes the picture away; the next record shows again.
TEST(StreamFramesClear, ClearTakesThePictureAwayUntilTheNextRecord) {
    std::string path = test::ffmpegFixture("spark_only.flv", kSpark);
    ASSERT_FALSE(path.empty());
    Oracle oracle = oracleOf(path, kVideoCodecSorenson, false);
    Presentation p(false, "", "if (frame == 3) v.clear();\n");
    ASSERT_TRUE(p.ready());
    ASSERT_TRUE(p.feed(path, kVideoCodecSorenson));
    VideoFrameRecord r;
    ASSERT_TRUE(p.next(r));
    p.present(r);
    PixelFrame before = p.frame();
    test::expectShowsPicture(half(before, 0), oracle.pictures, 0, oracle.minPsnr, "before");
    EXPECT_EQ(half(p.frame(), 0), half(before, 0));
    // Frame 3 clears it: the left half is the empty right one.
    PixelFrame cleared = p.frame();
    EXPECT_EQ(half(cleared, 0), half(cleared, 1));
    ASSERT_TRUE(p.next(r));
    p.present(r);
    test::expectShowsPicture(half(p.frame(), 0), oracle.pictures, 1, oracle.minPsnr, "after");
}

}  // namespace stream_frames
}  // namespace tuvo

namespace tuvo {
namespace stream_frames {

// The Video's deblocking reaches the pipeline's Sorenson stage: level 1
// shows FFmpeg's unfiltered pictures, level 2 filters them (other
// pictures, still near FFmpeg's).
TEST(StreamFramesDeblocking, TheVideosLevelFiltersThePipelinesPictures) {
    std::string path = test::ffmpegFixture("spark_only.flv", kSpark);
    ASSERT_FALSE(path.empty());
    Oracle oracle = oracleOf(path, kVideoCodecSorenson, false);
    std::vector<std::vector<uint32_t>> shown[2];
    for (int32_t level : {1, 2}) {
        Presentation p(false, level == 2 ? "      v.deblocking = 2;\n" : "");
        ASSERT_TRUE(p.ready());
        ASSERT_TRUE(p.feed(path, kVideoCodecSorenson));
        for (size_t i = 0; i < oracle.pictures.size(); ++i) {
            VideoFrameRecord r;
            ASSERT_TRUE(p.next(r));
            p.present(r);
            shown[level - 1].push_back(half(p.frame(), 0));
        }
    }
    int32_t filtered = 0;
    for (size_t i = 0; i < oracle.pictures.size(); ++i) {
        test::expectShowsPicture(shown[0][i], oracle.pictures, i, 40.0, "unfiltered");
        EXPECT_GE(test::colourPsnr(shown[1][i], oracle.pictures[i]), 30.0) << i;
        filtered += shown[1][i] != shown[0][i] ? 1 : 0;
    }
    EXPECT_GE(filtered, int32_t(oracle.pictures.size()) / 2);
}

// A stream of mostly skipped macroblocks, filtered: the pipeline's decoder
// writes each picture into buffers the frame ring gave back, skipping what
// they hold already, and filters again only around what changed. The
// stage shows, pixel for pixel, the full conversion of the pictures a
// fresh decoder makes of the same packets, each into a buffer of its own
// and filtered whole.
TEST(StreamFramesDeblocking, SkippedBlocksShowAsFreshPicturesFilteredWhole) {
    std::string path = test::ffmpegFixture(
        "spark_skipped.flv", "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 -c:v flv -g 20 -qscale:v 6 -f flv");
    ASSERT_FALSE(path.empty());
    FlvVideoStream stream;
    ASSERT_TRUE(readFlvVideo(path, stream));
    ASSERT_GE(stream.packets.size(), 20u);
    std::vector<std::vector<uint32_t>> fresh;
    {
        std::lock_guard<std::mutex> hold(videoCodecLock());
        acquireClipTable();
    }
    VideoCodecHandle* decoder = createSorensonDecoder(kWidth, kHeight);
    sorensonSetOption(decoder, SparkOption{kSparkOptionDeblocking, 2});
    YuvConverter* converter = createYuvConverter(0, 0);
    std::vector<SparkPicture*> held;
    for (const std::vector<uint8_t>& packet : stream.packets) {
        ASSERT_EQ(sorensonDecodeFrame(decoder, packet.data(), int(packet.size()), nullptr), 0);
        // Every picture held: the next goes into a buffer of its own.
        held.push_back(sparkHoldShownPicture(static_cast<SparkDecoder*>(decoder->codec)));
        FramePlanes planes;
        int32_t lumaStride = 0, chromaStride = 0, alphaStride = 0;
        sorensonGetFrame(decoder, &planes, &lumaStride, &chromaStride, &alphaStride);
        std::vector<uint32_t> argb(size_t(kWidth) * kHeight);
        PixelTarget target;
        target.width = kWidth;
        target.rows = uint32_t(kHeight);
        target.stride = uint32_t(kWidth) * 4;
        target.pixels = reinterpret_cast<uint8_t*>(argb.data());
        convertYuv420ToArgb(converter, planes.luma, planes.cb, planes.cr, lumaStride, chromaStride, kWidth, kHeight,
                            target);
        fresh.push_back(std::move(argb));
    }
    for (SparkPicture* picture : held)
        sparkReleasePicture(picture);
    destroyYuvConverter(converter);
    destroySorensonDecoder(decoder);
    {
        std::lock_guard<std::mutex> hold(videoCodecLock());
        releaseClipTable();
    }
    Presentation p(false, "      v.deblocking = 2;\n");
    ASSERT_TRUE(p.ready());
    ASSERT_TRUE(p.feed(path, kVideoCodecSorenson));
    for (size_t i = 0; i < fresh.size(); ++i) {
        VideoFrameRecord r;
        ASSERT_TRUE(p.next(r)) << i;
        EXPECT_EQ(p.present(r), std::make_pair(kWidth, kHeight)) << i;
        std::vector<uint32_t> shown = half(p.frame(), 0);
        ASSERT_EQ(shown.size(), fresh[i].size()) << i;
        size_t differing = 0;
        for (size_t k = 0; k < shown.size(); ++k)
            differing += shown[k] != fresh[i][k] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << "picture " << i;
    }
}

}  // namespace stream_frames
}  // namespace tuvo
