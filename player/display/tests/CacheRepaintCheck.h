// The check that a cached node's partial repaints are right: after each
// change the stage painted frame after frame (only its dirty part) must
// equal a whole paint of the stage with the picture painted whole, pixel
// for pixel, and the picture a whole repaint of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "player/display/ChildList.h"
#include "player/display/DisplayNode.h"
#include "player/base/FilterRecord.h"
#include "player/display/PaintTarget.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo::test {

// A filter of `kind` with its values in the record's order.
inline FilterRecord filterOf(FilterKind kind, std::initializer_list<double> values) {
    FilterRecord f;
    f.kind = kind;
    int i = 0;
    for (double v : values)
        f.values[i++] = v;
    return f;
}

struct CacheChange {
    const char* what;
    std::function<void()> apply;
};

// A node on the stage drawing a 130 x 100 box, with two children drawing
// small boxes inside it (`a` at 10, 10 and `b` at 80, 60). Made inside the
// player.
struct BoxTree {
    DisplayNode* top;
    DisplayNode* a;
    DisplayNode* b;
};
inline BoxTree addBoxTree(MoviePlayer& p) {
    BoxTree tree{addNode(p, p.stage()), nullptr, nullptr};
    drawBox(tree.top, 0x336699, 0, 0, 130, 100);
    tree.a = addNode(p, tree.top);
    drawBox(tree.a, 0xffcc00, 10, 10, 14, 12);
    tree.b = addNode(p, tree.top);
    drawBox(tree.b, 0x00ff00, 80, 60, 12, 8);
    return tree;
}

// The box tree with its top cached (cacheAsBitmap) at (30, 20) on the
// stage. Made inside the player.
inline BoxTree addCachedBoxTree(MoviePlayer& p) {
    BoxTree tree = addBoxTree(p);
    tree.top->cacheAsBitmap = 1;
    tree.top->matrix.tx = 30 * 20;
    tree.top->matrix.ty = 20 * 20;
    return tree;
}

// Changes inside `cached`: its child `a` moves, its child `b` is hidden, a
// child is added, and `a` is removed.
inline std::vector<CacheChange> childChanges(MoviePlayer& p, DisplayNode* cached, DisplayNode* a, DisplayNode* b) {
    return {
        {"a child moves", [a] { a->matrix.tx += 4 * 20; a->markDirty(DisplayNode::kDirty); }},
        {"a child is hidden", [b] { b->flags &= ~DisplayNode::kVisible; b->markDirty(DisplayNode::kDirty); }},
        {"a child is added", [&p, cached] { drawBox(addNode(p, cached), 0xff00ff, 50, 70, 6, 6); }},
        {"a child is removed", [&p, a] { removeDisplayObject(p.player, a, TreeEvents::Skip); }},
    };
}

// Whether a change repaints a part of the picture (under 15 % of it) or
// all of it.
enum class RepaintExpected : uint8_t { InPart, Whole };

// `canvas` has painted the stage once, `cached` holds the picture.
inline void expectRepaintsLikeAWholePaint(MoviePlayer& p, StageCanvas& canvas, DisplayNode* cached,
                                          const std::vector<CacheChange>& changes, RepaintExpected expected,
                                          int32_t width, int32_t height) {
    int64_t whole = 0;
    p.enter([&] {
        ASSERT_NE(cached->bitmapCache, nullptr);
        whole = int64_t(cached->bitmapCache->width) * cached->bitmapCache->height;
    });
    for (const CacheChange& change : changes) {
        p.enter(change.apply);
        std::vector<uint32_t> frame = canvas.paint();
        std::vector<uint32_t> partialPicture;
        p.enter([&] {
            PaintTarget* cache = cached->bitmapCache;
            ASSERT_NE(cache, nullptr);
            if (expected == RepaintExpected::InPart) {
                EXPECT_GT(cache->lastRepaintArea, 0) << change.what;
                EXPECT_LT(cache->lastRepaintArea * 100, whole * 15) << change.what;
            } else {
                EXPECT_EQ(cache->lastRepaintArea, whole) << change.what;
            }
            partialPicture = cache->pixels;
            cache->stale = true;
        });
        std::vector<uint32_t> reference = paintStagePixels(p, width, height, canvas.factor());
        p.enter([&] {
            EXPECT_EQ(cached->bitmapCache->lastRepaintArea, whole);
            EXPECT_TRUE(cached->bitmapCache->pixels == partialPicture)
                << change.what << ": the picture differs from a whole repaint";
        });
        int64_t wrong = 0, first = -1;
        for (size_t i = 0; i < frame.size(); ++i)
            if (frame[i] != reference[i] && wrong++ == 0)
                first = int64_t(i);
        EXPECT_EQ(wrong, 0) << change.what << ": the stage differs from a whole paint, first at (" << first % width
                            << ", " << first / width << ")";
    }
}

}  // namespace tuvo::test
