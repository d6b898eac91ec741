/*
 * Gives script a connection object whose network work is done by a legacy connection object behind
 * it. Script calls enter through the natives at the end, open a ControlScope on the legacy object
 * and hand over their values through ScriptCall or connectArgs_. Server traffic comes back the
 * other way: ScriptNetConnectionCore reads a command into script values, and the sink answers
 * through a Responder, the client or a status event. The connection, its streams and its groups
 * meet in the shared link_, whose lists are checked again before a stored stream is used.
 * makeLegacyObject has to run before connect, call, addHeader or close can have an effect.
 */
#include "player/api/net/NetConnectionObject.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/net/NetGroupObject.h"
#include "player/api/net/NetStreamObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/net/LegacyNetConnection.h"
#include "player/core/NetworkASyncObject.h"
#include "player/net/PlayerNetState.h"
#include "player/net/amf0/Amf0Format.h"
#include "player/net/amf0/RazAMF0Reader.h"
#include "player/net/amf0/RazAMF0Writer.h"
#include "player/net/NetConnectionUri.h"
#include "player/net/url/ResponderObject.h"
#include "player/net/url/URLRequestObject.h"
#include "player/security/SecurityContext.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// At most this many values are read from one command.
constexpr int32_t kMaxCommandValues = 64;

// argv[0] is the receiver and argc does not count it, so a native's first script argument is
// argv[1] and needs argc > 0. The cast is unchecked: the receiver has to be a NetConnectionObject.
NetConnectionObject* connectionOf(ScriptValue* argv) {
    return static_cast<NetConnectionObject*>(valuePointer(argv[0]));
}

// Converts instead of testing, so a number gives its decimal text. Callers that accept nothing but
// strings test isStringValue first.
std::string textOf(ExecCore* core, ScriptValue v) { return utf8Text(core->valueToString(v)); }

// Writes the type marker and then the text behind a 16-bit length, so s has to fit in 65535 bytes.
void pushString(AMF0OutputBuffer& b, const char* s) {
    b.pushByte(kAmf0String);
    b.pushString(s, Amf0Length::U16);
}

void pushNumber(AMF0OutputBuffer& b, double v) {
    b.pushByte(kAmf0Number);
    b.pushDouble(v);
}

}  // namespace

void* NetConnectionObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) NetConnectionObject(it, c->prototype());
}

// events_ comes before idleCore_, which is given its address. Without a player core the idle core
// is built on a null player.
NetConnectionObject::NetConnectionObject(DispatchTable* vt, ScriptObject* proto)
    : NetBridgeObject(vt, proto),
      events_(this),
      idleCore_(playerCore() ? playerCore()->player() : nullptr, &events_),
      scriptCore_(std::make_shared<ScriptNetConnectionCore>(this)),
      link_(std::make_shared<NetConnectionLink>()) {
    // The link is shared, so it can outlive this object. This back pointer is valid until the
    // destructor clears it.
    link_->connection = this;
    captureCreationStack();
}

// Unloading and stopping the content whose code constructed the connection
// (NetworkASyncRegistry::releaseMovieObjects) closes it.
class NetConnectionObject::ContentTie final : public NetworkASyncObject {
public:
    ContentTie(CorePlayer* player, NetConnectionObject* connection) : NetworkASyncObject(player), connection_(connection) {}
    // connection_ is a plain pointer. It holds because the connection owns this tie and takes it
    // out of the registry in its destructor.
    void endForRequester() override { connection_->closeForContentUnload(); }

private:
    NetConnectionObject* connection_;
};

// Picks the legacy connection's core while there is one and the idle core otherwise, so callers
// can post a status or ask for the encoding in either state. The choice is made at each call: do
// not keep the reference across a connect or a close.
NetConnectionCore& NetConnectionObject::core() const {
    return scriptCore_->core ? *scriptCore_->core : idleCore_;
}

// Makes the legacy object in every case, but ties the connection to content just when a root is
// given and no tie exists yet. A second call therefore keeps the first root and does not register
// twice.
void NetConnectionObject::makeLegacyObject(const void* root) {
    createLegacyObject("NetConnection", kLegacyClass, nullptr, 0);
    PlayerVMCore* core = playerCore();
    if (!root || contentTie_ || !core || !core->player())
        return;
    contentTie_ = std::make_unique<ContentTie>(core->player(), this);
    // The tag goes on before the tie is registered, so the registry does not hold an entry without
    // its owner.
    contentTie_->setRequesterTag(root);
    networkRegistry().add(contentTie_.get());
}

// Null means that no content owns the connection, because it was made without a root or without a
// player.
const void* NetConnectionObject::ownerRoot() const { return contentTie_ ? contentTie_->requesterTag() : nullptr; }

void NetConnectionObject::closeForContentUnload() {
    PlayerVMCore* core = playerCore();
    if (!core)
        return;
    // The script's own close and the streams' (this object's and each
    // stream's method, never their clients'), so that the script halves
    // know their connection ended.
    String* close = core->internStringLatin1("close");
    // Copies of both lists, since a close may run script that adds or drops streams while the loop
    // is under way. A stream is called only if the link still holds it at its turn, so one that
    // left after the copy is not touched.
    std::vector<NetStreamObject*> streams = link_->localStreams;
    streams.insert(streams.end(), link_->streams.begin(), link_->streams.end());
    // The qualified call goes past this class's own bridgeCallback, which would send the name to
    // the client first.
    NetBridgeObject::bridgeCallback(close, 0, nullptr, toValue(), nullptr);
    for (NetStreamObject* s : streams)
        if (link_->hasLocal(s) || link_->has(s))
            s->NetBridgeObject::bridgeCallback(close, 0, nullptr, s->toValue(), nullptr);
}

NetConnectionObject::~NetConnectionObject() {
    if (contentTie_)
        networkRegistry().remove(contentTie_.get());
    // The legacy object may outlive this one (or go in the same sweep):
    // it is not touched here, its connection only stops reporting. Its
    // transport ends now (the connection clears the core when it goes
    // first).
    NetConnectionCore* core = scriptCore_->core;
    // The peer is detached before the core is closed, so that the close does not report into an
    // object that is half destroyed. The core pointer was read beforehand for that reason.
    scriptCore_->detachPeer();
    if (core)
        core->close();
    // Holders of the shared link see null from here on instead of a dangling connection.
    link_->connection = nullptr;
}

// unconnectedKept_ is marked by hand here, and the base class marks the rest. A new member that
// holds a script object without being a root needs the same treatment.
bool NetConnectionObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(unconnectedKept_.get());
    return NetBridgeObject::gcTrace(gc, cursor);
}

// Enters the security context the legacy object belongs to and then looks up its control. Without
// a player or a legacy object the scope stays empty and tests false, so callers have to test it
// before they use the arrow.
NetConnectionObject::ControlScope::ControlScope(NetConnectionObject* owner) {
    PlayerVMCore* core = owner->playerCore();
    CorePlayer* player = core ? core->player() : nullptr;
    Raz1Object* legacy = owner->legacyObject();
    if (!player || !legacy)
        return;
    // The legacy object's own context comes first, and the player's current one stands in when it
    // has none. It is entered before the control is fetched and stays in force as long as the
    // ControlScope lives.
    scope_.emplace(player,
                   legacy->securityContext() ? legacy->securityContext() : player->contentContexts().currentContext());
    control_ = netConnectionControl(player, legacy);
}

// Has three results: undefined when there is no control or the answer is InStatus, true for Made,
// and false for the other answers. A null or undefined command is passed on as a flag, with "null"
// as its text.
ScriptValue NetConnectionObject::connect(ScriptValue command, uint32_t encoding, ArrayObject* args,
                                         const void* root) {
    ControlScope control(this);
    if (!control)
        return kUndefinedValue;
    // Peer streams gathered while unconnected belong to the state before this connect, so they are
    // dropped before the new attempt starts.
    unconnectedPeerStreams_.clear();
    unconnectedKept_.clear();
    // Reduces the encoding to the two the protocol has: 0, 1 and 2 give 0, while 3 and above give
    // 3. buildConnectCommand announces this value to the server.
    legacyEncoding_ = encoding >= 3 ? 3 : 0;
    // The connect command writes the further arguments as the script's
    // values (the connect below builds it).
    connectArgs_ = args;
    connectRoot_ = root;
    bool isNull = isNullOrUndefined(command);
    std::string uri = isNull ? "null" : textOf(playerCore(), command);
    NetConnectionControl::ConnectAnswer answer = control->connect(isNull, uri, scriptCore_, 0, nullptr);
    // The arguments are borrowed for the length of the control's connect alone. With the pointer
    // cleared, a connect command built at another time carries no further arguments and does not
    // read a stale array.
    connectArgs_ = nullptr;
    if (answer == NetConnectionControl::ConnectAnswer::InStatus)
        return kUndefinedValue;
    return answer == NetConnectionControl::ConnectAnswer::Made ? kTrueValue : kFalseValue;
}

// Without a legacy object or a player the answer is false.
bool NetConnectionObject::legacyConnected() {
    ControlScope control(this);
    return control && control->isConnected();
}

// A call's Responder, kept by the connection until the answer comes (the
// record is a root and counts as a reference: the Responder lives while
// it waits).
struct ScriptPendingCall final : PendingCall {
    ScriptPendingCall(GC* gc, uint32_t id, ResponderObject* r) : PendingCall(gc, id, Front::Script) { responder = r; }
    RCMember<ResponderObject> responder;
};

// The front is tested before the cast, because a PendingCall from another front has no responder
// field. Null covers both a missing call and a foreign one.
ResponderObject* NetConnectionObject::responderOf(const PendingCall* call) {
    return call && call->front == PendingCall::Front::Script ? static_cast<const ScriptPendingCall*>(call)->responder.get()
                                                             : nullptr;
}

// A call of script content: the command, its Responder and its arguments
// in script values, written in the object encoding.
class NetConnectionObject::ScriptCall final : public NetConnectionCall {
public:
    ScriptCall(NetConnectionObject* owner, ScriptValue command, ResponderObject* responder, ArrayObject* args)
        : owner_(owner), vm_(owner->playerCore()), command_(command), responder_(responder), args_(args) {}
    std::string name() override { return textOf(vm_, command_); }
    // Returns null when the script gave no Responder, so that no record is kept for the answer.
    // Otherwise a new record roots the Responder under the call's id.
    PendingCall* keepResponder(uint32_t id) override {
        return responder_ ? new ScriptPendingCall(gcOf(owner_), id, responder_) : nullptr;
    }
    // Arguments past the limit are dropped without an error: with 70 arguments the first 64 are
    // sent. A null array counts as no arguments.
    std::unique_ptr<MediaMessage> command(double id) override {
        // At most as many values as a command carries.
        ScriptValue values[kMaxCommandValues];
        int32_t n = int32_t(std::min<uint32_t>(args_ ? args_->getLength() : 0, kMaxCommandValues));
        for (int32_t i = 0; i < n; ++i)
            values[i] = args_->get(uint32_t(i));
        return owner_->commandMessageOf(command_, id, n, values);
    }
    // Packs all the arguments into one new array and encodes that, so the body is a single value
    // even for a call without arguments, which gives an empty array. The 64-value limit of
    // command() does not apply here.
    bool remotingBody(std::vector<uint8_t>* out) override {
        auto* top = static_cast<PlayerTopScope*>(owner_->toplevel());
        ArrayObject* array = newArray(top);
        for (uint32_t i = 0, n = args_ ? args_->getLength() : 0; i < n; ++i) {
            ScriptValue v = args_->get(i);
            array->push(&v, 1);
        }
        owner_->remotingValue(array->toValue(), out);
        return true;
    }

private:
    NetConnectionObject* owner_;
    PlayerVMCore* vm_;
    ScriptValue command_;
    ResponderObject* responder_;
    ArrayObject* args_;
};

void NetConnectionObject::call(ScriptValue command, ResponderObject* responder, ArrayObject* args) {
    ControlScope control(this);
    if (!control)
        return;
    // Lives on the stack with plain pointers to the script's values, so it is good for the length
    // of control->call. What has to last until the answer goes into the record from keepResponder.
    ScriptCall call(this, command, responder, args);
    control->call(call);
}

// An operation that is not a string is ignored. The value is encoded at once, so later changes to
// the script object do not alter the header.
void NetConnectionObject::addHeader(ScriptValue operation, bool mustUnderstand, ScriptValue value) {
    ControlScope control(this);
    if (!control || !isStringValue(operation))
        return;
    std::vector<uint8_t> bytes;
    remotingValue(value, &bytes);
    control->addHeader(textOf(playerCore(), operation), mustUnderstand, &bytes);
}

// Queues the status instead of raising it here; dispatchStatusRecord raises it later. The stream
// or group is stored by serial number, not by pointer, because it may be gone by then.
void NetConnectionObject::postConnectionStatus(const char* code, const char* level, NetBridgeObject* streamOrGroup) {
    NetStatusRecord record;
    record.code = code;
    record.level = level;
    if (streamOrGroup) {
        // The code's prefix decides the property name: "NetStream.Connect.Success" gives "stream",
        // and a code with another prefix, such as "NetGroup.Connect.Success", gives "group". The
        // same name later selects the list that is searched, so the object's type has to agree
        // with the code.
        record.extraName = strncmp(code, "NetStream", 9) == 0 ? "stream" : "group";
        record.objectId = streamOrGroup->serialNumber();
    }
    core().postStatusRecord(std::move(record));
}

NetGroupObject* NetConnectionObject::findGroupById(uint64_t id) const {
    for (NetGroupObject* g : link_->groups)
        if (g->serialNumber() == id)
            return g;
    return nullptr;
}

// Searches the connection's streams by serial number, which is not the server's stream id that
// findStreamById compares. Null when the stream has left the list.
NetStreamObject* NetConnectionObject::findStreamBySerial(uint64_t serial) const {
    for (NetStreamObject* s : link_->streams)
        if (s->serialNumber() == serial)
            return s;
    return nullptr;
}

void NetConnectionObject::dispatchStatusRecord(const NetStatusRecord& record) {
    if (record.extraName.empty()) {
        dispatchNetStatus(record.code.c_str(), record.level.c_str());
        return;
    }
    // An object that went before the drain is not reported.
    NetBridgeObject* object = nullptr;
    if (record.extraName == "group")
        object = findGroupById(record.objectId);
    else if (record.extraName == "stream")
        object = findStreamBySerial(record.objectId);
    if (!object)
        return;
    // Two parallel lists, with the names ended by a null: the event's info object gets one extra
    // property holding the stream or group.
    const char* names[] = {record.extraName.c_str(), nullptr};
    ScriptValue values[] = {object->toValue()};
    dispatchNetStatus(record.code.c_str(), record.level.c_str(), nullptr, nullptr, kUndefinedValue, names, values);
}

// Takes down what depended on the server in order: groups, shared objects, waiting createStream
// calls, then the streams. The waiting calls go before the streams are told, so a late answer
// finds no entry in streamCalls_.
void NetConnectionObject::streamsLoseServer() {
    // The groups' handles went with the transport.
    for (NetGroupObject* g : std::vector<NetGroupObject*>(link_->groups))
        g->transportGone();
    if (sharedObjectsLoseConnection)
        sharedObjectsLoseConnection(this);
    streamCalls_.clear();
    unconnectedPeerStreams_.clear();
    unconnectedKept_.clear();
    // serverGone may change the link's list, so the loop runs over a copy and skips a stream that
    // has left in the meantime.
    std::vector<NetStreamObject*> streams = link_->streams;
    for (NetStreamObject* s : streams)
        if (link_->has(s))
            s->serverGone();
}

// Peer streams are passed over, so that an id sent by the server cannot select one of them.
NetStreamObject* NetConnectionObject::findStreamById(uint32_t id) {
    for (NetStreamObject* s : link_->streams)
        if (!s->peerStream() && s->serverStreamId() == id)
            return s;
    return nullptr;
}

// Asks the server for a stream id on behalf of s. The answer comes back through answerStreamCall,
// which finds s by the transaction id. Without a connected transport nothing is sent or recorded.
void NetConnectionObject::createStream(NetStreamObject* s) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    // Taken before the local named core is declared, since that local hides the method of the same
    // name.
    NetConnectionCore& c = core();
    if (!c.connectedTransport() || !top)
        return;
    double id = c.takeTransactionId();
    // Recorded before the command is sent, so that the answer has something to match. The pointer
    // does not keep the stream alive; the answer checks the link before using it.
    streamCalls_[id] = s;
    PlayerVMCore* core = playerCore();
    c.send(commandMessage(top, core->internStringLatin1("createStream"), id, 0, nullptr));
}

void NetConnectionObject::closeChannel(NetTransportChannel* channel) {
    if (core().transport() && channel)
        core().transport()->closeChannel(channel);
}

// With no transport or no message nothing is sent, and the message is freed on return.
void NetConnectionObject::sendOnChannel(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) {
    if (core().transport() && message)
        core().transport()->sendMessage(channel, std::move(message));
}

// Builds a stream's command or, when command is null, a data message that holds just the values. A
// command starts with its name, transaction id 0 and a null. With encoding 3, "play" becomes a
// zero byte, "play", 0, null and the arguments, under the AMF3 command type.
std::unique_ptr<MediaMessage> NetConnectionObject::streamMessage(const char* command, int32_t argc,
                                                                 const ScriptValue* args) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    bool amf3 = core().encoding() >= 3;
    // The writer is set to encoding 0 even when the message has an AMF3 type: the zero byte in
    // front announces AMF0 values. commandMessage differs, as it lets objects switch to AMF3.
    RazAMF0Writer writer(top, 0, Amf0Arrays::Ecma);
    AMF0OutputBuffer& b = writer.buffer();
    if (amf3)
        b.pushByte(0);
    if (command) {
        pushString(b, command);
        pushNumber(b, 0);
        b.pushByte(kAmf0Null);
    }
    for (int32_t i = 0; i < argc; ++i)
        writer.writeScriptValue(args[i]);
    uint8_t type = command ? (amf3 ? kRtmpCommandAmf3 : kRtmpCommandAmf0) : (amf3 ? kRtmpDataAmf3 : kRtmpDataAmf0);
    return NetConnectionCore::makeMessage(playerCore()->player(), type, b);
}

// Reads up to max values and returns how many there were, or -1 for a bad prefix, a malformed
// value or an exception. After -1 the array may be partly filled and must not be used. An empty
// AMF0 message gives 0, and whatever follows the last value that fits is left unread.
int32_t NetConnectionObject::readCommand(PlayerTopScope* top, const MediaMessage& message, ScriptValue* values,
                                         int32_t max) {
    auto* core = static_cast<PlayerVMCore*>(top->core());
    const uint8_t* bytes = message.payload();
    size_t length = message.length();
    if (message.type() == kRtmpCommandAmf3 || message.type() == kRtmpDataAmf3) {
        // An AMF3 command is an AMF0 one behind a zero byte.
        if (length == 0 || bytes[0] != 0)
            return -1;
        ++bytes;
        --length;
    }
    int32_t count = 0;
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        RazAMF0Reader reader(top, bytes, length);
        while (count < max && reader.buffer().remaining() > 0 && !reader.buffer().error())
            values[count++] = reader.readScriptValue();
        if (reader.buffer().error())
            return -1;
    } catch (ScriptThrow& thrown) {
        // The exception is ended here without a report: a command that cannot be read counts as
        // malformed, not as a script error.
        frame.beginCatch(thrown);
        return -1;
    }
    return count;
}

// Returns null when there is no toplevel or player core, and when reading or writing an argument
// throws. In that last case the error is reported and the partly written command is dropped.
std::unique_ptr<MediaMessage> NetConnectionObject::buildConnectCommand(const Target& target,
                                                                      const std::string& contentUrl, bool zpad) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    PlayerVMCore* core = playerCore();
    if (!top || !core)
        return nullptr;
    uint32_t encoding = legacyEncoding_;
    // "connect", 1, the client's description, then the further arguments
    // (always plain AMF0).
    RazAMF0Writer writer(top, 0, Amf0Arrays::Ecma);
    AMF0OutputBuffer& b = writer.buffer();
    NetConnectionCore::writeConnectHead(b, target, contentUrl, zpad, &encoding);
    // connectArgs_ is set just while connect runs; at other times the head goes out alone.
    uint32_t n = connectArgs_ ? connectArgs_->getLength() : 0;
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        for (uint32_t i = 0; i < n; ++i)
            writer.writeScriptValue(connectArgs_->get(i));
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
        return nullptr;
    }
    return NetConnectionCore::makeMessage(core->player(), kRtmpCommandAmf0, b);
}

// Starts from the defaults and replaces those for which the object has a usable member. A missing
// member, a null or undefined value and a throwing getter all leave the default.
RtmpDiscoverySettings NetConnectionObject::discoverySettings() {
    RtmpDiscoverySettings s;
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    PlayerVMCore* core = playerCore();
    if (!top)
        return s;
    ScriptValue self = toValue();
    // Members of an instance of a dynamic subclass (a NetConnection itself
    // has none of them, its uri aside); a getter that throws leaves the
    // default.
    auto member = [&](const char* name, ScriptValue* out) {
        String* n = core->internStringLatin1(name);
        PlayerVMCore::ScriptRunScope run(core);
        CatchFrame frame(core);
        try {
            // Asks whether the member exists before reading it, so that an absent name is a plain
            // false and not an exception.
            if (!top->hasProperty(self, Multiname(core->publicNamespaces(), n), top->toDispatchTable(self)))
                return false;
            *out = top->getPublicProperty(self, n);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            return false;
        }
        return !isNullOrUndefined(*out);
    };
    ScriptValue v;
    if (member("zpadPort", &v))
        s.port = core->valueToInt32(v);
    if (member("uri", &v) && isStringValue(v))
        s.uri = textOf(core, v);
    if (member("zpadZone", &v))
        s.zone = core->valueToInt32(v);
    if (member("zpadOnly", &v))
        s.only = core->valueToBoolean(v);
    // The default wait depends on zpadOnly, so it is set after that member is read and before
    // zpadWait can replace it. With zpadOnly true the wait is 250, and a zpadWait of 40 then makes
    // it 40.
    s.waitMs = s.only ? 250 : 100;
    if (member("zpadWait", &v))
        s.waitMs = core->valueToInt32(v);
    return s;
}

// Writes name, transaction id, a null in the command object's place and then the arguments. A
// value that throws while it is written is not caught here: callers passing script values go
// through commandMessageOf or catch it themselves, as reply does.
std::unique_ptr<MediaMessage> NetConnectionObject::commandMessage(PlayerTopScope* top, String* name, double id,
                                                                  int32_t argc, const ScriptValue* args) {
    // Encoding 3 sends the same values as an AMF3 command: a zero byte
    // first, and objects through the AMF3 switch.
    uint32_t encoding = core().encoding();
    bool amf3 = encoding >= 3;
    RazAMF0Writer writer(top, encoding, Amf0Arrays::Ecma);
    AMF0OutputBuffer& b = writer.buffer();
    if (amf3)
        b.pushByte(0);
    writer.writeScriptValue(stringToValue(name));
    pushNumber(b, id);
    b.pushByte(kAmf0Null);
    for (int32_t i = 0; i < argc; ++i) {
        if (amf3)
            writer.writeOwnedValue(args[i]);
        else
            writer.writeScriptValue(args[i]);
    }
    return NetConnectionCore::makeMessage(playerCore()->player(), amf3 ? kRtmpCommandAmf3 : kRtmpCommandAmf0, b);
}

// A message with a stream id goes to that stream, and is dropped if no stream has the id. Stream 0
// is the connection itself, where just the shared-object types are handled here and the others are
// ignored.
void NetConnectionObject::rtmpMessage(std::unique_ptr<MediaMessage> message) {
    if (message->streamId() != 0) {
        if (NetStreamObject* s = findStreamById(message->streamId()))
            s->serverMessage(std::move(message));
        return;
    }
    uint8_t type = message->type();
    if (type == kRtmpSharedObjectAmf0 || type == kRtmpSharedObjectAmf3 || type == kRtmpDataAmf3) {
        // Type 15 messages on the connection's own stream are read as
        // shared-object messages, as type 16 ones.
        if (receiveSharedObjectMessage)
            receiveSharedObjectMessage(this, *message);
    }
}

// Events for stream 0 or for an unknown stream are ignored.
void NetConnectionObject::rtmpUserControl(uint16_t event, uint32_t streamId) {
    if (NetStreamObject* s = streamId != 0 ? findStreamById(streamId) : nullptr)
        s->onUserControlEvent(event);
}

// One command of the server read in script values (on the stack: the
// collector sees them while the legacy connection handles the command).
class NetConnectionObject::ServerCommand final : public NetServerCommand {
public:
    ServerCommand(NetConnectionObject* owner, PlayerTopScope* top, const MediaMessage& message)
        : owner_(owner), top_(top), vm_(owner->playerCore()) {
        count_ = readCommand(top, message, values_, kMaxCommandValues);
        // A command needs a name, an id and a command object, so fewer than three values or a name
        // that is not a string makes it invalid. Setting the count to 0 also covers the -1 of a
        // failed read, and keeps info() and callClient away from the values.
        if (count_ < 3 || !isStringValue(values_[0])) {
            count_ = 0;
            return;
        }
        name = textOf(vm_, values_[0]);
        // An id that is not a number becomes 0.
        id = isNumberValue(values_[1]) ? vm_->valueToNumber(values_[1]) : 0;
    }
    bool valid() const { return count_ >= 3; }

    int32_t capabilities() override {
        if (!isObjectValue(values_[2]))
            return 0;
        ScriptValue caps = property(values_[2], "capabilities");
        return isNumberValue(caps) ? vm_->valueToInt32(caps) : 0;
    }
    bool infoIsObject() override { return isObjectValue(info()); }
    bool infoNumber(double* out) override {
        if (!isNumberValue(info()))
            return false;
        *out = vm_->valueToNumber(info());
        return true;
    }
    // The value is cut to a whole number, so 3.7 reads as 3. A missing or non-numeric
    // objectEncoding gives 0, the same as plain AMF0.
    double infoEncoding() override {
        if (!isObjectValue(info()))
            return 0;
        ScriptValue encoding = property(info(), "objectEncoding");
        return isNumberValue(encoding) ? double(uint32_t(vm_->valueToNumber(encoding))) : 0;
    }
    std::string infoCode() override {
        if (!isObjectValue(info()))
            return std::string();
        ScriptValue code = property(info(), "code");
        return isStringValue(code) ? textOf(vm_, code) : std::string();
    }
    // The server's own info object becomes the event's info, so no code or level is passed. Info
    // that is not an object raises no event.
    void dispatchInfo() override {
        if (isObjectValue(info()))
            owner_->dispatchNetStatus(nullptr, nullptr, nullptr, nullptr, info());
    }
    // Picks the Responder's result or status function according to the kind of answer. False means
    // that nothing was called, because the call was not from script or has no function for this
    // outcome.
    bool callResponder(PendingCall& call, bool isResult) override {
        ResponderObject* ro = responderOf(&call);
        ScriptObject* function = ro ? (isResult ? ro->result() : ro->status()) : nullptr;
        if (!function)
            return false;
        ResponderObject::invokeResponder(ro, function, info());
        return true;
    }
    // The first three values are the name, the id and the command object, so the method gets what
    // follows: five values read mean two arguments. Its return value stays in result_ for reply.
    bool callClient() override {
        return owner_->bridgeCallback(vm_->internString(vm_->valueToString(values_[0])), count_ - 3, values_ + 3,
                                      kUndefinedValue, &result_);
    }
    // Answers under the server's own transaction id. A call that ran sends "_result" with the
    // method's return value; one that did not sends "_error" with an object holding code and
    // level. For id 5 the message is "_result", 5, null, value. Null is returned if building it
    // throws, after the error is reported.
    std::unique_ptr<MediaMessage> reply(bool called) override {
        ScriptValue value = result_;
        PlayerVMCore::ScriptRunScope run(vm_);
        CatchFrame frame(vm_);
        try {
            if (!called) {
                ScriptObject* failure = static_cast<ObjectClass*>(top_->objectClass())->createPlainObject();
                top_->setPublicProperty(failure->toValue(), vm_->internStringLatin1("code"),
                                        stringToValue(vm_->newStringFromUTF8CString("NetConnection.Call.Failed")));
                top_->setPublicProperty(failure->toValue(), vm_->internStringLatin1("level"),
                                        stringToValue(vm_->newStringFromUTF8CString("error")));
                value = failure->toValue();
            }
            String* name = vm_->newStringFromUTF8CString(called ? "_result" : "_error");
            return owner_->commandMessage(top_, name, id, 1, &value);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            vm_->reportScriptError(frame.exception());
        }
        return nullptr;
    }

private:
    // The fourth value, or undefined when the command stopped after three.
    ScriptValue info() const { return count_ > 3 ? values_[3] : kUndefinedValue; }
    // A getter can run script and throw. The exception ends here and the property reads as
    // undefined, which the type tests of the callers turn into their defaults.
    ScriptValue property(ScriptValue object, const char* name) {
        PlayerVMCore::ScriptRunScope run(vm_);
        CatchFrame frame(vm_);
        try {
            return top_->getPublicProperty(object, vm_->internStringLatin1(name));
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
        }
        return kUndefinedValue;
    }
    NetConnectionObject* owner_;
    PlayerTopScope* top_;
    PlayerVMCore* vm_;
    ScriptValue values_[kMaxCommandValues];
    int32_t count_ = 0;
    ScriptValue result_ = kUndefinedValue;
};

// Answers true without reading when the peer or its toplevel is gone, and false for a malformed
// command, which does not reach the sink. The command lives on the stack, so the sink has to
// finish with it before returning.
bool ScriptNetConnectionCore::readServerCommand(const MediaMessage& message, NetServerCommandSink* sink) {
    auto* top = peer ? static_cast<PlayerTopScope*>(peer->toplevel()) : nullptr;
    if (!top)
        return true;
    NetConnectionObject::ServerCommand command(peer, top, message);
    return command.valid() && sink->serverCommand(command);
}

std::unique_ptr<MediaMessage> ScriptNetConnectionCore::commandMessage(Raz1Value name, double id,
                                                                              int32_t argc,
                                                                              const Raz1Value* args) {
    if (!peer)
        return nullptr;
    // The script's own values again (an object crossed as a wrapper of
    // itself), at most as many as a command carries.
    ScriptValue values[kMaxCommandValues];
    int32_t n = std::min(argc, kMaxCommandValues);
    for (int32_t i = 0; i < n; ++i)
        values[i] = peer->fromLegacyValue(args[i]);
    return peer->commandMessageOf(peer->fromLegacyValue(name), id, n, values);
}

// The guarded way to commandMessage: turning the name into a string and writing the arguments can
// both throw. An exception is reported as a script error and gives null, so callers have to expect
// no message.
std::unique_ptr<MediaMessage> NetConnectionObject::commandMessageOf(ScriptValue name, double id, int32_t argc,
                                                                    const ScriptValue* args) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    PlayerVMCore* core = playerCore();
    if (!top || !core)
        return nullptr;
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        return commandMessage(top, core->internString(core->valueToString(name)), id, argc, args);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
    }
    return nullptr;
}

// Returns true when the id belonged to a createStream call, even if the answer is an error or the
// stream has gone, since the answer is used up either way. If id 2 is waiting and the result
// carries 1, the stream gets server id 1.
bool ScriptNetConnectionCore::answerStreamCall(double id, bool isResult, NetServerCommand& command) {
    if (!peer)
        return false;
    auto call = peer->streamCalls_.find(id);
    if (call == peer->streamCalls_.end())
        return false;
    NetStreamObject* stream = call->second;
    // Erased before the stream is told, so the id is answered once and the iterator is not needed
    // after code that may change the map.
    peer->streamCalls_.erase(call);
    double streamId = 0;
    if (peer->link_->has(stream) && isResult && command.infoNumber(&streamId))
        stream->serverStreamResult(uint32_t(streamId));
    return true;
}

// Chooses who receives a server call. With no target, or this object as target, it is the script's
// client if that is another object, and otherwise the connection. A different target given by the
// caller is kept as it is.
bool NetConnectionObject::bridgeCallback(String* methodName, int32_t argc, const ScriptValue* args,
                                         ScriptValue target, ScriptValue* result) {
    PlayerVMCore* core = playerCore();
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    if (!core || !top)
        return false;
    bool toClient = false;
    if (isUndefinedWord(target) || target == toValue()) {
        target = toValue();
        PlayerVMCore::ScriptRunScope run(core);
        CatchFrame frame(core);
        try {
            ScriptValue client = top->getPublicProperty(toValue(), core->internStringLatin1("client"));
            if (isObjectValue(client) && client != toValue()) {
                target = client;
                toClient = true;
            }
        } catch (ScriptThrow& thrown) {
            // If reading client throws, the target stays this object and the call still goes
            // ahead.
            frame.beginCatch(thrown);
        }
    }
    if (NetBridgeObject::bridgeCallback(methodName, argc, args, target, result))
        return true;
    // The server's close, which the client does not take, is the
    // connection's own.
    if (toClient && strcasecmp(utf8Text(methodName).c_str(), "close") == 0)
        return NetBridgeObject::bridgeCallback(methodName, argc, args, toValue(), result);
    return false;
}

void* NetConnectionClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) NetConnectionClass(t);
}

NetConnectionClass::NetConnectionClass(DispatchTable* vt) : ClassClosure(vt, &NetConnectionObject::create) {
    createPrototype();
}

// Sizes and slot offsets are both the C++ object's size, so the script's slots start right behind
// the native fields. Because they come from sizeof, a new field moves the slots along with it.
void nativeClass_NetConnectionClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&NetConnectionClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(NetConnectionClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(NetConnectionObject));
}

// ---- natives ----

ScriptValue native_NetConnection_get_httpIdleTimeout(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(connectionOf(argv)->httpIdleTimeout());
}

ScriptValue native_NetConnection__SetHTTPIdleTimeout(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    connectionOf(argv)->setHttpIdleTimeout(argc > 0 ? env->core()->valueToNumber(argv[1]) : 0);
    return kUndefinedValue;
}

// Null stands for an argument that is not a string, a caller without a security context, or a URI
// that does not resolve against the caller's URL. On success uri holds the resolved text.
ScriptValue native_NetConnection_rtmpResolve(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    if (argc < 1 || !isStringValue(argv[1]))
        return kNullValue;
    auto* core = static_cast<PlayerVMCore*>(env->core());
    auto* top = static_cast<PlayerTopScope*>(env->toplevel());
    SecurityContext* caller = top->callerSecurityContext();
    std::string uri = textOf(core, argv[1]);
    if (!caller || !resolveNetURI(uri, caller->effectiveUrl().text()))
        return kNullValue;
    return stringToValue(core->newStringFromUTF8CString(uri.c_str()));
}

// The root of the calling script becomes the connection's owner, whose unloading closes it.
// Without one the legacy object is still made, but nothing ties it to content.
ScriptValue native_NetConnection_makeLegacyObject(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* top = static_cast<PlayerTopScope*>(env->toplevel());
    connectionOf(argv)->makeLegacyObject(top ? top->callerRootObject() : nullptr);
    return kUndefinedValue;
}

ScriptValue native_NetConnection_get_hasLegacyObject(MethodEnv*, int32_t, ScriptValue* argv) {
    return connectionOf(argv)->legacyObject() ? kTrueValue : kFalseValue;
}

// Missing arguments have defaults: a null command, encoding 3 and no further arguments. The
// caller's root goes along for connectRoot_.
ScriptValue native_NetConnection_connectionConnect(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    uint32_t encoding = argc > 1 ? uint32_t(env->core()->valueToNumber(argv[2])) : 3;
    ArrayObject* args = argc > 2 && isObjectValue(argv[3]) ? static_cast<ArrayObject*>(valuePointer(argv[3])) : nullptr;
    auto* top = static_cast<PlayerTopScope*>(env->toplevel());
    return connectionOf(argv)->connect(argc > 0 ? argv[1] : kNullValue, encoding, args,
                                       top ? top->callerRootObject() : nullptr);
}

ScriptValue native_NetConnection_get_legacyInStatus(MethodEnv*, int32_t, ScriptValue* argv) {
    NetConnectionObject::ControlScope control(connectionOf(argv));
    return control && control->inStatus() ? kTrueValue : kFalseValue;
}

ScriptValue native_NetConnection_get_legacyConnected(MethodEnv*, int32_t, ScriptValue* argv) {
    return connectionOf(argv)->legacyConnected() ? kTrueValue : kFalseValue;
}

ScriptValue native_NetConnection_connectionClose(MethodEnv*, int32_t, ScriptValue* argv) {
    // The scope is declared in the condition, so the security context stays entered while close
    // runs. Without a legacy object the close does nothing.
    if (NetConnectionObject::ControlScope control(connectionOf(argv)); control)
        control->close();
    return kUndefinedValue;
}

ScriptValue native_NetConnection_connectionCall(MethodEnv*, int32_t argc, ScriptValue* argv) {
    if (argc < 3)
        return kUndefinedValue;
    // The script half typed them: a Responder or null, an Array.
    auto* responder = isObjectValue(argv[2]) ? static_cast<ResponderObject*>(valuePointer(argv[2])) : nullptr;
    auto* args = isObjectValue(argv[3]) ? static_cast<ArrayObject*>(valuePointer(argv[3])) : nullptr;
    connectionOf(argv)->call(argv[1], responder, args);
    return kUndefinedValue;
}

ScriptValue native_NetConnection_connectionAddHeader(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    if (argc < 3)
        return kUndefinedValue;
    connectionOf(argv)->addHeader(argv[1], env->core()->valueToBoolean(argv[2]), argv[3]);
    return kUndefinedValue;
}

// What the transport of the connected connection is: 4 the proxy type, 5
// whether it runs over TLS, 6 its protocol, 7 to 10 the peer ids and
// nonces (a peer-to-peer transport's); undefined when it has none (or the
// connection is not connected: the first three).
ScriptValue native_NetConnection_transportInfo(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    NetConnectionObject::ControlScope control(connectionOf(argv));
    if (argc < 1 || !control)
        return kUndefinedValue;
    auto code = uint32_t(env->core()->valueToNumber(argv[1]));
    bool connected = control->isConnected();
    // An empty string means the transport has no such value, and script sees undefined.
    auto text = [&](const std::string& t) {
        return t.empty() ? kUndefinedValue : stringToValue(env->core()->newStringFromUTF8CString(t.c_str()));
    };
    switch (code) {
    case 4: return connected ? text(control->proxyTypeName()) : kUndefinedValue;
    case 5: return connected && control->usingTls() ? kTrueValue : kFalseValue;
    case 6: return connected ? text(control->protocolName()) : kUndefinedValue;
    case 7:
    case 8:
    case 9:
    // Maps the script's codes 7, 8, 9 and 10 to the control's 3, 4, 5 and 6. Unlike the cases
    // above, this one does not ask whether the connection is connected.
    case 10: return text(control->peerInfo(code - 7 + 3));
    default: return kUndefinedValue;
    }
}

ScriptValue native_NetConnection_setLegacyMember(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    if (argc < 2)
        return kUndefinedValue;
    connectionOf(argv)->setLegacyMember(textOf(env->core(), argv[1]).c_str(), argv[2]);
    return kUndefinedValue;
}

// The member's value comes from the legacy object and is converted before script sees it, the
// reverse of setLegacyMember.
ScriptValue native_NetConnection_legacyMemberValue(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    if (argc < 1)
        return kUndefinedValue;
    NetConnectionObject* c = connectionOf(argv);
    return c->fromLegacyValue(c->legacyMember(textOf(env->core(), argv[1]).c_str()));
}

}  // namespace tuvo
