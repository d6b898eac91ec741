// The native object of EventDispatcher. The dispatcher's state (the target
// events name, and its listeners by type) lives here rather than in script
// slots: a native subclass (TimerObject) lays its own fields out after this
// object, where slots of a script base would otherwise lie.
#pragma once

#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

struct NativeClassEntry;

class EventDispatcherObject : public ScriptObject {
public:
    static void* create(void* classObject);
    EventDispatcherObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    ScriptValue target() const { return target_.word(); }
    void setTarget(ScriptValue v) { target_.set(this, v); }
    ScriptValue listeners() const { return listeners_.word(); }
    void setListeners(ScriptValue v) { listeners_.set(this, v); }

private:
    ValueMember target_;
    ValueMember listeners_;
};

class EventDispatcherClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit EventDispatcherClass(DispatchTable* vt);
};

void nativeClass_EventDispatcherClass(NativeClassEntry& e);

ScriptValue native_EventDispatcher_get_m_target(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_EventDispatcher_set_m_target(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_EventDispatcher_get_m_listeners(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_EventDispatcher_set_m_listeners(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
