// Text-engine lines of a script played headless, drawn on the GPU display:
// their glyphs come from the renderer's glyph atlases (the same glyph list
// text fields hand over), and the stage agrees with the headless software
// stage, whose glyph fill composites the same coverage images, within 4 a
// channel at every pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/HeadlessDriver.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/render/gpu/GlScreenSurface.h"
#include "player/render/gpu/GlyphAtlasManager.h"
#include "player/render/gpu/tests/StageCompareSupport.h"

namespace tuvo {
namespace {

using TextLineGpu = StageCompareTest;

const char kLinesProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.text.engine.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var f:ElementFormat = new ElementFormat(new FontDescription('DejaVu Sans'), 16, 0x2040c0);\n"
    "      var b:TextBlock = new TextBlock(new TextElement('Lines drawn from the atlases', f));\n"
    "      var y:Number = 24;\n"
    "      for (var l:TextLine = b.createTextLine(null, 140); l != null; l = b.createTextLine(l, 140)) {\n"
    "        l.x = 8; l.y = y; addChild(l);\n"
    "        y += 26;\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST_F(TextLineGpu, LinesDrawTheirGlyphsFromTheAtlasesAsTheSoftwareStageShowsThem) {
    testing::MovieFile file(kLinesProgram, "movie width=160 height=120 rate=12 version=13 background=#fcf8f0 "
                                           "class=Main\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    HeadlessDriver& driver = *launched;
    driver.frames(2);
    ASSERT_EQ(driver.status(), kHeadlessOk);
    PixelFrame headless = driver.captureStage();
    ASSERT_EQ(headless.width, kStageWidth);
    ASSERT_EQ(headless.height, kStageHeight);
    std::vector<uint32_t> software(headless.pixels.begin(), headless.pixels.end());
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
    int worst = 0;
    for (size_t i = 0; i < gpu.size(); ++i)
        worst = std::max(worst, channelDifference(software[i], gpu[i]));
    EXPECT_LE(worst, 4);
}

}  // namespace
}  // namespace tuvo
