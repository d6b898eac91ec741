// The legacy Stage object over the main stage: scale mode and alignment
// round trips, the size, the menu switch (one fscommand per change) and the
// refusal of setters to content without the root movie's rights.
#include <memory>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/StageView.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/security/SecurityContextTable.h"
#include "player/stage/StageHost.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

class LegacyStage : public LegacyPlayer {
protected:
    // The stage's display list (a headless launch without a movie has none).
    void SetUp() override {
        LegacyPlayer::SetUp();
        inPlayer([&] {
            if (!player->displayList()) {
                auto* root = new (player->collector(), AllocWithPointers) DisplayNode();
                player->setDisplayList(new (player->collector(), AllocWithPointers) DisplayList(player, root));
            }
        });
    }
    Raz1Value stage(uint32_t method, std::vector<Raz1Value> argv = {}) {
        Raz1Value f;
        player->makeNativeFunction(666, method, false, &f);
        return player->callMethod(f.object(), Raz1Value::undefined(), int32_t(argv.size()), argv.data());
    }
};

TEST_F(LegacyStage, ScaleModeAlignmentSizeAndMenu) {
    SecurityContext* root = host->createMovieSecurityContext("app:/main.swf");
    ASSERT_NE(root, nullptr);
    inPlayer([&] {
        DisplayList* list = player->displayList();
        ASSERT_NE(list, nullptr);
        SecurityContextScope scope(player, root);
        TargetScope version(player, nullptr, 8);
        EXPECT_EQ(text(stage(1)), "showAll");
        stage(2, {name("exactFit")});
        EXPECT_EQ(text(stage(1)), "exactFit");
        EXPECT_EQ(list->viewFlags & kScaleModeMask, uint32_t(kScaleExactFit));
        stage(2, {name("sideways")});
        EXPECT_EQ(text(stage(1)), "showAll");
        stage(4, {name("br")});
        EXPECT_EQ(text(stage(3)), "RB");
        stage(4, {name("tlx")});
        EXPECT_EQ(text(stage(3)), "LT");
        stage(4, {name("")});
        EXPECT_EQ(text(stage(3)), "");
        EXPECT_EQ(stage(5).numberValue(), list->stageWidth);
        EXPECT_EQ(stage(7).numberValue(), list->stageHeight);
        static_cast<PlatformPlayer*>(player)->takeTrace();
        EXPECT_EQ(stage(9), Raz1Value::fromBool(true));
        stage(10, {Raz1Value::fromBool(false)});
        stage(10, {Raz1Value::fromBool(false)});
        EXPECT_EQ(stage(9), Raz1Value::fromBool(false));
        EXPECT_EQ(static_cast<PlatformPlayer*>(player)->takeTrace(),
                  std::vector<std::string>{"fscommand: showmenu false"});
        // The display state is the stage host's (none so far).
        EXPECT_TRUE(stage(11).isUndefined());
        auto stageHost = std::make_unique<StageHost>(player, list);
        player->setMainStageHost(stageHost.get());
        EXPECT_EQ(text(stage(11)), "normal");
        player->setFullScreenAllowed(false, false);
        stage(12, {name("fullScreen")});
        EXPECT_EQ(text(stage(11)), "normal") << "full screen is not allowed";
        player->setFullScreenAllowed(true, false);
        stage(12, {name("fullScreen")});
        EXPECT_EQ(text(stage(11)), "fullScreen");
        stage(12, {name("normal")});
        EXPECT_EQ(text(stage(11)), "normal");
        player->setMainStageHost(nullptr);
    });
}

TEST_F(LegacyStage, SettersNeedTheRootMoviesRights) {
    SecurityContext* root = host->createMovieSecurityContext("app:/main.swf");
    ASSERT_NE(root, nullptr);
    inPlayer([&] {
        SecurityContext* other = player->securityContexts().contextForUrl(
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
        EXPECT_EQ(text(stage(1)), "showAll");
        EXPECT_TRUE(stage(6, {player->newNumber(1)}).isUndefined());
    });
}

}  // namespace
}  // namespace tuvo
