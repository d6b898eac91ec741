// The run batcher over lines a compiled script made: a line's glyphs come
// out run by run, a new run where the colour changes; up to 50 glyphs are
// collected in the batch's own entries and more in an array of the line's
// count; a batch of the other fonts takes none of a system font's glyphs.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/api/text/engine/GlyphRunBatch.h"
#include "player/api/text/engine/TextLineObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/text/TextEngineSession.h"

namespace tuvo {
namespace {

// One line of blue x's followed by red ones, in a system face.
std::string runsProgram(int blue, int red) {
    // The second element is left out when red is 0, so such a line has a single run. The width of
    // 100000 keeps the text on one line even with 51 glyphs; a break would leave part of them out
    // of the counts.
    return "package {\n"
           "  import zarvel.display.Sprite;\n"
           "  import zarvel.text.engine.*;\n"
           "  public class Main extends Sprite {\n"
           "    public function Main() {\n"
           "      var d:FontDescription = new FontDescription('DejaVu Sans');\n"
           "      var v:Vector.<ContentElement> = new Vector.<ContentElement>();\n"
           "      var s:String = '';\n"
           "      for (var i:int = 0; i < " + std::to_string(blue) + "; ++i) s += 'x';\n"
           "      v.push(new TextElement(s, new ElementFormat(d, 12, 0x0000ff)));\n"
           "      s = '';\n"
           "      for (i = 0; i < " + std::to_string(red) + "; ++i) s += 'x';\n"
           "      if (s.length) v.push(new TextElement(s, new ElementFormat(d, 12, 0xff0000)));\n"
           "      var l:TextLine = new TextBlock(new GroupElement(v)).createTextLine(null, 100000);\n"
           "      l.y = 20; addChild(l);\n"
           "    }\n"
           "  }\n"
           "}\n";
}

TEST(GlyphRunBatch, ALinesGlyphsComeOutRunByRunFromInlineOrHeapEntries) {
    // The first two cases sit on either side of the 50-entry limit. In the third neither run
    // passes 50 but together they make 51, which shows that the line's glyph count decides about
    // the heap and not the length of a run.
    struct Case {
        int blue, red;
        bool heap;
    } cases[] = {{50, 0, false}, {51, 0, true}, {30, 21, true}, {3, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blue) + " blue, " + std::to_string(c.red) + " red");
        testing::MovieFile file(runsProgram(c.blue, c.red),
                                "movie width=200 height=40 rate=12 version=13 background=#ffffff class=Main\nframe\n");
        auto launched = testing::launchHeadlessMovie(file);
        ASSERT_TRUE(launched);
        PlayerDriver& driver = *launched;
        driver.frames(2);
        ASSERT_EQ(driver.status(), kRunOk);
        CorePlayer* player = driver.player();
        std::vector<std::pair<uint32_t, int32_t>> runs;  // colour, glyphs
        // The -1 lets a first glyph at x 0 pass the ascending test. previousX is not reset between
        // runs, so the first red glyph must also lie to the right of the last blue one.
        int32_t deviceGlyphs = -1, otherRuns = 0, previousX = -1;
        bool heap = false, ascending = true;
        ASSERT_TRUE(enterPlayer(player, [&] {
            // The movie's main sprite is the root's first child and the text line is the only
            // thing that sprite adds, so two steps down reach the line. The cast of its script
            // object relies on that.
            DisplayNode* node = player->displayList()->root->firstChild->firstChild;
            ASSERT_TRUE(node && node->content);
            auto* line = static_cast<TextLineObject*>(node->scriptObject.get());
            deviceGlyphs = line->deviceGlyphs();
            // Held until the lambda ends, so that it covers both batches and their walks.
            TextEngineGateScope gate;
            GlyphRunBatch device(GlyphRunBatch::Mode::DeviceGlyphs,
                                 [&](const LineGlyphRun& run, const DeviceGlyph* glyphs, int32_t count) {
                                     // Only the low 24 bits are compared, since the script gives
                                     // its colours without an alpha part.
                                     runs.emplace_back(run.color & 0xFFFFFF, count);
                                     for (int32_t i = 0; i < count; ++i) {
                                         ascending = ascending && glyphs[i].x > previousX;
                                         previousX = glyphs[i].x;
                                     }
                                 });
            // The walk is told how many glyphs to expect, and onHeap and capacity are read after
            // it. For 30 blue and 21 red glyphs the capacity must be exactly 51, for 3 and 4 it
            // stays at the inline size.
            device.walk(line, line->deviceGlyphs());
            heap = device.onHeap();
            EXPECT_EQ(device.capacity(), heap ? c.blue + c.red : GlyphRunBatch::kInlineEntries);
            GlyphRunBatch others(GlyphRunBatch::Mode::OtherGlyphs,
                                 [&](const LineGlyphRun&, const DeviceGlyph*, int32_t) { ++otherRuns; });
            // This walk gets the count of device and outline glyphs together, and still the
            // callback must not be called, as the line has glyphs of a system face only.
            others.walk(line, line->deviceGlyphs() + line->outlineGlyphs());
        }));
        EXPECT_EQ(deviceGlyphs, c.blue + c.red);
        EXPECT_EQ(heap, c.heap);
        EXPECT_TRUE(ascending);
        std::vector<std::pair<uint32_t, int32_t>> expected = {{0x0000ff, c.blue}};
        if (c.red)
            expected.emplace_back(0xff0000, c.red);
        EXPECT_EQ(runs, expected);
        EXPECT_EQ(otherRuns, 0);
    }
}

}  // namespace
}  // namespace tuvo
