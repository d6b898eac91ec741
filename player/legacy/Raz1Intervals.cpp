// Legacy intervals (native class 250): setInterval, clearInterval and
// setTimeout of legacy content, as timers of the player's timer list that
// call a function, or a method of an object, with the arguments given.
#include <cmath>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/legacy/PlayerTimer.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

namespace {

enum IntervalMethod : uintptr_t {
    kSetInterval = 0,
    kClearInterval = 1,
    kSetTimeout = 2,
};

// One pending call. It has two forms, told apart by method_: a string names a method of the
// target, while undefined means that the target is itself the function. The arguments are copied
// into a block of the timer's own, because the caller's argument array belongs to the native call
// that creates the timer.
class Raz1IntervalTimer final : public PlayerTimer {
public:
    Raz1IntervalTimer(CorePlayer* player, Raz1Object* target, Raz1Value method, double intervalMs, TimerRepeat repeat,
                      int32_t argc, const Raz1Value* argv, const void* owner, SecurityContext* context)
        : PlayerTimer(repeat, player, owner, context, intervalMs), method_(method), argc_(argc) {
        // The target is held through its reference and resolved anew in checkValid and on each
        // firing; when it no longer resolves, the timer cancels itself.
        target_ = target->targetRef();
        if (argc_ > 0) {
            // Allocated as memory with pointers, so that the collector looks through the block for
            // the values it holds.
            auto* block = static_cast<uint64_t*>(
                player->collector()->alloc(sizeof(uint64_t) * size_t(argc_), AllocWithPointers | AllocZeroed));
            for (int32_t i = 0; i < argc_; ++i) {
                block[i] = kRaz1Undefined;
                raz1StoreValue(block, &block[i], argv[i]);
            }
            args_ = block;
        }
    }
    ~Raz1IntervalTimer() override {
        // Releases the values the constructor stored. Without arguments the loop does not run and
        // args_, still null, is not touched.
        for (int32_t i = 0; i < argc_; ++i)
            raz1Release(Raz1Value::fromWord(args_[i]));
    }

    void checkValid() override {
        if (!target_->resolve(TargetAccess::Skip))
            cancel();
    }

    void fire() override {
        CorePlayer* p = player();
        Raz1Object* target = target_->resolve(TargetAccess::Skip);
        if (!target) {
            cancel();
            return;
        }
        // Up to 16 arguments fit in the local array; a longer list goes to the vector. The call
        // gets this copy, so args_ still holds the original values for the next firing.
        Raz1Value values[16];
        std::vector<Raz1Value> more;
        Raz1Value* argv = values;
        if (argc_ > 16) {
            more.resize(size_t(argc_));
            argv = more.data();
        }
        for (int32_t i = 0; i < argc_; ++i)
            argv[i] = Raz1Value::fromWord(args_[i]);
        Raz1Value result;
        if (method_.isString())
            p->raz1()->callMethodByName(target, method_, argc_, argv, &result);
        else
            p->raz1()->callMethodByName(target, p->raz1()->fixedName(kNameEmpty), argc_, argv, &result);
        p->raz1()->processActionQueues(0);
        // Cleared after both the call and the queued actions, so a value set by either does not
        // outlast this firing.
        p->raz1()->updateAfterEvent = false;
        if (!repeats())
            cancel();
    }

private:
    Raz1Value method_;  // an interned name (kept alive by the string table's users), or undefined
    int32_t argc_;
    uint64_t* args_ = nullptr;
    Raz1TargetRef* target_;
};

}  // namespace

void raz1DispatchIntervals(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    SecurityContext* caller = player->contentContexts().currentContext();
    if (call.methodNumber == kClearInterval) {
        // An undefined id, such as a variable that was never assigned, is ignored before any
        // conversion.
        if (call.argc < 1 || call.args[0].isUndefined())
            return;
        player->raz1()->objectToNumberValue(&call.args[0]);
        double id = player->raz1()->toInteger(call.args[0]);
        PlayerTimerList* list = player->raz1()->timers();
        if (!list->isClearDenied(id, caller))
            list->cancelId(id);
        return;
    }
    if (call.methodNumber != kSetInterval && call.methodNumber != kSetTimeout)
        return;
    Raz1Object* first = call.argc > 0 ? player->raz1()->toObject(call.args[0]) : nullptr;
    bool callable = first && first->isCallable();
    // Two argument layouts are accepted: function, interval, extras; or object, method name,
    // interval, extras. Objects among these are converted in place first, so the checks for
    // undefined below see the converted values.
    if (!callable && call.argc >= 3 && (call.args[0].isObject() || call.args[0].isClip())) {
        player->raz1()->objectToStringValue(&call.args[1]);
        player->raz1()->objectToNumberValue(&call.args[2]);
    } else if (callable && call.argc >= 2) {
        player->raz1()->objectToNumberValue(&call.args[1]);
    }
    // In the function layout this is the interval, in the other the method name; neither may be
    // undefined.
    if (call.argc < 2 || call.args[1].isUndefined())
        return;
    // The argument itself must be an object or clip, even if toObject made an object from a
    // primitive value.
    if (!(call.args[0].isObject() || call.args[0].isClip()) || !first)
        return;
    Raz1Value method = Raz1Value::undefined();
    Raz1Value interval;
    int32_t extra;
    if (callable) {
        interval = call.args[1];
        extra = 2;
    } else {
        if (call.argc < 3 || call.args[2].isUndefined())
            return;
        method = player->raz1()->toInternedString(call.args[1]);
        interval = call.args[2];
        extra = 3;
    }
    double ms = player->raz1()->toInteger(interval);
    if (caller && !SecurityContext::canAccess(caller, first->securityContext(), ViolationReport::Report))
        return;
    // Only callers of version 8 or later leave their context on the timer; for older ones it is
    // null.
    SecurityContext* context = caller && caller->swfVersion() >= 8 ? caller : nullptr;
    TimerRepeat repeat = call.methodNumber == kSetInterval ? TimerRepeat::Repeat : TimerRepeat::Once;
    // The extras start behind the fixed arguments: five arguments in the object layout leave 5 - 3
    // = 2 to pass on.
    auto* timer = new (player->collector(), AllocWithPointers)
        Raz1IntervalTimer(player, first, method, ms, repeat, call.argc - extra, call.args + extra,
                          player->raz1()->currentTarget, context);
    double id;
    // When the list does not accept the timer, it is deleted here and the script gets no id; id is
    // read only after success.
    if (!player->raz1()->timers()->add(timer, &id)) {
        delete timer;
        return;
    }
    call.result = player->raz1()->newNumber(id);
}

}  // namespace tuvo
