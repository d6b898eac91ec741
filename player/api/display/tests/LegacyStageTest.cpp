// The legacy Stage object over the main stage: scale mode and alignment
// round trips, the size, the menu switch (one fscommand per change) and the
// refusal of setters to content without the root movie's rights, the
// full-screen source rectangle and the extents of the platform view.
#include <memory>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/PlatformWindow.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/StageView.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContextTable.h"
#include "player/stage/StageHost.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// Drives the native functions of group 666 by number and checks each result both through the
// matching getter and, where one exists, in the state behind it: the display list's fields, the
// platform trace or the stage host. The tests work inside inPlayer, where a security context scope
// decides whether setters take effect, so a test that expects a change opens one for the root
// movie first. Stage hosts are created by the tests and must be detached from the player before
// they are destroyed.
class LegacyStage : public LegacyPlayer {
protected:
    // The stage's display list (a headless launch without a movie has none).
    void SetUp() override {
        LegacyPlayer::SetUp();
        // A display list that is already there is kept; otherwise an empty one is built on a bare
        // root node. Both objects are allocated on the player's collector, so nothing here deletes
        // them.
        inPlayer([&] {
            if (!player->displayList()) {
                auto* root = new (player->collector(), AllocWithPointers) DisplayNode();
                player->setDisplayList(new (player->collector(), AllocWithPointers) DisplayList(player, root));
            }
        });
    }
    // Looks the function up anew on each call and passes undefined as "this": these functions work
    // on the player's main stage, not on a receiver.
    Raz1Value stage(uint32_t method, std::vector<Raz1Value> argv = {}) {
        Raz1Value f;
        player->raz1()->makeNativeFunction(666, method, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        return player->raz1()->callMethod(f.object(), Raz1Value::undefined(), int32_t(argv.size()), argv.data());
    }
};

TEST_F(LegacyStage, ScaleModeAlignmentSizeAndMenu) {
    SecurityContext* root = host->createMovieSecurityContext("app:/main.swf");
    ASSERT_NE(root, nullptr);
    inPlayer([&] {
        DisplayList* list = player->displayList();
        ASSERT_NE(list, nullptr);
        // Without this scope the setters below would be ignored and their getters would keep
        // answering the defaults.
        SecurityContextScope scope(player, root);
        TargetScope version(player, nullptr, 8);
        EXPECT_EQ(text(stage(1)), "showAll");
        stage(2, {name("exactFit")});
        EXPECT_EQ(text(stage(1)), "exactFit");
        // The scale mode shares viewFlags with other bits, so the mask must be applied before
        // comparing.
        EXPECT_EQ(list->viewFlags & kScaleModeMask, uint32_t(kScaleExactFit));
        // An unknown mode does not leave exactFit in place; it falls back to showAll.
        stage(2, {name("sideways")});
        EXPECT_EQ(text(stage(1)), "showAll");
        // Letters are accepted in lower case and in either order, and read back in upper case with
        // the horizontal one first: "br" gives "RB". In "tlx" the unknown x is dropped, leaving
        // "LT".
        stage(4, {name("br")});
        EXPECT_EQ(text(stage(3)), "RB");
        stage(4, {name("tlx")});
        EXPECT_EQ(text(stage(3)), "LT");
        stage(4, {name("")});
        EXPECT_EQ(text(stage(3)), "");
        EXPECT_EQ(stage(5).numberValue(), list->stageWidth);
        EXPECT_EQ(stage(7).numberValue(), list->stageHeight);
        // Empties the trace, so that the comparison below sees just what the menu calls add.
        static_cast<PlatformPlayer*>(player)->linuxPlatform().takeTrace();
        EXPECT_EQ(stage(9), Raz1Value::fromBool(true));
        stage(10, {Raz1Value::fromBool(false)});
        // The repeated value changes nothing and so must add no second command to the trace.
        stage(10, {Raz1Value::fromBool(false)});
        EXPECT_EQ(stage(9), Raz1Value::fromBool(false));
        EXPECT_EQ(static_cast<PlatformPlayer*>(player)->linuxPlatform().takeTrace(),
                  std::vector<std::string>{"fscommand: showmenu false"});
        // The display state is the stage host's (none so far).
        EXPECT_TRUE(stage(11).isUndefined());
        // The player gets a plain pointer while this local keeps ownership, hence the reset to
        // null at the end of the block.
        auto stageHost = std::make_unique<StageHost>(player, list);
        setMainStageHost(player, stageHost.get());
        EXPECT_EQ(text(stage(11)), "normal");
        player->security().setFullScreenAllowed(false, false);
        stage(12, {name("fullScreen")});
        EXPECT_EQ(text(stage(11)), "normal") << "full screen is not allowed";
        player->security().setFullScreenAllowed(true, false);
        stage(12, {name("fullScreen")});
        EXPECT_EQ(text(stage(11)), "fullScreen");
        stage(12, {name("normal")});
        EXPECT_EQ(text(stage(11)), "normal");
        setMainStageHost(player, nullptr);
    });
}

// A window that keeps its view in an orientation: 300 x 200 points on a
// screen of 2 device pixels per point.
class OrientedWindow final : public PlatformWindow {
public:
    PixelRect viewBounds() override { return {0, 0, 300, 200}; }
    double screenScale() override { return 2; }
    int32_t aspectSetting() override { return aspect; }
    // Starts at 0, no orientation; the test changes it while the window is installed.
    int32_t aspect = 0;
};

TEST_F(LegacyStage, FullScreenSourceAndViewExtents) {
    SecurityContext* root = host->createMovieSecurityContext("app:/main.swf");
    ASSERT_NE(root, nullptr);
    inPlayer([&] {
        DisplayList* list = player->displayList();
        SecurityContextScope scope(player, root);
        TargetScope version(player, nullptr, 8);
        auto rect = [&](double x, double y, double w, double h) {
            Raz1Object* o = player->raz1()->newObject();
            o->setMemberNumber("x", x);
            o->setMemberNumber("y", y);
            o->setMemberNumber("width", w);
            o->setMemberNumber("height", h);
            return Raz1Value::fromObject(o);
        };
        auto member = [&](Raz1Value o, const char* n) {
            Raz1Value v;
            player->raz1()->getMemberByName(o.object(), n, &v, 0, nullptr);
            return v.numberValue();
        };
        EXPECT_TRUE(stage(100).isNull()) << "unset";
        // Fractions are dropped: x 10.7 becomes 10 and the right edge 310; the bottom edge, 20 +
        // 150.9 = 170.9, becomes 170.
        stage(101, {rect(10.7, 20, 300, 150.9)});
        Raz1Value r = stage(100);
        ASSERT_TRUE(r.isObject());
        EXPECT_EQ(member(r, "xMin"), 10);
        EXPECT_EQ(member(r, "xMax"), 310);
        EXPECT_EQ(member(r, "yMin"), 20);
        EXPECT_EQ(member(r, "yMax"), 170);
        // The order is xMin, xMax, yMin, yMax, not x, y, width, height.
        EXPECT_EQ(list->fullScreenSource, (SRECT{10, 310, 20, 170}));
        // Inverted, or missing a member: unset.
        stage(101, {rect(0, 0, -5, 10)});
        EXPECT_TRUE(stage(100).isNull());
        // A valid rectangle goes in first, so the null that follows proves that the incomplete
        // object cleared it rather than that nothing was set.
        stage(101, {rect(1, 2, 3, 4)});
        Raz1Object* partial = player->raz1()->newObject();
        partial->setMemberNumber("x", 1);
        partial->setMemberNumber("width", 5);
        stage(101, {Raz1Value::fromObject(partial)});
        EXPECT_TRUE(stage(100).isNull());
        // Not while in full screen.
        auto stageHost = std::make_unique<StageHost>(player, list);
        setMainStageHost(player, stageHost.get());
        player->security().setFullScreenAllowed(true, false);
        stage(12, {name("fullScreen")});
        // Ignored in full screen: the rectangle stays unset as before. The same call succeeds once
        // the state is normal again, giving edges 1 + 3 = 4 and 2 + 4 = 6.
        stage(101, {rect(1, 2, 3, 4)});
        EXPECT_TRUE(stage(100).isNull());
        stage(12, {name("normal")});
        stage(101, {rect(1, 2, 3, 4)});
        EXPECT_EQ(list->fullScreenSource, (SRECT{1, 4, 2, 6}));

        // The view's extents: none for a window held in no orientation;
        // 600 x 400 device pixels, in stage pixels at a content scale of 2.
        EXPECT_TRUE(stage(102).isUndefined());
        auto w = std::make_unique<OrientedWindow>();
        // Ownership moves to the stage host below, so this plain pointer is kept to change the
        // orientation later; it is valid only while the host holds the window.
        OrientedWindow* window = w.get();
        stageHost->setWindow(std::move(w));
        EXPECT_TRUE(stage(102).isUndefined());
        EXPECT_TRUE(stage(104).isUndefined());
        float scale = list->contentScale;
        // 300 x 200 points times the screen scale of 2 is 600 x 400; divided by this 2 it gives
        // 300 and 200. The old scale is put back at the end.
        list->contentScale = 2;
        window->aspect = 1;  // portrait: the larger extent is the height
        EXPECT_EQ(stage(102).numberValue(), 300);
        EXPECT_EQ(stage(104).numberValue(), 200);
        // The view's bounds stay the same; just the assignment swaps, with method 102 answering
        // the height and 104 the width.
        window->aspect = 2;  // landscape
        EXPECT_EQ(stage(102).numberValue(), 200);
        EXPECT_EQ(stage(104).numberValue(), 300);
        // A value other than 1 or 2 counts as no orientation, like 0.
        window->aspect = 3;
        EXPECT_TRUE(stage(102).isUndefined());
        list->contentScale = scale;
        setMainStageHost(player, nullptr);
    });
}

TEST_F(LegacyStage, SettersNeedTheRootMoviesRights) {
    SecurityContext* root = host->createMovieSecurityContext("app:/main.swf");
    ASSERT_NE(root, nullptr);
    inPlayer([&] {
        // A context for a remote URL, distinct from the root movie's, stands for content that may
        // read the stage but not change it.
        SecurityContext* other = player->security().contexts().contextForUrl(
            ParsedURL("http://elsewhere.example.org/movie.swf", nullptr, ParsedURL::Resolve::No), 8);
        ASSERT_NE(other, nullptr);
        {
            SecurityContextScope scope(player, other);
            stage(2, {name("noScale")});
            stage(4, {name("T")});
            EXPECT_EQ(text(stage(1)), "showAll") << "the getters answer";
            EXPECT_EQ(text(stage(3)), "");
        }
        // Without any running content nothing changes either.
        stage(2, {name("noScale")});
        // The scope above has ended, so this also shows that the refusal does not depend on a
        // foreign context being current.
        EXPECT_EQ(text(stage(1)), "showAll");
        EXPECT_TRUE(stage(6, {player->raz1()->newNumber(1)}).isUndefined());
    });
}

}  // namespace
}  // namespace tuvo
