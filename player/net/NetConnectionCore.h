// NetConnectionCore: the connection to a media server that the legacy
// NetConnection's natives (LegacyNetConnection.cpp) drive for both script
// generations (the script class's native object,
// player/api/net/NetConnectionObject, connects through its legacy
// object, and its streams reach the transport here). It owns the transport (RTMP over a socket or
// the HTTP tunnel, rtmps, or an RTMFP session), tries the transports a
// connect may use in turn until one reaches the server, numbers the
// transactions and frames the AMF0 command messages. What the values in
// those messages are, and who hears a status, is the front's: each front
// writes and reads its own value model and gets the transport's events
// through a NetConnectionCoreClient.
//
// Transaction ids: 1 is the connect command, every call that waits for an
// answer takes the next (2, 3, ...); a call without one sends 0.
//
// The player's connection list: a core joins it at its first open (or its
// first group) and leaves it when it goes. The player's network step
// services every listed core once per tick (serviceAll); the player's close
// and reset close them all (closeAll).
//
// Main thread: the transport's poll hands its messages over in the
// player's network step.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/media/MediaMessage.h"
#include "player/net/transport/NetConnectionTransport.h"
#include "player/net/PendingCall.h"
#include "player/net/PlayerNetState.h"
#include "player/net/transport/rtmp/RtmpConnection.h"
#include "player/net/transport/rtmp/RtmpTransportPlan.h"

namespace tuvo {

class AMF0OutputBuffer;
class ArrayObject;
class CorePlayer;
class PlayerTopScope;
class String;

// A status report that waits for the main thread: any thread posts it to
// a connection's status queue (NetConnectionCore::postStatusRecord), the
// connection's drain hands the records to its front in the order they
// were posted.
struct NetStatusRecord {
    std::string code, level;
    // The info's one further property, "group" or "stream", naming the
    // object of that id, looked up when the record is dispatched (a record
    // whose object is gone by then is dropped); empty: none.
    std::string extraName;
    uint64_t objectId = 0;
    // A status of the connection (its front hears it), or the step that
    // tells the server a peer-to-peer transport's addresses (the drain
    // runs it: NetConnectionTransport::sendPeerInfo).
    enum Kind : int32_t { kConnectionStatus = 10, kPeerInfo = 11 };
    int32_t kind = kConnectionStatus;
};

// What the transport reports, after the core did its part (the transport
// is already forgotten when a loss or an end is reported).
class NetConnectionCoreClient {
public:
    virtual ~NetConnectionCoreClient() = default;
    // A message of the server (control messages excepted).
    virtual void coreMessage(std::unique_ptr<MediaMessage> message) = 0;
    // A command message of the connection's own stream (AMF0 or AMF3);
    // false when it is malformed: the network step hands over no more
    // commands (the rest wait for the next).
    virtual bool coreCommand(std::unique_ptr<MediaMessage> message) {
        coreMessage(std::move(message));
        return true;
    }
    // The transport went (ended, replaced by the next attempt, detached):
    // what was bound to it (streams, groups, shared objects) lets go.
    virtual void coreTransportLost() {}
    // The connection ended and no other transport is tried; was: the state
    // before (connected: the server closed it; connecting: it failed).
    virtual void coreEnded(int32_t was) = 0;
    // A serverless transport is ready: the core counts as connected.
    virtual void coreServerless() {}
    // A record of the status queue, or a code posted as a plain string
    // (its level is "status"); main thread, in the order they were posted.
    virtual void coreStatusRecord(const NetStatusRecord& record) { (void)record; }
    virtual void coreQueuedCode(const std::string& code) { (void)code; }
    virtual void coreUserControl(uint16_t event, uint32_t streamId) { (void)event, (void)streamId; }
    virtual void corePeerChannel(NetTransportChannel* channel, uint32_t streamId, const std::string& peerId) {
        (void)channel, (void)streamId, (void)peerId;
    }
    virtual void corePeerMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) {
        (void)channel, (void)message;
    }
    virtual void coreGroupStreamReset(NetTransportChannel* channel) { (void)channel; }
    // A peer-to-peer session failed (rtmfpFailed) and its end was heard:
    // every stream of the connection closes (NetStreamCore::close).
    virtual void coreCloseStreams() {}
    // The last step of the core's service pass in a tick (the front may let
    // the core go here).
    virtual void coreServiced() {}
    // The player closes or resets: the core left the list and its
    // transport ended unheard; nothing more is to be told (the front may
    // let the core go here).
    virtual void coreClosedByPlayer() {}
};

// A peer group that runs over a connection (its NetGroup): a close asked
// for while one of the group's statuses was being delivered is recorded
// there (closeRequested) and run by the connection's next service pass.
class NetConnectionGroup {
public:
    virtual bool closeRequested() const = 0;
    // Posts the group's closed status; the request is cleared.
    virtual void postClosedStatus() = 0;
    // The core goes while the group is still on it: the group must not
    // reach it any more.
    virtual void connectionCoreGone() {}

protected:
    ~NetConnectionGroup() = default;
};

// What a data message calls (a remote shared object's face): the
// handler's name and the message's further values, in order.
class NetMessageTarget {
public:
    virtual ~NetMessageTarget() = default;
    virtual void callMethod(String* name, ArrayObject* args) = 0;
};

class NetConnectionCore final : private RtmpConnectionListener {
public:
    enum State : int32_t { kNone = 0, kConnecting = 1, kConnected = 2 };
    // The connect command's transaction.
    static constexpr double kConnectTransaction = 1;

    // What connect was given: the text (tcUrl), the scheme ("rtmp",
    // "rtmpt", "rtmps" or "rtmfp"), host, port (-1: the scheme's), the
    // path without its leading slash, the object encoding (0 or 3), the
    // proxy type and the tunnel's content type.
    struct Target {
        std::string uri, scheme, host;
        int32_t port = -1;
        std::string app;
        uint32_t encoding = 3;
        std::string proxyType, contentType;
    };

    NetConnectionCore(CorePlayer* player, NetConnectionCoreClient* client)
        : player_(player), client_(client), alive_(std::make_shared<bool>(true)) {}
    ~NetConnectionCore() override;
    NetConnectionCore(const NetConnectionCore&) = delete;
    NetConnectionCore& operator=(const NetConnectionCore&) = delete;
    // Who hears the transport from now on (the core outlives the front it
    // was made for when the server keeps its streams).
    void setClient(NetConnectionCoreClient* client) { client_ = client; }

    // Opens the first transport of the target that can be opened, with the
    // connect command it sends first (proxied: the one that tells the
    // server a discovered proxy carries it; null when discovery does not
    // apply). False when no transport could be opened (nothing is
    // reported then).
    bool open(const Target& target, std::unique_ptr<MediaMessage> connect, std::unique_ptr<MediaMessage> proxied,
              const RtmpDiscoverySettings& discovery);
    // The transaction counter starts anew for a connection of that object
    // encoding: after the connect command's id, or at 1 for the calls of a
    // remoting gateway (no connect command goes there).
    enum class Calls { AfterConnect, FromOne };
    void reset(uint32_t encoding, Calls calls = Calls::AfterConnect);
    // Ends the transport without a report; the core is unconnected.
    void close();
    // The server accepted the connect command: connected, and what waited
    // goes out.
    void connectAccepted();
    // The server refused it (or answered what this client cannot speak):
    // unconnected, the transport ended.
    void connectRefused();

    State state() const { return state_; }
    // The "capabilities" of the server's connect answer (0 until then;
    // the streams read their bits).
    int32_t serverCapabilities() const { return serverCapabilities_; }
    void setServerCapabilities(int32_t capabilities) { serverCapabilities_ = capabilities; }
    // Bit 0x20 of the server's capabilities: the server keeps a
    // connection's streams past the connection's end (its streams may
    // still play what they hold).
    static constexpr int32_t kServerKeepsStreams = 0x20;
    bool keepsStreams() const { return (serverCapabilities_ & kServerKeepsStreams) != 0; }
    // The end of this connection (its close, the server's end, a failed
    // connect) has been reported: nothing more is, until the next open.
    bool closeNotified() const { return closeNotified_; }
    void setCloseNotified() { closeNotified_ = true; }
    // The content closed the connection while the server keeps its
    // streams: the transport's end that follows is the close's, not news.
    bool closeRequested() const { return closeRequested_; }
    void setCloseRequested() { closeRequested_ = true; }
    NetConnectionTransport* transport() const { return transport_; }
    NetConnectionTransport* connectedTransport() const { return state_ == kConnected ? transport_ : nullptr; }
    uint32_t encoding() const { return encoding_; }
    double nextTransactionId() const { return nextTransactionId_; }
    double takeTransactionId() { return nextTransactionId_++; }
    // Whether id may be the answer of a call of this connection.
    bool isCallTransaction(double id) const {
        return id >= firstCallId_ && id < nextTransactionId_ && id == double(uint32_t(id));
    }
    // The calls that wait for an answer (newest first): a call with a
    // responder takes the next transaction id and its record goes in;
    // the answer of a call takes its record out (null for an id no call
    // of the connection waits on). Close and a new connect drop them all.
    void addPendingCall(PendingCall* call) {
        call->next = pendingCalls_;
        pendingCalls_ = call;
    }
    std::unique_ptr<PendingCall> takePendingCall(double id) {
        return isCallTransaction(id) ? PendingCall::take(&pendingCalls_, uint32_t(id)) : nullptr;
    }
    PendingCall* pendingCalls() const { return pendingCalls_; }

    // Sends on the connection's own channel (nothing without a transport).
    void send(std::unique_ptr<MediaMessage> message);

    // The content a connection belongs to (its root movie): the transports
    // it opens from then on carry it, so that unloading and stopping that
    // content (NetworkASyncRegistry::releaseMovieObjects) ends the
    // connection as if the server had closed it.
    void setRequesterTag(const void* tag) { requesterTag_ = tag; }

    // ---- status reports of other threads ----
    // Appends a record to the status queue / a copy of a status code to the
    // queued codes; any thread. The network step of the player drains both
    // once a tick (from the first open on), and what waits is heard before
    // the end of the connection is; close drops it.
    void postStatusRecord(NetStatusRecord record);
    void queueCode(const std::string& code);
    // Main thread, the status queue's drain: hands each record, oldest
    // first, to the front (taken out under the queue's lock, dispatched
    // without it) until the queue is empty; then a failed peer-to-peer
    // session ends the connection (rtmfpFailed), and a transport that
    // asked for it tells the server its addresses (peerInfoPending).
    // dispatchQueuedCodes: then each queued code.
    void handleConnectResult();
    // Set by a peer-to-peer transport (rtmpSessionFailed,
    // rtmpPeerInfoPending); read and cleared by the drain.
    bool rtmfpFailed() const { return rtmfpFailed_; }
    bool peerInfoPending() const { return peerInfoPending_; }
    void dispatchQueuedCodes();

    // ---- the server's commands ----
    // The command messages of the connection's own stream (AMF0 and AMF3):
    // at most kCommandsPerTick of them reach the front in a network step of
    // the player (as they arrive, oldest first), and none after a malformed
    // one; the rest wait in the core's command queue for the next step. The transport's end hands
    // over what waits before it is heard; close and a refused connect drop
    // it.
    static constexpr int kCommandsPerTick = 16;
    // The oldest command waiting (null when none waits).
    std::unique_ptr<MediaMessage> takeCommand();
    // Hands the front what waits: within the step's share, or all of it
    // (the transport ended).
    enum class CommandShare : uint8_t { StepShare, All };
    void handleCommands(CommandShare share = CommandShare::StepShare);

    // ---- the player's connection list ----
    // One service pass of every listed core, newest first (a core made
    // during the pass waits for the next; one that goes is skipped): the
    // status queue and the commands, the queued codes, each group whose
    // close was deferred, then the front's own step (coreServiced).
    static void serviceAll(CorePlayer* player);
    // The player closes or resets: every listed core leaves the list and
    // closes its transport without a report (its end counts as heard, its
    // streams and groups lose it); then, every kCloseAllPollMs, the
    // transports' threads are looked at until all have finished or
    // kCloseAllWaitMs per core have passed (real time; nothing is waited
    // for beyond that).
    static constexpr int32_t kCloseAllWaitMs = 3000;
    static constexpr int32_t kCloseAllPollMs = 20;
    static void closeAll(CorePlayer* player);
    // The player's listed cores, newest first.
    static std::vector<NetConnectionCore*> listOf(CorePlayer* player);
    // A group on the connection (newest first); it leaves before it goes.
    void addGroup(NetConnectionGroup* group);
    void removeGroup(NetConnectionGroup* group);

    // The URI connect was given (empty before).
    const std::string& uri() const { return uri_; }
    // "rtmp", "rtmpt", "rtmps" or "rtmfp"; "none", "HTTP", "HTTPS" or
    // "CONNECT"; whether the socket itself is TLS: of the transport that
    // reached the server.
    std::string transportName() const;
    std::string proxyTypeName() const;
    bool usingTls() const;
    // 3 nearID, 4 farID, 5 nearNonce, 6 farNonce: hex text, empty unless
    // the transport is a peer-to-peer one.
    std::string peerInfo(uint32_t what) const;

    // Splits an rtmp-family URI that names its server
    // ("rtmp://host:port/app", the scheme in any case, an IPv6 host in
    // brackets) into the target's scheme (lower case), host, port (-1 when
    // none is given) and app (the path up to a query or fragment); the
    // other fields are left. False when it names no server.
    static bool splitServerUri(const std::string& uri, Target* out);

    // A data message (AMF0 values) as a call: its first value, when it is
    // a string that equals none of blockedNames (ignoring ASCII case), is
    // the handler, the values after it its arguments; at most
    // kMessageValues values are read, the rest of the bytes is left. True
    // when the target was called.
    static constexpr int kMessageValues = 64;
    static bool callFromMessage(PlayerTopScope* top, NetMessageTarget* target, const uint8_t* data, size_t length,
                                const std::vector<std::string>& blockedNames);

    // A message of those bytes (an AMF0 or AMF3 command or data message)
    // stamped with the player's clock.
    static std::unique_ptr<MediaMessage> makeMessage(CorePlayer* player, uint8_t type, const AMF0OutputBuffer& bytes);
    // The user control event Set Buffer Length (3) for a stream of the
    // server: its id and the buffer time (ms), at time 0 of the transport
    // (timeBase), for the connection's own channel.
    static std::unique_ptr<MediaMessage> bufferLengthMessage(uint32_t streamId, uint32_t ms, uint32_t timeBase);
    // The head of the connect command: "connect", 1, and the client's
    // description (contentUrl: the content's URL, sent as swfUrl unless it
    // is a file's; zpad: a discovered proxy carries the connection;
    // encoding, when given, is sent as objectEncoding). The further
    // arguments follow in the front's values.
    static void writeConnectHead(AMF0OutputBuffer& b, const Target& target, const std::string& contentUrl, bool zpad,
                                 const uint32_t* encoding);

private:
    void rtmpMessage(std::unique_ptr<MediaMessage> message) override;
    void rtmpClosed(const std::string& why, bool reached) override;
    void rtmpServerless() override;
    void rtmpProxyDiscovery(bool found) override;
    void rtmpProxyAuthFailed() override { queueCode("NetConnection.Connect.ProxyAuthFailed"); }
    void rtmpSessionFailed() override { rtmfpFailed_ = true; }
    void rtmpPeerInfoDue() override {
        NetStatusRecord record;
        record.kind = NetStatusRecord::kPeerInfo;
        postStatusRecord(std::move(record));
    }
    void rtmpPeerInfoPending() override { peerInfoPending_ = true; }
    // The drain's end of a failed session: heard as a failed connect, or,
    // when the session still carries a connected connection, as its close.
    void sessionFailed();
    void rtmpPeerChannel(NetTransportChannel* channel, uint32_t streamId, const std::string& peerId) override {
        client_->corePeerChannel(channel, streamId, peerId);
    }
    void rtmpPeerMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) override {
        client_->corePeerMessage(channel, std::move(message));
    }
    void rtmpGroupStreamReset(NetTransportChannel* channel) override { client_->coreGroupStreamReset(channel); }
    void rtmpUserControl(uint16_t event, uint32_t streamId, const MediaMessage&) override {
        client_->coreUserControl(event, streamId);
    }
    void rtmpDetached() override;
    // This core's part of serviceAll.
    void servicePass();
    // Joins the player's list (once).
    void joinList();
    void dropCommands();

    // Ends the transport; the client hears the loss.
    void endTransport();
    // Starts the next transport of the connect that opens; false when none
    // is left.
    bool tryTransports();
    // Opens the transport of the current attempt; false when it cannot.
    bool tryTransport();

    CorePlayer* player_;
    NetConnectionCoreClient* client_;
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
    bool closeNotified_ = false;
    bool closeRequested_ = false;
    std::atomic<bool> rtmfpFailed_{false};
    std::atomic<bool> peerInfoPending_{false};
    uint32_t encoding_ = 3;
    double nextTransactionId_ = kConnectTransaction + 1;
    double firstCallId_ = kConnectTransaction + 1;
    PendingCall* pendingCalls_ = nullptr;
    const void* requesterTag_ = nullptr;
    // Cleared by the destructor: a front that drops the core from a status
    // handler ends the drain.
    std::shared_ptr<bool> alive_;
    bool listed_ = false;
    std::vector<NetConnectionGroup*> groups_;
    std::mutex statusQueueLock_;
    std::deque<NetStatusRecord> statusQueue_;
    std::mutex queuedCodesLock_;
    std::vector<std::string> queuedCodes_;
    std::mutex commandsLock_;
    std::deque<std::unique_ptr<MediaMessage>> commands_;
    // How many more commands the front may hear in this step.
    int commandBudget_ = kCommandsPerTick;
};

}  // namespace tuvo
