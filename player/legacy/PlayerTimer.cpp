/*
 * Works out when timers are due and fires them in passes over one list. add numbers a timer,
 * stamps it with the current pass and enters it in the id table and in the keep_ array that the
 * passes walk. service checks cancellation, phase, validity and the clock, moves the due time on
 * and then fires. Cancelling only sets a flag; a later sweep deletes the timer, and cancelOwner
 * holds its sweep back during a pass so that the walk's indices stay valid.
 */
#include "player/legacy/PlayerTimer.h"
#include "player/core/PlatformFactory.h"

#include <cmath>
#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/SecurityContext.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

namespace {

// Whole milliseconds: service floors the due time as well, so a timer due at 33.3 fires once the
// clock shows 33.
double nowOf(CorePlayer* player) { return std::floor(player->platform().currentTimeMs()); }

}  // namespace

// ---------------------------------------------------------------------------
// PlayerTimer

PlayerTimer::PlayerTimer(TimerRepeat repeat, CorePlayer* player, const void* owner, SecurityContext* context,
                         double intervalMs)
    : interval_(intervalMs),
      player_(player),
      owner_(reinterpret_cast<uintptr_t>(owner) ^ kOwnerMask),
      repeat_(repeat),
      securityContext_(context) {
    // For each of the next 32 ticks of 1/60 s: whether the timer would fire
    // in it.
    double e = effectiveInterval();
    // b is the time left to the next firing. For 40 ms it goes 23.3, 6.7, -10, so slot 2 is marked
    // and b restarts at 30; slots 4 and 7 follow.
    double b = e;
    for (int i = 0; i < 32; ++i) {
        b -= kTickMs;
        if (b <= 0) {
            tickPattern_[i] = 1;
            b += e;
        }
    }
    computeDue();
}

PlayerTimer::~PlayerTimer() = default;

double PlayerTimer::effectiveInterval() const {
    if (player_->raz1()->timerLimit && interval_ < kTickMs)
        return kTickMs;
    return interval_;
}

// The answer changes with the frame rate. At a 41.7 ms frame period a 40 ms timer is fast and a 50
// ms one is not.
bool PlayerTimer::isFast() const { return player_->frameSettings().periodMs() > effectiveInterval(); }

double PlayerTimer::nextDue() const {
    if (isFast())
        return quantizedDue_;
    return lastDue_ + (player_->raz1()->timerLimit ? effectiveInterval() : interval_);
}

void PlayerTimer::computeDue() {
    double now = nowOf(player_);
    if (!scheduled_) {
        lastDue_ = now;
    } else {
        double c = nextDue();
        // The base moves to the due time and not to now, so small delays do not add up.
        lastDue_ = c;
        double f = effectiveInterval();
        // A timer that fell behind (or was set ahead) by more than two
        // intervals takes its phase up again near the present instead of
        // firing for every interval missed.
        if (f > 0 && (now > c + 2 * f || now < c - 2 * f)) {
            // With c = 100, f = 10 and now = 135, g is -5 and lastDue_ becomes 140, still on the
            // old phase.
            double g = std::fmod(c - now, f);
            lastDue_ = now + g + (g < 0 ? f : 0);
        }
    }
    if (isFast()) {
        double frameDue = player_->frameSettings().nextFrameDueMs();
        // Due times become tick numbers, 0.06 ticks to the millisecond. For a 40 ms timer last due
        // at 100, t is 6, slot 7 is marked, and the timer is due at tick 7, 116.7 ms. If the next
        // frame is due at 120, also tick 7, the timer waits for that frame.
        int64_t t = int64_t((lastDue_ + 1) * 0.06);
        int64_t frameTick = int64_t(frameDue * 0.06);
        int64_t k = 1;
        for (; k <= 32; ++k)
            if (tickPattern_[(t + k) & 31])
                break;
        int64_t tick = t + k;
        if (tick == frameTick) {
            quantizedDue_ = frameDue;
            dueOnFrame_ = true;
        } else {
            quantizedDue_ = double(tick) * kTickMs;
            dueOnFrame_ = false;
        }
    }
    scheduled_ = true;
}

void PlayerTimer::service(PlayerTimerList* list, TimerPhase phase) {
    if (cancelled_)
        return;
    if (phase == TimerPhase::Tick && !isFast())
        return;
    checkValid();
    // checkValid may just have cancelled the timer.
    if (cancelled_)
        return;
    if (nowOf(player_) < std::floor(nextDue()))
        return;
    if (passStamp_ == list->passCount()) {
        // Added during this pass: newer content waits for the next pass;
        // older content lets a 0 ms timer fire at once.
        if (player_->runningSwfVersion() > 12 || interval_ != 0)
            return;
    }
    // The due time moves on before the callback runs. repeat_ is not consulted here, so a timer
    // that fires once stays listed until something cancels it.
    computeDue();
    fire();
}

// ---------------------------------------------------------------------------
// PlayerTimerList

PlayerTimerList::PlayerTimerList(CorePlayer* player) : player_(player) {}

PlayerTimerList::~PlayerTimerList() = default;

PlayerTimer* PlayerTimerList::find(double id) const {
    uintptr_t value;
    // Numbering starts at 1, so smaller ids find nothing. A fraction is cut off: 3.7 finds timer
    // 3.
    if (id < 1 || !table_.lookup(uintptr_t(id), &value))
        return nullptr;
    return reinterpret_cast<PlayerTimer*>(value);
}

bool PlayerTimerList::add(PlayerTimer* timer, double* id) {
    *id = 0;
    timer->passStamp_ = passCount_;
    if (find(nextId_))
        return false;
    if (keepCount_ == keepCapacity_) {
        uint32_t capacity = keepCapacity_ ? keepCapacity_ * 2 : 16;
        auto* block = static_cast<void**>(gcOf(this)->alloc(sizeof(void*) * capacity, AllocWithPointers | AllocZeroed));
        if (keepCount_)
            std::memcpy(block, keep_, sizeof(void*) * keepCount_);
        writeBarrier(gcOf(this), this, &keep_, block);
        keepCapacity_ = capacity;
    }
    if (!table_.insert(uintptr_t(nextId_), reinterpret_cast<uintptr_t>(timer)))
        return false;
    keep_[keepCount_++] = timer;
    barrier_detail::barrierAt(&keep_[keepCount_ - 1], gcOf(this));
    timer->id_ = nextId_;
    *id = nextId_;
    nextId_ += 1;
    // The fast count belongs to one frame period. After a change, 0 makes serviceFast count
    // afresh.
    if (countedFramePeriod_ != player_->frameSettings().periodMs())
        countedFramePeriod_ = 0;
    if (timer->isFast())
        ++fastCount_;
    return true;
}

void PlayerTimerList::recountFast() {
    fastCount_ = 0;
    for (uint32_t i = 0; i < keepCount_; ++i) {
        auto* t = static_cast<PlayerTimer*>(keep_[i]);
        if (!t->cancelled_ && t->isFast())
            ++fastCount_;
    }
    countedFramePeriod_ = player_->frameSettings().periodMs();
}

void PlayerTimerList::serviceAll() {
    // A callback that leads back into the frame loop must not start a second walk.
    if (reentryGuard_)
        return;
    ++passCount_;
    reentryGuard_ = true;
    bool wasInPass = inPass_;
    inPass_ = true;
    player_->raz1()->timersRunning = true;
    // Timers added by a callback are appended and, stamped with this pass,
    // wait for the next one.
    for (uint32_t i = 0; i < keepCount_; ++i)
        static_cast<PlayerTimer*>(keep_[i])->service(this, TimerPhase::Frame);
    inPass_ = wasInPass;
    sweep();
    reentryGuard_ = false;
    player_->raz1()->timersRunning = false;
}

void PlayerTimerList::serviceFast() {
    if (reentryGuard_)
        return;
    if (player_->frameSettings().periodMs() != countedFramePeriod_)
        recountFast();
    if (fastCount_ <= 0)
        return;
    reentryGuard_ = true;
    bool wasInPass = inPass_;
    inPass_ = true;
    player_->raz1()->timersRunning = true;
    for (uint32_t i = 0; i < keepCount_; ++i)
        static_cast<PlayerTimer*>(keep_[i])->service(this, TimerPhase::Tick);
    // The number rises after the walk here but before it in serviceAll. A timer added since the
    // last pass therefore still carries the current number during this tick pass.
    ++passCount_;
    inPass_ = wasInPass;
    reentryGuard_ = false;
    player_->raz1()->timersRunning = false;
}

void PlayerTimerList::sweep() {
    uint32_t j = 0;
    for (uint32_t i = 0; i < keepCount_; ++i) {
        auto* t = static_cast<PlayerTimer*>(keep_[i]);
        if (!t->cancelled_) {
            // Survivors move down in their old order, which is also the order of firing.
            keep_[j++] = t;
            continue;
        }
        // The table entry goes before the timer is deleted, so find cannot return a dead pointer.
        table_.remove(uintptr_t(t->id_));
        if (t->isFast() && fastCount_ > 0)
            --fastCount_;
        delete t;
    }
    for (uint32_t k = j; k < keepCount_; ++k)
        keep_[k] = nullptr;
    keepCount_ = j;
}

void PlayerTimerList::cancelOwner(const void* owner) {
    for (uint32_t i = 0; i < keepCount_; ++i) {
        auto* t = static_cast<PlayerTimer*>(keep_[i]);
        if (!t->cancelled_ && t->owner() == owner) {
            t->ownerGone();
            t->cancel();
        }
    }
    // Sweeping in a pass would shift entries under the loop; serviceAll sweeps once its own walk
    // is over.
    if (!inPass_)
        sweep();
}

void PlayerTimerList::clear() {
    for (uint32_t i = 0; i < keepCount_; ++i)
        static_cast<PlayerTimer*>(keep_[i])->cancel();
    sweep();
    fastCount_ = 0;
}

bool PlayerTimerList::isClearDenied(double id, SecurityContext* caller) {
    PlayerTimer* t = find(id);
    // False also covers an unknown id, a cancelled timer and one without a context, so it does not
    // prove that the timer exists.
    return t && !t->cancelled_ && t->securityContext_ &&
           !SecurityContext::canAccess(caller, t->securityContext_, ViolationReport::Report);
}

bool PlayerTimerList::cancelId(double id) {
    PlayerTimer* t = find(id);
    // A cancelled timer stays in the table until the sweep, so cancelling it again reports false.
    if (!t || t->cancelled_)
        return false;
    t->cancel();
    return true;
}

}  // namespace tuvo
