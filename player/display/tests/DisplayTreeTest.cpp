// The display tree: movies from moviec played through the headless player
// build the expected tree; the child-list operations dispatch their events
// in order and refuse cycles and re-entered removals; the extras record is
// copied on write; the timeline registry tolerates removals while it is
// walked; placements nesting without end fail the content instead of the
// stack; clips loop or stop at their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "player/display/ChildList.h"
#include "player/display/NodeBounds.h"
#include "player/display/Placement.h"
#include "player/display/TimelineRegistry.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// "event:name" for every tree event, in order; an optional action runs on
// one event of one node.
struct EventLog : DisplayEventSink {
    std::vector<std::string> events;
    std::function<void(DisplayNode*, DisplayEvent)> onEvent;
    void dispatch(DisplayNode* target, DisplayEvent event) override {
        static const char* names[] = {"added", "removed", "addedToStage", "removedFromStage"};
        events.push_back(std::string(names[static_cast<int>(event)]) + ":" + target->name);
        if (onEvent)
            onEvent(target, event);
    }
    std::string joined() const {
        std::string out;
        for (const std::string& e : events)
            out += (out.empty() ? "" : " ") + e;
        return out;
    }
};

DisplayNode* newNode(MoviePlayer& p, const char* name) {
    auto* n = new (p.player->collector(), AllocWithPointers) DisplayNode();
    n->name = name;
    n->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
    return n;
}

constexpr const char* kTree =
    "movie version=10\n"
    "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
    "sprite Clip\n  frame\n    place Box depth=1\n  frame\nend\n"
    "frame\n"
    "  place Box depth=3 name=mask clip=5\n"
    "  place Clip depth=4\n"
    "  place Box depth=5\n"
    "  place Clip depth=7 name=named\n"
    "frame\n"
    "  remove depth=5\n";

TEST(DisplayTree, AMovieBuildsItsTreeWithDepthsNamesAndClipDepths) {
    MoviePlayer p;
    p.load(test::compileDescription(kTree));
    SwfMovie* m = p.root();
    ASSERT_NE(m->node, nullptr);
    EXPECT_EQ(m->node->name, "root1");
    // Unnamed clips get generated names in placement order; an unnamed
    // shape in an ActionScript 3 movie does too.
    EXPECT_EQ(MoviePlayer::childList(m->node), "3:mask 4:instance1 5:instance3 7:named");
    DisplayNode* mask = m->node->childAtDepth(3);
    EXPECT_EQ(mask->clipDepth(), 5);
    EXPECT_TRUE(mask->hasOwnExtras());
    DisplayNode* clip = m->node->childAtDepth(4);
    EXPECT_EQ(clip->clipDepth(), 0);
    EXPECT_FALSE(clip->hasOwnExtras());  // nothing changed: the shared record
    EXPECT_EQ(MoviePlayer::childList(clip), "1:instance2");
    EXPECT_EQ(clip->childAtIndex(0), clip->firstChild.get());
    EXPECT_EQ(m->node->indexOfChild(m->node->childAtDepth(7)), 3);
    p.advance();
    EXPECT_EQ(MoviePlayer::childList(m->node), "3:mask 4:instance1 7:named");
    EXPECT_EQ(m->node->indexOfChild(m->node->childAtDepth(7)), 2);  // the index followed the removal
}

TEST(DisplayTree, InsertionAndRemovalEventsComeInOrder) {
    MoviePlayer p;
    EventLog log;
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        list->events = &log;
        DisplayNode* stage = p.stage();
        stage->name = "stage";
        DisplayNode* a = newNode(p, "a");
        DisplayNode* b = newNode(p, "b");
        DisplayNode* off = newNode(p, "off");
        EXPECT_EQ(insertChild(p.player, b, a, 0, TreeEvents::Dispatch), ChildListResult::Done);
        EXPECT_EQ(log.joined(), "added:b");  // a is not on a stage
        log.events.clear();
        EXPECT_EQ(insertChild(p.player, a, stage, 0, TreeEvents::Dispatch), ChildListResult::Done);
        EXPECT_EQ(log.joined(), "added:a addedToStage:a addedToStage:b");
        EXPECT_EQ(a->depth, DisplayNode::kScriptDepth);
        EXPECT_TRUE(a->flags & DisplayNode::kScriptControlled);
        log.events.clear();
        // Moving b off the stage: removal events first, then the new ones.
        EXPECT_EQ(insertChild(p.player, b, off, 0, TreeEvents::Dispatch), ChildListResult::Done);
        EXPECT_EQ(log.joined(), "removed:b removedFromStage:b added:b");
        log.events.clear();
        // A re-order within one parent dispatches nothing.
        DisplayNode* c = newNode(p, "c");
        insertChild(p.player, c, stage, 1, TreeEvents::Dispatch);
        log.events.clear();
        EXPECT_EQ(stage->childAtIndex(0), a);
        insertChild(p.player, a, stage, 2, TreeEvents::Dispatch);
        EXPECT_EQ(log.joined(), "");
        EXPECT_EQ(stage->childAtIndex(0), c);
        EXPECT_EQ(stage->childAtIndex(1), a);
        // Removal.
        EXPECT_EQ(removeDisplayObject(p.player, a, TreeEvents::Dispatch), ChildListResult::Done);
        EXPECT_EQ(log.joined(), "removed:a removedFromStage:a");
        EXPECT_EQ(a->parent, nullptr);
        EXPECT_TRUE(a->flags & DisplayNode::kNoParent);
        EXPECT_EQ(stage->childCount(), 1);
        list->events = nullptr;
    });
}

TEST(DisplayTree, CyclesAndReenteredRemovalsAreRefused) {
    MoviePlayer p;
    EventLog log;
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        list->events = &log;
        DisplayNode* stage = p.stage();
        DisplayNode* a = newNode(p, "a");
        DisplayNode* b = newNode(p, "b");
        insertChild(p.player, a, stage, 0, TreeEvents::Dispatch);
        insertChild(p.player, b, a, 0, TreeEvents::Dispatch);
        log.events.clear();
        // a under its own child: the removal events have been dispatched.
        EXPECT_EQ(insertChild(p.player, a, b, 0, TreeEvents::Dispatch), ChildListResult::WouldContainItself);
        EXPECT_EQ(log.joined(), "removed:a removedFromStage:a removedFromStage:b");
        EXPECT_EQ(a->parent, stage);
        // Without events as well, and under itself.
        EXPECT_EQ(insertChild(p.player, a, a, 0, TreeEvents::Skip), ChildListResult::WouldContainItself);
        EXPECT_EQ(insertChild(p.player, stage, b, 0, TreeEvents::Skip), ChildListResult::WouldContainItself);
        // Removing a node from its own removedFromStage listener.
        ChildListResult inner = ChildListResult::Done;
        log.onEvent = [&](DisplayNode* n, DisplayEvent e) {
            if (n == a && e == DisplayEvent::RemovedFromStage)
                inner = removeDisplayObject(p.player, a, TreeEvents::Dispatch);
        };
        EXPECT_EQ(removeDisplayObject(p.player, a, TreeEvents::Dispatch), ChildListResult::Done);
        EXPECT_EQ(inner, ChildListResult::RemovalRecursion);
        EXPECT_EQ(a->parent, nullptr);
        EXPECT_FALSE(a->flags & DisplayNode::kRemoveGuard);
        // A "removed" listener that takes the child out: the insertion goes
        // on as for a child without parent.
        insertChild(p.player, a, stage, 0, TreeEvents::Skip);
        DisplayNode* other = newNode(p, "other");
        log.events.clear();
        log.onEvent = [&](DisplayNode* n, DisplayEvent e) {
            if (n == a && e == DisplayEvent::Removed)
                removeDisplayObject(p.player, a, TreeEvents::Skip);
        };
        EXPECT_EQ(insertChild(p.player, a, other, 0, TreeEvents::Dispatch), ChildListResult::Done);
        EXPECT_EQ(a->parent, other);
        EXPECT_EQ(stage->childCount(), 0);
        EXPECT_EQ(log.joined(), "removed:a added:a");
        list->events = nullptr;
    });
}

TEST(DisplayTree, ExtrasAreSharedUntilTheFirstChange) {
    MoviePlayer p;
    p.enter([&] {
        DisplayNode* n = newNode(p, "n");
        // Current values: no record of its own.
        n->setBlendMode(1);
        n->setTabIndex(-1);
        n->setColorTransform(SCXFORM());
        n->setScale9Grid(SRECT::empty());
        n->setFocusRect(-1);
        n->setClipDepth(0);
        EXPECT_FALSE(n->hasOwnExtras());
        n->setTabIndex(4);
        ASSERT_TRUE(n->hasOwnExtras());
        EXPECT_EQ(n->tabIndex(), 4);
        EXPECT_EQ(n->blendMode(), 1);
        EXPECT_TRUE(n->colorTransform().isIdentity());
        EXPECT_TRUE(n->scale9Grid().isEmpty());
        EXPECT_EQ(n->focusRect(), -1);
        n->setFocusRect(5);
        EXPECT_EQ(n->focusRect(), 1);
        // The shared record never changed.
        EXPECT_EQ(DisplayNodeExtras::sharedDefault().tabIndex, -1);
        EXPECT_EQ(newNode(p, "m")->tabIndex(), -1);
    });
}

TEST(DisplayTree, ChangesReachAncestorsAndMaskedNodes) {
    MoviePlayer p;
    p.enter([&] {
        DisplayNode* stage = p.stage();
        DisplayNode* a = newNode(p, "a");
        DisplayNode* leaf = newNode(p, "leaf");
        DisplayNode* mask = newNode(p, "mask");
        DisplayNode* masked = newNode(p, "masked");
        insertChild(p.player, a, stage, 0, TreeEvents::Skip);
        insertChild(p.player, leaf, a, 0, TreeEvents::Skip);
        insertChild(p.player, mask, stage, 1, TreeEvents::Skip);
        insertChild(p.player, masked, stage, 2, TreeEvents::Skip);
        mask->flags |= DisplayNode::kIsMask;
        mask->setMaskLink(masked);
        masked->setMaskLink(mask);
        p.player->displayList()->calculate();
        for (DisplayNode* n : {stage, a, leaf, mask, masked})
            EXPECT_FALSE(n->flags & (DisplayNode::kDirty | DisplayNode::kChildChanged)) << n->name;
        leaf->markDirty(DisplayNode::kDirty);
        EXPECT_TRUE(a->flags & DisplayNode::kChildChanged);
        EXPECT_TRUE(stage->flags & DisplayNode::kChildChanged);
        EXPECT_FALSE(masked->flags & DisplayNode::kDirty);
        EXPECT_TRUE(p.player->displayList()->needsCalc);
        mask->markDirty(DisplayNode::kDirty);
        EXPECT_TRUE(masked->flags & DisplayNode::kDirty);
        // Destroying one side undoes the pairing.
        mask->destroy();
        EXPECT_EQ(masked->mask(), nullptr);
        mask->destroy();  // a second run does nothing
    });
}

TEST(TimelineRegistry, RemovalsDuringAWalkAreSkippedAndTheFirstSlotLeaves) {
    // Stand-in timelines: the registry only keeps their addresses.
    alignas(8) char storage[6];
    auto t = [&](int i) { return reinterpret_cast<Timeline*>(&storage[i]); };
    TimelineRegistry r;
    for (int i = 0; i < 5; ++i)
        r.add(t(i));
    r.add(t(0));  // once only
    EXPECT_EQ(r.count(), 5u);
    // The first registered timeline can be taken out.
    r.remove(t(0));
    EXPECT_FALSE(r.contains(t(0)));
    EXPECT_EQ(r.snapshot(), (std::vector<Timeline*>{t(1), t(2), t(3), t(4)}));
    std::vector<Timeline*> seen;
    {
        TimelineRegistry::Iterator it(r);
        while (Timeline* x = it.next()) {
            seen.push_back(x);
            if (x == t(4)) {
                r.remove(t(3));  // not yet visited: skipped
                r.add(t(5));     // added during the walk: not visited
            }
            if (x == t(2))
                r.remove(t(2));  // the current one
        }
    }
    EXPECT_EQ(seen, (std::vector<Timeline*>{t(4), t(2), t(1)}));
    EXPECT_EQ(r.snapshot(), (std::vector<Timeline*>{t(1), t(4), t(5)}));
}

TEST(DisplayTree, ASpriteThatPlacesItselfFailsTheContent) {
    // Sprite 2 places character 2 (itself) in its first frame.
    MoviePlayer p;
    p.load(test::compileDescription(
        "movie version=10\n"
        "sprite Self id=2\n  frame\n    place Self depth=1\nend\n"
        "frame\n  place Self depth=1 name=top\n"));
    EXPECT_TRUE(p.player->contentError().isRaised());
    // The tree stops at the nesting limit.
    int depth = 0;
    for (DisplayNode* n = p.root()->node; n; n = n->firstChild)
        ++depth;
    EXPECT_LE(depth, kMaxPlacementNesting + 2);
}

TEST(DisplayTree, DeepTreesNeedNoDeepStack) {
    MoviePlayer p;
    p.enter([&] {
        DisplayNode* parent = p.stage();
        DisplayNode* leaf = nullptr;
        for (int i = 0; i < 10000; ++i) {
            leaf = newNode(p, "");
            insertChild(p.player, leaf, parent, 0, TreeEvents::Skip);
            parent = leaf;
        }
        p.player->displayList()->calculate();
        EXPECT_TRUE(leaf->isOnStage());
        EXPECT_TRUE(boundsInParent(p.stage()->firstChild, StrokeBounds::Include).isEmpty());
        EXPECT_EQ(removeDisplayObject(p.player, p.stage()->firstChild, TreeEvents::Skip), ChildListResult::Done);
    });
}

// The top of a node's tree, its display list, whether it is on the stage
// and whether it is an ancestor of another are answered from remembered
// tops and marks: after every one of a few thousand random insertions,
// moves and removals over a small forest, each answer is the one a walk up
// the parent links gives.
TEST(DisplayTree, TopsAndAncestorsFollowEveryRelink) {
    MoviePlayer p;
    p.enter([&] {
        DisplayNode* stage = p.stage();
        std::vector<DisplayNode*> nodes{stage};
        for (int i = 0; i < 24; ++i)
            nodes.push_back(newNode(p, ("n" + std::to_string(i)).c_str()));
        auto walkedTop = [](const DisplayNode* n) {
            while (n->parent)
                n = n->parent;
            return n;
        };
        auto walkedAncestor = [](const DisplayNode* a, const DisplayNode* n) {
            for (; n; n = n->parent)
                if (n == a)
                    return true;
            return false;
        };
        std::mt19937 random(3);
        auto any = [&] { return nodes[random() % nodes.size()]; };
        for (int step = 0; step < 3000; ++step) {
            DisplayNode* a = any();
            DisplayNode* b = any();
            if (random() % 4 == 0) {
                removeDisplayObject(p.player, a, TreeEvents::Skip);
            } else if (a != stage) {
                ChildListResult r = insertChild(p.player, a, b, 0, TreeEvents::Skip);
                EXPECT_EQ(r == ChildListResult::WouldContainItself, walkedAncestor(a, b)) << step;
            }
            // Questions in a random order, so that remembered tops are
            // taken from every depth.
            for (int q = 0; q < 8; ++q) {
                DisplayNode* n = any();
                DisplayNode* m = any();
                ASSERT_EQ(n->top(), walkedTop(n)) << step;
                EXPECT_EQ(n->isOnStage(), walkedTop(n) == stage) << step;
                EXPECT_EQ(n->getDisplayList(), walkedTop(n)->displayList.get()) << step;
                EXPECT_EQ(n->isAncestorOf(m), walkedAncestor(n, m)) << step;
            }
        }
        removeDisplayObject(p.player, stage->firstChild, TreeEvents::Skip);
    });
}

// While a timeline rebuild holds a node's children aside, the node has no
// child list, yet they still name it as their parent: it stays their
// ancestor, and putting it under one of them is refused.
TEST(DisplayTree, ChildrenSetAsideByARebuildKeepTheirAncestors) {
    MoviePlayer p;
    p.enter([&] {
        DisplayNode* holder = newNode(p, "holder");
        DisplayNode* child = newNode(p, "child");
        insertChild(p.player, holder, p.stage(), 0, TreeEvents::Skip);
        insertChild(p.player, child, holder, 0, TreeEvents::Skip);
        DisplayList* list = p.player->displayList();
        list->beginTimelineRebuild(holder, DisplayList::RebuildStack::Main);
        EXPECT_EQ(holder->firstChild, nullptr);
        EXPECT_TRUE(holder->isAncestorOf(child));
        EXPECT_TRUE(child->isOnStage());
        EXPECT_EQ(insertChild(p.player, holder, child, 0, TreeEvents::Skip), ChildListResult::WouldContainItself);
        list->finishTimelineRebuild(DisplayList::RebuildStack::Main);
        EXPECT_EQ(child->parent, holder);
        EXPECT_EQ(holder->firstChild, child);
    });
}

TEST(DisplayTree, ABackwardSeekKeepsSurvivorsAndStopsTheClipsItDrops) {
    MoviePlayer p;
    p.load(test::compileDescription(
        "movie version=10\n"
        "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
        "sprite Inner\n  frame\n    place Box depth=1\n  frame\nend\n"
        "sprite Outer\n  frame\n    place Inner depth=1 name=inner\n  frame\nend\n"
        "frame\n  place Outer depth=1 name=kept\n"
        "frame\n  move depth=1 x=30\n"
        "frame\n  place Outer depth=2 name=late\n"));
    SwfMovie* m = p.root();
    p.advance(2);
    DisplayNode* kept = m->node->childNamed("kept");
    DisplayNode* late = m->node->childNamed("late");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(late, nullptr);
    Timeline* lateTimeline = late->timeline;
    Timeline* lateInner = late->childNamed("inner")->timeline;
    DisplayList* list = p.player->displayList();
    EXPECT_TRUE(list->registry.contains(lateTimeline));
    EXPECT_TRUE(list->registry.contains(lateInner));
    p.enter([&] { gotoFrame(*m, 0); });
    EXPECT_EQ(m->node->childNamed("kept"), kept);  // same depth and character
    EXPECT_EQ(kept->matrix.tx, 0);
    EXPECT_EQ(m->node->childNamed("late"), nullptr);
    // The dropped clip and the clip inside it are no longer advanced.
    EXPECT_FALSE(list->registry.contains(lateTimeline));
    EXPECT_FALSE(list->registry.contains(lateInner));
    EXPECT_TRUE(list->registry.contains(kept->timeline));
    // The rebuilt child list is indexed afresh.
    EXPECT_EQ(m->node->childAtIndex(0), kept);
    EXPECT_EQ(m->node->childAtIndex(1), nullptr);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A clip's timeline loops back to its first frame; one that does not loop
// stops on its last frame and stays there.
TEST(DisplayTree, ALoopingClipStartsAgainAndANonLoopingOneStopsAtItsEnd) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10\n"
                                    "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
                                    "sprite Three\n  frame\n    place Box depth=1\n  frame\n  frame\n    remove depth=1\nend\n"
                                    "frame\n  place Three depth=1 name=loops\n  place Three depth=2 name=once\n"));
    Timeline* loops = nullptr;
    Timeline* once = nullptr;
    p.enter([&] {
        loops = p.root()->node->childNamed("loops")->timeline;
        once = p.root()->node->childNamed("once")->timeline;
        once->setFlag(Timeline::kLoop, false);
    });
    std::vector<int32_t> seenLoops, seenOnce;
    for (int i = 0; i < 5; ++i) {
        p.advance();
        seenLoops.push_back(loops->currentFrame);
        seenOnce.push_back(once->currentFrame);
    }
    EXPECT_EQ(seenLoops, (std::vector<int32_t>{1, 2, 0, 1, 2}));
    EXPECT_EQ(seenOnce, (std::vector<int32_t>{1, 2, 2, 2, 2}));
    EXPECT_FALSE(once->isPlaying());
    EXPECT_TRUE(loops->isPlaying());
    // The box is back with the first frame of the looping clip, gone from
    // the stopped one.
    p.advance();
    EXPECT_NE(p.root()->node->childNamed("loops")->childAtDepth(1), nullptr);
    EXPECT_EQ(MoviePlayer::childList(p.root()->node->childNamed("once")), "");
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// "name@depth" of a parent's children in list order.
std::string depthsOf(const DisplayNode* parent) {
    std::string out;
    for (const DisplayNode* c = parent->firstChild; c; c = c->nextSibling)
        out += (out.empty() ? "" : " ") + c->name + "@" + std::to_string(c->depth);
    return out;
}

TEST(DisplayTree, DepthSwapsMoveExchangeOrChangeNothing) {
    MoviePlayer p;
    p.enter([&] {
        DisplayNode* left = newNode(p, "left");
        DisplayNode* right = newNode(p, "right");
        const char* names[] = {"a", "b", "c"};
        int32_t depths[] = {1, 5, 9};
        for (int i = 0; i < 3; ++i) {
            DisplayNode* n = newNode(p, names[i]);
            n->depth = depths[i];
            insertAtDepth(left, n);
        }
        DisplayNode* d = newNode(p, "d");
        d->depth = 3;
        insertAtDepth(right, d);
        auto* t = new (p.player->collector(), AllocWithPointers) Timeline(p.player);
        DisplayNode* a = left->firstChild;
        a->setTimeline(t);
        t->setDisplayNode(a);
        t->level = 1;

        // No child at depthA, or equal depths, or no parent: no change.
        DisplayNode::swapDepths(left, 4, left, 7);
        DisplayNode::swapDepths(left, 5, left, 5);
        DisplayNode::swapDepths(nullptr, 5, left, 7);
        DisplayNode::swapDepths(left, 5, nullptr, 7);
        EXPECT_EQ(depthsOf(left), "a@1 b@5 c@9");
        EXPECT_EQ(a->flags & DisplayNode::kScriptControlled, 0u);

        // To an empty depth: the child moves there, in depth order.
        DisplayNode::swapDepths(left, 1, left, 16390);
        EXPECT_EQ(depthsOf(left), "b@5 c@9 a@16390");
        EXPECT_EQ(t->level, 16390) << "its timeline's depth follows";
        EXPECT_EQ(a->flags & (DisplayNode::kScriptControlled | DisplayNode::kAddedByScript),
                  uint32_t(DisplayNode::kScriptControlled | DisplayNode::kAddedByScript));
        EXPECT_EQ(left->childAtIndex(2), a) << "the child index was rebuilt";

        // Between two occupied depths: they exchange places.
        DisplayNode* b = left->firstChild;
        DisplayNode::swapDepths(left, 5, left, 16390);
        EXPECT_EQ(depthsOf(left), "a@5 c@9 b@16390");
        EXPECT_EQ(t->level, 5);
        EXPECT_TRUE(b->flags & DisplayNode::kScriptControlled);
        EXPECT_EQ(left->childAtIndex(0), a);

        // Across parents: each goes to the other's list.
        DisplayNode::swapDepths(left, 9, right, 3);
        EXPECT_EQ(depthsOf(left), "a@5 d@9 b@16390");
        EXPECT_EQ(depthsOf(right), "c@3");
        EXPECT_EQ(static_cast<DisplayNode*>(d->parent), left);
        EXPECT_EQ(left->childAtIndex(1), d);
    });
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A node placed again where it was is kept as it is drawn (no repaint); one
// whose placement changed takes the new matrix and is repainted.
TEST(DisplayTree, ARebuildRepaintsOnlyTheNodesWhosePlacementChanged) {
    MoviePlayer p;
    p.load(test::compileDescription(
        "movie version=10\n"
        "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
        "sprite Clip\n  frame\n    place Box depth=1\n  frame\nend\n"
        "frame\n  place Clip depth=1 name=still\n  place Clip depth=2 name=moved x=5\n"
        "frame\n  move depth=2 x=30\n"));
    SwfMovie* m = p.root();
    p.advance(1);
    DisplayNode* still = m->node->childNamed("still");
    DisplayNode* moved = m->node->childNamed("moved");
    ASSERT_NE(still, nullptr);
    ASSERT_NE(moved, nullptr);
    DisplayList* list = p.player->displayList();
    p.enter([&] { list->calculate(); });
    ASSERT_EQ(still->flags & DisplayNode::kDirty, 0u);
    ASSERT_EQ(moved->matrix.tx, 600);
    p.enter([&] { gotoFrame(*m, 0); });
    EXPECT_EQ(m->node->childNamed("still"), still);
    EXPECT_EQ(m->node->childNamed("moved"), moved);
    EXPECT_EQ(still->flags & DisplayNode::kDirty, 0u) << "placed again where it was";
    EXPECT_EQ(moved->matrix.tx, 100);
    EXPECT_NE(moved->flags & DisplayNode::kDirty, 0u);
}

TEST(DisplayTree, PlacementsCompareAsFloatsWhenEitherMatrixIsFloat) {
    SMATRIX fixedHalf{0x8000, 0, 0, 0x10000, 20, 40, kMatrixFixed};
    SMATRIX floatHalf = fixedHalf;
    floatHalf.toFloat();
    SCXFORM plain, tinted;
    tinted.setIdentity();
    plain.setIdentity();
    tinted.redOffset = 10;
    tinted.flags = SCXFORM::kOffsets;
    EXPECT_TRUE(placementEqual(fixedHalf, fixedHalf, plain, plain));
    EXPECT_TRUE(placementEqual(fixedHalf, floatHalf, plain, plain)) << "the fixed one converted";
    EXPECT_TRUE(placementEqual(floatHalf, fixedHalf, plain, plain));
    SMATRIX shifted = floatHalf;
    shifted.tx += 1;
    EXPECT_FALSE(placementEqual(fixedHalf, shifted, plain, plain));
    SMATRIX nearly = fixedHalf;
    nearly.a += 1;
    EXPECT_FALSE(placementEqual(fixedHalf, nearly, plain, plain));
    EXPECT_FALSE(placementEqual(fixedHalf, fixedHalf, plain, tinted));
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A shape placed again with the same matrix is the same node; one placed
// elsewhere than it stood is the new placement's node, and the old one
// leaves the tree.
TEST(DisplayTree, ARebuildKeepsAShapeOnlyWhereItStood) {
    MoviePlayer p;
    p.load(test::compileDescription(
        "movie version=10\n"
        "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
        "frame\n  place Box depth=3\n  place Box depth=4 x=5\n"
        "frame\n  move depth=4 x=30\n"));
    SwfMovie* m = p.root();
    p.advance(1);
    DisplayNode* steady = m->node->childAtDepth(3);
    DisplayNode* shifted = m->node->childAtDepth(4);
    ASSERT_NE(steady, nullptr);
    ASSERT_NE(shifted, nullptr);
    ASSERT_EQ(shifted->matrix.tx, 600);
    p.enter([&] { gotoFrame(*m, 0); });
    EXPECT_EQ(m->node->childAtDepth(3), steady);
    DisplayNode* placed = m->node->childAtDepth(4);
    ASSERT_NE(placed, nullptr);
    EXPECT_NE(placed, shifted);
    EXPECT_EQ(placed->matrix.tx, 100);
    int children = 0;
    for (DisplayNode* c = m->node->firstChild; c; c = c->nextSibling)
        ++children;
    EXPECT_EQ(children, 2);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// Children a script added keep their place among the timeline's children
// through a rebuild: on top stays on top, between stays right after the
// kept child it followed, and a legacy script depth survives.
TEST(DisplayTree, ARebuildKeepsScriptChildrenWhereTheyStood) {
    MoviePlayer p;
    p.load(test::compileDescription(
        "movie version=13\n"
        "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
        "sprite Clip\n  frame\n  frame\nend\n"
        "frame\n  place Clip depth=1 name=low\n  place Clip depth=5 name=high\n"
        "frame\n  place Box depth=3 name=late\n"));
    SwfMovie* m = p.root();
    p.advance(1);
    ASSERT_EQ(MoviePlayer::childList(m->node), "1:low 3:late 5:high");
    p.enter([&] {
        DisplayNode* top = newNode(p, "top");
        DisplayNode* between = newNode(p, "between");
        DisplayNode* legacy = newNode(p, "legacy");
        ASSERT_EQ(insertChild(p.player, top, m->node, 3, TreeEvents::Skip), ChildListResult::Done);
        ASSERT_EQ(insertChild(p.player, between, m->node, 1, TreeEvents::Skip), ChildListResult::Done);
        legacy->depth = 16390;
        insertAtDepth(m->node, legacy);
        gotoFrame(*m, 0);
    });
    EXPECT_EQ(MoviePlayer::childList(m->node), "1:low -61440:between 5:high -61440:top 16390:legacy");
}

// The count and the index scripts read stay those of the list through
// appends, inserts, moves, removals and placements by depth, in any order
// (the count and appends take shortcuts while the index holds).
TEST(DisplayTree, TheChildCountAndIndexFollowEveryChangeOfTheList) {
    MoviePlayer p;
    p.enter([&] {
        DisplayNode* parent = newNode(p, "parent");
        insertChild(p.player, parent, p.stage(), 0, TreeEvents::Skip);
        std::vector<DisplayNode*> pool, model;
        for (int i = 0; i < 24; ++i)
            pool.push_back(newNode(p, ("n" + std::to_string(i)).c_str()));
        std::mt19937 random(5);
        auto position = [&](DisplayNode* n) {
            return static_cast<int32_t>(std::find(model.begin(), model.end(), n) - model.begin());
        };
        for (int step = 0; step < 3000; ++step) {
            DisplayNode* n = pool[random() % pool.size()];
            int32_t at = position(n);
            switch (random() % 5) {
            case 0:
            case 1: {  // append (an index past the end) or insert
                if (at < static_cast<int32_t>(model.size()))
                    model.erase(model.begin() + at);
                int32_t index = random() % 3 == 0 ? static_cast<int32_t>(random() % (model.size() + 1))
                                                  : static_cast<int32_t>(model.size() + random() % 3);
                ASSERT_EQ(insertChild(p.player, n, parent, index, TreeEvents::Skip), ChildListResult::Done);
                model.insert(model.begin() + std::min<size_t>(static_cast<size_t>(index), model.size()), n);
                break;
            }
            case 2:
                if (at < static_cast<int32_t>(model.size())) {
                    removeDisplayObject(p.player, n, TreeEvents::Skip);
                    model.erase(model.begin() + at);
                }
                break;
            case 3:
                // A placement by depth goes in front of every child (the
                // script children's depths are below any timeline depth).
                if (at == static_cast<int32_t>(model.size()) && !n->parent) {
                    n->depth = -70000;
                    insertAtDepth(parent, n);
                    model.insert(model.begin(), n);
                }
                break;
            default:  // a script read, which makes the index
                parent->childAtIndex(static_cast<int32_t>(random() % (model.size() + 1)));
                break;
            }
            ASSERT_EQ(parent->childCount(), static_cast<int32_t>(model.size())) << "step " << step;
            int32_t walked = 0;
            for (DisplayNode* c = parent->firstChild; c; c = c->nextSibling, ++walked)
                ASSERT_EQ(c, model[static_cast<size_t>(walked)]) << "step " << step;
            ASSERT_EQ(walked, static_cast<int32_t>(model.size()));
            // Every other step leaves the index as the change left it.
            if (random() % 2)
                continue;
            for (size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(parent->childAtIndex(static_cast<int32_t>(i)), model[i]) << "step " << step;
            ASSERT_EQ(parent->childAtIndex(static_cast<int32_t>(model.size())), nullptr);
        }
    });
}

}  // namespace
}  // namespace tuvo
