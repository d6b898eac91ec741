// The window a run opens: the size the shell was given, else the
// descriptor's initial window, else the movie's stage, always within the
// stage picture's limit (a movie declaring a stage of millions of pixels a
// side gets the largest window of its proportions, not gigabytes of
// pictures); its title is the application's name or the movie's file name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/movie/swf/tests/MovieTestSupport.h"

namespace tuvo {
namespace {

struct WindowCase {
    const char* name;
    int32_t movieWidth, movieHeight;      // the movie's stage
    const char* descriptorWindow;         // extra initialWindow children
    const char* descriptorName;           // the application's <name>, or null
    int32_t optionWidth, optionHeight;    // --size (0: none)
    int32_t width, height;                // the window that opens
    const char* title;
};

const WindowCase kCases[] = {
    {"MovieStage", 320, 200, "", nullptr, 0, 0, 320, 200, "main.swf"},
    {"DescriptorSize", 320, 200, "<width>400</width><height>300</height>", "Pump Room", 0, 0, 400, 300, "Pump Room"},
    {"ShellSize", 320, 200, "<width>400</width><height>300</height>", nullptr, 640, 480, 640, 480, "main.swf"},
    // 2^24 pixels at most: the square of 53,687,091 pixels a side (2^30
    // twips) becomes 4096 x 4096.
    {"HugeSquareStage", 53687091, 53687091, "", nullptr, 0, 0, 4096, 4096, "main.swf"},
    {"WideStage", 16000, 2000, "", nullptr, 0, 0, 11585, 1448, "main.swf"},
    // 16383 pixels a side at most, the proportions kept.
    {"HugeDescriptorSize", 320, 200, "<width>9999999</width><height>10</height>", nullptr, 0, 0, 16383, 1, "main.swf"},
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class HeadlessWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(HeadlessWindow, OpensAtItsSizeWithinTheLimit) {
    const WindowCase& c = GetParam();
    std::string descriptor = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                         "<application xmlns=\"http://ns.korvani.com/tuvo/application/51.1\">\n"
                                         "  <id>com.example.window</id>\n") +
                             (c.descriptorName ? std::string("  <name>") + c.descriptorName + "</name>\n" : "") +
                             "  <initialWindow><content>main.swf</content>" + c.descriptorWindow +
                             "</initialWindow>\n</application>\n";
    testing::TempApplication app(descriptor);
    std::vector<uint8_t> swf = test::compileDescription("movie width=" + std::to_string(c.movieWidth) +
                                                        " height=" + std::to_string(c.movieHeight) +
                                                        " rate=30 version=13 background=#204060\nframe\nframe\n");
    app.write("main.swf", std::string(swf.begin(), swf.end()));
    DriverOptions options;
    options.target = app.path;
    options.width = c.optionWidth;
    options.height = c.optionHeight;
    PlayerDriver driver(options);
    ASSERT_TRUE(driver.launch()) << driver.error();
    ASSERT_TRUE(driver.runUntilMovieReady());
    driver.frames(2);
    EXPECT_EQ(driver.status(), kRunOk) << driver.error();
    EXPECT_EQ(driver.width(), c.width);
    EXPECT_EQ(driver.height(), c.height);
    EXPECT_EQ(driver.title(), c.title);
    // The stage was drawn into a picture of the window's size.
    PixelFrame frame = driver.captureStage();
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
    EXPECT_EQ(frame.pixels.empty() ? 0u : frame.pixels[0] & 0xffffffu, 0x204060u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HeadlessWindow, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

// A movie named on the command line is its own title; so is one reached
// through a link, by the link's name the user gave.
TEST(HeadlessWindowTitle, IsTheMovieFileName) {
    testing::TempApplication app;
    std::vector<uint8_t> swf = test::compileDescription("movie width=32 height=32 rate=30 version=13\nframe\n");
    app.write("pump.swf", std::string(swf.begin(), swf.end()));
    std::filesystem::create_symlink(app.path + "/pump.swf", app.path + "/Pump Room.swf");
    for (const char* name : {"pump.swf", "Pump Room.swf"}) {
        DriverOptions options;
        options.target = app.path + "/" + name;
        PlayerDriver driver(options);
        ASSERT_TRUE(driver.launch()) << driver.error();
        EXPECT_EQ(driver.title(), name);
    }
}

}  // namespace
}  // namespace tuvo
