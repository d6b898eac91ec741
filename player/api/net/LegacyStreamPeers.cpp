// The legacy NetStream's streams of an RTMFP connection's peers, made by
// the constructor's peer argument; none of them has a stream at the
// server:
// - a player (a publisher's peer id): its play and its other commands go
//   to that peer over flows of their own (the server, when there is one,
//   only introduces the two), and it plays what comes back;
// - a group stream (a group specifier, "G:"): its publish names a
//   multicast stream of the group, which its send and its devices feed;
//   its play takes the stream of that name from whichever member
//   publishes it;
// - a publisher to peers ("directConnections"): it publishes to whoever
//   asks by name, its object's onPeerConnect deciding; what it sends goes
//   to each subscriber;
// - a subscriber's stream, made on the publisher's side for each peer that
//   opens a stream to one of the connection's direct-connections streams
//   (at most the connection's maxPeerConnections, 8 without one); the
//   stream that took it keeps its object, and the subscriber's play names
//   the publisher it plays from.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "player/api/net/LegacyStream.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/media/MediaMessage.h"
#include "player/net/NetConnectionCore.h"
#include "player/net/amf0/Amf0Format.h"
#include "player/net/transport/NetConnectionTransport.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {
namespace legacy_net_stream {

namespace {

// A stream of peers has no server to give it an id: its messages carry
// this one (a subscriber's stream takes the id its subscriber sent).
constexpr uint32_t kPeerStreamId = 1;
// Without a value of the content's, a connection accepts this many peers'
// streams.
constexpr uint32_t kDefaultMaxPeerConnections = 8;

bool isGroupSpecifier(const std::string& text) {
    return text.size() >= 2 && (text[0] == 'G' || text[0] == 'g') && text[1] == ':';
}

// A name as the descriptions show it: without its leading slash, "NULL"
// for none.
std::string shownName(const std::string& slashed) { return slashed.size() > 1 ? slashed.substr(1) : "NULL"; }

}  // namespace

bool Stream::bindPeer(const std::string& peer) {
    // The ordinary streams of a server.
    if (peer.empty() || peer == "connectToQuarn" || peer == "LocalPublisher")
        return false;
    NetConnectionTransport* t = transport();
    serverStreamId_ = kPeerStreamId;
    if (peer == "directConnections") {
        peerKind_ = PeerKind::Publisher;
        return true;
    }
    if (isGroupSpecifier(peer)) {
        // Without a transport that has groups (or a join it refused) the
        // stream stays without its channel: the constructor reports it.
        peerKind_ = PeerKind::Group;
        channel_ = t ? t->openGroupChannel(peer) : nullptr;
        return true;
    }
    // A publisher's peer id; a transport without peers leaves the stream
    // without its channel, and its commands go nowhere.
    peerKind_ = PeerKind::Player;
    peerId_ = peer;
    channel_ = t ? t->openPeerChannel(peer) : nullptr;
    return true;
}

bool Stream::peerCommand(Raz1NativeCall& call, Named command) {
    Raz1Value argument = call.arg(3);
    switch (peerKind_) {
    case PeerKind::Group:
        // A group carries media and data: its commands are the group's own
        // operations, nothing is sent.
        if (command == Named::Play && call.argc >= 4)
            playFromGroup(argument);
        else if (command == Named::Publish)
            publishToGroup(argument);
        else if (command == Named::Pause)
            engine_.pause(argument.isBoolean() ? (player_->raz1()->toBoolean(argument) ? 1 : 0) : -1);
        return true;
    case PeerKind::Publisher:
        if (command == Named::Publish)
            publishToPeers(argument);
        else if (command == Named::Play)
            postStatus("NetStream.Play.Failed", "error", std::string(), std::string(), -1);
        return true;
    case PeerKind::Subscriber:
    case PeerKind::Player:
        // A stream of one peer cannot publish; a player's other commands
        // go to its publisher as a server's stream's go to the server.
        if (command == Named::Publish) {
            postStatus("NetStream.Publish.Failed", "error", std::string(), std::string(), -1);
            return true;
        }
        return peerKind_ == PeerKind::Subscriber;
    case PeerKind::None: break;
    }
    return false;
}

void Stream::closePeers() {
    if (peerKind_ == PeerKind::Publisher && publishing_)
        unpublishToPeers();
    else if (peerKind_ == PeerKind::Group && publishing_)
        publishToGroup(Raz1Value::fromBool(false));
    else if (peerKind_ == PeerKind::Player && channel_)
        postStatus("NetStream.Play.Stop", "status", std::string(), std::string(), -1);
}

void Stream::leavePeers() {
    NetConnectionTransport* t = transport();
    if (peerKind_ == PeerKind::Player && t && channel_) {
        // The publisher forgets the subscription.
        for (const char* name : {"closeStream", "deleteStream"}) {
            std::unique_ptr<MediaMessage> m =
                plainCommand(name, name[0] == 'd' ? StreamIdArgument::With : StreamIdArgument::Without);
            m->setStreamId(serverStreamId_);
            t->sendMessage(channel_, std::move(m));
        }
    }
    if (peerKind_ == PeerKind::Subscriber)
        subscriberClosed();
    subscribers_.clear();
    publishedName_.clear();
    if (t && channel_)
        t->closeChannel(channel_);
    channel_ = nullptr;
}

void Stream::peerChannelMessage(std::unique_ptr<MediaMessage> message) {
    if (peerKind_ == PeerKind::Group) {
        if (groupRebase_) {
            groupRebase_ = false;
            groupTimeBase_ = message->timestamp();
        }
        message->setTimestamp(message->timestamp() - groupTimeBase_);
    }
    // What the publisher sends plays as a server's stream would; the
    // subscriber's requests are commands.
    if (message->type() != kRtmpUserControl)
        serverStreamMessage(std::move(message));
}

void Stream::groupStreamReset() {
    groupRebase_ = true;
    postStatus("NetStream.MulticastStream.Reset", "status", std::string(), std::string(), -1);
}

// ---- a group's streams ----

void Stream::playFromGroup(Raz1Value name) {
    NetConnectionTransport* t = transport();
    if (name.isBoolean()) {
        // play(false): the group's stream stops.
        if (t && channel_)
            t->groupPlay(channel_, std::string());
        return;
    }
    OwnedCString text(name.isString() ? player_->raz1()->toCString(name) : nullptr);
    std::string wanted = text ? text.get() : "";
    if (wanted.empty() || !t || !channel_ || !t->groupPlay(channel_, wanted)) {
        postStatus("NetStream.Play.Failed", "error", std::string(), std::string(), -1);
        return;
    }
    // A stream that published plays now.
    if (sender_)
        sender_->stop();
    publishing_ = false;
    engine_.playServer();
    groupRebase_ = true;
    postStatus("NetStream.Play.Reset", "status", "Playing and resetting " + wanted, std::string(), -1);
    postStatus("NetStream.Play.Start", "status", "Started playing " + wanted, std::string(), -1);
}

void Stream::publishToGroup(Raz1Value name) {
    NetConnectionTransport* t = transport();
    if (!name.isString()) {
        // publish(false) (or no name) ends the publishing.
        if (!publishing_)
            return;
        if (t && channel_)
            t->groupUnpublish(channel_);
        if (sender_)
            sender_->serverStatus("NetStream.Unpublish.Success");
        std::string was = publishedName_;
        publishing_ = false;
        publishedName_.clear();
        postStatus("NetStream.Unpublish.Success", "status", was + " is now unpublished.", std::string(), -1);
        return;
    }
    OwnedCString text(player_->raz1()->toCString(name));
    std::string wanted = text ? text.get() : "";
    if (wanted.empty() || !t || !channel_ || !t->groupPublish(channel_, wanted)) {
        // No group, or one that does not let this member publish.
        publishing_ = false;
        postStatus("NetStream.Publish.BadName", "error", std::string(), std::string(), -1);
        return;
    }
    publishedName_ = wanted;
    publishing_ = true;
    // The camera and microphone attached (now or later) send from here on.
    mediaSender().serverStatus("NetStream.Publish.Start");
    postStatus("NetStream.Publish.Start", "status", wanted + " is now published.", std::string(), -1);
}

// ---- publishing to peers ----

std::vector<Stream*> Stream::peerPublishers() const {
    std::vector<Stream*> found;
    if (!connection_)
        return found;
    std::lock_guard<std::mutex> guard(registryLock());
    for (Stream* s : registry())
        if (s->peerKind_ == PeerKind::Publisher && s->connection_ == connection_)
            found.push_back(s);
    return found;
}

void Stream::publishToPeers(Raz1Value name) {
    if (name.isNullOrUndefined() || (name.isBoolean() && !player_->raz1()->toBoolean(name))) {
        // publish(false) (or no name) ends the publishing.
        if (publishing_)
            unpublishToPeers();
        return;
    }
    OwnedCString text(name.isString() ? player_->raz1()->toCString(name) : nullptr);
    std::string given = text ? text.get() : "";
    if (given.empty()) {
        postStatus("NetStream.Publish.BadName", "error", std::string(), std::string(), -1);
        return;
    }
    std::string slashed = given[0] == '/' ? given : "/" + given;
    // One publisher of a name per connection: an earlier one of this name
    // unpublishes and closes.
    for (Stream* p : peerPublishers())
        if (p != this && p->publishing_ && p->publishedName_ == slashed)
            p->close();
    if (publishing_)
        unpublishToPeers();
    publishedName_ = slashed;
    publishing_ = true;
    publishStartMs_ = uint32_t(int64_t(player_->platform().currentTimeMs()));
    // The devices' messages count from now and go to the subscribers.
    mediaSender().serverStatus("NetStream.Publish.Start");
    // The subscribers that asked for the name before it was published.
    std::vector<Stream*> asked;
    {
        std::lock_guard<std::mutex> guard(registryLock());
        for (Stream* s : registry())
            if (s->peerKind_ == PeerKind::Subscriber && s->connection_ == connection_ && s->channel_ &&
                s->requestedName_ == slashed)
                asked.push_back(s);
    }
    for (Stream* s : asked) {
        bool playing = false;
        for (Stream* p : peerPublishers())
            playing = playing || std::find(p->subscribers_.begin(), p->subscribers_.end(), s) != p->subscribers_.end();
        if (playing)
            continue;
        if (!askPeerConnect(s)) {
            s->sendPeerStatus("error", "NetStream.Play.Failed", std::string());
            continue;
        }
        subscribers_.push_back(s);
        s->subscription_.timeBase = 0;
        s->sendStreamBegin();
        s->sendPeerStatus("status", "NetStream.Play.PublishNotify", shownName(slashed) + " is now published.");
    }
    postStatus("NetStream.Publish.Start", "status", shownName(slashed) + " is now published.", std::string(), -1);
}

void Stream::unpublishToPeers() {
    std::string description = shownName(publishedName_) + " is now unpublished.";
    // The subscribers wait again (a publish of their name finds them).
    std::vector<Stream*> subscribers;
    subscribers.swap(subscribers_);
    for (Stream* s : subscribers)
        s->sendPeerStatus("status", "NetStream.Play.UnpublishNotify", description);
    publishing_ = false;
    publishedName_.clear();
    if (sender_)
        sender_->serverStatus("NetStream.Unpublish.Success");
    postStatus("NetStream.Unpublish.Success", "status", description, std::string(), -1);
}

bool Stream::askPeerConnect(Stream* subscriber) {
    SecurityContextScope scope(player_, context());
    Raz1Value self = Raz1Value::fromObject(object_);
    Raz1Value argument = Raz1Value::fromObject(subscriber->object_), answer;
    bool asked = player_->raz1()->callMethodByName(self.object(), player_->raz1()->newString("onPeerConnect"), 1,
                                                   &argument, &answer);
    return !asked || !(answer.isBoolean() && !player_->raz1()->toBoolean(answer));
}

bool Stream::peerSubscriberArrived(NetTransportChannel* channel, uint32_t streamId, const std::string& peerId) {
    if (peerKind_ != PeerKind::Publisher || !connection_)
        return false;
    SecurityContextScope scope(player_, context());
    uint32_t limit = kDefaultMaxPeerConnections;
    Raz1Value max;
    if (player_->raz1()->getMemberByName(connection_, "maxPeerConnections", &max, 0, nullptr) && max.isNumber())
        limit = uint32_t(std::max(0.0, std::min(player_->raz1()->toNumber(max), 4294967295.0)));
    uint32_t accepted = 0;
    {
        std::lock_guard<std::mutex> guard(registryLock());
        for (Stream* s : registry())
            accepted += s->peerKind_ == PeerKind::Subscriber && s->connection_ == connection_ && s->channel_;
    }
    if (accepted >= limit)
        return false;
    // The subscriber's stream is of its maker's class.
    Raz1Object* o = player_->raz1()->newObject();
    if (!o)
        return false;
    if (Raz1Object* proto = object_->getProto())
        o->setProto(Raz1Value::fromObject(proto), 0);
    Stream* s = makeStream(player_, o);
    if (!watchLegacyConnection(connection_, s))
        return false;
    s->connection_ = connection_;
    s->peerKind_ = PeerKind::Subscriber;
    s->channel_ = channel;
    s->serverStreamId_ = streamId;
    s->peerId_ = peerId;
    madeSubscribers_.push_back(s);
    keepSubscribers();
    return true;
}

void Stream::keepSubscribers() {
    if (!made_)
        made_ = std::make_unique<SubscribersRoot>(player_->collector());
    Raz1Object* list = player_->raz1()->newArray();
    if (!list)
        return;
    for (Stream* s : madeSubscribers_)
        list->push(Raz1Value::fromObject(s->object_), 0);
    made_->list = Raz1Value::fromObject(list);
}

// ---- a subscriber's stream on the publisher's side ----

void Stream::subscriberCommand(const std::string& name, int32_t count, const Raz1Value* values) {
    auto is = [&](const char* wanted) { return strcasecmp(name.c_str(), wanted) == 0; };
    Raz1Value flag = count > 3 ? values[3] : Raz1Value::undefined();
    if (is("play")) {
        subscriberPlay(count, values);
    } else if (is("closeStream")) {
        subscriberClosed();
    } else if (is("receiveAudio") || is("receiveVideo")) {
        // Only a boolean counts (a frame rate leaves the choice).
        if (flag.isBoolean())
            (is("receiveAudio") ? subscription_.receiveAudio : subscription_.receiveVideo) =
                player_->raz1()->toBoolean(flag);
    } else if (is("pause") || is("pauseRaw")) {
        subscriberPause(flag);
    }
}

void Stream::subscriberPlay(int32_t count, const Raz1Value* values) {
    // [play, id, null, name, start, length, reset]: only live play from
    // now (start -1 or -2, length -1).
    auto number = [&](int32_t i) {
        return i < count && values[i].isNumber() ? player_->raz1()->toNumber(values[i]) : std::nan("");
    };
    if (!isLivePlayRequest(count, number(4), number(5))) {
        sendPeerStatus("error", "NetConnection.Call.BadValue", std::string());
        return;
    }
    Raz1Value name = values[3];
    OwnedCString text(name.isString() ? player_->raz1()->toCString(name) : nullptr);
    if ((name.isBoolean() && !player_->raz1()->toBoolean(name)) || (text && !*text.get())) {
        subscriberStop();
        return;
    }
    if (!text)
        return;
    std::string wanted = text.get();
    if (wanted[0] != '/')
        wanted = "/" + wanted;
    // Kept: a publish of the name later finds the subscriber.
    requestedName_ = wanted;
    std::string shown = shownName(wanted);
    for (Stream* p : peerPublishers()) {
        if (!p->publishing_ || p->publishedName_ != wanted)
            continue;
        if (!p->askPeerConnect(this)) {
            sendPeerStatus("error", "NetStream.Play.Failed", std::string());
            continue;
        }
        subscriberClosed();
        requestedName_ = wanted;
        p->subscribers_.push_back(this);
        // What the subscriber is sent counts from where the publisher's
        // stream stands now.
        uint32_t now = uint32_t(int64_t(player_->platform().currentTimeMs()));
        subscription_.timeBase = now > p->publishStartMs_ ? now - p->publishStartMs_ : 0;
        sendStreamBegin();
        // Then the resets and the start, to both ends.
        sendPeerStatus("status", "NetStream.Play.Reset", "Playing and resetting " + shown);
        p->postStatus("NetStream.Play.Reset", "status", "Playing and resetting " + shown, std::string(), -1);
        sendPeerStatus("status", "NetStream.Play.Start", "Started playing " + shown);
        p->postStatus("NetStream.Play.Start", "status", "Started playing " + shown, std::string(), -1);
        return;
    }
}

void Stream::subscriberStop() {
    requestedName_.clear();
    for (Stream* p : peerPublishers()) {
        auto at = std::find(p->subscribers_.begin(), p->subscribers_.end(), this);
        if (at == p->subscribers_.end())
            continue;
        p->subscribers_.erase(at);
        std::string description = "Stopped playing " + shownName(p->publishedName_);
        postStatus("NetStream.Play.Stop", "status", description, std::string(), -1);
        p->postStatus("NetStream.Play.Stop", "status", description, std::string(), -1);
        return;
    }
}

void Stream::subscriberClosed() {
    // No legacy value is made here: the object's collection runs it too.
    requestedName_.clear();
    std::lock_guard<std::mutex> guard(registryLock());
    for (Stream* p : registry())
        if (p->peerKind_ == PeerKind::Publisher)
            p->subscribers_.erase(std::remove(p->subscribers_.begin(), p->subscribers_.end(), this),
                                  p->subscribers_.end());
}

void Stream::subscriberPause(Raz1Value flag) {
    using Flag = PeerSubscription::PauseFlag;
    Flag f = flag.isUndefined() ? Flag::Toggle
             : flag.isBoolean() ? (player_->raz1()->toBoolean(flag) ? Flag::Pause : Flag::Resume)
                                : Flag::Other;
    for (const PeerNotice& notice : subscription_.pause(f, shownName(requestedName_)))
        sendPeerStatus("status", notice.code, notice.description);
}

void Stream::sendPeerStatus(const char* level, const char* code, const std::string& description) {
    NetConnectionTransport* t = transport();
    if (!t || !channel_)
        return;
    SecurityContextScope scope(player_, context());
    Raz1Object* info =
        newLegacyStatusInfo(player_, code, level, description.empty() ? nullptr : description.c_str());
    if (!info)
        return;
    Raz1Value value = Raz1Value::fromObject(info);
    std::unique_ptr<MediaMessage> m =
        legacyCommandMessage(player_, player_->raz1()->newString("onStatus"), 0, 1, &value);
    if (!m)
        return;
    m->setStreamId(serverStreamId_);
    t->sendMessage(channel_, std::move(m));
}

void Stream::sendStreamBegin() {
    NetConnectionTransport* t = transport();
    if (!t || !channel_)
        return;
    // The sample access message first (this publisher grants nothing),
    // then the user control event that starts the subscriber's stream.
    Raz1Value grants[3] = {player_->raz1()->newString("|RtmpSampleAccess"), Raz1Value::fromBool(false),
                           Raz1Value::fromBool(false)};
    if (std::unique_ptr<MediaMessage> access = legacyDataMessage(player_, 3, grants)) {
        access->setStreamId(serverStreamId_);
        access->setTimestamp(t->timestampBase());
        t->sendMessage(channel_, std::move(access));
    }
    t->sendMessage(channel_, streamBeginMessage(serverStreamId_));
}

void Stream::sendToSubscriber(const MediaMessage& message) {
    NetConnectionTransport* t = transport();
    if (!t || !channel_)
        return;
    if (std::unique_ptr<MediaMessage> copy = subscription_.copyOf(message, serverStreamId_, *t, channel_))
        t->sendMessage(channel_, std::move(copy));
}

}  // namespace legacy_net_stream
}  // namespace tuvo
