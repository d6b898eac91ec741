// A compiled script of a movie played headless builds text-engine lines and
// puts them on the stage: the stage's picture shows each line's glyphs
// inside the line's place (its pen positions are those HarfBuzz gives, see
// TextLineCreationTest), in the format's colour, and nothing outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

const char kLinesProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.text.engine.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var f:ElementFormat = new ElementFormat(new FontDescription('DejaVu Sans'), 20, 0x2040c0);\n"
    "      var b:TextBlock = new TextBlock(new TextElement('Lines of text drawn headless', f));\n"
    "      var y:Number = 30;\n"
    "      for (var l:TextLine = b.createTextLine(null, 150); l != null; l = b.createTextLine(l, 150)) {\n"
    "        l.x = 10; l.y = y; addChild(l);\n"
    "        trace(int(l.x) + ' ' + int(l.y - l.ascent) + ' ' + Math.ceil(l.x + l.textWidth) + ' ' +\n"
    "              Math.ceil(l.y + l.descent));\n"
    "        y += 30;\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(TextLineMovie, ScriptLinesAreDrawnWhereTheyLie) {
    testing::MovieFile file(kLinesProgram, "movie width=200 height=120 rate=12 version=13 background=#ffffff "
                                           "class=Main\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(2);
    std::vector<std::string> trace = driver.takeTrace();
    ASSERT_EQ(trace.size(), 3u);
    struct Box {
        int x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    for (const std::string& s : trace) {
        Box b;
        ASSERT_EQ(std::sscanf(s.c_str(), "%d %d %d %d", &b.x0, &b.y0, &b.x1, &b.y1), 4) << s;
        boxes.push_back(b);
    }
    PixelFrame stage = driver.captureStage();
    ASSERT_EQ(stage.width, 200);
    ASSERT_EQ(stage.height, 120);
    std::vector<int> inked(boxes.size(), 0);
    int outside = 0;
    for (int y = 0; y < stage.height; ++y)
        for (int x = 0; x < stage.width; ++x) {
            uint32_t p = stage.pixels[size_t(y) * size_t(stage.width) + size_t(x)];
            if (p == 0xFFFFFFFFu)
                continue;
            bool inLine = false;
            for (size_t k = 0; k < boxes.size(); ++k) {
                const Box& b = boxes[k];
                // A pixel of anti-aliasing on every side.
                if (x >= b.x0 - 1 && x <= b.x1 + 1 && y >= b.y0 - 1 && y <= b.y1 + 1) {
                    inLine = true;
                    // Ink is the format's blue: blue stays the strongest channel.
                    if ((p & 0xFF) >= ((p >> 16) & 0xFF))
                        ++inked[k];
                }
            }
            if (!inLine)
                ++outside;
        }
    EXPECT_EQ(outside, 0);
    for (size_t k = 0; k < boxes.size(); ++k)
        EXPECT_GT(inked[k], 100) << "line " << k;
    // The darkest ink of the first line is close to the format's colour.
    uint32_t darkest = 0xFFFFFFFFu;
    for (int y = boxes[0].y0; y <= boxes[0].y1; ++y)
        for (int x = boxes[0].x0; x <= boxes[0].x1; ++x) {
            uint32_t p = stage.pixels[size_t(y) * size_t(stage.width) + size_t(x)];
            if ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) <
                (darkest & 0xFF) + ((darkest >> 8) & 0xFF) + ((darkest >> 16) & 0xFF))
                darkest = p;
        }
    EXPECT_NEAR(int((darkest >> 16) & 0xFF), 0x20, 8);
    EXPECT_NEAR(int((darkest >> 8) & 0xFF), 0x40, 8);
    EXPECT_NEAR(int(darkest & 0xFF), 0xC0, 8);
}

// One text in the four line rotations, each line placed on whole pixels.
const char kTurnedLinesProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.text.engine.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var f:ElementFormat = new ElementFormat(new FontDescription('DejaVu Sans'), 20, 0x000000);\n"
    "      var places:Array = [['rotate0', 20, 40], ['rotate90', 100, 20], ['rotate180', 200, 60],\n"
    "                          ['rotate270', 60, 180]];\n"
    "      for each (var p:Array in places) {\n"
    "        var b:TextBlock = new TextBlock(new TextElement('Tuvo fg', f));\n"
    "        b.lineRotation = p[0];\n"
    "        var l:TextLine = b.createTextLine(null, 1000);\n"
    "        l.x = p[1]; l.y = p[2]; addChild(l);\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}\n";

// The turned lines are the upright line turned pixel for pixel: the glyphs
// turn with their baseline (a line of rotation "rotate90" reads downward
// with the glyphs' tops to the right).
TEST(TextLineMovie, TurnedLinesTurnTheirGlyphs) {
    testing::MovieFile file(kTurnedLinesProgram, "movie width=240 height=240 rate=12 version=13 "
                                                 "background=#ffffff class=Main\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(2);
    PixelFrame stage = driver.captureStage();
    ASSERT_EQ(stage.width, 240);
    auto ink = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= stage.width || y >= stage.height)
            return 0;
        uint32_t p = stage.pixels[size_t(y) * size_t(stage.width) + size_t(x)];
        return 255 - int(p & 0xFF);
    };
    // Where the offset (u, v) from the upright line's origin (screen axes)
    // goes on each turned line: its origin, then the offset turned.
    struct Turn {
        const char* name;
        int x, y;
        int a, b, c, d;  // (u, v) -> (a u + b v, c u + d v)
    };
    const Turn turns[] = {
        {"rotate90", 100, 20, 0, -1, 1, 0},
        {"rotate180", 200, 60, -1, 0, 0, -1},
        {"rotate270", 60, 180, 0, 1, -1, 0},
    };
    int uprightInk = 0;
    for (int j = 40 - 25; j < 40 + 10; ++j)
        for (int i = 20 - 2; i < 20 + 80; ++i)
            uprightInk += ink(i, j) > 0;
    ASSERT_GT(uprightInk, 150);
    for (const Turn& t : turns) {
        int inked = 0, matched = 0;
        for (int j = 40 - 25; j < 40 + 10; ++j)
            for (int i = 20 - 2; i < 20 + 80; ++i) {
                int upright = ink(i, j);
                if (upright == 0)
                    continue;
                ++inked;
                // Pixel centres: (i + 1/2, j + 1/2) - origin, turned, is
                // the centre of the turned pixel less its origin.
                int u2 = 2 * (i - 20) + 1, v2 = 2 * (j - 40) + 1;
                int x = t.x + (t.a * u2 + t.b * v2 - 1) / 2;
                int y = t.y + (t.c * u2 + t.d * v2 - 1) / 2;
                if (std::abs(ink(x, y) - upright) <= 40)
                    ++matched;
            }
        EXPECT_GE(matched * 100, inked * 95) << t.name << ": " << matched << " of " << inked;
    }
}

// A line used as a mask clips with its glyphs, not its bounds: a red
// square masked by the line "ll" shows red inside the letters only.
const char kMaskProgram[] =
    "package {\n"
    "  import zarvel.display.Shape;\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.text.engine.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var red:Shape = new Shape();\n"
    "      red.graphics.beginFill(0xff0000); red.graphics.drawRect(0, 0, 120, 120); red.graphics.endFill();\n"
    "      addChild(red);\n"
    "      var f:ElementFormat = new ElementFormat(new FontDescription('DejaVu Sans'), 100, 0);\n"
    "      var l:TextLine = new TextBlock(new TextElement('ll', f)).createTextLine(null, 1000);\n"
    "      l.x = 10; l.y = 100; addChild(l);\n"
    "      red.mask = l;\n"
    "    }\n"
    "  }\n"
    "}\n";

// The red pixels of a row of the stage, as runs [start, end).
std::vector<std::pair<int, int>> redRuns(const PixelFrame& stage, int y) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < stage.width; ++x) {
        uint32_t p = stage.pixels[size_t(y) * size_t(stage.width) + size_t(x)];
        bool red = ((p >> 16) & 0xFF) > 200 && (p & 0xFF) < 100;
        if (red && (runs.empty() || runs.back().second != x))
            runs.push_back({x, x + 1});
        else if (red)
            runs.back().second = x + 1;
    }
    return runs;
}

TEST(TextLineMovie, ALineUsedAsAMaskClipsWithItsGlyphs) {
    testing::MovieFile file(kMaskProgram, "movie width=120 height=120 rate=12 version=13 background=#ffffff "
                                          "class=Main\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    launched->frames(2);
    PixelFrame stage = launched->captureStage();
    ASSERT_EQ(stage.width, 120);
    // Half way up the letters: the two stems of "ll", each about ten
    // pixels wide (DejaVu's 0.098 em), and white between and around them.
    std::vector<std::pair<int, int>> runs = redRuns(stage, 60);
    ASSERT_EQ(runs.size(), 2u);
    for (const auto& r : runs) {
        EXPECT_GE(r.second - r.first, 8);
        EXPECT_LE(r.second - r.first, 12);
    }
    // Above the letters' tops nothing shows.
    EXPECT_TRUE(redRuns(stage, 5).empty());
}

// Glyphs of an embedded CFF font (DefineFont4) follow their format's CFF
// hinting and rendering mode: fitted to the pixel grid ("horizontalStem")
// the horizontal stems of "EEE" fall on whole rows, so fewer of its pixels
// are grey than unfitted ("none"); "normal" fills the unfitted outlines as
// shapes, close to the unfitted images. From 100 pixels an em every mode
// fills outlines, so all three agree; a system font draws alike in every
// mode.
std::string renderingProgram(const std::string& face, const std::string& lookup, int size) {
    return "package {\n"
           "  import zarvel.display.Sprite;\n"
           "  import zarvel.text.engine.*;\n"
           "  public class Main extends Sprite {\n"
           "    public function Main() {\n"
           "      var modes:Array = [['cff', 'horizontalStem'], ['cff', 'none'], ['normal', 'horizontalStem']];\n"
           "      for (var i:int = 0; i < 3; ++i) {\n"
           "        var d:FontDescription = new FontDescription('" + face + "', 'normal', 'normal', '" + lookup +
           "', modes[i][0], modes[i][1]);\n"
           "        var l:TextLine = new TextBlock(new TextElement('EEE', new ElementFormat(d, " + std::to_string(size) +
           ", 0))).createTextLine(null, 2000);\n"
           "        l.x = 4; l.y = " + std::to_string(size) + " + (" + std::to_string(size) + " + 10) * i; addChild(l);\n"
           "      }\n"
           "    }\n"
           "  }\n"
           "}\n";
}

struct ModeBands {
    int grey[3] = {0, 0, 0};
    double differs01 = 0, differs12 = 0, differs02 = 0;
};

ModeBands drawModes(const std::string& face, const std::string& lookup, int size) {
    int band = size + 10;
    std::string description = "movie width=" + std::to_string(size * 3) + " height=" + std::to_string(band * 3 + 10) +
                              " rate=12 version=13 background=#ffffff class=Main\n"
                              "font Cff file=/usr/share/fonts/opentype/freefont/FreeSans.otf whole "
                              "name=\"Embedded Sans\"\nframe\n";
    testing::MovieFile file(renderingProgram(face, lookup, size), description);
    ModeBands m;
    auto launched = testing::launchHeadlessMovie(file);
    if (!launched)
        return m;
    launched->frames(2);
    PixelFrame stage = launched->captureStage();
    auto value = [&](int mode, int x, int y) {
        return int(stage.pixels[size_t(mode * band + y) * size_t(stage.width) + size_t(x)] & 0xFF);
    };
    int ink[3] = {0, 0, 0};
    int diff[3] = {0, 0, 0};
    for (int y = 0; y < band; ++y)
        for (int x = 0; x < stage.width; ++x) {
            for (int k = 0; k < 3; ++k) {
                int v = value(k, x, y);
                ink[k] += v < 250;
                m.grey[k] += v >= 40 && v <= 215;
            }
            diff[0] += std::abs(value(0, x, y) - value(1, x, y)) > 40;
            diff[1] += std::abs(value(1, x, y) - value(2, x, y)) > 40;
            diff[2] += std::abs(value(0, x, y) - value(2, x, y)) > 40;
        }
    EXPECT_GT(ink[0], 20) << face << " " << size;
    m.differs01 = double(diff[0]) / std::max(ink[0], 1);
    m.differs12 = double(diff[1]) / std::max(ink[1], 1);
    m.differs02 = double(diff[2]) / std::max(ink[0], 1);
    return m;
}

TEST(TextLineMovie, EmbeddedFontsFollowTheirFormatsHintingAndRenderingMode) {
    ModeBands small = drawModes("Embedded Sans", "embeddedCFF", 14);
    EXPECT_LT(small.grey[0], small.grey[1]) << "fitted " << small.grey[0] << ", unfitted " << small.grey[1];
    EXPECT_GT(small.differs01, 0.1);
    EXPECT_LT(small.differs12, small.differs01);
    ModeBands large = drawModes("Embedded Sans", "embeddedCFF", 120);
    EXPECT_LT(large.differs02, 0.01);
    EXPECT_LT(large.differs12, 0.01);
    ModeBands device = drawModes("FreeSans", "device", 14);
    EXPECT_EQ(device.differs01, 0);
    EXPECT_EQ(device.differs02, 0);
}

// A family of one face (IPAGothic has no italic or bold) stands for its
// italic by slanting and for its bold by emboldening: the letter I, set
// upright, italic and bold at 60 pixels side by side. The italic's strokes
// lean right (the ink of its top rows lies further right than that of its
// bottom rows) and its bounds reach further right; the bold's stroke is
// wider and its bounds wider and taller.
const char kStandInFacesProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.geom.Rectangle;\n"
    "  import zarvel.text.engine.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var styles:Array = [['normal', 'normal'], ['normal', 'italic'], ['bold', 'normal']];\n"
    "      for (var i:int = 0; i < 3; ++i) {\n"
    "        var d:FontDescription = new FontDescription('IPAGothic', styles[i][0], styles[i][1]);\n"
    "        var b:TextBlock = new TextBlock(new TextElement('I', new ElementFormat(d, 60, 0)));\n"
    "        var l:TextLine = b.createTextLine(null, 1000);\n"
    "        l.x = 20 + 100 * i; l.y = 80; addChild(l);\n"
    "        var r:Rectangle = l.getBounds(l);\n"
    "        trace(r.left + ' ' + r.right + ' ' + r.top + ' ' + r.bottom);\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(TextLineMovie, AFaceStandingForItalicOrBoldIsSlantedOrEmboldened) {
    testing::MovieFile file(kStandInFacesProgram, "movie width=320 height=120 rate=12 version=13 "
                                                  "background=#ffffff class=Main\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(2);
    std::vector<std::string> trace = driver.takeTrace();
    ASSERT_EQ(trace.size(), 3u);
    double bounds[3][4];
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(std::sscanf(trace[size_t(k)].c_str(), "%lf %lf %lf %lf", &bounds[k][0], &bounds[k][1],
                              &bounds[k][2], &bounds[k][3]),
                  4)
            << trace[size_t(k)];
    EXPECT_GT(bounds[1][1], bounds[0][1] + 5);  // the italic reaches right
    EXPECT_LT(bounds[2][0], bounds[0][0]);      // the bold is wider
    EXPECT_GT(bounds[2][1], bounds[0][1]);
    EXPECT_LT(bounds[2][2], bounds[0][2]);      // and taller
    PixelFrame stage = driver.captureStage();
    ASSERT_EQ(stage.width, 320);
    // The ink of a band of rows of one line: its count and mean x.
    auto band = [&](int line, int y0, int y1, int* count) {
        double sum = 0;
        *count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 100 * line; x < 100 * line + 100; ++x)
                if ((stage.pixels[size_t(y) * size_t(stage.width) + size_t(x)] & 0xFF) < 128) {
                    sum += x;
                    ++*count;
                }
        return *count ? sum / *count : 0;
    };
    int n = 0, top = 0, bottom = 0;
    double lean[3], ink[3];
    for (int k = 0; k < 3; ++k) {
        lean[k] = band(k, 40, 50, &top) - band(k, 70, 80, &bottom);
        band(k, 30, 80, &n);
        ink[k] = n;
        ASSERT_GT(top, 0) << k;
        ASSERT_GT(bottom, 0) << k;
    }
    EXPECT_NEAR(lean[0], 0, 1);       // upright
    EXPECT_GT(lean[1], 4);            // about a fifth of 30 rows
    EXPECT_GT(ink[2], ink[0] * 1.1);  // the bold stroke
}

}  // namespace
}  // namespace tuvo
