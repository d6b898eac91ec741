/*
 * Gives scripts their calls on a worker channel and brings the channel's news back to them as
 * events. A listener node hears of a change on the thread that made it and posts a work item to
 * the owning worker's mailbox. Run by that worker's player, the item finds the script object
 * through the top level's table of records and lets it dispatch. Messages that arrive before a
 * script listens are counted and announced later. The natives check the caller's end and the
 * channel's state before they touch the queue, and turn a closed channel into an error unless the
 * caller is itself ending.
 */
#include "player/worker/MessageChannelObject.h"

#include <atomic>
#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/worker/WorkerInstance.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/builtins/workers/ChannelValue.h"
#include "vm/builtins/workers/MessageChannelCore.h"
#include "vm/builtins/workers/WorkerRegistry.h"
#include "vm/core/String.h"
#include "vm/exec/MethodEnv.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

// Player message ids of the channel.
constexpr int32_t kNotSenderMessage = 3736;
constexpr int32_t kNotReceiverMessage = 3737;
constexpr int32_t kClosedMessage = 3738;

enum class ChannelNews { Message, State };

// A channel's news for the objects that stand for it in one worker.
class ChannelWork final : public MailboxWork {
public:
    // The work holds its own reference to the channel, because the object that posted it may be
    // finalized before the mailbox is emptied.
    ChannelWork(MessageChannelCore* core, ChannelNews news) : news_(news) { core_.set(core); }
    void run(CorePlayer* player) override {
        PlayerTopScope* toplevel = WorkerInstance::rootToplevel(player);
        if (!toplevel)
            return;
        // The work carries the channel and not the object, so the object is looked up at delivery.
        // If none is registered in this top level, the news is dropped.
        auto* channel = static_cast<MessageChannelObject*>(toplevel->findWrapperForRecord(core_.get()));
        if (!channel)
            return;
        if (news_ == ChannelNews::Message)
            channel->messageArrived();
        else
            channel->stateMayHaveChanged();
    }

private:
    AtomicRef<MessageChannelCore> core_;
    ChannelNews news_;
};

// A channel on its way to another worker. The shared record travels, not the script object, which
// belongs to the sender's VM; the receiver gets an object of its own over the same record.
class ChannelObjectValue final : public ChannelValue {
public:
    explicit ChannelObjectValue(MessageChannelCore* core) { core_.set(core); }
    ScriptValue toValue(Toplevel* receiver) override {
        return MessageChannelObject::representing(static_cast<PlayerTopScope*>(receiver), core_.get())->toValue();
    }

private:
    AtomicRef<MessageChannelCore> core_;
};

MessageChannelObject* channelOf(ScriptValue v) { return static_cast<MessageChannelObject*>(objectOf(v)); }

// Every state other than open and closing reads as "closed".
const char* stateName(int32_t state) {
    return state == kChannelOpen ? "open" : state == kChannelClosing ? "closing" : "closed";
}

// IOError 3738, unless the calling VM is going away or its worker is
// finishing: then the call ends quietly.
void raiseClosed(MethodEnv* env) {
    auto* core = static_cast<PlayerVMCore*>(env->core());
    CorePlayer* player = core->player();
    if (!player || player->isClosing())
        return;
    // The quiet return is for background workers alone: the primordial worker still gets the
    // error, unless its player is closing.
    WorkerIsolate* own = core->workerRecord();
    if (own && !own->isPrimordial() && (own->interrupted() || own->isFinished()))
        return;
    core->raisePlayerError(env->toplevel()->builtinClass(kClassIOError), kClosedMessage);
}

}  // namespace

// The object's listener on the channel: it runs on the thread that changed
// the channel, with the channel's monitor held, and only posts.
class MessageChannelObject::Node final : public ChannelListener {
public:
    explicit Node(MessageChannelCore* core, WorkerInstance* owner) : core_(core) { owner_.set(owner); }
    void channelMessageArrived() override { post(ChannelNews::Message); }
    // State news is posted just while a script listens for it. The flag is set on the owner's
    // thread and read on the changing one, hence the acquire here and the release in listenerAdded
    // and listenerRemoved.
    void channelStateChanged(int32_t) override {
        if (stateListened.load(std::memory_order_acquire))
            post(ChannelNews::State);
    }
    std::atomic<bool> stateListened{false};

private:
    void post(ChannelNews news) {
        // The owner is null when the VM has no worker record, and then there is no mailbox to post
        // to. An interrupted worker gets no further news either.
        WorkerInstance* owner = owner_.get();
        if (!owner || owner->interrupted())
            return;
        // The work belongs to WorkerInstance::post from here on, which deletes it if the mailbox
        // is gone.
        WorkerInstance::post(owner->mailboxId(), new ChannelWork(core_, news));
    }
    MessageChannelCore* core_;  // the object holds it
    AtomicRef<WorkerInstance> owner_;
};

// The new object has no channel until bind is called. Until then core() is null and both end flags
// are false, which the natives have to allow for.
void* MessageChannelObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) MessageChannelObject(it, c->prototype());
}

MessageChannelObject::~MessageChannelObject() {
    if (MessageChannelCore* core = core_.get()) {
        // The node leaves the listeners before the close, so it does not hear of the close its own
        // object causes, and before the delete, since other threads reach it through the channel.
        if (node_)
            core->removeListener(node_);
        core->close();
    }
    delete node_;
}

// Called once on a new object. It works out which end this worker is, registers the object where
// asked, and starts listening.
void MessageChannelObject::bind(MessageChannelCore* core, ChannelRegistration registration) {
    core_.set(core);
    auto* own = static_cast<WorkerInstance*>(toplevel()->core()->workerRecord());
    // A VM without a worker record compares as id 0. The test for own below keeps such an object
    // from being registered under WhenEnd, even if an end has that id.
    int32_t ownId = own ? own->id() : 0;
    isSender_ = ownId == core->senderId();
    isReceiver_ = ownId == core->receiverId();
    if (registration == ChannelRegistration::Always || ((isSender_ || isReceiver_) && own))
        toplevel()->wrapperForRecord(core, this);
    node_ = new Node(core, own);
    core->addListener(node_);
    // Values queued before this object existed count as pending. With two in the queue, the first
    // message listener gets two events.
    pendingMessages_ = int32_t(core->queuedCount());
}

// Gives one object per channel and top level: a channel that comes in twice yields the same
// object, so scripts can compare them. A new one is bound with Always, so that the next lookup
// finds it even in a worker that is neither end.
MessageChannelObject* MessageChannelObject::representing(PlayerTopScope* toplevel, MessageChannelCore* core) {
    if (ScriptObject* found = toplevel->findWrapperForRecord(core))
        return static_cast<MessageChannelObject*>(found);
    auto* channel = static_cast<MessageChannelObject*>(create(toplevel->playerClass(kPlayerMessageChannel)));
    channel->bind(core, ChannelRegistration::Always);
    return channel;
}

// Runs once per posted arrival. Without a message listener the arrival is just counted, and
// listenerAdded announces it later.
void MessageChannelObject::messageArrived() {
    if (!messageListened_) {
        pendingMessages_ += 1;
        return;
    }
    pendingMessages_ = 0;
    dispatchSimpleEvent(playerCore()->constantString(kPlayerStrChannelMessage), EventBubbles::No, EventCancelable::No);
}

void MessageChannelObject::stateMayHaveChanged() {
    // The state is read now and not carried in the work. If a channel goes to closing and then
    // closed before the mailbox is emptied, the first item announces closed and the second finds
    // nothing new.
    int32_t state = core_.get()->state();
    if (state == lastState_)
        return;
    lastState_ = state;
    dispatchSimpleEvent(playerCore()->constantString(kPlayerStrChannelState), EventBubbles::No, EventCancelable::No);
}

// Called after the dispatcher has accepted the listener, so the events sent from here reach it.
// State changes from before the state listener was added are not kept for it, unlike messages.
void MessageChannelObject::listenerAdded(String* type) {
    if (type->equals(playerCore()->constantString(kPlayerStrChannelState)) && node_)
        node_->stateListened.store(true, std::memory_order_release);
    else if (type->equals(playerCore()->constantString(kPlayerStrChannelMessage)))
        messageListened_ = true;
    // What arrived while nobody listened is announced now, once per value.
    if (messageListened_) {
        // The count is taken and cleared before the first dispatch, because a handler may add
        // another listener and come back in here. With three pending, the loop sends three events
        // and a nested call sends none.
        int32_t pending = pendingMessages_;
        pendingMessages_ = 0;
        String* name = playerCore()->constantString(kPlayerStrChannelMessage);
        for (int32_t i = 0; i < pending; ++i)
            dispatchSimpleEvent(name, EventBubbles::No, EventCancelable::No);
    }
}

void MessageChannelObject::listenerRemoved(String* type) {
    if (type->equals(playerCore()->constantString(kPlayerStrChannelState)) && node_)
        node_->stateListened.store(false, std::memory_order_release);
    else if (type->equals(playerCore()->constantString(kPlayerStrChannelMessage)))
        messageListened_ = false;
}

void* MessageChannelClass::createClass(void* classTable) { return constructClassObject<MessageChannelClass>(classTable); }
MessageChannelClass::MessageChannelClass(DispatchTable* vt) : ClassClosure(vt, &MessageChannelObject::create) {
    createPrototype();
}

void nativeClass_MessageChannelClass(NativeClassEntry& e) {
    describeNativeClass<MessageChannelClass, MessageChannelObject>(e, &MessageChannelClass::createClass);
}

// Gives null for an object that was never bound to a channel.
ChannelValue* messageChannelValue(MessageChannelObject* channel) {
    return channel->core() ? new ChannelObjectValue(channel->core()) : nullptr;
}

// ---------------------------------------------------------------------------
// Natives

ScriptValue native_MessageChannel_send(MethodEnv* env, int32_t, ScriptValue* argv) {
    MessageChannelObject* channel = channelOf(argv[0]);
    auto* core = static_cast<PlayerVMCore*>(env->core());
    MessageChannelCore* record = channel->core();
    // A null record passes this point only if raisePlayerError returns, and the next step reads
    // the record. The code therefore relies on that call to leave the function by throwing.
    if (!channel->isSender() || !record)
        core->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), kNotSenderMessage);
    // Sending needs an open channel, so one that is closing already refuses new values, while
    // receive below still accepts it.
    if (record->state() != kChannelOpen) {
        raiseClosed(env);
        return kUndefinedValue;
    }
    int32_t limit = core->valueToInt32(argv[2]);
    TelemetrySpan span(".player.message.send", core->player() ? core->player()->telemetry().session() : nullptr);
    // The channel may close during the send, so the state is read again after a failure. A send
    // that fails on a channel still open returns without an error.
    if (!record->send(env->toplevel(), argv[1], limit) && record->state() != kChannelOpen)
        raiseClosed(env);
    return kUndefinedValue;
}

ScriptValue native_MessageChannel_receive(MethodEnv* env, int32_t, ScriptValue* argv) {
    MessageChannelObject* channel = channelOf(argv[0]);
    auto* core = static_cast<PlayerVMCore*>(env->core());
    MessageChannelCore* record = channel->core();
    if (!channel->isReceiver() || !record)
        core->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), kNotReceiverMessage);
    // Just the closed state is refused, so a closing channel can still hand over what is left in
    // its queue.
    if (record->state() == kChannelClosed) {
        raiseClosed(env);
        return kUndefinedValue;
    }
    bool block = booleanOf(argv[1]);
    TelemetrySpan span(".player.message.receive", core->player() ? core->player()->telemetry().session() : nullptr);
    ScriptValue value = record->receive(env->toplevel(), block);
    // A blocking call that ends with undefined on a closed channel reports the close. A call that
    // does not block returns what receive gave it, without this error.
    if (block && value == kUndefinedValue && record->state() == kChannelClosed)
        raiseClosed(env);
    return value;
}

ScriptValue native_MessageChannel_get_messageAvailable(MethodEnv*, int32_t, ScriptValue* argv) {
    MessageChannelCore* record = channelOf(argv[0])->core();
    return boolToValue(record && record->messageAvailable());
}

ScriptValue native_MessageChannel_get_state(MethodEnv* env, int32_t, ScriptValue* argv) {
    MessageChannelCore* record = channelOf(argv[0])->core();
    // An object without a channel reports "closed".
    return stringToValue(env->core()->internStringLatin1(stateName(record ? record->state() : kChannelClosed)));
}

ScriptValue native_MessageChannel_close(MethodEnv*, int32_t, ScriptValue* argv) {
    if (MessageChannelCore* record = channelOf(argv[0])->core())
        record->close();
    return kUndefinedValue;
}

ScriptValue native_MessageChannel_internalAddEventListener(MethodEnv* env, int32_t, ScriptValue* argv) {
    MessageChannelObject* channel = channelOf(argv[0]);
    // A type that is not a string, such as null or undefined, is handed to the dispatcher as a
    // null pointer.
    String* type = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    // The pending messages are announced only if the dispatcher took the listener. Otherwise the
    // count stays for a later one.
    if (channel->addListener(type, argv[2], booleanOf(argv[3]),
                             static_cast<int32_t>(env->core()->valueToNumber(argv[4])), booleanOf(argv[5])))
        channel->listenerAdded(type);
    return kUndefinedValue;
}

ScriptValue native_MessageChannel_internalRemoveEventListener(MethodEnv*, int32_t, ScriptValue* argv) {
    MessageChannelObject* channel = channelOf(argv[0]);
    String* type = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    if (channel->removeListener(type, argv[2], booleanOf(argv[3])))
        channel->listenerRemoved(type);
    return kUndefinedValue;
}

}  // namespace tuvo
