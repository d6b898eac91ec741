// RAZ1Movie objects: made for the node of a loaded legacy movie (the node
// the player holds for the native constructor), or by script with a node of
// their own, and kept newest first in the player's list.
#include "PlayerClassNumbers.h"
#include "player/api/display/RAZ1MovieObject.h"
#include "player/core/PlayerTopScope.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

class RAZ1Movies : public LegacyPlayer {};

TEST_F(RAZ1Movies, ALoadedMovieNodeGetsItsObject) {
    inPlayer([&] {
        PlayerTopScope* top = host->toplevel();
        GC* gc = player->collector();
        auto* first = new (gc, AllocWithPointers) DisplayNode();
        auto* second = new (gc, AllocWithPointers) DisplayNode();
        RAZ1MovieObject* a = RAZ1MovieObject::createForNode(top, first);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->node(), first);
        EXPECT_EQ(DisplayObject::ofNode(first), a);
        EXPECT_EQ(player->raz1()->pendingMovieNode, nullptr) << "the node is taken once";
        RAZ1MovieObject* b = RAZ1MovieObject::createForNode(top, second);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->node(), second);

        // Constructed by script, a RAZ1Movie makes a node of its own.
        ScriptValue argv[1] = {kUndefinedValue};
        auto* c = static_cast<RAZ1MovieObject*>(valuePointer(top->playerClass(kPlayerRAZ1Movie)->construct(0, argv)));
        ASSERT_NE(c->node(), nullptr);
        EXPECT_NE(c->node(), first);
        EXPECT_NE(c->node(), second);

        // Newest first.
        RAZ1MovieObject* head = player->raz1()->movieObjects->head;
        EXPECT_EQ(head, c);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->nextMovie(), b);
        ASSERT_NE(b->nextMovie(), nullptr);
        EXPECT_EQ(b->nextMovie(), a);
        EXPECT_EQ(a->nextMovie(), nullptr);
    });
}

}  // namespace
}  // namespace tuvo
