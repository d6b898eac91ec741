// A NetStream on a StageVideo plane: the stage shows FFmpeg's decode of the
// stream's due frame in the plane's viewport, under the display list, in
// the part pan and zoom choose; the plane's picture goes when the stream is
// detached. Headless, on the virtual clock, with the stage offering planes
// as the desktop window does.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/api/net/tests/ShownFrames.h"
#include "player/display/tests/OraclePictures.h"
#include "player/stage/StageDisplayPolicy.h"

namespace tuvo {
namespace stage_video_picture {

constexpr int32_t kWidth = 64, kHeight = 48;

const char kMovie[] = "movie width=64 height=48 rate=10 version=20 class=Main\nframe count=80\n";

std::string program(const std::string& body, const std::string& each) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.media.*;\n  import zarvel.events.*;\n"
           "  import zarvel.geom.*;\n  import zarvel.net.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var stream:NetStream;\n    public var plane:StageVideo;\n    public var frame:int = 0;\n"
           "    public function Main() {\n"
           "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
           "      stream = new NetStream(nc);\n"
           "      plane = stage.stageVideos[0];\n" +
           body +
           "      stream.play('" + testing::fileUrl(testing::netStreamFixture("spark_only.flv")) + "');\n"
           "      addEventListener('enterFrame', function(e:Event):void {\n"
           "        frame++; " + each + "\n"
           "        trace('t', Math.round(stream.time * 1000));\n"
           "      });\n"
           "    }\n"
           "  }\n"
           "}\n";
}

using testing::Shown;

// The stage's picture after each of `count` frames, the stage offering
// `planes` StageVideo planes; with gl the stage is drawn by OpenGL, and
// `display` tells which display drew it.
std::vector<Shown> play(const std::string& body, const std::string& each, int32_t count, int32_t planes = 1,
                        bool gl = false, std::string* display = nullptr) {
    setStageGlForced(gl);
    static std::string reported;
    reported.clear();
    setStageDisplayReporter([](const std::string& line) { reported = line; });
    testing::MovieFile file(program(body, each), kMovie);
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    DriverOptions options;
    options.target = file.moviePath;
    options.stageVideoPlanes = planes;
    PlayerDriver driver(options);
    std::vector<Shown> shown;
    if (!driver.launch()) {
        ADD_FAILURE() << driver.error();
        return shown;
    }
    EXPECT_TRUE(driver.runUntilMovieReady());
    driver.takeTrace();
    for (int32_t i = 0; i < count; ++i) {
        shown.push_back(testing::showNextFrame(driver, kWidth, kHeight));
    }
    setStageGlForced(false);
    setStageDisplayReporter(nullptr);
    if (display)
        *display = reported;
    return shown;
}

struct Oracle {
    std::vector<std::vector<uint32_t>> pictures;
    std::vector<int64_t> times;
    // The picture due at the stream time (null before the first).
    const std::vector<uint32_t>* due(int64_t timeMs) const {
        auto at = std::upper_bound(times.begin(), times.end(), timeMs);
        return at == times.begin() ? nullptr : &pictures[size_t(at - times.begin()) - 1];
    }
};

Oracle oracle() {
    std::string path = testing::netStreamFixture("spark_only.flv");
    FlvVideoStream stream;
    EXPECT_TRUE(readFlvVideo(path, stream));
    Oracle o;
    o.pictures = test::oraclePictures(stream);
    for (const test::ProbedPacket& p : test::probePackets(path, "-select_streams v"))
        o.times.push_back(p.pts);
    EXPECT_EQ(o.pictures.size(), o.times.size());
    return o;
}

// The pixels of a rectangle of a 64 x 48 picture, row by row.
std::vector<uint32_t> crop(const std::vector<uint32_t>& picture, int32_t x, int32_t y, int32_t w, int32_t h) {
    std::vector<uint32_t> out;
    for (int32_t row = y; row < y + h; ++row)
        for (int32_t col = x; col < x + w; ++col)
            out.push_back(picture[size_t(row) * kWidth + col]);
    return out;
}

// A 64 x 48 picture scaled by `factor` about the source point (x, y) (which
// lands on the stage's top left corner) with cairo's bilinear filter, the
// picture's edge pixels repeated outward: the stage's smoothed picture, at
// the same pixel centres.
std::vector<uint32_t> enlargeBilinear(const std::vector<uint32_t>& picture, int32_t x, int32_t y, int32_t factor) {
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_surface_flush(source);
    for (int32_t row = 0; row < kHeight; ++row)
        std::memcpy(cairo_image_surface_get_data(source) + row * cairo_image_surface_get_stride(source),
                    &picture[size_t(row) * kWidth], size_t(kWidth) * 4);
    cairo_surface_mark_dirty(source);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(target);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_matrix_t m;
    cairo_matrix_init(&m, 1.0 / factor, 0, 0, 1.0 / factor, x, y);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr, pattern);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_surface_flush(target);
    std::vector<uint32_t> out;
    for (int32_t row = 0; row < kHeight; ++row) {
        auto* line = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(target) +
                                                       row * cairo_image_surface_get_stride(target));
        out.insert(out.end(), line, line + kWidth);
    }
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    return out;
}

// Compares each shown frame with what `expected` makes of the due oracle
// picture over the area `inside`; counts the frames compared.
int32_t compareFrames(const std::vector<Shown>& shown, const Oracle& o, double floorDb,
                      const std::function<std::vector<uint32_t>(const std::vector<uint32_t>&)>& expected,
                      const std::function<std::vector<uint32_t>(const std::vector<uint32_t>&)>& inside) {
    int32_t compared = 0;
    for (const Shown& s : shown) {
        const std::vector<uint32_t>* due = o.due(s.timeMs);
        if (!due || s.pixels.empty())
            continue;
        EXPECT_GE(test::colourPsnr(inside(s.pixels), expected(*due)), floorDb) << "time " << s.timeMs;
        compared += 1;
    }
    return compared;
}

// The software rasterizer's display, and OpenGL's (Mesa's, where an EGL
// device answers).
class StageVideoDisplays : public ::testing::TestWithParam<bool> {};

TEST_P(StageVideoDisplays, ThePlaneShowsTheDueFrameUnderTheDisplayList) {
    Oracle o = oracle();
    // A black square of the display list over the plane's top left corner.
    std::string display;
    std::vector<Shown> shown = play("      plane.viewPort = new Rectangle(0, 0, 64, 48);\n"
                                    "      plane.attachNetStream(stream);\n"
                                    "      graphics.beginFill(0x000000); graphics.drawRect(0, 0, 8, 8);\n",
                                    "", 12, 1, GetParam(), &display);
    if (GetParam() && display.find("OpenGL") == std::string::npos)
        GTEST_SKIP() << "no OpenGL display here: " << display;
    auto whole = [](const std::vector<uint32_t>& p) { return crop(p, 8, 8, 56, 40); };
    EXPECT_GE(compareFrames(shown, o, 40.0, whole, whole), 6);
    for (const Shown& s : shown)
        if (!s.pixels.empty()) {
            EXPECT_EQ(s.pixels[size_t(3) * kWidth + 3] & 0xffffff, 0u) << "the display list lies over the plane";
        }
}

INSTANTIATE_TEST_SUITE_P(Displays, StageVideoDisplays, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "OpenGL" : "Software"; });

TEST(StageVideoPicture, AViewportScalesTheFrameIntoItsPlace) {
    Oracle o = oracle();
    // The right half of the stage, half the video's size: the frame
    // shrunk by two into 32 x 24 pixels at (32, 12).
    std::vector<Shown> shown = play("      plane.viewPort = new Rectangle(32, 12, 32, 24);\n"
                                    "      plane.attachNetStream(stream);\n",
                                    "", 12);
    auto halved = [](const std::vector<uint32_t>& p) {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                uint32_t sum[3] = {0, 0, 0};
                for (int32_t k = 0; k < 4; ++k) {
                    uint32_t c = p[size_t(2 * y + k / 2) * kWidth + 2 * x + k % 2];
                    for (int32_t ch = 0; ch < 3; ++ch)
                        sum[ch] += c >> (8 * ch) & 0xff;
                }
                out.push_back(0xff000000u | (sum[2] / 4) << 16 | (sum[1] / 4) << 8 | sum[0] / 4);
            }
        return out;
    };
    EXPECT_GE(compareFrames(shown, o, 24.0, halved, [](const std::vector<uint32_t>& p) { return crop(p, 32, 12, 32, 24); }), 6);
    // Outside the viewport the stage's white background.
    for (const Shown& s : shown) {
        if (s.pixels.empty())
            continue;
        EXPECT_EQ(s.pixels[size_t(5) * kWidth + 5], 0xffffffffu);
        EXPECT_EQ(s.pixels[size_t(40) * kWidth + 40], 0xffffffffu);
        EXPECT_EQ(s.pixels[size_t(20) * kWidth + 20], 0xffffffffu);
    }
}

// Zoom 2 shows the centre half of the frame; a pan of (1, 1) moves it to
// the bottom right corner (the rectangles of the plane's computation).
struct ZoomCase {
    const char* name;
    const char* pan;
    int32_t sourceX, sourceY;
};

class StageVideoZoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(StageVideoZoom, ZoomAndPanChooseThePartShown) {
    Oracle o = oracle();
    const ZoomCase& c = GetParam();
    std::vector<Shown> shown = play(std::string("      plane.viewPort = new Rectangle(0, 0, 64, 48);\n"
                                                "      plane.zoom = new Point(2, 2); plane.pan = new Point(") +
                                        c.pan + ");\n      plane.attachNetStream(stream);\n",
                                    "", 12);
    // The plane's picture is smoothed: a bilinear enlargement.
    auto part = [&](const std::vector<uint32_t>& p) { return enlargeBilinear(p, c.sourceX, c.sourceY, 2); };
    auto whole = [](const std::vector<uint32_t>& p) { return p; };
    EXPECT_GE(compareFrames(shown, o, 30.0, part, whole), 6);
    // And it is not another part: the centre's enlargement differs.
    for (const Shown& s : shown) {
        const std::vector<uint32_t>* due = o.due(s.timeMs);
        if (!due || s.pixels.empty())
            continue;
        std::vector<uint32_t> other = enlargeBilinear(*due, c.sourceX == 16 ? 32 : 16, c.sourceY == 12 ? 24 : 12, 2);
        EXPECT_GT(test::colourPsnr(s.pixels, part(*due)), test::colourPsnr(s.pixels, other) + 3) << c.name << " time " << s.timeMs;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StageVideoZoom,
                         ::testing::Values(ZoomCase{"Centre", "0, 0", 16, 12}, ZoomCase{"BottomRight", "1, 1", 32, 24},
                                           ZoomCase{"TopLeft", "-1, -1", 0, 0}),
                         [](const ::testing::TestParamInfo<ZoomCase>& info) { return std::string(info.param.name); });

TEST(StageVideoPicture, DetachingTheStreamTakesThePictureAway) {
    // Frames 1 to 5 with the stream on the plane, then without it.
    std::vector<Shown> shown = play("      plane.viewPort = new Rectangle(0, 0, 64, 48);\n"
                                    "      plane.attachNetStream(stream);\n",
                                    "if (frame == 6) plane.attachNetStream(null);", 10);
    ASSERT_EQ(shown.size(), 10u);
    auto isWhite = [](const Shown& s) {
        return std::all_of(s.pixels.begin(), s.pixels.end(), [](uint32_t p) { return p == 0xffffffffu; });
    };
    EXPECT_FALSE(isWhite(shown[4]));
    EXPECT_TRUE(isWhite(shown[8]));
    EXPECT_TRUE(isWhite(shown[9]));
}

}  // namespace stage_video_picture
}  // namespace tuvo
