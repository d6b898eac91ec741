// The legacy NetStream's natives (class 2101): streams of a NetConnection
// connected to null play files and downloads, streams of a NetConnection
// connected to a media server play what the server sends (a stream id
// asked for with createStream, the commands under it on a channel of the
// stream's own); both run on the stream engine the script class plays on
// (NetStreamCore), and their pictures show on legacy Videos through the
// same displays (StreamVideoDisplays).
//
// Method codes: 0 close, 1 attachAudio (a legacy Microphone, anything
// else lets the attached one go), 2 attachVideo (a legacy Camera, the
// same), 3 send (a data message of the published stream: the handler's
// name, then its arguments), 4 setBufferTime (seconds), 5 and 6 the
// checkPolicyFile flag, 200 the constructor (argument 0 the new stream,
// 1 the NetConnection, 2 the optional peer argument of an RTMFP
// connection's streams of peers, LegacyStreamPeers.cpp; a group its
// connection cannot join is "NetStream.Connect.Failed" there), 202 a named
// command (argument 1 the name, 2 an optional responder, 3 on the
// arguments: "play" with the name and a start, "play2" and "loadMetadata"
// with an options object, "seek" with milliseconds, "pause" with an
// optional flag; on a server's stream each command goes to the server,
// a responder's command under a transaction id of the connection's whose
// answer reaches its onResult or onStatus), 345 the move to another
// connection (argument 0 the stream, 1 the NetConnection: connected to
// null, or to a media server, where the stream asks for an id of its
// own), the getters 300 time, 301
// currentFps, 302 bufferTime, 303 bufferLength, 304 liveDelay, 305
// bytesLoaded, 306 bytesTotal, 307 decodedFrames, 311 videocodec and 313
// audiocodec (seconds where they are times), and 340 farID (the peer's
// id of a stream to or from one peer; 341 and 342, the nonces, answer
// undefined: none are kept per peer), and 343 the info object (the
// meters' values, NetStreamStatistics), the pairs 400 and 401
// maxPauseBufferTime, 410 and 411 bufferTimeMax, 450 and 451
// backBufferTime (seconds), 452 backBufferLength, 453 step (argument 3 the
// frames), 454 and 455 inBufferSeek. The constructor puts the getters on
// the stream's prototype once, read-only.
//
// 203 constructs the legacy object of a script NetStream (argument 0 the
// object, 1 the script connection's legacy object, 2 the peer argument;
// the script stream the call's script caller, ScriptNetStreamPeer): it
// makes the stream's engine under the rules of the content that makes the
// stream (the object's context) and hands it to the script stream, which
// owns it (its displays and its client go before it). Its getters and
// setters above read and set that engine as a legacy stream's do; every
// other code is the script stream's, run in its values, whether the script
// or legacy code calls it.
//
// A stream of a server publishes with "publish" (a name, or false to
// stop): the attached camera's pictures and the microphone's sound go to
// the server from its "NetStream.Publish.Start" on, through the same
// sender the script NetStream publishes with (StreamMediaSender).
//
// What the engine reports, and the server's status of the stream, goes to
// the stream object: its status to "onStatus" (an error nobody hears there
// to System.onStatus), each data message whose time has come to the
// method it names (onMetaData, onCuePoint...; never one of the stream's
// own commands), the end to "onPlayStatus". The server's other commands
// under the stream's id call the object's method of that name, and one
// that waits for an answer gets the method's result ("_result") or the
// call's failure ("_error").
//
// The object owns its peer; the peer keeps the Video nodes it shows on
// alive while they are attached, and gives them back when it goes.
#include "player/api/net/LegacyNetStream.h"
#include "player/api/net/StreamCommands.h"
#include "player/api/net/LegacyStream.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/api/media/CameraList.h"
#include "player/api/media/MicrophoneList.h"
#include "player/api/net/StreamMediaSender.h"
#include "player/api/net/StreamVideoDisplays.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/media/MediaMessage.h"
#include "player/net/LegacyNetConnection.h"
#include "player/net/NetConnectionCore.h"
#include "player/net/transport/NetConnectionTransport.h"
#include "player/net/amf0/AMF0Serializer.h"
#include "player/net/amf0/Amf0Format.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/netstream/StreamHandlerNames.h"
#include "player/net/transport/rtmp/RtmpProtocol.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/gc/GC.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

// Named: the library is built in unity batches.
namespace legacy_net_stream {

// The setter of the read-only getters: no code answers it.
constexpr uintptr_t kReadOnly = 1000;

// At most this many values are read from one data message.
constexpr int32_t kMaxDataValues = 64;

struct Getter {
    const char* name;
    uintptr_t code;
};
constexpr Getter kGetters[] = {{"time", StreamCommand::kGetTime},           {"currentFps", StreamCommand::kGetCurrentFps},
                               {"bufferTime", StreamCommand::kGetBufferTime}, {"bufferLength", StreamCommand::kGetBufferLength},
                               {"liveDelay", StreamCommand::kGetLiveDelay},   {"bytesLoaded", StreamCommand::kGetBytesLoaded},
                               {"bytesTotal", StreamCommand::kGetBytesTotal}, {"decodedFrames", StreamCommand::kGetTotalFrames},
                               {"videocodec", StreamCommand::kGetVideoCodecID}, {"audiocodec", StreamCommand::kGetAudioCodecID}};

// The streams alive.
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}
std::vector<Stream*>& registry() {
    static auto* streams = new std::vector<Stream*>();
    return *streams;
}

Stream::Stream(CorePlayer* player, Raz1Object* object, int32_t swfVersion)
    : player_(player),
      object_(object),
      engine_(player, this, swfVersion),
      root_(std::make_unique<DisplaysRoot>(player->collector(), &displays_, &engine_)) {
    displays_.setStream(&engine_);
    std::lock_guard<std::mutex> guard(registryLock());
    registry().push_back(this);
}

Stream::~Stream() {
    // The devices let go of the sender before the stream goes.
    sender_.reset();
    leaveServer();
    if (connection_)
        unwatchLegacyConnection(connection_, this);
    {
        std::lock_guard<std::mutex> guard(registryLock());
        registry().erase(std::remove(registry().begin(), registry().end(), this), registry().end());
    }
    // The nodes are still alive (the root marked them): they give back
    // the decoders before the engine goes.
    for (DisplayNode* node : std::vector<DisplayNode*>(nodes_))
        detach(node);
    displays_.forget();
}

bool Stream::bindServer(Raz1Object* connection, const std::string& peer) {
    NetConnectionTransport* t = legacyServerTransport(player_, connection);
    if (!t || !watchLegacyConnection(connection, this))
        return false;
    connection_ = connection;
    if (bindPeer(peer))
        return true;
    channel_ = t->openChannel();
    askedForStream_ = true;
    requestLegacyServerStream(player_, connection, this);
    return true;
}

bool Stream::moveTo(Raz1Object* connection) {
    bool local = isLegacyNullConnection(player_, connection);
    if (peerStream() || (!local && !legacyServerTransport(player_, connection)))
        return false;
    if (connection_) {
        if (NetConnectionTransport* t = transport(); t && channel_)
            t->closeChannel(channel_);
        unwatchLegacyConnection(connection_, this);
        connection_ = nullptr;
    }
    // What the stream had of its server goes as if the transport had.
    connectionTransportLost();
    if (local)
        return true;
    bindServer(connection);
    // A paused stream stays paused at its new server.
    if (engine_.paused()) {
        Raz1Value pause[2] = {Raz1Value::fromBool(true), player_->raz1()->newNumber(engine_.timeMs())};
        sendServer("pause", 2, pause);
    }
    return true;
}

bool Stream::shows(DisplayNode* node) const { return std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end(); }

void Stream::attach(DisplayNode* node) {
    if (shows(node))
        return;
    nodes_.push_back(node);
    displays_.attachDisplay(node);
    engine_.refreshVideoSize();
}

void Stream::detach(DisplayNode* node) {
    nodes_.erase(std::remove(nodes_.begin(), nodes_.end(), node), nodes_.end());
    displays_.detachDisplay(node);
}

void Stream::close() {
    closePeers();
    engine_.close();
    leaveServer();
}

void Stream::attachMicrophone(CoreMicrophone* m) {
    if (m || sender_)
        mediaSender().attachMicrophone(m);
}

void Stream::attachCamera(PlayerCamera* c) {
    if (c || sender_)
        mediaSender().attachCamera(c);
}

void Stream::send(int32_t argc, const Raz1Value* args) {
    bool sends = publishing_ || peerKind_ == PeerKind::Subscriber;
    if (!onServer() || !sends || argc < 1)
        return;
    std::unique_ptr<MediaMessage> m = legacyDataMessage(player_, argc, args);
    if (!m)
        return;
    if (peerKind_ == PeerKind::Publisher) {
        // Stamped, as the devices' messages are, on the publishing's clock.
        m->setTimestamp(m->timestamp() - publishStartMs_);
        sendMediaMessage(std::move(m));
    } else {
        sendServer(std::move(m));
    }
}

void Stream::setBufferTime(uint32_t ms) {
    engine_.setBufferTime(ms);
    // A publishing stream buffers what it sends.
    if (sender_)
        sender_->setBufferTime(engine_.bufferTime());
}

NetConnectionTransport* Stream::transport() const {
    return connection_ ? legacyServerTransport(player_, connection_) : keptTransport();
}

void Stream::sendServer(const char* name, int32_t argc, const Raz1Value* args, double transaction) {
    sendServer(legacyCommandMessage(player_, player_->raz1()->newString(name), transaction, argc, args));
}

void Stream::sendServer(std::unique_ptr<MediaMessage> m) {
    NetConnectionTransport* t = transport();
    // A stream of peers without its channel has nowhere to send.
    if (!m || !t || (peerStream() && !channel_))
        return;
    if (serverStreamId_ == 0) {
        waiting_.push_back(std::move(m));
        // A stream whose server stream was closed and given back asks for
        // a new one.
        if (!askedForStream_ && !peerStream()) {
            channel_ = t->openChannel();
            askedForStream_ = true;
            requestLegacyServerStream(player_, connection_, this);
        }
        return;
    }
    m->setStreamId(serverStreamId_);
    t->sendMessage(channel_, std::move(m));
}

std::unique_ptr<MediaMessage> Stream::plainCommand(const char* name, StreamIdArgument id) const {
    AMF0OutputBuffer b;
    b.pushByte(kAmf0String);
    b.pushString(name, Amf0Length::U16);
    b.pushByte(kAmf0Number);
    b.pushDouble(0);
    b.pushByte(kAmf0Null);
    if (id == StreamIdArgument::With) {
        b.pushByte(kAmf0Number);
        b.pushDouble(serverStreamId_);
    }
    return NetConnectionCore::makeMessage(player_, kRtmpCommandAmf0, b);
}

void Stream::leaveServer() {
    if (sender_)
        sender_->stop();
    publishing_ = false;
    waiting_.clear();
    if (peerStream()) {
        leavePeers();
        return;
    }
    NetConnectionTransport* t = transport();
    if (!t || serverStreamId_ == 0)
        return;
    std::unique_ptr<MediaMessage> close = plainCommand("closeStream", StreamIdArgument::Without);
    close->setStreamId(serverStreamId_);
    t->sendMessage(channel_, std::move(close));
    t->sendMessage(nullptr, plainCommand("deleteStream", StreamIdArgument::With));
    t->closeChannel(channel_);
    channel_ = nullptr;
    serverStreamId_ = 0;
    askedForStream_ = false;
}

void Stream::connectionTransportLost() {
    if (sender_)
        sender_->stop();
    publishing_ = false;
    // A stream of peers' channel went with the transport, and what it was
    // to the others.
    subscribers_.clear();
    requestedName_.clear();
    channel_ = nullptr;
    serverStreamId_ = 0;
    askedForStream_ = false;
    waiting_.clear();
}

void Stream::connectionGone() {
    connectionTransportLost();
    connection_ = nullptr;
}

StreamMediaSender& Stream::mediaSender() {
    if (!sender_) {
        sender_ = std::make_unique<StreamMediaSender>(player_, this);
        sender_->setBufferTime(engine_.bufferTime());
    }
    return *sender_;
}

void Stream::sendMediaMessage(std::unique_ptr<MediaMessage> message) {
    NetConnectionTransport* t = transport();
    if (!t || !publishing_ || !message)
        return;
    if (peerKind_ == PeerKind::Publisher) {
        for (Stream* s : subscribers_)
            s->sendToSubscriber(*message);
        return;
    }
    if (std::unique_ptr<MediaMessage> m = asSent(std::move(message)))
        t->sendMessage(channel_, std::move(m));
}

std::unique_ptr<MediaMessage> Stream::asSent(std::unique_ptr<MediaMessage> message) {
    NetConnectionTransport* t = transport();
    if (!t || !publishing_ || !message || peerKind_ == PeerKind::Publisher || serverStreamId_ == 0 ||
        (peerStream() && !channel_))
        return nullptr;
    message->setStreamId(serverStreamId_);
    // The sender stamps from the publishing's start; the transport
    // sends times relative to its own start.
    message->setTimestamp(message->timestamp() + t->timestampBase());
    return message;
}

bool Stream::feedChannelFrom(const std::shared_ptr<NetOutputSource>& sound,
                             const std::shared_ptr<NetOutputSource>& pictures) {
    NetConnectionTransport* t = transport();
    // Given every step: the channel may have changed (the stream moved).
    if (!t || !channel_ || peerStream() || !t->setOutputSources(channel_, sound, pictures))
        return false;
    t->pump();
    return true;
}

size_t Stream::unsentMessages() const {
    NetConnectionTransport* t = transport();
    return t && channel_ ? t->unsentMessages(channel_) : 0;
}

SecurityContext* Stream::context() const {
    return object_->securityContext() ? object_->securityContext() : player_->contentContexts().currentContext();
}

void releaseStream(Raz1Object* object, uintptr_t nativeData) { releaseNativePeer(object, nativeData); }

Stream* makeStream(CorePlayer* player, Raz1Object* o) {
    // The rules of the movie whose code makes the stream.
    auto* stream = new Stream(player, o, player->runningSwfVersion());
    o->setKind(kRaz1KindStream);
    o->setNativeData(reinterpret_cast<uintptr_t>(static_cast<Raz1NativePeer*>(stream)));
    o->setNativeHandler(releaseStream);
    return stream;
}

Stream* streamOf(Raz1Object* o) {
    if (!o || o->kind() != kRaz1KindStream || o->nativeHandler() != releaseStream || !o->nativeData())
        return nullptr;
    return static_cast<Stream*>(reinterpret_cast<Raz1NativePeer*>(o->nativeData()));
}

bool Stream::postStatus(const char* code, const char* level, const std::string& description,
                        const std::string& details, double seekPoint) {
    SecurityContextScope scope(player_, context());
    Raz1Object* info =
        newLegacyStatusInfo(player_, code, level, description.empty() ? nullptr : description.c_str());
    if (!info)
        return true;
    if (!details.empty())
        info->setMemberString("details", details.c_str());
    if (seekPoint >= 0)
        info->setMemberByName("seekPoint", player_->raz1()->newNumber(seekPoint), 0);
    dispatchLegacyStatus(player_, object_, Raz1Value::fromObject(info));
    return true;
}

void Stream::streamComplete() {
    SecurityContextScope scope(player_, context());
    Raz1Object* info = newLegacyStatusInfo(player_, "NetStream.Play.Complete", "status");
    if (!info)
        return;
    Raz1Value arg = Raz1Value::fromObject(info), result;
    player_->raz1()->callMethodByName(object_, player_->raz1()->newString("onPlayStatus"), 1, &arg, &result);
}

void Stream::streamSeekAtServer(int64_t ms) {
    SecurityContextScope scope(player_, context());
    Raz1Value arg = Raz1Value::fromDouble(player_, double(ms) / 1000.0), result;
    player_->raz1()->callMethodByName(object_, player_->raz1()->newString("seek"), 1, &arg, &result);
}

void Stream::streamData(const MediaMessage& message) {
    // A legacy stream reads AMF0 data only.
    if (message.type() != kMessageDataAmf0 || message.length() == 0)
        return;
    SecurityContextScope scope(player_, context());
    TargetScope version(player_, nullptr, engine_.swfVersion());
    // The object is held for the call below.
    Raz1Value self = Raz1Value::fromObject(object_);
    Raz1Value values[kMaxDataValues];
    int32_t count = 0;
    {
        AMF0Serializer reader(player_, message.payload(), message.length(), Amf0Arrays::Ecma);
        AMF0OutputBuffer& b = reader.buffer();
        while (count < kMaxDataValues && b.remaining() > 0 && !b.error())
            values[count++] = reader.readValue();
    }
    if (count == 0 || !values[0].isString())
        return;
    OwnedCString name(player_->raz1()->toCString(values[0]));
    if (!name)
        return;
    for (const char* reserved : kReservedStreamHandlers)
        if (strcasecmp(name.get(), reserved) == 0)
            return;
    Raz1Value result;
    player_->raz1()->callMethodByName(self.object(), values[0], count - 1, values + 1, &result);
}

void Stream::serverStreamCreated(uint32_t id) {
    NetConnectionTransport* t = connection_ ? legacyServerTransport(player_, connection_) : nullptr;
    if (id == 0 || !t)
        return;
    serverStreamId_ = id;
    askedForStream_ = false;
    if (engine_.bufferTime() > 0)
        t->sendMessage(nullptr, NetConnectionCore::bufferLengthMessage(id, engine_.bufferTime(), t->timestampBase()));
    // What was asked before the id came goes out now, under that id.
    std::vector<std::unique_ptr<MediaMessage>> waiting;
    waiting.swap(waiting_);
    for (std::unique_ptr<MediaMessage>& m : waiting) {
        m->setStreamId(id);
        t->sendMessage(channel_, std::move(m));
    }
}

void Stream::serverStreamMessage(std::unique_ptr<MediaMessage> message) {
    uint8_t type = message->type();
    if (type == kRtmpAudio || type == kRtmpVideo || type == kRtmpDataAmf0) {
        engine_.receiveServerMessage(std::move(message));
        return;
    }
    if (type == kRtmpCommandAmf0)
        handleStreamCommand(*message);
}

void Stream::handleStreamCommand(const MediaMessage& message) {
    SecurityContextScope scope(player_, context());
    TargetScope version(player_, nullptr, engine_.swfVersion());
    // The object is held for the calls below.
    Raz1Value self = Raz1Value::fromObject(object_);
    Raz1Value values[kMaxDataValues];
    int32_t count = 0;
    {
        AMF0Serializer reader(player_, message.payload(), message.length(), Amf0Arrays::Ecma);
        AMF0OutputBuffer& b = reader.buffer();
        while (count < kMaxDataValues && b.remaining() > 0 && !b.error())
            values[count++] = reader.readValue();
    }
    if (count < 3 || !values[0].isString())
        return;
    OwnedCString nameText(player_->raz1()->toCString(values[0]));
    std::string name = nameText ? nameText.get() : "";
    double id = values[1].isNumber() ? player_->raz1()->toNumber(values[1]) : 0;
    Raz1Value info = count > 3 ? values[3] : Raz1Value::undefined();
    if (peerKind_ == PeerKind::Subscriber) {
        // The subscriber's requests of the stream it plays here.
        subscriberCommand(name, count, values);
        return;
    }
    bool result = strcasecmp(name.c_str(), "_result") == 0;
    if (result || strcasecmp(name.c_str(), "_error") == 0) {
        // The answer to a command that named a responder (the connection
        // keeps it under the command's transaction id); an error its
        // responder does not hear is the stream's status.
        Raz1Value responder = takeLegacyResponder(player_, connection_, id);
        if (!responder.isObject())
            return;
        if (!callLegacyResponder(player_, responder, result, info) && !result)
            dispatchLegacyStatus(player_, self.object(), info);
        return;
    }
    if (strcasecmp(name.c_str(), "onStatus") == 0) {
        if (!info.isObject())
            return;
        // The sender starts and stops with the server's publishing, the
        // engine's play with the server's.
        Raz1Value code;
        if (player_->raz1()->getMemberByName(info.object(), "code", &code, 0, nullptr) && code.isString()) {
            OwnedCString text(player_->raz1()->toCString(code));
            if (text && sender_)
                sender_->serverStatus(text.get());
            if (text)
                engine_.serverPlayStatus(text.get());
            // The server refused the name: the publishing ends here (the
            // stream stays the server's), before the object hears of it.
            if (text && strcasecmp(text.get(), "NetStream.Publish.BadName") == 0) {
                publishing_ = false;
                engine_.close();
            }
        }
        dispatchLegacyStatus(player_, self.object(), info);
        return;
    }
    farCall(values[0], id, count - 3, values + 3);
}

void Stream::farCall(Raz1Value name, double id, int32_t argc, const Raz1Value* args) {
    OwnedCString text(player_->raz1()->toCString(name));
    // The stream's own commands and callbacks are no methods the far end
    // may call (as for its data messages).
    bool allowed = text && *text.get();
    for (const char* reserved : kReservedStreamHandlers)
        allowed = allowed && strcasecmp(text.get(), reserved) != 0;
    Raz1Value result;
    bool called = allowed && player_->raz1()->callMethodByName(object_, name, argc, args, &result);
    if (id == 0 || !transport())
        return;
    // The failure goes where the command's arguments stand (after the
    // null), as the connection's own replies have it.
    sendServer(legacyCallReply(player_, id, called, result));
}

void Stream::play(Raz1NativeCall& call, Raz1Value name) {
    call.result = Raz1Value::fromBool(false);
    if (name.isNullOrUndefined()) {
        // Data generation mode (bytes come later) from SWF 10 on.
        if (!name.isNull() || engine_.swfVersion() < 10)
            return;
        engine_.playDataGeneration();
        call.result = Raz1Value::fromBool(true);
        return;
    }
    if (!name.isString())
        return;
    OwnedCString text(player_->raz1()->toCString(name));
    if (!text || !*text.get())
        return;
    SecurityContext* caller = context();
    std::string url = caller ? player_->security().resolveUrlForContext(text.get(), caller).c_str() : text.get();
    if (skipSpaceAndPrefixNoCase(url.c_str(), "asfunction:") ||
        player_->security().checkUrlNavigation(url.c_str(), caller, kNavigateConnection, UserGesture::NotNeeded) !=
            kNavigationAllowed)
        return;
    engine_.playUrl(url);
    // A start of 0 would ask for a live stream: a file plays from its start.
    call.result = Raz1Value::fromBool(true);
}

void Stream::command(Raz1NativeCall& call) {
    Raz1Value nameValue = call.arg(1);
    if (!nameValue.isString())
        return;
    OwnedCString nameText(player_->raz1()->toCString(nameValue));
    std::string name = nameText ? nameText.get() : "";
    Named command = NetStreamControl::commandNamed(name.c_str());
    Raz1Value argument = call.arg(3);
    if (peerStream() && peerCommand(call, command))
        return;
    if (onServer()) {
        // The server answers; what it sends after a play or a seek
        // replaces what was buffered.
        int32_t argc = call.argc > 3 ? call.argc - 3 : 0;
        if (command == Named::Publish) {
            // A name publishes; false (or nothing) stops the publishing.
            bool named = false;
            if (argument.isString()) {
                OwnedCString text(player_->raz1()->toCString(argument));
                named = text && *text.get();
            }
            if (!named && sender_)
                sender_->stop();
            publishing_ = named;
        } else if (command == Named::Play && publishing_) {
            // A stream that plays publishes no more.
            if (sender_)
                sender_->stop();
            publishing_ = false;
        }
        if (command == Named::Play || command == Named::Seek)
            engine_.playServer();
        else if (command == Named::Pause)
            engine_.pause(argument.isBoolean() ? (player_->raz1()->toBoolean(argument) ? 1 : 0) : -1);
        // A responder (argument 2) hears the answer: the command waits
        // for it under a transaction id of the connection's.
        if (!name.empty())
            sendServer(name.c_str(), argc, call.args + 3, keepLegacyResponder(player_, connection_, call.arg(2)));
        if (command == Named::Play)
            call.result = Raz1Value::fromBool(true);
        return;
    }
    switch (command) {
    case Named::Play: play(call, argument); break;
    case Named::Play2:
    case Named::LoadMetadata: {
        // The options' stream name plays as play's name does.
        Raz1Value streamName;
        if (argument.isObject() &&
            player_->raz1()->getMemberByName(argument.object(), "streamName", &streamName, 0, nullptr) &&
            streamName.isString())
            play(call, streamName);
        break;
    }
    case Named::Seek:
        if (argument.isNumber())
            engine_.seek(std::round(player_->raz1()->toNumber(argument)));
        break;
    case Named::Pause: engine_.pause(argument.isBoolean() ? (player_->raz1()->toBoolean(argument) ? 1 : 0) : -1); break;
    case Named::Publish:
    case Named::Other:
        // A null connection has no server to send them to.
        break;
    }
}

}  // namespace legacy_net_stream

bool attachLegacyStreamVideo(CorePlayer* player, Raz1Value source, DisplayNode* node) {
    using namespace legacy_net_stream;
    Stream* stream = source.isObject() ? streamOf(source.object()) : nullptr;
    if (!stream || !node || stream->player() != player)
        return false;
    if (stream->shows(node))
        return true;
    detachLegacyStreamVideo(player, node);
    stream->attach(node);
    return true;
}

bool attachLegacyStreamSound(CorePlayer* player, Raz1Value source, DisplayNode* node) {
    using namespace legacy_net_stream;
    Stream* stream = source.isObject() ? streamOf(source.object()) : nullptr;
    if (!stream || !node || stream->player() != player)
        return false;
    if (stream->engine().soundTargetOf(node))
        return true;
    detachLegacyStreamSound(player, node);
    stream->engine().attachSoundTarget(node);
    return true;
}

void detachLegacyStreamSound(CorePlayer* player, DisplayNode* node) {
    using namespace legacy_net_stream;
    std::vector<Stream*> playing;
    {
        std::lock_guard<std::mutex> guard(registryLock());
        for (Stream* s : registry())
            if (s->player() == player && s->engine().soundTargetOf(node))
                playing.push_back(s);
    }
    for (Stream* s : playing)
        s->engine().detachSoundTarget(node);
}

void detachLegacyStreamVideo(CorePlayer* player, DisplayNode* node) {
    using namespace legacy_net_stream;
    std::vector<Stream*> showing;
    {
        std::lock_guard<std::mutex> guard(registryLock());
        for (Stream* s : registry())
            if (s->player() == player && s->shows(node))
                showing.push_back(s);
    }
    for (Stream* s : showing)
        s->detach(node);
}

namespace {

// An object given where a command takes a number (a time, a count) is
// read as its number value: the snapshot time of attachVideo, the times
// of the buffer setters, the frame count of step, each when it was given.
void prepareCommandArguments(Raz1NativeCall& call) {
    int32_t index = -1;
    switch (call.methodNumber) {
    case StreamCommand::kAttachVideo: index = 1; break;
    case StreamCommand::kSetBufferTime:
    case StreamCommand::kSetMaxPauseBufferTime:
    case StreamCommand::kSetBufferTimeMax:
    case StreamCommand::kSetBackBufferTime: index = 0; break;
    case StreamCommand::kStep: index = 3; break;
    default: return;
    }
    if (index < call.argc && call.args[index].isObject())
        call.player->raz1()->objectToNumberValue(&call.args[index]);
}

}  // namespace

namespace {

// The engine's answers (answerStreamEngineCode) to a legacy caller, in
// legacy values.
bool answerEngineQuery(Raz1NativeCall& call, NetStreamCore& engine) {
    struct Arguments final : StreamEngineArguments {
        const Raz1NativeCall& call;
        explicit Arguments(const Raz1NativeCall& c) : call(c) {}
        int32_t count() const override { return call.argc; }
        double number(int32_t i) const override { return call.player->raz1()->toNumber(call.args[i]); }
        bool flag(int32_t i) const override { return call.player->raz1()->toBoolean(call.args[i]); }
    } args(call);
    StreamEngineAnswer answer;
    if (!answerStreamEngineCode(uint32_t(call.methodNumber), engine, args, &answer))
        return false;
    if (answer.kind == StreamEngineAnswer::Kind::Number)
        call.result = call.player->raz1()->newNumber(answer.number);
    else if (answer.kind == StreamEngineAnswer::Kind::Flag)
        call.result = Raz1Value::fromBool(answer.flag);
    return true;
}

// Code 203: the object stands behind the script stream that makes the
// call (its script caller) on the connection's legacy object. The script
// stream binds itself to its connection; nothing happens for an object
// already made anything, for a connection argument that is no
// NetConnection, or without a script stream.
void constructScriptStream(Raz1NativeCall& call) {
    Raz1Value first = call.arg(0), connection = call.arg(1);
    Raz1Object* o = first.isObject() ? first.object() : nullptr;
    if (!o || !call.scriptCaller || call.scriptCaller->callerKind() != ScriptNetStreamPeer::kKind ||
        !connection.isObject() || connection.object()->kind() != kRaz1KindConnection)
        return;
    if (!bindScriptCaller(o, call.scriptCaller))
        return;
    auto* script = static_cast<ScriptNetStreamPeer*>(call.scriptCaller);
    if (script->engine() || !script->engineClient())
        return;
    SecurityContext* context =
        o->securityContext() ? o->securityContext() : call.player->contentContexts().currentContext();
    script->adoptEngine(createNetStreamCore(call.player, script->engineClient(), context));
}

}  // namespace

std::unique_ptr<NetStreamCore> createNetStreamCore(CorePlayer* player, NetStreamCoreClient* client,
                                                   SecurityContext* context) {
    // The rules of the movie whose code makes the stream.
    int32_t version = context && context->swfVersion() > 0 ? context->swfVersion() : player->runningSwfVersion();
    return std::make_unique<NetStreamCore>(player, client, version);
}

ScriptNetStreamPeer* scriptStreamOf(Raz1Object* o) {
    return static_cast<ScriptNetStreamPeer*>(boundScriptCaller(o, ScriptNetStreamPeer::kKind));
}

void raz1DispatchNetStream(Raz1NativeCall& call) {
    using namespace legacy_net_stream;
    CorePlayer* player = call.player;
    if (call.methodNumber == StreamCommand::kConstructScript) {
        constructScriptStream(call);
        return;
    }
    if (call.methodNumber == StreamCommand::kConstruct) {
        Raz1Value first = call.arg(0), connection = call.arg(1);
        Raz1Object* o = first.isObject() ? first.object() : nullptr;
        bool local = connection.isObject() && isLegacyNullConnection(player, connection.object());
        bool server = connection.isObject() && legacyServerTransport(player, connection.object());
        if (!o || !isPlainNativeReceiver(o) || !(local || server))
            return;
        Stream* stream = makeStream(player, o);
        // The peer argument: a peer id, a group specifier or
        // "directConnections" make a stream of the connection's peers.
        std::string peer;
        if (Raz1Value p = call.arg(2); p.isString()) {
            OwnedCString text(player->raz1()->toCString(p));
            peer = text ? text.get() : "";
        }
        if (server)
            stream->bindServer(connection.object(), peer);
        // The getters, once per prototype (the class's, never Object's).
        Raz1Value objectClass, objectProto;
        Raz1Object* global = player->raz1()->currentGlobalObject();
        if (global && player->raz1()->getMemberByName(global, "Object", &objectClass, 0, nullptr) &&
            objectClass.isObject())
            player->raz1()->getMemberByName(objectClass.object(), "prototype", &objectProto, 0, nullptr);
        Raz1Object* proto = o->getProto();
        if (proto && !(objectProto.isObject() && objectProto.object() == proto)) {
            if (!proto->findMemberByName("time"))
                for (const Getter& g : kGetters)
                    proto->addNativeProperty(player->raz1()->newString(g.name), raz1DispatchNetStream, g.code,
                                             kReadOnly, kRaz1DontEnum);
        }
        // A group the connection could not join is the connection's news.
        if (stream->groupRefused())
            dispatchLegacyConnectionStatus(player, connection.object(), "NetStream.Connect.Failed", "error",
                                           Raz1Value::undefined());
        return;
    }
    Raz1Object* self = call.thisValue.isObject() ? call.thisValue.object() : nullptr;
    if (call.methodNumber == StreamCommand::kAttach) {
        // The stream is argument 0; a script stream's is its own object.
        Raz1Value first = call.arg(0), connection = call.arg(1);
        if (ScriptNetStreamPeer* script = scriptStreamOf(self)) {
            script->streamCommand(call);
            return;
        }
        Stream* moved = first.isObject() ? streamOf(first.object()) : nullptr;
        if (moved && connection.isObject())
            moved->moveTo(connection.object());
        return;
    }
    prepareCommandArguments(call);
    if (ScriptNetStreamPeer* script = scriptStreamOf(self)) {
        NetStreamCore* engine = script->engine();
        if (engine && !answerEngineQuery(call, *engine))
            script->streamCommand(call);
        return;
    }
    Stream* stream = self ? streamOf(self) : nullptr;
    if (!stream)
        return;
    if (answerEngineQuery(call, stream->engine()))
        return;
    switch (call.methodNumber) {
    case StreamCommand::kClose: stream->close(); break;
    case StreamCommand::kAttachAudio: stream->attachMicrophone(findCoreMicrophone(player, call.arg(0))); break;
    case StreamCommand::kAttachVideo: stream->attachCamera(findPlayerCamera(player, call.arg(0))); break;
    case StreamCommand::kSend: stream->send(call.argc, call.args); break;
    case StreamCommand::kSetBufferTime:
        if (call.argc >= 1) {
            double seconds = player->raz1()->toNumber(call.args[0]);
            stream->setBufferTime(uint32_t(std::min(seconds > 0 ? seconds * 1000 : 0, 4294967295.0)));
        }
        break;
    case StreamCommand::kCall: stream->command(call); break;
    case StreamCommand::kGetFarID: call.result = player->raz1()->newString(stream->farId().c_str()); break;
    case StreamCommand::kGetNearNonce:
    case StreamCommand::kGetFarNonce:
        // The transport keeps no nonces per peer: undefined.
        break;
    case StreamCommand::kGetInfo: {
        // A new object of the meters' values (all 0 once the stream closed).
        Raz1Object* info = player->raz1()->newObject();
        std::array<double, NetStreamStatistics::kFieldCount> values = stream->engine().statistics().values();
        for (int i = 0; i < NetStreamStatistics::kFieldCount; ++i)
            info->setMemberByName(NetStreamStatistics::kFieldNames[i], player->raz1()->newNumber(values[i]), 0);
        call.result = Raz1Value::fromObject(info);
        break;
    }
    default:
        // The setters of what a stream does not keep.
        break;
    }
}

}  // namespace tuvo
