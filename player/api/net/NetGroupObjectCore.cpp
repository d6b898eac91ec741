/*
 * Ties one script group to the connection's RTMFP group service. Joining yields a service pointer
 * and a nonzero handle; the two are set together, cleared together, and every later call needs
 * both. Commands travel outward: script values become text, indexes or AMF0 bytes, go to the
 * service under the handle, and its answer is turned back into a script value. Events travel
 * inward: the join's outcome goes to the connection, while other news becomes a plain info object
 * dispatched on the group. A zero handle means no group, so commands then give a neutral answer
 * and events are dropped.
 */
#include "player/api/net/NetGroupObjectCore.h"

#include <algorithm>
#include <cmath>

#include "player/api/net/NetConnectionObject.h"
#include "player/api/net/NetGroupObject.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/amf0/RazAMF0Reader.h"
#include "player/net/amf0/RazAMF0Writer.h"
#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpCipher.h"
#include "player/net/transport/rtmfp/RtmfpGroupNames.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The command numbers of the class's native entry (NetGroup.as).
enum NetGroupCommandNumber : uint32_t {
    kGroupCommandClose = 0,
    kGroupCommandPost = 344,
    kGroupCommandSendToNearest = 345,
    kGroupCommandSendToNeighbor = 346,
    kGroupCommandGetReceiveMode = 347,
    kGroupCommandSetReceiveMode = 348,
    kGroupCommandGetEstimatedMemberCount = 349,
    kGroupCommandGetNeighborCount = 350,
    kGroupCommandGetLocalCoverageFrom = 353,
    kGroupCommandGetLocalCoverageTo = 354,
    kGroupCommandGetReplicationStrategy = 355,
    kGroupCommandSetReplicationStrategy = 356,
    kGroupCommandUpdateHave = 357,
    kGroupCommandUpdateWant = 358,
    kGroupCommandWriteRequested = 359,
    kGroupCommandDenyRequested = 360,
    kGroupCommandAddNeighbor = 361,
    kGroupCommandAddMemberHint = 362,
};

std::string groupText(ExecCore* core, ScriptValue v) { return utf8Text(core->valueToString(v)); }

// An object index (the script half refused what is out of range).
uint64_t objectIndexOf(ExecCore* core, ScriptValue v) { return groupObjectIndexOf(core->valueToNumber(v)); }

}  // namespace

// Null comes back only for a missing group or connection. A join refused at once still yields a
// core, one whose handle is 0.
std::unique_ptr<NetGroupObjectCore> NetGroupObjectCore::create(NetGroupObject* group, NetConnectionObject* connection,
                                                               const std::string* specifier) {
    if (!group || !connection)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<NetGroupObjectCore> core(new NetGroupObjectCore(group, connection));
    core->join(specifier);
    return core;
}

// Lists the group on the shared link before the join. The core holds the link by shared_ptr, so it
// stays valid after the connection has gone.
NetGroupObjectCore::NetGroupObjectCore(NetGroupObject* group, NetConnectionObject* connection)
    : NetGroupCore(&connection->core()), group_(group), link_(connection->link()) {
    link_->groups.push_back(group_);
}

// The service was given this core as its event sink, so the group is closed before the core
// disappears. The link's entry from the constructor is taken out last.
NetGroupObjectCore::~NetGroupObjectCore() {
    leave();
    link_->removeGroup(group_);
}

void NetGroupObjectCore::join(const std::string* specifier) {
    NetConnectionObject* nc = connection();
    // The outcome comes later, on the connection, as with every join: a
    // text that is no group specifier fails there too.
    service_ = nc ? nc->groupService() : nullptr;
    // A null specifier is joined as empty text. The handle is stored only once groupJoin returns,
    // so rtmfpGroupEvent ignores an event that arrives during the call.
    handle_ = service_ ? service_->groupJoin(specifier ? *specifier : std::string(), this) : 0;
    // Handle 0 is an immediate refusal. Dropping the service too makes a later leave() do nothing,
    // and the failure is reported here because no event will follow for a group without a handle.
    if (!handle_) {
        service_ = nullptr;
        if (nc)
            nc->postConnectionStatus("NetGroup.Connect.Failed", "error", group_);
    }
}

// May be called repeatedly: the first call closes the handle and clears both fields, so a second
// finds nothing to close.
void NetGroupObjectCore::leave() {
    if (service_ && handle_)
        service_->groupClose(handle_);
    service_ = nullptr;
    handle_ = 0;
}

void NetGroupObjectCore::closeGroup() {
    // Read before leave(), which zeroes the handle. A group that never joined or has already left
    // therefore posts no Closed status, and a second close stays silent.
    bool joined = handle_ != 0;
    leave();
    if (NetConnectionObject* nc = connection(); joined && nc)
        nc->postConnectionStatus("NetGroup.Connect.Closed", "status", group_);
}

// Clears the fields without groupClose, since the service went with the transport. Afterwards
// leave() calls nothing and closeGroup() posts nothing.
void NetGroupObjectCore::transportGone() {
    service_ = nullptr;
    handle_ = 0;
}

// The delivery mark lasts for this scope, so it covers the whole dispatch. The text arguments are
// null because code and level are already properties of info.
void NetGroupObjectCore::postStatus(ScriptObject* info) {
    StatusDelivery delivering(this);
    group_->dispatchNetStatus(nullptr, nullptr, nullptr, nullptr, info->toValue());
}

// Runs one numbered command. Without a joined group the sends answer "error", the counts 0, the
// neighbor and hint commands false, and the setters and updates undefined, so script gets a plain
// value instead of an exception.
ScriptValue NetGroupObjectCore::command(uint32_t command, int32_t argc, ScriptValue* args) {
    ExecCore* core = group_->playerCore();
    auto* top = static_cast<PlayerTopScope*>(group_->toplevel());
    auto text = [&](const char* t) { return stringToValue(core->newStringFromUTF8CString(t)); };
    // Taken before the service is looked up, so closing works whether or not the group is joined.
    if (command == kGroupCommandClose) {
        close();
        return kUndefinedValue;
    }
    RtmfpGroupService* s = service();
    // Each value gets its own writer and buffer. The bytes are copied out because the writer is
    // gone when the lambda returns.
    auto amf0 = [&](ScriptValue v) {
        RazAMF0Writer writer(top, 0, Amf0Arrays::Ecma);
        writer.writeScriptValue(v);
        AMF0OutputBuffer& b = writer.buffer();
        return RtmfpBytes(b.bytes(), b.bytes() + b.position());
    };
    // Tests the count first, so an optional argument that was not passed is never read.
    auto isText = [&](int32_t i) { return i < argc && isStringValue(args[i]); };
    switch (command) {
    case kGroupCommandPost: {
        if (argc < 1 || !s)
            return kNullValue;
        // Encoded once, so the id below is the hash of exactly the bytes posted. A receiving
        // member hashes the same bytes in rtmfpGroupEvent and gets the same id.
        RtmfpBytes message = amf0(args[0]);
        if (!s->groupPost(handle_, message))
            return kNullValue;
        return text(rtmfpHex(rtmfpSha256(message)).c_str());
    }
    case kGroupCommandSendToNearest: {
        if (argc < 2 || !isText(1))
            return text("error");
        std::string from = isText(2) ? groupText(core, args[2]) : std::string();
        std::string to = isText(3) ? groupText(core, args[3]) : std::string();
        // The address range needs both ends or neither: a from without a to gives false != true,
        // an error, while two empty texts pass and leave the range out.
        if (!s || from.empty() != to.empty())
            return text("error");
        return text(groupSendResultText(s->groupSendToNearest(handle_, amf0(args[0]), groupText(core, args[1]), from, to)));
    }
    case kGroupCommandSendToNeighbor: {
        int m = groupSendModeOf(isText(1) ? groupText(core, args[1]) : std::string());
        if (argc < 2 || m < 0 || !s)
            return text("error");
        return text(groupSendResultText(s->groupSendToNeighbor(handle_, amf0(args[0]), m)));
    }
    case kGroupCommandGetReceiveMode: {
        // A missing group is treated as mode -1, which answers null like any negative mode from
        // the service.
        int mode = s ? s->groupReceiveMode(handle_) : -1;
        return mode < 0 ? kNullValue : text(groupReceiveModeText(mode));
    }
    // A name that is no known mode maps to a negative number and is ignored, leaving the current
    // mode as it was.
    case kGroupCommandSetReceiveMode:
        if (s && isText(0))
            if (int mode = groupReceiveModeOf(groupText(core, args[0])); mode >= 0)
                s->setGroupReceiveMode(handle_, mode);
        return kUndefinedValue;
    case kGroupCommandGetEstimatedMemberCount:
        return core->doubleToValue(s ? s->groupEstimatedMemberCount(handle_) : 0);
    case kGroupCommandGetNeighborCount:
        return core->doubleToValue(s ? s->groupNeighborCount(handle_) : 0);
    case kGroupCommandGetLocalCoverageFrom:
    case kGroupCommandGetLocalCoverageTo:
        if (!s)
            return kNullValue;
        return text((command == kGroupCommandGetLocalCoverageFrom ? s->groupLocalCoverageFrom(handle_)
                                                                  : s->groupLocalCoverageTo(handle_))
                        .c_str());
    case kGroupCommandGetReplicationStrategy: {
        return text(groupReplicationStrategyText(s ? s->groupReplicationStrategy(handle_) : -1));
    }
    case kGroupCommandSetReplicationStrategy:
        if (s && isText(0))
            if (int strategy = groupReplicationStrategyOf(groupText(core, args[0])); strategy >= 0)
                s->setGroupReplicationStrategy(handle_, strategy);
        return kUndefinedValue;
    // The arguments are a Boolean flag, then the first and last object index. A call with fewer
    // arguments or a first one that is not Boolean changes nothing.
    case kGroupCommandUpdateHave:
    case kGroupCommandUpdateWant:
        if (s && argc >= 3 && isBooleanValue(args[0])) {
            uint64_t first = objectIndexOf(core, args[1]), last = objectIndexOf(core, args[2]);
            if (command == kGroupCommandUpdateHave)
                s->groupUpdateHaveObjects(handle_, first, last, args[0] == kTrueValue);
            else
                s->groupUpdateWantObjects(handle_, first, last, args[0] == kTrueValue);
        }
        return kUndefinedValue;
    case kGroupCommandWriteRequested:
        if (s && argc >= 2 && isNumberValue(args[0]))
            s->groupWriteRequestedObject(handle_, int32_t(core->valueToNumber(args[0])), amf0(args[1]));
        return kUndefinedValue;
    case kGroupCommandDenyRequested:
        if (s && argc >= 1 && isNumberValue(args[0]))
            s->groupDenyRequestedObject(handle_, int32_t(core->valueToNumber(args[0])));
        return kUndefinedValue;
    case kGroupCommandAddNeighbor:
    case kGroupCommandAddMemberHint:
        if (!s || !isText(0))
            return boolToValue(false);
        return boolToValue(command == kGroupCommandAddMemberHint ? s->groupAddMemberHint(handle_, groupText(core, args[0]))
                                                                 : s->groupAddNeighbor(handle_, groupText(core, args[0])));
    // Numbers without a case, such as 351 and 352, answer undefined.
    default:
        return kUndefinedValue;
    }
}

// The bytes come from another member, so they may not decode. A reader error or a script exception
// becomes undefined, and the event is still delivered with that value.
ScriptValue NetGroupObjectCore::decodeAmf0(const RtmfpBytes& bytes) {
    auto* top = static_cast<PlayerTopScope*>(group_->toplevel());
    auto* core = group_->playerCore();
    PlayerVMCore::ScriptRunScope run(core);
    // The frame is set up before the try so that beginCatch can use it when a script exception
    // arrives.
    CatchFrame frame(core);
    try {
        RazAMF0Reader reader(top, bytes.data(), bytes.size());
        ScriptValue value = reader.readScriptValue();
        return reader.buffer().error() ? kUndefinedValue : value;
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return kUndefinedValue;
    }
}

void NetGroupObjectCore::rtmfpGroupEvent(const RtmfpGroupEvent& event) {
    auto* top = static_cast<PlayerTopScope*>(group_->toplevel());
    NetConnectionObject* nc = connection();
    // Drops news that arrives after the group was left or its transport went.
    if (!top || !handle_)
        return;
    if (event.kind == RtmfpGroupEvent::kConnectSuccess || event.kind == RtmfpGroupEvent::kConnectFailed) {
        bool ok = event.kind == RtmfpGroupEvent::kConnectSuccess;
        // Clears the handle before the failure is posted, so service() is already null when the
        // status goes out.
        if (!ok)
            leave();
        if (nc)
            nc->postConnectionStatus(ok ? "NetGroup.Connect.Success" : "NetGroup.Connect.Failed",
                                     ok ? "status" : "error", group_);
        return;
    }
    // The group's own news never overtakes what its connection reports of
    // it (its join comes first).
    if (nc)
        nc->handleConnectResult();
    // Handling the connection's result above can end this group, so the handle is checked a second
    // time.
    if (!handle_)
        return;
    PlayerVMCore* core = group_->playerCore();
    ScriptObject* info = static_cast<ObjectClass*>(top->objectClass())->createPlainObject();
    auto put = [&](const char* key, ScriptValue value) {
        top->setPublicProperty(info->toValue(), core->internStringLatin1(key), value);
    };
    auto text = [&](const std::string& t) { return stringToValue(core->newStringFromUTF8CString(t.c_str())); };
    auto number = [&](double v) { return core->doubleToValue(v); };
    // An event kind without a status code is not reported to script.
    const char* code = groupEventCode(event.kind);
    if (!code)
        return;
    switch (event.kind) {
    case RtmfpGroupEvent::kNeighborConnect:
    case RtmfpGroupEvent::kNeighborDisconnect:
        put("neighbor", text(event.neighbor));
        put("peerID", text(event.peerId));
        break;
    case RtmfpGroupEvent::kPosting:
        put("message", decodeAmf0(event.bytes));
        put("messageID", text(rtmfpHex(rtmfpSha256(event.bytes))));
        break;
    case RtmfpGroupEvent::kSendTo:
        put("message", decodeAmf0(event.bytes));
        put("from", text(event.neighbor));
        put("fromLocal", boolToValue(event.fromLocal));
        break;
    case RtmfpGroupEvent::kFetchSendNotify:
    case RtmfpGroupEvent::kFetchFailed:
        // Script numbers are doubles, so an index is exact only up to 2^53.
        put("index", number(double(event.index)));
        break;
    case RtmfpGroupEvent::kRequest:
        put("index", number(double(event.index)));
        put("requestID", number(event.requestId));
        break;
    case RtmfpGroupEvent::kFetchResult:
        put("index", number(double(event.index)));
        put("object", decodeAmf0(event.bytes));
        break;
    case RtmfpGroupEvent::kStreamPublishNotify:
    case RtmfpGroupEvent::kStreamUnpublishNotify:
        put("name", text(event.name));
        break;
    default:
        break;
    }
    // Shared by all kinds that reach here; a kind without a case above carries just these two
    // properties.
    put("code", text(code));
    put("level", text("status"));
    postStatus(info);
}

}  // namespace tuvo
