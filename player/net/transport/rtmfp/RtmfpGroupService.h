// RtmfpGroupService: the NetGroups of an RTMFP NetConnection. Each join of
// a group specifier gets a handle; joins of the same group share one group
// of the protocol library (player/net/rtmfp/RtmfpGroup.h) on the
// connection's network thread. Members are found through the server: the
// join opens the group's server channel ("GC" and the group id) and adds
// every peer id the server names, reached by way of the server's address,
// which introduces the two. What the group reports goes to the handles'
// sinks on the main thread.
//
// Threads: the operations are called on the main thread and run on the
// network thread as synchronous calls (queries and sends) or posted work;
// the library's group events are made into RtmfpGroupEvent records there
// and delivered to the sinks through the connection's main-thread messages.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "player/net/rtmfp/RtmfpHost.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

class RtmfpFlow;
class RtmfpGroup;
class RtmfpInstance;
class RtmfpNetworkHost;
class RtmfpRecvFlow;
class RtmfpSendFlow;

struct RtmfpGroupEvent {
    enum Kind {
        kConnectSuccess,
        kConnectFailed,
        kNeighborConnect,
        kNeighborDisconnect,
        kPosting,
        kSendTo,
        kLocalCoverage,
        kFetchSendNotify,
        kFetchFailed,
        kRequest,
        kFetchResult,
        // Multicast streams: a stream name appears in the group or its last
        // stream goes (`name`); for a handle that plays a stream, a message
        // of it (`bytes`: its type, timestamp and payload as a flow carries
        // them) and, before the first message of another stream, a reset.
        kStreamPublishNotify,
        kStreamUnpublishNotify,
        kStreamMessage,
        kStreamReset,
    };
    Kind kind = kConnectFailed;
    // Neighbor events: the neighbor's group address and peer id; kSendTo:
    // the sender's address in `neighbor`.
    std::string neighbor, peerId;
    std::string name;
    RtmfpBytes bytes;
    bool fromLocal = false;
    uint64_t index = 0;
    int32_t requestId = 0;
};

class RtmfpGroupSink {
public:
    virtual ~RtmfpGroupSink() = default;
    virtual void rtmfpGroupEvent(const RtmfpGroupEvent& event) = 0;
};

class RtmfpGroupService final : private RtmfpFlowHandler {
public:
    // Results of the sends.
    enum SendResult { kSent, kNoRoute, kError };
    // The eight rates of a group's info, bytes per second, in NetGroupInfo's
    // order.
    struct Rates {
        double postingSendData = 0, postingSendControl = 0, postingReceiveData = 0, postingReceiveControl = 0;
        double routingSend = 0, routingReceive = 0, replicationSend = 0, replicationReceive = 0;
    };
    // toMain: hands a handle's event to the main thread (any thread);
    // serverFlow: the server's flow to us, on the network thread (null
    // without a server).
    RtmfpGroupService(RtmfpNetworkHost& host, std::function<void(uint32_t, RtmfpGroupEvent)> toMain,
                      std::function<std::shared_ptr<RtmfpRecvFlow>()> serverFlow);
    ~RtmfpGroupService() override;

    // ---- main thread ----
    // A handle (never 0) whose events go to the sink: Connect.Success or
    // Connect.Failed follows. 0 when the host is gone.
    uint32_t groupJoin(const std::string& specifier, RtmfpGroupSink* sink);
    // The handle leaves; its queued events are dropped.
    void groupClose(uint32_t handle);
    void deliver(uint32_t handle, const RtmfpGroupEvent& event);

    bool groupPost(uint32_t handle, const RtmfpBytes& message);
    // target, from and to: 64 hex digits (from and to empty: the whole
    // ring).
    SendResult groupSendToNearest(uint32_t handle, const RtmfpBytes& message, const std::string& target,
                                  const std::string& from, const std::string& to);
    // mode: 0 the nearest successor, 1 the nearest predecessor, 2 all.
    SendResult groupSendToNeighbor(uint32_t handle, const RtmfpBytes& message, int mode);
    // -1 when the handle has no group.
    int groupReceiveMode(uint32_t handle);
    void setGroupReceiveMode(uint32_t handle, int mode);
    double groupEstimatedMemberCount(uint32_t handle);
    double groupNeighborCount(uint32_t handle);
    // 64 hex digits; empty when the handle has no group.
    std::string groupLocalCoverageFrom(uint32_t handle);
    std::string groupLocalCoverageTo(uint32_t handle);
    int groupReplicationStrategy(uint32_t handle);
    void setGroupReplicationStrategy(uint32_t handle, int strategy);
    // add: the range joins the set (else leaves it).
    void groupUpdateHaveObjects(uint32_t handle, uint64_t first, uint64_t last, bool add);
    void groupUpdateWantObjects(uint32_t handle, uint64_t first, uint64_t last, bool add);
    void groupWriteRequestedObject(uint32_t handle, int32_t requestId, const RtmfpBytes& object);
    void groupDenyRequestedObject(uint32_t handle, int32_t requestId);
    // A peer id of 64 hex digits; false when it does not parse or the
    // group cannot take it. A neighbor is linked to at once and kept as an
    // explicit neighbor; a member hint is only remembered, for the
    // topology to pick when it wants a member there.
    bool groupAddNeighbor(uint32_t handle, const std::string& peerId);
    bool groupAddMemberHint(uint32_t handle, const std::string& peerId);
    Rates groupInfo(uint32_t handle);

    // The group address of a peer id (64 hex digits each way); empty when
    // the id does not parse.
    static std::string peerIdToGroupAddress(const std::string& peerId);

    // Multicast streams of a handle: it publishes one stream or plays one
    // name at a time (starting either stops the other). Publishing needs the
    // specifier's publish authorization, playing a multicast group. Names
    // are cut to 64 characters.
    bool streamMulticastPublish(uint32_t handle, const std::string& name);
    void streamMulticastUnpublish(uint32_t handle);
    bool streamMulticastPlay(uint32_t handle, const std::string& name);
    // One message of the published stream (its type, timestamp and payload
    // as a flow carries them); posted, so the caller does not learn whether
    // it went.
    void writeStreamMessage(uint32_t handle, RtmfpBytes message);
    // The settings, in NetStream's units: 0 the push neighbor limit, 1 to 4
    // the window, relay margin, availability update period and fetch
    // period (seconds), 5 availability to all neighbors (1 or 0).
    enum MulticastSetting {
        kPushNeighborLimit,
        kWindowDuration,
        kRelayMargin,
        kAvailabilityUpdatePeriod,
        kFetchPeriod,
        kAvailabilitySendToAll,
    };
    void setStreamMulticastSetting(uint32_t handle, int index, double value);
    double streamMulticastSetting(uint32_t handle, int index);
    // NetStreamMulticastInfo's figures in its order; false when the handle
    // neither publishes nor plays a stream.
    static constexpr size_t kMulticastInfoFigures = 19;
    bool streamMulticastInfo(uint32_t handle, std::array<double, kMulticastInfoFigures>& out);

    // ---- network thread ----
    // The instance closes: every group goes.
    void closeAll();

private:
    struct GroupRecord;
    struct GroupHandle;

    // Network thread.
    uint32_t netJoin(RtmfpInstance& instance, const std::string& specifier, uint32_t handle);
    // A handle joins its record (publishing needs the specifier's
    // authorization); the last one to leave closes the record's group.
    void attachHandle(GroupRecord& record, uint32_t handle, bool publishAuthorized);
    void detachHandle(uint32_t handle);
    // What an operation needs of the handle's group besides being open: the
    // specifier's routing or object replication.
    enum Capability { kAnyGroup, kRouting, kReplication };
    RtmfpGroup* groupOf(uint32_t handle, Capability needs = kAnyGroup) const;
    GroupRecord* recordOfChannel(const RtmfpFlow& flow) const;
    // The record whose server feeds a stream on this flow.
    GroupRecord* recordOfServerData(const RtmfpRecvFlow& flow) const;
    void openServerChannel(GroupRecord& record);
    void addServerPeer(GroupRecord& record, std::span<const uint8_t> peerId, int mode);
    // The handle's record adds the peer with the group's mode (false when
    // the id does not parse or the record knows no server to reach it by).
    bool addPeer(uint32_t handle, const std::string& peerId, int mode);
    // A call on the network thread; false when the host is gone.
    bool call(const std::function<void(RtmfpInstance&)>& work);
    // What `work` makes of the handle's open group, on the network thread;
    // `fallback` without one.
    template <typename Result, typename Work>
    Result withGroup(uint32_t handle, Result fallback, Work work, Capability needs = kAnyGroup);

    // The server channel's flows (RtmfpFlowHandler).
    void onIncomingFlow(RtmfpRecvFlow& flow) override;
    void onFlowData(RtmfpRecvFlow& flow, std::span<const uint8_t> message, uint64_t firstSequence,
                   uint32_t fragments) override;
    void onRecvFlowClosed(RtmfpRecvFlow& flow, bool aborted) override;
    void onSendFlowClosed(RtmfpSendFlow& flow, uint64_t code) override;

    RtmfpNetworkHost& host_;
    std::function<void(uint32_t, RtmfpGroupEvent)> toMain_;
    std::function<std::shared_ptr<RtmfpRecvFlow>()> serverFlow_;

    // Main thread.
    std::map<uint32_t, RtmfpGroupSink*> sinks_;
    uint32_t nextHandle_ = 1;

    // Network thread.
    std::map<std::string, std::unique_ptr<GroupRecord>> records_;
    std::map<uint32_t, GroupRecord*> handles_;
};

}  // namespace tuvo
