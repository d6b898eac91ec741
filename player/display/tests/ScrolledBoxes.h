// A node with a scroll rectangle on a test stage: the node at (20, 10)
// draws a 100 by 100 pixel box of `outer` and holds a child drawing a 30 by
// 30 box of `inner` at (40, 30); its scroll rectangle shows its content
// from (30, 20) on, 50 by 40 pixels. Call inside the player.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "player/display/ChildList.h"
#include "player/display/DisplayNode.h"
#include "player/display/DisplayNodeExtras.h"
#include "player/display/GraphicsRecorder.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo::test {

inline void placeScrolledBoxes(MoviePlayer& p, uint32_t outer, uint32_t inner) {
    auto tw = [](double px) { return static_cast<int32_t>(px * 20); };
    auto box = [&](DisplayNode* n, uint32_t color, double x, double y, double w, double h) {
        GraphicsRecorder& g = n->ensureGraphics();
        g.beginFill(n, color, 100);
        g.moveTo(n, tw(x), tw(y));
        g.lineTo(n, tw(x + w), tw(y));
        g.lineTo(n, tw(x + w), tw(y + h));
        g.lineTo(n, tw(x), tw(y + h));
        g.endFill(n);
    };
    auto* node = new (p.player->collector(), AllocWithPointers) DisplayNode();
    node->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
    ASSERT_EQ(insertChild(p.player, node, p.stage(), 0, TreeEvents::Skip), ChildListResult::Done);
    box(node, outer, 0, 0, 100, 100);
    auto* child = new (p.player->collector(), AllocWithPointers) DisplayNode();
    child->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
    ASSERT_EQ(insertChild(p.player, child, node, 0, TreeEvents::Skip), ChildListResult::Done);
    box(child, inner, 40, 30, 30, 30);
    node->matrix.tx = tw(20);
    node->matrix.ty = tw(10);
    DisplayNodeExtras& extras = node->ensureOwnExtras();
    extras.appearanceFlags |= DisplayNodeExtras::kScrollRect;
    int32_t view[4] = {tw(30), tw(20), tw(50), tw(40)};
    std::copy(view, view + 4, extras.scrollRect);
}

}  // namespace tuvo::test
