// The native half of NetConnection. Every connection is its legacy
// NetConnection object's (player/net/LegacyNetConnection.cpp, class 2100):
// connect(null), a remoting gateway and a media server (rtmp:, rtmps: as
// RTMP over a TLS socket, rtmpt: through the HTTP tunnel, rtmfp:) are
// made, closed and called by the operations of that object's connection
// (NetConnectionControl), which this object's natives call directly, with
// this object as the connect's script caller: the connection's statuses
// reach this object's "netStatus" listeners, its commands carry this
// object's values in its object encoding, the server's calls reach its
// client's methods and the answers of its calls its Responders, which the
// connection keeps as they are (ScriptPendingCall). The script half
// (NetConnection.as) keeps the checks of the arguments.
//
// The connection core (the transport, the transactions) is the legacy
// connection's; this object's streams, groups and remote shared objects
// reach the transport through it, and hear what the server sends them
// through the core's events this object takes (CoreEvents).
//
// Main thread: the transport's poll hands its messages over in the
// player's network step.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/api/net/NetBridgeObject.h"
#include "player/api/net/NetConnectionLink.h"
#include "player/base/FloorHook.h"
#include "player/net/LegacyNetConnection.h"
#include "player/net/NetConnectionCore.h"
#include "player/net/RemotingResponder.h"
#include "player/security/SecurityContextTable.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ArrayObject;
class PlayerTopScope;
class ResponderObject;
class ScriptNetConnectionCore;
struct NativeClassEntry;

class NetConnectionObject final : public NetBridgeObject {
public:
    using State = NetConnectionCore::State;
    static constexpr State kNone = NetConnectionCore::kNone;
    static constexpr State kConnecting = NetConnectionCore::kConnecting;
    static constexpr State kConnected = NetConnectionCore::kConnected;

    static void* create(void* classObject);
    NetConnectionObject(DispatchTable* vt, ScriptObject* proto);
    ~NetConnectionObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    // ---- the legacy NetConnection behind the object ----
    // Made by the script constructor: a legacy NetConnection (class 2100),
    // and the tie to the content whose code constructs the object (root:
    // its root movie).
    void makeLegacyObject(const void* root);
    static constexpr int32_t kLegacyClass = 2100;

    // The legacy object's connection (null without a legacy object), run
    // in the legacy object's security context while the scope lives.
    class ControlScope {
    public:
        explicit ControlScope(NetConnectionObject* owner);
        NetConnectionControl* operator->() const { return control_; }
        explicit operator bool() const { return control_ != nullptr; }

    private:
        NetConnectionControl* control_ = nullptr;
        std::optional<SecurityContextScope> scope_;
    };

    // connect (null: connect(null); this object the script caller;
    // encoding the object encoding the connection speaks; args the further
    // arguments of a server's connect command; root the content that
    // connects): true, false when the connection was refused, or undefined
    // when called from a status handler of the same connection. Its
    // statuses reach this object's "netStatus" listeners; a server's or
    // gateway's answers its client and its Responders.
    ScriptValue connect(ScriptValue command, uint32_t encoding, ArrayObject* args, const void* root);
    // call(command, responder, args...): a responder (null: none) hears
    // the answer.
    void call(ScriptValue command, ResponderObject* responder, ArrayObject* args);
    // A header of the gateway's later requests (value in the object
    // encoding).
    void addHeader(ScriptValue operation, bool mustUnderstand, ScriptValue value);
    // The legacy object's "isConnected".
    bool legacyConnected();
    // The root movie of the code that constructed the object (null when
    // none ran). When that content is unloaded and stopped, the connection
    // closes as the script's close does (heard as its close when it was
    // connected) and so does every stream on it.
    const void* ownerRoot() const;
    void closeForContentUnload();

    // What connect was given (the core's target).
    using Target = NetConnectionCore::Target;

    // ---- remote calls over HTTP (run by the legacy object's natives) ----
    // httpIdleTimeout: the idle limit of the remoting requests (ms; 0: the
    // loader's default).
    double httpIdleTimeout() const { return httpIdleTimeout_; }
    void setHttpIdleTimeout(double ms) { httpIdleTimeout_ = ms; }

    // The legacy connection's core (an idle one before the first connect).
    NetConnectionCore& core() const;
    State state() const { return core().state(); }
    uint32_t objectEncoding() const { return core().encoding(); }
    // The "capabilities" of the server's connect answer (0 until then).
    int32_t serverCapabilities() const { return core().serverCapabilities(); }
    // The URI connect was given (empty before).
    const std::string& uri() const { return core().uri(); }
    const std::shared_ptr<NetConnectionLink>& link() const { return link_; }

    // ---- the streams' side ----
    // Asks the server for a stream id for s (its serverStreamCreated
    // answers).
    void createStream(NetStreamObject* s);
    // A chunk channel of the transport for a stream's messages (null when
    // the connection is gone).
    NetTransportChannel* openChannel() {
        NetConnectionTransport* t = core().connectedTransport();
        return t ? t->openChannel() : nullptr;
    }
    void closeChannel(NetTransportChannel* channel);
    // A command of a stream (name, transaction 0, null, then the values),
    // or with no command a data message of the values: AMF0, or AMF3's
    // message types behind a zero byte under encoding 3.
    std::unique_ptr<MediaMessage> streamMessage(const char* command, int32_t argc, const ScriptValue* args);
    std::unique_ptr<MediaMessage> streamCommand(const char* name, int32_t argc, const ScriptValue* args) {
        return streamMessage(name, argc, args);
    }
    std::unique_ptr<MediaMessage> dataMessage(int32_t argc, const ScriptValue* args) {
        return streamMessage(nullptr, argc, args);
    }
    void sendOnChannel(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message);

    // ---- peer-to-peer streams (RTMFP) ----
    // A channel straight to the peer of that id; null when the transport has
    // no peers.
    NetTransportChannel* openPeerChannel(const std::string& peerId);
    // A channel of a stream over the group of that specifier; null
    // without a transport that has groups.
    NetTransportChannel* openGroupChannel(const std::string& specifier);
    // The transport of the connected connection, or null.
    NetConnectionTransport* connectedTransport() const { return core().connectedTransport(); }
    // A peer's stream that a new NetStream takes: set while the connection
    // makes the stream for it (bind takes it).
    struct PeerAcceptance {
        NetTransportChannel* channel = nullptr;
        uint32_t streamId = 0;
        std::string peerId;
    };
    bool takePeerAcceptance(PeerAcceptance* out);
    // A peer's stream is played (it leaves the unconnected ones) or stops
    // (it comes back to them).
    void peerStreamPlaying(NetStreamObject* s, bool playing);
    const std::vector<NetStreamObject*>& unconnectedPeerStreams() const { return unconnectedPeerStreams_; }
    // The transport's timestamp base (0 without a transport).
    uint32_t timestampBase() const { return core().transport() ? core().transport()->timestampBase() : 0; }
    // The messages the transport holds unsent on a channel.
    size_t unsentOnChannel(NetTransportChannel* channel) const {
        return core().transport() && channel ? core().transport()->unsentMessages(channel) : 0;
    }
    // What the transport's flows carrying a channel measured (false: none).
    bool flowStatistics(NetTransportChannel* channel, NetFlowStatistics* out) const {
        return core().transport() && channel && core().transport()->flowStatistics(channel, out);
    }
    // Reads the values of a command message (at most max); -1 when it is
    // malformed (an AMF3 command without its zero byte, a value that
    // cannot be read).
    static int32_t readCommand(PlayerTopScope* top, const MediaMessage& message, ScriptValue* values, int32_t max);

    // ---- peer groups (NetGroup) ----
    // The groups of a connected RTMFP transport; null otherwise.
    RtmfpGroupService* groupService() const {
        NetConnectionTransport* t = core().connectedTransport();
        return t ? t->groupService() : nullptr;
    }
    // Whether the connection runs over RTMFP and is connected (its
    // transport open and not closing): what peer groups need.
    bool isRtmfpConnected() const { return groupService() != nullptr; }
    // A status of a stream or group (or of the connection itself: null)
    // posted to the connection's status queue: dispatched by the next
    // drain with the object as info.stream (a code that begins with
    // "NetStream") or info.group, while it is still the connection's.
    void postConnectionStatus(const char* code, const char* level, NetBridgeObject* streamOrGroup);
    // Dispatches what waits in the status queue now (a group's own news
    // must not overtake its connection's).
    void handleConnectResult() { core().handleConnectResult(); }
    NetGroupObject* findGroupById(uint64_t id) const;
    NetStreamObject* findStreamBySerial(uint64_t serial) const;

    // ---- what the transport reports ----
    // A message of a stream, or a shared object's.
    void rtmpMessage(std::unique_ptr<MediaMessage> message);
    void rtmpPeerChannel(NetTransportChannel* channel, uint32_t streamId, const std::string& peerId);
    void rtmpPeerMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message);
    void rtmpGroupStreamReset(NetTransportChannel* channel);
    // 3 nearID, 4 farID, 5 nearNonce, 6 farNonce: hex text, empty unless
    // the transport is a peer-to-peer one.
    std::string peerInfo(uint32_t what) const { return core().peerInfo(what); }
    void rtmpUserControl(uint16_t event, uint32_t streamId);

    // The Responder a call's record keeps (null for a record of the legacy
    // front's).
    static ResponderObject* responderOf(const PendingCall* call);

    // A call of the server (or a remoting header) reaches the client's
    // method: target undefined or this object means the client when one
    // is set. A "close" the client does not have is this object's own, so
    // the server's close call the client leaves alone closes the
    // connection.
    bool bridgeCallback(String* methodName, int32_t argc, const ScriptValue* args, ScriptValue target,
                        ScriptValue* result) override;

private:
    // The core's view of the object: what the server sends its streams,
    // groups and shared objects (the connection's own commands and its
    // end are the legacy connection's).
    class CoreEvents final : public NetConnectionCoreClient {
    public:
        explicit CoreEvents(NetConnectionObject* owner) : owner_(owner) {}
        void coreMessage(std::unique_ptr<MediaMessage> message) override { owner_->rtmpMessage(std::move(message)); }
        void coreTransportLost() override { owner_->streamsLoseServer(); }
        void coreEnded(int32_t) override {}
        void coreStatusRecord(const NetStatusRecord& record) override { owner_->dispatchStatusRecord(record); }
        void corePeerChannel(NetTransportChannel* channel, uint32_t streamId, const std::string& peerId) override {
            owner_->rtmpPeerChannel(channel, streamId, peerId);
        }
        void corePeerMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) override {
            owner_->rtmpPeerMessage(channel, std::move(message));
        }
        void coreGroupStreamReset(NetTransportChannel* channel) override { owner_->rtmpGroupStreamReset(channel); }
        void coreUserControl(uint16_t event, uint32_t streamId) override { owner_->rtmpUserControl(event, streamId); }

    private:
        NetConnectionObject* owner_;
    };

    friend class ScriptRemotingResponder;

    void dispatchStatusRecord(const NetStatusRecord& record);
    // The connect command for the legacy connection: the client's
    // description (zpad: whether a discovered proxy carries the
    // connection), then connect's further arguments.
    std::unique_ptr<MediaMessage> buildConnectCommand(const Target& target, const std::string& contentUrl, bool zpad);
    // The discovery settings of the object's members "zpadPort", "uri",
    // "zpadZone", "zpadOnly" and "zpadWait".
    RtmpDiscoverySettings discoverySettings();
    std::unique_ptr<MediaMessage> commandMessage(PlayerTopScope* top, String* name, double id,
                                                 int32_t argc, const ScriptValue* args);
    // The same with the name's text, what converting it throws reported
    // (null then).
    std::unique_ptr<MediaMessage> commandMessageOf(ScriptValue name, double id, int32_t argc, const ScriptValue* args);
    // The bytes of one value for the gateway: AMF0, or marker 17 and AMF3
    // under encoding 3.
    void remotingValue(ScriptValue value, std::vector<uint8_t>* out);
    class ScriptCall;
    // The transport went: every stream forgets its channels and id.
    void streamsLoseServer();
    NetStreamObject* findStreamById(uint32_t id);
    class ServerCommand;

    friend class ScriptNetConnectionCore;

private:

    CoreEvents events_;
    // The core before the first connect: it never opens.
    mutable NetConnectionCore idleCore_;
    std::shared_ptr<ScriptNetConnectionCore> scriptCore_;
    std::shared_ptr<NetConnectionLink> link_;
    // The object encoding of the last connect through the legacy object.
    uint32_t legacyEncoding_ = 3;
    // While the legacy connect runs: connect's further arguments and the
    // content that connects.
    ArrayObject* connectArgs_ = nullptr;
    const void* connectRoot_ = nullptr;
    // What ties the object to the content that constructed it: an object of
    // the network registry tagged with that content's root movie.
    class ContentTie;
    std::unique_ptr<ContentTie> contentTie_;
    double httpIdleTimeout_ = 0;
    // The createStream calls of streams by transaction id.
    std::map<double, NetStreamObject*> streamCalls_;
    // Peers' streams made for them and not playing (traced), and the one
    // being made.
    std::vector<NetStreamObject*> unconnectedPeerStreams_;
    // An Array of them: it keeps them alive.
    RCMember<ScriptObject> unconnectedKept_;
    PeerAcceptance accepting_;
    bool hasAccepting_ = false;
};

// The script side of a NetConnection's legacy connection: what the legacy
// object's natives report to, and ask of, the script object (the peer)
// while it connects for it; it forgets the peer when the peer goes,
// remembering its object encoding.
class ScriptNetConnectionCore final : public ScriptNetConnectionPeer {
public:
    explicit ScriptNetConnectionCore(NetConnectionObject* peer) : peer(peer) {}
    bool dispatchStatus(const char* code, const char* level, const char* description, const char* details) override {
        return peer && peer->dispatchNetStatus(code, level, description, details);
    }
    uint32_t objectEncoding() const override {
        return peer ? peer->legacyEncoding_ : cachedObjectEncoding < 0 ? 0 : uint32_t(cachedObjectEncoding);
    }
    std::shared_ptr<RemotingClient> createRemotingClient(LegacyRemotingHost* host) override;
    // ---- a media server ----
    NetConnectionCoreClient* serverEvents() override { return peer ? &peer->events_ : nullptr; }
    std::unique_ptr<MediaMessage> connectCommand(const NetConnectionCore::Target& target,
                                                 const std::string& contentUrl, bool zpad) override {
        return peer ? peer->buildConnectCommand(target, contentUrl, zpad) : nullptr;
    }
    RtmpDiscoverySettings discoverySettings() override {
        return peer ? peer->discoverySettings() : RtmpDiscoverySettings();
    }
    const void* requesterTag() const override { return peer ? peer->connectRoot_ : nullptr; }
    bool readServerCommand(const MediaMessage& message, NetServerCommandSink* sink) override;
    std::unique_ptr<MediaMessage> commandMessage(Raz1Value name, double id, int32_t argc,
                                                 const Raz1Value* args) override;
    bool answerStreamCall(double id, bool isResult, NetServerCommand& command) override;
    // The peer goes: what it spoke is remembered.
    void detachPeer() {
        if (peer)
            cachedObjectEncoding = int32_t(peer->legacyEncoding_);
        peer = nullptr;
    }

    NetConnectionObject* peer;
    // The peer's object encoding once it went (-1 before).
    int32_t cachedObjectEncoding = -1;
};

class NetConnectionClass final : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit NetConnectionClass(DispatchTable* vt);
};

void nativeClass_NetConnectionClass(NativeClassEntry& e);

// The shared-object messages a server sends (types 15, 16 and 19), and
// the loss of a connection's server, for the remote shared objects
// (set by player/storage/sharedobjects).
inline FloorHook<void(NetConnectionObject*, const MediaMessage&)> receiveSharedObjectMessage;
inline FloorHook<void(NetConnectionObject*)> sharedObjectsLoseConnection;

}  // namespace tuvo
