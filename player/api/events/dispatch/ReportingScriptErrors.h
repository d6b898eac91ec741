// Runs a native step that may run script (a listener call, building an
// event) inside its own catch frame: an error is reported as an uncaught
// error of the content and the caller goes on.
#pragma once

#include <utility>

#include "player/core/PlayerVMCore.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"

namespace tuvo {

template <class Step>
void runReportingScriptErrors(PlayerVMCore* core, Step&& step) {
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        step();
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
    }
}

// The same step whose error is dropped (the uncaught-error listeners: their
// errors start no report).
template <class Step>
void runDroppingScriptErrors(PlayerVMCore* core, Step&& step) {
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        step();
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
    }
}

}  // namespace tuvo
