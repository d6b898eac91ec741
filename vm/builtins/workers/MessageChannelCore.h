// The shared record of a message channel: values travel in one direction,
// from the sending worker to the receiving one, through a FIFO queue of
// ChannelValues guarded by the monitor of the channel's wait queue. Senders
// may wait for room (a queue limit) or for the receiver to take everything
// (limit 0); receivers may wait for a value. Both ends' script objects
// register a listener to hear of arrivals and state changes (they post
// events to their own worker; nothing here runs script of another worker).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "vm/builtins/AtomicRefObject.h"
#include "vm/builtins/workers/WaitQueue.h"
#include "vm/core/ScriptValue.h"

namespace tuvo {

class ChannelValue;
class Toplevel;

enum ChannelState : int32_t { kChannelOpen = 0, kChannelClosing = 1, kChannelClosed = 2 };

// Told of a channel's events, on the thread that caused them, with the
// channel's monitor held: it may only post work to its own worker.
class ChannelListener {
public:
    virtual void channelStateChanged(int32_t state) = 0;
    virtual void channelMessageArrived() = 0;

protected:
    ~ChannelListener() = default;
};

class MessageChannelCore final : public AtomicRefObject {
public:
    static MessageChannelCore* create(int32_t senderId, int32_t receiverId) {
        return new MessageChannelCore(senderId, receiverId);
    }

    int32_t senderId() const { return senderId_; }
    int32_t receiverId() const { return receiverId_; }

    // Converts value in the sender's VM and queues it. A positive limit
    // first waits until fewer than limit values are queued; limit 0 waits
    // afterwards until the receiver has taken every queued value; a
    // negative limit never waits. False when the channel was not open (or
    // stopped being open while waiting) or the wait was interrupted;
    // nothing is queued then unless the limit was 0. The conversion's
    // script error reaches the caller before anything is queued.
    bool send(Toplevel* sender, ScriptValue value, int32_t limit);
    // The oldest value in the receiver's VM. Without block, undefined when
    // none is queued; with block, waits until a value arrives, the channel
    // closes or the receiving worker is interrupted (undefined then).
    ScriptValue receive(Toplevel* receiver, bool block);
    // Open → closing (values still queued) or closed; wakes every waiter.
    void close();

    int32_t state();
    bool messageAvailable();
    uint32_t queuedCount();
    // Threads blocked in send or receive now.
    int32_t waiters() const { return queue_.waiting(); }

    void addListener(ChannelListener* listener);
    void removeListener(ChannelListener* listener);

private:
    MessageChannelCore(int32_t senderId, int32_t receiverId) : senderId_(senderId), receiverId_(receiverId) {}
    ~MessageChannelCore() override;
    void destroy() override { delete this; }
    void announceStateLocked(int32_t state);

    const int32_t senderId_;
    const int32_t receiverId_;
    WaitQueue queue_;  // its monitor guards everything below
    int32_t state_ = kChannelOpen;
    // A null entry stands for a value without a ChannelValue (undefined).
    std::deque<ChannelValue*> values_;
    std::vector<ChannelListener*> listeners_;
};

}  // namespace tuvo
