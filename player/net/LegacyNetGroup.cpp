// The legacy NetGroup's natives (class 2108): the group joined through the
// group service of a legacy NetConnection connected over RTMFP, as the
// script class joins it. 203 joins (argument 0 the new group object, 1 the
// connection, 2 the group specifier); on the group object, 0 closes, 344
// posts a message (answering its id: the SHA-256 of its AMF0 bytes, 64 hex
// digits, or null), 345 sendToNearest, 346 sendToNeighbor, 347 and 348
// the receive mode, 349 the estimated member count, 350 the neighbor
// count, 353 and 354 the local coverage, 355 and 356 the replication
// strategy, 357 and 358 the have and want objects, 359 and 360 answer a
// request, 361 and 362 add a neighbor or a member hint.
//
// The join's outcome ("NetGroup.Connect.Success", ".Failed") and the close
// ("NetGroup.Connect.Closed") go to the connection's onStatus with the
// group as info.group; every later event of the group to the group's own
// onStatus (an error nobody hears there goes to System.onStatus).
//
// The group object owns its peer; the peer reaches its connection only
// while the connection tells it nothing went.
//
// A script NetGroup's legacy object is joined with the script group as the
// call's script caller (LegacyNetGroup.h): the object is bound to the
// script group, whose core the join makes, and its commands are the
// script group's.
#include "player/net/LegacyNetGroup.h"
#include "player/legacy/Raz1PlayerState.h"

#include <cstring>
#include <string>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/TargetScope.h"
#include "player/net/LegacyNetConnection.h"
#include "player/net/NetGroupCore.h"
#include "player/net/amf0/AMF0Serializer.h"
#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpCipher.h"
#include "player/net/transport/rtmfp/RtmfpGroupNames.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

// Named: the library is built in unity batches.
namespace legacy_net_group {

enum : uintptr_t {
    kClose = 0,
    kJoin = 203,
    kPost = 344,
    kSendToNearest = 345,
    kSendToNeighbor = 346,
    kGetReceiveMode = 347,
    kSetReceiveMode = 348,
    kGetEstimatedMemberCount = 349,
    kGetNeighborCount = 350,
    kGetLocalCoverageFrom = 353,
    kGetLocalCoverageTo = 354,
    kGetReplicationStrategy = 355,
    kSetReplicationStrategy = 356,
    kUpdateHave = 357,
    kUpdateWant = 358,
    kWriteRequested = 359,
    kDenyRequested = 360,
    kAddNeighbor = 361,
    kAddMemberHint = 362,
};

// The base group core's close: one asked for inside the group's own
// onStatus waits for the connection core's service pass.
class Group final : public Raz1NativePeer, public NetGroupCore, private RtmfpGroupSink,
                    private LegacyConnectionWatcher {
public:
    Group(CorePlayer* player, Raz1Object* object, Raz1Object* connection)
        : NetGroupCore(legacyConnectionCore(connection)), player_(player), object_(object), connection_(connection) {
        if (!watchLegacyConnection(connection_, this))
            connection_ = nullptr;
    }
    ~Group() override {
        leave();
        if (connection_)
            unwatchLegacyConnection(connection_, this);
    }

    // Joins the group of the specifier; a refusal is reported at once.
    void join(const std::string& specifier) {
        service_ = connection_ ? legacyConnectionGroups(player_, connection_) : nullptr;
        handle_ = service_ ? service_->groupJoin(specifier, this) : 0;
        if (!handle_) {
            service_ = nullptr;
            connectionStatus("NetGroup.Connect.Failed", "error");
        }
    }
    // A joined group leaves and its connection reports the close.
    void closeGroup() override {
        bool joined = handle_ != 0;
        leave();
        if (joined)
            connectionStatus("NetGroup.Connect.Closed", "status");
    }
    void command(Raz1NativeCall& call);

private:
    RtmfpGroupService* service() const { return handle_ ? service_ : nullptr; }
    void leave() {
        if (service_ && handle_)
            service_->groupClose(handle_);
        service_ = nullptr;
        handle_ = 0;
    }
    void connectionStatus(const char* code, const char* level) {
        if (connection_)
            dispatchLegacyConnectionStatus(player_, connection_, code, level, Raz1Value::fromObject(object_));
    }
    // A value as AMF0 bytes (empty when it could not be written).
    RtmfpBytes amf0(Raz1Value v) {
        AMF0Serializer writer(player_, Amf0Arrays::Ecma);
        writer.writeValue(v);
        if (writer.failed())
            return RtmfpBytes();
        AMF0OutputBuffer& b = writer.buffer();
        return RtmfpBytes(b.bytes(), b.bytes() + b.position());
    }
    Raz1Value decode(const RtmfpBytes& bytes) {
        AMF0Serializer reader(player_, bytes.data(), bytes.size(), Amf0Arrays::Ecma);
        Raz1Value v = reader.readValue();
        return reader.buffer().error() ? Raz1Value::undefined() : v;
    }

    void rtmfpGroupEvent(const RtmfpGroupEvent& event) override;
    void connectionTransportLost() override {
        service_ = nullptr;
        handle_ = 0;
    }
    void connectionGone() override {
        connectionTransportLost();
        connection_ = nullptr;
    }

    CorePlayer* player_;
    // The object owns the peer: it is alive while the peer is.
    Raz1Object* object_;
    Raz1Object* connection_;
    RtmfpGroupService* service_ = nullptr;
    uint32_t handle_ = 0;
};

void releaseGroup(Raz1Object* object, uintptr_t nativeData) { releaseNativePeer(object, nativeData); }

Group* groupOf(Raz1Object* o) {
    if (!o || o->nativeHandler() != releaseGroup || !o->nativeData())
        return nullptr;
    return static_cast<Group*>(reinterpret_cast<Raz1NativePeer*>(o->nativeData()));
}

void Group::rtmfpGroupEvent(const RtmfpGroupEvent& event) {
    if (!handle_)
        return;
    SecurityContextScope scope(
        player_, object_->securityContext() ? object_->securityContext() : player_->contentContexts().currentContext());
    TargetScope version(player_, nullptr, player_->runningSwfVersion());
    if (event.kind == RtmfpGroupEvent::kConnectSuccess || event.kind == RtmfpGroupEvent::kConnectFailed) {
        bool ok = event.kind == RtmfpGroupEvent::kConnectSuccess;
        if (!ok)
            leave();
        connectionStatus(ok ? "NetGroup.Connect.Success" : "NetGroup.Connect.Failed", ok ? "status" : "error");
        return;
    }
    const char* code = groupEventCode(event.kind);
    if (!code)
        return;
    // The object is held for the calls below.
    Raz1Value self = Raz1Value::fromObject(object_);
    Raz1Object* info = player_->raz1()->newObject();
    if (!info)
        return;
    auto text = [&](const char* name, const std::string& t) { info->setMemberString(name, t.c_str()); };
    auto number = [&](const char* name, double v) { info->setMemberByName(name, player_->raz1()->newNumber(v), 0); };
    info->setMemberString("code", code);
    info->setMemberString("level", "status");
    switch (event.kind) {
    case RtmfpGroupEvent::kNeighborConnect:
    case RtmfpGroupEvent::kNeighborDisconnect:
        text("neighbor", event.neighbor);
        text("peerID", event.peerId);
        break;
    case RtmfpGroupEvent::kPosting:
        info->setMemberByName("message", decode(event.bytes), 0);
        text("messageID", rtmfpHex(rtmfpSha256(event.bytes)));
        break;
    case RtmfpGroupEvent::kSendTo:
        info->setMemberByName("message", decode(event.bytes), 0);
        text("from", event.neighbor);
        info->setMemberByName("fromLocal", Raz1Value::fromBool(event.fromLocal), 0);
        break;
    case RtmfpGroupEvent::kFetchSendNotify:
    case RtmfpGroupEvent::kFetchFailed:
        number("index", double(event.index));
        break;
    case RtmfpGroupEvent::kRequest:
        number("index", double(event.index));
        number("requestID", event.requestId);
        break;
    case RtmfpGroupEvent::kFetchResult:
        number("index", double(event.index));
        info->setMemberByName("object", decode(event.bytes), 0);
        break;
    case RtmfpGroupEvent::kStreamPublishNotify:
    case RtmfpGroupEvent::kStreamUnpublishNotify:
        text("name", event.name);
        break;
    default:
        break;
    }
    StatusDelivery delivering(this);
    dispatchLegacyStatus(player_, self.object(), Raz1Value::fromObject(info));
}

void Group::command(Raz1NativeCall& call) {
    RtmfpGroupService* s = service();
    auto isText = [&](int32_t i) { return i < call.argc && call.args[i].isString(); };
    auto textOf = [&](int32_t i) {
        OwnedCString t(player_->raz1()->toCString(call.args[i]));
        return std::string(t ? t.get() : "");
    };
    auto answer = [&](const char* t) { call.result = player_->raz1()->newString(t); };
    switch (call.methodNumber) {
    case kClose: NetGroupCore::close(); break;
    case kPost: {
        call.result = Raz1Value::null();
        RtmfpBytes message = call.argc >= 1 && s ? amf0(call.args[0]) : RtmfpBytes();
        if (!message.empty() && s->groupPost(handle_, message))
            answer(rtmfpHex(rtmfpSha256(message)).c_str());
        break;
    }
    case kSendToNearest: {
        std::string from = isText(2) ? textOf(2) : std::string();
        std::string to = isText(3) ? textOf(3) : std::string();
        RtmfpBytes message = call.argc >= 1 ? amf0(call.args[0]) : RtmfpBytes();
        if (!s || !isText(1) || message.empty() || from.empty() != to.empty()) {
            answer("error");
            break;
        }
        answer(groupSendResultText(s->groupSendToNearest(handle_, message, textOf(1), from, to)));
        break;
    }
    case kSendToNeighbor: {
        int mode = groupSendModeOf(isText(1) ? textOf(1) : std::string());
        RtmfpBytes message = call.argc >= 1 ? amf0(call.args[0]) : RtmfpBytes();
        answer(!s || mode < 0 || message.empty() ? "error"
                                                 : groupSendResultText(s->groupSendToNeighbor(handle_, message, mode)));
        break;
    }
    case kGetReceiveMode: {
        int mode = s ? s->groupReceiveMode(handle_) : -1;
        call.result = mode < 0 ? Raz1Value::null() : player_->raz1()->newString(groupReceiveModeText(mode));
        break;
    }
    case kSetReceiveMode:
        if (s && isText(0))
            if (int mode = groupReceiveModeOf(textOf(0)); mode >= 0)
                s->setGroupReceiveMode(handle_, mode);
        break;
    case kGetEstimatedMemberCount:
        call.result = player_->raz1()->newNumber(s ? s->groupEstimatedMemberCount(handle_) : 0);
        break;
    case kGetNeighborCount: call.result = player_->raz1()->newNumber(s ? s->groupNeighborCount(handle_) : 0); break;
    case kGetLocalCoverageFrom:
    case kGetLocalCoverageTo:
        call.result = !s ? Raz1Value::null()
                         : player_->raz1()->newString((call.methodNumber == kGetLocalCoverageFrom
                                                           ? s->groupLocalCoverageFrom(handle_)
                                                           : s->groupLocalCoverageTo(handle_))
                                                          .c_str());
        break;
    case kGetReplicationStrategy: answer(groupReplicationStrategyText(s ? s->groupReplicationStrategy(handle_) : -1)); break;
    case kSetReplicationStrategy:
        if (s && isText(0))
            if (int strategy = groupReplicationStrategyOf(textOf(0)); strategy >= 0)
                s->setGroupReplicationStrategy(handle_, strategy);
        break;
    case kUpdateHave:
    case kUpdateWant:
        if (s && call.argc >= 3 && call.args[0].isBoolean()) {
            bool add = player_->raz1()->toBoolean(call.args[0]);
            uint64_t first = groupObjectIndexOf(player_->raz1()->toNumber(call.args[1]));
            uint64_t last = groupObjectIndexOf(player_->raz1()->toNumber(call.args[2]));
            if (call.methodNumber == kUpdateHave)
                s->groupUpdateHaveObjects(handle_, first, last, add);
            else
                s->groupUpdateWantObjects(handle_, first, last, add);
        }
        break;
    case kWriteRequested:
        if (s && call.argc >= 2 && call.args[0].isNumber())
            s->groupWriteRequestedObject(handle_, int32_t(player_->raz1()->toNumber(call.args[0])), amf0(call.args[1]));
        break;
    case kDenyRequested:
        if (s && call.argc >= 1 && call.args[0].isNumber())
            s->groupDenyRequestedObject(handle_, int32_t(player_->raz1()->toNumber(call.args[0])));
        break;
    case kAddNeighbor:
    case kAddMemberHint:
        call.result = Raz1Value::fromBool(s && isText(0) &&
                                          (call.methodNumber == kAddMemberHint ? s->groupAddMemberHint(handle_, textOf(0))
                                                                               : s->groupAddNeighbor(handle_, textOf(0))));
        break;
    default: break;
    }
}

}  // namespace legacy_net_group

void raz1DispatchNetGroup(Raz1NativeCall& call) {
    using namespace legacy_net_group;
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.isObject() ? call.thisValue.object() : nullptr;
    if (auto* script = static_cast<ScriptNetGroupPeer*>(boundScriptCaller(self, ScriptNetGroupPeer::kKind))) {
        script->groupCommand(call);
        return;
    }
    if (call.methodNumber == kJoin && call.scriptCaller) {
        // A script group's object, on its connection's legacy object.
        Raz1Value first = call.arg(0), connection = call.arg(1);
        if (call.scriptCaller->callerKind() == ScriptNetGroupPeer::kKind && first.isObject() &&
            connection.isObject() && connection.object()->kind() == kRaz1KindConnection &&
            bindScriptCaller(first.object(), call.scriptCaller))
            static_cast<ScriptNetGroupPeer*>(call.scriptCaller)->groupCommand(call);
        return;
    }
    if (call.methodNumber == kJoin) {
        Raz1Value first = call.arg(0), connection = call.arg(1), specifier = call.arg(2);
        Raz1Object* o = first.isObject() ? first.object() : nullptr;
        if (!o || !isPlainNativeReceiver(o) || !connection.isObject() ||
            !legacyConnectionGroups(player, connection.object()))
            return;
        auto* group = new Group(player, o, connection.object());
        o->setKind(kRaz1KindNetGroup);
        o->setNativeData(reinterpret_cast<uintptr_t>(static_cast<Raz1NativePeer*>(group)));
        o->setNativeHandler(releaseGroup);
        OwnedCString text(specifier.isString() ? player->raz1()->toCString(specifier) : nullptr);
        group->join(text ? text.get() : "");
        return;
    }
    Group* group = self ? groupOf(self) : nullptr;
    if (group)
        group->command(call);
}

}  // namespace tuvo
