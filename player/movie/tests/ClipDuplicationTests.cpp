// Duplicating a legacy clip and replacing one by an empty clip keep what
// the placement gave the original: matrix, colour transform, name, depth
// and clip actions.

#include <gtest/gtest.h>

#include "player/movie/ClipActionList.h"
#include "player/movie/ClipDuplication.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// A clip placed with a colour transform and clip actions (a reserved word,
// the all-events mask and one enterFrame record, 32-bit flags).
const char kClipMovie[] = "movie width=100 height=100 version=6\n"
                      "sprite clip\n  frame\n  frame\nend\n"
                      "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
                      "place clip depth=1 name=c x=12 alpha=0.5 "
                      "actions=0000020000000200000003000000010200000000\n"
                      "place Box depth=2 name=b\n";

size_t blocksOf(const DisplayNode* n) {
    const Timeline* t = n ? static_cast<const Timeline*>(n->timeline) : nullptr;
    return t && t->node == n && t->clipActions ? static_cast<ClipActionList*>(t->clipActions)->blockCount() : 0;
}

// Loads the movie as legacy content and runs `check` with its clip "c".
void withClip(const std::function<void(MoviePlayer&, SwfMovie*, DisplayNode*)>& check) {
    MoviePlayer p;
    p.useLegacyContext(6);
    p.load(test::compileDescription(kClipMovie));
    p.enter([&] {
        DisplayNode* c = p.root()->node->childNamed("c");
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(blocksOf(c), 1u);
        check(p, p.root(), c);
    });
}

TEST(ClipDuplication, ADuplicateKeepsThePlacement) {
    withClip([](MoviePlayer& p, SwfMovie* root, DisplayNode* c) {
        DisplayNode* copy = duplicateClip(p.player, root, c, DuplicateName::Given, "c2", 5);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->depth, 5);
        EXPECT_EQ(copy->name, "c2");
        EXPECT_EQ(copy->def, c->def);
        EXPECT_EQ(copy->matrix.tx, c->matrix.tx);
        EXPECT_EQ(copy->colorTransform().alphaMultiplier, c->colorTransform().alphaMultiplier);
        EXPECT_NE(copy->colorTransform().flags, 0);
        EXPECT_EQ(blocksOf(copy), 1u);
        EXPECT_TRUE(copy->flags & DisplayNode::kCreatedByScript);
        // The duplicate replaces what stood at its depth.
        DisplayNode* onBox = duplicateClip(p.player, root, c, DuplicateName::None, "", 2);
        ASSERT_NE(onBox, nullptr);
        EXPECT_EQ(root->node->childAtDepth(2), onBox);
        EXPECT_EQ(root->node->childNamed("b"), nullptr);
        EXPECT_NE(onBox->name, "c");
    });
}

TEST(ClipDuplication, AReplacedClipLeavesAnEmptyOneOrNothing) {
    for (ReplaceMode mode : {ReplaceMode::MakeEmpty, ReplaceMode::Remove}) {
        withClip([&](MoviePlayer& p, SwfMovie* root, DisplayNode* c) {
            int32_t tx = c->matrix.tx;
            DisplayNode* empty = replaceClipWithEmpty(p.player, root, c, mode, PassTarget::No);
            DisplayNode* at = root->node->childAtDepth(1);
            if (mode == ReplaceMode::Remove) {
                EXPECT_EQ(empty, nullptr);
                EXPECT_EQ(at, nullptr);
                return;
            }
            ASSERT_NE(empty, nullptr);
            EXPECT_EQ(at, empty);
            EXPECT_NE(at, c);
            EXPECT_EQ(empty->def->id, kIdReplacementClip);
            EXPECT_EQ(empty->def->kind, static_cast<uint32_t>(kCharSprite));
            EXPECT_EQ(empty->name, "c");
            EXPECT_EQ(empty->matrix.tx, tx);
            EXPECT_NE(empty->colorTransform().flags, 0);
            EXPECT_EQ(blocksOf(empty), 1u);
        });
    }
}

}  // namespace
}  // namespace tuvo
