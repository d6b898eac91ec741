/*
 * Links messages into a singly linked list under one lock and delivers them one at a time on the
 * player's thread. post appends and, when the list was empty, asks the platform for a pass;
 * service and process then take messages from the head, look the target up by id and deliver
 * inside a player entry. The processing_ flag marks a pass under way and is touched under the
 * lock. When both locks are needed, the registry's is taken before the queue's.
 */
#include "player/core/AsyncMessageQueue.h"

#include <mutex>

#include "platform/linux/shell/PlatformCriticalSection.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerEntry.h"

namespace tuvo {

AsyncMessageQueue::AsyncMessageQueue(CorePlayer& player)
    : player_(player), lock_(std::make_unique<PlatformCriticalSection>()) {}

AsyncMessageQueue::~AsyncMessageQueue() { clear(); }

uint32_t AsyncMessageQueue::serviceBudget() const {
    // A third of the frame period while playing; without a frame period to
    // keep, a long but finite pass.
    if (!player_.frameSettings().isPlaying())
        return kIdleServiceBudgetMs;
    // A period of 40 ms gives 13.2, returned as 13. The negated comparison below also sends a NaN
    // to 1, which a plain "budget < 1" would let through to the cast.
    double budget = player_.frameSettings().periodMs() * 0.33;
    if (!(budget >= 1))
        return 1;
    return budget > kIdleServiceBudgetMs ? kIdleServiceBudgetMs : uint32_t(budget);
}

bool AsyncMessageQueue::append(AsyncMessage* message) {
    TMutex hold(*lock_);
    // discard passes in messages cut from an older list, so a stale link must not survive here.
    message->next_ = nullptr;
    bool wasEmpty = !head_;
    if (tail_)
        tail_->next_ = message;
    else
        head_ = message;
    tail_ = message;
    return wasEmpty;
}

void AsyncMessageQueue::post(AsyncMessage* message) {
    // Read before the message is queued: once the lock is dropped the
    // player's thread may deliver and delete it.
    uint32_t targetId = message->targetId();
    // A message behind others adds no request of its own; the pass that empties the queue takes it
    // too.
    if (!append(message))
        return;
    if (networkRegistry().findById(targetId))
        player_.platform().scheduleAsyncService(player_, serviceBudget());
}

void AsyncMessageQueue::process(uint32_t budgetMs) {
    double start = player_.platform().currentTimeMs();
    double elapsed = 0;
    for (bool first = true;; first = false) {
        AsyncMessage* message;
        {
            std::lock_guard<std::recursive_mutex> registry(networkRegistry().lock());
            TMutex hold(*lock_);
            // Tested on the first round alone, since later rounds find the flag this same pass has
            // set.
            if (first && processing_)
                return;  // a pass is running further up the stack
            processing_ = true;
            if (!head_) {
                processing_ = false;
                return;
            }
            // elapsed is still 0 on the first round, so even a budget of 0 delivers one message
            // before the pass gives way.
            if (elapsed > double(budgetMs)) {
                if (networkRegistry().firstOfPlayer(&player_))
                    player_.platform().scheduleAsyncService(player_, serviceBudget());
                processing_ = false;
                return;
            }
            message = head_;
            head_ = message->next_;
            if (!head_)
                tail_ = nullptr;
        }
        // Delivered outside both locks: a delivery may post new messages. A
        // player due for shutdown is left for the shell's next entry to
        // delete.
        if (needsAbortShutdown(&player_)) {
            delete message;
            TMutex hold(*lock_);
            processing_ = false;
            return;
        }
        bool delivered = false;
        bool entered = enterPlayer(&player_, [&] {
            if (NetworkASyncObject* target = networkRegistry().findById(message->targetId()))
                message->deliver(target);
            delivered = true;
        });
        delete message;
        // Without an entry the message was dropped undelivered, and the pass stops here, leaving
        // the rest queued.
        if (!entered && !delivered) {
            TMutex hold(*lock_);
            processing_ = false;
            return;
        }
        elapsed = player_.platform().currentTimeMs() - start;
    }
}

void AsyncMessageQueue::service(uint32_t budgetMs) {
    if (player_.playDepth() > 0)
        return;
    process(budgetMs);
}

void AsyncMessageQueue::clear() {
    AsyncMessage* m;
    {
        // The list is detached under the lock and deleted after it, so message destructors run
        // without holding it.
        TMutex hold(*lock_);
        m = head_;
        head_ = tail_ = nullptr;
        processing_ = false;
    }
    while (m) {
        AsyncMessage* next = m->next_;
        delete m;
        m = next;
    }
}

void AsyncMessageQueue::discard() {
    AsyncMessage* m;
    {
        TMutex hold(*lock_);
        processing_ = true;
        m = head_;
        head_ = tail_ = nullptr;
    }
    while (m) {
        // Read before append, which resets next_ and would end this walk early.
        AsyncMessage* next = m->next_;
        NetworkASyncObject* target = networkRegistry().findById(m->targetId());
        if (target && target->owner() != &player_ && !target->isDone())
            append(m);
        else
            delete m;
        m = next;
    }
    TMutex hold(*lock_);
    processing_ = false;
}

uint32_t AsyncMessageQueue::queued() {
    TMutex hold(*lock_);
    uint32_t n = 0;
    for (AsyncMessage* m = head_; m; m = m->next_)
        ++n;
    return n;
}

}  // namespace tuvo
