/*
 * Runs script timers on the player's timer list and delivers their events. Starting a TimerObject
 * builds a ScriptTimer that points back at it and adds it to the list; each firing then calls the
 * closure stored at the start, while a separate native dispatches the "timer" event. The two
 * objects refer to each other, so whichever goes first must clear the other's pointer. Errors
 * thrown by script are caught and reported here, so they do not unwind into the timer list.
 */
#include "player/api/utils/TimerObject.h"

#include <new>
#include <optional>

#include "PlayerClassNumbers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/PlayerTimer.h"
#include "player/legacy/Raz1PlayerState.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/FrameLink.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

PlayerVMCore* playerCoreOf(ScriptObject* o) { return static_cast<PlayerVMCore*>(o->toplevel()->core()); }

// Calls a public method of a script object by name; script errors are
// reported as uncaught errors and the call answers undefined.
ScriptValue callReportingErrors(ScriptObject* receiver, const char* method, int32_t argc, ScriptValue* args) {
    PlayerVMCore* core = playerCoreOf(receiver);
    Toplevel* toplevel = receiver->toplevel();
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        Multiname name(core->publicNamespaces(), core->internStringLatin1(method));
        // argv has room for the receiver and three arguments, and argc goes on to callProperty as
        // given, so callers must keep argc at 3 or less. The receiver is not counted: with one
        // argument argc is 1 and argv holds two values.
        ScriptValue argv[4] = {objectToValue(receiver)};
        for (int32_t i = 0; i < argc && i < 3; ++i)
            argv[i + 1] = args[i];
        return callProperty(toplevel, objectToValue(receiver), name, argc, argv);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
    }
    return kUndefinedValue;
}

}  // namespace

// ---------------------------------------------------------------------------
// ScriptTimer

ScriptTimer::ScriptTimer(CorePlayer* player, const void* owner, SecurityContext* context, double delayMs,
                         TimerObject* timer)
    : PlayerTimer(TimerRepeat::Repeat, player, owner, context, delayMs) {
    timer_.set(this, timer);
}

// Reports back only while the link stands: after forgetTimerObject timer_ is null and the Timer is
// left alone. timerGone compares pointers, so a stopped timer that is deleted after a restart does
// not clear its successor.
ScriptTimer::~ScriptTimer() {
    if (TimerObject* t = timer_.get())
        t->timerGone(this);
}

void ScriptTimer::fire() {
    TimerObject* t = timer_.get();
    if (!t)
        return;
    // A closure that is null or undefined makes the firing do nothing; the timer itself stays in
    // the list.
    ScriptValue closure = t->tickClosure();
    if (!isObjectValue(closure))
        return;
    PlayerVMCore* core = playerCoreOf(t);
    // Declared outside the try block so that the starter's frame stays linked during the call and
    // also while an error is reported. It is left empty when no starter code was recorded.
    std::optional<ScopedFrameLink> starter;
    if (PlayerCodeContext* code = t->starterCodeContext())
        starter.emplace(core, static_cast<CodeContext*>(code));
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        callFunctionNoArgsWithJitter(static_cast<ScriptObject*>(valuePointer(closure)));
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
    }
}

void ScriptTimer::ownerGone() {
    // A package function "clearArrayEntry" of zarvel.utils would be asked
    // first; the library defines none, so the cancellation alone acts.
}

// ---------------------------------------------------------------------------
// TimerObject

void* TimerObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) TimerObject(it, c->prototype());
}

TimerObject::~TimerObject() {
    if (timer_) {
        // The link must be cut before the cancel: the ScriptTimer can outlive this object until it
        // is deleted, and its destructor would otherwise call timerGone on freed memory.
        timer_->forgetTimerObject();
        timer_->cancel();
        timer_ = nullptr;
    }
}

// The raw pointers are marked by hand, so a new collected field needs its own line here. The base
// class gets the cursor and decides the result.
bool TimerObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(securityContext_);
    gc->markObject(starterCode_);
    gc->markObject(timer_);
    gc->markValue(tickClosure_.word());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void TimerObject::start(MethodEnv* env, double delay, ScriptValue closure) {
    // Starting a running Timer changes nothing, neither its delay nor its closure.
    if (timer_)
        return;
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    SwfMovie* owner = scope->callerRootObject();
    // Context and starter code are taken together and kept over later starts, whoever calls them;
    // the owner movie and the closure are taken anew each time.
    if (!securityContext_) {
        writeBarrier(gcOf(this), this, &securityContext_, scope->callerSecurityContext());
        writeBarrier(gcOf(this), this, &starterCode_,
                     PlayerCodeContext::fromCodeContext(playerCoreOf(this)->currentCodeContext()));
    }
    tickClosure_.set(this, closure);
    CorePlayer* player = playerCoreOf(this)->player();
    auto* timer = new (player->collector(), AllocWithPointers)
        ScriptTimer(player, owner, securityContext_, delay, this);
    // add needs somewhere to put the id, but it is not kept: stopping goes through the pointer.
    double id;
    if (!player->raz1()->timers()->add(timer, &id)) {
        timer->forgetTimerObject();
        delete timer;
        return;
    }
    // Set only after the list has accepted the timer, so running() stays false when add fails.
    writeBarrier(gcOf(this), this, &timer_, timer);
}

void TimerObject::stop() {
    if (!timer_)
        return;
    // running() turns false at once, though the cancelled ScriptTimer may still exist. A start
    // right after this makes a new one.
    timer_->cancel();
    timer_ = nullptr;
}

void TimerObject::dispatchTimer() {
    PlayerVMCore* core = playerCoreOf(this);
    ScriptValue type = stringToValue(playerString(core, kPlayerStrTimer));
    // Asking first saves building an event that nobody listens for.
    if (!booleanOf(callReportingErrors(this, "hasEventListener", 1, &type)))
        return;
    {
        PlayerVMCore::ScriptRunScope run(core);
        CatchFrame frame(core);
        try {
            auto* scope = static_cast<PlayerTopScope*>(toplevel());
            // Slot 0 is the receiver's place, undefined here because the event does not exist yet;
            // argc 1 counts the type alone.
            ScriptValue argv[2] = {kUndefinedValue, type};
            ScriptValue event = scope->playerClass(kPlayerTimerEvent)->construct(1, argv);
            Multiname name(core->publicNamespaces(), core->internStringLatin1("dispatchEvent"));
            ScriptValue call[2] = {objectToValue(this), event};
            tuvo::callProperty(toplevel(), objectToValue(this), name, 1, call);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            core->reportScriptError(frame.exception());
        }
    }
    // Cleared after a failed dispatch too, so a listener's request does not carry over to a later
    // event. The early return above leaves the flag as it was.
    core->player()->raz1()->updateAfterEvent = false;
}

// ---------------------------------------------------------------------------
// TimerClass and the natives

void* TimerClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) TimerClass(t);
}

TimerClass::TimerClass(DispatchTable* vt) : ClassClosure(vt, &TimerObject::create) { createPrototype(); }

void nativeClass_TimerClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&TimerClass::createClass);
    // Size and slot offset are the same number, so slots begin right behind the native object,
    // which must stay below 65536 bytes to fit the field.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(TimerClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(TimerObject));
}

ScriptValue native_Timer_get_running(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(static_cast<TimerObject*>(valuePointer(argv[0]))->running());
}

ScriptValue native_Timer_stop(MethodEnv*, int32_t, ScriptValue* argv) {
    static_cast<TimerObject*>(valuePointer(argv[0]))->stop();
    return kUndefinedValue;
}

ScriptValue native_Timer__start(MethodEnv* env, int32_t, ScriptValue* argv) {
    // argv[0] is the receiver, so the delay is argv[1] and the closure argv[2].
    static_cast<TimerObject*>(valuePointer(argv[0]))->start(env, env->core()->valueToNumber(argv[1]), argv[2]);
    return kUndefinedValue;
}

ScriptValue native_Timer__timerDispatch(MethodEnv*, int32_t, ScriptValue* argv) {
    static_cast<TimerObject*>(valuePointer(argv[0]))->dispatchTimer();
    return kUndefinedValue;
}

ScriptValue native_TimerEvent_updateAfterEvent(MethodEnv* env, int32_t, ScriptValue*) {
    static_cast<PlayerVMCore*>(env->core())->player()->raz1()->updateAfterEvent = true;
    return kUndefinedValue;
}

}  // namespace tuvo
