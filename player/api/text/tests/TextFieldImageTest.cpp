// Images in a text field's HTML, played headless: a library symbol named
// by an img element becomes the field's child beside the text, named after
// its id and found again by getImageReference; new text removes it; a
// field of the application sandbox without allowedDomains names none; a
// constructor that replaces the text while it is made is safe; the object
// shows only inside the field (its mask follows the field's size), and an
// element without an id is known by its object's name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/api/text/tests/TextFieldStageSupport.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

// A movie of the given stage size whose library holds Pic, a 20-pixel red
// square.
std::string picMovie(int32_t width, int32_t height) {
    return "movie width=" + std::to_string(width) + " height=" + std::to_string(height) +
           " rate=12 version=13 background=#ffffff class=Main\n"
           "shape Art class=Pic\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 20 V 20 H 0 Z\"\nend\n"
           "frame\n";
}

// The movie's first frame played; null (with a failure) when it did not
// launch.
std::unique_ptr<PlayerDriver> playFirstFrame(const testing::MovieFile& file, std::vector<std::string>* trace) {
    auto launched = testing::launchHeadlessMovie(file);
    if (launched) {
        launched->frames(1);
        *trace = launched->takeTrace();
    }
    return launched;
}

// The stage's colour (0xRRGGBB) at a pixel.
uint32_t colourAt(const PixelFrame& stage, int32_t x, int32_t y) {
    return stage.pixels[size_t(y) * size_t(stage.width) + size_t(x)] & 0xFFFFFFu;
}

const char kImageProgram[] =
    "package {\n"
    "  import zarvel.display.Shape;\n"
    "  public class Pic extends Shape {\n"
    "    // A constructor that replaces the text of the field making it.\n"
    "    public static var replacing:* = null;\n"
    "    public function Pic() { if (replacing) { var f:* = replacing; replacing = null; f.htmlText = 'replaced'; } }\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.text.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var t:TextField = new TextField();\n"
    "      t.width = 300; t.height = 200; t.multiline = true; t.wordWrap = true;\n"
    "      var html:String = \"<img src='Pic' id='pic' width='40' height='30' hspace='4'>Text beside the picture\";\n"
    "      t.htmlText = html;\n"
    "      trace(t.getImageReference('pic') + ' ' + t.length);\n"
    "      t.allowedDomains.push('');\n"
    "      t.htmlText = html;\n"
    "      var pic:* = t.getImageReference('pic');\n"
    "      trace(pic + ' ' + pic.name + ' ' + (pic.parent == t) + ' ' + pic.x + ' ' + pic.y + ' ' + pic.width +\n"
    "            ' ' + pic.height + ' ' + t.length);\n"
    "      trace(t.getImageReference('other') + ' ' + t.htmlText.indexOf('<IMG SRC=\"Pic\" WIDTH=\"40\"') );\n"
    "      try { t.getImageReference(null); } catch (e:TypeError) { trace(e.errorID); }\n"
    "      t.htmlText = 'no pictures';\n"
    "      trace(t.getImageReference('pic') + ' ' + pic.parent);\n"
    "      Pic.replacing = t;\n"
    "      t.htmlText = html;\n"
    "      trace(t.text + ' ' + t.getImageReference('pic'));\n"
    "      addChild(t);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(TextFieldImages, ASymbolNamedByAnImgElementStandsBesideTheText) {
    testing::MovieFile file(kImageProgram, picMovie(320, 220));
    std::vector<std::string> trace;
    auto launched = playFirstFrame(file, &trace);
    ASSERT_TRUE(launched);
    ASSERT_EQ(trace.size(), 6u);
    // Without allowed domains the element is dropped: no object, no
    // placeholder.
    EXPECT_EQ(trace[0], "null 23");
    // Placed at its horizontal space and vertical space from the field's
    // corner (the 2-pixel gutter included), scaled to its given size; its
    // placeholder is one character.
    EXPECT_EQ(trace[1], "[object Pic] pic true 6 10 40 30 24");
    EXPECT_EQ(trace[2].substr(0, 5), "null ");
    EXPECT_NE(trace[2], "null -1");
    EXPECT_EQ(trace[3], "2007");
    EXPECT_EQ(trace[4], "null null");
    // A symbol's constructor that sets new text while it is made: the new
    // text stands, and the old image record is let go safely.
    EXPECT_EQ(trace[5], "replaced null");
    std::vector<TextFieldObject*> fields = testing::textFieldsOf(launched->player()->displayList());
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]->node()->firstChild.get(), nullptr);
}

const char kMaskedProgram[] =
    "package {\n"
    "  import zarvel.display.Shape;\n"
    "  public class Pic extends Shape {\n"
    "    public static var last:* = null;\n"
    "    public function Pic() { last = this; }\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.text.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var t:TextField = new TextField();\n"
    "      t.x = 20; t.y = 20; t.width = 100; t.height = 40; t.multiline = true; t.wordWrap = true;\n"
    "      t.allowedDomains.push('');\n"
    "      t.htmlText = \"<img src='Pic' id='pic' width='40' height='60' hspace='4'>beside\";\n"
    "      var pic:* = t.getImageReference('pic');\n"
    "      var first:* = pic.mask;\n"
    "      trace((first != null) + ' ' + (first.parent == t) + ' ' + first.width + ' ' + first.height);\n"
    "      t.width = 150;\n"
    "      var second:* = pic.mask;\n"
    "      trace((second != first) + ' ' + first.parent + ' ' + (second.parent == t) + ' ' + second.width + ' ' +\n"
    "            second.height);\n"
    "      var other:TextField = new TextField();\n"
    "      other.allowedDomains.push('');\n"
    "      other.htmlText = \"<img src='Pic'>\";\n"
    "      trace((Pic.last.name.length > 0) + ' ' + (other.getImageReference(Pic.last.name) == Pic.last));\n"
    "      addChild(t);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(TextFieldImages, AnObjectTallerThanItsFieldIsCutAtTheFieldsBottom) {
    testing::MovieFile file(kMaskedProgram, picMovie(200, 120));
    std::vector<std::string> trace;
    auto launched = playFirstFrame(file, &trace);
    ASSERT_TRUE(launched);
    ASSERT_EQ(trace.size(), 3u);
    // The mask covers the field but its last 3 pixels.
    EXPECT_EQ(trace[0], "true true 100 37");
    // A wider field gets a new mask; the old one leaves the field.
    EXPECT_EQ(trace[1], "true null true 150 37");
    EXPECT_EQ(trace[2], "true true");

    // The picture stands 40 x 60 pixels at (6, 10) in the field, the field
    // at (20, 20) on the stage: it shows down to the mask's bottom, 57.
    PixelFrame stage = launched->captureStage();
    ASSERT_EQ(stage.width, 200);
    ASSERT_EQ(stage.height, 120);
    for (int32_t y : {31, 45, 56})
        EXPECT_EQ(colourAt(stage, 40, y), 0xFF0000u) << "row " << y;
    for (int32_t y : {57, 70, 89})
        EXPECT_EQ(colourAt(stage, 40, y), 0xFFFFFFu) << "row " << y;
    std::vector<TextFieldObject*> fields = testing::textFieldsOf(launched->player()->displayList());
    ASSERT_EQ(fields.size(), 1u);
    int32_t children = 0;
    for (DisplayNode* n = fields[0]->node()->firstChild.get(); n; n = n->nextSibling)
        ++children;
    EXPECT_EQ(children, 2);
}

// A field scrolled down past the top of its picture.
const char kScrolledProgram[] =
    "package {\n"
    "  import zarvel.display.Shape;\n"
    "  public class Pic extends Shape {}\n"
    "}\n"
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.text.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var t:TextField = new TextField();\n"
    "      t.x = 20; t.y = 20; t.width = 100; t.height = 40; t.multiline = true; t.wordWrap = true;\n"
    "      t.allowedDomains.push('');\n"
    "      var html:String = \"<img src='Pic' id='pic' width='40' height='60' hspace='4'>\";\n"
    "      for (var i:int = 0; i < 12; ++i) html += 'line<br>';\n"
    "      t.htmlText = html;\n"
    "      t.scrollV = 3;\n"
    "      var pic:* = t.getImageReference('pic');\n"
    "      trace((pic.y < -4) + ' ' + (pic.y > -50));\n"
    "      addChild(t);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(TextFieldImages, AScrolledPictureIsCutAtTheFieldsTop) {
    testing::MovieFile file(kScrolledProgram, picMovie(200, 120));
    std::vector<std::string> trace;
    auto launched = playFirstFrame(file, &trace);
    ASSERT_TRUE(launched);
    ASSERT_EQ(trace.size(), 1u);
    // The picture moved up with the text, above the field's top edge (20).
    EXPECT_EQ(trace[0], "true true");
    PixelFrame stage = launched->captureStage();
    ASSERT_EQ(stage.width, 200);
    EXPECT_EQ(colourAt(stage, 40, 15), 0xFFFFFFu);
    EXPECT_EQ(colourAt(stage, 40, 19), 0xFFFFFFu);
    EXPECT_EQ(colourAt(stage, 40, 21), 0xFF0000u);
}

}  // namespace
}  // namespace tuvo
