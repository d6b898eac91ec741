// Peer-to-peer streams of an RTMFP NetConnection, without a server stream:
// - a player: new NetStream(nc, publisherPeerId) sends its play and its
//   other commands to that peer over flows of their own (the server, when
//   there is one, only introduces the two), and plays what comes back;
// - a publisher: new NetStream(nc, NetStream.DIRECT_CONNECTIONS) publishes
//   to whoever asks by name; what it sends goes to each subscriber;
// - a subscriber's stream: made by the connection for each peer that opens
//   a stream to us (at most maxPeerConnections of them), kept among the
//   connection's unconnected peer streams until its play names a
//   publisher, whose onPeerConnect may refuse it.
// The publisher keeps its subscribers' streams (traced), the connection
// its unconnected ones.
#include <algorithm>
#include <cmath>

#include "PlayerClassNumbers.h"
#include "player/api/net/NetConnectionObject.h"
#include "player/api/net/NetStreamObject.h"
#include "player/api/net/PeerSubscription.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/transport/rtmp/RtmpProtocol.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// A player's own stream id on the flows to its publisher: it has no
// server to give it one.
constexpr uint32_t kPeerPlayerStreamId = 1;
// Nor has a publisher to peers: its devices' messages carry this id until
// each subscriber's copy takes the id of that subscriber's stream.
constexpr uint32_t kPeerPublisherStreamId = 1;
// Without a value of the script's, a connection accepts this many peers'
// streams.
constexpr uint32_t kDefaultMaxPeerConnections = 8;
// At most this many values of a subscriber's command are read.
constexpr int32_t kMaxPeerCommandValues = 16;

bool isPeerIdText(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Streams listed by plain pointers are kept alive by an Array of them in
// the owner's member (counted and seen by the collector).
void keepStreams(ScriptObject* owner, RCMember<ScriptObject>& kept, const std::vector<NetStreamObject*>& streams) {
    Toplevel* top = owner->toplevel();
    if (!top)
        return;
    ArrayObject* array = newArray(top, uint32_t(streams.size()));
    for (uint32_t i = 0; i < streams.size(); ++i)
        array->set(i, streams[i]->toValue());
    kept.set(owner, array);
}

}  // namespace

// ---- the connection's side ----

NetTransportChannel* NetConnectionObject::openPeerChannel(const std::string& peerId) {
    NetConnectionTransport* t = core().connectedTransport();
    return t ? t->openPeerChannel(peerId) : nullptr;
}

bool NetConnectionObject::takePeerAcceptance(PeerAcceptance* out) {
    if (!hasAccepting_)
        return false;
    *out = accepting_;
    hasAccepting_ = false;
    return true;
}

void NetConnectionObject::peerStreamPlaying(NetStreamObject* s, bool playing) {
    auto& list = unconnectedPeerStreams_;
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
    if (!playing)
        list.push_back(s);
    keepStreams(this, unconnectedKept_, list);
}

void NetConnectionObject::rtmpPeerChannel(NetTransportChannel* channel, uint32_t streamId, const std::string& peerId) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    if (!top || !core().transport()) {
        if (core().transport())
            core().transport()->closeChannel(channel);
        return;
    }
    PlayerVMCore* vm = playerCore();
    uint32_t limit = kDefaultMaxPeerConnections;
    uint32_t accepted = 0;
    for (NetStreamObject* s : link_->streams)
        accepted += s->peerSubscriber() && s->channel();
    PlayerVMCore::ScriptRunScope run(vm);
    CatchFrame frame(vm);
    try {
        ScriptValue max = top->getPublicProperty(toValue(), vm->internStringLatin1("maxPeerConnections"));
        if (isNumberValue(max))
            limit = uint32_t(std::max(0.0, vm->valueToNumber(max)));
        if (accepted >= limit) {
            core().transport()->closeChannel(channel);
            return;
        }
        // The stream is made through the script class, as script would make
        // it; its bind takes the peer's channel.
        accepting_ = PeerAcceptance{channel, streamId, peerId};
        hasAccepting_ = true;
        ScriptValue argv[3] = {kUndefinedValue, toValue(), stringToValue(vm->newStringFromUTF8CString(peerId.c_str()))};
        ScriptValue made = top->playerClass(kPlayerNetStream)->construct(2, argv);
        hasAccepting_ = false;
        if (isObjectValue(made)) {
            auto* stream = static_cast<NetStreamObject*>(valuePointer(made));
            peerStreamPlaying(stream, false);
            // The connection hears of the peer's stream (info.stream).
            postConnectionStatus("NetStream.Connect.Success", "status", stream);
        }
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        hasAccepting_ = false;
        vm->reportScriptError(frame.exception());
        if (core().transport())
            core().transport()->closeChannel(channel);
    }
}

void NetConnectionObject::rtmpPeerMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) {
    for (NetStreamObject* s : link_->streams)
        if (s->peerStream() && s->channel() == channel) {
            s->peerMessage(std::move(message));
            return;
        }
}

ScriptValue native_NetConnection_get_rtmpPeerStreams(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* c = static_cast<NetConnectionObject*>(valuePointer(argv[0]));
    ArrayObject* array = newArray(env->toplevel());
    uint32_t i = 0;
    for (NetStreamObject* s : c->unconnectedPeerStreams())
        array->set(i++, s->toValue());
    return array->toValue();
}

// ---- the stream's side ----

bool NetStreamObject::bindPeer(NetConnectionObject* c, const std::string& peer) {
    NetConnectionObject::PeerAcceptance accepted;
    if (c->takePeerAcceptance(&accepted)) {
        peerKind_ = PeerKind::Subscriber;
        channel_ = accepted.channel;
        serverStreamId_ = accepted.streamId;
        peerId_ = accepted.peerId;
        return true;
    }
    if (peer == "directConnections") {
        peerKind_ = PeerKind::Publisher;
        serverStreamId_ = kPeerPublisherStreamId;
        return true;
    }
    if (bindGroup(c, peer))
        return true;
    if (!isPeerIdText(peer))
        return false;
    channel_ = c->openPeerChannel(peer);
    if (!channel_)
        return false;
    peerKind_ = PeerKind::Player;
    peerId_ = peer;
    serverStreamId_ = kPeerPlayerStreamId;
    return true;
}

void NetStreamObject::peerMessage(std::unique_ptr<MediaMessage> message) {
    uint8_t type = message->type();
    if (peerKind_ == PeerKind::Group) {
        if (groupRebase_) {
            groupRebase_ = false;
            groupTimeBase_ = message->timestamp();
        }
        message->setTimestamp(message->timestamp() - groupTimeBase_);
    }
    if (peerKind_ == PeerKind::Player || peerKind_ == PeerKind::Group) {
        // What the publisher sends plays as a server's stream would.
        if (type != kRtmpUserControl)
            serverMessage(std::move(message));
        return;
    }
    if (peerKind_ != PeerKind::Subscriber || (type != kRtmpCommandAmf0 && type != kRtmpCommandAmf3))
        return;
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    if (!top)
        return;
    ScriptValue values[kMaxPeerCommandValues];
    int32_t count = NetConnectionObject::readCommand(top, *message, values, kMaxPeerCommandValues);
    if (count < 3 || !isStringValue(values[0]))
        return;
    std::string name = utf8Text(playerCore()->valueToString(values[0]));
    ScriptValue flag = count > 3 ? values[3] : kUndefinedValue;
    if (name == "play")
        subscriberPlay(count, values);
    else if (name == "closeStream") {
        subscriberClosed();
        peerLinkClosed();
    }
    else if (name == "receiveAudio" || name == "receiveVideo")
        subscriberReceive(name == "receiveAudio", flag);
    else if (name == "pause" || name == "pauseRaw")
        subscriberPause(flag);
}

void NetStreamObject::subscriberReceive(bool audio, ScriptValue flag) {
    // Only a boolean counts (receiveVideoFPS's number leaves the choice).
    if (flag != kTrueValue && flag != kFalseValue)
        return;
    (audio ? subscription_.receiveAudio : subscription_.receiveVideo) = flag == kTrueValue;
}

void NetStreamObject::subscriberPause(ScriptValue flag) {
    using Flag = PeerSubscription::PauseFlag;
    Flag f = flag == kUndefinedValue ? Flag::Toggle
             : flag == kTrueValue    ? Flag::Pause
             : flag == kFalseValue   ? Flag::Resume
                                     : Flag::Other;
    std::string shown = requestedName_.size() > 1 ? requestedName_.substr(1) : "NULL";
    for (const PeerNotice& notice : subscription_.pause(f, shown))
        sendPeerStatus("status", notice.code, notice.description);
}

void NetStreamObject::sendToSubscriber(const MediaMessage& message) {
    NetConnectionObject* c = serverConnection();
    NetConnectionTransport* t = c ? c->connectedTransport() : nullptr;
    if (!t || !channel_)
        return;
    if (std::unique_ptr<MediaMessage> copy = subscription_.copyOf(message, serverStreamId_, *t, channel_))
        c->sendOnChannel(channel_, std::move(copy));
}

void NetStreamObject::publishToPeers(ScriptValue name) {
    PlayerVMCore* core = playerCore();
    if (!isStringValue(name)) {
        // publish(null) (or no name) ends the publishing.
        publishing_ = false;
        publishedName_.clear();
        if (sender_)
            sender_->serverStatus("NetStream.Unpublish.Success");
        return;
    }
    std::string text = utf8Text(core->valueToString(name));
    publishedName_ = text.empty() || text[0] != '/' ? "/" + text : text;
    publishing_ = true;
    CorePlayer* player = core->player();
    publishStartMs_ = player ? uint32_t(int64_t(player->platform().currentTimeMs())) : 0;
    // The devices' messages count from now and go to the subscribers.
    mediaSender().serverStatus("NetStream.Publish.Start");
    postStatus("NetStream.Publish.Start", "status", text + " is now published.", "");
}

bool NetStreamObject::askPeerConnect(NetStreamObject* subscriber) {
    PlayerVMCore* core = playerCore();
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    if (!top)
        return false;
    String* name = core->internStringLatin1("onPeerConnect");
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        ScriptValue target = clientTarget();
        if (!isObjectValue(top->getPublicProperty(target, name)))
            target = toValue();
        Multiname method(core->publicNamespaces(), name);
        ScriptValue argv[2] = {target, subscriber->toValue()};
        ScriptValue answer = tuvo::callProperty(top, target, method, 1, argv);
        return answer != kFalseValue;
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
        return false;
    }
}

void NetStreamObject::sendPeerStatus(const char* level, const char* code, const std::string& description) {
    NetConnectionObject* c = serverConnection();
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    if (!c || !top || !channel_)
        return;
    PlayerVMCore* core = playerCore();
    ScriptObject* info = static_cast<ObjectClass*>(top->objectClass())->createPlainObject();
    auto put = [&](const char* key, const std::string& text) {
        top->setPublicProperty(info->toValue(), core->internStringLatin1(key),
                               stringToValue(core->newStringFromUTF8CString(text.c_str())));
    };
    put("level", level);
    put("code", code);
    if (!description.empty())
        put("description", description);
    ScriptValue value = info->toValue();
    std::unique_ptr<MediaMessage> m = c->streamCommand("onStatus", 1, &value);
    m->setStreamId(serverStreamId_);
    c->sendOnChannel(channel_, std::move(m));
}

void NetStreamObject::subscriberPlay(int32_t count, ScriptValue* values) {
    NetConnectionObject* c = serverConnection();
    PlayerVMCore* core = playerCore();
    if (!c)
        return;
    // [play, id, null, name, start, length, reset]: only live play from
    // now (start -1 or -2, length -1).
    auto number = [&](int32_t i) {
        return i < count && isNumberValue(values[i]) ? core->valueToNumber(values[i]) : std::nan("");
    };
    if (!isLivePlayRequest(count, number(4), number(5))) {
        sendPeerStatus("error", "NetConnection.Call.BadValue", "");
        return;
    }
    ScriptValue name = values[3];
    if (name == kFalseValue || (isStringValue(name) && core->valueToString(name)->length() == 0)) {
        // Stopping: the subscriber leaves its publisher.
        for (NetStreamObject* p : std::vector<NetStreamObject*>(server_->streams)) {
            auto at = std::find(p->peerStreams_.begin(), p->peerStreams_.end(), this);
            if (at == p->peerStreams_.end())
                continue;
            p->peerStreams_.erase(at);
            requestedName_.clear();
            c->peerStreamPlaying(this, false);
            p->peerStreamsChanged();
            std::string shown = p->publishedName_.size() > 1 ? p->publishedName_.substr(1) : "NULL";
            postStatus("NetStream.Play.Stop", "status", "Stopped playing " + shown, "");
            p->postStatus("NetStream.Play.Stop", "status", "Stopped playing " + shown, "");
            break;
        }
        return;
    }
    if (!isStringValue(name))
        return;
    std::string wanted = utf8Text(core->valueToString(name));
    if (wanted[0] != '/')
        wanted = "/" + wanted;
    std::string shown = wanted.size() > 1 ? wanted.substr(1) : "NULL";
    for (NetStreamObject* p : std::vector<NetStreamObject*>(server_->streams)) {
        if (p->peerKind_ != PeerKind::Publisher || !p->publishing_ || p->publishedName_ != wanted)
            continue;
        if (!p->askPeerConnect(this)) {
            sendPeerStatus("error", "NetStream.Play.Failed", "");
            continue;
        }
        subscriberClosed();
        requestedName_ = wanted;
        p->peerStreams_.push_back(this);
        p->peerStreamsChanged();
        p->propagateReliability(kAudioMask | kVideoMask | kDataMask);
        CorePlayer* player = core->player();
        peerStartMs_ = player ? uint32_t(int64_t(player->platform().currentTimeMs())) : 0;
        subscription_.timeBase = peerStartMs_ > p->publishStartMs_ ? peerStartMs_ - p->publishStartMs_ : 0;
        c->peerStreamPlaying(this, true);
        sendSampleAccess(p);
        sendStreamBegin();
        // Then the resets and the start, to both ends.
        sendPeerStatus("status", "NetStream.Play.Reset", "Playing and resetting " + shown);
        p->postStatus("NetStream.Play.Reset", "status", "Playing and resetting " + shown, "");
        sendPeerStatus("status", "NetStream.Play.Start", "Started playing " + shown);
        p->postStatus("NetStream.Play.Start", "status", "Started playing " + shown, "");
        return;
    }
}

void NetStreamObject::sendSampleAccess(NetStreamObject* publisher) {
    // The publisher's sample access grants, at the start of what the
    // subscriber is sent.
    NetConnectionObject* c = serverConnection();
    PlayerVMCore* core = playerCore();
    ScriptValue grants[3] = {stringToValue(core->newStringFromUTF8CString("|RtmpSampleAccess")),
                             boolToValue(publisher->sendAudioSampleAccess_), boolToValue(publisher->sendVideoSampleAccess_)};
    std::unique_ptr<MediaMessage> access = c->dataMessage(3, grants);
    access->setStreamId(serverStreamId_);
    access->setTimestamp(c->timestampBase());
    c->sendOnChannel(channel_, std::move(access));
}

void NetStreamObject::sendStreamBegin() {
    // The user control event that starts the subscriber's stream.
    serverConnection()->sendOnChannel(channel_, streamBeginMessage(serverStreamId_));
}

void NetStreamObject::subscriberClosed() {
    NetConnectionObject* c = serverConnection();
    for (NetStreamObject* p : server_->streams) {
        auto at = std::find(p->peerStreams_.begin(), p->peerStreams_.end(), this);
        if (at == p->peerStreams_.end())
            continue;
        p->peerStreams_.erase(at);
        p->peerStreamsChanged();
        requestedName_.clear();
        if (c)
            c->peerStreamPlaying(this, false);
        return;
    }
}

void NetStreamObject::peerLinkClosed() {
    NetConnectionObject* c = serverConnection();
    if (peerLinkClosedReported_ || !c)
        return;
    peerLinkClosedReported_ = true;
    c->postConnectionStatus("NetStream.Connect.Closed", "status", this);
}

void NetStreamObject::fanOutData(int32_t argc, const ScriptValue* args) {
    NetConnectionObject* c = serverConnection();
    if (!c)
        return;
    // Stamped, as the devices' messages are, on the publishing's clock.
    std::unique_ptr<MediaMessage> m = c->dataMessage(argc, args);
    m->setTimestamp(m->timestamp() - publishStartMs_);
    sendMediaMessage(std::move(m));
}

void NetStreamObject::peerStreamsChanged() { keepStreams(this, peerStreamsKept_, peerStreams_); }

ScriptValue NetStreamObject::peerStreams(MethodEnv* env) {
    ArrayObject* array = newArray(env->toplevel(), uint32_t(peerStreams_.size()));
    for (uint32_t i = 0; i < peerStreams_.size(); ++i)
        array->set(i, peerStreams_[i]->toValue());
    return array->toValue();
}

ScriptValue NetStreamObject::farId(MethodEnv* env) {
    needConnected(env);
    // The peer a stream plays from, or that a subscriber's stream sends to.
    if ((peerKind_ != PeerKind::Player && peerKind_ != PeerKind::Subscriber) || peerId_.empty())
        return kNullValue;
    return stringToValue(playerCore()->newStringFromUTF8CString(peerId_.c_str()));
}

void NetStreamObject::propagateReliability(uint32_t mask) {
    if (!peerPublisher() || !core_)
        return;
    for (NetStreamObject* s : peerStreams_)
        for (auto kind : {NetStreamCore::kReliableAudio, NetStreamCore::kReliableVideo, NetStreamCore::kReliableData})
            if (s->core_ && (mask & (1u << kind)))
                s->core_->takeReliability(kind, core_->reliability(kind));
}

void NetStreamObject::leavePeers() {
    NetConnectionObject* c = serverConnection();
    publishing_ = false;
    waiting_.clear();
    if (peerKind_ == PeerKind::Player && c && channel_) {
        std::unique_ptr<MediaMessage> m = c->streamCommand("closeStream", 0, nullptr);
        m->setStreamId(serverStreamId_);
        c->sendOnChannel(channel_, std::move(m));
    }
    if (peerKind_ == PeerKind::Subscriber)
        subscriberClosed();
    if (peerKind_ == PeerKind::Publisher) {
        peerStreams_.clear();
        peerStreamsChanged();
    }
    if (c && channel_)
        c->closeChannel(channel_);
    channel_ = nullptr;
}

}  // namespace tuvo
