#include "player/api/net/NetConnectionObject.h"

#include <algorithm>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/net/NetGroupObject.h"
#include "player/api/net/NetStreamObject.h"
#include "player/api/net/RemotingResponder.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/PlayerNetState.h"
#include "player/net/amf0/Amf0Format.h"
#include "player/net/amf0/RazAMF0Reader.h"
#include "player/net/amf0/RazAMF0Writer.h"
#include "player/net/rtmp/NetConnectionUri.h"
#include "player/net/rtmp/RtmfpConnection.h"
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
// The connect command's transaction.
constexpr double kConnectTransaction = 1;
// What the connect command tells the server about this client.
constexpr const char* kClientVersion = "DAD 51,1,3,1";
constexpr double kCapabilities = 232;
constexpr double kAudioCodecs = 2551;
constexpr double kVideoCodecs = 124;
constexpr double kVideoFunction = 1;

NetConnectionObject* connectionOf(ScriptValue* argv) {
    return static_cast<NetConnectionObject*>(valuePointer(argv[0]));
}

std::string textOf(ExecCore* core, ScriptValue v) { return utf8Text(core->valueToString(v)); }

void pushString(AMF0OutputBuffer& b, const std::string& s) {
    b.pushByte(kAmf0String);
    b.pushString(s, Amf0Length::U16);
}

void pushNumber(AMF0OutputBuffer& b, double v) {
    b.pushByte(kAmf0Number);
    b.pushDouble(v);
}

void pushName(AMF0OutputBuffer& b, const char* name) { b.pushString(name, Amf0Length::U16); }

}  // namespace

void* NetConnectionObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) NetConnectionObject(it, c->prototype());
}

NetConnectionObject::NetConnectionObject(DispatchTable* vt, ScriptObject* proto)
    : EventDispatcherObject(vt, proto), events_(this), link_(std::make_shared<NetConnectionLink>()) {
    link_->connection = this;
}

NetConnectionObject::~NetConnectionObject() {
    endTransport();
    link_->connection = nullptr;
}

bool NetConnectionObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(pendingCalls_.get());
    gc->markObject(unconnectedKept_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void NetConnectionObject::endTransport() {
    if (NetConnectionTransport* t = transport_) {
        transport_ = nullptr;
        t->disconnect();
    }
    streamsLoseServer();
}

void NetConnectionObject::dispatchGroupStatus(const char* code, const char* level, ScriptObject* group) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    if (!top)
        return;
    PlayerVMCore* core = playerCore();
    ScriptObject* info = static_cast<ObjectClass*>(top->objectClass())->createPlainObject();
    auto put = [&](const char* key, ScriptValue value) {
        top->setPublicProperty(info->toValue(), core->internStringLatin1(key), value);
    };
    put("code", stringToValue(core->newStringFromUTF8CString(code)));
    put("level", stringToValue(core->newStringFromUTF8CString(level)));
    put("group", group ? group->toValue() : kNullValue);
    dispatchStatus(info);
}

void NetConnectionObject::streamsLoseServer() {
    // The groups' handles went with the transport.
    for (NetGroupObject* g : std::vector<NetGroupObject*>(link_->groups))
        g->transportGone();
    if (sharedObjectsLoseConnection)
        sharedObjectsLoseConnection(this);
    streamCalls_.clear();
    std::vector<NetStreamObject*> streams = link_->streams;
    for (NetStreamObject* s : streams)
        if (link_->has(s))
            s->serverGone();
}

NetStreamObject* NetConnectionObject::findStreamById(uint32_t id) {
    for (NetStreamObject* s : link_->streams)
        if (!s->peerStream() && s->serverStreamId() == id)
            return s;
    return nullptr;
}

void NetConnectionObject::close() {
    remoting_.reset();
    unconnectedPeerStreams_.clear();
    unconnectedKept_.clear();
    endTransport();
    state_ = kNone;
    pendingCalls_.clear();
}

void NetConnectionObject::createStream(NetStreamObject* s) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    if (!transport_ || state_ != kConnected || !top)
        return;
    double id = nextTransactionId_++;
    streamCalls_[id] = s;
    PlayerVMCore* core = playerCore();
    transport_->sendMessage(nullptr, commandMessage(top, core->internStringLatin1("createStream"), id, 0, nullptr));
}

NetTransportChannel* NetConnectionObject::openChannel() {
    return transport_ && state_ == kConnected ? transport_->openChannel() : nullptr;
}

void NetConnectionObject::closeChannel(NetTransportChannel* channel) {
    if (transport_ && channel)
        transport_->closeChannel(channel);
}

void NetConnectionObject::sendOnChannel(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) {
    if (transport_ && message)
        transport_->sendMessage(channel, std::move(message));
}

std::unique_ptr<MediaMessage> NetConnectionObject::streamMessage(const char* command, int32_t argc,
                                                                 const ScriptValue* args) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    bool amf3 = encoding_ >= 3;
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
    auto message = std::make_unique<MediaMessage>(type, uint32_t(b.position()));
    message->append(b.bytes(), b.position());
    CorePlayer* player = playerCore()->player();
    message->setTimestamp(player ? uint32_t(int64_t(player->currentTimeMs())) : 0);
    return message;
}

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
        frame.beginCatch(thrown);
        return -1;
    }
    return count;
}

std::string NetConnectionObject::transportName() const {
    if (scheme_ == "rtmfp")
        return "rtmfp";
    if (current_.transport == SocketTransport::Tls)
        return "rtmps";
    return current_.carrier == RtmpCarrier::Tunnel ? "rtmpt" : "rtmp";
}

std::string NetConnectionObject::proxyTypeName() const {
    if (current_.viaProxy)
        return "CONNECT";
    if (current_.carrier != RtmpCarrier::Tunnel)
        return "none";
    return current_.transport == SocketTransport::Tls ? "HTTPS" : "HTTP";
}

bool NetConnectionObject::usingTls() const {
    return current_.carrier == RtmpCarrier::Socket && current_.transport == SocketTransport::Tls;
}

bool NetConnectionObject::tryTransports() {
    CorePlayer* player = playerCore()->player();
    while (player && nextAttempt_ < attempts_.size()) {
        current_ = attempts_[nextAttempt_++];
        if (tryTransport(player))
            return true;
    }
    return false;
}

bool NetConnectionObject::tryTransport(CorePlayer* player) {
    // The per-frame network step polls the transport.
    netStateOf(player);
    if (scheme_ == "rtmfp") {
        auto* t = new RtmfpConnection(player, &events_);
        transport_ = t;
        if (t->open(host_, current_.port, uri_, connectMessage_->clone()))
            return true;
        transport_ = nullptr;
        t->disconnect();
        return false;
    }
    auto* t = new RtmpConnection(player, &events_, current_.transport, current_.carrier, contentType_);
    transport_ = t;
    if (current_.viaDiscovery) {
        // The connect command that tells the server a proxy carries it.
        t->setConnectMessage(proxiedConnectMessage_->clone());
        if (t->openThroughDiscovery(discovery_))
            return true;
        transport_ = nullptr;
        t->disconnect();
        return false;
    }
    t->setConnectMessage(connectMessage_->clone());
    if (t->open(host_, current_.port, current_.viaProxy))
        return true;
    transport_ = nullptr;
    t->disconnect();
    return false;
}

std::unique_ptr<MediaMessage> NetConnectionObject::buildConnectCommand(MethodEnv* env, const Target& target,
                                                                      ArrayObject* args, bool zpad) {
    auto* top = static_cast<PlayerTopScope*>(env->toplevel());
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    SecurityContext* caller = top->callerSecurityContext();
    const std::string& uri = target.uri;
    const std::string& app = target.app;
    uint32_t encoding = target.encoding;
    // "connect", 1, the client's description, then the further arguments
    // (always plain AMF0).
    RazAMF0Writer writer(top, 0, Amf0Arrays::Ecma);
    AMF0OutputBuffer& b = writer.buffer();
    pushString(b, "connect");
    pushNumber(b, kConnectTransaction);
    b.pushByte(kAmf0Object);
    pushName(b, "app");
    pushString(b, app);
    pushName(b, "zarvelVer");
    pushString(b, kClientVersion);
    pushName(b, "swfUrl");
    std::string content = caller ? caller->effectiveUrl().text() : "";
    if (content.empty() || content.rfind("file:", 0) == 0) {
        b.pushByte(kAmf0Undefined);
    } else {
        pushString(b, content);
    }
    pushName(b, "tcUrl");
    pushString(b, uri);
    pushName(b, "zpad");
    b.pushByte(kAmf0Boolean);
    b.pushByte(zpad ? 1 : 0);
    pushName(b, "capabilities");
    pushNumber(b, kCapabilities);
    pushName(b, "audioCodecs");
    pushNumber(b, kAudioCodecs);
    pushName(b, "videoCodecs");
    pushNumber(b, kVideoCodecs);
    pushName(b, "videoFunction");
    pushNumber(b, kVideoFunction);
    pushName(b, "pageUrl");
    b.pushByte(kAmf0Undefined);
    pushName(b, "objectEncoding");
    pushNumber(b, encoding);
    b.pushU16(0);
    b.pushByte(kAmf0ObjectEnd);
    uint32_t n = args ? args->getLength() : 0;
    for (uint32_t i = 0; i < n; ++i)
        writer.writeScriptValue(args->get(i));

    auto message = std::make_unique<MediaMessage>(kRtmpCommandAmf0, uint32_t(b.position()));
    message->append(b.bytes(), b.position());
    message->setTimestamp(uint32_t(int64_t(player->currentTimeMs())));
    return message;

}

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
    s.waitMs = s.only ? 250 : 100;
    if (member("zpadWait", &v))
        s.waitMs = core->valueToInt32(v);
    return s;
}

void NetConnectionObject::connect(MethodEnv* env, const Target& target, ArrayObject* args) {
    close();
    const std::string& uri = target.uri;
    uint32_t encoding = target.encoding;
    auto* top = static_cast<PlayerTopScope*>(env->toplevel());
    auto* core = static_cast<PlayerVMCore*>(env->core());
    CorePlayer* player = core->player();
    SecurityContext* caller = top->callerSecurityContext();
    int32_t verdict = player->checkUrlNavigation(uri.c_str(), caller, kNavigateConnection, UserGesture::NotNeeded);
    if (verdict != kNavigationAllowed) {
        dispatchStatus("NetConnection.Connect.Failed", "error");
        return;
    }
    encoding_ = encoding;
    // The connect command takes the first transaction id.
    nextTransactionId_ = kConnectTransaction + 1;
    pendingCalls_.set(this, newArray(top));

    connectMessage_ = buildConnectCommand(env, target, args, false);
    discovery_ = discoverySettings();
    bool discover = target.scheme != "rtmfp" && discovery_.appliesTo(target.host);
    proxiedConnectMessage_ = discover ? buildConnectCommand(env, target, args, true) : nullptr;

    host_ = target.host;
    scheme_ = target.scheme;
    uri_ = uri;
    contentType_ = target.contentType;
    attempts_ = rtmpTransportAttempts(target.scheme, target.port, rtmpProxyTypeOf(target.proxyType), discover);
    nextAttempt_ = 0;
    state_ = kConnecting;
    if (!tryTransports()) {
        state_ = kNone;
        dispatchStatus("NetConnection.Connect.Failed", "error");
    }
}

std::unique_ptr<MediaMessage> NetConnectionObject::commandMessage(PlayerTopScope* top, String* name, double id,
                                                                  int32_t argc, const ScriptValue* args) {
    // Encoding 3 sends the same values as an AMF3 command: a zero byte
    // first, and objects through the AMF3 switch.
    bool amf3 = encoding_ >= 3;
    RazAMF0Writer writer(top, encoding_, Amf0Arrays::Ecma);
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
    auto message = std::make_unique<MediaMessage>(amf3 ? kRtmpCommandAmf3 : kRtmpCommandAmf0, uint32_t(b.position()));
    message->append(b.bytes(), b.position());
    CorePlayer* player = playerCore()->player();
    message->setTimestamp(player ? uint32_t(int64_t(player->currentTimeMs())) : 0);
    return message;
}

void NetConnectionObject::call(MethodEnv* env, String* command, ScriptObject* responder, ArrayObject* args) {
    if (!transport_)
        return;
    auto* top = static_cast<PlayerTopScope*>(env->toplevel());
    double id = 0;
    if (responder) {
        id = nextTransactionId_++;
        static_cast<ArrayObject*>(pendingCalls_.get())->set(uint32_t(id), responder->toValue());
    }
    ScriptValue values[kMaxCommandValues];
    uint32_t n = args ? std::min<uint32_t>(args->getLength(), kMaxCommandValues) : 0;
    for (uint32_t i = 0; i < n; ++i)
        values[i] = args->get(i);
    transport_->sendMessage(nullptr, commandMessage(top, command, id, int32_t(n), values));
}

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
        return;
    }
    if (type == kRtmpCommandAmf0 || type == kRtmpCommandAmf3)
        handleCommand(*message);
}

void NetConnectionObject::rtmpUserControl(uint16_t event, uint32_t streamId) {
    if (NetStreamObject* s = streamId != 0 ? findStreamById(streamId) : nullptr)
        s->onUserControlEvent(event);
}

void NetConnectionObject::rtmpServerless() {
    if (state_ != kConnecting)
        return;
    state_ = kConnected;
    dispatchStatus("NetConnection.Connect.Success", "status");
}

std::string NetConnectionObject::peerInfo(uint32_t what) const {
    if (!transport_)
        return std::string();
    switch (what) {
    case 3:
        return transport_->nearId();
    case 4:
        return transport_->farId();
    case 5:
        return transport_->nearNonce();
    case 6:
        return transport_->farNonce();
    default:
        return std::string();
    }
}

void NetConnectionObject::rtmpClosed(const std::string&, bool reached) {
    transport_ = nullptr;
    streamsLoseServer();
    // A transport that did not reach the server gives way to the next.
    if (state_ == kConnecting && !reached && tryTransports())
        return;
    State was = state_;
    state_ = kNone;
    pendingCalls_.clear();
    if (was == kConnected)
        dispatchStatus("NetConnection.Connect.Closed", "status");
    else if (was == kConnecting)
        dispatchStatus("NetConnection.Connect.Failed", "error");
}

void NetConnectionObject::handleCommand(const MediaMessage& message) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    if (!top)
        return;
    PlayerVMCore* core = playerCore();
    ScriptValue values[kMaxCommandValues];
    int32_t count = readCommand(top, message, values, kMaxCommandValues);
    if (count < 3 || !isStringValue(values[0]))
        return;
    std::string name = textOf(core, values[0]);
    double id = isNumberValue(values[1]) ? core->valueToNumber(values[1]) : 0;
    ScriptValue info = count > 3 ? values[3] : kUndefinedValue;
    if (id == kConnectTransaction && state_ == kConnecting) {
        serverCapabilities_ = 0;
        if (isObjectValue(values[2])) {
            ScriptValue caps = top->getPublicProperty(values[2], core->internStringLatin1("capabilities"));
            serverCapabilities_ = isNumberValue(caps) ? core->valueToInt32(caps) : 0;
        }
        connectReply(name != "_error", info);
        return;
    }
    if (name == "_result" || name == "_error") {
        auto call = streamCalls_.find(id);
        if (call != streamCalls_.end()) {
            NetStreamObject* stream = call->second;
            streamCalls_.erase(call);
            if (link_->has(stream) && name == "_result" && isNumberValue(info))
                stream->serverStreamCreated(uint32_t(core->valueToNumber(info)));
            return;
        }
        auto* pending = static_cast<ArrayObject*>(pendingCalls_.get());
        if (!pending || !(id >= 2 && id < nextTransactionId_) || id != double(uint32_t(id)))
            return;
        ScriptValue r = pending->get(uint32_t(id));
        if (!isObjectValue(r))
            return;
        pending->deleteIndexProperty(uint32_t(id));
        auto* responder = static_cast<ScriptObject*>(valuePointer(r));
        bool result = name == "_result";
        // The script half types the argument: it is a Responder.
        auto* ro = static_cast<ResponderObject*>(responder);
        ScriptObject* function = ro ? (result ? ro->result() : ro->status()) : nullptr;
        if (function) {
            ResponderObject::invokeResponder(ro, function, info);
        } else if (!result && isObjectValue(info)) {
            dispatchStatus(static_cast<ScriptObject*>(valuePointer(info)));
        }
        return;
    }
    if (name == "onStatus") {
        if (isObjectValue(info))
            dispatchStatus(static_cast<ScriptObject*>(valuePointer(info)));
        return;
    }
    // A call of a method of the client.
    ScriptValue result = kUndefinedValue;
    bool called = callClientMethod(core->internString(core->valueToString(values[0])), count - 3, values + 3, &result);
    if (id != 0 && transport_)
        reply(id, called, result);
}

void NetConnectionObject::reply(double id, bool success, ScriptValue value) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    PlayerVMCore* core = playerCore();
    if (!success) {
        ScriptObject* failure = static_cast<ObjectClass*>(top->objectClass())->createPlainObject();
        top->setPublicProperty(failure->toValue(), core->internStringLatin1("code"),
                               stringToValue(core->newStringFromUTF8CString("NetConnection.Call.Failed")));
        top->setPublicProperty(failure->toValue(), core->internStringLatin1("level"),
                               stringToValue(core->newStringFromUTF8CString("error")));
        value = failure->toValue();
    }
    String* name = core->newStringFromUTF8CString(success ? "_result" : "_error");
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        transport_->sendMessage(nullptr, commandMessage(top, name, id, 1, &value));
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
    }
}

bool NetConnectionObject::callClientMethod(String* name, int32_t argc, ScriptValue* args, ScriptValue* result) {
    PlayerVMCore* core = playerCore();
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    ScriptValue target = toValue();
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        ScriptValue client = top->getPublicProperty(toValue(), core->internStringLatin1("client"));
        if (isObjectValue(client))
            target = client;
        ScriptValue handler = top->getPublicProperty(target, name);
        if (!isObjectValue(handler))
            return false;
        Multiname method(core->publicNamespaces(), name);
        ScriptValue argv[kMaxCommandValues + 1];
        argv[0] = target;
        int32_t n = std::min(argc, kMaxCommandValues);
        for (int32_t i = 0; i < n; ++i)
            argv[i + 1] = args[i];
        *result = tuvo::callProperty(top, target, method, n, argv);
        return true;
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
        return false;
    }
}

void NetConnectionObject::connectReply(bool success, ScriptValue info) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    PlayerVMCore* core = playerCore();
    if (!success) {
        state_ = kNone;
        endTransport();
        if (isObjectValue(info))
            dispatchStatus(static_cast<ScriptObject*>(valuePointer(info)));
        else
            dispatchStatus("NetConnection.Connect.Failed", "error");
        return;
    }
    if (!isObjectValue(info)) {
        state_ = kNone;
        endTransport();
        dispatchStatus("NetConnection.Connect.Failed", "error");
        return;
    }
    // The server must speak the object encoding this connection writes.
    ScriptValue encoding = top->getPublicProperty(info, core->internStringLatin1("objectEncoding"));
    uint32_t theirs = isNumberValue(encoding) ? uint32_t(core->valueToNumber(encoding)) : 0;
    if (theirs != encoding_) {
        state_ = kNone;
        endTransport();
        dispatchStatus("NetConnection.Connect.Failed", "error", "objectEncoding error");
        return;
    }
    state_ = kConnected;
    if (transport_)
        transport_->connectAnswered();
    dispatchStatus(static_cast<ScriptObject*>(valuePointer(info)));
    if (transport_)
        transport_->pump();
}

void NetConnectionObject::dispatchStatus(ScriptObject* info) {
    PlayerVMCore* core = playerCore();
    EventKind kind{core->constantString(kPlayerStrNetStatus), false, false};
    bool was = inStatusDispatch_;
    inStatusDispatch_ = true;
    dispatchNetStatusEvent(this, kind, info);
    inStatusDispatch_ = was;
}

void NetConnectionObject::dispatchStatus(const char* code, const char* level, const char* description,
                                       const char* details) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    if (!top)
        return;
    PlayerVMCore* core = playerCore();
    ScriptObject* info = static_cast<ObjectClass*>(top->objectClass())->createPlainObject();
    auto put = [&](const char* key, const char* text) {
        top->setPublicProperty(info->toValue(), core->internStringLatin1(key),
                               stringToValue(core->newStringFromUTF8CString(text)));
    };
    put("code", code);
    put("level", level);
    if (description)
        put("description", description);
    if (details)
        put("details", details);
    dispatchStatus(info);
}

void* NetConnectionClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) NetConnectionClass(t);
}

NetConnectionClass::NetConnectionClass(DispatchTable* vt) : ClassClosure(vt, &NetConnectionObject::create) {
    createPrototype();
}

void nativeClass_NetConnectionClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&NetConnectionClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(NetConnectionClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(NetConnectionObject));
}

// ---- natives ----

ScriptValue native_NetConnection_rtmpConnect(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    ExecCore* core = env->core();
    if (argc < 9)
        return kUndefinedValue;
    NetConnectionObject::Target t;
    t.uri = textOf(core, argv[1]);
    t.scheme = textOf(core, argv[2]);
    t.host = textOf(core, argv[3]);
    t.port = int32_t(core->valueToNumber(argv[4]));
    t.app = textOf(core, argv[5]);
    t.encoding = uint32_t(core->valueToNumber(argv[6]));
    t.proxyType = isNullOrUndefined(argv[7]) ? std::string() : textOf(core, argv[7]);
    t.contentType = isNullOrUndefined(argv[8]) ? std::string() : textOf(core, argv[8]);
    ArrayObject* args = argc > 9 && isObjectValue(argv[9]) ? static_cast<ArrayObject*>(valuePointer(argv[9])) : nullptr;
    connectionOf(argv)->connect(env, t, args);
    return kUndefinedValue;
}

ScriptValue native_NetConnection_get_httpIdleTimeout(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(connectionOf(argv)->httpIdleTimeout());
}

ScriptValue native_NetConnection__SetHTTPIdleTimeout(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    connectionOf(argv)->setHttpIdleTimeout(argc > 0 ? env->core()->valueToNumber(argv[1]) : 0);
    return kUndefinedValue;
}

ScriptValue native_NetConnection_remotingOpen(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    if (argc < 2)
        return kUndefinedValue;
    ExecCore* core = env->core();
    connectionOf(argv)->createRemoting(env, textOf(core, argv[1]), uint32_t(core->valueToNumber(argv[2])));
    return kUndefinedValue;
}

ScriptValue native_NetConnection_remotingCall(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    if (argc < 3)
        return kUndefinedValue;
    ExecCore* core = env->core();
    ScriptObject* responder = isObjectValue(argv[2]) ? static_cast<ScriptObject*>(valuePointer(argv[2])) : nullptr;
    ArrayObject* args = isObjectValue(argv[3]) ? static_cast<ArrayObject*>(valuePointer(argv[3])) : nullptr;
    connectionOf(argv)->remotingCall(env, core->valueToString(argv[1]), responder, args);
    return kUndefinedValue;
}

ScriptValue native_NetConnection_remotingHeader(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    if (argc < 3 || isNullOrUndefined(argv[1]))
        return kUndefinedValue;
    ExecCore* core = env->core();
    connectionOf(argv)->remotingHeader(env, core->valueToString(argv[1]), core->valueToBoolean(argv[2]), argv[3]);
    return kUndefinedValue;
}

ScriptValue native_NetConnection_rtmpInfo(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    NetConnectionObject* c = connectionOf(argv);
    uint32_t what = argc > 0 ? uint32_t(env->core()->valueToNumber(argv[1])) : 0;
    auto* core = static_cast<PlayerVMCore*>(env->core());
    if (what == 2)
        return c->usingTls() ? kTrueValue : kFalseValue;
    std::string text = what == 1 ? c->proxyTypeName() : what >= 3 ? c->peerInfo(what) : c->transportName();
    return stringToValue(core->newStringFromUTF8CString(text.c_str()));
}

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

ScriptValue native_NetConnection_rtmpCall(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    if (argc < 3)
        return kUndefinedValue;
    ExecCore* core = env->core();
    ScriptObject* responder = isObjectValue(argv[2]) ? static_cast<ScriptObject*>(valuePointer(argv[2])) : nullptr;
    ArrayObject* args = isObjectValue(argv[3]) ? static_cast<ArrayObject*>(valuePointer(argv[3])) : nullptr;
    connectionOf(argv)->call(env, core->valueToString(argv[1]), responder, args);
    return kUndefinedValue;
}

ScriptValue native_NetConnection_rtmpClose(MethodEnv*, int32_t, ScriptValue* argv) {
    connectionOf(argv)->close();
    return kUndefinedValue;
}

ScriptValue native_NetConnection_get_rtmpState(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(connectionOf(argv)->state());
}

ScriptValue native_NetConnection_get_rtmpInStatus(MethodEnv*, int32_t, ScriptValue* argv) {
    return connectionOf(argv)->inStatusDispatch() ? kTrueValue : kFalseValue;
}

}  // namespace tuvo
