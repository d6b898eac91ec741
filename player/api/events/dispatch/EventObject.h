// The native half of Event: what dispatch reads and writes. The type is an
// interned string, so types compare by identity; target and current target
// are counted references; the three control flags start clear and a
// dispatch never clears them (an event already dispatched is cloned before
// it is dispatched again).
#pragma once

#include <cstdint>

#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class String;
struct NativeClassEntry;

enum class EventPhase : uint32_t { Capturing = 1, AtTarget = 2, Bubbling = 3 };

class EventObject : public ScriptObject {
public:
    static void* create(void* classObject);
    EventObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    String* type() const;
    void setType(String* interned) { type_.set(this, stringToValue(interned)); }
    ScriptValue target() const { return target_.word(); }
    ScriptValue currentTarget() const { return currentTarget_.word(); }
    void setTarget(ScriptObject* o) { target_.set(this, o ? objectToValue(o) : kNullObject); }
    void setCurrentTarget(ScriptObject* o) { currentTarget_.set(this, o ? objectToValue(o) : kNullObject); }
    bool hasTarget() const { return isObjectValue(target_.word()); }

    EventPhase phase = EventPhase::AtTarget;
    bool bubbles = false;
    bool cancelable = false;
    bool stopPropagation = false;
    bool stopImmediatePropagation = false;
    bool defaultPrevented = false;

    bool stopped() const { return stopPropagation || stopImmediatePropagation; }

private:
    ValueMember type_;
    ValueMember target_;
    ValueMember currentTarget_;
};

class EventClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit EventClass(DispatchTable* vt);
};

void nativeClass_EventClass(NativeClassEntry& e);

ScriptValue native_Event_ctor(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Event_get_type(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Event_get_bubbles(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Event_get_cancelable(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Event_get_target(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Event_get_currentTarget(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Event_get_eventPhase(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Event_stopPropagation(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Event_stopImmediatePropagation(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Event_preventDefault(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Event_isDefaultPrevented(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
