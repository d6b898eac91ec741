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

// A node with a scale-9 grid stretched to twice its width, the stage's
// last child: a 70 x 60 pixel box of red with a 30 x 20 blue one 20 in from
// its corner and a Shape child drawing a 10 x 10 green (0x00a000) square in
// its right margin at (55, 5), under a grid 20 in from the left and right
// and 20 from the top, placed at (10, 10).
inline DisplayNode* placeStretchedGrid(MoviePlayer& p) {
    DisplayNode* grid = addNode(p, p.stage());
    drawBox(grid, 0xff0000, 0, 0, 70, 60);
    drawBox(grid, 0x0000ff, 20, 20, 30, 20);
    grid->setScale9Grid(SRECT{20 * 20, 50 * 20, 20 * 20, 40 * 20});
    grid->matrix.a = 2 << 16;
    grid->matrix.tx = 10 * 20;
    grid->matrix.ty = 10 * 20;
    drawBox(addNode(p, grid), 0x00a000, 55, 5, 10, 10);
    return grid;
}

}  // namespace tuvo::test
