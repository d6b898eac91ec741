// Mirror regions of text lines on a headless player: the pointer's taps
// and moves over a line reach the event mirrors of the elements under it,
// with mouseOver and mouseOut made up as the pointer passes from one
// element's region to another's.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

// Runs a script that lays out one line of three elements, two of them with an event mirror, and
// then steers the pointer by what the script printed. The script traces the centre of each
// mirrored region, the test parses those numbers and moves or taps there, and the mirrors'
// listeners trace what reached them. Each check compares only the lines traced since the previous
// takeTrace, so the steps depend on their order.
const char kMirrorProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.*;\n"
    "  import zarvel.text.engine.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var f:ElementFormat = new ElementFormat(new FontDescription('DejaVu Sans'), 20);\n"
    "      var one:EventDispatcher = new EventDispatcher(), two:EventDispatcher = new EventDispatcher();\n"
    "      listen(one, 'one'); listen(two, 'two');\n"
    "      var parts:Vector.<ContentElement> = new Vector.<ContentElement>();\n"
    "      parts.push(new TextElement('First', f, one), new TextElement(' plain ', f),\n"
    "                 new TextElement('Second', f, two));\n"
    "      var b:TextBlock = new TextBlock(new GroupElement(parts));\n"
    "      var l:TextLine = b.createTextLine();\n"
    "      l.x = 10; l.y = 40; addChild(l);\n"
    "      var r1:Object = l.getMirrorRegion(one).bounds, r2:Object = l.getMirrorRegion(two).bounds;\n"
    "      trace(l.mirrorRegions.length + ' ' + (l.getMirrorRegion(one).element == parts[0]) + ' ' +\n"
    "            l.getMirrorRegion(new EventDispatcher()));\n"
    "      trace('at ' + (l.x + r1.x + r1.width / 2) + ' ' + (l.x + r2.x + r2.width / 2) + ' ' +\n"
    "            (l.y + r1.y + r1.height / 2));\n"
    "    }\n"
    "    private function listen(m:EventDispatcher, name:String):void {\n"
    "      for each (var t:String in ['click', 'mouseMove', 'mouseOver', 'mouseOut'])\n"
    "        m.addEventListener(t, function(e:Event):void { trace(name + ' ' + e.type + ' ' + (e.target is TextLine)); });\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(TextLineMirror, PointerEventsReachTheMirrorsUnderThePointer) {
    testing::MovieFile file(kMirrorProgram, "movie width=240 height=80 rate=12 version=13 background=#ffffff "
                                            "class=Main\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(1);
    std::vector<std::string> trace = driver.takeTrace();
    ASSERT_EQ(trace.size(), 2u);
    // Two regions for three elements, because ' plain ' was given no mirror; a dispatcher that
    // belongs to no element yields null.
    EXPECT_EQ(trace[0], "2 true null");
    double x1 = 0, x2 = 0, y = 0;
    // Region bounds are relative to the line, so the script adds l.x and l.y: a region from 0 to
    // 40 on a line at x 10 has its centre at 30.
    ASSERT_EQ(std::sscanf(trace[1].c_str(), "at %lf %lf %lf", &x1, &x2, &y), 3) << trace[1];
    ASSERT_LT(x1, x2);

    driver.move(x1, y);
    driver.frames(1);
    // No mouseOut comes first, as the pointer was over no region before. The final "true" says the
    // event's target is the line, not the mirror.
    EXPECT_EQ(driver.takeTrace(), (std::vector<std::string>{"one mouseMove true", "one mouseOver true"}));
    driver.tap(x1, y);
    driver.frames(1);
    std::vector<std::string> clicked = driver.takeTrace();
    // The tap may trace other events besides the click, so the click is searched for instead of
    // comparing the whole list.
    EXPECT_NE(std::find(clicked.begin(), clicked.end(), "one click true"), clicked.end());
    for (const std::string& s : clicked)
        EXPECT_EQ(s.rfind("two", 0), std::string::npos) << s;
    driver.move(x2, y);
    driver.frames(1);
    // One move straight from centre to centre yields all three events, with the old region's
    // mouseOut ahead of the new one's mouseOver.
    EXPECT_EQ(driver.takeTrace(),
              (std::vector<std::string>{"two mouseMove true", "one mouseOut true", "two mouseOver true"}));
}

}  // namespace
}  // namespace tuvo
