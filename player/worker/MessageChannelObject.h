// The native half of MessageChannel: the script object of one worker over
// a channel's shared record. Both ends (and any worker the channel was sent
// to) hold an object of their own; each object's listener node hears of
// arrivals and state changes on the thread that caused them and posts them
// to the owning worker's mailbox, where "channelMessage" and
// "channelState" are dispatched on the owner's own thread.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/builtins/AtomicRefObject.h"

namespace tuvo {

class ChannelValue;
class MessageChannelCore;
class PlayerTopScope;

// Whether a new object registers as its channel's representative in its
// top level only when its worker is one of the channel's ends, or always
// (an object made for a channel that arrived from another worker).
enum class ChannelRegistration { WhenEnd, Always };

class MessageChannelObject final : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    MessageChannelObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    // Finalized: the object leaves the channel's listeners and closes it.
    ~MessageChannelObject() override;

    void bind(MessageChannelCore* core, ChannelRegistration registration);
    MessageChannelCore* core() const { return core_.get(); }
    bool isSender() const { return isSender_; }
    bool isReceiver() const { return isReceiver_; }

    static MessageChannelObject* representing(PlayerTopScope* toplevel, MessageChannelCore* core);

    // On the owning worker's thread: a value was queued; the state may have
    // changed.
    void messageArrived();
    void stateMayHaveChanged();
    // After a listener was added or removed.
    void listenerAdded(String* type);
    void listenerRemoved(String* type);

private:
    class Node;
    AtomicRef<MessageChannelCore> core_;
    Node* node_ = nullptr;
    int32_t lastState_ = 0;
    int32_t pendingMessages_ = 0;
    bool isSender_ = false;
    bool isReceiver_ = false;
    bool messageListened_ = false;
};

class MessageChannelClass final : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit MessageChannelClass(DispatchTable* vt);
};

ChannelValue* messageChannelValue(MessageChannelObject* channel);

}  // namespace tuvo
