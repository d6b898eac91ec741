// The native side of Timer: a TimerObject (the script Timer) drives a
// ScriptTimer of its player's timer list while it runs. The timer holds the
// Timer counted, so that a running Timer lives on without other references;
// stopping cancels the timer, and the list's next sweep deletes it.
#pragma once

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/legacy/PlayerTimer.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class PlayerCodeContext;
class SecurityContext;
class TimerObject;
struct NativeClassEntry;

class ScriptTimer final : public PlayerTimer {
public:
    ScriptTimer(CorePlayer* player, const void* owner, SecurityContext* context, double delayMs, TimerObject* timer);
    ~ScriptTimer() override;
    // Calls the Timer's tick closure (errors are reported, the Timer goes on).
    void fire() override;
    void ownerGone() override;
    TimerObject* timerObject() const { return timer_.get(); }
    void forgetTimerObject() { timer_.clear(); }

private:
    RCMember<TimerObject> timer_;
};

class TimerObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    TimerObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    ~TimerObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    bool running() const { return timer_ != nullptr; }
    void start(MethodEnv* env, double delay, ScriptValue closure);
    void stop();
    // Dispatches "timer" when the Timer has listeners for it.
    void dispatchTimer();
    ScriptValue tickClosure() const { return tickClosure_.word(); }
    // The code that first started the Timer: its ticks run as that code,
    // so that library code they reach acts for it (starts timers, say).
    PlayerCodeContext* starterCodeContext() const { return starterCode_; }
    void timerGone(ScriptTimer* timer) {
        if (timer_ == timer)
            timer_ = nullptr;
    }

private:
    SecurityContext* securityContext_ = nullptr;
    PlayerCodeContext* starterCode_ = nullptr;
    ScriptTimer* timer_ = nullptr;
    ValueMember tickClosure_;
};

class TimerClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit TimerClass(DispatchTable* vt);
};

void nativeClass_TimerClass(NativeClassEntry& e);

ScriptValue native_Timer_get_running(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Timer_stop(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Timer__start(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Timer__timerDispatch(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TimerEvent_updateAfterEvent(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
