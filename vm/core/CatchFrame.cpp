#include "vm/core/CatchFrame.h"

#include "vm/core/CallStackEntry.h"
#include "vm/core/FrameLink.h"
#include "vm/core/VMCore.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

CatchFrame::CatchFrame(VMCore* core) : core_(core), previous_(core->catchFrame_), linked_(true) {
    if (!previous_)
        core->firstCatchFrameEntered();
    core->catchFrame_ = this;
    savedCallStack_ = core->callStack_;
    catchAction = kCatchByHandlers;
    savedScratch_.gc = core->gc();
    savedScratch_.top = core->gc()->scratchTop();
    savedFrameLink_ = core->chain_.top;
}

CatchFrame::~CatchFrame() {
    leave();
}

void CatchFrame::restoreScratch() {
    GC* gc = core_->gc();
    if (gc->scratchSegment() || savedScratch_.top)
        gc->popScratch(savedScratch_);
}

void CatchFrame::leave() {
    if (!linked_)
        return;
    linked_ = false;
    core_->catchFrame_ = previous_;
    restoreScratch();
    core_->chain_.top = savedFrameLink_;
}

void CatchFrame::beginCatch(const ScriptThrow& thrown) {
    // Only the innermost frame is ever thrown to; another frame catching the
    // throw means an owner let it pass without its own frame.
    if (thrown.frame != this || !linked_)
        __builtin_trap();
    linked_ = false;
    core_->catchFrame_ = previous_;
    core_->callStack_ = savedCallStack_;
    core_->chain_.top = savedFrameLink_;
    restoreScratch();
    // A heap abort that happened while this throw unwound (in a destructor
    // on the way) goes on to its frame now.
    EnterFrame::raisePendingAbort();
    core_->afterCatch(catchAction);
}

void CatchFrame::throwTo(ScriptException* exception) {
    core_->exception_ = exception;
    throw ScriptThrow{this};
}

ScriptException* CatchFrame::exception() const {
    return core_->currentException();
}

}  // namespace tuvo
