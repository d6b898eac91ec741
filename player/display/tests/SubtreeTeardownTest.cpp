// Taking subtrees down (children before parents, seen nodes skipped, drawn
// areas repainted, trees of any depth) and moving them to another display
// list.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/NodeRenderData.h"
#include "player/display/SubtreeTeardown.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// Makes a node that no movie placed. It starts with kNoParent set, so a test that hangs it under a
// parent must clear that flag itself, as link does in the deep-tree test.
DisplayNode* looseNode(MoviePlayer& p, const char* name) {
    auto* n = new (p.player->collector(), AllocWithPointers) DisplayNode();
    n->name = name;
    n->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
    return n;
}

// Box is placed twice, once directly in Outer and once in Inner, so there is a drawn shape at two
// levels. Outer's children are Box at depth 1 and Inner at depth 2.
constexpr const char* kNested =
    "movie version=10\n"
    "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
    "sprite Inner\n  frame\n    place Box depth=1\nend\n"
    "sprite Outer\n  frame\n    place Box depth=1\n    place Inner depth=2\nend\n"
    "frame\n"
    "  place Outer depth=1 name=outer\n";

TEST(SubtreeTeardown, ChildrenGoFirstAndSeenNodesAreSkipped) {
    MoviePlayer p;
    p.load(test::compileDescription(kNested));
    p.enter([&] {
        DisplayNode* outer = p.root()->node->childAtDepth(1);
        ASSERT_NE(outer, nullptr);
        DisplayNode* box = outer->childAtDepth(1);
        DisplayNode* inner = outer->childAtDepth(2);
        DisplayNode* innerBox = inner->childAtDepth(1);
        ASSERT_NE(innerBox, nullptr);
        DisplayList* list = p.player->displayList();
        // Taken before the teardown and afterwards compared by address alone, so the check does
        // not depend on what the destroyed clip still holds.
        Timeline* innerTimeline = inner->timeline;
        auto registered = [&](Timeline* t) {
            std::vector<Timeline*> all = list->timelines();
            return std::find(all.begin(), all.end(), t) != all.end();
        };
        ASSERT_TRUE(registered(innerTimeline));
        // Loading may already have marked areas. Emptying the region first means that whatever it
        // holds later came from the teardown.
        list->dirty.clear();
        // Nothing is painted in this test, so the flag and the bounds of a drawn shape are set by
        // hand.
        box->flags |= DisplayNode::kDrawn;
        box->bounds = {400, 800, 400, 800};
        // Putting innerBox in the set beforehand makes the walk pass over it although its parent,
        // inner, is destroyed. The walk also adds the nodes it takes down, which the check on box
        // and inner relies on.
        SeenNodes seen{innerBox};
        destroyChildren(p.player, outer, &seen);
        EXPECT_TRUE(box->destroyed);
        EXPECT_TRUE(inner->destroyed);
        EXPECT_FALSE(innerBox->destroyed);  // already taken down elsewhere
        EXPECT_FALSE(outer->destroyed);
        EXPECT_EQ(outer->firstChild, nullptr);
        EXPECT_TRUE(outer->flags & DisplayNode::kChildIndexStale);
        // The stale flag alone proves little. A lookup by index must also find no child, instead
        // of answering from an index built before the teardown.
        EXPECT_EQ(outer->childAtIndex(0), nullptr);
        EXPECT_TRUE(seen.count(box) && seen.count(inner));
        // The drawn box's area is repainted.
        SRECT dirty = list->dirty.bounds;
        ASSERT_FALSE(dirty.isEmpty());
        // The region may be larger than the box, so the checks ask that it covers 400 to 800, not
        // that it equals it.
        EXPECT_LE(dirty.xmin, 400);
        EXPECT_GE(dirty.xmax, 800);
        EXPECT_FALSE(box->flags & DisplayNode::kDrawn);
        // The inner clip's timeline no longer plays.
        EXPECT_FALSE(registered(innerTimeline));
    });
}

TEST(SubtreeTeardown, DeepTreesComeDownOnAConstantStack) {
    MoviePlayer p;
    p.enter([&] {
        // Linked directly: the walk under test is the teardown's.
        auto link = [](DisplayNode* parent, DisplayNode* child) {
            // The old first child must be stored as the new node's sibling before firstChild is
            // overwritten, or the rest of the chain is lost.
            child->nextSibling.set(child, parent->firstChild);
            parent->firstChild.set(parent, child);
            child->parent.set(child, parent);
            child->flags &= ~static_cast<uint32_t>(DisplayNode::kNoParent);
        };
        DisplayNode* top = looseNode(p, "top");
        DisplayNode* n = top;
        // A walk that recursed once per level would need 100000 nested calls here.
        for (int i = 0; i < 100000; ++i) {
            DisplayNode* c = looseNode(p, "c");
            link(n, c);
            // At i = 0, 1000, up to 99000 a leaf is linked after c and so stands before it. At
            // these 100 levels the walk must finish the leaf and go on to its sibling to reach the
            // deep branch.
            if (i % 1000 == 0)
                link(n, looseNode(p, "sibling"));
            n = c;
        }
        DisplayNode* deepest = n;
        destroyChildren(p.player, top, nullptr);
        EXPECT_TRUE(deepest->destroyed);
        EXPECT_FALSE(top->destroyed);
        EXPECT_EQ(top->firstChild, nullptr);
    });
}

TEST(SubtreeTeardown, ASubtreeMovesToAnotherList) {
    MoviePlayer p;
    p.load(test::compileDescription(kNested));
    p.enter([&] {
        DisplayNode* outer = p.root()->node->childAtDepth(1);
        DisplayNode* box = outer->childAtDepth(1);
        DisplayNode* inner = outer->childAtDepth(2);
        SMATRIX identity{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
        // Both boxes need render data before the move, otherwise the null checks after it would
        // pass without the move having dropped anything. 0x10000 is 1.0 in 16.16 fixed point.
        ASSERT_NE(buildGeometry(box, identity, 1), nullptr);
        ASSERT_NE(buildGeometry(inner->childAtDepth(1), identity, 1), nullptr);
        DisplayNode* otherStage = looseNode(p, "stage2");
        auto* other = new (p.player->collector(), AllocWithPointers) DisplayList(p.player, otherStage);
        setSubtreeDisplayList(outer, other);
        // The move has to reach the timelines of nested clips as well as the one of the node it is
        // given.
        EXPECT_EQ(outer->timeline->displayList, other);
        EXPECT_EQ(inner->timeline->displayList, other);
        EXPECT_EQ(box->renderData, nullptr);
        EXPECT_EQ(inner->childAtDepth(1)->renderData, nullptr);
        // Already there: nothing changes, render data stay.
        ASSERT_NE(buildGeometry(box, identity, 1), nullptr);
        setSubtreeDisplayList(outer, other);
        EXPECT_NE(box->renderData, nullptr);
    });
}

}  // namespace
}  // namespace tuvo
