// The catch frames that script exceptions are thrown to.
//
// A thrown script value travels in a ScriptException to the innermost
// CatchFrame. The transport is a C++ exception (ScriptThrow) that only the
// owner of that frame catches; unwinding runs every destructor on the way.
// The owner's pattern:
//
//     CatchFrame frame(core);
//     try {
//         ... code that may throw ...
//     } catch (ScriptThrow& thrown) {
//         frame.beginCatch(thrown);   // first: restores the core's state
//         ScriptException* e = frame.exception();
//         ... handle, or core->throwException(e) to pass it on ...
//     }
//
// A frame that is left normally (or unwound by a heap abort) unlinks itself
// in its destructor.
#pragma once

#include <cstdint>

#include "vm/core/ScriptException.h"
#include "vm/gc/GC.h"

namespace tuvo {

class CallStackEntry;
class FrameLink;
class VMCore;

enum CatchAction : int32_t {
    kCatchAll = 0,
    kCatchAllNative = 1,
    kCatchReportsUncaught = 2,
    kCatchTransparent = 3,
    kCatchByHandlers = 4,
};

class CatchFrame {
public:
    explicit CatchFrame(VMCore* core);
    ~CatchFrame();
    CatchFrame(const CatchFrame&) = delete;
    CatchFrame& operator=(const CatchFrame&) = delete;

    // The normal exit (the destructor calls it too). Nothing happens when
    // the frame was never entered or already left.
    void leave();
    // First thing an owner does with a caught throw: the frame is left, the
    // core's call stack, frame chain and scratch mark are restored, and the
    // core's afterCatch runs. A throw aimed at another frame is a broken
    // protocol and stops the process.
    void beginCatch(const ScriptThrow& thrown);
    [[noreturn]] void throwTo(ScriptException* exception);

    ScriptException* exception() const;
    VMCore* core() const { return core_; }
    CatchFrame* previous() const { return previous_; }

    int32_t catchAction = kCatchByHandlers;

private:
    void restoreScratch();

    VMCore* core_;
    CatchFrame* previous_;
    FrameLink* savedFrameLink_;
    ScratchMark savedScratch_;
    CallStackEntry* savedCallStack_;
    bool linked_;
};

}  // namespace tuvo
