// The native half of MovieClip: a display object whose node drives a
// timeline. It keeps the clip's frame scripts (a table from frame index,
// 0-based, to function) and a goto that a running frame script asked for,
// applied once the script has returned.
#pragma once

#include <cstdint>

#include "player/api/display/DisplayObject.h"

namespace tuvo {

class MovieClipObject : public DisplayObject {
public:
    static void* create(void* classObject);
    MovieClipObject(DispatchTable* vt, ScriptObject* proto) : DisplayObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    // Stores fn as the script of a frame (a value that is no object clears
    // it); the table is made on first use.
    void setFrameScript(MethodEnv* env, int32_t frame, ScriptValue fn);
    bool hasFrameScriptAt(int32_t frame) override;
    void runFrameScript(int32_t frame) override;
    void applyPendingGoto() override;

    bool inFrameScript() const { return inFrameScript_; }
    // A goto asked for while a frame script runs (frame index, 0-based).
    void deferGoto(int32_t frame, bool play) {
        pendingFrame_ = frame;
        pendingPlay_ = play;
    }

private:
    ScriptValue frameScript(int32_t frame);

    // A plain script object: frame index -> function.
    ValueMember frameScripts_;
    int32_t pendingFrame_ = -1;
    bool pendingPlay_ = false;
    bool inFrameScript_ = false;
};

class MovieClipClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit MovieClipClass(DispatchTable* vt);
};

void nativeClass_MovieClipClass(NativeClassEntry& e);

ScriptValue native_MovieClip_addFrameScript(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
