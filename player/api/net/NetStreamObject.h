// The native half of NetStream: the stream engine (NetStreamCore) of a
// stream on the local connection, its client (whose methods the stream's
// data messages call: onMetaData, onCuePoint, onTextData, onPlayStatus...),
// its sound transform, and the status events it dispatches.
//
// Every stream owns a legacy NetStream object (class 2101), made at
// construction and bound to the stream by the legacy entry's code 203 with
// the stream as its script caller (LegacyPeer). The stream's commands
// (NetStreamControl: play, play2, seek, pause, publish, close, send...) are
// this object's own: the script class's methods call them directly, and
// legacy code's calls on the legacy object reach the same ones
// (legacyCommand). The engine's getters and setters are read and set
// directly too (invoke), with the legacy entry's answers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "player/api/net/LegacyNetStream.h"
#include "player/api/net/NetBridgeObject.h"
#include "player/api/net/NetConnectionLink.h"
#include "player/api/net/NetStreamControl.h"
#include "player/api/net/PeerSubscription.h"
#include "player/api/net/StreamHandler.h"
#include "player/api/net/StreamMediaSender.h"
#include "player/api/net/StreamVideoDisplays.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/netstream/PlayerStreamList.h"
#include "player/net/transport/NetConnectionTransport.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class CorePlayer;
class ExecCore;
class MethodEnv;
class StreamMediaSender;
class NetConnectionObject;
class SecurityContext;
struct NativeClassEntry;

class NetStreamObject final : public NetBridgeObject,
                              public PlayerNetStream,
                              public PublishingStream,
                              public NetStreamControl {
public:
    // The legacy class whose natives the stream's commands call.
    static constexpr int32_t kLegacyClass = 2101;

    static void* create(void* classObject);
    NetStreamObject(DispatchTable* vt, ScriptObject* proto);
    ~NetStreamObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    // connection: the NetConnection object; local: it is the local one;
    // peer: the constructor's peer argument (a peer id for a stream from
    // that peer, "directConnections" for a stream published to peers).
    void bind(MethodEnv* env, ScriptValue connection, bool local, ScriptValue peer = kUndefinedValue);
    VideoDisplaySource* videoDisplaySource() override { return &displays_; }
    NetStreamCore* core() const { return core_.get(); }
    // The object the data messages call: the client, else the stream.
    ScriptValue clientTarget() { return client_.get() ? client_.get()->toValue() : toValue(); }
    ScriptObject* client() const { return client_.get(); }
    void setClient(ScriptObject* c) { client_.set(this, c); }
    // The content that made the stream (what a NetMonitor must reach).
    SecurityContext* makerContext() const { return makerContext_.get(); }
    void setMakerContext(SecurityContext* c) { makerContext_.set(this, c); }
    // The player's walks (a stream without an engine holds nothing).
    ScriptObject* streamObject() override { return this; }
    SecurityContext* streamContext() override { return makerContext(); }
    void hold() override {
        if (core_)
            core_->hold();
    }
    void wake() override {
        if (core_)
            core_->wake();
    }
    ScriptObject* soundTransform() const { return transform_.get(); }
    void setSoundTransform(ScriptObject* t) { transform_.set(this, t); }

    // ---- the script class's methods ----
    // NetStream.play's checks (the errors it raises), then play.
    void playFromScript(MethodEnv* env, int32_t argc, ScriptValue* args);
    // play2: the options' stream name played as play would (a server gets
    // the options).
    void play2FromScript(MethodEnv* env, ScriptValue options);
    // preloadEmbeddedData: the metadata of the file the options name, on
    // the local connection only (Error 2037 elsewhere, TypeError 2004 in
    // data generation mode).
    void preloadEmbeddedData(MethodEnv* env, ScriptValue options);
    // A script's command: [this stream, name, null, the arguments...] in
    // the calling code's context, given to command unless the stream has
    // no engine or was let go of its connection.
    void commandFromScript(Named which, const char* name, int32_t argc, const ScriptValue* args);
    // The stream's time in ms, as pause and resume send it.
    double timeForCommand() { return core_ ? core_->timeMs() : 0; }
    // Whether the stream takes commands: it has an engine and was not let
    // go of its connection.
    bool takesCommands() const { return core_ && !detached_; }

    // ---- the commands (whoever gives them) ----
    // To the handler's operation of the command (Other: the server's).
    void command(Named which, StreamCall& call) override;
    // The handler's close, then the engine's.
    void close() override;
    // A publisher to peers sends it to every subscriber; a group's stream
    // and a server's that publishes to their publishing.
    void send(int32_t argc, const ScriptValue* args) override;
    // NetStream.attach: the stream moves to the connection (local: the
    // local one) when it is connected; false when it stays.
    bool attach(ScriptValue connection, bool local);
    // A new NetStreamInfo of the stream's meters and metadata; null without
    // an engine.
    ScriptValue info();
    // A code of the script half (undefined without an engine): the
    // stream's own (close, send, the buffer time, a named command, the
    // move, info) and the engine's getters and setters, answered as the
    // legacy entry answers them (answerStreamEngineCode). A stream let go
    // of its connection answers its getters only.
    ScriptValue invoke(MethodEnv* env, uint32_t command, int32_t argc, ScriptValue* args);
    // The stream's command handler of its connection's kind (made, or
    // replaced when the stream moved to a connection of the other kind).
    StreamHandler* ensureHandler();
    StreamHandler* handler() const { return handler_.get(); }
    // A command ([stream, name, responder, arguments...]) to the handler's
    // operation (none: no handler takes it); what it leaves unhandled goes
    // to the server under the call's name (a local stream, a publisher to
    // peers and a group's stream send nothing).
    void routeToHandler(StreamCall& call, bool (StreamHandler::*operation)(StreamCall&));

    // The stream lets go of its connection for good (dispose): it ends its play or publishing and its displays
    // show nothing of it any more, its devices are detached and what the
    // last play named is forgotten. What a script asks of it afterwards
    // changes nothing; its getters read a closed stream.
    void detachFromConnection();
    bool detached() const { return detached_; }

    // ArgumentError 2126 for a stream whose connection is not connected.
    void needConnected(MethodEnv* env);
    // Error 2154 unless the legacy object stands behind this stream and
    // the stream's engine is still there: it goes once the connection is
    // no longer connected and the stream was closed or disposed.
    void needStream(MethodEnv* env);
    bool engineGone() const;

    // ---- publishing a camera and a microphone ----
    // The stream's sender of its attached devices (made on first use).
    StreamMediaSender& mediaSender();
    // A message of the camera or microphone (sound, type 8, or pictures,
    // type 9; times in ms from the publishing's start): sent while the
    // stream publishes on a server; a publisher to peers sends a copy to
    // each subscriber that wants its kind and has not paused.
    void sendMediaMessage(std::unique_ptr<MediaMessage> message) override;
    std::unique_ptr<MediaMessage> asSent(std::unique_ptr<MediaMessage> message) override;
    bool feedChannelFrom(const std::shared_ptr<NetOutputSource>& sound,
                         const std::shared_ptr<NetOutputSource>& pictures) override;
    // A publisher to peers' subscribers that play it (0 on any other
    // stream): without one the devices' messages go nowhere.
    uint32_t subscriberCount() const { return peerPublisher() ? uint32_t(peerStreams_.size()) : 0; }

    // ---- sample access ----
    // audioSampleAccess and videoSampleAccess: the grant of its sound
    // (audio) or of its pictures a publisher to peers sends each
    // subscriber as it starts. ArgumentError 2126 when the connection is
    // not connected, 2154 on any stream but a publisher to peers.
    enum class GrantedSamples : uint8_t { Audio, Video };
    bool& sentGrant(MethodEnv* env, GrantedSamples samples);

    // ---- a stream of a media server ----
    // The server's id of the stream (0 until createStream answered).
    uint32_t serverStreamId() const override { return serverStreamId_; }
    // The stream's messages the connection holds unsent.
    size_t unsentMessages() const override;
    // A status event of the stream itself (level "status"); false when a
    // listener closed the stream.
    bool localStatus(const char* code) override;
    NetStreamCore* publishingEngine() override { return core_.get(); }
    // The connection's answer to createStream (0: the stream gets no id).
    void serverStreamResult(uint32_t id);
    // A message of the server for this stream.
    void serverMessage(std::unique_ptr<MediaMessage> message);
    void onUserControlEvent(uint16_t event);
    // The connection's transport went.
    void serverGone();

    // ---- peer-to-peer streams (NetStreamPeers.cpp) ----
    // A stream that talks to one peer (it plays from a publisher's peer id,
    // or it is a subscriber's stream on the publisher's side) or publishes
    // to peers; none of them has a stream at the server.
    bool peerStream() const { return peerKind_ != PeerKind::None; }
    // A subscriber's stream on the publisher's side.
    bool peerSubscriber() const { return peerKind_ == PeerKind::Subscriber; }
    // A stream published with directConnections.
    bool peerPublisher() const { return peerKind_ == PeerKind::Publisher; }
    NetTransportChannel* channel() const { return channel_; }
    // The subscribers' streams of a publisher to peers, as a new Array.
    ScriptValue peerStreams(MethodEnv* env);
    // The far peer's id of a stream to or from one peer (null otherwise).
    ScriptValue farId(MethodEnv* env);
    // The nonces of the session with that peer: the transport keeps none
    // per peer, so null (after the connected check).
    ScriptValue peerNonce(MethodEnv* env) {
        needConnected(env);
        return kNullValue;
    }
    // A publisher's reliability choices of the kinds in mask (kAudioMask,
    // kVideoMask, kDataMask) go to the streams of its subscribers that
    // made none of their own.
    static constexpr uint32_t kAudioMask = 1, kVideoMask = 2, kDataMask = 4;
    void propagateReliability(uint32_t mask);
    // A message of the peer on this stream's channel.
    void peerMessage(std::unique_ptr<MediaMessage> message);

    // ---- streams over a peer group (NetStreamGroups.cpp) ----
    // A stream whose peer argument is a group specifier: it publishes to,
    // or plays a stream of, the group's members.
    bool groupStream() const { return peerKind_ == PeerKind::Group; }
    // The messages of the group's stream come from another publisher now.
    void groupStreamReset();
    // NetStream.multicastInfo: a new NetStreamMulticastInfo, null on any
    // stream but a group's that publishes or plays.
    ScriptValue multicastInfo(MethodEnv* env);
    // NetStream's multicast settings (RtmfpGroupService::MulticastSetting);
    // 0 on any stream but a group's.
    double multicastSetting(int index);
    void setMulticastSetting(int index, double value);

    // ---- what the engine reports ----
    bool postStatus(const char* code, const char* level, const std::string& description,
                      const std::string& details, double seekPoint = -1);
    void dispatchDataMessage(const MediaMessage& message);
    std::pair<int32_t, int32_t> streamPresentFrame(StreamDecoder* decoder, VideoFrameRecord& record);
    void streamRenderState() { displays_.announceRenderStates(); }
    bool streamRendered();
    void announcePlayComplete();
    void streamSeekPoint(double seconds, double position);

private:
    friend class LocalStreamHandler;
    friend class ServerStreamHandler;

    // What the legacy object's natives ask of the stream; it forgets the
    // stream when the stream goes.
    class LegacyPeer final : public ScriptNetStreamPeer {
    public:
        explicit LegacyPeer(NetStreamObject* s) : stream(s) {}
        bool dispatchStatus(const char* code, const char* level, const char* description,
                            const char* details) override {
            return stream && stream->dispatchNetStatus(code, level, description, details);
        }
        NetStreamCore* engine() override { return stream ? stream->core_.get() : nullptr; }
        NetStreamCoreClient* engineClient() override { return stream ? &stream->events_ : nullptr; }
        void adoptEngine(std::unique_ptr<NetStreamCore> engine) override {
            if (stream)
                stream->adoptEngine(std::move(engine));
        }
        void streamCommand(Raz1NativeCall& call) override {
            if (stream)
                stream->legacyCommand(call);
        }
        NetStreamObject* stream;
    };
    // The legacy object, bound to this stream on the connection's legacy
    // object (peer: the constructor's peer argument).
    void makeLegacyObject(ScriptValue connection, ScriptValue peer);
    // The content whose code calls now (the player's current one when no
    // code runs).
    SecurityContext* callingContext() const;
    // The engine the legacy object's construction made for this stream.
    void adoptEngine(std::unique_ptr<NetStreamCore> engine);
    // Legacy code's call on the legacy object, of a code the engine's own
    // answers leave: its arguments and its result in script values, a
    // named command chosen once from its name.
    void legacyCommand(Raz1NativeCall& call);
    void serverStreamCreated(uint32_t id);
    // caller: the content whose call it is.
    ScriptValue runCommand(uint32_t command, int32_t argc, ScriptValue* args, SecurityContext* caller);
    enum class PeerKind : uint8_t { None, Publisher, Player, Subscriber, Group };
    // bind's part for the peer argument; true when the stream is a peer one.
    bool bindPeer(NetConnectionObject* c, const std::string& peer);
    // A peer publisher's publish: under that name for the subscribers.
    void publishToPeers(ScriptValue name);
    // A subscriber's "play" and "closeStream" on its stream here.
    void subscriberPlay(int32_t count, ScriptValue* values);
    void subscriberClosed();
    // The peer closed its stream: the connection hears
    // "NetStream.Connect.Closed" with this stream, once.
    void peerLinkClosed();
    // A subscriber's "receiveAudio", "receiveVideo", "pause" and
    // "pauseRaw" on its stream here.
    void subscriberReceive(bool audio, ScriptValue flag);
    void subscriberPause(ScriptValue flag);
    // One subscriber's copy of what its publisher sends (timestamps on
    // the publisher's stream clock, ms).
    void sendToSubscriber(const MediaMessage& message);
    // Whether the publisher lets the subscriber play (its client's, else its
    // own onPeerConnect; only false refuses).
    bool askPeerConnect(NetStreamObject* subscriber);
    void sendPeerStatus(const char* level, const char* code, const std::string& description);
    // What a subscriber is sent as its stream starts: the publisher's
    // sample access grants, then the stream-begin event.
    void sendSampleAccess(NetStreamObject* publisher);
    void sendStreamBegin();
    // A data message of a peer publisher goes to every subscriber.
    void fanOutData(int32_t argc, const ScriptValue* args);
    void leavePeers();
    void peerStreamsChanged();
    // A group stream's bind, publish and play.
    bool bindGroup(NetConnectionObject* c, const std::string& specifier);
    void publishToGroup(ScriptValue name);
    void playFromGroup(ExecCore* core, ScriptValue name);

    NetConnectionObject* serverConnection() const { return server_ ? server_->connection : nullptr; }
    // The local connection the stream plays on (null: none).
    void setLocalConnection(NetConnectionObject* c);
    // A stream of a server's connection asks the server for its stream.
    void openAtServer(NetConnectionObject* c);
    // attach's second half on a server's connection: the stream joins it
    // and asks for its stream there.
    void reattachToConnection(NetConnectionObject* c);
    // "pause" at the time the stream stands at, to its server (sent once
    // the server's stream is there).
    void sendServerPause();
    // A server stream's "pause" and "seek" of the script (the command's
    // values from index 3 on). A buffering stream that has begun playing
    // pauses smartly: it asks the server to keep sending ("pauseRaw") while
    // what it holds is short, and a seek inside what it holds tells the
    // server "seekRaw" and may stop or restart its sending.
    void serverPause(int32_t argc, ScriptValue* args);
    void serverSeek(int32_t argc, ScriptValue* args);
    // The engine's decoders need a key frame it does not hold: the
    // server's stream seeks to ms, as the script's seek would.
    void seekForKeyFrame(int64_t ms);
    // A smart pause ends: a stream still paused asks the server to stop
    // sending ("pause" true at the position).
    void endSmartPause();
    // Every tick: a smartly paused stream that buffered its allowance
    // asks the server to stop sending.
    void checkPauseBuffer();
    // "startTransmit" (on) or "stopTransmit", once per change.
    void setTransmit(bool on);
    // "pause", "pauseRaw", "startTransmit" or "stopTransmit" with the
    // paused flag and a time in ms.
    void sendPauseState(const char* name, bool paused, double ms);
    // A "pause" went to the far end: a buffering stream's engine told of
    // it already, so the far end's notice of it is owed.
    void notePauseSent();
    // Whether the far end's status of this code reaches the script: a
    // buffering stream of a server tells of its pauses and resumes itself.
    bool farNoticeHeard(const std::string& code);
    // A name a local play takes, resolved against the calling content's
    // URL and checked (a SecurityError for one it may not reach).
    std::string checkedPlayUrl(MethodEnv* env, const std::string& name);
    // NetStream.play2's and preloadEmbeddedData's argument checks: the
    // options' streamName, undefined when it is not a string.
    ScriptValue optionsStreamName(MethodEnv* env, ScriptValue options);
    // Sends a command of the stream to the server (held until the stream
    // has its id).
    void sendServerCommand(const char* name, int32_t argc, const ScriptValue* args);
    // The buffer time goes to the publish buffer and, for a stream of a
    // server that has its id and does not publish, to the server (Set
    // Buffer Length: event 3, the stream id, the buffer time in ms).
    void bufferTimeChanged();
    void sendBufferLength();
    // A data message of the published stream (NetStream.send).
    void sendServerData(int32_t argc, const ScriptValue* args);
    // Ends the stream at the server (closeStream, deleteStream).
    void leaveServer();
    void dispatchInfo(ScriptObject* info);
    // A command message of the server for this stream: its onStatus
    // reaches the stream's listeners (and the publisher's sender).
    void handleStreamCommand(const MediaMessage& message);
    // Reads a data message's AMF0 values (at most max); the count read.
    int32_t readDataValues(const uint8_t* payload, size_t length, ScriptValue* values, int32_t max);
    // The metadata of the last play: the second value of the kept
    // onMetaData or onXMPData message; null when it is not one of two
    // values named so.
    ScriptValue storedMetaData() { return storedData(metaDataCopy_, "onMetaData"); }
    ScriptValue storedXmpData() { return storedData(xmpDataCopy_, "onXMPData"); }
    ScriptValue storedData(const std::vector<uint8_t>& copy, const char* name);
    // Forgets what the last play named and the metadata it carried.
    void forgetMetadata();

    // Calls the client's handler of that name, if it has one; an error it
    // throws goes to the stream's "asyncError" listeners and no further.
    void callClient(String* name, int32_t argc, ScriptValue* args) {
        bridgeCallback(name, argc, args, kUndefinedValue, nullptr);
    }
    // Target undefined or this stream: the client (the stream itself when
    // it has none).
    bool bridgeCallback(String* methodName, int32_t argc, const ScriptValue* args, ScriptValue target,
                        ScriptValue* result) override {
        if (isUndefinedWord(target) || target == toValue())
            target = clientTarget();
        return NetBridgeObject::bridgeCallback(methodName, argc, args, target, result);
    }
    // callClient, unless the handler's name (text, its UTF-8) is one of
    // blockedNames, compared without letter case; false when blocked.
    bool callUnlessBlocked(const std::string& text, String* name, int32_t argc, ScriptValue* args,
                           std::span<const char* const> blockedNames);
    // After a client call (SWF 12 on): a "mediaTypeData" NetDataEvent whose
    // info is {handler: name, args: [the arguments]}, at the message's
    // time (seconds).
    void dataEvent(String* name, int32_t argc, const ScriptValue* args, double seconds);

    // The engine's view of the object.
    class Events final : public NetStreamCoreClient {
    public:
        explicit Events(NetStreamObject* owner) : owner_(owner) {}
        bool postStatus(const char* code, const char* level, const std::string& description,
                          const std::string& details, double seekPoint) override {
            return owner_->postStatus(code, level, description, details, seekPoint);
        }
        void streamData(const MediaMessage& message) override { owner_->dispatchDataMessage(message); }
        std::pair<int32_t, int32_t> streamPresentFrame(StreamDecoder* decoder, VideoFrameRecord& record) override {
            return owner_->streamPresentFrame(decoder, record);
        }
        void streamDetachFrames() override { owner_->displays_.detachFromFrames(); }
        int32_t streamDeblocking() override { return owner_->displays_.deblocking(); }
        void streamBufferTimeChanged() override { owner_->bufferTimeChanged(); }
        void streamTicked() override {
            if (StreamHandler* h = owner_->handler_.get())
                h->onFrame();
        }
        void streamRenderState() override { owner_->streamRenderState(); }
        bool streamRendered() override { return owner_->streamRendered(); }
        bool streamAcceleratedOutput() override { return owner_->displays_.acceleratedOutput(); }
        void streamComplete() override { owner_->announcePlayComplete(); }
        void streamSeekPoint(double seconds, double position) override { owner_->streamSeekPoint(seconds, position); }
        void streamSeekAtServer(int64_t ms) override { owner_->seekForKeyFrame(ms); }

    private:
        NetStreamObject* owner_;
    };

    Events events_;
    std::shared_ptr<LegacyPeer> legacyPeer_;
    StreamVideoDisplays displays_;
    std::unique_ptr<NetStreamCore> core_;
    std::unique_ptr<StreamHandler> handler_;
    GCMember<SecurityContext> makerContext_;
    RCMember<ScriptObject> client_;
    RCMember<ScriptObject> transform_;
    bool local_ = false;
    bool detached_ = false;
    // A stream of a server: what it shares with its connection, its id,
    // its chunk channel and the commands waiting for the id.
    std::shared_ptr<NetConnectionLink> server_;
    // A stream of a local connection: what it shares with that connection.
    std::shared_ptr<NetConnectionLink> localConnection_;
    uint32_t serverStreamId_ = 0;
    // createStream went and its answer is awaited.
    bool askedForStream_ = false;
    NetTransportChannel* channel_ = nullptr;
    std::vector<std::unique_ptr<MediaMessage>> waiting_;
    std::unique_ptr<StreamMediaSender> sender_;
    bool publishing_ = false;
    // What the last play named (as given, and as resolved), and copies of
    // the last onMetaData and onXMPData messages, for info.
    std::string resourceName_, uri_;
    std::vector<uint8_t> metaDataCopy_, xmpDataCopy_;
    // Peer-to-peer: the kind, the far peer's id, the name published to
    // peers (with its leading slash) and, of a publisher, the subscribers'
    // streams (traced).
    PeerKind peerKind_ = PeerKind::None;
    bool peerLinkClosedReported_ = false;
    std::string peerId_, publishedName_;
    std::vector<NetStreamObject*> peerStreams_;
    // An Array of the subscribers' streams: it keeps them alive.
    RCMember<ScriptObject> peerStreamsKept_;
    // A publisher to peers: the player clock (ms) when its publishing
    // started, where its devices' times count 0.
    uint32_t publishStartMs_ = 0;
    // A subscriber's stream: the player clock (ms) when its play started
    // (what it is sent counts from there).
    uint32_t peerStartMs_ = 0;
    // A subscriber's stream: the name it asked for (with its leading
    // slash; empty while it plays nothing), and what it asked of its
    // publisher.
    std::string requestedName_;
    PeerSubscription subscription_;
    // A "pauseRaw" pause is in force (the server keeps sending while the
    // stream is paused); the server was told "stopTransmit" last.
    bool smartPause_ = false;
    bool transmitStopped_ = false;
    // The far end's pause notices owed for pauses the engine told of.
    uint32_t owedPauseNotices_ = 0;
    // A publisher to peers: the grants it sends each subscriber.
    bool sendAudioSampleAccess_ = false, sendVideoSampleAccess_ = false;
    // A group stream plays its publisher's times from the first message
    // after each reset on: that message's time counts 0.
    bool groupRebase_ = true;
    uint32_t groupTimeBase_ = 0;
};

class NetStreamClass final : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit NetStreamClass(DispatchTable* vt);
};

void nativeClass_NetStreamClass(NativeClassEntry& e);

}  // namespace tuvo
