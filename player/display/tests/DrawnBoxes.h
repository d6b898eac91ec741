// Boxes drawn with the drawing API on a test stage. Call inside the player.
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

// A box of the drawing API in pixels, filled at `alpha` percent.
inline void drawBox(DisplayNode* n, uint32_t color, double x, double y, double w, double h, int32_t alpha = 100) {
    auto tw = [](double px) { return static_cast<int32_t>(px * 20); };
    GraphicsRecorder& g = n->ensureGraphics();
    g.beginFill(n, color, alpha);
    g.moveTo(n, tw(x), tw(y));
    g.lineTo(n, tw(x + w), tw(y));
    g.lineTo(n, tw(x + w), tw(y + h));
    g.lineTo(n, tw(x), tw(y + h));
    g.endFill(n);
}

// A visible node added as the parent's child at `index` (its last child
// by default).
inline DisplayNode* addNode(MoviePlayer& p, DisplayNode* parent, int32_t index = -1) {
    auto* node = new (p.player->collector(), AllocWithPointers) DisplayNode();
    node->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
    EXPECT_EQ(insertChild(p.player, node, parent, index < 0 ? parent->childCount() : index, TreeEvents::Skip),
              ChildListResult::Done);
    return node;
}

// A node with a scroll rectangle, the stage's first child: the node at
// (20, 10) draws a 100 by 100 pixel box of `outer` and holds a child
// drawing a 30 by 30 box of `inner` at (40, 30); its scroll rectangle shows
// its content from (30, 20) on, 50 by 40 pixels.
inline void placeScrolledBoxes(MoviePlayer& p, uint32_t outer, uint32_t inner) {
    auto tw = [](double px) { return static_cast<int32_t>(px * 20); };
    DisplayNode* node = addNode(p, p.stage(), 0);
    drawBox(node, outer, 0, 0, 100, 100);
    drawBox(addNode(p, node), inner, 40, 30, 30, 30);
    node->matrix.tx = tw(20);
    node->matrix.ty = tw(10);
    DisplayNodeExtras& extras = node->ensureOwnExtras();
    extras.appearanceFlags |= DisplayNodeExtras::kScrollRect;
    int32_t view[4] = {tw(30), tw(20), tw(50), tw(40)};
    std::copy(view, view + 4, extras.scrollRect);
}

}  // namespace tuvo::test
