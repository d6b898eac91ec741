// The legacy Mouse object hides and shows the pointer and answers whether
// it was visible before: the stage's pointer, shared with the script Mouse,
// or the player's own record without a stage.
#include <memory>

#include "player/core/StageAccess.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/stage/StageHost.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

class LegacyMouse : public LegacyPlayer {
protected:
    int32_t mouse(uint32_t method) {
        Raz1Value f;
        player->raz1()->makeNativeFunction(5, method, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        Raz1Value r = player->raz1()->callMethod(f.object(), Raz1Value::undefined(), 0, nullptr);
        return r.isUndefined() ? -1 : r.integerValue();
    }
    // Hide twice, show twice: the answers.
    std::vector<int32_t> hideTwiceShowTwice() { return {mouse(1), mouse(1), mouse(0), mouse(0)}; }
};

TEST_F(LegacyMouse, HideAndShowAnswerThePreviousVisibility) {
    inPlayer([&] {
        ASSERT_EQ(player->mainStage(), nullptr);
        EXPECT_EQ(hideTwiceShowTwice(), (std::vector<int32_t>{1, 0, 0, 1}));
        EXPECT_EQ(mouse(2), -1);
        auto host = std::make_unique<StageHost>(player, player->displayList());
        setMainStageHost(player, host.get());
        EXPECT_EQ(mouse(1), 1);
        EXPECT_TRUE(host->cursorHidden());
        EXPECT_EQ(mouse(0), 0);
        EXPECT_FALSE(host->cursorHidden());
        // The script Mouse and the legacy one share the stage's pointer.
        host->setCursorHidden(true);
        EXPECT_EQ(mouse(0), 0);
        EXPECT_EQ(hideTwiceShowTwice(), (std::vector<int32_t>{1, 0, 0, 1}));
        setMainStageHost(player, nullptr);
    });
}

}  // namespace
}  // namespace tuvo
