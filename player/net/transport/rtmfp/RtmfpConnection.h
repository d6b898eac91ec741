// RtmfpConnection: the transport of a NetConnection to an rtmfp: URI. The
// same RTMP messages as over TCP travel in RTMFP flows (the protocol
// library, player/net/rtmfp): one flow for the connection's own messages
// (stream id 0: the connect command, calls and their answers), and for
// each stream of the server one flow per message kind (audio, video, data
// and commands, type 23), each named by its metadata ("TC", the stream id)
// and each a return flow of the server's flow for the connection. A message
// in a flow is its type, a 32-bit timestamp and the payload. The URI
// "rtmfp:" has no server: the connection is ready at once (serverless) and
// serves peer flows only.
//
// Threads: the library runs on the host's "NetConnection" thread
// (RtmfpNetworkHost); the flow handler below runs there and touches only
// the fields marked as the network thread's. What it learns goes to the
// main thread as asynchronous messages of this object; what the main thread
// sends goes to the network thread as posted work. Closing stops the host
// on a thread of its own (the peers get an orderly close), so the main
// thread never waits; the registry deletes the object once that thread
// finished.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "player/net/transport/NetConnectionTransport.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/NetworkASyncObject.h"
#include "player/net/rtmfp/RtmfpHost.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

class AsyncMessage;
class CorePlayer;
class MediaMessage;
class RtmfpNetworkHost;
class RtmfpInstance;
class RtmfpFlow;
class RtmfpRecvFlow;
class RtmfpSendFlow;
class RtmpConnectionListener;

class RtmfpGroupService;
struct RtmfpGroupEvent;

class RtmfpConnection final : public NetworkASyncObject, public NetConnectionTransport, private RtmfpFlowHandler {
public:
    // The server's periods in a Set Keepalive message are kept within these
    // bounds (ms).
    static constexpr uint32_t kKeepaliveMinMs = 5000;
    static constexpr uint32_t kKeepaliveMaxMs = 300000;
    // The orderly close waits this long for the peers' acknowledgements.
    static constexpr uint64_t kCloseGraceMs = 2000;
    // A stream has at most this many flows (one per message kind): a Stream
    // Sync never waits for more, and a stream keeps at most this many
    // unfinished ones (the oldest lets its flows go).
    static constexpr uint32_t kMaxStreamFlows = 4;

    RtmfpConnection(CorePlayer* player, RtmpConnectionListener* listener);
    ~RtmfpConnection() override;

    // Starts the host and the connection: to host:port with the connect
    // command (its answer comes as a message), or serverless when the URI
    // is "rtmfp:" (rtmpServerless follows). False when the host cannot
    // start.
    bool open(const std::string& host, int32_t port, const std::string& uri, std::unique_ptr<MediaMessage> connect);
    bool serverless() const { return serverless_; }

    // ---- NetConnectionTransport (main thread) ----
    NetTransportChannel* openChannel() override;
    NetTransportChannel* openPeerChannel(const std::string& peerId) override;
    void closeChannel(NetTransportChannel* channel) override;
    void sendMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) override;
    void connectAnswered() override;
    bool peerSessionConnected() const override { return sessionUp_ && !sessionLost_ && !closing_; }
    // "setPeerInfo" on the connection's flow: this host's addresses (IPv4
    // first), loopback ones left out.
    void sendPeerInfo() override;
    void serverAddressChanged() override;
    void pump() override {}
    void disconnect() override;
    uint32_t registryId() const override { return id(); }
    uint32_t timestampBase() const override { return timestampBase_; }
    bool flowStatistics(NetTransportChannel* channel, NetFlowStatistics* out) override;
    std::string nearId() const override { return nearId_; }
    std::string farId() const override { return farId_; }
    std::string nearNonce() const override { return nearNonce_; }
    std::string farNonce() const override { return farNonce_; }
    RtmfpGroupService* groupService() override { return closing_ ? nullptr : groups_.get(); }
    NetTransportChannel* openGroupChannel(const std::string& specifier) override;
    bool groupPublish(NetTransportChannel* channel, const std::string& name) override;
    void groupUnpublish(NetTransportChannel* channel) override;
    bool groupPlay(NetTransportChannel* channel, const std::string& name) override;
    void setGroupSetting(NetTransportChannel* channel, int index, double value) override;
    double groupSetting(NetTransportChannel* channel, int index) override;
    bool groupMulticastInfo(NetTransportChannel* channel, double* figures) override;

    // ---- NetworkASyncObject ----
    void close() override;
    void shutdown() override { stopHost(); }
    // The content that connected goes: the connection ends as when the
    // server closes the session.
    void endForRequester() override;

    // ---- what the network thread reports, delivered on the main thread ----
    void deliverMessage(std::unique_ptr<MediaMessage> message);
    void deliverSessionOpen(const std::string& farId, const std::string& nearNonce, const std::string& farNonce);
    void deliverServerless();
    // Why the session ended: a failure of the session, or the content
    // that connected went (a close, never a failure).
    enum class CloseCause : uint8_t { SessionEnded, RequesterWent };
    void deliverClosed(const std::string& why, CloseCause cause);
    void deliverPeerChannel(uint32_t peer, uint32_t streamId, const std::string& peerId);
    void deliverPeerMessage(uint32_t peer, std::unique_ptr<MediaMessage> message);
    void deliverGroupEvent(uint32_t handle, const RtmfpGroupEvent& event);

private:
    struct GroupChannelSink;
    // A stream's channel: the stream id of its messages, learnt from the
    // first one, and the peer link it leads to (0: the server), or the
    // group handle whose multicast streams it carries.
    struct Channel : NetTransportChannel {
        // Where the sink is complete (RtmfpConnectionGroups.cpp): a
        // translation unit that makes or destroys channels need not see it.
        Channel();
        ~Channel();
        uint32_t streamId = 0;
        uint32_t peer = 0;
        uint32_t group = 0;
        std::unique_ptr<GroupChannelSink> sink;
    };
    // The group handle's events for a group channel (main thread).
    void groupChannelEvent(Channel& channel, const RtmfpGroupEvent& event);
    void sendGroupMessage(Channel& channel, const MediaMessage& message);
    Channel* groupChannelOf(NetTransportChannel* channel);
    // Peer links: those a peer opened are numbered by the network thread
    // from 1, those we open by the main thread with this bit set.
    static constexpr uint32_t kOwnPeerLink = 0x80000000u;
    // A send flow and what waits for it to become writable.
    struct SendFlow {
        std::shared_ptr<RtmfpSendFlow> flow;
        std::list<RtmfpBytes> queue;
    };
    // The flow of a stream id and message kind (0 audio, 1 video, 2 data
    // and commands, 3 type 23).
    using FlowKey = std::pair<uint32_t, int>;
    // A flow held at a Stream Sync, and the delivery mode it had.
    struct StreamSyncWaiter {
        std::shared_ptr<RtmfpRecvFlow> flow;
        int mode = 0;
    };
    struct StreamSyncEntry {
        uint32_t count = 0;
        std::vector<StreamSyncWaiter> waiters;
    };
    // The flows of one stream with a peer: for a stream the peer opened,
    // its flow, which ours answer; for one we opened, the peer's id.
    struct PeerLink {
        RtmfpBytes discriminator;
        std::shared_ptr<RtmfpRecvFlow> relatedRecvFlow;
        std::map<FlowKey, SendFlow> flows;
    };

    // Main thread.
    // Any thread: postToOwner until the owner let go.
    void postToMain(AsyncMessage* message);
    void stopPosts();

    // To the server (peer 0) or a peer link.
    void post(std::shared_ptr<MediaMessage> message, uint32_t peer);
    void stopHost();
    std::vector<uint8_t> peerInfoCommand() const;

    // Network thread.
    void startServerFlow(const std::string& host, int32_t port, const std::string& uri);
    void netSend(const MediaMessage& message);
    // Writes a message of a stream (to the server: peer 0, or a peer link).
    void netWrite(SendFlow& flow, const MediaMessage& message, uint32_t peer);
    // What the flow carrying a stream's message of a kind measures now.
    void noteFlow(uint32_t peer, uint32_t streamId, int kind, const RtmfpFlow& flow);
    // Whether a stream's picture flow is congested (it waits on its send
    // buffer), for the stream's statistics.
    void noteCongestion(uint32_t peer, uint32_t streamId, const SendFlow& flow);
    void netCloseStream(uint32_t streamId, uint32_t peer);
    SendFlow* peerFlowFor(PeerLink& link, uint32_t streamId, int kind);
    // The peer link whose send flow this is (0: none).
    uint32_t linkOfSendFlow(const RtmfpSendFlow* flow) const;
    SendFlow* flowFor(uint32_t streamId, int kind);
    bool writeQueued(SendFlow& flow);
    // Writes behind what the flow holds already.
    void writeOrQueue(SendFlow& flow, RtmfpBytes bytes);
    // Before a message of a stream's flows (to the server: peer 0, or a
    // peer link): when the stream switches between data and media, a
    // Stream Sync goes out first on every flow it has, so that the receiver
    // delivers what each flow carried before the switch first.
    void noteMessageClass(std::map<FlowKey, SendFlow>& flows, uint32_t peer, uint32_t streamId, uint8_t type);
    void sendStreamSync(std::map<FlowKey, SendFlow>& flows, uint32_t streamId);
    void onUserControl(RtmfpRecvFlow& flow, const uint8_t* payload, size_t length);
    // A Stream Sync on one of a stream's flows: the flow waits until as many
    // of the stream's flows as the sender counted reached the same sync id.
    void onSync(RtmfpRecvFlow& flow, uint32_t streamId, uint32_t syncId, uint32_t count);
    void releaseSync(std::map<uint32_t, StreamSyncEntry>& points, std::map<uint32_t, StreamSyncEntry>::iterator at);

    // RtmfpFlowHandler (network thread).
    void onIncomingFlow(RtmfpRecvFlow& flow) override;
    void onFlowData(RtmfpRecvFlow& flow, std::span<const uint8_t> message, uint64_t firstSequence,
                   uint32_t fragments) override;
    void onRecvFlowClosed(RtmfpRecvFlow& flow, bool aborted) override;
    bool onSendFlowWritable(RtmfpSendFlow& flow) override;
    void onSendFlowClosed(RtmfpSendFlow& flow, uint64_t code) override;

    // ---- main thread ----
    RtmpConnectionListener* listener_;
    uint32_t timestampBase_;
    std::unique_ptr<RtmfpNetworkHost> host_;
    // The NetGroups; it goes after the host (the groups' library objects
    // are dropped on the network thread before the host stops).
    std::unique_ptr<RtmfpGroupService> groups_;
    std::thread closer_;
    bool closing_ = false;
    bool serverless_ = false;
    bool answered_ = false;
    bool reached_ = false;
    // The session to the server opened; it ended (closed or failed).
    bool sessionUp_ = false;
    bool sessionLost_ = false;
    std::list<Channel> channels_;
    uint32_t nextOwnPeerLink_ = 1;
    // What the connection sent before the server answered its connect.
    std::vector<std::shared_ptr<MediaMessage>> held_;
    std::string nearId_, farId_, nearNonce_, farNonce_;

    std::mutex postLock_;
    bool postsStopped_ = false;

    // By (peer link, stream id): what the stream's flows measured, written
    // by the network thread, read by the main thread.
    std::mutex statisticsLock_;
    std::map<std::pair<uint32_t, uint32_t>, NetFlowStatistics> statistics_;

    // ---- network thread ----
    std::shared_ptr<RtmfpSendFlow> mainFlow_;
    std::shared_ptr<RtmfpRecvFlow> serverRecvFlow_;
    std::map<FlowKey, SendFlow> flows_;
    std::vector<std::shared_ptr<RtmfpRecvFlow>> recvFlows_;
    std::map<uint32_t, PeerLink> peers_;
    // Unfinished Stream Syncs by (peer link, stream id), then by sync id.
    std::map<std::pair<uint32_t, uint32_t>, std::map<uint32_t, StreamSyncEntry>> syncs_;
    // The peer link each accepted peer flow feeds.
    std::map<const RtmfpRecvFlow*, uint32_t> recvPeer_;
    uint32_t nextPeerLink_ = 1;
    // By (peer link, stream id): the class of the last message sent, 1 data
    // and commands, 2 media; and the connection's count of Stream Syncs.
    std::map<std::pair<uint32_t, uint32_t>, uint8_t> lastMessageClass_;
    uint32_t syncCounter_ = 0;
    bool sessionOpen_ = false;
    bool lost_ = false;
};

}  // namespace tuvo
