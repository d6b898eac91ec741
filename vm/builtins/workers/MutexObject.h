// The script halves' native side of zarvel.concurrent Mutex and Condition:
// each object holds a counted reference to its shared state, so the same
// mutex can stand in several workers (one object per worker, found through
// the Toplevel's native-record table).
#pragma once

#include "vm/builtins/AtomicRefObject.h"
#include "vm/builtins/workers/ConditionState.h"
#include "vm/builtins/workers/MutexState.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

struct NativeClassEntry;

class MutexObject : public ScriptObject {
public:
    static void* create(void* classObject);
    using ScriptObject::ScriptObject;
    // Gives the mutex back when the object dies while its thread owns it.
    ~MutexObject() override;

    MutexState* state() const { return state_.get(); }
    void bind(MutexState* state) { state_.set(state); }
    // The object standing for state in toplevel, made when there is none.
    static MutexObject* representing(Toplevel* toplevel, MutexState* state);

private:
    AtomicRef<MutexState> state_;
};

class ConditionObject : public ScriptObject {
public:
    static void* create(void* classObject);
    using ScriptObject::ScriptObject;
    ~ConditionObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    ConditionState* state() const { return state_.get(); }
    void bind(ConditionState* state) { state_.set(state); }
    // The Mutex of the condition in this worker (made on first use when the
    // condition arrived from another worker).
    MutexObject* mutex();
    void setMutex(MutexObject* m) { mutex_.set(this, m); }
    static ConditionObject* representing(Toplevel* toplevel, ConditionState* state);

private:
    RCMember<MutexObject> mutex_;
    AtomicRef<ConditionState> state_;
};

class MutexClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit MutexClass(DispatchTable* vt);
};

class ConditionClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ConditionClass(DispatchTable* vt);
};

void nativeClass_MutexClass(NativeClassEntry& e);
void nativeClass_ConditionClass(NativeClassEntry& e);

// Channel values of the two kinds (used by makeChannelValue).
class ChannelValue;
ChannelValue* mutexChannelValue(MutexObject* mutex);
ChannelValue* conditionChannelValue(ConditionObject* condition);

}  // namespace tuvo
