// A field of an embedded DefineFont3 font and a field of a device font,
// each with a background, a border, an underlined run and a bulleted line,
// drawn through the GPU display and through the software render pass: the
// two stages agree within the tolerance of the two paths, borders included.
// On the GPU the device field's runs are drawn from textures of their own,
// rendered once and reused by the next frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/display/DisplayNode.h"
#include "player/render/gpu/DeviceTextCache.h"
#include "player/render/gpu/GlScreenSurface.h"
#include "player/render/gpu/GlyphAtlasManager.h"
#include "player/stage/tests/gpu/StageCompareSupport.h"
#include "player/text/TextFieldContent.h"
#include "player/text/tests/ShellCommand.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

class TextFieldRenderPaths : public StageCompareTest {
protected:
    // Plays a movie headless for some frames and checks that its stage shows
    // text (at least minDark pixels dark in a channel) and that the GPU
    // display's drawing of the same display list agrees; then runs more checks.
    void expectHeadlessRunDrawsAlike(const char* program, const std::string& movie, int32_t frames, int minDark,
                                     const char* what, const std::function<void()>& more) {
        testing::MovieFile file(program, movie);
        auto launched = testing::launchHeadlessMovie(file);
        ASSERT_TRUE(launched);
        PlayerDriver& driver = *launched;
        driver.frames(frames);
        ASSERT_EQ(driver.status(), kRunOk);
        PixelFrame headless = driver.captureStage();
        ASSERT_EQ(headless.width, kStageWidth);
        ASSERT_EQ(headless.height, kStageHeight);
        std::vector<uint32_t> software(headless.pixels.begin(), headless.pixels.end());
        std::vector<uint32_t> gpu = gpuPictureOfPlayer(driver.player());
        more();
        int dark = 0;
        for (uint32_t pixel : software)
            dark += ((pixel >> 16) & 0xFF) < 0x60 || (pixel & 0xFF) < 0x60;
        EXPECT_GT(dark, minDark) << what;
        expectSameStage(software, gpu, what);
    }
};

std::string twoFields(const std::string& fontFile) {
    // The HTML of both fields: a bulleted line and an underlined run.
    const std::string html = "<li>Bullet</li><p>Plain <u>under</u></p>";
    return "movie version=10 width=160 height=120\n"
           "font Sans file=\"" + fontFile + "\" name=\"Embedded Sans\" chars=\"Bullet Plainuder\xE2\x80\xA2\"\n"
           "edittext Embedded rect=0,0,150,50 font=Sans size=14 color=#203080 html border multiline "
           "text=\"" + html + "\" outlines readonly\n"
           "edittext Device rect=0,0,150,50 font=Sans size=14 color=#802010 html border multiline "
           "text=\"" + html + "\" readonly\n"
           "frame\n"
           "  background #f0f0e8\n"
           "  place Embedded depth=1 matrix=1,0,0,1,4,4\n"
           "  place Device depth=2 matrix=1,0,0,1,4,62\n";
}

TEST_F(TextFieldRenderPaths, EmbeddedAndDeviceFieldsDrawAlikeOnTheGpuAndInSoftware) {
    std::string sans = testing::fontFileOf("DejaVu Sans");
    ASSERT_FALSE(sans.empty());
    MoviePlayer p;
    p.load(test::compileDescription(twoFields(sans)));
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    // Both fields show text (dark in one channel) and their borders.
    int dark = 0;
    for (uint32_t pixel : software)
        dark += ((pixel >> 16) & 0xFF) < 0x60 || (pixel & 0xFF) < 0x60;
    EXPECT_GT(dark, 300);
    // Both bullets: ink left of the bulleted line's text.
    for (int32_t top : {6, 64}) {
        int bullet = 0;
        for (int32_t y = top; y < top + 14; ++y)
            for (int32_t x = 18; x < 34; ++x)
                bullet += (software[size_t(y) * kStageWidth + size_t(x)] & 0xFF) < 0xA0;
        EXPECT_GT(bullet, 4) << top;
    }
    EXPECT_EQ(software[size_t(4) * kStageWidth + 4] & 0xFFFFFF, 0u);   // the first border's corner
    EXPECT_EQ(software[size_t(62) * kStageWidth + 4] & 0xFFFFFF, 0u);  // the second's
    expectSameStage(software, gpu, "text fields");
    // The borders' right and bottom lines, one pixel past the fields'
    // rectangles, are drawn on both paths.
    for (const std::vector<uint32_t>* stage : {&software, &gpu}) {
        EXPECT_EQ((*stage)[size_t(30) * kStageWidth + 154] & 0xFFFFFF, 0u);
        EXPECT_EQ((*stage)[size_t(54) * kStageWidth + 80] & 0xFFFFFF, 0u);
        EXPECT_EQ((*stage)[size_t(112) * kStageWidth + 80] & 0xFFFFFF, 0u);
    }
    // The device field's runs ("Bullet", "Plain ", "under") came from the
    // device-text textures; the next frame draws them again without
    // rendering any.
    // The fields in depth order: the device field is placed second.
    std::vector<NodeContent*> fields;
    auto walk = [&](auto& self, DisplayNode* node) -> void {
        for (DisplayNode* c = node->firstChild; c; c = c->nextSibling) {
            if (c->content)
                fields.push_back(c->content);
            self(self, c);
        }
    };
    p.enter([&] { walk(walk, p.player->displayList()->root); });
    ASSERT_EQ(fields.size(), 2u);
    auto* device = static_cast<TextFieldContent*>(fields[1]);
    ASSERT_TRUE(device->gpuTextCache());
    EXPECT_EQ(device->gpuTextCache()->entryCount(), 3);
    EXPECT_EQ(device->gpuTextCache()->rendered(), 3);
    std::vector<uint32_t> again = gpuPicture(p);
    EXPECT_EQ(device->gpuTextCache()->rendered(), 3);
    expectSameStage(software, again, "text fields, second frame");
}

// The same with a script, played headless: a DefineEditText field of the
// movie and two fields whose text and formats the document class sets (a
// device font with a bold red run, an embedded font with advanced
// anti-aliasing, bordered, underlined); the headless stage and the GPU
// display's drawing of the same display list agree, the advanced field's
// glyph images drawn from the GPU renderer's glyph atlases.
const char kScriptedProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.text.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var device:TextField = new TextField();\n"
    "      device.x = 4; device.y = 34; device.width = 150; device.height = 26;\n"
    "      device.defaultTextFormat = new TextFormat('Arial', 14, 0x206020);\n"
    "      device.text = 'Set by script';\n"
    "      device.setTextFormat(new TextFormat(null, 16, 0xA02020, true), 0, 3);\n"
    "      addChild(device);\n"
    "      var made:TextField = new TextField();\n"
    "      made.x = 4; made.y = 64; made.width = 150; made.height = 50;\n"
    "      made.embedFonts = true; made.antiAliasType = AntiAliasType.ADVANCED;\n"
    "      made.border = true; made.background = true; made.backgroundColor = 0xE0F0FF;\n"
    "      made.defaultTextFormat = new TextFormat('Embedded Sans', 18, 0x203080, false, false, true);\n"
    "      made.text = 'Made by script';\n"
    "      addChild(made);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST_F(TextFieldRenderPaths, ScriptSetFieldsOfAHeadlessRunDrawAlikeOnTheGpu) {
    std::string sans = testing::fontFileOf("DejaVu Sans");
    ASSERT_FALSE(sans.empty());
    expectHeadlessRunDrawsAlike(kScriptedProgram,
                                "movie width=160 height=120 rate=12 version=13 background=#f0f0e8 class=Main\n"
                                "font Sans file=\"" + sans + "\" name=\"Embedded Sans\" chars=\"Made by script\"\n"
                                "edittext Field rect=0,0,150,26 font=Sans size=14 color=#203080 border "
                                "text=\"From the movie\" outlines readonly\n"
                                "frame\n  place Field depth=1 x=4 y=4\nframe\n",
                                3, 300, "scripted fields", [&] {
        GpuRenderer* renderer = display->rendererIfMade();
        ASSERT_TRUE(renderer && renderer->glyphAtlasIfMade());
        // Most glyphs of "Made by script" come from the atlases; those whose
        // images reach past the view stay in the tile's glyph fill, cut there.
        EXPECT_GE(renderer->glyphAtlasIfMade()->glyphCount(), 5u);
    });
}

// A device field shown at twice its size (laid out at its device pixels)
// and an advanced field turned by 30 degrees (its glyph images rasterized
// turned) draw alike on the GPU and in software.
const char kScaledProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.text.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var big:Sprite = new Sprite(); big.x = 4; big.y = 4; big.scaleX = big.scaleY = 2; addChild(big);\n"
    "      var device:TextField = new TextField();\n"
    "      device.width = 70; device.height = 20;\n"
    "      device.defaultTextFormat = new TextFormat('Arial', 11, 0x206020);\n"
    "      device.text = 'Twice';\n"
    "      big.addChild(device);\n"
    "      var turn:Sprite = new Sprite(); turn.x = 40; turn.y = 56; turn.rotation = 30; addChild(turn);\n"
    "      var made:TextField = new TextField();\n"
    "      made.width = 110; made.height = 30;\n"
    "      made.embedFonts = true; made.antiAliasType = AntiAliasType.ADVANCED;\n"
    "      made.defaultTextFormat = new TextFormat('Embedded Sans', 18, 0x203080);\n"
    "      made.text = 'Made by script';\n"
    "      turn.addChild(made);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST_F(TextFieldRenderPaths, ScaledDeviceAndTurnedAdvancedFieldsDrawAlikeOnTheGpu) {
    std::string sans = testing::fontFileOf("DejaVu Sans");
    ASSERT_FALSE(sans.empty());
    expectHeadlessRunDrawsAlike(kScaledProgram,
                                "movie width=160 height=120 rate=12 version=13 background=#f0f0e8 class=Main\n"
                                "font Sans file=\"" + sans + "\" name=\"Embedded Sans\" chars=\"Made by script\"\n"
                                "frame\nframe\n",
                                2, 200, "scaled and turned fields", [] {});
}

}  // namespace
}  // namespace tuvo
