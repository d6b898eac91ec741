// RtmpConnection: the transport of one NetConnection to an RTMP server:
// a TCP socket of the player (polled once per frame on the main thread,
// PlatformSocketCore) carrying the chunk reader's and the chunk writer's
// protocol, either directly or inside the HTTP requests of the RTMPT
// tunnel (RtmptTunnel; over TLS, HTTPS). The tunnel's requests go through
// the platform's HTTP connection where the platform has one (on a thread
// of its own, TunnelRequestPump; it goes through the proxy the platform's
// settings name for the server), else on the socket. Received messages,
// the connection's end and the user control events go to the listener;
// what the listener sends goes through output channels of the writer.
//
// A socket may go through an HTTP proxy's CONNECT tunnel
// (HttpConnectProxy): the proxy's reply comes before the handshake, which
// starts once the tunnel is open.
//
// Before it connects, a connection may ask the local network for an RTMP
// proxy (ProxyAutoDiscovery, on a thread of its own for at most the
// wait asked for) and go to the proxy that answers instead.
//
// The tunnel never waits for ever: the open request has kConnectTimeoutMs
// to be answered and every later request kTunnelRequestTimeoutMs, on the
// player's clock.
//
// Ownership as for every socket: the network registry owns the object and
// deletes it once its owner released it (disconnect) and its connect
// thread ended; the listener is forgotten at disconnect, so nothing
// reaches it afterwards.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "player/media/MediaMessage.h"
#include "player/net/transport/NetConnectionTransport.h"
#include "player/net/transport/rtmp/RtmpChunkReader.h"
#include "player/net/transport/rtmp/RtmpChunkWriter.h"
#include "player/net/transport/proxy/HttpConnectProxy.h"
#include "player/net/discovery/ProxyAutoDiscovery.h"
#include "player/net/transport/tunnel/RtmptTunnel.h"
#include "player/net/transport/tunnel/TunnelRequestPump.h"
#include "player/net/socket/PlatformSocketCore.h"

namespace tuvo {

class TSafeThread;

// What a connection asks of the proxy discovery: the responders' port,
// the URI the request names, the zone (-1: no discovery), whether only a
// discovered proxy may be used, and how long replies are awaited (ms).
struct RtmpDiscoverySettings {
    int32_t port = ProxyAutoDiscovery::kDefaultPort;
    std::string uri;
    int32_t zone = -1;
    bool only = false;
    int32_t waitMs = 100;
    // A connection to host asks: a zone is set and host is none of the
    // local host's names.
    bool appliesTo(const std::string& host) const {
        return zone != -1 && host != "localhost" && host != "127.0.0.1" && host != "::1";
    }
};

class RtmpConnectionListener {
public:
    virtual ~RtmpConnectionListener() = default;
    // A complete message of the server (control messages excepted).
    virtual void rtmpMessage(std::unique_ptr<MediaMessage> message) = 0;
    // A user control event other than a ping (answered here).
    virtual void rtmpUserControl(uint16_t event, uint32_t streamId, const MediaMessage& message) {
        (void)event, (void)streamId, (void)message;
    }
    // A transport without a server (a serverless peer-to-peer one) is
    // ready: the connection counts as connected.
    virtual void rtmpServerless() {}
    // A peer opened a stream of its own to us (its stream id and peer id):
    // what goes back on the channel reaches it. The channel lives until the
    // transport goes or closeChannel.
    virtual void rtmpPeerChannel(NetTransportChannel* channel, uint32_t streamId, const std::string& peerId) {
        (void)channel, (void)streamId, (void)peerId;
    }
    // A message of a peer, on the channel of its stream (one a peer opened,
    // or one of openPeerChannel or openGroupChannel).
    virtual void rtmpPeerMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) {
        (void)channel, (void)message;
    }
    // A group channel's messages come from another stream of the name it
    // plays from the next one on.
    virtual void rtmpGroupStreamReset(NetTransportChannel* channel) { (void)channel; }
    // The proxy discovery ended: found, the connection goes on to the
    // proxy it named; else it ends without reaching a server.
    virtual void rtmpProxyDiscovery(bool found) { (void)found; }
    // An HTTP proxy refused its CONNECT tunnel with 401 (its
    // authentication failed); the connection's end follows.
    virtual void rtmpProxyAuthFailed() {}
    // A peer-to-peer transport's session to the server failed before the
    // server answered the connect command (it did not open, the server
    // did not answer, or it closed the session first). The transport stays
    // until its owner lets it go; nothing else follows.
    virtual void rtmpSessionFailed() {}
    // A peer-to-peer transport's connection is up: its addresses are to
    // be told to the server (NetConnectionTransport::sendPeerInfo), from
    // the main thread's next drain of its status reports; and again
    // whenever it asks anew (the server's address changed).
    virtual void rtmpPeerInfoDue() {}
    virtual void rtmpPeerInfoPending() {}
    // The connection ended (refused, failed, closed by the server, or the
    // protocol broke); why, for the log; reached: the server (or the
    // tunnel's session) was reached before it ended.
    virtual void rtmpClosed(const std::string& why, bool reached) = 0;
    // The registry took the connection away (the player shuts down): it
    // must not be used any more; no event follows.
    virtual void rtmpDetached() = 0;
};

// How the RTMP bytes travel: on the socket itself, or in the tunnel's
// HTTP requests over it.
enum class RtmpCarrier : uint8_t { Socket, Tunnel };

class RtmpConnection final : public PlatformSocketCore, public NetConnectionTransport, private RtmpReaderEvents {
public:
    // The writer stops taking messages while this many bytes wait to be
    // sent on the socket.
    static constexpr uint32_t kSendHighWater = 65536;
    // The most RTMP bytes one tunnel request carries.
    static constexpr uint32_t kTunnelSendBytes = 8192;
    static constexpr uint32_t kTunnelRequestTimeoutMs = 30000;

    // contentType: the tunnel's request content type (empty: its default).
    RtmpConnection(CorePlayer* player, RtmpConnectionListener* listener, SocketTransport transport,
                   RtmpCarrier carrier = RtmpCarrier::Socket, const std::string& contentType = "");
    ~RtmpConnection() override;

    // Starts connecting; false when the socket could not start, or, via
    // the proxy, when no proxy is set for the server or the socket is TLS
    // (its handshake would be with the proxy).
    bool open(const std::string& host, int32_t port, bool viaProxy = false);
    // Asks the local network for a proxy, then opens the connection to
    // the one it names (as open would); false when the discovery could not
    // start.
    bool openThroughDiscovery(const RtmpDiscoverySettings& settings);
    // The proxy the discovery found (null: none was asked for, or none
    // answered).
    const ProxyRecord* discoveredProxy() const { return hasDiscovered_ ? &discovered_ : nullptr; }
    void shutdown() override;
    // Closes the socket and lets the registry have the object; the
    // listener hears nothing more.
    void disconnect() override;
    uint32_t registryId() const override { return id(); }

    RtmpChunkWriter& writer() { return writer_; }
    RtmpCarrier carrier() const { return carrier_; }
    // The socket goes through a CONNECT proxy.
    bool proxied() const { return proxy_ != nullptr; }
    const RtmpChunkReader& reader() const { return reader_; }
    // Queues a message on a channel and writes what may go out now.
    void send(StreamOutputChannel* channel, std::unique_ptr<MediaMessage> message);
    // Writes chunks into the socket's send queue while the writer has some
    // and the queue is below its high water mark, then flushes it.
    void pump() override;

    // ---- NetConnectionTransport ----
    // A stream's channel: the writer's channels of each kind of its
    // messages (RtmpStreamChannels), which sendMessage picks by type.
    NetTransportChannel* openChannel() override;
    // Fixed at construction: any thread may read it.
    uint32_t timestampBase() const override { return writer_.timestampBase(); }
    size_t unsentMessages(NetTransportChannel* channel) const override {
        return channel ? static_cast<RtmpStreamChannels*>(channel)->unsent() : 0;
    }
    void closeChannel(NetTransportChannel* channel) override;
    void sendMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) override;
    // The sources feed the stream's sound and pictures channels.
    bool setOutputSources(NetTransportChannel* channel, std::shared_ptr<NetOutputSource> sound,
                          std::shared_ptr<NetOutputSource> pictures) override;
    void connectAnswered() override { writer_.connectAnswered(); }
    // The channel of the connection's own messages, which also carries the
    // connect command (set before open).
    void setConnectMessage(std::unique_ptr<MediaMessage> message);

    // The registry's release: the listener is told and forgotten.
    void close() override;

    // ---- the platform socket's reports ----
    void poll() override;
    void onConnectResult(bool failed) override;
    void onPeerClosed() override;
    void onData(int32_t kind, const uint8_t* bytes, uint32_t count) override;

private:
    void end(const std::string& why);
    bool openTo(const std::string& host, int32_t port);
    // The discovery's thread ended: on to its proxy, or the end.
    void discoveryEnded();
    void stopDiscovery();
    uint32_t nowMs() const;
    // ---- the tunnel ----
    // The socket is connected, or the platform's HTTP connection carries
    // the tunnel.
    bool carrierUp() { return http_ ? !ended_ : state() == kSocketConnected; }
    void post(RtmptTunnel::Request request);
    void tunnelPump();
    void tunnelData(const uint8_t* bytes, uint32_t count);
    // The response to the request in flight is whole (its body in the
    // tunnel): false when the connection ended meanwhile.
    bool tunnelResponseDone();
    void tunnelResult(TunnelRequestPump::Result result);
    void processInput(const uint8_t* bytes, uint32_t count);
    // The CONNECT proxy's reply, until its tunnel is open.
    void proxyData(const uint8_t* bytes, uint32_t count);

    // ---- RtmpReaderEvents ----
    void serverVersion(uint8_t version) override;
    void serverBlock(const uint8_t* block, uint32_t elapsedMs) override;
    void acknowledgementDue(uint32_t count) override { writer_.acknowledgementDue(count); }
    void acknowledgementReceived(uint32_t count) override { writer_.acknowledgementReceived(count, nowMs()); }
    void peerBandwidthReceived(uint32_t bandwidth, uint8_t limitType) override {
        writer_.peerBandwidthReceived(bandwidth, limitType);
    }
    void userControlReceived(const MediaMessage& message) override;

    RtmpConnectionListener* listener_;
    RtmpChunkReader reader_;
    // While the reader takes a piece of input: the messages it read so
    // far, and the user control events among them (each after the count
    // of messages read before it), handed on in the order they came.
    std::vector<std::unique_ptr<MediaMessage>>* reading_ = nullptr;
    std::vector<std::pair<size_t, std::unique_ptr<MediaMessage>>> controlsRead_;
    void deliverUserControl(const MediaMessage& message);
    RtmpChunkWriter writer_;
    StreamOutputChannel* connectionChannel_ = nullptr;
    // The streams' channels (openChannel), until closeChannel.
    std::list<RtmpStreamChannels> streamChannels_;
    std::vector<uint8_t> out_;
    bool ended_ = false;
    bool reached_ = false;
    std::string endReason_;
    RtmpCarrier carrier_;
    std::string contentType_;
    std::unique_ptr<ProxyAutoDiscovery> discovery_;
    // Declared after the discovery it runs: destroyed (joined) first.
    std::unique_ptr<TSafeThread> discoveryThread_;
    bool discovering_ = false;
    ProxyRecord discovered_;
    bool hasDiscovered_ = false;
    std::unique_ptr<HttpConnectProxy> proxy_;
    // The proxy's reply is awaited (since proxyAskedMs_).
    bool proxyPending_ = false;
    uint32_t proxyAskedMs_ = 0;
    std::unique_ptr<RtmptTunnel> tunnel_;
    std::unique_ptr<TunnelRequestPump> http_;
    bool requestInFlight_ = false;
    uint32_t requestStartMs_ = 0;
    uint32_t lastResponseMs_ = 0;
};

}  // namespace tuvo
