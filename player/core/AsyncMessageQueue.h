// The player's queue of asynchronous messages: work other threads (a
// socket's, a loader's, a worker's) hand back to the player's thread for an
// object of the network registry. Any thread may post; the messages are
// delivered on the player's thread, inside a player entry, in the order
// they were posted, within a budget of milliseconds per pass. The first
// message posted to an empty queue asks the platform for a pass
// (PlatformFactory::scheduleAsyncService); the frame loop runs one every
// tick.
#pragma once

#include <cstdint>
#include <memory>

namespace tuvo {

class CorePlayer;
class NetworkASyncObject;
class PlatformCriticalSection;

// A message that comes back to the player's thread for an asynchronous
// object (by its id in the network registry). Deleted after delivery, or
// without it when its target is gone.
class AsyncMessage {
public:
    explicit AsyncMessage(uint32_t targetId) : targetId_(targetId) {}
    virtual ~AsyncMessage() = default;
    virtual void deliver(NetworkASyncObject* target) = 0;
    uint32_t targetId() const { return targetId_; }
    // Stamped by the object that posts the message.
    void setTargetId(uint32_t id) { targetId_ = id; }

private:
    friend class AsyncMessageQueue;
    AsyncMessage* next_ = nullptr;
    uint32_t targetId_;
};

class AsyncMessageQueue {
public:
    // The budget of a pass while the player is not playing.
    static constexpr uint32_t kIdleServiceBudgetMs = 3600000;

    explicit AsyncMessageQueue(CorePlayer& player);
    // Deletes what is still queued, undelivered.
    ~AsyncMessageQueue();
    AsyncMessageQueue(const AsyncMessageQueue&) = delete;
    AsyncMessageQueue& operator=(const AsyncMessageQueue&) = delete;

    // Queues the message (the queue owns it from here). Any thread.
    void post(AsyncMessage* message);
    // Delivers queued messages until the queue is empty or budgetMs passed
    // (then asks for another pass while the player has network objects).
    // A pass that starts while one runs further up the stack does nothing.
    void process(uint32_t budgetMs);
    // The platform's service entry: nothing while the frame loop runs (it
    // processes the queue itself).
    void service(uint32_t budgetMs);
    // Deletes every queued message undelivered.
    void clear();
    // At shutdown of the player's network objects: keeps messages whose
    // object moved to another player and is not done, deletes the rest.
    void discard();
    // How many messages wait. Any thread.
    uint32_t queued();
    // The budget of a pass: the frame period x 0.33 while playing (at
    // least 1), kIdleServiceBudgetMs otherwise.
    uint32_t serviceBudget() const;

private:
    // Appends under the lock; true when the queue was empty.
    bool append(AsyncMessage* message);

    CorePlayer& player_;
    std::unique_ptr<PlatformCriticalSection> lock_;
    AsyncMessage* head_ = nullptr;
    AsyncMessage* tail_ = nullptr;
    // A pass runs (or discard is under way): a nested pass returns at once.
    bool processing_ = false;
};

}  // namespace tuvo
