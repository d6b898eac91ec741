/*
 * Keeps one script object's members in step with a server, turning pending script changes into
 * event messages and applying the server's events to the script data. Outgoing changes run from
 * netTick or setFps through sendChanges and writeSharedObjectChanges to post. Incoming messages
 * are matched by connection and name in a per-thread list, then go through receive to handleSync.
 * Both directions share the peer's change map and awaitingReply_, which holds back further changes
 * until an answer comes. connect has to bind the link first, since post and sendChanges do nothing
 * without a connection.
 */
#include "player/storage/sharedobjects/RemoteSharedObject.h"
#include "player/core/PlatformFactory.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "player/api/net/NetConnectionLink.h"
#include "player/api/net/NetConnectionObject.h"
#include "player/base/CStringHelpers.h"
#include "player/base/FloorHook.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/media/MediaMessage.h"
#include "player/net/NetConnectionCore.h"
#include "player/net/PlayerNetState.h"
#include "player/net/amf0/RazAMF0Reader.h"
#include "player/net/amf0/RazAMF0Writer.h"
#include "player/net/NetConnectionUri.h"
#include "player/net/transport/rtmp/RtmpProtocol.h"
#include "player/security/SecurityContext.h"
#include "player/storage/sharedobjects/SharedObjectObject.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/exec/InstructionRoutines.h"

namespace tuvo {

namespace {

// These values travel as the type byte of an event, so renumbering one changes the wire format.
enum RemoteEvent : uint8_t {
    kEventUse = 1,
    kEventRelease = 2,
    kEventRequestChange = 3,
    kEventChange = 4,
    kEventSuccess = 5,
    kEventSendMessage = 6,
    kEventStatus = 7,
    kEventClear = 8,
    kEventRemove = 9,
    kEventRequestRemove = 10,
    kEventUseSuccess = 11,
};

// Bits that can be combined: handleSync takes 3 to mean that a member was changed again while its
// earlier value was still unconfirmed.
constexpr uint8_t kStateChanged = 1;
constexpr uint8_t kStateSent = 2;

// The remote objects of the players on this thread (a player and its
// objects live on one thread).
std::vector<RemoteSharedObject*>& remoteObjects() {
    // Holds bare pointers without ownership; the constructor adds an object and the destructor
    // takes it out.
    thread_local std::vector<RemoteSharedObject*> objects;
    return objects;
}

void pushU32(std::vector<uint8_t>& out, uint32_t v) {
    // Highest byte first, whatever the machine's own order: 258 gives 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void pushU16String(std::vector<uint8_t>& out, const std::string& s) {
    // The text is cut to what the two length bytes can express, so the prefix agrees with the
    // bytes that follow. A 300-byte string gets the prefix 01 2C.
    size_t n = std::min<size_t>(s.size(), 0xFFFF);
    out.push_back(uint8_t(n >> 8));
    out.push_back(uint8_t(n));
    out.insert(out.end(), s.begin(), s.begin() + long(n));
}

// An event: its type, the length of its data, the data.
void pushEvent(std::vector<uint8_t>& out, uint8_t type, const uint8_t* data, size_t length) {
    out.push_back(type);
    // An event without data is just these five header bytes: Use is 01 00 00 00 00.
    pushU32(out, uint32_t(length));
    out.insert(out.end(), data, data + length);
}

// Does no bounds check, so the caller must know that four bytes are there.
uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A u16 string inside [at, end); false when it runs past the end.
bool readU16String(const uint8_t*& at, const uint8_t* end, std::string* s) {
    // On failure neither at nor s is changed. The checks compare remaining byte counts, so no
    // pointer is formed beyond end.
    if (end - at < 2)
        return false;
    size_t n = size_t(at[0]) << 8 | at[1];
    if (size_t(end - at - 2) < n)
        return false;
    s->assign(reinterpret_cast<const char*>(at + 2), n);
    at += 2 + n;
    return true;
}

String* keyOf(PlayerVMCore* core, const std::string& name) { return core->internString(core->newStringFromUTF8CString(name.c_str())); }

// Calls one of the script half's handlers; an error it raises is reported.
void callHandler(SharedObjectObject* peer, ScriptObject* handler, int32_t argc, ScriptValue* argv) {
    // Without a handler the call is dropped quietly.
    if (!handler)
        return;
    auto* core = static_cast<PlayerVMCore*>(peer->ScriptObject::core());
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        // argv[0] is the receiver and is not counted in argc, so an argv of three goes with an
        // argc of 2.
        callFunctionWithJitter(handler, argc, argv);
    } catch (ScriptThrow& thrown) {
        // The error ends here, so handleSync goes on with its remaining events after a handler has
        // thrown.
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
    }
}

}  // namespace

RemoteSharedObject::RemoteSharedObject(SharedObjectObject* peer, CorePlayer* player, std::string name,
                                       std::string remotePath, bool persistence, bool secure)
    : peer_(peer), player_(player), name_(std::move(name)), remotePath_(std::move(remotePath)) {
    // Incoming messages are matched on the exact name, so leading slashes are dropped once here:
    // "//a/b" becomes "a/b".
    while (!name_.empty() && name_[0] == '/')
        name_.erase(0, 1);
    // Sent in the header of each message: persistence alone is 2, secure alone 8, both together
    // 10.
    flags_ = (persistence ? 2u : 0u) | (secure ? 8u : 0u);
    double rate = player->frameSettings().rate();
    // Milliseconds between automatic sends: 25 frames a second give 40. A rate of zero or less
    // falls back to 24 a second.
    sendInterval_ = rate > 0 ? 1000.0 / rate : 1000.0 / 24;
    // Two registrations with different uses: the list lets incoming messages find the object, the
    // net step gives it its ticks.
    remoteObjects().push_back(this);
    netStateOf(player).addStep(this);
}

RemoteSharedObject::~RemoteSharedObject() {
    // The net state and the list both hold a bare pointer to this object, so both must drop it
    // before its memory goes.
    if (PlayerNetState* state = existingNetStateOf(player_))
        state->removeStep(this);
    auto& all = remoteObjects();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// Null has two causes: no link at all, or a link whose connection pointer is null. The answer can
// change between calls, so callers ask again instead of keeping it.
NetConnectionObject* RemoteSharedObject::connection() const { return link_ ? link_->connection : nullptr; }

bool RemoteSharedObject::connect(NetConnectionObject* connection, ScriptValue parameters) {
    // An earlier binding is released before the new connection is even looked at, so a failed
    // connect leaves the object unbound. closeNow is used because close could put the release off.
    closeNow();
    if (!connection || connection->state() != NetConnectionObject::kConnected)
        return false;
    auto* core = static_cast<PlayerVMCore*>(peer_->ScriptObject::core());
    auto* top = static_cast<PlayerTopScope*>(peer_->toplevel());
    // An object without a remote path takes whatever connection it is given.
    if (!remotePath_.empty()) {
        ScriptValue uri = top->getPublicProperty(connection->toValue(), core->internStringLatin1("uri"));
        std::string theirs = isStringValue(uri) ? StringUtf8Copy(stringOf(uri)).c_str() : "";
        // Both as the connection part of an address (no query) completed
        // against the content's URL: "rtmp:/app" from content of host h is
        // rtmp://h/app; a trailing slash makes no difference.
        SecurityContext* caller = top->callerSecurityContext();
        std::string base = caller ? caller->effectiveUrl().text() : "";
        auto reduced = [&](const std::string& path) {
            std::string s = extractRtmpUri(path);
            resolveNetURI(s, base);
            while (!s.empty() && s.back() == '/')
                s.pop_back();
            return s;
        };
        // The comparison ignores ASCII case. On a mismatch the status handler runs and link_ stays
        // empty, so nothing is sent.
        if (!equalsNoCaseAscii(reduced(theirs).c_str(), reduced(remotePath_).c_str())) {
            ScriptValue argv[3] = {kNullObject, stringToValue(core->newStringFromUTF8CString("SharedObject.UriMismatch")),
                                   stringToValue(core->newStringFromUTF8CString("error"))};
            callHandler(peer_, peer_->remoteStatusHandler(), 2, argv);
            return false;
        }
    }
    // Has to precede post, which finds the connection through link_.
    link_ = connection->link();
    std::string useName = name_;
    if (parameters != kUndefinedValue && !isNull(parameters))
        useName += "?" + std::string(StringUtf8Copy(core->valueToString(parameters)).c_str());
    std::vector<uint8_t> events;
    pushEvent(events, kEventUse, nullptr, 0);
    // post writes name_ into the message, so the name with its parameters stands in for that one
    // call. For name "a" and parameters "x=1" Use carries "a?x=1", while later messages and the
    // matching of incoming ones use "a".
    std::string kept = name_;
    name_ = useName;
    post(events);
    name_ = kept;
    // The first flag holds back changes, the second makes handleSync skip events until Use
    // Success, which clears both.
    awaitingReply_ = true;
    awaitingUse_ = true;
    return true;
}

void RemoteSharedObject::post(const std::vector<uint8_t>& events) {
    NetConnectionObject* c = connection();
    if (!c)
        return;
    bool amf3 = peer_->objectEncoding() >= 3;
    std::vector<uint8_t> body;
    if (amf3)
        body.push_back(0);
    pushU16String(body, name_);
    // The version and header word repeat what receive last took from the server, and are zero
    // before that.
    pushU32(body, version_);
    pushU32(body, flags_);
    pushU32(body, headerWord_);
    body.insert(body.end(), events.begin(), events.end());
    auto message =
        std::make_unique<MediaMessage>(amf3 ? kRtmpSharedObjectAmf3 : kRtmpSharedObjectAmf0, uint32_t(body.size()));
    message->append(body.data(), body.size());
    // Going through a 64-bit integer makes a clock beyond 32 bits wrap around; converting a
    // floating value that large straight to uint32_t would be undefined.
    message->setTimestamp(uint32_t(int64_t(player_->platform().currentTimeMs())));
    c->sendOnChannel(nullptr, std::move(message));
}

void RemoteSharedObject::send(ArrayObject* values) {
    // After a deferred close the object is still bound, hence the separate test. An empty list has
    // no handler name to send.
    if (!connection() || closeDeferred_ || !values || values->getLength() == 0)
        return;
    auto* top = static_cast<PlayerTopScope*>(peer_->toplevel());
    // Encoding 0 is used whatever the peer's own encoding, so the arguments are AMF0 even inside
    // an AMF3 message.
    RazAMF0Writer writer(top, 0, Amf0Arrays::Ecma);
    for (uint32_t i = 0; i < values->getLength(); ++i)
        writer.writeScriptValue(values->get(i));
    std::vector<uint8_t> events;
    pushEvent(events, kEventSendMessage, writer.buffer().bytes(), writer.buffer().position());
    // awaitingReply_ is neither tested nor set, so these messages go out while a change still
    // waits for its answer.
    post(events);
}

void RemoteSharedObject::setFps(double fps) {
    double rate = player_->frameSettings().rate();
    // NaN compares false with everything, so without its own test it would reach the division
    // below. A rate of 20 gives 50 ms; zero gives an infinite interval, which stops the automatic
    // pass.
    if (std::isnan(fps) || fps < 0)
        sendInterval_ = rate > 0 ? 1000.0 / rate : 1000.0 / 24;
    else if (fps == 0)
        sendInterval_ = std::numeric_limits<double>::infinity();
    else
        sendInterval_ = 1000.0 / fps;
    // Skips the interval but not the wait for an answer: with a message outstanding, the changes
    // stay pending.
    sendChanges(Send::Now);
}

void RemoteSharedObject::close() {
    // The events still to come in the current message need the link, so it is kept and netTick
    // finishes the close.
    if (inCallback_ > 0 && connection()) {
        closeDeferred_ = true;
        return;
    }
    closeNow();
}

void RemoteSharedObject::closeNow() {
    closeDeferred_ = false;
    // Also reached when the connection has gone but the link is still held; there is no one to
    // send Release to.
    if (!connection()) {
        link_.reset();
        return;
    }
    // The order matters: changes go ahead of Release, and disconnect comes last because post needs
    // the link.
    sendChanges(Send::Now);
    std::vector<uint8_t> events;
    pushEvent(events, kEventRelease, nullptr, 0);
    post(events);
    disconnect();
}

void RemoteSharedObject::disconnect() {
    closeDeferred_ = false;
    // changesPending_ and the change map are left alone, so unsent changes can still go out after
    // a later connect.
    link_.reset();
    awaitingReply_ = false;
    awaitingUse_ = false;
}

void RemoteSharedObject::sendChanges(Send when) {
    if (!changesPending_ || !connection() || awaitingReply_)
        return;
    double now = player_->platform().currentTimeMs();
    if (when == Send::AtInterval) {
        // With a last send at 1000 and an interval of 40, a tick at 1039 waits and one at 1040
        // sends. The first pass goes at once, as the last time starts at minus infinity. Infinity
        // needs its own test: added to that start it gives NaN, which would pass the comparison.
        if (std::isinf(sendInterval_) || lastSendTime_ + sendInterval_ > now)
            return;
        lastSendTime_ = now;
    }
    // Cleared before the members are read, so a change marked during the writing stays pending for
    // a later pass.
    changesPending_ = false;
    std::vector<uint8_t> events;
    if (!writeSharedObjectChanges(events))
        return;
    post(events);
    // Set only when something was posted; otherwise the object would wait for an answer to a
    // message that never went.
    awaitingReply_ = true;
}

bool RemoteSharedObject::writeSharedObjectChanges(std::vector<uint8_t>& events) {
    auto* core = static_cast<PlayerVMCore*>(peer_->ScriptObject::core());
    auto* top = static_cast<PlayerTopScope*>(peer_->toplevel());
    ScriptObject* data = peer_->data();
    // The names are gathered first because the loop below writes to the change map. Sorting makes
    // the order of events depend on the names alone.
    std::vector<std::string> names;
    for (auto& [name, state] : peer_->changeMap())
        if (state & kStateChanged)
            names.push_back(name);
    std::sort(names.begin(), names.end());
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        for (const std::string& name : names) {
            ScriptValue value = data ? data->getKeyProperty(stringToValue(keyOf(core, name))) : kUndefinedValue;
            // Functions are not sent. Their state stays as changed, so they are looked at again on
            // the next pass.
            if (isObjectValue(value) && !isNull(value) && top->functionClass()->isInstance(value))
                continue;
            // Overwrites both bits, so a member at 3 goes to 2 and is not picked up again until it
            // is marked as changed.
            peer_->changeMap()[name] = kStateSent;
            RazAMF0Writer writer(top, peer_->objectEncoding(), Amf0Arrays::Ecma);
            std::vector<uint8_t> nameBytes;
            pushU16String(nameBytes, name);
            writer.buffer().pushBytes(nameBytes.data(), nameBytes.size());
            // Null and undefined both ask for removal and carry the name alone. The property
            // itself goes later, when handleSync sees the Success.
            if (value == kUndefinedValue || isNull(value)) {
                pushEvent(events, kEventRequestRemove, writer.buffer().bytes(), writer.buffer().position());
            } else {
                writer.writeOwnedValue(value);
                pushEvent(events, kEventRequestChange, writer.buffer().bytes(), writer.buffer().position());
            }
        }
    } catch (ScriptThrow& thrown) {
        // An error ends the loop, but events already written are still sent.
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
    }
    return !events.empty();
}

void RemoteSharedObject::receive(const MediaMessage& message) {
    const uint8_t* at = message.payload();
    const uint8_t* end = at + message.length();
    bool amf3 = message.type() != kRtmpSharedObjectAmf0;
    if (amf3) {
        if (at == end || *at != 0)
            return;
        ++at;
    }
    std::string name;
    // Twelve bytes for version, flags and header word. A shorter message is dropped before any
    // field changes.
    if (!readU16String(at, end, &name) || end - at < 12)
        return;
    version_ = readU32(at);
    // Offset 8 steps over the server's flags at offset 4, which are not used.
    headerWord_ = readU32(at + 8);
    at += 12;
    handleSync(at, size_t(end - at), amf3);
}

void RemoteSharedObject::handleSync(const uint8_t* bytes, size_t length, bool amf3) {
    auto* core = static_cast<PlayerVMCore*>(peer_->ScriptObject::core());
    auto* top = static_cast<PlayerTopScope*>(peer_->toplevel());
    auto* objects = static_cast<ObjectClass*>(top->objectClass());
    ArrayObject* changes = newArray(top);
    // reply means the message answers ours and ends the wait; force makes the sync handler run
    // even with an empty list.
    bool reply = false;
    bool force = false;
    auto& states = peer_->changeMap();
    auto entry = [&](const std::string* name, const char* code, const ScriptValue* oldValue) {
        ScriptObject* info = objects->createPlainObject();
        if (name)
            top->setPublicProperty(info->toValue(), core->internStringLatin1("name"),
                                   stringToValue(core->newStringFromUTF8CString(name->c_str())));
        top->setPublicProperty(info->toValue(), core->internStringLatin1("code"),
                               stringToValue(core->newStringFromUTF8CString(code)));
        if (oldValue)
            top->setPublicProperty(info->toValue(), core->internStringLatin1("oldValue"), *oldValue);
        changes->push(info->toValue());
    };
    auto stateOf = [&](const std::string& name) {
        auto it = states.find(name);
        return it == states.end() ? 0 : it->second;
    };
    // The destructor lowers the count on every way out, and a count above zero is what makes close
    // wait.
    struct InCallback {
        explicit InCallback(int32_t& depth) : depth(depth) { ++depth; }
        ~InCallback() { --depth; }
        int32_t& depth;
    } inCallback(inCallback_);
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        const uint8_t* at = bytes;
        const uint8_t* end = bytes + length;
        while (end - at >= 5) {
            uint8_t type = at[0];
            uint32_t size = readU32(at + 1);
            at += 5;
            // An event longer than the rest of the message ends the loop; those before it stay
            // applied.
            if (size_t(end - at) < size)
                break;
            const uint8_t* data = at;
            const uint8_t* dataEnd = at + size;
            // Moved on before the event is handled, so a case that breaks off early still leaves
            // at on the next event.
            at = dataEnd;
            if (awaitingUse_ && type != kEventUseSuccess)
                continue;
            // Fetched anew for each event, since a Clear or a handler run by an earlier one may
            // have replaced the data object.
            ScriptObject* store = peer_->data();
            if (!store) {
                store = objects->createPlainObject();
                peer_->setData(store);
            }
            std::string name;
            switch (type) {
            case kEventChange: {
                if (!readU16String(data, dataEnd, &name))
                    break;
                RazAMF0Reader reader(top, data, size_t(dataEnd - data));
                ScriptValue value = reader.readScriptValue();
                (void)amf3;
                ScriptValue key = stringToValue(keyOf(core, name));
                int32_t old = stateOf(name);
                // The server's value wins in each case. For an existing member the entry is
                // "change" when nothing was pending here and "reject" when something was, with the
                // old value, which has to be read before it is overwritten. Only a member already
                // sent makes this an answer: state 1 is rejected without ending the wait.
                if (store->hasKeyProperty(key)) {
                    ScriptValue oldValue = store->getKeyProperty(key);
                    entry(&name, old != 0 ? "reject" : "change", &oldValue);
                    if (old & kStateSent)
                        reply = true;
                } else {
                    entry(&name, "change", nullptr);
                }
                states.erase(name);
                store->setKeyProperty(key, value);
                break;
            }
            case kEventSuccess:
                if (data == dataEnd)
                    force = true;
                while (readU16String(data, dataEnd, &name)) {
                    int32_t state = stateOf(name);
                    // The server confirmed a value that has since been replaced here. The member
                    // goes back from 3 to 1, to be sent again, and no success is reported.
                    if (state == (kStateChanged | kStateSent)) {
                        states[name] = kStateChanged;
                        changesPending_ = true;
                    } else if (state == kStateSent) {
                        entry(&name, "success", nullptr);
                        ScriptValue key = stringToValue(keyOf(core, name));
                        ScriptValue v = store->getKeyProperty(key);
                        // A null or undefined value went out as a removal request, so its
                        // confirmation deletes the property.
                        if (v == kUndefinedValue || isNull(v))
                            store->deleteKeyProperty(key);
                        states.erase(name);
                    }
                }
                reply = true;
                break;
            case kEventSendMessage:
                // No handler name is kept from the server: every method of
                // the client may be called.
                NetConnectionCore::callFromMessage(top, this, data, size_t(dataEnd - data), {});
                break;
            // A status ends the wait as well, so a refused change does not block later ones.
            case kEventStatus: {
                std::string code, level;
                if (!readU16String(data, dataEnd, &code) || !readU16String(data, dataEnd, &level))
                    break;
                ScriptValue argv[3] = {kNullObject, stringToValue(core->newStringFromUTF8CString(code.c_str())),
                                       stringToValue(core->newStringFromUTF8CString(level.c_str()))};
                callHandler(peer_, peer_->remoteStatusHandler(), 2, argv);
                reply = true;
                break;
            }
            case kEventClear:
                // A new object takes the place of the old one, which is not emptied.
                peer_->setData(objects->createPlainObject());
                entry(nullptr, "clear", nullptr);
                reply = force = true;
                break;
            case kEventRemove: {
                if (!readU16String(data, dataEnd, &name))
                    break;
                ScriptValue key = stringToValue(keyOf(core, name));
                // A member that was not there, or could not be deleted, adds no entry.
                if (store->hasKeyProperty(key) && store->deleteKeyProperty(key)) {
                    entry(&name, "delete", nullptr);
                    if (stateOf(name) & kStateSent)
                        reply = true;
                }
                break;
            }
            case kEventUseSuccess:
                // Takes effect at once, so later events in the same message are applied.
                awaitingUse_ = false;
                reply = force = true;
                break;
            default:
                break;
            }
        }
    } catch (ScriptThrow& thrown) {
        // The rest of the message is skipped, but changes collected so far still reach the sync
        // handler.
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
    }
    if (changes->getLength() > 0 || force) {
        ScriptValue argv[2] = {kNullObject, objectToValue(changes)};
        callHandler(peer_, peer_->remoteSyncHandler(), 1, argv);
    }
    // Comes after the handlers, so a setFps called from one of them still finds an outstanding
    // wait, and the changes go on a later pass.
    if (reply)
        awaitingReply_ = false;
}

void RemoteSharedObject::callMethod(String* name, ArrayObject* args) {
    ScriptValue argv[3] = {kNullObject, stringToValue(name), objectToValue(args)};
    callHandler(peer_, peer_->remoteCallHandler(), 2, argv);
}

void RemoteSharedObject::netTick() {
    // A tick that arrives while a handler is running leaves the close waiting.
    if (closeDeferred_ && inCallback_ == 0) {
        closeNow();
        return;
    }
    sendChanges(Send::AtInterval);
}

void deliverSharedObjectMessage(NetConnectionObject* connection, const MediaMessage& message) {
    // An AMF3 message is ignored on a connection whose encoding is below 3.
    if (message.type() != kRtmpSharedObjectAmf0 && connection->objectEncoding() < 3)
        return;
    const uint8_t* at = message.payload();
    const uint8_t* end = at + message.length();
    if (message.type() != kRtmpSharedObjectAmf0) {
        if (at == end || *at != 0)
            return;
        ++at;
    }
    std::string name;
    if (!readU16String(at, end, &name))
        return;
    std::vector<RemoteSharedObject*> all = remoteObjects();
    // Connection and name must both match. The earliest created match takes the message, and
    // receive parses it again from its start.
    for (RemoteSharedObject* o : all)
        if (o->connection() == connection && o->name() == name) {
            o->receive(message);
            return;
        }
}

void loseSharedObjectsConnection(NetConnectionObject* connection) {
    std::vector<RemoteSharedObject*> all = remoteObjects();
    for (RemoteSharedObject* o : all)
        if (o->connection() == connection)
            o->disconnect();
}

namespace {

// The two functions are handed to their hooks when the program's static objects are set up;
// nothing here calls them by name.
const FloorHookProvider provideSharedObjectMessages(receiveSharedObjectMessage, &deliverSharedObjectMessage);
const FloorHookProvider provideSharedObjectsConnectionLoss(sharedObjectsLoseConnection, &loseSharedObjectsConnection);

}  // namespace

}  // namespace tuvo
