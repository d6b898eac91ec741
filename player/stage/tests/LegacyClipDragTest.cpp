// Dragging a legacy clip with the pointer through the clip natives: the
// clip keeps its offset from the pointer, stops at the edge of its bounds
// and comes back without a jump, lock-centre puts its registration point on
// the pointer, and _droptarget names the named clip beneath it (slash
// syntax; a clip placed without a name has the player's), empty over
// nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/api/display/LegacyClipProperties.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/StageView.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/legacy/WideString.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/Timeline.h"
#include "player/stage/StageHost.h"
#include "player/stage/tests/LegacyTestStage.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// A 10-pixel clip "c" at 10,10; a 30-pixel clip "goal" at 100,0 holding a
// named 10-pixel clip "inner" at its corner; a 30-pixel clip placed
// without a name at 100,100.
const char kMovie[] = "movie width=200 height=200 version=6\n"
                      "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 10 V 10 H 0 Z\"\nend\n"
                      "sprite Piece\n  frame\n    place Box depth=1\nend\n"
                      "sprite Goal\n  frame\n    place Box depth=1 scale=3\n    place Piece depth=2 name=inner\nend\n"
                      "place Goal depth=1 name=goal x=100 y=0\n"
                      "place Goal depth=2 x=100 y=100\n"
                      "place Piece depth=3 name=c x=10 y=10\n";

class LegacyClipDrag : public ::testing::Test {
protected:
    void SetUp() override {
        p.useLegacyContext(6);
        p.load(test::compileDescription(kMovie));
        view.open(p);
        player = view.player;
        list = view.list;
        stage = view.host;
        clipNode = p.root()->node->childNamed("c");
        ASSERT_NE(clipNode, nullptr);
    }
    void TearDown() override { view.close(p); }
    Raz1Value clip() {
        Raz1Object* o = static_cast<Timeline*>(clipNode->timeline)->raz1Object();
        return Raz1Value::fromClip(o->targetRef());
    }
    void call(uint32_t method, std::vector<double> argv = {}) {
        p.enter([&] {
            TargetScope running(player, p.root(), 6);
            std::vector<Raz1Value> args;
            for (double a : argv)
                args.push_back(player->raz1()->newNumber(a));
            Raz1Value f;
            player->raz1()->makeNativeFunction(900, method, Raz1PlayerState::NativeFunctionKind::Plain, &f);
            player->raz1()->callMethod(f.object(), clip(), int32_t(args.size()), args.data());
        });
    }
    void move(double x, double y) {
        p.enter([&] { stage->mouseMove(x, y, PointerMove::Always); });
    }
    // Where the clip is, in pixels.
    std::string at() {
        return std::to_string(clipNode->matrix.tx / 20) + "," + std::to_string(clipNode->matrix.ty / 20);
    }
    std::string dropTarget() {
        std::string out = "<none>";
        p.enter([&] {
            TargetScope running(player, p.root(), 6);
            Raz1Object* o = static_cast<Timeline*>(clipNode->timeline)->raz1Object();
            Raz1Value v;
            ASSERT_TRUE(getPropertyByIndex(player, o, 14, &v));
            ASSERT_TRUE(v.isString());
            OwnedCString text(v.string()->toUtf8Copy());
            out = text.get();
        });
        return out;
    }

    MoviePlayer p;
    CorePlayer* player = nullptr;
    DisplayList* list = nullptr;
    StageHost* stage = nullptr;
    test::LegacyTestStage view;
    DisplayNode* clipNode = nullptr;
};

TEST_F(LegacyClipDrag, AConstrainedDragStopsAtItsEdgeAndComesBackWithoutAJump) {
    EXPECT_EQ(dropTarget(), "") << "never dragged";
    move(12, 12);
    // Bounds given right to left and bottom to top: 0..50 across, 0..40 down.
    call(20, {0, 50, 40, 0, 0});
    EXPECT_EQ(stage->draggedNode(), clipNode);
    EXPECT_TRUE(clipNode->flags & DisplayNode::kScriptControlled);
    std::vector<std::string> seen;
    for (auto [x, y] : std::vector<std::pair<double, double>>{{32, 12}, {92, 12}, {42, 12}, {42, 58}}) {
        move(x, y);
        seen.push_back(at());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"30,10", "50,10", "40,10", "40,40"}));
    call(21);
    EXPECT_EQ(stage->draggedNode(), nullptr);
    move(5, 5);
    EXPECT_EQ(at(), "40,40") << "a stopped drag moves nothing";
    // A second stop does nothing.
    call(21);
}

TEST_F(LegacyClipDrag, LockCentreAndTheDropTarget) {
    move(50, 50);
    call(20, {1});
    EXPECT_EQ(at(), "50,50");
    // Over the goal's own box: the goal; over its inner clip: that clip.
    move(120, 20);
    EXPECT_EQ(at(), "120,20");
    EXPECT_EQ(dropTarget(), "/goal");
    move(105, 5);
    EXPECT_EQ(dropTarget(), "/goal/inner");
    // The clip placed without a name has the one the player gave it; over
    // nothing the target is empty.
    move(120, 120);
    EXPECT_EQ(dropTarget(), "/instance1");
    move(180, 60);
    EXPECT_EQ(dropTarget(), "");
    // The drop target stays what it was when the drag stopped.
    move(115, 15);
    call(21);
    move(180, 180);
    EXPECT_EQ(dropTarget(), "/goal");
    // An undefined second argument leaves the drag unconstrained.
    p.enter([&] {
        TargetScope running(player, p.root(), 6);
        std::vector<Raz1Value> args{Raz1Value::fromBool(false), Raz1Value::undefined(), player->raz1()->newNumber(0)};
        Raz1Value f;
        player->raz1()->makeNativeFunction(900, 20, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        player->raz1()->callMethod(f.object(), clip(), 3, args.data());
    });
    move(190, 190);
    EXPECT_EQ(at(), "125,25");
}

}  // namespace
}  // namespace tuvo
