// Images in a text field's HTML, played headless: a library symbol named
// by an img element becomes the field's child beside the text, named after
// its id and found again by getImageReference; new text removes it; a
// field of the application sandbox without allowedDomains names none; a
// constructor that replaces the text while it is made is safe; the object
// shows only inside the field (its mask follows the field's size), and an
// element without an id is known by its object's name.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/api/text/tests/TextFieldStageSupport.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/image/tests/ImageFixtures.h"
#include "player/core/NetworkASyncObject.h"
#include "player/text/RichEdit.h"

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

// A field whose img elements name a PNG file by URL: one of its natural
// size, one the element sizes (scaled to it, on the right).
std::string urlImageProgram(const std::string& file) {
    return "package {\n"
           "  import zarvel.display.Sprite;\n"
           "  import zarvel.text.*;\n"
           "  public class Main extends Sprite {\n"
           "    public function Main() {\n"
           "      var t:TextField = new TextField();\n"
           "      t.width = 300; t.height = 200; t.multiline = true; t.wordWrap = true;\n"
           "      t.allowedDomains.push('');\n"
           "      t.htmlText = \"<img src='" + file + "' id='pic' hspace='0'>Text beside the picture\" +\n"
           "                   \"<img src='" + file + "' id='sized' width='10' height='5' align='right'>\";\n"
           "      var pic:* = t.getImageReference('pic');\n"
           "      trace(pic + ' ' + pic.name + ' ' + (pic.parent == t) + ' ' + pic.content);\n"
           "      addChild(t);\n"
           "    }\n"
           "  }\n"
           "}\n";
}

// An img element naming a picture by URL gets a Loader child that loads it
// from the application's folder (over a URL stream's thread); once the
// picture is in, the field adopts its natural size and the text moves
// beside it, an element with a given size gets its Loader scaled to it,
// and the stage shows the picture at the element's place. The file's name
// holds a character beyond the 16-bit range (a surrogate pair in the
// script's string), which the URL must carry as one UTF-8 sequence.
TEST(TextFieldImages, APictureNamedByUrlLoadsAndTheTextFlowsAroundItThread) {
    char path[] = "/tmp/tuvo_img_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::string png = std::string(path) + "\xF0\x9F\x8C\x8A.png";
    std::rename(path, png.c_str());
    test::RgbaImage red;
    red.width = 40;
    red.height = 30;
    red.rgba.assign(size_t(40 * 30), 0);
    red.rgba.clear();
    for (int32_t i = 0; i < 40 * 30; ++i)
        red.rgba.insert(red.rgba.end(), {0xFF, 0x00, 0x00, 0xFF});
    std::vector<uint8_t> bytes = test::writePng(red, false);
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::string name = png.substr(png.rfind('/') + 1);

    testing::MovieFile file(urlImageProgram(name),
                            "movie width=320 height=220 rate=12 version=13 background=#ffffff class=Main\nframe\n");
    std::vector<std::string> trace;
    auto launched = playFirstFrame(file, &trace);
    ASSERT_TRUE(launched);
    // The Loader stands at once, named by the element's id, its content
    // still to come.
    EXPECT_EQ(trace, std::vector<std::string>{"[object Loader] pic true null"});
    std::vector<TextFieldObject*> fields = testing::textFieldsOf(launched->player()->displayList());
    ASSERT_EQ(fields.size(), 1u);
    RichEdit& edit = fields[0]->richEdit();
    ASSERT_EQ(edit.inlineObjects().size(), 2u);
    const InlineObject& pic = *edit.inlineObjects()[0];
    const InlineObject& sized = *edit.inlineObjects()[1];
    double before = edit.charX(0, 1, nullptr, Alignment::Apply);
    for (int i = 0; i < 40 && !(pic.loaded && sized.loaded); ++i) {
        networkRegistry().waitForWorkers(launched->player(), 10000);
        launched->frames(1);
    }
    ASSERT_TRUE(pic.loaded);
    ASSERT_TRUE(sized.loaded);
    EXPECT_EQ(pic.width, 40);
    EXPECT_EQ(pic.height, 30);
    EXPECT_EQ(sized.width, 10);
    EXPECT_EQ(sized.height, 5);
    EXPECT_GT(edit.charX(0, 1, nullptr, Alignment::Apply), before);
    auto* sizedLoader = static_cast<DisplayObject*>(sized.clip);
    ASSERT_NE(sizedLoader, nullptr);
    EXPECT_EQ(sizedLoader->node()->parent.get(), fields[0]->node());
    PixelFrame stage = launched->captureStage();
    // The picture's middle: the field's corner, its 2-pixel gutter, no
    // horizontal space, 8 pixels of vertical space.
    EXPECT_EQ(colourAt(stage, 2 + 20, 2 + 8 + 15), 0xFF0000u);
    EXPECT_EQ(colourAt(stage, 2 + 60, 2 + 8 + 15) == 0xFF0000u, false);
    std::remove(png.c_str());
}

}  // namespace
}  // namespace tuvo
