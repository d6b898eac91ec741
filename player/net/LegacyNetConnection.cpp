// The legacy NetConnection's natives (class 2100): 0 connect, 1 close, 2
// call, 3 addHeader, 4 connectedProxyType, 5 usingTLS, 6 protocol, 7 nearID,
// 8 farID, 9 nearNonce, 10 farNonce, 200 the initialisation of a new object.
// Each runs the operation of the object's connection (Connection, a
// NetConnectionControl) with legacy values.
//
// Script content's NetConnection owns one legacy NetConnection object
// (NetBridgeObject::createLegacyObject) and calls the same operations of
// its connection directly (netConnectionControl), with the script object
// as the connect's script caller (ScriptNetConnectionPeer), whose
// "netStatus" then hears what onStatus would. Its calls are written and
// their Responders kept by the script object (NetConnectionCall); a
// gateway's envelopes carry the script object's encoding and values, and
// its answers are read and delivered by the script object's gateway
// client. Its media servers are this connection's too: the connect
// command, the calls and the replies carry the script object's values in
// its encoding, the server's commands are read in them, and what the
// server sends the script object's streams, groups and remote shared
// objects goes to the script object (ScriptNetConnectionPeer::
// serverEvents), which reaches the transport through this core.
//
// Three kinds of connection. The null connection (connect(null)), which
// legacy content opens to play media files without a server, is connected
// at once ("NetConnection.Connect.Success" before connect returns). A
// media server (rtmp:, rtmpt:, rtmps:, rtmfp:) is reached through the
// connection core the script class drives too (NetConnectionCore): the
// connect command carries no objectEncoding, values are plain AMF0 legacy
// values, the server's answer to connect is the status content hears, a
// call's answer goes to its responder's onResult or onStatus, and the
// server's own calls are methods of the NetConnection object. Any other
// URI is an HTTP remoting gateway (RemotingResponder): connect answers true
// with no status, calls and headers go out batched once per network step.
//
// Status reports go to the object's "onStatus" with an info object ("code",
// "level"); an error nobody hears there goes to System.onStatus.
//
// The native data is a peer that lives until the object goes (its release
// ends the transport) or the next connect; closing keeps it, so that a
// handler that closes or connects again never pulls the peer from under
// the code that called it. A server that keeps streams (bit 0x20 of its
// capabilities) keeps the connection past its object: when the object goes
// while its streams still have theirs at the server, the core and its
// transport live on for those streams (KeptLegacyConnection) until each
// has given its stream back or gone.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/net/LegacyNetConnection.h"
#include "player/net/NetConnectionCore.h"
#include "player/net/RemotingResponder.h"
#include "player/net/amf0/AMF0Serializer.h"
#include "player/net/amf0/Amf0Format.h"
#include "player/net/amf0/RemotingEnvelope.h"
#include "player/net/NetConnectionUri.h"
#include "player/net/transport/rtmp/RtmpProtocol.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

// Named: the library is built in unity batches.
namespace legacy_net_connection {

enum : uintptr_t {
    kConnect = 0,
    kClose = 1,
    kCall = 2,
    kAddHeader = 3,
    kConnectedProxyType = 4,
    kUsingTls = 5,
    kProtocol = 6,
    kNearId = 7,
    kFarNonce = 10,
    kInitialise = 200,
};

// At most this many values are read from one command.
constexpr int32_t kMaxCommandValues = 64;

// "uri" and "isConnected" are protected: hidden, permanent, read-only
// for content, written here with the force flag.
constexpr uint32_t kProtectedStore = kRaz1DontEnum | kRaz1DontDelete | kRaz1ReadOnly | kRaz1ForceWrite;

// A call that waits for its answer, with its responder (the record is a
// root of its own, so the connection itself stays collectable).
struct LegacyPendingCall final : PendingCall {
    LegacyPendingCall(GC* gc, uint32_t id, Raz1Value r) : PendingCall(gc, id, Front::Legacy) { responder = r; }
    Raz1ValueMember responder;
};

// The legacy responder a record keeps; undefined for a record of the
// script front's (or none).
Raz1Value legacyResponderOf(const PendingCall* call) {
    return call && call->front == PendingCall::Front::Legacy ? static_cast<const LegacyPendingCall*>(call)->responder.get()
                                                             : Raz1Value::undefined();
}

// The native data of a connected object.
class Connection final : public Raz1NativePeer,
                         public NetConnectionControl,
                         private NetConnectionCoreClient,
                         private NetServerCommandSink,
                         private RemotingClient,
                         private LegacyRemotingHost {
public:
    Connection(CorePlayer* player, Raz1Object* object)
        : player_(player),
          object_(object),
          core_(std::make_unique<NetConnectionCore>(player, static_cast<NetConnectionCoreClient*>(this))),
          link_(std::make_shared<RemotingClientLink>()) {
        link_->client = this;
    }
    ~Connection() override {
        setScriptPeer(nullptr);
        link_->client = nullptr;
        remoting_.reset();
        scriptRemoting_.reset();
        if (keepForStreams())
            return;
        core_->close();
        for (LegacyConnectionWatcher* w : std::vector<LegacyConnectionWatcher*>(watchers_))
            w->connectionGone();
    }

    void watch(LegacyConnectionWatcher* w) { watchers_.push_back(w); }
    void unwatch(LegacyConnectionWatcher* w) {
        watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), w), watchers_.end());
        for (auto it = streamCalls_.begin(); it != streamCalls_.end();)
            it = it->second == w ? streamCalls_.erase(it) : std::next(it);
    }
    // createStream for the stream; false without a server.
    bool requestStream(LegacyConnectionWatcher* stream) {
        if (!core_->connectedTransport())
            return false;
        double id = core_->takeTransactionId();
        streamCalls_[id] = stream;
        core_->send(commandMessage(player_->raz1()->newString("createStream"), id, 0, nullptr));
        return true;
    }

    bool inStatusDispatch = false;
    // connect(null): connected without a transport.
    bool isNull = false;
    // The script object the connection was made for (code 300): its
    // statuses go there. Null for legacy content's connections.
    std::shared_ptr<Raz1ScriptCaller> scriptPeer;
    void setScriptPeer(std::shared_ptr<Raz1ScriptCaller> peer) {
        if (ScriptNetConnectionPeer* old = scriptConnection())
            old->core = nullptr;
        scriptPeer = std::move(peer);
        if (ScriptNetConnectionPeer* now = scriptConnection())
            now->core = core_.get();
    }
    // That object when it is a NetConnection: a gateway connection speaks
    // its values.
    ScriptNetConnectionPeer* scriptConnection() const {
        return scriptPeer && scriptPeer->callerKind() == ScriptNetConnectionPeer::kKind
                   ? static_cast<ScriptNetConnectionPeer*>(scriptPeer.get())
                   : nullptr;
    }

    NetConnectionCore& core() { return *core_; }
    // The object goes while its server keeps its streams: the core lives
    // on for them (KeptLegacyConnection); false when it does not.
    bool keepForStreams();
    bool isRemoting() const { return remoting_ != nullptr; }

    // Ends the transport or the gateway; what waits for an answer is
    // forgotten. Nothing is reported.
    void end() {
        // A load still in flight finds no gateway here any more.
        link_->client = this;
        remoting_.reset();
        scriptRemoting_.reset();
        core_->close();
        isNull = false;
        deferredEnd_ = NetConnectionCore::kNone;
    }

    bool connectServer(const NetConnectionCore::Target& target, SecurityContext* context, int32_t argc,
                       const Raz1Value* args);
    // The proxy discovery settings of legacy content's object's members.
    RtmpDiscoverySettings legacyDiscoverySettings(const NetConnectionCore::Target& target);
    void openRemoting(const std::string& url, SecurityContext* context);

    // ---- the connection's operations ----
    ConnectAnswer connect(bool isNull, const std::string& uri, std::shared_ptr<Raz1ScriptCaller> scriptCaller,
                          int32_t argc, const Raz1Value* args) override;
    void close() override;
    void call(NetConnectionCall& call) override;
    void addHeader(const std::string& name, bool mustUnderstand, const std::vector<uint8_t>* value) override;
    bool isConnected() override;
    bool inStatus() const override { return inStatusDispatch; }
    // A null connection has no transport: no proxy, no TLS, plain "rtmp",
    // and no peer ids or nonces.
    std::string proxyTypeName() override { return isNull ? "none" : core_->proxyTypeName(); }
    bool usingTls() override { return !isNull && core_->usingTls(); }
    std::string protocolName() override { return isNull ? "rtmp" : core_->transportName(); }
    std::string peerInfo(uint32_t what) override { return isNull ? std::string() : core_->peerInfo(what); }

    // Calls "onStatus" of the object with that info ({code, level} when
    // none is given); an error without an "onStatus" there goes to
    // System.onStatus.
    void dispatchStatus(const char* code, const char* level, const char* description = nullptr,
                        const char* details = nullptr);
    void dispatchInfo(Raz1Value info);

    // A responder kept for the call of that id (takePending removes it).
    double keepPending(Raz1Value responder);
    std::unique_ptr<PendingCall> takePending(double id) { return core_->takePendingCall(id); }

private:
    // ---- the core's reports ----
    void coreMessage(std::unique_ptr<MediaMessage> message) override;
    bool coreCommand(std::unique_ptr<MediaMessage> message) override;
    // The script object's streams, groups and shared objects (null for
    // legacy content, or once the script object went).
    NetConnectionCoreClient* scriptEvents() const {
        ScriptNetConnectionPeer* peer = scriptConnection();
        return peer ? peer->serverEvents() : nullptr;
    }
    void coreTransportLost() override {
        streamCalls_.clear();
        for (LegacyConnectionWatcher* w : std::vector<LegacyConnectionWatcher*>(watchers_))
            w->connectionTransportLost();
        if (NetConnectionCoreClient* events = scriptEvents())
            events->coreTransportLost();
    }
    void coreUserControl(uint16_t event, uint32_t streamId) override {
        if (NetConnectionCoreClient* events = scriptEvents())
            events->coreUserControl(event, streamId);
        else if (LegacyConnectionWatcher* w = streamWatcher(streamId))
            w->serverStreamEvent(event);
    }
    void corePeerMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) override {
        if (NetConnectionCoreClient* events = scriptEvents())
            events->corePeerMessage(channel, std::move(message));
        else if (LegacyConnectionWatcher* w = channelWatcher(channel))
            w->peerChannelMessage(std::move(message));
    }
    void coreGroupStreamReset(NetTransportChannel* channel) override {
        if (NetConnectionCoreClient* events = scriptEvents())
            events->coreGroupStreamReset(channel);
        else if (LegacyConnectionWatcher* w = channelWatcher(channel))
            w->groupStreamReset();
    }
    // A record of the status queue: the script object's streams' and
    // groups' news, dispatched as the connection's own status.
    void coreStatusRecord(const NetStatusRecord& record) override {
        NetConnectionCoreClient* events = scriptEvents();
        if (!events)
            return;
        SecurityContextScope scope(player_, context());
        // Held: a handler may connect again, which replaces the peer.
        std::shared_ptr<Raz1ScriptCaller> peer = scriptPeer;
        bool was = inStatusDispatch;
        inStatusDispatch = true;
        events->coreStatusRecord(record);
        inStatusDispatch = was;
    }
    void corePeerChannel(NetTransportChannel* channel, uint32_t streamId, const std::string& peerId) override {
        if (NetConnectionCoreClient* events = scriptEvents()) {
            events->corePeerChannel(channel, streamId, peerId);
            return;
        }
        for (LegacyConnectionWatcher* w : std::vector<LegacyConnectionWatcher*>(watchers_))
            if (w->peerSubscriberArrived(channel, streamId, peerId))
                return;
        // Nothing here publishes to peers.
        if (core_->transport())
            core_->transport()->closeChannel(channel);
    }
    LegacyConnectionWatcher* channelWatcher(NetTransportChannel* channel) const {
        for (LegacyConnectionWatcher* w : watchers_)
            if (channel && w->listensOn(channel))
                return w;
        return nullptr;
    }
    LegacyConnectionWatcher* streamWatcher(uint32_t streamId) const {
        for (LegacyConnectionWatcher* w : watchers_)
            if (streamId != 0 && w->serverStreamId() == streamId)
                return w;
        return nullptr;
    }
    void coreEnded(int32_t was) override;
    void coreServerless() override;
    // Tells an end that came during a status of the connection.
    void coreServiced() override;
    void coreClosedByPlayer() override { deferredEnd_ = NetConnectionCore::kNone; }
    // A code another part posted: {code, level "status"}, unless a status
    // of the connection is being dispatched.
    void coreQueuedCode(const std::string& code) override {
        if (!inStatusDispatch)
            dispatchStatus(code.c_str(), "status");
    }

    // ---- the gateway's ----
    RemotingResponder* remotingResponder() override { return remoting_.get(); }
    std::unique_ptr<PendingCall> takePendingCall(double id) override { return takePending(id); }
    double httpIdleTimeout() const override { return 0; }
    void readRemotingEnvelope(const std::vector<uint8_t>& bytes) override;
    void remotingFailed(int32_t httpStatus) override;
    void remotingRefused(const char* url) override;

    // A command of the server, in either value model.
    bool serverCommand(NetServerCommand& command) override;
    void connectReply(NetServerCommand& command);
    // The info of a command as the connection's status.
    void dispatchCommandInfo(NetServerCommand& command) {
        bool was = inStatusDispatch;
        inStatusDispatch = true;
        command.dispatchInfo();
        inStatusDispatch = was;
    }
    // Calls "onResult" or "onStatus" of a call's responder; whether one ran.
    bool callResponder(Raz1Value responder, bool isResult, Raz1Value value);
    // A server's call of a method of the object: its result, or false when
    // the object has no such method.
    bool callClientMethod(const char* name, int32_t argc, const Raz1Value* args, Raz1Value* result);
    friend class LegacyServerCommand;
    void setConnected(bool connected);
    // The command name, transaction id, null, then the values, as a
    // message of type 20; null when a value could not be written.
    std::unique_ptr<MediaMessage> commandMessage(Raz1Value name, double id, int32_t argc, const Raz1Value* args);
    SecurityContext* context() const {
        return object_->securityContext() ? object_->securityContext() : player_->contentContexts().currentContext();
    }

    CorePlayer* player_;
    // The object owns the peer: it is alive while the peer is.
    Raz1Object* object_;
    // Handed to a KeptLegacyConnection when the object goes while the
    // server keeps its streams.
    std::unique_ptr<NetConnectionCore> core_;
    std::shared_ptr<RemotingClientLink> link_;
    std::unique_ptr<RemotingResponder> remoting_;
    // The gateway's client of a script NetConnection (the link's client
    // while it is there).
    std::shared_ptr<RemotingClient> scriptRemoting_;
    std::vector<LegacyConnectionWatcher*> watchers_;
    // The createStream calls of streams by transaction id.
    std::map<double, LegacyConnectionWatcher*> streamCalls_;
    // The state an end that came during a status of the connection ended
    // (kNone: none waits to be told).
    int32_t deferredEnd_ = NetConnectionCore::kNone;
};

}  // namespace legacy_net_connection

// A connection whose object went while its server keeps its streams: the
// core and its transport live on for the streams that had a stream at the
// server (their messages, user control events and the loss of the
// transport reach them as before; the connection's own commands and end
// reach nobody), until the last of them goes or has given its stream back.
// It ends the transport then.
class KeptLegacyConnection final : private NetConnectionCoreClient {
public:
    KeptLegacyConnection(std::unique_ptr<NetConnectionCore> core, std::vector<LegacyConnectionWatcher*> streams)
        : core_(std::move(core)), streams_(std::move(streams)) {
        core_->setClient(this);
        all().push_back(this);
        for (LegacyConnectionWatcher* w : streams_)
            w->kept_ = this;
    }
    ~KeptLegacyConnection() override {
        all().erase(std::remove(all().begin(), all().end(), this), all().end());
        for (LegacyConnectionWatcher* w : streams_)
            w->kept_ = nullptr;
        core_->close();
    }
    KeptLegacyConnection(const KeptLegacyConnection&) = delete;
    KeptLegacyConnection& operator=(const KeptLegacyConnection&) = delete;

    static std::vector<KeptLegacyConnection*>& all() {
        static std::vector<KeptLegacyConnection*> kept;
        return kept;
    }
    NetConnectionTransport* transport() const { return core_->connectedTransport(); }
    // A stream went (the watcher's destructor), or gave its stream back:
    // the connection ends with the last.
    void leave(LegacyConnectionWatcher* w) {
        streams_.erase(std::remove(streams_.begin(), streams_.end(), w), streams_.end());
        w->kept_ = nullptr;
        endWhenUnused();
    }
    void endWhenUnused() {
        for (LegacyConnectionWatcher* w : streams_)
            if (w->serverStreamId() != 0)
                return;
        delete this;
    }

private:
    LegacyConnectionWatcher* streamWatcher(uint32_t streamId) const {
        for (LegacyConnectionWatcher* w : streams_)
            if (streamId != 0 && w->serverStreamId() == streamId)
                return w;
        return nullptr;
    }
    void coreMessage(std::unique_ptr<MediaMessage> message) override {
        if (LegacyConnectionWatcher* w = streamWatcher(message->streamId()))
            w->serverStreamMessage(std::move(message));
    }
    // The connection's own commands find no object to reach.
    bool coreCommand(std::unique_ptr<MediaMessage>) override { return true; }
    void coreUserControl(uint16_t event, uint32_t streamId) override {
        if (LegacyConnectionWatcher* w = streamWatcher(streamId))
            w->serverStreamEvent(event);
    }
    void coreTransportLost() override {
        for (LegacyConnectionWatcher* w : std::vector<LegacyConnectionWatcher*>(streams_))
            w->connectionTransportLost();
    }
    void corePeerMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) override {
        for (LegacyConnectionWatcher* w : streams_)
            if (channel && w->listensOn(channel)) {
                w->peerChannelMessage(std::move(message));
                return;
            }
    }
    // Nothing publishes to new peers here any more.
    void corePeerChannel(NetTransportChannel* channel, uint32_t, const std::string&) override {
        if (core_->transport())
            core_->transport()->closeChannel(channel);
    }
    // Nobody hears the end; the streams keep what they had, and the
    // connection goes once they are done with it (their ids went with the
    // transport).
    void coreEnded(int32_t) override { endWhenUnused(); }
    // A stream that gave its stream back (its close) is done with it: the
    // core's service pass ends with this.
    void coreServiced() override { endWhenUnused(); }
    void coreClosedByPlayer() override { endWhenUnused(); }

    std::unique_ptr<NetConnectionCore> core_;
    std::vector<LegacyConnectionWatcher*> streams_;
};

LegacyConnectionWatcher::~LegacyConnectionWatcher() { leaveKeptConnection(); }

void LegacyConnectionWatcher::leaveKeptConnection() {
    if (kept_)
        kept_->leave(this);
}

NetConnectionTransport* LegacyConnectionWatcher::keptTransport() const { return kept_ ? kept_->transport() : nullptr; }

size_t keptLegacyConnectionCount() { return KeptLegacyConnection::all().size(); }

namespace legacy_net_connection {

bool Connection::keepForStreams() {
    // Only a server that keeps streams, still connected, and only for the
    // streams that have a stream there.
    if (isNull || !core_->keepsStreams() || !core_->connectedTransport())
        return false;
    std::vector<LegacyConnectionWatcher*> streams;
    for (LegacyConnectionWatcher* w : watchers_)
        if (w->serverStreamId() != 0)
            streams.push_back(w);
    if (streams.empty())
        return false;
    // The others (groups, streams without one) lose the connection.
    for (LegacyConnectionWatcher* w : std::vector<LegacyConnectionWatcher*>(watchers_))
        if (std::find(streams.begin(), streams.end(), w) == streams.end())
            w->connectionGone();
    new KeptLegacyConnection(std::move(core_), streams);
    for (LegacyConnectionWatcher* w : streams)
        w->connectionKept();
    return true;
}

// The native handler: the object dropped its connection (it was collected);
// the connection ends with it.
void legacyObjectDestroyed(Raz1Object* object, uintptr_t nativeData) { releaseNativePeer(object, nativeData); }

Connection* connectionOf(Raz1Object* o) {
    if (o->nativeHandler() != legacyObjectDestroyed || !o->nativeData())
        return nullptr;
    return static_cast<Connection*>(reinterpret_cast<Raz1NativePeer*>(o->nativeData()));
}

// The receiver: the first object along the prototype chain that is not a
// plain one must be a NetConnection.
bool isNetConnection(Raz1Object* o) {
    for (int32_t step = 0; o && step < Raz1Object::kMaxProtoChain; ++step) {
        if (!o->isPlainObject())
            return o->kind() == kRaz1KindConnection;
        o = o->getProto();
    }
    return false;
}

void setConnected(CorePlayer* player, Raz1Object* o, bool connected) {
    o->setMember(player->raz1()->newString("isConnected"), Raz1Value::fromBool(connected), kProtectedStore);
}

bool isConnected(CorePlayer* player, Raz1Object* o) {
    Raz1Value v;
    return player->raz1()->getMemberByName(o, "isConnected", &v, 0, nullptr) && v.isBoolean() &&
           player->raz1()->toBoolean(v);
}

// A member of the object as text (empty when it is not a string).
std::string memberText(CorePlayer* player, Raz1Object* o, const char* name) {
    Raz1Value v;
    if (!player->raz1()->getMemberByName(o, name, &v, 0, nullptr) || !v.isString())
        return std::string();
    OwnedCString text(player->raz1()->toCString(v));
    return text ? text.get() : "";
}

// ---- status ----

void Connection::dispatchInfo(Raz1Value info) {
    bool was = inStatusDispatch;
    inStatusDispatch = true;
    dispatchLegacyStatus(player_, object_, info);
    inStatusDispatch = was;
}

void Connection::dispatchStatus(const char* code, const char* level, const char* description, const char* details) {
    SecurityContextScope scope(player_, context());
    if (scriptPeer) {
        // Held: a handler may connect again, which replaces the peer.
        std::shared_ptr<Raz1ScriptCaller> peer = scriptPeer;
        bool was = inStatusDispatch;
        inStatusDispatch = true;
        peer->dispatchStatus(code, level, description, details);
        inStatusDispatch = was;
        return;
    }
    Raz1Object* info = newLegacyStatusInfo(player_, code, level, description);
    if (!info)
        return;
    if (details)
        info->setMemberString("details", details);
    dispatchInfo(Raz1Value::fromObject(info));
}

void Connection::setConnected(bool connected) { legacy_net_connection::setConnected(player_, object_, connected); }

// ---- the server ----

bool Connection::connectServer(const NetConnectionCore::Target& target, SecurityContext* caller, int32_t argc,
                               const Raz1Value* args) {
    ScriptNetConnectionPeer* peer = scriptConnection();
    core_->reset(peer ? peer->objectEncoding() : 0);
    // "connect", 1, the client's description, then the further arguments.
    std::string content = caller ? caller->effectiveUrl().text() : "";
    auto build = [&](bool zpad) -> std::unique_ptr<MediaMessage> {
        if (peer)
            return peer->connectCommand(target, content, zpad);
        AMF0Serializer writer(player_, Amf0Arrays::Ecma);
        NetConnectionCore::writeConnectHead(writer.buffer(), target, content, zpad, nullptr);
        for (int32_t i = 0; i < argc; ++i)
            writer.writeValue(args[i]);
        if (writer.failed())
            return nullptr;
        return NetConnectionCore::makeMessage(player_, kRtmpCommandAmf0, writer.buffer());
    };
    RtmpDiscoverySettings discovery = peer ? peer->discoverySettings() : legacyDiscoverySettings(target);
    // The connection goes with the content whose code connected it.
    core_->setRequesterTag(peer ? peer->requesterTag() : nullptr);
    bool discover = target.scheme != "rtmfp" && discovery.appliesTo(target.host);
    std::unique_ptr<MediaMessage> connect = build(false);
    std::unique_ptr<MediaMessage> proxied = discover ? build(true) : nullptr;
    if (!connect || (discover && !proxied))
        return false;
    return core_->open(target, std::move(connect), std::move(proxied), discovery);
}

RtmpDiscoverySettings Connection::legacyDiscoverySettings(const NetConnectionCore::Target& target) {
    // What the proxy discovery of the local network asks, from the
    // object's members (as the script class's dynamic members).
    RtmpDiscoverySettings discovery;
    Raz1Value v;
    auto member = [&](const char* name) {
        return player_->raz1()->getMemberByName(object_, name, &v, 0, nullptr) && !v.isNullOrUndefined();
    };
    if (member("zpadPort"))
        discovery.port = int32_t(player_->raz1()->toNumber(v));
    if (member("zpadZone"))
        discovery.zone = int32_t(player_->raz1()->toNumber(v));
    if (member("zpadOnly"))
        discovery.only = player_->raz1()->toBoolean(v);
    discovery.waitMs = discovery.only ? 250 : 100;
    if (member("zpadWait"))
        discovery.waitMs = int32_t(player_->raz1()->toNumber(v));
    discovery.uri = target.uri;
    return discovery;
}

std::unique_ptr<MediaMessage> Connection::commandMessage(Raz1Value name, double id, int32_t argc,
                                                         const Raz1Value* args) {
    if (ScriptNetConnectionPeer* peer = scriptConnection())
        return peer->commandMessage(name, id, argc, args);
    return legacyCommandMessage(player_, name, id, argc, args);
}

double Connection::keepPending(Raz1Value responder) {
    double id = core_->takeTransactionId();
    core_->addPendingCall(new LegacyPendingCall(player_->collector(), uint32_t(id), responder));
    return id;
}

// A call of legacy content: [name, responder, arguments...] in legacy
// values, AMF0.
class LegacyConnectionCall final : public NetConnectionCall {
public:
    LegacyConnectionCall(CorePlayer* player, const Raz1NativeCall& call) : player_(player), call_(call) {}
    std::string name() override {
        OwnedCString text(player_->raz1()->toCString(call_.args[0]));
        return text ? text.get() : "";
    }
    PendingCall* keepResponder(uint32_t id) override {
        Raz1Value responder = call_.arg(1);
        return responder.isObject() ? new LegacyPendingCall(player_->collector(), id, responder) : nullptr;
    }
    std::unique_ptr<MediaMessage> command(double id) override {
        return legacyCommandMessage(player_, call_.args[0], id, argc(), call_.args + 2);
    }
    bool remotingBody(std::vector<uint8_t>* out) override {
        Raz1Object* values = player_->raz1()->newArray();
        if (!values)
            return false;
        for (int32_t i = 0; i < argc(); ++i)
            values->push(call_.args[i + 2], 0);
        AMF0Serializer writer(player_, Amf0Arrays::StrictWhenDense);
        writer.writeValue(Raz1Value::fromObject(values));
        if (writer.failed())
            return false;
        AMF0OutputBuffer& b = writer.buffer();
        out->assign(b.bytes(), b.bytes() + b.position());
        return true;
    }

private:
    int32_t argc() const { return call_.argc > 2 ? call_.argc - 2 : 0; }
    CorePlayer* player_;
    const Raz1NativeCall& call_;
};

void Connection::call(NetConnectionCall& call) {
    if (isNull || (!remoting_ && !core_->transport()))
        return;
    // The call's transaction id: taken only when a responder waits for
    // its answer (0 otherwise).
    double id = 0;
    auto keep = [&] {
        double next = core_->nextTransactionId();
        if (PendingCall* kept = call.keepResponder(uint32_t(next))) {
            id = core_->takeTransactionId();
            core_->addPendingCall(kept);
        }
    };
    if (remoting_) {
        RemotingCall rc;
        rc.target = call.name();
        keep();
        rc.response = id != 0 ? "/" + std::to_string(uint64_t(id)) : "/";
        // The arguments travel as one array.
        if (!call.remotingBody(&rc.value))
            return;
        remoting_->addCall(std::move(rc));
        return;
    }
    keep();
    core_->send(call.command(id));
}

// One command of the server in legacy values (read on the stack: the
// values live while the command is handled).
class LegacyServerCommand final : public NetServerCommand {
public:
    LegacyServerCommand(Connection* connection, const MediaMessage& message)
        : connection_(connection), player_(connection->player_) {
        AMF0Serializer reader(player_, message.payload(), message.length(), Amf0Arrays::Ecma);
        AMF0OutputBuffer& b = reader.buffer();
        while (count_ < kMaxCommandValues && b.remaining() > 0 && !b.error())
            values_[count_++] = reader.readValue();
        if (b.error() || count_ < 3 || !values_[0].isString()) {
            count_ = 0;
            return;
        }
        OwnedCString nameText(player_->raz1()->toCString(values_[0]));
        name = nameText ? nameText.get() : "";
        id = values_[1].isNumber() ? player_->raz1()->toNumber(values_[1]) : 0;
    }
    bool valid() const { return count_ >= 3; }

    int32_t capabilities() override {
        Raz1Value caps;
        if (!values_[2].isObject() ||
            !player_->raz1()->getMemberByName(values_[2].object(), "capabilities", &caps, 0, nullptr) ||
            !caps.isNumber())
            return 0;
        return int32_t(player_->raz1()->toNumber(caps));
    }
    bool infoIsObject() override { return info().isObject(); }
    bool infoNumber(double* out) override {
        if (!info().isNumber())
            return false;
        *out = player_->raz1()->toNumber(info());
        return true;
    }
    double infoEncoding() override {
        Raz1Value encoding;
        if (!info().isObject())
            return 0;
        player_->raz1()->getMemberByName(info().object(), "objectEncoding", &encoding, 0, nullptr);
        return encoding.isNumber() ? player_->raz1()->toNumber(encoding) : 0;
    }
    std::string infoCode() override {
        Raz1Value code;
        if (!info().isObject() || !player_->raz1()->getMemberByName(info().object(), "code", &code, 0, nullptr) ||
            !code.isString())
            return std::string();
        OwnedCString text(player_->raz1()->toCString(code));
        return text ? text.get() : "";
    }
    void dispatchInfo() override { dispatchLegacyStatus(player_, connection_->object_, info()); }
    bool callResponder(PendingCall& call, bool isResult) override {
        return callLegacyResponder(player_, legacyResponderOf(&call), isResult, info());
    }
    bool callClient() override {
        return connection_->callClientMethod(name.c_str(), count_ - 3, values_ + 3, &result_);
    }
    std::unique_ptr<MediaMessage> reply(bool called) override {
        return legacyCallReply(player_, id, called, result_);
    }

private:
    Raz1Value info() const { return count_ > 3 ? values_[3] : Raz1Value::undefined(); }
    Connection* connection_;
    CorePlayer* player_;
    Raz1Value values_[kMaxCommandValues];
    int32_t count_ = 0;
    Raz1Value result_;
};

void Connection::coreMessage(std::unique_ptr<MediaMessage> message) {
    if (ScriptNetConnectionPeer* peer = scriptConnection()) {
        // The script object's streams and shared objects.
        if (NetConnectionCoreClient* events = peer->serverEvents())
            events->coreMessage(std::move(message));
        return;
    }
    if (message->streamId() != 0)
        if (LegacyConnectionWatcher* w = streamWatcher(message->streamId()))
            w->serverStreamMessage(std::move(message));
}

bool Connection::coreCommand(std::unique_ptr<MediaMessage> message) {
    SecurityContextScope scope(player_, context());
    if (ScriptNetConnectionPeer* peer = scriptConnection()) {
        // Held: a handler may connect again, which replaces the peer.
        std::shared_ptr<Raz1ScriptCaller> keep = scriptPeer;
        return peer->readServerCommand(*message, this);
    }
    // Legacy content speaks AMF0 only.
    if (message->type() != kRtmpCommandAmf0)
        return true;
    TargetScope version(player_, nullptr, context() ? context()->swfVersion() : player_->runningSwfVersion());
    // The object is held for the calls below.
    Raz1Value self = Raz1Value::fromObject(object_);
    LegacyServerCommand read(this, *message);
    bool wellFormed = read.valid() && serverCommand(read);
    (void)self;
    return wellFormed;
}

bool Connection::serverCommand(NetServerCommand& command) {
    const std::string& name = command.name;
    double id = command.id;
    if (id == NetConnectionCore::kConnectTransaction && core_->state() == NetConnectionCore::kConnecting) {
        connectReply(command);
        return true;
    }
    if (name == "_result" || name == "_error") {
        bool result = name == "_result";
        auto call = streamCalls_.find(id);
        if (call != streamCalls_.end()) {
            LegacyConnectionWatcher* stream = call->second;
            streamCalls_.erase(call);
            double streamId = 0;
            if (result && command.infoNumber(&streamId))
                stream->serverStreamCreated(uint32_t(streamId));
            return true;
        }
        if (ScriptNetConnectionPeer* peer = scriptConnection())
            if (peer->answerStreamCall(id, result, command))
                return true;
        std::unique_ptr<PendingCall> kept = takePending(id);
        if (!kept)
            return true;
        if (!command.callResponder(*kept, result) && !result)
            dispatchCommandInfo(command);
        return true;
    }
    if (name == "onStatus") {
        if (!command.infoIsObject())
            return false;
        // A peer-to-peer transport tells the server where it is again.
        if (core_->transport() && command.infoCode() == "NetConnection.AddressChange.Notify")
            core_->transport()->serverAddressChanged();
        dispatchCommandInfo(command);
        return true;
    }
    // A call of a method of the object (of a script object's client).
    bool called = command.callClient();
    if (id != 0 && core_->transport())
        core_->send(command.reply(called));
    return true;
}

void Connection::connectReply(NetServerCommand& command) {
    // A refused connect is the connection's end: a close reports nothing.
    if (command.name == "_error" || !command.infoIsObject())
        core_->setCloseNotified();
    if (command.name == "_error") {
        core_->connectRefused();
        setConnected(false);
        if (command.infoIsObject())
            dispatchCommandInfo(command);
        else
            dispatchStatus("NetConnection.Connect.Failed", "error");
        return;
    }
    if (!command.infoIsObject()) {
        core_->connectRefused();
        setConnected(false);
        dispatchStatus("NetConnection.Connect.Failed", "error");
        return;
    }
    core_->setServerCapabilities(command.capabilities());
    // The server must speak the object encoding of the connection: AMF0
    // for legacy content, the script object's own for script content.
    ScriptNetConnectionPeer* peer = scriptConnection();
    double ours = peer ? peer->objectEncoding() : 0;
    if (command.infoEncoding() != ours) {
        core_->setCloseNotified();
        core_->connectRefused();
        object_->setMember(player_->raz1()->newString("uri"), Raz1Value::undefined(), kProtectedStore);
        setConnected(false);
        dispatchStatus("NetConnection.Connect.Failed", "error", "objectEncoding error");
        return;
    }
    core_->connectAccepted();
    setConnected(true);
    dispatchCommandInfo(command);
    if (core_->transport())
        core_->transport()->pump();
}

bool Connection::callResponder(Raz1Value responder, bool isResult, Raz1Value value) {
    return callLegacyResponder(player_, responder, isResult, value);
}

bool Connection::callClientMethod(const char* name, int32_t argc, const Raz1Value* args, Raz1Value* result) {
    // A path ("a/b") names no method of the object.
    if (!*name || std::strchr(name, '/'))
        return false;
    return player_->raz1()->callMethodByName(object_, player_->raz1()->newString(name), argc, args, result);
}

void Connection::coreEnded(int32_t was) {
    if (core_->closeNotified() || core_->closeRequested())
        return;
    core_->setCloseNotified();
    if (was != NetConnectionCore::kConnected && was != NetConnectionCore::kConnecting)
        return;
    setConnected(false);
    // An end that comes while a status of the connection is being heard (a
    // handler's call ended the transport) is not dispatched inside it: the
    // core's next service pass tells it.
    if (inStatusDispatch) {
        deferredEnd_ = was;
        return;
    }
    if (was == NetConnectionCore::kConnected)
        dispatchStatus("NetConnection.Connect.Closed", "status");
    else
        dispatchStatus("NetConnection.Connect.Failed", "error");
}

void Connection::coreServerless() {
    setConnected(true);
    dispatchStatus("NetConnection.Connect.Success", "status");
}

void Connection::coreServiced() {
    int32_t was = deferredEnd_;
    if (was == NetConnectionCore::kNone || inStatusDispatch)
        return;
    deferredEnd_ = NetConnectionCore::kNone;
    dispatchStatus(was == NetConnectionCore::kConnected ? "NetConnection.Connect.Closed" : "NetConnection.Connect.Failed",
                   was == NetConnectionCore::kConnected ? "status" : "error");
}

// ---- the gateway ----

void Connection::openRemoting(const std::string& url, SecurityContext* caller) {
    core_->reset(0, NetConnectionCore::Calls::FromOne);
    std::string resolved = caller ? player_->security().resolveUrlForContext(url.c_str(), caller).c_str() : url;
    // A script connection's envelopes carry its encoding, and its client
    // reads the answers in script values.
    ScriptNetConnectionPeer* peer = scriptConnection();
    uint16_t version = peer && peer->objectEncoding() >= 3 ? 3 : 0;
    scriptRemoting_ = peer ? peer->createRemotingClient(this) : nullptr;
    link_->client = scriptRemoting_ ? scriptRemoting_.get() : static_cast<RemotingClient*>(this);
    remoting_ = std::make_unique<RemotingResponder>(player_, link_, resolved, version, caller);
}

void Connection::addHeader(const std::string& name, bool mustUnderstand, const std::vector<uint8_t>* value) {
    if (remoting_)
        remoting_->addHeader(name.c_str(), value && mustUnderstand, value);
}

// A header of legacy content: [name, mustUnderstand, value] (an undefined
// value drops the header), the value in AMF0.
void addLegacyHeader(CorePlayer* player, Connection* connection, const Raz1NativeCall& call) {
    if (call.argc < 1 || !call.args[0].isString())
        return;
    OwnedCString name(player->raz1()->toCString(call.args[0]));
    if (!name)
        return;
    Raz1Value value = call.argc > 2 ? call.args[2] : Raz1Value::null();
    if (value.isUndefined()) {
        connection->addHeader(name.get(), false, nullptr);
        return;
    }
    bool mustUnderstand = call.argc > 1 && call.args[1].isBoolean() && player->raz1()->toBoolean(call.args[1]);
    AMF0Serializer writer(player, Amf0Arrays::StrictWhenDense);
    writer.writeValue(value);
    if (writer.failed())
        return;
    AMF0OutputBuffer& b = writer.buffer();
    std::vector<uint8_t> bytes(b.bytes(), b.bytes() + b.position());
    connection->addHeader(name.get(), mustUnderstand, &bytes);
}

void Connection::readRemotingEnvelope(const std::vector<uint8_t>& bytes) {
    if (!remoting_ || bytes.size() <= 6)
        return;
    SecurityContextScope scope(player_, context());
    TargetScope version(player_, nullptr, context() ? context()->swfVersion() : player_->runningSwfVersion());
    Raz1Value self = Raz1Value::fromObject(object_);
    uint16_t envelopeVersion = uint16_t(bytes[0] << 8 | bytes[1]);
    if (envelopeVersion > remoting_->version()) {
        dispatchStatus("NetConnection.Call.BadVersion", "error");
        return;
    }
    // What the envelope holds, read first, then delivered: the values in a
    // legacy array (held by the stack while this runs), their names and
    // flags beside it.
    struct Part {
        std::string name;
        bool mustUnderstand, body;
    };
    std::vector<Part> parts;
    Raz1Object* values = player_->raz1()->newArray();
    if (!values)
        return;
    bool underflow;
    {
        AMF0Serializer reader(player_, bytes.data(), bytes.size(), Amf0Arrays::Ecma);
        AMF0OutputBuffer& b = reader.buffer();
        b.seek(2);
        auto keep = [&](const std::string& name, bool mustUnderstand, bool body) {
            Raz1Value v = reader.readValue();
            if (b.error())
                return;
            values->push(v, 0);
            parts.push_back(Part{name, mustUnderstand, body});
        };
        underflow = walkRemotingResponse(
            b, [&](const std::string& name, bool mustUnderstand) { keep(name, mustUnderstand, false); },
            [&](const std::string& target) { keep(target, false, true); });
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        Raz1Value value;
        values->getElement(int32_t(i), &value);
        const Part& part = parts[i];
        bool delivered = false;
        std::string method;
        int64_t call = remotingResponseId(part.name, &method);
        if (call < 0) {
            // A method of the object (a header, or a body without a path).
            Raz1Value ignored;
            delivered = callClientMethod(part.name.c_str(), 1, &value, &ignored);
        } else if (call > 0 && part.body) {
            Raz1Value responder = legacyResponderOf(takePending(double(call)).get());
            delivered = responder.isObject();
            if (delivered && (method == "onResult" || method == "onStatus"))
                callResponder(responder, method == "onResult", value);
        }
        if (!delivered && part.mustUnderstand)
            dispatchStatus("Client.Header.MustUnderstand", "error", part.name.c_str());
        if (!remoting_)
            return;  // a handler closed the connection
    }
    if (underflow)
        dispatchStatus("Client.Data.UnderFlow", "error");
    (void)self;
}

void Connection::remotingFailed(int32_t httpStatus) {
    if (!remoting_)
        return;
    dispatchStatus("NetConnection.Call.Failed", "error", remotingFailureText(httpStatus).c_str(),
                   remoting_->url().c_str());
}

void Connection::remotingRefused(const char* url) {
    // The content may not read the gateway: the calls failed unsent.
    if (remoting_)
        dispatchStatus("NetConnection.Call.Failed", "error", "securitySandboxError", url ? url : "");
}

// ---- the natives ----

// close: "uri" cleared; a connected object hears the close, and so does
// one still connecting to a server (its connect is over: no answer is
// heard after). A server connection's end is heard once: after the
// server's end, or a failed connect, a close reports nothing.
void Connection::close() {
    if (inStatusDispatch)
        return;
    object_->setMember(player_->raz1()->newString("uri"), Raz1Value::undefined(), kProtectedStore);
    // The core's last connect went to a server (its URI stays until the
    // next one): whether its end is still to be heard is the core's.
    bool server = !isNull && !isRemoting() && !core_->uri().empty();
    bool report = server ? !core_->closeNotified() : isConnected();
    if (server && !core_->closeNotified()) {
        // The transport's end that follows is the close's own.
        if (core_->keepsStreams())
            core_->setCloseRequested();
        core_->setCloseNotified();
    }
    end();
    if (report) {
        setConnected(false);
        dispatchStatus("NetConnection.Connect.Closed", "status");
    }
}

bool Connection::isConnected() { return legacy_net_connection::isConnected(player_, object_); }

bool startsWithScheme(const std::string& uri, const char* scheme) {
    size_t i = uri.find_first_not_of(" \t\r\n");
    return i != std::string::npos && startsWithNoCase(uri, i, scheme);
}

// The object's "uri" as a connect sets it (zpadInfo goes with the old
// connection).
void setConnectUri(CorePlayer* player, Raz1Object* o, const std::string& uri) {
    o->deleteMember(player->raz1()->newString("zpadInfo"));
    o->setMember(player->raz1()->newString("uri"), player->raz1()->newString(uri.c_str()), kProtectedStore);
}

NetConnectionControl::ConnectAnswer Connection::connect(bool connectNull, const std::string& uriText,
                                                        std::shared_ptr<Raz1ScriptCaller> scriptCaller, int32_t argc,
                                                        const Raz1Value* args) {
    if (inStatusDispatch)
        return ConnectAnswer::InStatus;
    // The old connection ends first, heard as a close.
    close();
    setConnectUri(player_, object_, uriText);
    if (uriText.empty())
        return ConnectAnswer::Refused;
    bool forScript = scriptCaller != nullptr;
    setScriptPeer(std::move(scriptCaller));
    bool serverless = equalsNoCaseAscii(uriText.c_str(), "rtmfp:");
    bool rtmpFamily = startsWithScheme(uriText, "rtmp:") || startsWithScheme(uriText, "rtmpt:") ||
                      startsWithScheme(uriText, "rtmps:") || startsWithScheme(uriText, "rtmfp:");
    // Only a script NetConnection speaks for script content to a server or
    // a gateway.
    if (forScript && !connectNull && !scriptConnection())
        return ConnectAnswer::Refused;
    if (connectNull) {
        isNull = true;
        setConnected(true);
        dispatchStatus("NetConnection.Connect.Success", "status");
        return ConnectAnswer::Made;
    }
    SecurityContext* caller = context();
    std::string resolved = uriText;
    bool refused = startsWithScheme(uriText, "asfunction:");
    if (!refused && !serverless && rtmpFamily)
        refused = !resolveNetURI(resolved, caller ? caller->effectiveUrl().text() : "");
    if (!refused)
        refused = player_->security().checkUrlNavigation(resolved.c_str(), caller, kNavigateConnection,
                                                         UserGesture::NotNeeded) != kNavigationAllowed;
    if (!refused && !rtmpFamily) {
        openRemoting(resolved, caller);
        return ConnectAnswer::Made;
    }
    NetConnectionCore::Target target;
    target.uri = uriText;
    target.encoding = 0;
    target.proxyType = memberText(player_, object_, "proxyType");
    target.contentType = memberText(player_, object_, "contentType");
    if (!refused) {
        if (serverless)
            target.scheme = "rtmfp";
        else
            refused = !NetConnectionCore::splitServerUri(resolved, &target);
    }
    if (refused || !connectServer(target, caller, argc, args)) {
        core_->setCloseNotified();
        dispatchStatus("NetConnection.Connect.Failed", "error");
        return ConnectAnswer::Refused;
    }
    return ConnectAnswer::Made;
}

// The connection of a NetConnection object: made at its first connect (or
// the script class's first use); null for any other object.
Connection* makeConnection(CorePlayer* player, Raz1Object* o) {
    if (Connection* connection = connectionOf(o))
        return connection;
    if (!isNetConnection(o))
        return nullptr;
    auto* connection = new Connection(player, o);
    o->setNativeData(reinterpret_cast<uintptr_t>(static_cast<Raz1NativePeer*>(connection)));
    o->setNativeHandler(legacyObjectDestroyed);
    return connection;
}

// Legacy content's connect: [uri, the server's further connect
// arguments...]; true when the connection is being made, false when
// refused, nothing from a status handler of the connection.
void connectNative(Raz1NativeCall& call, Raz1Object* o) {
    CorePlayer* player = call.player;
    if (call.argc < 1)
        return;
    bool isNull = call.args[0].isNullOrUndefined();
    OwnedCString text(player->raz1()->toCString(call.args[0]));
    std::string uriText = text ? text.get() : "";
    Connection* connection = connectionOf(o);
    if (!connection && (uriText.empty() || !isNetConnection(o))) {
        // Nothing was connected: nothing to close or make.
        call.result = Raz1Value::fromBool(false);
        setConnectUri(player, o, uriText);
        return;
    }
    connection = makeConnection(player, o);
    NetConnectionControl::ConnectAnswer answer =
        connection->connect(isNull, uriText, nullptr, call.argc - 1, call.args + 1);
    if (answer != NetConnectionControl::ConnectAnswer::InStatus)
        call.result = Raz1Value::fromBool(answer == NetConnectionControl::ConnectAnswer::Made);
}

}  // namespace legacy_net_connection

namespace {

// The legacy "System" object, or the global object without one.
Raz1Object* systemObject(CorePlayer* player) {
    Raz1Object* global = player->raz1()->currentGlobalObject();
    Raz1Value system;
    if (global && player->raz1()->getMemberByName(global, "System", &system, 0, nullptr) && system.isObject())
        return system.object();
    return global;
}

}  // namespace

void dispatchLegacyStatus(CorePlayer* player, Raz1Object* target, Raz1Value info) {
    if (!target || !info.isObject())
        return;
    SecurityContextScope scope(
        player, target->securityContext() ? target->securityContext() : player->contentContexts().currentContext());
    Raz1Value level;
    player->raz1()->getMemberByName(info.object(), "level", &level, 0, nullptr);
    OwnedCString levelText(level.isUndefined() ? nullptr : player->raz1()->toCString(level));
    bool error = levelText && std::strcmp(levelText.get(), "error") == 0;
    Raz1Value result;
    bool heard = player->raz1()->callMethodByName(target, player->raz1()->newString("onStatus"), 1, &info, &result);
    if (!heard && error)
        if (Raz1Object* system = systemObject(player))
            player->raz1()->callMethodByName(system, player->raz1()->newString("onStatus"), 1, &info, &result);
}

std::unique_ptr<MediaMessage> legacyCommandMessage(CorePlayer* player, Raz1Value name, double id, int32_t argc,
                                                   const Raz1Value* args) {
    AMF0Serializer writer(player, Amf0Arrays::Ecma);
    AMF0OutputBuffer& b = writer.buffer();
    writer.writeValue(name);
    b.pushByte(kAmf0Number);
    b.pushDouble(id);
    b.pushByte(kAmf0Null);
    for (int32_t i = 0; i < argc; ++i)
        writer.writeValue(args[i]);
    if (writer.failed())
        return nullptr;
    return NetConnectionCore::makeMessage(player, kRtmpCommandAmf0, b);
}

std::unique_ptr<MediaMessage> legacyCallReply(CorePlayer* player, double id, bool called, Raz1Value result) {
    if (!called) {
        Raz1Object* failure = player->raz1()->newObject();
        if (!failure)
            return nullptr;
        failure->setMemberString("code", "NetConnection.Call.Failed");
        failure->setMemberString("level", "error");
        result = Raz1Value::fromObject(failure);
    }
    return legacyCommandMessage(player, player->raz1()->newString(called ? "_result" : "_error"), id, 1, &result);
}

std::unique_ptr<MediaMessage> legacyDataMessage(CorePlayer* player, int32_t argc, const Raz1Value* args) {
    AMF0Serializer writer(player, Amf0Arrays::Ecma);
    for (int32_t i = 0; i < argc; ++i)
        writer.writeValue(args[i]);
    if (writer.failed())
        return nullptr;
    return NetConnectionCore::makeMessage(player, kRtmpDataAmf0, writer.buffer());
}

NetConnectionTransport* legacyServerTransport(CorePlayer* player, Raz1Object* o) {
    using namespace legacy_net_connection;
    (void)player;
    // The core's state, not the object's isConnected member: a stream's
    // collection asks this too, where no legacy value may be made (the
    // member's name would be one, and after the player's legacy state went
    // it would make that state again).
    Connection* connection = o ? connectionOf(o) : nullptr;
    if (!connection || connection->isNull)
        return nullptr;
    return connection->core().connectedTransport();
}

bool requestLegacyServerStream(CorePlayer* player, Raz1Object* o, LegacyConnectionWatcher* stream) {
    using namespace legacy_net_connection;
    Connection* connection = legacyServerTransport(player, o) ? connectionOf(o) : nullptr;
    return connection && connection->requestStream(stream);
}

NetConnectionCore* legacyConnectionCore(Raz1Object* o) {
    using namespace legacy_net_connection;
    Connection* connection = o ? connectionOf(o) : nullptr;
    return connection ? &connection->core() : nullptr;
}

RtmfpGroupService* legacyConnectionGroups(CorePlayer* player, Raz1Object* o) {
    NetConnectionTransport* t = legacyServerTransport(player, o);
    return t ? t->groupService() : nullptr;
}

bool watchLegacyConnection(Raz1Object* o, LegacyConnectionWatcher* watcher) {
    using namespace legacy_net_connection;
    Connection* connection = o ? connectionOf(o) : nullptr;
    if (!connection)
        return false;
    // A stream kept by a connection whose object went moves on: it is done
    // with that one.
    watcher->leaveKeptConnection();
    connection->watch(watcher);
    return true;
}

void unwatchLegacyConnection(Raz1Object* o, LegacyConnectionWatcher* watcher) {
    using namespace legacy_net_connection;
    if (Connection* connection = o ? connectionOf(o) : nullptr)
        connection->unwatch(watcher);
}

void dispatchLegacyConnectionStatus(CorePlayer* player, Raz1Object* o, const char* code, const char* level,
                                    Raz1Value group) {
    using namespace legacy_net_connection;
    Connection* connection = o ? connectionOf(o) : nullptr;
    if (!connection)
        return;
    SecurityContextScope scope(
        player, o->securityContext() ? o->securityContext() : player->contentContexts().currentContext());
    Raz1Object* info = newLegacyStatusInfo(player, code, level);
    if (!info)
        return;
    if (!group.isUndefined())
        info->setMemberByName("group", group, 0);
    connection->dispatchInfo(Raz1Value::fromObject(info));
}

Raz1Object* newLegacyStatusInfo(CorePlayer* player, const char* code, const char* level, const char* description) {
    Raz1Object* info = player->raz1()->newObject();
    if (!info)
        return nullptr;
    info->setMemberString("code", code);
    info->setMemberString("level", level);
    if (description)
        info->setMemberString("description", description);
    return info;
}

double keepLegacyResponder(CorePlayer* player, Raz1Object* o, Raz1Value responder) {
    using namespace legacy_net_connection;
    Connection* connection = legacyServerTransport(player, o) ? connectionOf(o) : nullptr;
    return connection && responder.isObject() ? connection->keepPending(responder) : 0;
}

Raz1Value takeLegacyResponder(CorePlayer* player, Raz1Object* o, double id) {
    using namespace legacy_net_connection;
    (void)player;
    Connection* connection = o ? connectionOf(o) : nullptr;
    return connection ? legacyResponderOf(connection->takePending(id).get()) : Raz1Value::undefined();
}

bool callLegacyResponder(CorePlayer* player, Raz1Value responder, bool isResult, Raz1Value value) {
    if (!responder.isObject())
        return false;
    Raz1Value result;
    return player->raz1()->callMethodByName(
        responder.object(), player->raz1()->newString(isResult ? "onResult" : "onStatus"), 1, &value, &result);
}

bool isLegacyConnectionInStatus(Raz1Object* o) {
    using namespace legacy_net_connection;
    Connection* connection = o ? connectionOf(o) : nullptr;
    return connection && connection->inStatusDispatch;
}

NetConnectionControl* netConnectionControl(CorePlayer* player, Raz1Object* o) {
    using namespace legacy_net_connection;
    return o && player ? makeConnection(player, o) : nullptr;
}

bool isLegacyNullConnection(CorePlayer* player, Raz1Object* o) {
    using namespace legacy_net_connection;
    Connection* connection = o ? connectionOf(o) : nullptr;
    return connection && connection->isNull && isConnected(player, o);
}

void raz1DispatchNetConnection(Raz1NativeCall& call) {
    using namespace legacy_net_connection;
    CorePlayer* player = call.player;
    if (call.methodNumber == kInitialise) {
        Raz1Value first = call.arg(0);
        Raz1Object* o = first.isObject() ? first.object() : nullptr;
        if (o && isPlainNativeReceiver(o)) {
            o->setKind(kRaz1KindConnection);
            o->setMemberString("contentType", "application/x-vtx");
        }
        return;
    }
    Raz1Object* self = call.thisValue.isObject() ? call.thisValue.object() : nullptr;
    if (!self || !isNetConnection(self))
        return;
    if ((call.methodNumber == kConnect || call.methodNumber == kCall) && call.argc >= 1)
        player->raz1()->objectToStringValue(&call.args[0]);
    Connection* connection = connectionOf(self);
    bool connected = connection && connection->isConnected();
    switch (call.methodNumber) {
    case kConnect: connectNative(call, self); break;
    case kClose:
        if (connection)
            connection->close();
        break;
    case kCall:
        if (connection && call.argc >= 1) {
            LegacyConnectionCall legacyCall(player, call);
            connection->call(legacyCall);
        }
        break;
    case kAddHeader:
        if (connection)
            addLegacyHeader(player, connection, call);
        break;
    case kConnectedProxyType:
        call.result = connected ? player->raz1()->newString(connection->proxyTypeName().c_str()) : Raz1Value::null();
        break;
    case kUsingTls: call.result = connected ? Raz1Value::fromBool(connection->usingTls()) : Raz1Value::null(); break;
    case kProtocol:
        if (connected)
            call.result = player->raz1()->newString(connection->protocolName().c_str());
        break;
    default:
        // 7 to 10: the peer ids and nonces of a peer-to-peer transport.
        if (connection && call.methodNumber >= kNearId && call.methodNumber <= kFarNonce) {
            std::string text = connection->peerInfo(uint32_t(call.methodNumber - kNearId + 3));
            if (!text.empty())
                call.result = player->raz1()->newString(text.c_str());
        }
        break;
    }
}

}  // namespace tuvo
