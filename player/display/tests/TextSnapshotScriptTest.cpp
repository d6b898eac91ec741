// TextSnapshot and StaticText as scripts see them, in a movie played by the
// headless player: a clip's textSnapshot read, selected, searched and
// described; StaticText.text with its rows joined before SWF 10 and
// separated by a line feed from SWF 10 on; a Sprite made by script has no
// snapshot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

// The constructor makes eight traces, and their order must match the expected list in the test.
// The doubled backslash leaves \n for the script's own compiler, which a bare \n would turn into a
// broken string literal. Line feeds are shown as '|' so that each trace stays on one line.
const char kSnapshotProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.text.*;\n"
    "  public class Main extends MovieClip {\n"
    "    public var pair:MovieClip;\n"
    "    public function Main() {\n"
    "      var pair:MovieClip = MovieClip(getChildByName('pair'));\n"
    "      var s:TextSnapshot = pair.textSnapshot;\n"
    "      trace(s.charCount + ' ' + s.getText(0, 9) + ' ' + s.getText(0, 0) + ' ' + s.getText(3, 1));\n"
    "      s.setSelected(2, 8, true);\n"
    "      trace(s.getSelectedText() + ' ' + s.getSelectedText(true).split('\\n').join('|') + ' ' +\n"
    "            s.getSelected(0, 2) + ' ' + s.getSelected(0, 3) + ' ' + s.getSelected(0, 0));\n"
    "      trace(s.findText(0, 'FGH', false) + ' ' + s.findText(0, 'FGH', true) + ' ' + s.findText(0, '', false));\n"
    "      try { s.findText(0, null, false); trace('no error'); } catch (e:TypeError) { trace(e.errorID); }\n"
    "      var r:Array = s.getTextRunInfo(0, 1);\n"
    "      trace(r.length + ' ' + r[1].indexInRun + ' ' + r[0].font + ' ' + r[0].height + ' ' + r[0].selected + ' ' +\n"
    "            r[0].matrix_tx + ' ' + (r[1].corner0x > r[0].corner0x));\n"
    "      s.setSelectColor(0xff0000);\n"
    "      trace(s.hitTestTextNearPos(1000, 1000) + ' ' + s.hitTestTextNearPos(1000, 1000, 100000));\n"
    "      var t:StaticText = StaticText(getChildAt(0));\n"
    "      trace(t.text.split('\\n').join('|'));\n"
    "      trace(textSnapshot.charCount + ' ' + new Sprite().textSnapshot);\n"
    "    }\n"
    "  }\n"
    "}\n";

// Pair's two texts hold 4 and 6 characters, so its snapshot numbers them 0 to 3 and 4 to 9. Rows
// has two runs at different heights, which is what makes the separator visible. The font file must
// exist at this path on the machine that runs the test.
std::string snapshotDescription(int version) {
    return "movie width=200 height=160 rate=12 version=" + std::to_string(version) +
           " background=#ffffff class=Main\n"
           "font Sans file=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf name=\"DejaVu Sans\"\n"
           "text Rows\n  run font=Sans size=20 x=0 y=20 \"Hello\"\n  run font=Sans size=20 x=0 y=50 \"World\"\nend\n"
           "text Four\n  run font=Sans size=20 x=0 y=20 \"abcd\"\nend\n"
           "text Six\n  run font=Sans size=20 x=0 y=20 \"efghij\"\nend\n"
           "sprite Pair\n  frame\n    place Four depth=1\n    place Six depth=2 x=80\nend\n"
           "frame\n  place Rows depth=1 x=10 y=10\n  place Pair depth=2 name=pair y=80\n";
}

TEST(TextSnapshotScript, AClipsStaticTextReadsAsOneString) {
    // The same program and movie run under both versions, and the StaticText.text line is the one
    // expected to differ.
    for (int version : {9, 10}) {
        testing::MovieFile file(kSnapshotProgram, snapshotDescription(version));
        auto launched = testing::launchHeadlessMovie(file);
        ASSERT_TRUE(launched);
        // Main's constructor does the tracing, so one frame is enough to collect the output.
        launched->frames(1);
        // getText includes its end: 0 to 9 reads ten characters, and 3 to 1 still reads the one at
        // 3. setSelected leaves its end out, so 2 to 8 selects c to h, and getSelected(0, 2) is
        // false while getSelected(0, 3) is true. The far point hits nothing at the default
        // distance, but finds the last character, 9, within 100000. The main timeline counts 10,
        // the characters of Rows, without those inside Pair.
        std::vector<std::string> expected = {
            "10 abcdefghij a d",
            "cdefgh cd|efgh false true false",
            "5 -1 -1",
            "2007",
            "2 1 DejaVu Sans 20 false 0 true",
            "-1 9",
            version >= 10 ? "Hello|World" : "HelloWorld",
            "10 null",
        };
        EXPECT_EQ(launched->takeTrace(), expected) << "version " << version;
    }
}

}  // namespace
}  // namespace tuvo
