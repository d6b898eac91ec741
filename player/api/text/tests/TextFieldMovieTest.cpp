// Text fields in a movie played by the headless player: a field placed from
// its DefineEditText definition (font, size, colour, border, text) and a
// field the document's script makes (format, background, size set by its
// rectangle) show in the stage's picture as the font engine paints the
// same fields on their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/text/EngineFontRenderer.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldPainter.h"
#include "player/text/tests/ShellCommand.h"

namespace tuvo {
namespace {

const char kProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.text.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var t:TextField = new TextField();\n"
    "      t.x = 10; t.y = 60; t.width = 200; t.height = 40;\n"
    "      t.defaultTextFormat = new TextFormat('Arial', 24, 0xc02010, true);\n"
    "      t.text = 'Script text';\n"
    "      t.background = true; t.backgroundColor = 0xffffcc;\n"
    "      addChild(t);\n"
    "      trace(t.width + ' ' + t.height + ' ' + t.scaleX);\n"
    "    }\n"
    "  }\n"
    "}\n";

// The field as the painter draws it alone, over a white stage of the
// movie's size: the same font, size, colours, flags and rectangle.
struct ReferenceField {
    const char* text;
    int32_t sizeTwips;
    uint32_t color;
    uint32_t styleFlags;
    uint32_t fieldFlags;
    SRECT bounds;
    TextFieldColors colors;
    double x, y;  // stage pixels
};

void paintReference(std::vector<uint32_t>& stage, int32_t width, int32_t height, const ReferenceField& f) {
    EngineFontRenderer renderer;
    RichEdit edit(&renderer, 13);
    edit.flags = kEditReadOnly | f.fieldFlags;
    edit.charFormat.setFontName("Arial", 10);
    edit.charFormat.size = -f.sizeTwips;
    edit.charFormat.color = f.color;
    edit.charFormat.flags = f.styleFlags;
    edit.setBounds(f.bounds);
    std::u16string units(f.text, f.text + std::char_traits<char>::length(f.text));
    edit.setPlainText(units.data(), int64_t(units.size()));
    TextPixels target{stage.data(), width, height, width};
    paintTextField(edit, f.colors, target, f.x, f.y, 1.0 / 20);
}

int channelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

TEST(TextFieldMovie, DefinedAndScriptFieldsShowAsThePainterDrawsThem) {
    std::string sans = testing::fontFileOf("Liberation Sans");
    ASSERT_FALSE(sans.empty());
    testing::MovieFile file(
        kProgram, "movie width=220 height=110 rate=12 version=13 background=#ffffff class=Main\n"
                  "font Sans file=\"" + sans + "\" name=\"Arial\"\n"
                  "edittext Field rect=0,0,200,30 font=Sans size=20 color=#1020c0 text=\"Movie text\" border\n"
                  "frame\n  place Field depth=1 x=10 y=10\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(2);
    EXPECT_EQ(driver.takeTrace(), std::vector<std::string>{"200 40 1"});
    PixelFrame stage = driver.captureStage();
    ASSERT_EQ(stage.width, 220);
    ASSERT_EQ(stage.height, 110);

    std::vector<uint32_t> expected(size_t(220) * 110, 0xFFFFFFFFu);
    // The definition's field: a border (which brings the background) and
    // its font, size and colour.
    paintReference(expected, 220, 110,
                   {"Movie text", 400, 0xFF1020C0, 0, kEditBorder | kEditBackground, {0, 4000, 0, 600},
                    {0xFF000000, 0xFFFFFFFF}, 10, 10});
    // The script's field: its format, background colour and size.
    paintReference(expected, 220, 110,
                   {"Script text", 480, 0xFFC02010, kCharBold, kEditBackground, {0, 4000, 0, 800},
                    {0xFF000000, 0xFFFFFFCC}, 10, 60});
    int worst = 0, inked = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        worst = std::max(worst, channelDifference(stage.pixels[i], expected[i]));
        if (((expected[i] >> 16) & 0xFF) < 0x80 || (expected[i] & 0xFF) < 0x80)
            ++inked;
    }
    EXPECT_LE(worst, 2);
    // Both texts have ink (blue text is dark in red, red text in blue).
    EXPECT_GT(inked, 100);
    EXPECT_EQ(stage.pixels[size_t(10) * 220 + 10], 0xFF000000u);   // the border's corner
    EXPECT_EQ(stage.pixels[size_t(62) * 220 + 205], 0xFFFFFFCCu);  // the script field's background
}

}  // namespace
}  // namespace tuvo
