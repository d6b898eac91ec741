// The stage window query of legacy content: false only for a live calling
// clip whose stage's window has a platform view.
#include <gtest/gtest.h>

#include <memory>

#include "player/core/CorePlayer.h"
#include "player/core/PlatformWindow.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/moviemodel/Timeline.h"
#include "player/stage/StageHost.h"

namespace tuvo {
namespace {

class ViewWindow final : public PlatformWindow {
public:
    // Null until a test sets it, so the window starts out without a platform view.
    void* platformView() override { return view; }
    void* view = nullptr;
};

class LegacyStageWindow : public testing::LaunchedHost {
protected:
    void SetUp() override {
        testing::LaunchedHost::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so this check keeps
        // the code below from using a host that did not launch.
        if (HasFatalFailure())
            return;
        player = host->player();
        enterPlayer(player, [&] {
            auto* root = new (player->collector(), AllocWithPointers) DisplayNode();
            stage = new StageHost(player, new (player->collector(), AllocWithPointers) DisplayList(player, root));
            clip = new (player->collector(), AllocWithPointers) Timeline(player);
            clip->node = root;
            strayClip = new (player->collector(), AllocWithPointers) Timeline(player);
            // This node is separate from the tree under root, which is what leaves the clip
            // without a stage.
            strayClip->node = new (player->collector(), AllocWithPointers) DisplayNode();
        });
        saved = player->mainStageHost();
        setMainStageHost(player, stage);
        auto w = std::make_unique<ViewWindow>();
        window = w.get();
        // The stage takes ownership here; window is a borrowed pointer, not to be used once
        // another window is set.
        stage->setWindow(std::move(w));
    }
    void TearDown() override {
        // Still null when SetUp stopped early, and then there is no main stage to put back.
        if (stage) {
            // The saved stage goes back first, so the player's main stage is not left pointing at
            // the deleted one.
            setMainStageHost(player, saved);
            enterPlayer(player, [&] { delete stage; });
        }
        testing::LaunchedHost::TearDown();
    }
    // The query as run for the calling clip (null: outside any clip):
    // 0 for undefined, 1 for false, 2 for anything else.
    int query(const Timeline* calling) {
        // Starts at 2, a result no test expects, so a call that never ran cannot pass for
        // undefined or false.
        int out = 2;
        enterPlayer(player, [&] {
            // Must stay alive across callMethod, since it sets the clip the native sees as its
            // caller.
            TargetScope scope(player, calling, 8);
            Raz1Value f;
            player->raz1()->makeNativeFunction(1999, 0, Raz1PlayerState::NativeFunctionKind::Plain, &f);
            Raz1Value r = player->raz1()->callMethod(f.object(), Raz1Value::undefined(), 0, nullptr);
            out = r.isUndefined() ? 0 : (r.isBoolean() && !r.booleanValue()) ? 1 : 2;
        });
        return out;
    }

    CorePlayer* player = nullptr;
    StageHost* stage = nullptr;
    StageHost* saved = nullptr;
    ViewWindow* window = nullptr;
    Timeline* clip = nullptr;
    Timeline* strayClip = nullptr;
    // Only its address is used, as a non-null view pointer; the number is never read.
    int view = 0;
};

TEST_F(LegacyStageWindow, FalseOnlyWhenTheClipsStageWindowHasAView) {
    EXPECT_EQ(query(clip), 0) << "a window without a view";
    window->view = &view;
    EXPECT_EQ(query(clip), 1);
    EXPECT_EQ(query(nullptr), 0) << "no calling clip";
    EXPECT_EQ(query(strayClip), 0) << "a clip on no stage";
    clip->destroyed = true;
    EXPECT_EQ(query(clip), 0) << "a clip that is gone";
    // Cleared again so that the last check depends on the missing window alone.
    clip->destroyed = false;
    stage->setWindow(nullptr);
    EXPECT_EQ(query(clip), 0) << "the null window";
}

}  // namespace
}  // namespace tuvo
