// A line of a system face on the headless software stage: its glyphs are
// drawn by the device's glyph renderer into the line's cache surface,
// which the player's pixel cache counts (kind 13) and which later frames
// composite again without drawing the glyphs anew while only something
// else on the stage moves over the line. A changed line draws its glyphs
// again; a surface the pixel cache gave up is drawn again at the next
// paint, to the same pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/api/text/engine/TextLineContent.h"
#include "player/base/PixelCache.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"

namespace tuvo {
namespace {

// A red dot steps across the line every frame (the line's area is painted
// again each time; odd frames put it at x 80, even ones at 30) except in
// frames 7 to 10, where it stays; frame 6 sets new text. The first frame
// the driver plays builds the movie: its frame n is the script's n - 1.
const char kCachedLineProgram[] =
    "package {\n"
    "  import zarvel.display.Shape;\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.Event;\n"
    "  import zarvel.text.engine.*;\n"
    "  public class Main extends Sprite {\n"
    "    private var f:ElementFormat = new ElementFormat(new FontDescription('DejaVu Sans'), 20, 0x2040c0);\n"
    "    private var block:TextBlock;\n"
    "    private var line:TextLine;\n"
    "    private var dot:Shape = new Shape();\n"
    "    private var frame:int = 0;\n"
    "    public function Main() {\n"
    "      block = new TextBlock(new TextElement('Cached glyphs', f));\n"
    "      line = block.createTextLine(null, 1000);\n"
    "      line.x = 10; line.y = 40; addChild(line);\n"
    "      dot.graphics.beginFill(0xff0000); dot.graphics.drawRect(0, 0, 3, 3); dot.graphics.endFill();\n"
    "      dot.y = 30; addChild(dot);\n"
    "      addEventListener(Event.ENTER_FRAME, step);\n"
    "    }\n"
    "    private function step(e:Event):void {\n"
    "      frame++;\n"
    "      if (frame < 7 || frame > 10) dot.x = 30 + (frame % 2) * 50;\n"
    "      if (frame == 6) {\n"
    "        block.content = new TextElement('Changed line', f);\n"
    "        block.recreateTextLine(line, null, 1000);\n"
    "      }\n"
    "      trace(frame);\n"
    "    }\n"
    "  }\n"
    "}\n";

TextLineContent* lineContent(CorePlayer* player) {
    for (DisplayNode* n = player->displayList()->root->firstChild; n; n = n->nextSibling)
        for (DisplayNode* c = n; c; c = c->firstChild)
            if (c->content)
                return static_cast<TextLineContent*>(c->content);
    return nullptr;
}

std::vector<uint32_t> stagePixels(PlayerDriver& driver) {
    PixelFrame stage = driver.captureStage();
    return {stage.pixels.begin(), stage.pixels.end()};
}

int inkOf(const std::vector<uint32_t>& pixels) {
    int ink = 0;
    for (uint32_t p : pixels)
        ink += (p & 0xFF) > ((p >> 16) & 0xFF) + 0x40;
    return ink;
}

TEST(TextLineCacheSurface, TheLinesSurfaceIsReusedUntilTheLineChangesAndRedrawnOnceGivenUp) {
    testing::MovieFile file(kCachedLineProgram, "movie width=200 height=80 rate=12 version=13 "
                                                "background=#ffffff class=Main\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    CorePlayer* player = driver.player();
    TextLineContent* line = nullptr;
    auto state = [&](int32_t* draws, size_t* bytes, int32_t* entries) {
        ASSERT_TRUE(enterPlayer(player, [&] {
            line = lineContent(player);
            *draws = line ? line->deviceDraws() : -1;
            *bytes = player->caches().pixelCache().bytesOfKind(kPixelCacheText);
            *entries = player->caches().pixelCache().entriesOfKind(kPixelCacheText);
        }));

    };
    int32_t draws = 0, entries = 0;
    size_t bytes = 0;

    driver.frames(2);
    ASSERT_EQ(driver.status(), kRunOk);
    std::vector<uint32_t> second = stagePixels(driver);
    state(&draws, &bytes, &entries);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(draws, 1);
    EXPECT_TRUE(line->holdsCacheSurface());
    EXPECT_EQ(entries, 1);
    // The surface covers the line's ink and a pixel around it.
    EXPECT_GT(bytes, size_t(100) * 15 * 4);
    EXPECT_LT(bytes, size_t(200) * 80 * 4);
    EXPECT_GT(inkOf(second), 150);

    // The dot went over the line and back (script frame 3): the line was
    // composited again from its surface, to the same stage.
    driver.frames(2);
    state(&draws, &bytes, &entries);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(stagePixels(driver), second);

    // New text (script frame 6): drawn once more.
    driver.frames(3);
    std::vector<uint32_t> changed = stagePixels(driver);
    state(&draws, &bytes, &entries);
    EXPECT_EQ(draws, 2);
    EXPECT_NE(changed, second);
    EXPECT_GT(inkOf(changed), 150);

    // Frames without a paint, then a request to free memory: the surface
    // goes, and the next paint (script frame 11) draws it again; with the
    // dot back where it was in frame 6, the stage is the same.
    driver.frames(4);
    ASSERT_TRUE(enterPlayer(player, [&] { player->caches().pixelCache().purgeOlderThan(PixelCache::kEveryTick); }));
    state(&draws, &bytes, &entries);
    EXPECT_FALSE(line->holdsCacheSurface());
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(entries, 0);
    driver.frames(1);
    state(&draws, &bytes, &entries);
    // Drawn again for the paint's dirty areas (each paint's surface is cut
    // to its clip).
    EXPECT_GT(draws, 2);
    EXPECT_EQ(entries, 1);
    driver.frames(1);
    EXPECT_EQ(stagePixels(driver), changed);
}

}  // namespace
}  // namespace tuvo
