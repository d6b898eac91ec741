/*
 * Ties the script objects Mutex and Condition to states that several workers can share, and
 * implements their natives plus two operations on memory. A constructor binds a new state to its
 * object and enters the pair in the Toplevel's record table. A channel carries a reference to the
 * state, not the object; on arrival representing looks in the receiver's table and makes an object
 * when none is there. The locking, waiting and notifying natives fetch the state first, raise an
 * error when it is missing, and leave the blocking to the state.
 */
#include "vm/builtins/workers/MutexObject.h"

#include <cmath>
#include <new>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/builtins/workers/ChannelValue.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodFrameEnvironment.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

// ---------------------------------------------------------------------------
// Objects

void* MutexObject::create(void* classObject) {
    // Constructs the object in place, in memory taken from the class's own collector and laid out
    // by the instance traits.
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) MutexObject(it, c->prototype());
}

MutexObject::~MutexObject() {
    // unlock drops one level at a time, so a mutex locked three times needs three rounds before
    // its waiters can have it. When another thread owns the mutex, or the constructor never bound
    // a state, nothing is released.
    if (MutexState* s = state_.get()) {
        while (s->ownedByCurrentThread() && s->unlock()) {
        }
    }
}

MutexObject* MutexObject::representing(Toplevel* toplevel, MutexState* state) {
    // The lookup comes first so that a state arriving twice in one worker gives the same object,
    // and script comparisons of the two hold.
    if (ScriptObject* found = toplevel->findWrapperForRecord(state))
        return static_cast<MutexObject*>(found);
    auto* m = static_cast<MutexObject*>(create(toplevel->builtinClass(kClassMutex)));
    m->bind(state);
    // Without this entry the next arrival of the same state would make a second object.
    toplevel->wrapperForRecord(state, m);
    return m;
}

void* ConditionObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) ConditionObject(it, c->prototype());
}

ConditionObject::~ConditionObject() = default;

bool ConditionObject::gcTrace(GC* gc, size_t cursor) {
    // The Mutex object is collector memory and has to be marked here to stay alive with its
    // condition. state_ needs no marking: it is a counted reference to an object outside the
    // collector.
    gc->markObject(mutex_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

MutexObject* ConditionObject::mutex() {
    // A condition that came through a channel was bound to its state alone. Its Mutex is looked up
    // from the state on first use and then kept, so later calls answer the same object.
    if (!mutex_ && state_.get())
        setMutex(MutexObject::representing(toplevel(), state_.get()->mutex()));
    return mutex_.get();
}

ConditionObject* ConditionObject::representing(Toplevel* toplevel, ConditionState* state) {
    if (ScriptObject* found = toplevel->findWrapperForRecord(state))
        return static_cast<ConditionObject*>(found);
    auto* c = static_cast<ConditionObject*>(create(toplevel->builtinClass(kClassCondition)));
    c->bind(state);
    toplevel->wrapperForRecord(state, c);
    return c;
}

void* MutexClass::createClass(void* classTable) { return constructClassObject<MutexClass>(classTable); }
MutexClass::MutexClass(DispatchTable* vt) : ClassClosure(vt, &MutexObject::create) { createPrototype(); }

void* ConditionClass::createClass(void* classTable) { return constructClassObject<ConditionClass>(classTable); }
ConditionClass::ConditionClass(DispatchTable* vt) : ClassClosure(vt, &ConditionObject::create) { createPrototype(); }

void nativeClass_MutexClass(NativeClassEntry& e) {
    describeNativeClass<MutexClass, MutexObject>(e, &MutexClass::createClass);
}
void nativeClass_ConditionClass(NativeClassEntry& e) {
    describeNativeClass<ConditionClass, ConditionObject>(e, &ConditionClass::createClass);
}

// ---------------------------------------------------------------------------
// Channel values: the receiving worker gets the object that already stands
// for the state there, or a new one.

namespace {

// Holds its own counted reference, so the state outlives the sender's object while the value is
// still queued. toValue runs in the receiver's VM and makes objects there.
class MutexChannelValue final : public ChannelValue {
public:
    explicit MutexChannelValue(MutexState* s) { state_.set(s); }
    ScriptValue toValue(Toplevel* receiver) override {
        return MutexObject::representing(receiver, state_.get())->toValue();
    }

private:
    AtomicRef<MutexState> state_;
};

class ConditionChannelValue final : public ChannelValue {
public:
    explicit ConditionChannelValue(ConditionState* s) { state_.set(s); }
    ScriptValue toValue(Toplevel* receiver) override {
        return ConditionObject::representing(receiver, state_.get())->toValue();
    }

private:
    AtomicRef<ConditionState> state_;
};

}  // namespace

// An object without a state gives null, which the channel queues as undefined.
ChannelValue* mutexChannelValue(MutexObject* mutex) {
    return mutex->state() ? new MutexChannelValue(mutex->state()) : nullptr;
}
ChannelValue* conditionChannelValue(ConditionObject* condition) {
    return condition->state() ? new ConditionChannelValue(condition->state()) : nullptr;
}

// ---------------------------------------------------------------------------
// Natives

namespace {

// Mutex and Condition work only in a VM that runs for a worker.
bool concurrencySupported(MethodEnv* env) { return env->core()->workerRecord() != nullptr; }

// The casts in these two helpers are unchecked: callers must pass a value already known to be of
// that class.
MutexObject* mutexOf(ScriptValue v) { return static_cast<MutexObject*>(objectOf(v)); }
ConditionObject* conditionOf(ScriptValue v) { return static_cast<ConditionObject*>(objectOf(v)); }

// A state of an object whose constructor did not finish (a subclass cannot
// exist: the classes are final) counts as missing: IllegalOperation 1520.
MutexState* mutexStateOf(MethodEnv* env, ScriptValue v) {
    MutexState* s = mutexOf(v)->state();
    if (!s)
        env->toplevel()->throwErrorOf(kClassError, kErrorMutexInitialize);
    return s;
}

ConditionState* conditionStateOf(MethodEnv* env, ScriptValue v) {
    ConditionState* s = conditionOf(v)->state();
    if (!s)
        env->toplevel()->throwErrorOf(kClassError, kErrorConditionInitialize);
    return s;
}

}  // namespace

ScriptValue native_Mutex_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!concurrencySupported(env))
        env->toplevel()->throwErrorOf(kClassError, kErrorMutexInitialize);
    MutexObject* m = mutexOf(argv[0]);
    // The state has to be bound before the next line, which uses it as the table's key. With the
    // entry made, this mutex coming back through a channel is found as this very object.
    m->bind(MutexState::create());
    env->toplevel()->wrapperForRecord(m->state(), m);
    return kUndefinedValue;
}

ScriptValue native_Mutex_get_isSupported(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(concurrencySupported(env));
}

ScriptValue native_Mutex_lock(MethodEnv* env, int32_t, ScriptValue* argv) {
    mutexStateOf(env, argv[0])->lock(env->toplevel());
    return kUndefinedValue;
}

ScriptValue native_Mutex_tryLock(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(mutexStateOf(env, argv[0])->tryLock(env->toplevel()));
}

ScriptValue native_Mutex_unlock(MethodEnv* env, int32_t, ScriptValue* argv) {
    // unlock refuses when the calling thread is not the owner, which covers both a free mutex and
    // one held by another thread.
    if (!mutexStateOf(env, argv[0])->unlock())
        env->toplevel()->raiseIllegalOperationError(kErrorUnlockWithoutLock);
    return kUndefinedValue;
}

ScriptValue native_Condition_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    Toplevel* toplevel = env->toplevel();
    if (!concurrencySupported(env))
        toplevel->throwErrorOf(kClassError, kErrorConditionInitialize);
    // Tested before the mutex is used, because mutexStateOf reads through the pointer without a
    // null test.
    if (isNull(argv[1]))
        toplevel->raiseArgumentErrorNamed(kErrorNullParameter, "mutex");
    ConditionObject* c = conditionOf(argv[0]);
    MutexObject* m = mutexOf(argv[1]);
    // Keeps the caller's own object, so the mutex getter answers it without a lookup. The
    // condition's state refers to the mutex's state, which is what other workers share.
    c->setMutex(m);
    c->bind(ConditionState::create(mutexStateOf(env, argv[1])));
    toplevel->wrapperForRecord(c->state(), c);
    return kUndefinedValue;
}

ScriptValue native_Condition_get_isSupported(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(concurrencySupported(env));
}

ScriptValue native_Condition_get_mutex(MethodEnv*, int32_t, ScriptValue* argv) {
    MutexObject* m = conditionOf(argv[0])->mutex();
    return m ? m->toValue() : kNullObject;
}

ScriptValue native_Condition_notify(MethodEnv* env, int32_t, ScriptValue* argv) {
    ConditionState* s = conditionStateOf(env, argv[0]);
    // The notifier must own the mutex. It still owns it after the signal, so the woken thread
    // cannot take the mutex back before the notifier has unlocked it fully.
    if (!s->mutex()->ownedByCurrentThread())
        env->toplevel()->raiseIllegalOperationError(kErrorConditionNotifyNotOwner);
    s->queue().signal();
    return kUndefinedValue;
}

ScriptValue native_Condition_notifyAll(MethodEnv* env, int32_t, ScriptValue* argv) {
    ConditionState* s = conditionStateOf(env, argv[0]);
    if (!s->mutex()->ownedByCurrentThread())
        env->toplevel()->raiseIllegalOperationError(kErrorConditionNotifyAllNotOwner);
    s->queue().broadcast();
    return kUndefinedValue;
}

ScriptValue native_Condition_wait(MethodEnv* env, int32_t, ScriptValue* argv) {
    Toplevel* toplevel = env->toplevel();
    ConditionState* s = conditionStateOf(env, argv[0]);
    double timeout = numberOf(argv[1]);
    // -1 means no limit and passes; -0.5 or -2 raises. NaN passes too, since it compares false
    // with 0, and is dealt with below.
    if (timeout < 0 && timeout != -1)
        toplevel->raiseArgumentError(kErrorConditionTimeout, toplevel->text(argv[1]));
    if (!s->mutex()->ownedByCurrentThread())
        toplevel->raiseIllegalOperationError(kErrorConditionWaitNotOwner);
    int64_t milliseconds = -1;
    if (timeout != -1) {
        // Whole milliseconds, rounded up; NaN waits not at all.
        double rounded = std::isnan(timeout) ? 0 : std::ceil(timeout);
        // 1.2 becomes 2, so a wait is not cut short by rounding. 3000000000 and infinity become
        // 2147483647, which also keeps the conversion to an integer within range.
        milliseconds = rounded >= 2147483647.0 ? 2147483647 : int64_t(rounded);
    }
    return boolToValue(s->wait(milliseconds, toplevel));
}

// ---------------------------------------------------------------------------
// The memory intrinsics

namespace {

// The domain memory of the innermost script (not library) method running.
ScriptDomainEnv* callerDomainEnv(MethodEnv* env) {
    // Walks from the innermost frame outwards, skipping frames without an environment and those of
    // builtin code, such as a native's own. The first script frame decides, even when it has no
    // domain: the walk does not go on to its callers.
    for (FrameLink* link = env->core()->frameTop(); link; link = link->previous()) {
        FrameEnvironment* frame = link->environment();
        if (!frame || frame->isBuiltin())
            continue;
        AbcEnvironment* abc = static_cast<MethodFrameEnvironment*>(frame)->env()->abcEnv();
        return abc ? abc->domainEnv() : nullptr;
    }
    return nullptr;
}

}  // namespace

ScriptValue native_global_casi32(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t address = env->core()->valueToInt32(argv[1]);
    int32_t expected = env->core()->valueToInt32(argv[2]);
    int32_t replacement = env->core()->valueToInt32(argv[3]);
    ScriptDomainEnv* denv = callerDomainEnv(env);
    uint8_t* base = denv ? denv->memoryBase() : nullptr;
    int64_t size = denv ? denv->memorySize() : 0;
    // The word must lie wholly inside the memory and on a 4-byte boundary. With size 16, address
    // 12 is the last one accepted; 13 fails the alignment test and 16 the range test. Having no
    // domain memory raises the same error.
    if (!base || address < 0 || address % 4 || size < 4 || int64_t(address) > size - 4)
        env->toplevel()->raiseRangeError(kErrorInvalidRange);
    // The exchange overwrites seen with the word's content when it fails, so either way the result
    // is what the word held before. With expected 5 and replacement 9, a word of 5 becomes 9 and 5
    // is returned; a word of 7 stays and 7 is returned.
    int32_t seen = expected;
    auto* word = reinterpret_cast<int32_t*>(base + address);
    // The strong form (false) does not fail spuriously, so a result equal to expected means the
    // replacement was stored.
    if (__atomic_compare_exchange_n(word, &seen, replacement, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
        return intToValue(expected);
    return intToValue(seen);
}

ScriptValue native_global_mfence(MethodEnv*, int32_t, ScriptValue*) {
    // A full fence: it orders this thread's memory accesses before and after it, and touches no
    // memory of its own.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    return kUndefinedValue;
}

}  // namespace tuvo
