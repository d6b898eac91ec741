// NetStreams over a peer group: new NetStream(nc, groupspec) joins the
// group of the specifier ("G:" text) through the connection's transport.
// Its publish names a multicast stream of the group, which its send (data
// messages) feeds; its play takes the messages of a stream of that name
// from whichever member publishes it, as a server's stream would play.
// The multicast settings and NetStreamMulticastInfo read and change the
// group's stream.
#include "PlayerClassNumbers.h"
#include "player/api/net/NetConnectionObject.h"
#include "player/api/net/NetStreamObject.h"
#include "player/api/net/StreamMediaSender.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/transport/NetConnectionTransport.h"
#include "player/net/transport/rtmfp/RtmfpGroupService.h"
#include "player/net/transport/rtmp/RtmpProtocol.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// A group stream's own stream id on its channel: it has no server to give
// it one.
constexpr uint32_t kGroupStreamId = 1;

// Checks the prefix only: "g:abc" passes, "G" is too short. The size test comes first so that
// text[1] exists.
bool isGroupSpecifier(const std::string& text) {
    return text.size() >= 2 && (text[0] == 'G' || text[0] == 'g') && text[1] == ':';
}

}  // namespace

// Null when the connection has no connected transport, or when the transport opens no channel.
// Callers must take a null channel as a stream without a group.
NetTransportChannel* NetConnectionObject::openGroupChannel(const std::string& specifier) {
    NetConnectionTransport* transport = connectedTransport();
    return transport ? transport->openGroupChannel(specifier) : nullptr;
}

// Finds the stream by its channel and tells the first match. Returning right after the call means
// the stream list is not walked any further once the status has been posted.
void NetConnectionObject::rtmpGroupStreamReset(NetTransportChannel* channel) {
    for (NetStreamObject* s : link_->streams)
        if (s->groupStream() && s->channel() == channel) {
            s->groupStreamReset();
            return;
        }
}

// False means the text is no group specifier and the stream is unchanged. True says only that it
// was one: channel_ may still be null, which every later group operation checks.
bool NetStreamObject::bindGroup(NetConnectionObject* c, const std::string& specifier) {
    if (!isGroupSpecifier(specifier))
        return false;
    peerKind_ = PeerKind::Group;
    serverStreamId_ = kGroupStreamId;
    // Without a transport that has groups the stream stays unbound: its
    // publish and play fail.
    channel_ = c->openGroupChannel(specifier);
    return true;
}

// A string starts publishing under that name and any other value stops it. The transport is
// fetched anew on each call, since the connection may have gone since the stream was bound.
void NetStreamObject::publishToGroup(ScriptValue name) {
    NetConnectionObject* c = serverConnection();
    NetConnectionTransport* transport = c ? c->connectedTransport() : nullptr;
    if (!isStringValue(name)) {
        // publish(null) (or no name) ends the publishing.
        if (publishing_ && transport && channel_)
            transport->groupUnpublish(channel_);
        // A stream that has no sender has nothing to stop, so none is asked for here.
        if (sender_)
            sender_->serverStatus("NetStream.Unpublish.Success");
        // Cleared even when the transport has gone and could not be told, so the stream does not
        // go on counting as published.
        publishing_ = false;
        publishedName_.clear();
        return;
    }
    std::string text = utf8Text(playerCore()->valueToString(name));
    // The tests run left to right, so groupPublish, the one that acts, is reached only with a
    // transport, a channel and a name that is not empty.
    if (!transport || !channel_ || text.empty() || !transport->groupPublish(channel_, text)) {
        // No group, or one that does not let this member publish.
        publishing_ = false;
        postStatus("NetStream.Publish.BadName", "error", text, "");
        return;
    }
    // The name and flag are set before the sender and the status run, so whatever those set off
    // finds the stream already publishing.
    publishedName_ = text;
    publishing_ = true;
    // The camera and microphone attached (now or later) send from here on.
    mediaSender().serverStatus("NetStream.Publish.Start");
    postStatus("NetStream.Publish.Start", "status", text + " is now published.", "");
}

// Asks the transport for the named stream, then reports the start itself, because a group has no
// server to send these statuses.
void NetStreamObject::playFromGroup(ExecCore* core, ScriptValue name) {
    NetConnectionObject* c = serverConnection();
    NetConnectionTransport* transport = c ? c->connectedTransport() : nullptr;
    std::string text = isStringValue(name) ? utf8Text(core->valueToString(name)) : std::string();
    publishing_ = false;
    // A name that is not a string becomes empty text and is still passed to groupPlay. A refusal
    // fails like a missing channel does.
    if (!transport || !channel_ || !transport->groupPlay(channel_, text)) {
        postStatus("NetStream.Play.Failed", "error", text, "");
        return;
    }
    // Empty text names no stream, so nothing starts and no status is posted.
    if (text.empty())
        return;
    core_->playServer();
    resourceName_ = text;
    // Reset comes before Start. For "news" the descriptions are "Playing and resetting news", then
    // "Started playing news".
    postStatus("NetStream.Play.Reset", "status", "Playing and resetting " + text, "");
    postStatus("NetStream.Play.Start", "status", "Started playing " + text, "");
}

// The rebase mark is set before the status goes out, so code run by the status finds it set.
void NetStreamObject::groupStreamReset() {
    groupRebase_ = true;
    postStatus("NetStream.MulticastStream.Reset", "status", "", "");
}

// Null for a stream that is not a group's, has lost its connection or channel, or whose transport
// has no figures to give.
ScriptValue NetStreamObject::multicastInfo(MethodEnv* env) {
    NetConnectionObject* c = serverConnection();
    NetConnectionTransport* transport = c ? c->connectedTransport() : nullptr;
    double figures[RtmfpGroupService::kMulticastInfoFigures] = {};
    if (!groupStream() || !transport || !channel_ || !transport->groupMulticastInfo(channel_, figures))
        return kNullValue;
    PlayerVMCore* core = playerCore();
    // Slot 0 is the receiver, undefined here because construct makes the object. The figures
    // follow from slot 1 in the service's order and are matched to the constructor's parameters by
    // position. The count passed leaves out slot 0: three figures would take four slots and a
    // count of 3.
    ScriptValue argv[RtmfpGroupService::kMulticastInfoFigures + 1];
    argv[0] = kUndefinedValue;
    for (size_t i = 0; i < RtmfpGroupService::kMulticastInfoFigures; ++i)
        argv[i + 1] = core->doubleToValue(figures[i]);
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    return scope->playerClass(kPlayerNetStreamMulticastInfo)
        ->construct(int32_t(RtmfpGroupService::kMulticastInfoFigures), argv);
}

// Reads 0, not an error, when the stream has no group, transport or channel.
double NetStreamObject::multicastSetting(int index) {
    NetConnectionObject* c = serverConnection();
    NetConnectionTransport* transport = c ? c->connectedTransport() : nullptr;
    return groupStream() && transport && channel_ ? transport->groupSetting(channel_, index) : 0;
}

// The value is kept by the transport, not by the stream, so without a transport or channel it is
// dropped.
void NetStreamObject::setMulticastSetting(int index, double value) {
    NetConnectionObject* c = serverConnection();
    NetConnectionTransport* transport = c ? c->connectedTransport() : nullptr;
    if (groupStream() && transport && channel_)
        transport->setGroupSetting(channel_, index, value);
}

// ---- natives ----

namespace {

// The checks raise script errors through env, so a caller gets the stream back only if both pass.
// When both would fail, the connection's error is the one script sees.
NetStreamObject* connectedStream(MethodEnv* env, ScriptValue* argv) {
    auto* s = static_cast<NetStreamObject*>(valuePointer(argv[0]));
    s->needConnected(env);
    s->needStream(env);
    return s;
}

ScriptValue setting(MethodEnv* env, ScriptValue* argv, int index) {
    return env->core()->doubleToValue(connectedStream(env, argv)->multicastSetting(index));
}

ScriptValue setSetting(MethodEnv* env, int32_t argc, ScriptValue* argv, int index) {
    // Converted before the stream is checked, because converting an object can run script code
    // that changes the stream's state. A missing argument counts as 0.
    double value = argc > 0 ? env->core()->valueToNumber(argv[1]) : 0;
    connectedStream(env, argv)->setMulticastSetting(index, value);
    return kUndefinedValue;
}

}  // namespace

ScriptValue native_NetStream_get_multicastInfo(MethodEnv* env, int32_t, ScriptValue* argv) {
    NetStreamObject* s = static_cast<NetStreamObject*>(valuePointer(argv[0]));
    // The connection is not required here, unlike for the settings below: without one,
    // multicastInfo answers null.
    s->needStream(env);
    return s->multicastInfo(env);
}

// Each getter and setter pair below differs from the others only in its index, and both halves
// must use the same one.
ScriptValue native_NetStream_get_multicastPushNeighborLimit(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setting(env, argv, RtmfpGroupService::kPushNeighborLimit);
}

ScriptValue native_NetStream_set_multicastPushNeighborLimit(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return setSetting(env, argc, argv, RtmfpGroupService::kPushNeighborLimit);
}

ScriptValue native_NetStream_get_multicastWindowDuration(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setting(env, argv, RtmfpGroupService::kWindowDuration);
}

ScriptValue native_NetStream_set_multicastWindowDuration(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return setSetting(env, argc, argv, RtmfpGroupService::kWindowDuration);
}

ScriptValue native_NetStream_get_multicastRelayMarginDuration(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setting(env, argv, RtmfpGroupService::kRelayMargin);
}

ScriptValue native_NetStream_set_multicastRelayMarginDuration(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return setSetting(env, argc, argv, RtmfpGroupService::kRelayMargin);
}

ScriptValue native_NetStream_get_multicastAvailabilityUpdatePeriod(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setting(env, argv, RtmfpGroupService::kAvailabilityUpdatePeriod);
}

ScriptValue native_NetStream_set_multicastAvailabilityUpdatePeriod(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return setSetting(env, argc, argv, RtmfpGroupService::kAvailabilityUpdatePeriod);
}

ScriptValue native_NetStream_get_multicastFetchPeriod(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setting(env, argv, RtmfpGroupService::kFetchPeriod);
}

ScriptValue native_NetStream_set_multicastFetchPeriod(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return setSetting(env, argc, argv, RtmfpGroupService::kFetchPeriod);
}

ScriptValue native_NetStream_get_multicastAvailabilitySendToAll(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Settings are stored as numbers, so this Boolean one is read as "not 0" and written as 1 or
    // 0.
    return boolToValue(connectedStream(env, argv)->multicastSetting(RtmfpGroupService::kAvailabilitySendToAll) != 0);
}

ScriptValue native_NetStream_set_multicastAvailabilitySendToAll(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    // A missing argument counts as false. As in setSetting, the conversion comes before the
    // stream's checks.
    bool all = argc > 0 && env->core()->valueToBoolean(argv[1]);
    connectedStream(env, argv)->setMulticastSetting(RtmfpGroupService::kAvailabilitySendToAll, all ? 1 : 0);
    return kUndefinedValue;
}

}  // namespace tuvo
