// A thrown script value on its way to a catch frame, and the C++ exception
// that carries it there (see CatchFrame.h for the protocol).
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class StackTrace;
class VMCore;

class ScriptException : public GCTraceableObject {
public:
    static constexpr uint32_t kUncatchable = 0x1;       // no script handler may catch it
    static constexpr uint32_t kShownToDebugger = 0x2;
    static constexpr uint32_t kNoTelemetry = 0x4;

    static ScriptException* create(VMCore* core, ScriptValue value);
    bool gcTrace(GC* gc, size_t cursor) override;

    ScriptValue value() const { return value_.word(); }
    StackTrace* stackTrace() const { return stackTrace_; }
    uint32_t flags = 0;

private:
    ScriptException() = default;

    ValueMember value_;
    GCMember<StackTrace> stackTrace_;
};

class CatchFrame;

// The C++ exception that carries a ScriptException to its CatchFrame.
struct ScriptThrow {
    CatchFrame* frame;
};

}  // namespace tuvo
