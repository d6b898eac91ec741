// Images in a text field's HTML, played headless: a library symbol named
// by an img element becomes the field's child beside the text, named after
// its id and found again by getImageReference; new text removes it; a
// field of the application sandbox without allowedDomains names none; a
// constructor that replaces the text while it is made is safe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/HeadlessDriver.h"
#include "player/api/text/tests/TextFieldStageSupport.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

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
    testing::MovieFile file(kImageProgram,
                            "movie width=320 height=220 rate=12 version=13 background=#ffffff class=Main\n"
                            "shape Art class=Pic\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 20 V 20 H 0 Z\"\nend\n"
                            "frame\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    launched->frames(1);
    std::vector<std::string> trace = launched->takeTrace();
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

}  // namespace
}  // namespace tuvo
