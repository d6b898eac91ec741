// The native peer of a legacy NetStream object (LegacyNetStream.cpp for
// the natives, local play and a server's streams, LegacyStreamPeers.cpp
// for the streams of an RTMFP connection that talk to peers or to a peer
// group): the stream engine (NetStreamCore), the Videos it shows on, the
// connection it belongs to and what it has there.
//
// Internal to the two files.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/api/net/NetStreamControl.h"
#include "player/api/net/PeerSubscription.h"
#include "player/api/net/StreamMediaSender.h"
#include "player/api/net/StreamVideoDisplays.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Value.h"
#include "player/net/LegacyNetConnection.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/transport/rtmp/RtmpProtocol.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

class CoreMicrophone;
class CorePlayer;
class DisplayNode;
class MediaMessage;
class NetConnectionTransport;
class NetTransportChannel;
class PlayerCamera;
class Raz1Object;
class SecurityContext;

// Named: the library is built in unity batches.
namespace legacy_net_stream {

// Keeps the Video nodes a stream shows on, and the clips its sound plays
// through, alive (they are collected objects; the stream's own object is
// not traced).
class DisplaysRoot final : public ExactRootRegion {
public:
    DisplaysRoot(GC* gc, const StreamVideoDisplays* displays, const NetStreamCore* engine)
        : ExactRootRegion(gc), displays_(displays), engine_(engine) {
        attach();
    }
    bool trace(GC* gc, size_t) override {
        displays_->trace(gc);
        for (DisplayNode* node : engine_->soundTargets())
            gc->markObject(node);
        return false;
    }

private:
    const StreamVideoDisplays* displays_;
    const NetStreamCore* engine_;
};

// The subscribers' stream objects a direct-connections stream made, in a
// legacy Array this root keeps alive.
struct SubscribersRoot final : RootRegion {
    explicit SubscribersRoot(GC* gc) : RootRegion(gc) {}
    Raz1ValueMember list;
};

class Stream final : public Raz1NativePeer,
                     private NetStreamCoreClient,
                     private LegacyConnectionWatcher,
                     public PublishingStream {
public:
    Stream(CorePlayer* player, Raz1Object* object, int32_t swfVersion);
    ~Stream() override;

    // A stream of the connection's server (its id asked for with
    // createStream), or, with a peer argument, of the connection's peers:
    // "directConnections" publishes to peers, a group specifier ("G:")
    // publishes to or plays from the group's members, any other text is
    // the peer id of a publisher it plays from. False, and nothing bound,
    // when the connection has no server.
    bool bindServer(Raz1Object* connection, const std::string& peer = std::string());
    // The stream moves to another connection (connected to null, or to a
    // server): the old one forgets it, its server's stream there is left
    // to that connection; false, and nothing done, for anything else and
    // for a stream of peers (it belongs to its connection's session).
    bool moveTo(Raz1Object* connection);

    CorePlayer* player() const { return player_; }
    Raz1Object* object() const { return object_; }
    NetStreamCore& engine() { return engine_; }
    bool shows(DisplayNode* node) const;
    void attach(DisplayNode* node);
    void detach(DisplayNode* node);

    // The named commands of code 202 (the name read once, the command the
    // script stream's control has of that name); the call's result as
    // they set it.
    void command(Raz1NativeCall& call);
    // close: a stream of peers says what its close ends, the engine
    // stops, a server's stream is given back.
    void close();

    // ---- publishing ----
    // The devices the stream publishes (null: the attached one goes).
    void attachMicrophone(CoreMicrophone* m);
    void attachCamera(PlayerCamera* c);
    // send: a data message of the published stream (kept, after the
    // publish, until the stream's id came); a publisher to peers sends it
    // to each subscriber, a subscriber's stream to its subscriber.
    void send(int32_t argc, const Raz1Value* args);
    void setBufferTime(uint32_t ms);

    // ---- peers ----
    // The far peer's id of a stream to or from one peer (empty otherwise).
    const std::string& farId() const { return peerId_; }
    // A group stream whose group the connection could not join.
    bool groupRefused() const { return peerKind_ == PeerKind::Group && !channel_; }

private:
    enum class PeerKind : uint8_t { None, Player, Publisher, Subscriber, Group };
    using Named = NetStreamControl::Named;

    bool onServer() const { return connection_ != nullptr || keptTransport() != nullptr; }
    NetConnectionTransport* transport() const;
    // A command under the stream's id on its channel (kept until the id
    // came); the transaction id is the responder's (0 without one).
    void sendServer(const char* name, int32_t argc, const Raz1Value* args, double transaction = 0);
    void sendServer(std::unique_ptr<MediaMessage> m);
    // A command of no legacy values: name, 0, null and, With the id
    // argument, the stream's id (the object's collection sends these,
    // where nothing may be allocated).
    enum class StreamIdArgument : uint8_t { Without, With };
    std::unique_ptr<MediaMessage> plainCommand(const char* name, StreamIdArgument id) const;
    // The stream is given back: "closeStream" on its channel, then
    // "deleteStream" with its id.
    void leaveServer();

    // ---- the connection's news ----
    void connectionTransportLost() override;
    void connectionGone() override;
    // The connection object went and its server keeps the stream: what
    // the stream had there stays, over the kept connection's transport.
    void connectionKept() override { connection_ = nullptr; }
    // A stream of peers has no id at the server.
    uint32_t serverStreamId() const override { return peerStream() ? 0 : serverStreamId_; }
    void serverStreamCreated(uint32_t id) override;
    void serverStreamMessage(std::unique_ptr<MediaMessage> message) override;
    void serverStreamEvent(uint16_t event) override {
        if (event == kRtmpStreamEnd || event == kRtmpStreamDry)
            engine_.serverStreamEnded();
        if (event == kRtmpSendingPaused || event == kRtmpSendingResumed)
            engine_.markConnectionEvent(event);
    }
    bool listensOn(NetTransportChannel* channel) const override { return peerStream() && channel == channel_; }
    void peerChannelMessage(std::unique_ptr<MediaMessage> message) override;
    void groupStreamReset() override;
    bool peerSubscriberArrived(NetTransportChannel* channel, uint32_t streamId, const std::string& peerId) override;

    // A command message for the stream: its server's (or its peer's)
    // status, the answers to its commands and the far end's calls of the
    // object's methods.
    void handleStreamCommand(const MediaMessage& message);
    // The far end's call of a method of the object; a reply when the call
    // waits for one (id not 0).
    void farCall(Raz1Value name, double id, int32_t argc, const Raz1Value* args);

    // ---- what the sender asks ----
    StreamMediaSender& mediaSender();
    void sendMediaMessage(std::unique_ptr<MediaMessage> message) override;
    size_t unsentMessages() const override;
    std::unique_ptr<MediaMessage> asSent(std::unique_ptr<MediaMessage> message) override;
    bool feedChannelFrom(const std::shared_ptr<NetOutputSource>& sound,
                         const std::shared_ptr<NetOutputSource>& pictures) override;
    NetStreamCore* publishingEngine() override { return &engine_; }
    bool localStatus(const char* code) override {
        // The object owns the peer: a handler that closes the stream
        // leaves it alive.
        return postStatus(code, "status", std::string(), std::string(), -1);
    }

    void play(Raz1NativeCall& call, Raz1Value name);
    SecurityContext* context() const;

    // ---- the engine's reports ----
    bool postStatus(const char* code, const char* level, const std::string& description, const std::string& details,
                    double seekPoint) override;
    void streamComplete() override;
    void streamData(const MediaMessage& message) override;
    std::pair<int32_t, int32_t> streamPresentFrame(StreamDecoder* decoder, VideoFrameRecord& record) override {
        return displays_.streamPresentFrame(decoder, record);
    }
    void streamDetachFrames() override { displays_.detachFromFrames(); }
    int32_t streamDeblocking() override { return displays_.deblocking(); }
    // The object's own "seek" (seconds), as a script would call it.
    void streamSeekAtServer(int64_t ms) override;

    // ---- peers and groups (LegacyStreamPeers.cpp) ----
    bool peerStream() const { return peerKind_ != PeerKind::None; }
    // bindServer's part for the peer argument: true when it makes the
    // stream one of peers.
    bool bindPeer(const std::string& peer);
    // The named commands of a stream of peers; false when the command goes
    // on as a server's stream's would (to the peer it plays from).
    bool peerCommand(Raz1NativeCall& call, Named command);
    // close's part: what the close ends is said (subscribers told, the
    // unpublish and the stop posted).
    void closePeers();
    // The channel and what the stream is to the others go (no legacy value
    // made: the collection runs this too).
    void leavePeers();
    // A group stream's publish (a name, or anything else to stop) and play.
    void publishToGroup(Raz1Value name);
    void playFromGroup(Raz1Value name);
    // A direct-connections stream's publish (a name, or anything else to
    // stop).
    void publishToPeers(Raz1Value name);
    // The publisher stops publishing its name: its subscribers hear
    // "NetStream.Play.UnpublishNotify" and wait again; it posts
    // "NetStream.Unpublish.Success".
    void unpublishToPeers();
    // The direct-connections streams of the same connection.
    std::vector<Stream*> peerPublishers() const;
    // ---- a subscriber's stream on the publisher's side ----
    // Its subscriber's commands: play, closeStream, receiveAudio,
    // receiveVideo, pause and pauseRaw.
    void subscriberCommand(const std::string& name, int32_t count, const Raz1Value* values);
    void subscriberPlay(int32_t count, const Raz1Value* values);
    void subscriberStop();
    // It leaves the publisher it played from (it waits for the next play).
    void subscriberClosed();
    void subscriberPause(Raz1Value flag);
    // Whether the publisher's onPeerConnect lets the subscriber play (only
    // false refuses; none accepts).
    bool askPeerConnect(Stream* subscriber);
    // An onStatus command to the subscriber.
    void sendPeerStatus(const char* level, const char* code, const std::string& description);
    // What a subscriber is sent as its stream starts: the sample access
    // message (nothing granted), then Stream Begin.
    void sendStreamBegin();
    // One subscriber's copy of a message its publisher sends (timestamps
    // on the publisher's clock, ms from its publish).
    void sendToSubscriber(const MediaMessage& message);
    // The subscriber objects a direct-connections stream keeps.
    void keepSubscribers();

    CorePlayer* player_;
    // The object owns the peer: it is alive while the peer is.
    Raz1Object* object_;
    StreamVideoDisplays displays_;
    NetStreamCore engine_;
    std::unique_ptr<DisplaysRoot> root_;
    std::vector<DisplayNode*> nodes_;
    // The server's connection (null for a local stream, and once it went),
    // the stream's channel and id there, and what waits for the id.
    Raz1Object* connection_ = nullptr;
    NetTransportChannel* channel_ = nullptr;
    uint32_t serverStreamId_ = 0;
    // createStream went and its answer is awaited.
    bool askedForStream_ = false;
    std::vector<std::unique_ptr<MediaMessage>> waiting_;
    // The devices' sender (made on the first attach) and whether the
    // stream publishes a name on its server.
    std::unique_ptr<StreamMediaSender> sender_;
    bool publishing_ = false;

    // Peers: the kind; the far peer's id (of the publisher a player plays
    // from, of a subscriber); the name published (to peers with its
    // leading slash, to a group as given).
    PeerKind peerKind_ = PeerKind::None;
    std::string peerId_, publishedName_;
    // A group stream plays its publisher's times from the first message
    // after each reset on: that message's time counts 0.
    bool groupRebase_ = true;
    uint32_t groupTimeBase_ = 0;
    // A publisher to peers: its subscribers' streams (their objects kept
    // by the stream that took their channel), and the player clock (ms)
    // when its publishing started, where its devices' times count 0.
    std::vector<Stream*> subscribers_;
    uint32_t publishStartMs_ = 0;
    // A direct-connections stream: the subscribers' objects it made.
    std::unique_ptr<SubscribersRoot> made_;
    std::vector<Stream*> madeSubscribers_;
    // A subscriber's stream: the name it asked for (with its leading
    // slash; empty while it plays nothing), and what it asked of its
    // publisher.
    std::string requestedName_;
    PeerSubscription subscription_;
};

// The stream of a legacy object (null for any other object).
Stream* streamOf(Raz1Object* o);
// Makes the object a stream: native data, its release, kind 16.
Stream* makeStream(CorePlayer* player, Raz1Object* o);
// The streams alive, under their lock, so that a Video finds the one that
// shows on it and a publisher its connection's others.
std::mutex& registryLock();
std::vector<Stream*>& registry();

}  // namespace legacy_net_stream
}  // namespace tuvo
