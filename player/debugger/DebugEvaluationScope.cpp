/*
 * Swaps in the debugger's evaluation settings on construction and puts the saved ones back on
 * destruction. Either the core or the agent may be null, and the part that belongs to it is then
 * left out at both ends.
 */
#include "player/debugger/DebugEvaluationScope.h"

#include "player/core/CorePlayer.h"
#include "player/debugger/PlayerDebuggerAgent.h"

namespace tuvo {

DebugEvaluationScope::DebugEvaluationScope(PlayerVMCore* core, PlayerDebuggerAgent* agent, int32_t timeoutMs)
    : core_(core), player_(core ? core->player() : nullptr), agent_(agent) {
    if (agent_) {
        // The old value is saved, not assumed false, so an inner scope that ends leaves the outer
        // one still evaluating.
        inEvaluation_ = agent_->inEvaluation();
        agent_->setInEvaluation(true);
    }
    if (!core_)
        return;
    if (player_) {
        stuckDisabled_ = player_->scriptTimeout().stuckDisabled();
        dialogDisabled_ = player_->scriptTimeout().stuckDialogDisabled();
        timeoutMs_ = player_->scriptTimeout().limitMs();
        player_->scriptTimeout().setStuckDisabled(false);
        player_->scriptTimeout().setLimitUncapped(timeoutMs);
        player_->scriptTimeout().setStuckDialogDisabled(true);
        // Read back so that the timer counts the limit the player's settings now hold, which may
        // differ from the argument.
        timeoutMs = player_->scriptTimeout().limitMs();
    }
    // A limit of 0 or less becomes 1 ms.
    timer_ = core_->beginNestedScriptTimer(timeoutMs > 0 ? timeoutMs : 1);
}

DebugEvaluationScope::~DebugEvaluationScope() {
    if (agent_)
        agent_->setInEvaluation(inEvaluation_);
    if (!core_)
        return;
    core_->endNestedScriptTimer(timer_);
    if (player_) {
        player_->scriptTimeout().setStuckDisabled(stuckDisabled_);
        player_->scriptTimeout().setLimitUncapped(timeoutMs_);
        player_->scriptTimeout().setStuckDialogDisabled(dialogDisabled_);
    }
}

}  // namespace tuvo
