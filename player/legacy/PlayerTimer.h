// The player's timers: every timed callback of the player (the script Timer
// and the interval functions built on it, the legacy intervals, native
// users) is a PlayerTimer in the player's one PlayerTimerList, which numbers
// them, decides when each is due on the player's clock and fires it from
// the frame loop (serviceAll, once per frame) and its per-tick work
// (serviceFast, for timers faster than the frame rate).
//
// Ids come from a counter and are never reused; live timers sit in a table
// by id until the sweep after they were cancelled deletes them.
#pragma once

#include <cstdint>

#include "player/base/ChainedHashTable.h"
#include "vm/gc/GC.h"

namespace tuvo {

class CorePlayer;
class PlayerTimerList;
class SecurityContext;

// When a timer is serviced: every frame, or every tick (fast timers only).
enum class TimerPhase { Frame = 0, Tick = 1 };

// Whether a timer fires again after firing.
enum class TimerRepeat { Once = 0, Repeat = 1 };

class PlayerTimer : public GCFinalizedObject {
public:
    // 1000 / 60: the tick of the pattern and the shortest frame period.
    static constexpr double kTickMs = 16.666666666666668;

    PlayerTimer(TimerRepeat repeat, CorePlayer* player, const void* owner, SecurityContext* context,
                double intervalMs);
    ~PlayerTimer() override;

    virtual void fire() = 0;
    // Cancels the timer when what it calls is gone.
    virtual void checkValid() {}
    // Finishes a firing that a debugger session held back.
    virtual void completeDeferred() {}
    // The content that created the timer is being unloaded.
    virtual void ownerGone() {}

    // Recomputes the base of the next due time after a construction or a
    // firing (catching up and re-phasing as needed).
    void computeDue();
    // Milliseconds of the player's clock.
    double nextDue() const;
    void service(PlayerTimerList* list, TimerPhase phase);

    double interval() const { return interval_; }
    double effectiveInterval() const;
    // Faster than the frame rate: serviced every tick, due on the tick
    // pattern.
    bool isFast() const;
    bool cancelled() const { return cancelled_; }
    void cancel() { cancelled_ = true; }
    bool repeats() const { return repeat_ == TimerRepeat::Repeat; }
    CorePlayer* player() const { return player_; }
    const void* owner() const { return reinterpret_cast<const void*>(owner_ ^ kOwnerMask); }
    SecurityContext* securityContext() const { return securityContext_; }
    double lastDue() const { return lastDue_; }
    bool dueOnFrame() const { return dueOnFrame_; }

private:
    friend class PlayerTimerList;
    // The owner word is kept with its top bit inverted, so that the
    // collector does not take it for a reference.
    static constexpr uintptr_t kOwnerMask = uintptr_t(1) << 63;

    double interval_;
    CorePlayer* player_;
    uintptr_t owner_;
    double lastDue_ = 0;
    bool cancelled_ = false;
    TimerRepeat repeat_;
    SecurityContext* securityContext_;
    uint32_t passStamp_ = 0;
    uint8_t tickPattern_[32] = {};
    double quantizedDue_ = 0;
    bool dueOnFrame_ = false;
    bool scheduled_ = false;
    double id_ = 0;
};

class PlayerTimerList : public GCFinalizedObject {
public:
    explicit PlayerTimerList(CorePlayer* player);
    ~PlayerTimerList() override;

    // Numbers and enters the timer; false (id 0) when it could not be added.
    bool add(PlayerTimer* timer, double* id);
    // The frame pass (phase Frame), then the sweep.
    void serviceAll();
    // The tick pass (phase Tick), only while fast timers exist.
    void serviceFast();
    // Deletes the cancelled timers.
    void sweep();
    // Cancels every timer of an owner (ownerGone first), sweeping unless a
    // pass runs.
    void cancelOwner(const void* owner);
    // Removes every timer.
    void clear();
    // A clear request the calling content may not make: the timer exists,
    // is not cancelled, has a security context, and the caller may not
    // reach it.
    bool isClearDenied(double id, SecurityContext* caller);
    bool cancelId(double id);
    PlayerTimer* find(double id) const;

    CorePlayer* player() const { return player_; }
    uint32_t passCount() const { return passCount_; }
    int32_t fastCount() const { return fastCount_; }
    uint32_t liveCount() const { return table_.count(); }
    bool inPass() const { return inPass_; }

private:
    void recountFast();
    void forEachTimer(void (*fn)(PlayerTimer*, void*), void* user);

    CorePlayer* player_;
    ChainedHashTable table_{127};  // id -> timer (the timers also sit in keep_)
    void** keep_ = nullptr;        // a collected block holding every listed timer
    uint32_t keepCapacity_ = 0;
    uint32_t keepCount_ = 0;
    double nextId_ = 1;
    int32_t fastCount_ = 0;
    double countedFramePeriod_ = 0;
    uint32_t passCount_ = 0;
    bool inPass_ = false;
    bool reentryGuard_ = false;
};

}  // namespace tuvo
