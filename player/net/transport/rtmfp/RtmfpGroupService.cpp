/*
 * Carries NetGroup work between the main thread, which keeps the sinks, and the network thread,
 * where the records, the handle map and the library's objects live. Each join gets a handle, and
 * handles whose specifiers give one key share a GroupRecord. The record listens to the library's
 * group and turns its reports into events; toMain_ takes them away and deliver finds the sink.
 * Calls with a result run through call and fill the caller's locals, while closing, settings and
 * stream writes are posted. When the last handle detaches, the record closes its server side
 * first, then the group is torn down and the record erased.
 */
#include "player/net/transport/rtmfp/RtmfpGroupService.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpCipher.h"
#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupIpMulticast.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpGroupSpecifier.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpMulticastStreamEnds.h"
#include "player/net/rtmfp/RtmfpNetworkHost.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"

namespace tuvo {

namespace {

// Server channel messages: our join (0x01, then the group id in option
// 0x15), and the server's members to link to (11) or only to remember (27).
constexpr uint8_t kChannelJoin = 0x01;
constexpr uint64_t kChannelGroupIdOption = 0x15;
constexpr uint64_t kServerPeerConnect = 11, kServerPeerRemember = 27;
// A stream the server feeds: on its data flow ("FD") the announcement
// first, then fragments (0x20, then the fragment message), the numbers the
// server has (0x22) and its asks for a report (0x25); on our control flow
// ("FC") fragment requests (0x2b), numbers we give back (0x2d) and the
// reports (0x25).
constexpr uint64_t kServerFragment = 0x20, kServerHas = 0x22, kServerReport = 0x25;
constexpr uint64_t kServerRequest = 0x2b, kServerGiveBack = 0x2d;
// The receive buffer of the server channel's flows (bytes).
constexpr uint32_t kServerFlowBuffer = 130048;
// While the server feeds a stream, a fragment the peers cannot bring this
// long before the window leaves it is asked of the server (ms).
constexpr uint32_t kServerFetchMargin = 2000;
// A fragment request to the server is given up after this long (ms).
constexpr int32_t kServerRequestDeadline = 2000;
// Members the server names are linked to while the group has fewer
// neighbors than this; later ones are only remembered.
constexpr size_t kBootstrapNeighbors = 10;
// How long a member is remembered unheard.
constexpr uint32_t kRecordExpiryMs = 360000;
// A multicast stream's name is its first 64 characters.
constexpr size_t kStreamNameLimit = 64;
// A published stream: idle subscribers give up after 5 minutes, and a
// silent stream sends an empty fragment every minute.
constexpr uint64_t kPublishedIdleTimeout = 300000;
constexpr uint32_t kPublishedHeartbeat = 60000;
// A player hearing nothing of its stream for its window and this long
// looks for another stream of the name.
constexpr uint64_t kStreamSilence = 5000;

RtmfpGroupEvent groupEvent(RtmfpGroupEvent::Kind kind) {
    RtmfpGroupEvent event;
    event.kind = kind;
    return event;
}

// Publishing and playing both cut the name here, so a name of 70 chars is published and sought
// under the same first 64, and attachStream can compare the two byte for byte.
RtmfpBytes streamName(const std::string& name) {
    std::string cut = name.substr(0, kStreamNameLimit);
    return RtmfpBytes(cut.begin(), cut.end());
}

std::string hex32(const RtmfpUInt256& value) {
    auto bytes = value.toBytes();
    return rtmfpHex(bytes);
}

// Takes exactly 64 hex digits of either case, two to a byte: "fF" gives 15 * 16 + 15 = 255. An
// empty text fails on its length. After a bad digit the bytes before it are already written to
// out, so a caller uses out only when the result is true.
bool parseHex32(const std::string& text, std::array<uint8_t, 32>& out) {
    if (text.size() != 64)
        return false;
    for (size_t i = 0; i < 32; ++i) {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            char c = text[i * 2 + size_t(k)];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        out[i] = uint8_t(value);
    }
    return true;
}

// The id is fitted to the digest: a shorter one leaves the remaining bytes as id{} set them, a
// longer one is cut. The callers here pass 32 bytes, either out of parseHex32 or after
// addServerPeer checked the size.
RtmfpBytes discriminatorOfPeerId(std::span<const uint8_t> peerId) {
    RtmfpEndpointDiscriminator d;
    RtmfpDigest id{};
    std::copy(peerId.begin(), peerId.begin() + long(std::min(peerId.size(), id.size())), id.begin());
    d.peerId = id;
    return d.encode();
}

}  // namespace

// A join's own state in its record: what it publishes or plays, and its
// multicast settings (ms).
struct RtmfpGroupService::GroupHandle {
    // The record's present neighbors and stream names were replayed to it.
    bool announced = false;
    // Set only while the handle publishes. Publishing and playing each stop the other first, so
    // the settings and the figures can take the publisher when there is one and the played stream
    // otherwise.
    std::shared_ptr<MulticastStreamPublisher> publisher;
    // The stream it plays (kept while it seeks another of the name).
    std::shared_ptr<RtmfpMulticastStream> stream;
    // No value means the handle plays nothing, and attachStream then refuses each stream. The name
    // outlives any one stream: when a stream ends or falls silent, the name is what puts the
    // handle back among the seekers.
    std::optional<RtmfpBytes> playedName;
    // Raised whenever the handle lets go of a stream and lowered by the next message delivered to
    // it, which sends kStreamReset ahead of that message.
    bool streamChanged = false;
    // The one-shot silence timer that watchSilence starts or moves. Letting go of the stream
    // cancels it, so a timer started for an earlier stream cannot make the handle seek again.
    std::shared_ptr<RtmfpAlarm> streamAlarm;
    // These defaults reach a stream when the handle publishes. A handle that attaches to a played
    // stream has them replaced by that stream's own values, see takeFrom.
    uint32_t pushNeighborLimit = 4;
    uint64_t windowDuration = 8000, relayMarginDuration = 2000, availabilityUpdatePeriod = 100, fetchPeriod = 2500;
    bool availabilitySendToAll = false, publishAuthorized = false;

    // Writes all six settings, whichever one changed, so the handle's copy must be complete and
    // current before this runs. Handles that play the same stream share one object, and what one
    // of them applies holds for the others too.
    void applyTo(RtmfpMulticastStream& s) const {
        s.setPushNeighborLimit(pushNeighborLimit);
        s.setWindowDuration(windowDuration);
        s.setRelayMargin(relayMarginDuration);
        s.setAvailabilityPeriod(availabilityUpdatePeriod);
        s.setFetchPeriod(fetchPeriod);
        s.setSendToAll(availabilitySendToAll);
    }
    // Copies the stream's values into the handle when it attaches. Without this, a later change of
    // a single setting would push the handle's old values for the other five onto the stream
    // through applyTo.
    void takeFrom(const RtmfpMulticastStream& s) {
        pushNeighborLimit = s.pushNeighborLimit();
        windowDuration = s.windowDuration();
        relayMarginDuration = s.relayMargin();
        availabilityUpdatePeriod = s.availabilityPeriod();
        fetchPeriod = s.fetchPeriod();
        availabilitySendToAll = s.sendToAll();
    }
};

// One joined group: the library's group, the handles that share it and the
// server channel. The library reports to it.
struct RtmfpGroupService::GroupRecord final : RtmfpGroupListener {
    RtmfpGroupService* service = nullptr;
    // The group key as hex text. It is the record's index in records_, and openServerChannel turns
    // it back into the 32-byte id that the server is told.
    std::string key;
    std::shared_ptr<RtmfpGroup> group;
    // The handles that share this group. The record lives as long as one is left: detachHandle
    // tears the group down when the set becomes empty.
    std::set<uint32_t> handles;
    // Our send flow to the server for this group. The flows the server opens in answer name it as
    // their return flow, which is how recordOfChannel finds the record.
    std::shared_ptr<RtmfpSendFlow> channel;
    std::shared_ptr<RtmfpRecvFlow> gcFlow;
    RtmfpSocketAddress server;
    // The server address above holds a value only when hasServer is true. These flags come from
    // the join that made the record, and a later join with the same key leaves them as they are.
    bool hasServer = false, postingAuthorized = false, multicast = false;
    // What the specifier enables: directed routing (sends and their
    // deliveries), object replication, posts reported to the handles.
    bool routingEnabled = false, replicationEnabled = false, postingEnabled = false;
    // Multicast streams: each handle's, the handles seeking a name, the
    // subscribers by name and the handles that play each.
    std::map<uint32_t, GroupHandle> streams;
    // Handles waiting for a message from any stream of their playedName. A handle put here by
    // silence still holds its old stream, so if that stream speaks again the handle goes on with
    // it and gets no reset.
    std::set<uint32_t> seekingHandles;
    // The set under a name decides the publish events: with two streams of one name, the first to
    // appear sends the publish event, the second sends nothing, and the unpublish event waits
    // until both are gone.
    std::map<RtmfpBytes, std::set<RtmfpMulticastStream*>> subscribersByName;
    // A key here marks a stream that onSubscriberCreated took in, even while no handle plays it.
    // Messages and endings of a stream without a key are not passed to the handles, so the key has
    // to exist before the stream is attached.
    std::map<RtmfpMulticastStream*, std::set<uint32_t>> playing;
    // The subscribers named above, held until they are gone.
    std::map<RtmfpMulticastStream*, std::shared_ptr<RtmfpMulticastStream>> held;
    // The linked neighbors, by address text, so that a later join hears of
    // them.
    struct GroupNeighborEntry {
        std::string address, peerId;
    };
    std::map<std::string, GroupNeighborEntry> neighbors;
    // IP multicast: the group's addresses joined through the host, and the
    // members and stream sources heard there.
    std::unique_ptr<GroupIpMulticast> ipMulticast;
    // Streams the server feeds: its data flows that have not announced
    // their stream yet, and one link for each subscriber stream it feeds,
    // with what was delivered of the stream and what came from the server.
    struct ServerStreamLink {
        std::shared_ptr<RtmfpMulticastStream> stream;
        std::shared_ptr<RtmfpRecvFlow> dataFlow;
        std::shared_ptr<RtmfpSendFlow> controlFlow;
        // The first three count what the stream delivered, from whatever source, and are kept in
        // onStreamMessage. The two below count only fragments that came over the server's data
        // flow and were new to the subscriber.
        uint64_t highestFragment = 0, fragmentCount = 0, byteCount = 0;
        uint64_t serverFragments = 0, serverBytes = 0;
    };
    // Being in this set means that the next message on the flow is its announcement. onServerData
    // removes the flow on that message, and from then on the flow is found through its link.
    std::set<std::shared_ptr<RtmfpRecvFlow>> pendingServerFlows;
    // Stream announcements the specifier carries: each becomes a
    // subscriber that never times out, right after the join.
    std::vector<RtmfpBytes> pendingAnnouncements;
    std::shared_ptr<RtmfpAlarm> announcementsAlarm;
    // The list is taken out of the record before the loop, so each announcement is used once.
    // Making a stream calls back into this listener, hence the fresh look at closed() for each
    // one; if the group closed meanwhile, the rest are dropped.
    void takePendingAnnouncements() {
        for (const RtmfpBytes& announcement : std::exchange(pendingAnnouncements, {})) {
            if (group->closed())
                return;
            auto stream = group->onStreamAnnouncement(announcement);
            if (stream && stream->asSubscriber())
                stream->setIdleTimeout(0);
        }
    }
    std::map<RtmfpMulticastStream*, ServerStreamLink> serverLinks;

    // Compares flow objects by identity. A link whose data flow was reset no longer matches. The
    // pointer returned is good until that entry is erased, which closeServerLink does, so it must
    // be fetched again after anything that can end the stream.
    ServerStreamLink* linkOfDataFlow(const RtmfpRecvFlow& flow) {
        for (auto& [stream, link] : serverLinks)
            if (link.dataFlow.get() == &flow)
                return &link;
        return nullptr;
    }
    // A data flow the server opened in answer to our channel.
    void onServerDataFlow(RtmfpRecvFlow& flow) {
        if (group->closed() || !flow.accept(kServerFlowBuffer))
            return;
        pendingServerFlows.insert(flow.shared_from_this());
    }
    void onServerData(RtmfpRecvFlow& flow, std::span<const uint8_t> message) {
        auto self = flow.shared_from_this();
        // erase returns 1 only for a flow still waiting to announce, which sends its first message
        // down the announcement path. If that announcement was refused, neither the set nor a link
        // knows the flow, and later messages are dropped.
        if (pendingServerFlows.erase(self))
            return onServerAnnouncement(flow, message);
        ServerStreamLink* link = linkOfDataFlow(flow);
        if (!link)
            return;
        auto* subscriber = link->stream->asSubscriber();
        RtmfpByteReader reader(message);
        uint64_t type = 0, number = 0;
        if (!subscriber || !reader.vlu(type))
            return;
        if (type == kServerFragment) {
            auto fragment = reader.rest();
            // Held: delivering may end the stream, and with it the link.
            auto held = link->stream;
            int taken = subscriber->addServerFragment(fragment, &number);
            // The shared pointer above keeps the stream alive, but not the link: if delivery ended
            // the stream, onSubscriberGone erased the link and the old pointer dangles. Looking it
            // up again tells whether there is still something to count or answer.
            if (!(link = linkOfDataFlow(flow)))
                return;
            // Only a fragment that was added counts as fed by the server. One that was not is
            // given back by number: for 300 the message is 2d 82 2c in hex, since 300 = 2 * 128 +
            // 44 takes two bytes as a VLU. A number left at 0 sends nothing.
            if (taken == RtmfpMulticastStream::kAdded) {
                ++link->serverFragments;
                link->serverBytes += fragment.size();
            } else if (number != 0) {
                RtmfpBytes back;
                appendRtmfpVlu(back, kServerGiveBack);
                appendRtmfpVlu(back, number);
                sendToServer(*link, back, nullptr);
            }
        } else if (type == kServerHas) {
            if (reader.vlu(number))
                subscriber->serverHas(number);
        } else if (type == kServerReport) {
            sendToServer(*link, serverReport(*link), nullptr);
        }
    }
    // The first message of a data flow announces the stream it feeds; a
    // stream that cannot be made, or that the server feeds already, closes
    // the flow.
    void onServerAnnouncement(RtmfpRecvFlow& flow, std::span<const uint8_t> message) {
        // Making the stream runs onSubscriberCreated before this returns, and that closes a stream
        // without a name or in a group without multicast. That is why closed() is asked
        // afterwards. A second data flow for a stream that has a link is refused, as the link
        // holds just one.
        auto stream = group->closed() ? nullptr : group->onStreamAnnouncement(message);
        if (!stream || !stream->asSubscriber() || stream->closed() || group->closed() || serverLinks.count(stream.get()))
            return flow.reject();
        ServerStreamLink& link = serverLinks[stream.get()];
        link.stream = stream;
        link.dataFlow = flow.shared_from_this();
        // Order matters only up to the announcement, which has to be the first message. The
        // fragments carry numbers of their own, so from here one that is late need not hold back
        // those behind it.
        flow.setDeliveryMode(RtmfpDeliveryMode::Unordered);
        // A margin above 0 is what makes the stream ask through onStreamFetchFailed. In a window
        // of 8000 ms, a margin of 2000 ms puts the request about 6000 ms in; setting the margin to
        // 0 elsewhere stops the asking.
        stream->setServerFetchMargin(kServerFetchMargin);
    }
    // The control flow is opened when first needed, in answer to the data
    // flow; false when the message could not go.
    bool sendToServer(ServerStreamLink& link, const RtmfpBytes& message, const MessageDeadlines* deadlines) {
        // The control flow is a return flow of the data flow, so it can only be opened while that
        // one is open. If opening fails the pointer stays null and the next message tries again.
        // An existing control flow is used even after the data flow has closed, which the last
        // report relies on.
        if (!link.controlFlow) {
            RtmfpFlowRequest request;
            RtmfpFlowMetadata metadata;
            metadata.kind = RtmfpFlowMetadata::kGroupFetch;
            if (!link.dataFlow || !link.dataFlow->isOpen() || !metadata.encode(request.metadata))
                return false;
            request.priority = 1;
            request.sendBufferLimit = 0x10000;
            // With the service as handler, the closing of this flow arrives at onSendFlowClosed,
            // which asks each record in turn through onControlFlowClosed.
            request.handler = static_cast<RtmfpFlowHandler*>(service);
            link.controlFlow = link.dataFlow->instance().openReturnFlow(*link.dataFlow, request);
            if (!link.controlFlow)
                return false;
        }
        return link.controlFlow->write(message, deadlines);
    }
    // A fragment nobody in the group could bring in time is asked of the
    // server that feeds the stream; a request that cannot go stops asking.
    void requestFromServer(RtmfpMulticastStream& stream, uint64_t number) {
        // A stream that the server does not feed has no link, and the failed fetch ends here. When
        // the request cannot go, the margin is set to 0; only a new announcement from the server,
        // which makes a new link, sets it again.
        auto it = serverLinks.find(&stream);
        if (it == serverLinks.end())
            return;
        RtmfpBytes request;
        appendRtmfpVlu(request, kServerRequest);
        appendRtmfpVlu(request, number);
        MessageDeadlines deadlines{kServerRequestDeadline, kServerRequestDeadline};
        if (!sendToServer(it->second, request, &deadlines))
            stream.setServerFetchMargin(0);
    }
    void onStreamFetchFailed(RtmfpGroup&, RtmfpMulticastStream& stream, uint64_t number) override {
        requestFromServer(stream, number);
    }
    // What the link tells the server of the stream: its IP multicast
    // figures (when it has any), what was delivered and what came from the
    // server, then the peers' counters, fragments before bytes.
    RtmfpBytes serverReport(const ServerStreamLink& link) const {
        // The report starts with its type, a single byte because 0x25 is below 128 and so is its
        // own VLU. Each figure follows as an option with its number and a VLU value, so the server
        // can tell them apart by number and not by place.
        RtmfpBytes out{uint8_t(kServerReport)};
        auto option = [&out](uint64_t type, uint64_t value) {
            RtmfpBytes vlu;
            appendRtmfpVlu(vlu, value);
            appendRtmfpOption(out, type, vlu);
        };
        if (const auto* ip = ipMulticastCountersOf(*link.stream)) {
            option(13, ip->messages);
            option(14, ip->bytes);
        }
        option(0, link.highestFragment);
        option(1, link.fragmentCount);
        option(2, link.byteCount);
        option(3, link.serverFragments);
        option(4, link.serverBytes);
        const auto& c = link.stream->counters();
        // The place in this array gives the option number, 5 + i: fragmentsPushedToPeers goes out
        // as 5 and bytesRequestedFromPeers, at i = 7, as 12. Numbers 13 and 14 belong to IP
        // multicast above, so reordering or lengthening the array changes what the server reads.
        uint64_t peers[] = {c.fragmentsPushedToPeers,      c.bytesPushedToPeers,       c.fragmentsRequestedByPeers,
                            c.bytesRequestedByPeers,       c.fragmentsPushedFromPeers, c.bytesPushedFromPeers,
                            c.fragmentsRequestedFromPeers, c.bytesRequestedFromPeers};
        for (size_t i = 0; i < std::size(peers); ++i)
            option(5 + i, peers[i]);
        return out;
    }
    // The link goes with its stream, its data flow or the record: a last
    // report goes to the server before the control flow closes.
    void closeServerLink(RtmfpMulticastStream& stream) {
        auto it = serverLinks.find(&stream);
        if (it == serverLinks.end())
            return;
        // The link is moved out and erased before any flow is touched. A closing flow that calls
        // back then finds no link, and a second call for the stream returns at once. The local
        // copy also keeps the stream alive to the last line, where the reference is still used.
        ServerStreamLink link = std::move(it->second);
        serverLinks.erase(it);
        if (link.dataFlow && link.dataFlow->isOpen())
            link.dataFlow->reject();
        // There is a last report only if a control flow was opened earlier; none is opened just
        // for this.
        if (link.controlFlow) {
            link.controlFlow->write(serverReport(link));
            link.controlFlow->close();
        }
        link.stream->setServerFetchMargin(0);
    }
    void onServerFlowClosed(RtmfpRecvFlow& flow) {
        pendingServerFlows.erase(flow.shared_from_this());
        if (ServerStreamLink* link = linkOfDataFlow(flow)) {
            // The flow is already closed, so it is dropped from the link first and closeServerLink
            // has nothing left to reject.
            link->dataFlow.reset();
            closeServerLink(*link->stream);
        }
    }
    bool onControlFlowClosed(RtmfpSendFlow& flow) {
        for (auto& [stream, link] : serverLinks)
            if (link.controlFlow.get() == &flow) {
                // Only the asking stops here. The link stays and the data flow goes on feeding the
                // stream; if the server asks for a report later, sendToServer opens a new control
                // flow.
                link.controlFlow.reset();
                stream->setServerFetchMargin(0);
                return true;
            }
        return false;
    }
    const GroupIpMulticast::StreamIpMulticastCounters* ipMulticastCountersOf(const RtmfpMulticastStream& stream) const {
        return ipMulticast ? ipMulticast->countersOf(stream.key()) : nullptr;
    }
    // The record closes: what the server feeds stops, IP multicast leaves
    // its addresses.
    void closeServerSide() {
        // The alarm's function holds a bare pointer to this record, so it must be cancelled before
        // the record is erased.
        if (announcementsAlarm)
            announcementsAlarm->cancel();
        announcementsAlarm.reset();
        for (auto& flow : pendingServerFlows)
            if (flow->isOpen())
                flow->reject();
        pendingServerFlows.clear();
        // closeServerLink erases the entry it is given, so the loop starts from begin() each time
        // instead of stepping an iterator that the erase made invalid. IP multicast closes after
        // this, because the last reports still read its counters.
        while (!serverLinks.empty())
            closeServerLink(*serverLinks.begin()->second.stream);
        if (ipMulticast)
            ipMulticast->close();
        ipMulticast.reset();
    }

    // A handle hears once of what happened before it joined: a connected
    // event for every neighbor and a published event for every stream name.
    // Events after that reach it as they happen.
    void ensureAnnounced(uint32_t handle) {
        GroupHandle& own = streams[handle];
        if (own.announced)
            return;
        // Until this flag is set, emit passes the handle by. A neighbor that connects while the
        // join is still at work is therefore heard of once, from the replay below, and not a
        // second time as a live event.
        own.announced = true;
        for (const auto& [address, entry] : neighbors) {
            RtmfpGroupEvent event = groupEvent(RtmfpGroupEvent::kNeighborConnect);
            event.neighbor = entry.address;
            event.peerId = entry.peerId;
            emitTo(handle, std::move(event));
        }
        for (const auto& [name, subscribers] : subscribersByName) {
            RtmfpGroupEvent event = groupEvent(RtmfpGroupEvent::kStreamPublishNotify);
            event.name.assign(name.begin(), name.end());
            emitTo(handle, std::move(event));
        }
    }

    // To every handle that heard of the record's past (ensureAnnounced).
    void emit(const RtmfpGroupEvent& event) {
        for (uint32_t handle : handles)
            if (streams[handle].announced)
                emitTo(handle, event);
    }
    void emitTo(uint32_t handle, RtmfpGroupEvent event) const { service->toMain_(handle, std::move(event)); }

    // The handle lets go of the stream it plays (it may seek again).
    void releaseStream(uint32_t handle) {
        // Harmless without a stream: the flag is still raised, and the next message then comes
        // after a reset. The stream keeps its entry in playing with one handle fewer, since it is
        // still a known stream that others may play or seek.
        GroupHandle& own = streams[handle];
        if (own.stream) {
            auto it = playing.find(own.stream.get());
            if (it != playing.end())
                it->second.erase(handle);
        }
        own.stream.reset();
        own.streamChanged = true;
        if (own.streamAlarm)
            own.streamAlarm->cancel();
        own.streamAlarm.reset();
    }
    void stopPublishing(uint32_t handle) {
        // The publisher is taken out of the handle before unpublish runs, so during that call the
        // handle already counts as not publishing, and calling this twice does nothing more.
        GroupHandle& own = streams[handle];
        if (auto publisher = std::move(own.publisher))
            publisher->unpublish();
    }
    void stopPlaying(uint32_t handle) {
        releaseStream(handle);
        seekingHandles.erase(handle);
        streams[handle].playedName.reset();
    }
    void onStreamAnnounced(RtmfpGroup&, MulticastStreamSubscriber& stream) override { onSubscriberCreated(stream); }
    void onSubscriberCreated(MulticastStreamSubscriber& stream) {
        // A stream refused here gets no entry in any of the maps, so when its end is reported
        // onSubscriberGone stops early and no event goes out for it.
        const auto& name = stream.streamMetadata();
        if (!name || !multicast)
            return stream.close();
        auto& named = subscribersByName[*name];
        // Must be read before the insert below, which makes the set non-empty. It limits the
        // publish event to the first stream of a name.
        bool fresh = named.empty();
        named.insert(&stream);
        playing[&stream];
        held[&stream] = stream.shared_from_this();
        // Attached after the entries above are made, because onStreamMessage passes nothing to the
        // handles for a stream that is missing from playing.
        stream.attach(this, RtmfpStreamFragments::kInOrder);
        if (fresh && !group->closed()) {
            RtmfpGroupEvent event = groupEvent(RtmfpGroupEvent::kStreamPublishNotify);
            event.name.assign(name->begin(), name->end());
            emit(event);
        }
    }
    void onStreamMessage(RtmfpGroup&, RtmfpMulticastStream& stream, uint64_t first, uint64_t count,
                         std::span<const uint8_t> bytes) override {
        // Counted before the checks below, so the report covers what was delivered whether or not
        // a handle plays it. With first 10 and count 3 the highest fragment is 10 + 3 - 1 = 12; a
        // count of 0 is left out, as with first 0 the sum would wrap around.
        auto server = serverLinks.find(&stream);
        if (server != serverLinks.end() && count != 0) {
            server->second.fragmentCount += count;
            server->second.byteCount += bytes.size();
            server->second.highestFragment = std::max(server->second.highestFragment, first + count - 1);
        }
        auto* subscriber = stream.asSubscriber();
        if (!subscriber || !subscriber->streamMetadata() || !playing.count(&stream))
            return;
        const RtmfpBytes& name = *subscriber->streamMetadata();
        // Handles seeking this name play this stream from now on.
        for (uint32_t handle : std::set<uint32_t>(seekingHandles)) {
            // Whichever stream of the name speaks first gets the handle: with two streams named
            // alike, the one whose message arrives now is attached, and the other's later messages
            // pass the handle by. The loop walks a copy because a match erases the handle from the
            // set.
            if (!attachStream(handle, stream, name))
                continue;
            seekingHandles.erase(handle);
            playing[&stream].insert(handle);
        }
        for (uint32_t handle : std::set<uint32_t>(playing[&stream]))
            deliverStreamMessage(handle, stream, bytes);
    }
    // A handle that plays the name takes the stream (and its settings);
    // false when it plays another name.
    bool attachStream(uint32_t handle, RtmfpMulticastStream& stream, const RtmfpBytes& name) {
        GroupHandle& own = streams[handle];
        if (own.playedName != name)
            return false;
        // When the handle still holds this very stream, as after a silence, nothing is released:
        // it keeps its settings and its next message comes without a reset. A different stream
        // replaces the old one and brings its own settings.
        if (own.stream.get() != &stream) {
            releaseStream(handle);
            own.stream = stream.shared_from_this();
            own.takeFrom(stream);
        }
        return true;
    }
    // The first message of a stream new to the handle comes after a reset.
    void deliverStreamMessage(uint32_t handle, RtmfpMulticastStream& stream, std::span<const uint8_t> bytes) {
        GroupHandle& own = streams[handle];
        if (own.stream.get() != &stream)
            return;
        if (own.streamChanged) {
            own.streamChanged = false;
            emitTo(handle, groupEvent(RtmfpGroupEvent::kStreamReset));
        }
        RtmfpGroupEvent event = groupEvent(RtmfpGroupEvent::kStreamMessage);
        // The span belongs to the caller of the listener, while the event travels on to the main
        // thread, so the bytes are copied, once for each handle that plays the stream.
        event.bytes.assign(bytes.begin(), bytes.end());
        emitTo(handle, std::move(event));
        // Each message pushes the deadline back. With a window of 8000 ms the handle starts
        // seeking after 8000 + 5000 = 13000 ms without one.
        watchSilence(handle, stream.windowDuration() + kStreamSilence);
    }
    // A played stream that falls silent is let go of: the handle seeks the
    // name again (the stream stays its until another attaches).
    void watchSilence(uint32_t handle, uint64_t after) {
        GroupHandle& own = streams[handle];
        if (own.streamAlarm && own.streamAlarm->scheduled())
            return own.streamAlarm->moveTo(group->nowMs() + after);
        // The function finds the handle again by number, as the handle may have changed since the
        // alarm was set. The bare record pointer holds because forget cancels the alarm of each
        // handle before a record is erased. The handle leaves the playing set but keeps its stream
        // pointer, so that a stream which resumes is recognized.
        own.streamAlarm = group->instance().addAlarm(after, 0, [this, handle](RtmfpAlarm&) {
            auto it = streams.find(handle);
            if (it == streams.end() || !it->second.stream)
                return;
            playing[it->second.stream.get()].erase(handle);
            if (it->second.playedName)
                seekingHandles.insert(handle);
        });
    }
    void onStreamEnded(RtmfpGroup&, RtmfpMulticastStream& stream, bool) override { onSubscriberGone(stream); }
    void onSubscriberGone(RtmfpMulticastStream& stream) {
        // The link closes before the counters are dropped: its last report reads the IP multicast
        // figures of this stream, which would otherwise be missing from it.
        closeServerLink(stream);
        if (ipMulticast)
            ipMulticast->dropCounters(stream.key());
        auto* subscriber = stream.asSubscriber();
        auto players = playing.find(&stream);
        if (!subscriber || players == playing.end())
            return;
        // Holds the stream to the end of the function. The handles and the held map let go of it
        // below, and its name is still read after that.
        auto self = stream.shared_from_this();
        // Walks a copy, because releaseStream erases the handle from this same set. A handle that
        // still has a name to play becomes a seeker again and can move to another stream of that
        // name.
        for (uint32_t handle : std::set<uint32_t>(players->second)) {
            releaseStream(handle);
            if (streams[handle].playedName)
                seekingHandles.insert(handle);
        }
        // Handles that seek keep no stream of their own that is gone.
        for (auto& [handle, own] : streams)
            if (own.stream.get() == &stream)
                own.stream.reset(), own.streamChanged = true;
        playing.erase(&stream);
        held.erase(&stream);
        if (!subscriber->streamMetadata())
            return;
        const RtmfpBytes& name = *subscriber->streamMetadata();
        auto named = subscribersByName.find(name);
        if (named == subscribersByName.end())
            return;
        // Another stream of the name may still be there; then no unpublish event goes out, and the
        // handles made seekers above attach to it at its next message.
        named->second.erase(&stream);
        if (!named->second.empty())
            return;
        subscribersByName.erase(named);
        if (!group->closed()) {
            RtmfpGroupEvent event = groupEvent(RtmfpGroupEvent::kStreamUnpublishNotify);
            event.name.assign(name.begin(), name.end());
            emit(event);
        }
    }
    // The handle leaves: its streams stop.
    void forget(uint32_t handle) {
        // Both stops look the handle up with streams[handle], which makes an entry when there is
        // none, so the erase has to come last or an empty entry would be left behind.
        stopPublishing(handle);
        stopPlaying(handle);
        streams.erase(handle);
    }
    void neighbor(RtmfpGroupEvent::Kind kind, const RtmfpUInt256& address, const RtmfpDigest& peerId) {
        RtmfpGroupEvent event;
        event.kind = kind;
        event.neighbor = hex32(address);
        event.peerId = rtmfpHex(peerId);
        // The map is brought up to date before the event goes out. It is what ensureAnnounced
        // replays, so a neighbor that has left must not stay in it, or a later join would hear of
        // a connection that is gone.
        if (kind == RtmfpGroupEvent::kNeighborConnect)
            neighbors[event.neighbor] = GroupNeighborEntry{event.neighbor, event.peerId};
        else
            neighbors.erase(event.neighbor);
        emit(event);
    }
    void onNeighborConnected(RtmfpGroup&, const RtmfpUInt256& address, const RtmfpDigest& peerId) override {
        neighbor(RtmfpGroupEvent::kNeighborConnect, address, peerId);
    }
    void onNeighborDisconnected(RtmfpGroup&, const RtmfpUInt256& address, const RtmfpDigest& peerId) override {
        neighbor(RtmfpGroupEvent::kNeighborDisconnect, address, peerId);
    }
    void onCoverageChanged(RtmfpGroup&) override { emit(groupEvent(RtmfpGroupEvent::kLocalCoverage)); }
    void onRoutedMessage(RtmfpGroup&, const RtmfpUInt256& from, bool fromLocal, std::span<const uint8_t> message) override {
        if (!routingEnabled)
            return;
        RtmfpGroupEvent event = groupEvent(RtmfpGroupEvent::kSendTo);
        event.neighbor = hex32(from);
        event.fromLocal = fromLocal;
        event.bytes.assign(message.begin(), message.end());
        emit(event);
    }
    // A group that does not post keeps a post it hears of without relaying
    // or reporting it.
    bool onPostReceived(RtmfpGroup& g, std::span<const uint8_t> message) override {
        if (!postingEnabled)
            return false;
        RtmfpGroupEvent event = groupEvent(RtmfpGroupEvent::kPosting);
        event.bytes.assign(message.begin(), message.end());
        emit(event);
        // The post has been reported by now; whether it is also relayed is left to the base
        // class's answer.
        return RtmfpGroupListener::onPostReceived(g, message);
    }
    // The event only informs. The answer is true at once, as the network thread does not wait here
    // for the main thread to decide; onObjectReceived accepts an object in the same way.
    bool onMayFetchObject(RtmfpGroup&, uint64_t index) override {
        RtmfpGroupEvent event = groupEvent(RtmfpGroupEvent::kFetchSendNotify);
        event.index = index;
        emit(event);
        return true;
    }
    void onObjectFetchFailed(RtmfpGroup&, uint64_t index) override {
        RtmfpGroupEvent event = groupEvent(RtmfpGroupEvent::kFetchFailed);
        event.index = index;
        emit(event);
    }
    // The application answers (writeRequestedObject, denyRequestedObject).
    void onObjectRequested(RtmfpGroup&, uint64_t index, int32_t requestId) override {
        RtmfpGroupEvent event = groupEvent(RtmfpGroupEvent::kRequest);
        event.index = index;
        // The id ties the answer to the request: the application passes it back with the object or
        // with a denial.
        event.requestId = requestId;
        emit(event);
    }
    bool onObjectReceived(RtmfpGroup&, uint64_t index, std::span<const uint8_t> object) override {
        RtmfpGroupEvent event = groupEvent(RtmfpGroupEvent::kFetchResult);
        event.index = index;
        event.bytes.assign(object.begin(), object.end());
        emit(event);
        return true;
    }
};

// toMain is called on the network thread and has to bring the event to the main thread, where
// deliver reads the sinks. serverFlow is called there too and may return null, in which case the
// groups work without a server. The host is held by reference and must outlive the use of it here.
RtmfpGroupService::RtmfpGroupService(RtmfpNetworkHost& host, std::function<void(uint32_t, RtmfpGroupEvent)> toMain,
                                     std::function<std::shared_ptr<RtmfpRecvFlow>()> serverFlow)
    : host_(host), toMain_(std::move(toMain)), serverFlow_(std::move(serverFlow)) {}

// Defined here because GroupRecord is complete only in this source, and the owning pointers in
// records_ need the full type to delete it.
RtmfpGroupService::~RtmfpGroupService() = default;

// The work passed here refers to the caller's locals, so it has to be finished when
// runOnNetworkThread returns. Work that may run later goes through postCallback instead and holds
// copies of what it needs. The result is false when the host is not open or the work could not be
// run.
bool RtmfpGroupService::call(const std::function<void(RtmfpInstance&)>& work) {
    return host_.state() == RtmfpNetworkHost::State::Open && host_.runOnNetworkThread(work);
}

// The fallback is the answer when the host is not open, the handle is unknown, its group is closed
// or the specifier did not enable the capability; a caller cannot tell these apart. The fallback's
// type is also the result type, so calls with nothing to return have their lambda yield 0.
template <typename Result, typename Work>
Result RtmfpGroupService::withGroup(uint32_t handle, Result fallback, Work work, Capability needs) {
    Result out = fallback;
    call([&](RtmfpInstance&) {
        if (auto* group = groupOf(handle, needs))
            out = work(*group);
    });
    return out;
}

// ---- main thread ----

uint32_t RtmfpGroupService::groupJoin(const std::string& specifier, RtmfpGroupSink* sink) {
    // Handle 0 means failure, so the counter steps over it when it wraps. A nonzero handle only
    // says that the join ran: a specifier that does not parse still gives one, and the outcome
    // follows as kConnectSuccess or kConnectFailed. The sink is stored before the work starts, so
    // that these events find it.
    uint32_t handle = nextHandle_++;
    if (nextHandle_ == 0)
        nextHandle_ = 1;
    sinks_[handle] = sink;
    if (!call([&](RtmfpInstance& instance) { netJoin(instance, specifier, handle); })) {
        sinks_.erase(handle);
        return 0;
    }
    return handle;
}

void RtmfpGroupService::groupClose(uint32_t handle) {
    // The sink goes at once, so events already on their way to the main thread are dropped in
    // deliver. The network side follows as posted work that the caller does not wait for, and a
    // second close of the handle ends here.
    if (!sinks_.erase(handle))
        return;
    if (host_.state() == RtmfpNetworkHost::State::Open)
        host_.postCallback([this, handle](RtmfpInstance&) { detachHandle(handle); });
}

void RtmfpGroupService::deliver(uint32_t handle, const RtmfpGroupEvent& event) {
    auto it = sinks_.find(handle);
    if (it != sinks_.end() && it->second)
        it->second->rtmfpGroupEvent(event);
}

bool RtmfpGroupService::groupPost(uint32_t handle, const RtmfpBytes& message) {
    bool posted = false;
    call([&](RtmfpInstance&) {
        // Done without withGroup, since the right to post is not one of its capabilities. It
        // belongs to the record, unlike the right to publish a stream, which each handle has for
        // itself.
        auto it = handles_.find(handle);
        if (it != handles_.end() && it->second->postingAuthorized)
            posted = it->second->group->post(message);
    });
    return posted;
}

RtmfpGroupService::SendResult RtmfpGroupService::groupSendToNearest(uint32_t handle, const RtmfpBytes& message,
                                                               const std::string& target, const std::string& from,
                                                               const std::string& to) {
    std::array<uint8_t, 32> t{}, f{}, e{};
    if (!parseHex32(target, t))
        return kError;
    // With both ends empty the arc runs from the default address to the highest one. Giving only
    // one end is an error: with from set and to empty, parseHex32 fails on the empty text and the
    // result is kError.
    RtmfpUInt256 arcFrom, arcTo = RtmfpUInt256::max();
    if (!from.empty() || !to.empty()) {
        if (!parseHex32(from, f) || !parseHex32(to, e))
            return kError;
        arcFrom = RtmfpUInt256::fromBytes(f);
        arcTo = RtmfpUInt256::fromBytes(e);
    }
    int result = withGroup(handle, int(RtmfpGroup::kError), [&](RtmfpGroup& g) {
        return g.sendToNearest(RtmfpUInt256::fromBytes(t), arcFrom, arcTo, message);
    }, kRouting);
    // Zero and above count as sent. A missing group gives the fallback kError, and so does a
    // specifier without routing; kNoRoute comes only from a group that tried.
    return result >= 0 ? kSent : result == RtmfpGroup::kNoRoute ? kNoRoute : kError;
}

RtmfpGroupService::SendResult RtmfpGroupService::groupSendToNeighbor(uint32_t handle, const RtmfpBytes& message, int mode) {
    int result = withGroup(
        handle, int(RtmfpGroup::kError), [&](RtmfpGroup& g) { return g.sendToNeighbor(mode, message); }, kRouting);
    return result >= 0 ? kSent : result == RtmfpGroup::kNoRoute ? kNoRoute : kError;
}

int RtmfpGroupService::groupReceiveMode(uint32_t handle) {
    return withGroup(handle, -1, [](RtmfpGroup& g) { return g.receiveMode(); });
}

void RtmfpGroupService::setGroupReceiveMode(uint32_t handle, int mode) {
    withGroup(handle, 0, [&](RtmfpGroup& g) { return g.setReceiveMode(mode), 0; });
}

double RtmfpGroupService::groupEstimatedMemberCount(uint32_t handle) {
    return withGroup(handle, 0.0, [](RtmfpGroup& g) { return g.estimatedMemberCount(); });
}

double RtmfpGroupService::groupNeighborCount(uint32_t handle) {
    return withGroup(handle, 0.0, [](RtmfpGroup& g) { return double(g.neighborCount()); });
}

std::string RtmfpGroupService::groupLocalCoverageFrom(uint32_t handle) {
    return withGroup(handle, std::string(), [&](RtmfpGroup& g) { return hex32(g.localCoverage().first); });
}

std::string RtmfpGroupService::groupLocalCoverageTo(uint32_t handle) {
    return withGroup(handle, std::string(), [&](RtmfpGroup& g) { return hex32(g.localCoverage().second); });
}

int RtmfpGroupService::groupReplicationStrategy(uint32_t handle) {
    return withGroup(handle, -1, [](RtmfpGroup& g) { return g.strategy(); });
}

void RtmfpGroupService::setGroupReplicationStrategy(uint32_t handle, int strategy) {
    withGroup(handle, 0, [&](RtmfpGroup& g) { return g.setStrategy(strategy), 0; });
}

void RtmfpGroupService::groupUpdateHaveObjects(uint32_t handle, uint64_t first, uint64_t last, bool add) {
    // Without object replication in the specifier, or without an open group, the change is dropped
    // and the caller is not told. The same holds for the want ranges and for answers to requests.
    withGroup(
        handle, 0,
        [&](RtmfpGroup& g) { return g.updateHave(first, last, add ? RangeChange::Add : RangeChange::Remove), 0; },
        kReplication);
}

void RtmfpGroupService::groupUpdateWantObjects(uint32_t handle, uint64_t first, uint64_t last, bool add) {
    withGroup(
        handle, 0,
        [&](RtmfpGroup& g) { return g.updateWant(first, last, add ? RangeChange::Add : RangeChange::Remove), 0; },
        kReplication);
}

void RtmfpGroupService::groupWriteRequestedObject(uint32_t handle, int32_t requestId, const RtmfpBytes& object) {
    withGroup(handle, false, [&](RtmfpGroup& g) { return g.writeRequestedObject(requestId, object); }, kReplication);
}

void RtmfpGroupService::groupDenyRequestedObject(uint32_t handle, int32_t requestId) {
    withGroup(handle, false, [&](RtmfpGroup& g) { return g.denyRequestedObject(requestId); }, kReplication);
}

bool RtmfpGroupService::groupAddNeighbor(uint32_t handle, const std::string& peerId) {
    return addPeer(handle, peerId, RtmfpGroup::kExplicitNeighbor);
}

bool RtmfpGroupService::groupAddMemberHint(uint32_t handle, const std::string& peerId) {
    return addPeer(handle, peerId, RtmfpGroup::kHint);
}

bool RtmfpGroupService::addPeer(uint32_t handle, const std::string& peerId, int mode) {
    std::array<uint8_t, 32> id{};
    if (!parseHex32(peerId, id))
        return false;
    bool added = false;
    call([&](RtmfpInstance&) {
        auto it = handles_.find(handle);
        // The peer is reached by way of the server, whose address is the one handed to the library
        // together with the peer's id. Without a server there is no address to give, and the
        // result is false.
        if (it == handles_.end() || !it->second->hasServer)
            return;
        added = it->second->group->addPeer(discriminatorOfPeerId(id), {it->second->server}, mode);
    });
    return added;
}

RtmfpGroupService::Rates RtmfpGroupService::groupInfo(uint32_t handle) {
    return withGroup(handle, Rates(), [](RtmfpGroup& g) {
        Rates out;
        out.routingSend = g.routingSendRate();
        out.routingReceive = g.routingReceiveRate();
        out.postingSendData = g.postingSendRate(PostingFlow::Data);
        out.postingSendControl = g.postingSendRate(PostingFlow::Control);
        out.postingReceiveData = g.postingReceiveRate(PostingFlow::Data);
        out.postingReceiveControl = g.postingReceiveRate(PostingFlow::Control);
        out.replicationSend = g.replicationSendRate();
        out.replicationReceive = g.replicationReceiveRate();
        return out;
    });
}

bool RtmfpGroupService::streamMulticastPublish(uint32_t handle, const std::string& name) {
    bool published = false;
    call([&](RtmfpInstance&) {
        auto it = handles_.find(handle);
        if (it == handles_.end() || it->second->group->closed())
            return;
        GroupRecord& record = *it->second;
        GroupHandle& own = record.streams[handle];
        // Checked before anything is stopped: a handle that may not publish keeps playing what it
        // played.
        if (!own.publishAuthorized)
            return;
        record.stopPublishing(handle);
        record.stopPlaying(handle);
        auto publisher = MulticastStreamPublisher::publishStream(record.group, streamName(name));
        if (!publisher)
            return;
        // The timeout, the heartbeat and the handle's settings are all in place before the
        // announcement is completed. If no publisher could be made, the handle is left neither
        // publishing nor playing, as both were stopped above.
        publisher->setIdleTimeout(kPublishedIdleTimeout);
        publisher->setHeartbeat(kPublishedHeartbeat, true);
        own.applyTo(*publisher);
        publisher->completeAnnouncement();
        own.publisher = std::move(publisher);
        published = true;
    });
    return published;
}

void RtmfpGroupService::streamMulticastUnpublish(uint32_t handle) {
    if (host_.state() != RtmfpNetworkHost::State::Open)
        return;
    host_.postCallback([this, handle](RtmfpInstance&) {
        auto it = handles_.find(handle);
        if (it != handles_.end())
            it->second->stopPublishing(handle);
    });
}

bool RtmfpGroupService::streamMulticastPlay(uint32_t handle, const std::string& name) {
    bool playing = false;
    call([&](RtmfpInstance&) {
        auto it = handles_.find(handle);
        if (it == handles_.end() || it->second->group->closed() || !it->second->multicast)
            return;
        GroupRecord& record = *it->second;
        record.stopPublishing(handle);
        record.stopPlaying(handle);
        // True does not mean that a stream of the name exists. The handle is only put among the
        // seekers, and the first message of a matching stream attaches it in onStreamMessage. An
        // empty name just stops what the handle did and also gives true.
        if (!name.empty()) {
            record.streams[handle].playedName = streamName(name);
            record.seekingHandles.insert(handle);
        }
        playing = true;
    });
    return playing;
}

void RtmfpGroupService::writeStreamMessage(uint32_t handle, RtmfpBytes message) {
    if (host_.state() != RtmfpNetworkHost::State::Open)
        return;
    // The caller goes on before this runs, so the message moves into the work and is owned by it.
    // If the handle has left or does not publish by then, the message is dropped.
    host_.postCallback([this, handle, message = std::move(message)](RtmfpInstance&) {
        auto it = handles_.find(handle);
        if (it == handles_.end())
            return;
        GroupHandle& own = it->second->streams[handle];
        if (own.publisher)
            own.publisher->writeMessage(message);
    });
}

void RtmfpGroupService::setStreamMulticastSetting(uint32_t handle, int index, double value) {
    if (index < kPushNeighborLimit || index > kAvailabilitySendToAll || host_.state() != RtmfpNetworkHost::State::Open)
        return;
    // Counts and milliseconds are unsigned 32-bit: what is below or above
    // is held at the bound (NaN counts as 0).
    auto clamp = [](double v) { return v > 0 ? uint32_t(std::min(v, 4294967295.0)) : 0u; };
    // Script gives the periods in seconds and they are kept in ms: 2.5 becomes 2500, -1 becomes 0,
    // and 5000000 would be 5000000000 and is held at 4294967295. The neighbor limit is a plain
    // count, so 4.9 is stored as 4. For the last setting any value but 0 and NaN means true.
    uint32_t stored = index == kPushNeighborLimit ? clamp(value)
                      : index == kAvailabilitySendToAll ? uint32_t(value != 0 && !std::isnan(value))
                                                        : clamp(value * 1000);
    host_.postCallback([this, handle, index, stored](RtmfpInstance&) {
        auto it = handles_.find(handle);
        if (it == handles_.end())
            return;
        GroupHandle& own = it->second->streams[handle];
        switch (index) {
            case kPushNeighborLimit: own.pushNeighborLimit = stored; break;
            case kWindowDuration: own.windowDuration = stored; break;
            case kRelayMargin: own.relayMarginDuration = stored; break;
            case kAvailabilityUpdatePeriod: own.availabilityUpdatePeriod = stored; break;
            case kFetchPeriod: own.fetchPeriod = stored; break;
            default: own.availabilitySendToAll = stored != 0; break;
        }
        // The value is kept in the handle even when there is no stream; a later publish then uses
        // it. With a stream, the whole set is applied right away.
        if (RtmfpMulticastStream* stream = own.publisher ? own.publisher.get() : own.stream.get())
            own.applyTo(*stream);
    });
}

double RtmfpGroupService::streamMulticastSetting(uint32_t handle, int index) {
    double value = 0;
    call([&](RtmfpInstance&) {
        auto it = handles_.find(handle);
        if (it == handles_.end())
            return;
        // Reads the handle's copy and not the stream, and turns ms back into seconds: a window of
        // 8000 reads as 8. An unknown handle or index gives 0.
        const GroupHandle& own = it->second->streams[handle];
        switch (index) {
            case kPushNeighborLimit: value = own.pushNeighborLimit; break;
            case kWindowDuration: value = double(own.windowDuration) / 1000; break;
            case kRelayMargin: value = double(own.relayMarginDuration) / 1000; break;
            case kAvailabilityUpdatePeriod: value = double(own.availabilityUpdatePeriod) / 1000; break;
            case kFetchPeriod: value = double(own.fetchPeriod) / 1000; break;
            case kAvailabilitySendToAll: value = own.availabilitySendToAll ? 1 : 0; break;
            default: break;
        }
    });
    return value;
}

bool RtmfpGroupService::streamMulticastInfo(uint32_t handle, std::array<double, kMulticastInfoFigures>& out) {
    bool filled = false;
    // Cleared before the call, so the figures are zeros when the result is false, and entries of a
    // missing server link or of absent IP multicast stay 0.
    out.fill(0);
    call([&](RtmfpInstance&) {
        auto it = handles_.find(handle);
        if (it == handles_.end())
            return;
        const GroupHandle& own = it->second->streams[handle];
        const RtmfpMulticastStream* stream = own.publisher ? own.publisher.get() : own.stream.get();
        if (!stream)
            return;
        const GroupRecord& record = *it->second;
        const auto& c = stream->counters();
        // Callers know the figures by index, so the order is fixed: 0 to 3 are the rates, 4 to 11
        // the peers' counters, and 12 to 15 (server) and 16 to 18 (IP multicast) are filled below.
        double figures[] = {stream->sendDataBytesPerSecond(),
                            stream->sendControlBytesPerSecond(),
                            stream->receiveDataBytesPerSecond(),
                            stream->receiveControlBytesPerSecond(),
                            double(c.bytesPushedToPeers),
                            double(c.fragmentsPushedToPeers),
                            double(c.bytesRequestedByPeers),
                            double(c.fragmentsRequestedByPeers),
                            double(c.bytesPushedFromPeers),
                            double(c.fragmentsPushedFromPeers),
                            double(c.bytesRequestedFromPeers),
                            double(c.fragmentsRequestedFromPeers)};
        std::copy(std::begin(figures), std::end(figures), out.begin());
        // Then what the server feeds and what came by IP multicast; their
        // rates also count in the totals of control sent and data received.
        uint64_t now = stream->nowMs();
        // The cast only satisfies the map's key type; the pointer is compared and the stream is
        // not changed through it.
        auto server = record.serverLinks.find(const_cast<RtmfpMulticastStream*>(stream));
        if (server != record.serverLinks.end()) {
            const auto& link = server->second;
            out[12] = link.controlFlow ? link.controlFlow->rate() : 0;
            out[13] = link.dataFlow ? link.dataFlow->rate() : 0;
            out[14] = double(link.serverBytes);
            out[15] = double(link.serverFragments);
        }
        if (const auto* ip = record.ipMulticastCountersOf(*stream)) {
            out[16] = ip->rate.value(now);
            out[17] = double(ip->bytes);
            out[18] = double(ip->messages);
        }
        // Comes last, when the three rates are known. If the stream receives 100000 bytes a
        // second, the server's data flow 40000 and IP multicast 10000, the total in out[2] becomes
        // 150000.
        out[1] += out[12];
        out[2] += out[13] + out[16];
        filled = true;
    });
    return filled;
}

// Works from the id alone, with no handle and no step to the network thread. A text that is not 64
// hex digits gives an empty string.
std::string RtmfpGroupService::peerIdToGroupAddress(const std::string& peerId) {
    std::array<uint8_t, 32> id{};
    if (!parseHex32(peerId, id))
        return std::string();
    return hex32(RtmfpGroupManager::groupAddressOf(discriminatorOfPeerId(id)));
}

// ---- network thread ----

RtmfpGroup* RtmfpGroupService::groupOf(uint32_t handle, Capability needs) const {
    auto it = handles_.find(handle);
    if (it == handles_.end() || it->second->group->closed())
        return nullptr;
    const GroupRecord& record = *it->second;
    // The flags are the record's, so a handle has what the specifier of the first join enabled.
    // The pointer returned is for use on this thread and within the current work only, since a
    // later detach can destroy the group.
    if ((needs == kRouting && !record.routingEnabled) || (needs == kReplication && !record.replicationEnabled))
        return nullptr;
    return record.group.get();
}

uint32_t RtmfpGroupService::netJoin(RtmfpInstance& instance, const std::string& specifier, uint32_t handle) {
    auto parsed = RtmfpGroupSpecifier::parseGroupSpecifier(specifier);
    auto fail = [&] {
        toMain_(handle, groupEvent(RtmfpGroupEvent::kConnectFailed));
        return 0u;
    };
    if (!parsed)
        return fail();
    std::string key = parsed->groupKey();
    std::string text = parsed->canonicalText;
    if (parsed->peerToPeerDisabled) {
        // A group nobody else can share.
        uint8_t random[32];
        // Random bytes in the text give each such join a key of its own, so the lookup below finds
        // no record to share. The join fails without them, because a repeated text would bring two
        // joins together. The SHA-256 hash gives 64 hex digits again, the form openServerChannel
        // parses.
        if (!rtmfpRandomBytes(random, sizeof random))
            return fail();
        text += rtmfpHex(random);
        key = rtmfpHex(rtmfpSha256({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
    }
    GroupRecord* record = nullptr;
    auto found = records_.find(key);
    if (found != records_.end()) {
        // A further join shares the record and its flags. Of its own specifier it brings only the
        // IP multicast addresses, the bootstrap peers and the right to publish, all applied after
        // this branch.
        record = found->second.get();
    } else {
        auto* manager = instance.groupManager();
        if (!manager)
            return fail();
        // Held by a local pointer until the group is made, so a failed join leaves nothing in
        // records_. The library is given the object's address as listener, and that stays the same
        // when the pointer moves into the map.
        auto made = std::make_unique<GroupRecord>();
        made->service = this;
        made->key = key;
        made->group = manager->joinGroup(key, RtmfpBytes(text.begin(), text.end()), made.get());
        if (!made->group)
            return fail();
        made->group->setRecordExpiry(kRecordExpiryMs);
        made->group->setReceiveMode(RtmfpGroup::kReceiveExact);
        if (auto server = serverFlow_(); server && server->farAddress(made->server)) {
            // Members we tell of ourselves may reach us by way of the
            // server, which introduces them.
            made->hasServer = true;
            RtmfpSocketAddress advertised = made->server;
            advertised.setOrigin(3);
            made->group->addOwnAddress(advertised);
        }
        made->postingAuthorized = parsed->mayPost();
        made->multicast = parsed->multicast;
        made->routingEnabled = parsed->routing;
        made->replicationEnabled = parsed->objectReplication;
        made->postingEnabled = parsed->posting;
        record = made.get();
        // From here recordOfChannel can find the record, which the server's answers need once the
        // channel below is open.
        records_[key] = std::move(made);
        record->ipMulticast = std::make_unique<GroupIpMulticast>(
            *record->group, host_, *parsed,
            record->hasServer ? std::optional<RtmfpSocketAddress>(record->server) : std::nullopt);
        if (parsed->serverChannel)
            openServerChannel(*record);
        if (!parsed->extras.empty()) {
            record->pendingAnnouncements = parsed->extras;
            record->announcementsAlarm =
                instance.addAlarm(0, 0, [record](RtmfpAlarm&) { record->takePendingAnnouncements(); });
        }
    }
    if (record->ipMulticast)
        record->ipMulticast->addMulticastAddresses(parsed->multicastAddresses);
    attachHandle(*record, handle, parsed->mayPublish());
    // The neighbor count is read again for each peer: while it is below 10 the peer is to be
    // linked to, from 10 on it is only a hint.
    for (const auto& peer : parsed->bootstrapPeers)
        addServerPeer(*record, peer,
                      record->group->neighborCount() < kBootstrapNeighbors ? RtmfpGroup::kOrdinary : RtmfpGroup::kHint);
    // Success goes first, then the replay of neighbors and stream names, so the handle does not
    // hear of a group before it knows that it joined.
    toMain_(handle, groupEvent(RtmfpGroupEvent::kConnectSuccess));
    record->ensureAnnounced(handle);
    return handle;
}

void RtmfpGroupService::attachHandle(GroupRecord& record, uint32_t handle, bool publishAuthorized) {
    // The handle is entered on both sides: the record lists it, and handles_ leads back with a
    // bare pointer to an object that records_ owns. Both entries have to go before the record
    // does, as in detachHandle.
    record.handles.insert(handle);
    handles_[handle] = &record;
    record.streams[handle].publishAuthorized = publishAuthorized;
}

void RtmfpGroupService::detachHandle(uint32_t handle) {
    auto it = handles_.find(handle);
    if (it == handles_.end())
        return;
    GroupRecord* record = it->second;
    handles_.erase(it);
    record->handles.erase(handle);
    record->forget(handle);
    if (!record->handles.empty())
        return;
    // The last handle left: the group goes (neighbors see the links close).
    record->closeServerSide();
    if (record->channel)
        record->channel->close();
    if (record->gcFlow)
        record->gcFlow->reject();
    // The local pointer keeps the group alive through teardown and past the erase, while the
    // record is still there to take the calls teardown makes on its listener. The key is copied as
    // well, because the record that holds it is destroyed during the erase.
    auto group = record->group;
    group->teardown();
    std::string key = record->key;
    records_.erase(key);
}

void RtmfpGroupService::closeAll() {
    // Cleared first, so work posted earlier for a handle finds nothing when it runs. An event
    // raised during a teardown reaches nobody: emit still walks the handles, but forget removed
    // their state and the entry made anew is not announced.
    handles_.clear();
    for (auto& [key, record] : records_) {
        for (uint32_t handle : std::set<uint32_t>(record->handles))
            record->forget(handle);
        record->closeServerSide();
        record->group->teardown();
    }
    records_.clear();
}

void RtmfpGroupService::openServerChannel(GroupRecord& record) {
    auto server = serverFlow_();
    if (!server || record.channel)
        return;
    RtmfpFlowRequest request;
    RtmfpFlowMetadata metadata;
    metadata.kind = RtmfpFlowMetadata::kGroupChannel;
    if (!metadata.encode(request.metadata))
        return;
    request.priority = 3;
    request.sendBufferLimit = 0x10000;
    request.handler = this;
    record.channel = server->instance().openReturnFlow(*server, request);
    if (!record.channel)
        return;
    std::array<uint8_t, 32> id{};
    // The record's key is the group id in hex, and its 32 bytes go into the join as the option.
    // The channel was stored before this write, so the server's answer can be matched to the
    // record.
    RtmfpBytes join{kChannelJoin};
    if (parseHex32(record.key, id))
        appendRtmfpOption(join, kChannelGroupIdOption, id);
    record.channel->write(join);
}

void RtmfpGroupService::addServerPeer(GroupRecord& record, std::span<const uint8_t> peerId, int mode) {
    // The id comes straight from a message or a specifier, so any size other than 32 is dropped
    // here and discriminatorOfPeerId has nothing to fill up or cut.
    if (!record.hasServer || peerId.size() != 32)
        return;
    record.group->addPeer(discriminatorOfPeerId(peerId), {record.server}, mode);
}

RtmfpGroupService::GroupRecord* RtmfpGroupService::recordOfChannel(const RtmfpFlow& flow) const {
    for (const auto& [key, record] : records_)
        if (record->channel.get() == &flow || record->gcFlow.get() == &flow)
            return record.get();
    return nullptr;
}

void RtmfpGroupService::onIncomingFlow(RtmfpRecvFlow& flow) {
    // The server's answer on the group's channel, or a stream it feeds.
    auto metadata = RtmfpFlowMetadata::decode(flow.metadata());
    // A flow that answers none of our flows, or one that belongs to no record, is left unaccepted.
    // The metadata kind then separates a stream's data flow, of which there may be several, from
    // the channel's answer, of which the first is taken while one is held.
    auto answered = flow.returnFlow();
    if (!metadata || !answered)
        return;
    GroupRecord* record = recordOfChannel(*answered);
    if (!record)
        return;
    if (metadata->kind == RtmfpFlowMetadata::kGroupData)
        return record->onServerDataFlow(flow);
    if (metadata->kind != RtmfpFlowMetadata::kGroupChannel || record->gcFlow)
        return;
    flow.accept(kServerFlowBuffer);
    record->gcFlow = flow.shared_from_this();
}

RtmfpGroupService::GroupRecord* RtmfpGroupService::recordOfServerData(const RtmfpRecvFlow& flow) const {
    auto answered = flow.returnFlow();
    GroupRecord* record = answered ? recordOfChannel(*answered) : nullptr;
    if (!record)
        return nullptr;
    // The set holds pointers to non-const flows, hence the cast for the lookup. Answering our
    // channel is not enough: the flow must also be waiting to announce or have a link, so one
    // whose announcement was refused belongs to no record.
    auto self = std::const_pointer_cast<RtmfpRecvFlow>(flow.shared_from_this());
    return record->pendingServerFlows.count(self) || record->linkOfDataFlow(flow) ? record : nullptr;
}

void RtmfpGroupService::onFlowData(RtmfpRecvFlow& flow, std::span<const uint8_t> message, uint64_t, uint32_t) {
    GroupRecord* record = recordOfChannel(flow);
    if (!record) {
        if (GroupRecord* fed = recordOfServerData(flow))
            fed->onServerData(flow, message);
        return;
    }
    RtmfpByteReader reader(message);
    uint64_t type = 0;
    if (!reader.vlu(type))
        return;
    if (type == kServerPeerConnect || type == kServerPeerRemember) {
        // Message 11 asks for a link and is followed while there are fewer than 10 neighbors: at 9
        // the member is linked to, at 10 it becomes a hint. Message 27 gives a hint whatever the
        // count.
        int mode = type == kServerPeerConnect && record->group->neighborCount() < kBootstrapNeighbors
                       ? RtmfpGroup::kOrdinary
                       : RtmfpGroup::kHint;
        addServerPeer(*record, reader.rest(), mode);
    }
}

void RtmfpGroupService::onRecvFlowClosed(RtmfpRecvFlow& flow, bool) {
    // Dropping the closed flow also makes room, as onIncomingFlow accepts a new answer on the
    // channel only while none is held. Any other flow is tried as a data flow, whose link then
    // closes with it.
    if (GroupRecord* record = recordOfChannel(flow))
        record->gcFlow.reset();
    else if (GroupRecord* fed = recordOfServerData(flow))
        fed->onServerFlowClosed(flow);
}

void RtmfpGroupService::onSendFlowClosed(RtmfpSendFlow& flow, uint64_t) {
    for (auto& [key, record] : records_)
        if (record->onControlFlowClosed(flow))
            return;
}

}  // namespace tuvo
