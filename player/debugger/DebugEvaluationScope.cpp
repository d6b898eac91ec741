#include "player/debugger/DebugEvaluationScope.h"

#include "player/core/CorePlayer.h"
#include "player/debugger/PlayerDebuggerAgent.h"

namespace tuvo {

DebugEvaluationScope::DebugEvaluationScope(PlayerVMCore* core, PlayerDebuggerAgent* agent, int32_t timeoutMs)
    : core_(core), player_(core ? core->player() : nullptr), agent_(agent) {
    if (agent_) {
        inEvaluation_ = agent_->inEvaluation();
        agent_->setInEvaluation(true);
    }
    if (!core_)
        return;
    if (player_) {
        stuckDisabled_ = player_->scriptStuckDisabled();
        dialogDisabled_ = player_->scriptStuckDialogDisabled();
        timeoutMs_ = player_->scriptTimeout();
        player_->setScriptStuckDisabled(false);
        player_->setScriptTimeoutUncapped(timeoutMs);
        player_->setScriptStuckDialogDisabled(true);
        timeoutMs = player_->scriptTimeout();
    }
    timer_ = core_->beginNestedScriptTimer(timeoutMs > 0 ? timeoutMs : 1);
}

DebugEvaluationScope::~DebugEvaluationScope() {
    if (agent_)
        agent_->setInEvaluation(inEvaluation_);
    if (!core_)
        return;
    core_->endNestedScriptTimer(timer_);
    if (player_) {
        player_->setScriptStuckDisabled(stuckDisabled_);
        player_->setScriptTimeoutUncapped(timeoutMs_);
        player_->setScriptStuckDialogDisabled(dialogDisabled_);
    }
}

}  // namespace tuvo
