// What a NetConnection to a media server sends its messages through: the
// chunk stream over TCP or the HTTP tunnel (transport/rtmp/RtmpConnection), or the
// flows of an RTMFP session (transport/rtmfp/RtmfpConnection). The connection and its
// streams hand it whole RTMP messages with their stream ids; each stream
// sends on a channel of its own, the connection's own messages go on the
// transport's connection channel (a null channel). What the far end sends
// comes back through an RtmpConnectionListener.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

namespace tuvo {

class MediaMessage;
class RtmfpGroupService;

// A transport's handle of one stream's outgoing messages.
class NetTransportChannel {
protected:
    ~NetTransportChannel() = default;
};

// What a stream's outgoing sound or pictures are taken from when the
// transport can send the next of them: a publishing stream's buffer,
// which so keeps what the connection has not taken yet (its rules for a
// stream that falls behind see all of it).
class NetOutputSource {
public:
    virtual ~NetOutputSource() = default;
    // The next message (null: none now), with its stream id and its time
    // on the player clock.
    virtual std::unique_ptr<MediaMessage> takeOutput() = 0;
};

// What the flows that carry a stream measured: the session's smoothed
// round trip (ms) and, for the sound and the pictures, the share of their
// messages lost (1 less the delivery ratio), with whether a flow of that
// kind measured it.
// videoCongested: the flow of the pictures holds more than its send buffer
// takes, so what is sent on it now only waits.
struct NetFlowStatistics {
    double srtt = 0;
    double audioLossRate = 0, videoLossRate = 0;
    bool audio = false, video = false;
    bool videoCongested = false;
};

class NetConnectionTransport {
public:
    virtual ~NetConnectionTransport() = default;
    // A channel for a stream's messages; null when the transport is gone.
    virtual NetTransportChannel* openChannel() = 0;
    // The channel goes; what it still queues may be dropped.
    virtual void closeChannel(NetTransportChannel* channel) = 0;
    // Queues a message on a channel (null: the connection's own) and sends
    // what may go out now. Before the server answered the connect command,
    // only that command leaves.
    virtual void sendMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) = 0;
    // The server accepted the connect command: what waited goes out.
    virtual void connectAnswered() = 0;
    // Sends what may go out now.
    virtual void pump() = 0;
    // Ends the connection; the listener hears nothing more and the
    // transport must not be used afterwards.
    virtual void disconnect() = 0;

    // A channel whose messages go straight to the peer of that id (64 hex
    // digits) instead of the server; null when the transport has no peers.
    virtual NetTransportChannel* openPeerChannel(const std::string& peerId) {
        (void)peerId;
        return nullptr;
    }

    // The network registry's id of the object whose threads carry the
    // transport (0: none). The registry keeps it past disconnect until
    // they finished.
    virtual uint32_t registryId() const { return 0; }

    // The player clock's milliseconds at which the transport's outgoing
    // timestamps count 0 (messages carry the player clock; the transport
    // sends them relative to this).
    virtual uint32_t timestampBase() const { return 0; }
    // The channel's sound and pictures also come from these sources (null:
    // none), taken when the transport sends the channel's next message of
    // that kind, at the kind's weight beside the connection's other
    // channels. False, and nothing kept, when the transport takes no
    // messages that way (they are then handed to sendMessage).
    virtual bool setOutputSources(NetTransportChannel* channel, std::shared_ptr<NetOutputSource> sound,
                                  std::shared_ptr<NetOutputSource> pictures) {
        (void)channel, (void)sound, (void)pictures;
        return false;
    }
    // How many messages of a channel wait unsent (0 when it cannot tell).
    virtual size_t unsentMessages(NetTransportChannel* channel) const {
        (void)channel;
        return 0;
    }
    // What the flows of a stream's channel measured; false when its
    // messages travel no flow that measures them.
    virtual bool flowStatistics(NetTransportChannel* channel, NetFlowStatistics* out) {
        (void)channel;
        (void)out;
        return false;
    }

    // The peer identities of a peer-to-peer transport as lower-case hex
    // (empty for the others): our own id and the server's, and the nonces
    // of the session to the server.
    virtual std::string nearId() const { return std::string(); }
    virtual std::string farId() const { return std::string(); }
    virtual std::string nearNonce() const { return std::string(); }
    virtual std::string farNonce() const { return std::string(); }
    // A peer-to-peer transport's session to the server is up (it may
    // still carry the connection); false for the others.
    virtual bool peerSessionConnected() const { return false; }
    // Tells the server where peers may reach this host (a peer-to-peer
    // transport's "setPeerInfo"); nothing for the others.
    virtual void sendPeerInfo() {}
    // The server said its address changed (its "NetConnection.
    // AddressChange.Notify").
    virtual void serverAddressChanged() {}
    // The peer groups the transport carries (NetGroup); null when it has
    // none.
    virtual RtmfpGroupService* groupService() { return nullptr; }

    // A channel of a stream over a peer group (its group specifier, "G:"):
    // what the stream publishes goes to the group's multicast stream of the
    // name it publishes, what it plays comes from a stream of the name it
    // plays; null when the transport has no groups or the join failed.
    virtual NetTransportChannel* openGroupChannel(const std::string& specifier) {
        (void)specifier;
        return nullptr;
    }
    // A group channel's streams (false: not a group channel, or the group
    // refused: publishing needs the specifier's authorization, playing a
    // multicast group).
    virtual bool groupPublish(NetTransportChannel* channel, const std::string& name) {
        (void)channel, (void)name;
        return false;
    }
    virtual void groupUnpublish(NetTransportChannel* channel) { (void)channel; }
    virtual bool groupPlay(NetTransportChannel* channel, const std::string& name) {
        (void)channel, (void)name;
        return false;
    }
    // NetStream's multicast settings by index (RtmfpGroupService::MulticastSetting).
    virtual void setGroupSetting(NetTransportChannel* channel, int index, double value) {
        (void)channel, (void)index, (void)value;
    }
    virtual double groupSetting(NetTransportChannel* channel, int index) {
        (void)channel, (void)index;
        return 0;
    }
    // NetStreamMulticastInfo's 19 figures; false when the channel neither
    // publishes nor plays a stream.
    virtual bool groupMulticastInfo(NetTransportChannel* channel, double* figures) {
        (void)channel, (void)figures;
        return false;
    }
};

}  // namespace tuvo
