// Clips leaving a timeline. Legacy content: a removed clip unloads its
// subtree deepest first; a clip whose unload event queued a handler, and
// the clips after it, stay (parked at the unload depth -depth - 1 with an
// unloading timeline) until the next calculation pass takes them down;
// shapes and handler-less subtrees go at once; the unloading clips lose
// their queued actions but the handlers. Script-3 content: a timeline
// removal tells the removed object and its parent ("removed",
// "removedFromStage") and leaves the object to scripts, which may add it
// again. A seek queues the actions of the frame it lands on only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/base/ParsedURL.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/NodeBounds.h"
#include "player/display/Placement.h"
#include "player/display/SubtreeTeardown.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/swf/SwfWriter.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/Timeline.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// A placement's clip actions with one record for the unload event (SWF 6
// flags: 32 bits): the reserved word, the mask, the record, the end.
std::string unloadActionsHex(uint8_t firstAction) {
    SwfWriter w;
    w.putU16(0);
    w.putU32(kClipUnload);
    w.putU32(kClipUnload);
    const uint8_t body[] = {firstAction, 0x00};
    w.putU32(sizeof body);
    w.putBytes(body, sizeof body);
    w.putU32(0);
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (int32_t i = 0; i < w.length; ++i) {
        out += kDigits[w.buffer[i] >> 4];
        out += kDigits[w.buffer[i] & 15];
    }
    return out;
}

// The root movie plays as legacy content of its version.
void loadAsLegacy(MoviePlayer& p, const std::string& description, int version) {
    p.enter([&] {
        ParsedURL parsed("app:/legacy.swf", nullptr, ParsedURL::Resolve::No);
        ContextLookup lookup;
        lookup.swfVersion = version;
        lookup.isAs3 = false;
        lookup.requestType = kRequestMovie;
        lookup.movie = p.root();
        p.root()->setSecurityContext(p.player->security().contexts().findOrCreate(parsed, lookup));
    });
    p.load(test::compileDescription(description));
}

std::string unloadMovie() {
    return "movie width=100 height=100 version=6\n"
           "shape Dot\n  fill f solid #000000\n  path fill=f \"M 0 0 H 4 V 4 H 0 Z\"\nend\n"
           "sprite Inner\n  frame\n    place Dot depth=1\nend\n"
           "sprite Outer\n  frame\n"
           "    place Dot depth=1 name=first\n"
           "    place Inner depth=2 name=handled actions=" + unloadActionsHex(0x07) + "\n"
           "    place Inner depth=3 name=after\n"
           "    place Dot depth=4 name=last\n"
           "end\n"
           "sprite Quiet\n  frame\n    place Inner depth=1 name=plain\n    place Dot depth=2\nend\n"
           "frame\n"
           "  place Outer depth=1 name=outer\n"
           "  place Quiet depth=2 name=quiet\n"
           "frame\n"
           "  remove depth=1\n"
           "  remove depth=2\n";
}

Timeline* ownTimeline(DisplayNode* n) {
    Timeline* t = n ? static_cast<Timeline*>(n->timeline) : nullptr;
    return t && t->node == n ? t : nullptr;
}

TEST(ClipUnload, AClipWithAnUnloadHandlerWaitsAtItsUnloadDepth) {
    MoviePlayer p;
    loadAsLegacy(p, unloadMovie(), 6);
    DisplayNode* outer = nullptr;
    DisplayNode* quiet = nullptr;
    DisplayNode* handled = nullptr;
    DisplayNode* after = nullptr;
    DisplayNode* first = nullptr;
    DisplayNode* plain = nullptr;
    p.enter([&] {
        DisplayNode* main = p.root()->node;
        outer = main->childNamed("outer");
        quiet = main->childNamed("quiet");
        ASSERT_NE(outer, nullptr);
        ASSERT_NE(quiet, nullptr);
        handled = outer->childNamed("handled");
        after = outer->childNamed("after");
        first = outer->childNamed("first");
        plain = quiet->childNamed("plain");
        ASSERT_NE(handled, nullptr);
        ASSERT_NE(plain, nullptr);
        // Something the clips queued before they go: it is cancelled, the
        // unload handler is not.
        p.player->raz1()->queues[kQueueNormal].enqueue(ownTimeline(after), nullptr, 0, nullptr);
        p.player->raz1()->queues[kQueueNormal].enqueue(ownTimeline(plain), nullptr, 0, nullptr);
    });
    p.advance();
    p.enter([&] {
        DisplayNode* main = p.root()->node;
        // The clip with the handler inside Outer kept Outer: it waits at
        // depth -2, its handled child and the clip after it linked and
        // unloading; the shapes are gone.
        EXPECT_EQ(MoviePlayer::childList(main), "-2:outer");
        EXPECT_EQ(MoviePlayer::childList(outer), "2:handled 3:after");
        EXPECT_TRUE(first->destroyed);
        EXPECT_FALSE(handled->destroyed);
        EXPECT_TRUE(ownTimeline(outer)->hasFlag(Timeline::kFrozen));
        EXPECT_TRUE(ownTimeline(handled)->hasFlag(Timeline::kFrozen));
        EXPECT_TRUE(ownTimeline(after)->hasFlag(Timeline::kFrozen));
        EXPECT_TRUE(outer->flags & DisplayNode::kChildIndexStale);
        // Quiet had no handler anywhere: taken down whole.
        EXPECT_TRUE(quiet->destroyed);
        EXPECT_TRUE(plain->destroyed);
        // Of what the unloading clips had queued, the handler of the one
        // clip that has one is left.
        std::vector<const Raz1QueuedAction*> left;
        for (const ActionQueue& q : p.player->raz1()->queues)
            for (const Raz1QueuedAction& a : q.items())
                if (a.timeline == ownTimeline(handled) || a.timeline == ownTimeline(after) ||
                    a.timeline == ownTimeline(outer) || a.timeline == ownTimeline(plain))
                    left.push_back(&a);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0]->timeline, ownTimeline(handled));
        ASSERT_NE(left[0]->actions, nullptr);
        EXPECT_EQ(left[0]->actions[0], 0x07);
        EXPECT_TRUE(p.player->displayList()->clipsAwaitingUnload);
        // A second removal of an unloading clip does nothing.
        EXPECT_EQ(removeObjectAtDepth(p.player, main, -2, nullptr), nullptr);
        EXPECT_EQ(MoviePlayer::childList(main), "-2:outer");
        // The next calculation pass takes the parked clips down.
        p.player->displayList()->calculate();
        EXPECT_EQ(MoviePlayer::childList(main), "");
        EXPECT_TRUE(outer->destroyed);
        EXPECT_TRUE(handled->destroyed);
        EXPECT_TRUE(after->destroyed);
        EXPECT_FALSE(p.player->displayList()->clipsAwaitingUnload);
    });
}

TEST(ClipUnload, UnloadingChildrenWithoutHandlersTakesThemAllDown) {
    MoviePlayer p;
    loadAsLegacy(p, unloadMovie(), 6);
    p.enter([&] {
        DisplayNode* quiet = p.root()->node->childNamed("quiet");
        ASSERT_NE(quiet, nullptr);
        DisplayNode* plain = quiet->childNamed("plain");
        ASSERT_NE(plain, nullptr);
        quiet->rebuildChildIndex();
        EXPECT_FALSE(unloadChildren(p.player, quiet));
        EXPECT_EQ(quiet->firstChild, nullptr);
        EXPECT_TRUE(plain->destroyed);
        EXPECT_TRUE(quiet->flags & DisplayNode::kChildIndexStale);
        EXPECT_FALSE(quiet->destroyed);
    });
}

TEST(ClipUnload, ScriptContentHearsItsTimelineRemoveAnObjectAndMayAddItAgain) {
    const char program[] =
        "package {\n"
        "  import zarvel.display.*;\n"
        "  import zarvel.events.*;\n"
        "  public class Main extends MovieClip {\n"
        "    public var box:MovieClip;\n"
        "    private var kept:MovieClip;\n"
        "    public function Main() {\n"
        "      kept = box;\n"
        "      box.addEventListener('removed', function(e:Event):void {\n"
        "        trace('removed ' + e.target.name + ' ' + (e.target.parent == root)); });\n"
        "      box.addEventListener('removedFromStage', function(e:Event):void { trace('off stage ' + e.target.name); });\n"
        "      addEventListener('removed', function(e:Event):void {\n"
        "        if (e.target == kept) trace('heard by the parent'); });\n"
        "      addEventListener('enterFrame', function(e:Event):void {\n"
        "        if (currentFrame == 3) {\n"
        "          trace('frame 3: ' + (kept.parent == null) + ' ' + kept.name);\n"
        "          addChild(kept);\n"
        "          trace('again ' + (kept.stage != null) + ' ' + numChildren);\n"
        "          removeEventListener('enterFrame', arguments.callee);\n"
        "        }\n"
        "      });\n"
        "    }\n"
        "  }\n"
        "}\n";
    testing::MovieFile file(program,
                            "movie width=100 height=100 rate=12 version=10 class=Main\n"
                            "shape Dot\n  fill f solid #000000\n  path fill=f \"M 0 0 H 4 V 4 H 0 Z\"\nend\n"
                            "sprite Box\n  frame\n    place Dot depth=1\nend\n"
                            "frame\n  place Box depth=1 name=box\n"
                            "frame\n  remove depth=1\n"
                            "frame\n"
                            "frame\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    launched->frames(4);
    EXPECT_EQ(launched->takeTrace(), (std::vector<std::string>{"removed box true", "heard by the parent",
                                                               "off stage box", "frame 3: true box",
                                                               "again true 1"}));
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A seek queues the actions of the frame it lands on only: the frames it
// passes over are placed, their actions are not run.
TEST(ClipUnload, ASeekQueuesNoActionsOfTheFramesItSkips) {
    MoviePlayer p;
    loadAsLegacy(p,
                 "movie width=100 height=100 version=6\n"
                 "shape Dot\n  fill f solid #000000\n  path fill=f \"M 0 0 H 4 V 4 H 0 Z\"\nend\n"
                 "frame\n  action hex=\"0700\"\n"
                 "frame\n  action hex=\"0400\"\n  place Dot depth=1 name=second\n"
                 "frame\n  action hex=\"0500\"\n  place Dot depth=2 name=third\n"
                 "frame\n  action hex=\"0600\"\n",
                 6);
    p.enter([&] {
        for (ActionQueue& q : p.player->raz1()->queues)
            q.clear();
        gotoFrame(*p.root(), 3);
        std::string first;
        for (const ActionQueue& q : p.player->raz1()->queues)
            for (const Raz1QueuedAction& a : q.items())
                if (a.actions)
                    first += std::to_string(a.actions[0]) + " ";
        EXPECT_EQ(first, "6 ");
        EXPECT_EQ(MoviePlayer::childList(p.root()->node), "1:second 2:third");
    });
}

}  // namespace
}  // namespace tuvo
