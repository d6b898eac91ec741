// Text-engine lines of a script played headless, drawn on the GPU display.
// Upright lines of an embedded font: their glyphs come from the renderer's
// glyph atlases (the same glyph list text fields hand over), and the stage
// agrees with the headless software stage, whose glyph fill composites the
// same coverage images, within 4 a channel at every pixel. Upright lines
// of a system font: their glyphs are drawn once into the line's texture,
// which later frames show again, agreeing with the software stage's cache
// surfaces within 4 a channel. Turned and scaled lines: their
// glyphs are drawn as outline meshes under the line's matrix, agreeing with
// the software stage's resampled pictures within the tolerance of text
// drawn from outlines on the test device (TextInkCompare.h), widened for
// hinting: the software picture hints its glyphs at its own size (stems
// snapped to whole pixels, some 15% more ink at 18 pixels) where the
// meshes are the unhinted outlines, so at most 20% of the text's pixels
// may disagree and the ink totals may differ by 20%. A line one pixel off
// disagrees at 35% or more.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/api/text/engine/TextLineContent.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/display/DisplayNode.h"
#include "player/render/gpu/GlScreenSurface.h"
#include "player/render/gpu/GlyphAtlasManager.h"
#include "player/stage/tests/gpu/StageCompareSupport.h"
#include "player/text/tests/TextInkCompare.h"

namespace tuvo {
namespace {

using TextLineGpu = StageCompareTest;

int worstChannel(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, channelDifference(a[i], b[i]));
    return worst;
}

// The headless stage after the movie's first frames (straight A R G B).
std::vector<uint32_t> headlessStage(PlayerDriver& driver) {
    driver.frames(2);
    EXPECT_EQ(driver.status(), kRunOk);
    PixelFrame headless = driver.captureStage();
    return {headless.pixels.begin(), headless.pixels.end()};
}

std::string linesProgram(const std::string& description) {
    return "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.text.engine.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var f:ElementFormat = new ElementFormat(new FontDescription(" + description + "), 16, 0x2040c0);\n"
    "      var b:TextBlock = new TextBlock(new TextElement('Lines drawn from the atlases', f));\n"
    "      var y:Number = 24;\n"
    "      for (var l:TextLine = b.createTextLine(null, 140); l != null; l = b.createTextLine(l, 140)) {\n"
    "        l.x = 8; l.y = y; addChild(l);\n"
    "        y += 26;\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}\n";
}

TEST_F(TextLineGpu, LinesDrawTheirGlyphsFromTheAtlasesAsTheSoftwareStageShowsThem) {
    testing::MovieFile file(linesProgram("'Embedded Sans', 'normal', 'normal', 'embeddedCFF'"),
                            "movie width=160 height=120 rate=12 version=13 background=#fcf8f0 class=Main\n"
                            "font Cff file=/usr/share/fonts/opentype/freefont/FreeSans.otf whole "
                            "name=\"Embedded Sans\"\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    std::vector<uint32_t> software = headlessStage(driver);
    std::vector<uint32_t> gpu = gpuPictureOfPlayer(driver.player());
    GpuRenderer* renderer = display->rendererIfMade();
    ASSERT_TRUE(renderer && renderer->glyphAtlasIfMade());
    // Distinct glyphs of "Lines drawn from the atlases" at one size.
    EXPECT_GE(renderer->glyphAtlasIfMade()->glyphCount(), 12u);
    int ink = 0;
    for (uint32_t pixel : software)
        ink += (pixel & 0xFF) > ((pixel >> 16) & 0xFF) + 0x40;
    EXPECT_GT(ink, 200);
    expectSameStage(software, gpu, "text lines");
    // Both paths composite the same coverage images: every pixel agrees
    // within the GPU's 8-bit blending.
    EXPECT_LE(worstChannel(software, gpu), 4);
}

// The line's texture holds its glyphs once drawn: a second whole drawing
// of the stage shows it again without drawing or uploading the glyphs.
TEST_F(TextLineGpu, SystemFontLinesDrawTheirGlyphsOnceIntoTheirTextures) {
    testing::MovieFile file(linesProgram("'DejaVu Sans'"), "movie width=160 height=120 rate=12 version=13 "
                                                           "background=#fcf8f0 class=Main\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    std::vector<uint32_t> software = headlessStage(driver);
    auto draws = [&] {
        int32_t n = 0, lines = 0;
        EXPECT_TRUE(enterPlayer(driver.player(), [&] {
            for (DisplayNode* l = driver.player()->displayList()->root->firstChild->firstChild; l;
                 l = l->nextSibling)
                if (l->content) {
                    n += static_cast<TextLineContent*>(l->content)->deviceDraws();
                    lines += 1;
                }
        }));
        EXPECT_GE(lines, 2);
        return n;
    };
    int32_t before = draws();
    std::vector<uint32_t> gpu = gpuPictureOfPlayer(driver.player());
    int32_t drawn = draws();
    EXPECT_GT(drawn, before);
    GpuRenderer* renderer = display->rendererIfMade();
    ASSERT_NE(renderer, nullptr);
    // No glyph went through the atlases.
    EXPECT_EQ(renderer->glyphAtlasIfMade() ? renderer->glyphAtlasIfMade()->glyphCount() : 0u, 0u);
    expectSameStage(software, gpu, "text lines");
    EXPECT_LE(worstChannel(software, gpu), 4);
    std::vector<uint32_t> again = gpuPictureOfPlayer(driver.player());
    EXPECT_EQ(draws(), drawn);
    EXPECT_EQ(again, gpu);
}

std::string turnedLinesProgram(const std::string& placement) {
    return "package {\n"
           "  import zarvel.display.Sprite;\n"
           "  import zarvel.text.engine.*;\n"
           "  public class Main extends Sprite {\n"
           "    public function Main() {\n"
           "      var f:ElementFormat = new ElementFormat(new FontDescription('DejaVu Sans'), 18, 0x2040c0);\n"
           "      var b:TextBlock = new TextBlock(new TextElement('Turned lines drawn as outlines', f));\n"
           "      var y:Number = 0;\n"
           "      var s:Sprite = new Sprite(); " + placement + " addChild(s);\n"
           "      for (var l:TextLine = b.createTextLine(null, 130); l != null; l = b.createTextLine(l, 130)) {\n"
           "        y += 24; l.y = y; s.addChild(l);\n"
           "      }\n"
           "    }\n"
           "  }\n"
           "}\n";
}

TEST_F(TextLineGpu, TurnedAndScaledLinesDrawTheirGlyphsAsOutlineMeshes) {
    struct Case {
        const char* name;
        std::string placement;
    } cases[] = {
        {"turned", "s.x = 30; s.y = 0; s.rotation = 20;"},
        {"scaled", "s.x = 6; s.y = 0; s.scaleX = 1.15; s.scaleY = 1.4;"},
        {"upside down", "s.x = 150; s.y = 100; s.rotation = 180;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::MovieFile file(turnedLinesProgram(c.placement),
                                "movie width=160 height=120 rate=12 version=13 background=#fcf8f0 class=Main\n"
                                "frame\n");
        auto launched = testing::launchHeadlessMovie(file);
        ASSERT_TRUE(launched);
        PlayerDriver& driver = *launched;
        std::vector<uint32_t> software = headlessStage(driver);
        std::vector<uint32_t> gpu = gpuPictureOfPlayer(driver.player());
        size_t shapes = 0;
        auto walk = [&](auto& self, DisplayNode* node) -> void {
            for (DisplayNode* n = node->firstChild; n; n = n->nextSibling) {
                // The lines are the stage's only nodes with content.
                if (n->content)
                    shapes += static_cast<TextLineContent*>(n->content)->glyphShapeCount();
                self(self, n);
            }
        };
        ASSERT_TRUE(enterPlayer(driver.player(), [&] { walk(walk, driver.player()->displayList()->root); }));
        // One mesh per distinct glyph of each line.
        EXPECT_GE(shapes, 15u);
        testing::expectSameText(software, gpu, kStageWidth, kStageHeight, 0xFC, 0x20, 0.2, 0.2);
    }
}

// A line used as a mask fills its glyph meshes into the GPU's mask: the
// red square it masks shows through the letters "ll" only, as on the
// software stage.
TEST_F(TextLineGpu, ALineUsedAsAMaskClipsWithItsGlyphMeshes) {
    testing::MovieFile file("package {\n"
                            "  import zarvel.display.Shape;\n"
                            "  import zarvel.display.Sprite;\n"
                            "  import zarvel.text.engine.*;\n"
                            "  public class Main extends Sprite {\n"
                            "    public function Main() {\n"
                            "      var red:Shape = new Shape();\n"
                            "      red.graphics.beginFill(0xff0000); red.graphics.drawRect(0, 0, 160, 120);\n"
                            "      red.graphics.endFill(); addChild(red);\n"
                            "      var f:ElementFormat = new ElementFormat(new FontDescription('DejaVu Sans'), 100, 0);\n"
                            "      var l:TextLine = new TextBlock(new TextElement('ll', f)).createTextLine(null, 1000);\n"
                            "      l.x = 10; l.y = 100; addChild(l);\n"
                            "      red.mask = l;\n"
                            "    }\n"
                            "  }\n"
                            "}\n",
                            "movie width=160 height=120 rate=12 version=13 background=#ffffff class=Main\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(2);
    ASSERT_EQ(driver.status(), kRunOk);
    std::vector<uint32_t> gpu = gpuPictureOfPlayer(driver.player());
    ASSERT_EQ(gpu.size(), size_t(kStageWidth) * kStageHeight);
    auto red = [&](int x, int y) {
        uint32_t p = gpu[size_t(y) * kStageWidth + size_t(x)];
        return ((p >> 16) & 0xFF) > 200 && (p & 0xFF) < 100;
    };
    int runs = 0, redPixels = 0;
    for (int x = 0; x < kStageWidth; ++x) {
        redPixels += red(x, 60);
        runs += red(x, 60) && (x == 0 || !red(x - 1, 60));
    }
    EXPECT_EQ(runs, 2);
    EXPECT_GE(redPixels, 16);
    EXPECT_LE(redPixels, 24);
    for (int x = 0; x < kStageWidth; ++x)
        EXPECT_FALSE(red(x, 5)) << x;
}

}  // namespace
}  // namespace tuvo
