// The native half of NetConnection: the connection to an RTMP server
// (rtmp:, or rtmps: as RTMP over a TLS socket) through the player's RTMP
// transport (player/net/rtmp). The script half (NetConnection.as) keeps
// the local connection and the checks of its arguments; this side sends
// the connect command and the calls, and turns what the server sends into
// status events, results and errors of the calls' responders, and calls
// of the client's methods (answered when the server asks for a reply).
//
// Transaction ids: 1 is the connect command, every call with a responder
// takes the next (2, 3, ...), a call without one sends 0 and waits for
// nothing. The responders waiting for an answer are kept in an array by
// id, so the collector sees them.
//
// Main thread: the transport's poll hands its messages over in the
// player's network step.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/api/net/NetConnectionLink.h"
#include "player/net/rtmp/RtmpConnection.h"
#include "player/net/rtmp/RtmpTransportPlan.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ArrayObject;
class RemotingResponder;
class MethodEnv;
class PlayerTopScope;
struct NativeClassEntry;

class NetConnectionObject final : public EventDispatcherObject {
public:
    enum State : int32_t { kNone = 0, kConnecting = 1, kConnected = 2 };

    static void* create(void* classObject);
    NetConnectionObject(DispatchTable* vt, ScriptObject* proto);
    ~NetConnectionObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    // What connect was given: the text (tcUrl), the scheme ("rtmp",
    // "rtmpt" or "rtmps"), host, port (-1: the scheme's), the path without
    // its leading slash, the object encoding (0 or 3), the proxy type and
    // the tunnel's content type, and the further arguments of connect.
    struct Target {
        std::string uri, scheme, host;
        int32_t port = -1;
        std::string app;
        uint32_t encoding = 3;
        std::string proxyType, contentType;
    };
    void connect(MethodEnv* env, const Target& target, ArrayObject* args);
    // The "connect" command: the client's description (zpad: whether a
    // discovered proxy carries the connection), then the further arguments.
    std::unique_ptr<MediaMessage> buildConnectCommand(MethodEnv* env, const Target& target, ArrayObject* args,
                                                      bool zpad);
    // The discovery settings of the object's members "zpadPort", "uri",
    // "zpadZone", "zpadOnly" and "zpadWait".
    RtmpDiscoverySettings discoverySettings();
    void call(MethodEnv* env, String* command, ScriptObject* responder, ArrayObject* args);
    // Ends the connection without an event (the script half reports it).
    void close();

    // ---- remote calls over HTTP ----
    // url: the gateway (resolved against the caller's content).
    void createRemoting(MethodEnv* env, const std::string& url, uint32_t encoding);
    void remotingCall(MethodEnv* env, String* command, ScriptObject* responder, ArrayObject* args);
    void remotingHeader(MethodEnv* env, String* name, bool mustUnderstand, ScriptValue value);
    bool isRemoting() const { return remoting_ != nullptr; }
    // httpIdleTimeout: the idle limit of the remoting requests (ms; 0: the
    // loader's default).
    double httpIdleTimeout() const { return httpIdleTimeout_; }
    void setHttpIdleTimeout(double ms) { httpIdleTimeout_ = ms; }
    // The gateway's answer, or its failure: "NetConnection.Call.Failed"
    // described by the answer's HTTP status ("HTTP: Status 404"), or by
    // "HTTP: Failed" when no status came (0).
    void readRemotingEnvelope(const std::vector<uint8_t>& bytes);
    void remotingFailed(int32_t httpStatus);
    // The caller's content may not read the gateway's URL: SecurityErrorEvent
    // 2048 with the content's URL and the gateway's; no call was sent.
    void remotingRefused(const char* url);

    State state() const { return state_; }
    uint32_t objectEncoding() const { return encoding_; }
    // The "capabilities" of the server's connect answer (0 until then).
    int32_t serverCapabilities() const { return serverCapabilities_; }
    // The URI connect was given (empty before).
    const std::string& uri() const { return uri_; }
    // "rtmp", "rtmpt" or "rtmps"; "none", "HTTP" or "HTTPS"; whether the
    // socket itself is TLS: of the transport that reached the server.
    std::string transportName() const;
    std::string proxyTypeName() const;
    bool usingTls() const;
    bool inStatusDispatch() const { return inStatusDispatch_; }
    const std::shared_ptr<NetConnectionLink>& link() const { return link_; }

    // ---- the streams' side ----
    // Asks the server for a stream id for s (its serverStreamCreated
    // answers).
    void createStream(NetStreamObject* s);
    // A chunk channel of the transport for a stream's messages (null when
    // the connection is gone).
    NetTransportChannel* openChannel();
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
    NetConnectionTransport* connectedTransport() const { return state_ == kConnected ? transport_ : nullptr; }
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
    uint32_t timestampBase() const { return transport_ ? transport_->timestampBase() : 0; }
    // The messages the transport holds unsent on a channel.
    size_t unsentOnChannel(NetTransportChannel* channel) const {
        return transport_ && channel ? transport_->unsentMessages(channel) : 0;
    }
    // What the transport's flows carrying a channel measured (false: none).
    bool flowStatistics(NetTransportChannel* channel, NetFlowStatistics* out) const {
        return transport_ && channel && transport_->flowStatistics(channel, out);
    }
    // Reads the values of a command message (at most max); -1 when it is
    // malformed (an AMF3 command without its zero byte, a value that
    // cannot be read).
    static int32_t readCommand(PlayerTopScope* top, const MediaMessage& message, ScriptValue* values, int32_t max);

    // ---- peer groups (NetGroup) ----
    // The groups of a connected RTMFP transport; null otherwise.
    RtmfpGroupService* groupService() const {
        return transport_ && state_ == kConnected ? transport_->groupService() : nullptr;
    }
    // A group's status on the connection ("NetGroup.Connect.*"), with the
    // group as info.group.
    void dispatchGroupStatus(const char* code, const char* level, ScriptObject* group);

    // ---- what the transport reports ----
    void rtmpMessage(std::unique_ptr<MediaMessage> message);
    void rtmpClosed(const std::string& why, bool reached);
    void rtmpServerless();
    void rtmpPeerChannel(NetTransportChannel* channel, uint32_t streamId, const std::string& peerId);
    void rtmpPeerMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message);
    void rtmpGroupStreamReset(NetTransportChannel* channel);
    // 3 nearID, 4 farID, 5 nearNonce, 6 farNonce: hex text, empty unless
    // the transport is a peer-to-peer one.
    std::string peerInfo(uint32_t what) const;
    void rtmpUserControl(uint16_t event, uint32_t streamId);

private:
    // The transport's view of the object.
    class TransportEvents final : public RtmpConnectionListener {
    public:
        explicit TransportEvents(NetConnectionObject* owner) : owner_(owner) {}
        void rtmpMessage(std::unique_ptr<MediaMessage> message) override { owner_->rtmpMessage(std::move(message)); }
        void rtmpClosed(const std::string& why, bool reached) override { owner_->rtmpClosed(why, reached); }
        void rtmpServerless() override { owner_->rtmpServerless(); }
        void rtmpProxyDiscovery(bool found) override {
            // With only a discovered proxy allowed, nothing else is tried.
            if (!found && owner_->discovery_.only)
                owner_->nextAttempt_ = owner_->attempts_.size();
        }
        void rtmpProxyAuthFailed() override {
            owner_->dispatchStatus("NetConnection.Connect.ProxyAuthFailed", "status");
        }
        void rtmpPeerChannel(NetTransportChannel* channel, uint32_t streamId, const std::string& peerId) override {
            owner_->rtmpPeerChannel(channel, streamId, peerId);
        }
        void rtmpPeerMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) override {
            owner_->rtmpPeerMessage(channel, std::move(message));
        }
        void rtmpGroupStreamReset(NetTransportChannel* channel) override { owner_->rtmpGroupStreamReset(channel); }
        void rtmpUserControl(uint16_t event, uint32_t streamId, const MediaMessage&) override {
            owner_->rtmpUserControl(event, streamId);
        }
        void rtmpDetached() override {
            owner_->transport_ = nullptr;
            owner_->state_ = kNone;
            owner_->streamsLoseServer();
        }

    private:
        NetConnectionObject* owner_;
    };

    void handleCommand(const MediaMessage& message);
    void connectReply(bool success, ScriptValue info);
    // A server's call of the client's method: its result, or false when
    // the client has no such method or it threw.
    bool callClientMethod(String* name, int32_t argc, ScriptValue* args, ScriptValue* result);
    void reply(double transactionId, bool success, ScriptValue value);
    // A "netStatus" event with that info object, marked as inside a status
    // dispatch (connect and close are refused meanwhile).
    void dispatchStatus(ScriptObject* info);
    void dispatchStatus(const char* code, const char* level, const char* description = nullptr,
                      const char* details = nullptr);
    // A value as the gateway reads it (AMF0; marker 17 and AMF3 under
    // encoding 3).
    std::vector<uint8_t> remotingValue(PlayerTopScope* top, ScriptValue value);
    // A header or body of the response to its handler; whether one ran.
    bool deliverRemoting(const std::string& name, ScriptValue value, bool body);
    std::unique_ptr<MediaMessage> commandMessage(PlayerTopScope* top, String* name, double id,
                                                 int32_t argc, const ScriptValue* args);
    void endTransport();
    // Starts the next transport of the connect that opens; false when none
    // is left.
    bool tryTransports();
    // Opens the transport of the current attempt; false when it cannot.
    bool tryTransport(CorePlayer* player);
    // The transport went: every stream forgets its channels and id.
    void streamsLoseServer();
    NetStreamObject* findStreamById(uint32_t id);

    TransportEvents events_;
    NetConnectionTransport* transport_ = nullptr;
    std::string host_, scheme_, contentType_, uri_;
    // The connect command for a proxy that a discovery found (null when
    // none is asked for), and what the discovery asks.
    std::unique_ptr<MediaMessage> proxiedConnectMessage_;
    RtmpDiscoverySettings discovery_;
    // The transports a connect tries in turn, until one reaches the server.
    std::vector<RtmpAttempt> attempts_;
    size_t nextAttempt_ = 0;
    RtmpAttempt current_{0, RtmpCarrier::Socket, SocketTransport::Plain};
    // The connect command, copied for each attempt.
    std::unique_ptr<MediaMessage> connectMessage_;
    State state_ = kNone;
    int32_t serverCapabilities_ = 0;
    bool inStatusDispatch_ = false;
    uint32_t encoding_ = 3;
    double nextTransactionId_ = 1;
    // An Array: the responders by transaction id.
    RCMember<ScriptObject> pendingCalls_;
    std::shared_ptr<NetConnectionLink> link_;
    std::unique_ptr<RemotingResponder> remoting_;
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

class NetConnectionClass final : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit NetConnectionClass(DispatchTable* vt);
};

void nativeClass_NetConnectionClass(NativeClassEntry& e);

// The shared-object messages a server sends (types 15, 16 and 19), and
// the loss of a connection's server, for the remote shared objects
// (player/storage/sharedobjects; weak references until it is linked in).
void receiveSharedObjectMessage(NetConnectionObject* connection, const MediaMessage& message) __attribute__((weak));
void sharedObjectsLoseConnection(NetConnectionObject* connection) __attribute__((weak));

}  // namespace tuvo
