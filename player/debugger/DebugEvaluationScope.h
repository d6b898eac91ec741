// Script the debugger runs while the script is stopped (reading through a
// getter, writing through a setter, calling a function) runs under its own
// time limit: for the scope the player's stuck-script switch is off (the
// limit applies whatever it said), its script time limit is the given one
// and no one is to be asked before the script is interrupted; a fresh
// script timer counts the limit; the agent knows it is evaluating (faults
// then ask for no stop). Everything is put back when the scope ends,
// however it ends (a timed-out getter leaves by an exception).
#pragma once

#include <cstdint>

#include "player/core/PlayerVMCore.h"

namespace tuvo {

class CorePlayer;
class PlayerDebuggerAgent;

class DebugEvaluationScope {
public:
    DebugEvaluationScope(PlayerVMCore* core, PlayerDebuggerAgent* agent, int32_t timeoutMs);
    ~DebugEvaluationScope();
    DebugEvaluationScope(const DebugEvaluationScope&) = delete;
    DebugEvaluationScope& operator=(const DebugEvaluationScope&) = delete;

private:
    PlayerVMCore* core_;
    CorePlayer* player_;
    PlayerDebuggerAgent* agent_;
    bool inEvaluation_ = false;
    bool stuckDisabled_ = false;
    bool dialogDisabled_ = false;
    int32_t timeoutMs_ = 0;
    PlayerVMCore::ScriptTimerState timer_{};
};

}  // namespace tuvo
