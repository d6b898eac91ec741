#include "player/api/net/NetGroupObject.h"

#include <algorithm>
#include <cmath>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/net/NetConnectionObject.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/amf0/RazAMF0Reader.h"
#include "player/net/amf0/RazAMF0Writer.h"
#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmp/RtmfpGroupNames.h"
#include "player/net/rtmfp/RtmfpCipher.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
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

NetGroupObject* netGroupOf(ScriptValue* argv) { return static_cast<NetGroupObject*>(valuePointer(argv[0])); }

[[noreturn]] void raiseGroupError(MethodEnv* env, int32_t builtin, int32_t id, const char* argument = nullptr) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    PlayerVMCore* core = static_cast<PlayerVMCore*>(env->core());
    core->raisePlayerError(scope->builtinClass(builtin), id,
                           argument ? core->newStringFromUTF8CString(argument) : nullptr);
}

std::string groupText(ExecCore* core, ScriptValue v) { return utf8Text(core->valueToString(v)); }

// An object index (the script half refused what is out of range).
uint64_t objectIndexOf(ExecCore* core, ScriptValue v) { return groupObjectIndexOf(core->valueToNumber(v)); }

}  // namespace

void* NetGroupObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) NetGroupObject(it, c->prototype());
}

NetGroupObject::NetGroupObject(DispatchTable* vt, ScriptObject* proto) : NetBridgeObject(vt, proto), events_(this) { captureCreationStack(); }

NetGroupObject::~NetGroupObject() {
    if (legacyPeer_)
        legacyPeer_->group = nullptr;
    leave();
    if (link_)
        link_->removeGroup(this);
}

void NetGroupObject::bind(MethodEnv* env, ScriptValue connection, ScriptValue specifier) {
    // The script half refused a null or unconnected connection; one that is
    // connected but carries no groups (a local or RTMP one) is refused here.
    if (isNullOrUndefined(connection))
        raiseGroupError(env, kClassTypeError, 2007, "connection");
    auto* nc = static_cast<NetConnectionObject*>(valuePointer(connection));
    std::string text = isNullOrUndefined(specifier) ? std::string("null") : groupText(env->core(), specifier);
    if (!nc->isRtmfpConnected())
        raiseGroupError(env, kClassArgumentError, 2129, text.c_str());
    // The legacy object, bound to this group on the connection's.
    if (createLegacyObject("NetGroup", kLegacyClass, nullptr, 0)) {
        legacyPeer_ = std::make_shared<LegacyPeer>(this);
        Raz1Object* legacyConnection = nc->legacyObject();
        Raz1Value argv[3] = {Raz1Value::fromObject(legacyObject()),
                             legacyConnection ? Raz1Value::fromObject(legacyConnection) : Raz1Value::null(),
                             isStringValue(specifier) ? toLegacyValue(specifier) : Raz1Value::null()};
        queryConnection(playerCore()->player(), raz1DispatchNetGroup, legacyObject(), legacyPeer_.get(), 203, argv,
                        3);
    }
    RtmfpGroupService* service = nc->groupService();
    link_ = nc->link();
    link_->groups.push_back(this);
    bound_ = true;
    // The outcome comes later, on the connection, as with every join: a
    // text that is no group specifier fails there too.
    service_ = service;
    handle_ = service->groupJoin(isNullOrUndefined(specifier) ? std::string() : text, &events_);
    if (!handle_) {
        service_ = nullptr;
        nc->postConnectionStatus("NetGroup.Connect.Failed", "error", this);
    }
}

RtmfpGroupService* NetGroupObject::service() const { return handle_ ? service_ : nullptr; }

void NetGroupObject::leave() {
    if (service_ && handle_)
        service_->groupClose(handle_);
    service_ = nullptr;
    handle_ = 0;
}

void NetGroupObject::postClosedStatus() {
    bool joined = handle_ != 0;
    leave();
    if (joined && link_ && link_->connection)
        link_->connection->postConnectionStatus("NetGroup.Connect.Closed", "status", this);
}

void NetGroupObject::transportGone() {
    service_ = nullptr;
    handle_ = 0;
}

void NetGroupObject::requireConnected(MethodEnv* env) const {
    NetConnectionObject* nc = link_ ? link_->connection : nullptr;
    if (!bound_ || !nc || nc->state() != NetConnectionObject::kConnected)
        raiseGroupError(env, kClassArgumentError, 2126);
}

ScriptValue NetGroupObject::invoke(MethodEnv* env, uint32_t command, int32_t argc, ScriptValue* args) {
    if (command != kGroupCommandClose && bound_ && link_ && link_->connection &&
        link_->connection->state() != NetConnectionObject::kConnected)
        raiseGroupError(env, kClassArgumentError, 2126);
    return NetBridgeObject::invoke(int32_t(command), args, argc);
}

void NetGroupObject::legacyCommand(Raz1NativeCall& call) {
    // The script half sends at most four values.
    constexpr int32_t kMaxValues = 8;
    ScriptValue values[kMaxValues];
    int32_t count = std::clamp<int32_t>(call.argc, 0, kMaxValues);
    for (int32_t i = 0; i < count; ++i)
        values[i] = fromLegacyValue(call.args[i]);
    call.result = toLegacyValue(runCommand(uint32_t(call.methodNumber), count, values));
}

ScriptValue NetGroupObject::runCommand(uint32_t command, int32_t argc, ScriptValue* args) {
    ExecCore* core = playerCore();
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    auto text = [&](const char* t) { return stringToValue(core->newStringFromUTF8CString(t)); };
    if (command == kGroupCommandClose) {
        postClosedStatus();
        return kUndefinedValue;
    }
    RtmfpGroupService* s = service();
    auto amf0 = [&](ScriptValue v) {
        RazAMF0Writer writer(top, 0, Amf0Arrays::Ecma);
        writer.writeScriptValue(v);
        AMF0OutputBuffer& b = writer.buffer();
        return RtmfpBytes(b.bytes(), b.bytes() + b.position());
    };
    auto isText = [&](int32_t i) { return i < argc && isStringValue(args[i]); };
    switch (command) {
    case kGroupCommandPost: {
        if (argc < 1 || !s)
            return kNullValue;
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
        int mode = s ? s->groupReceiveMode(handle_) : -1;
        return mode < 0 ? kNullValue : text(groupReceiveModeText(mode));
    }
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
    default:
        return kUndefinedValue;
    }
}

void NetGroupObject::needLegacyObject(MethodEnv* env) const {
    if (!legacyObject())
        raiseGroupError(env, kClassError, 2154);
}

ScriptValue NetGroupObject::info(MethodEnv* env) {
    needLegacyObject(env);
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    ExecCore* core = env->core();
    RtmfpGroupService::Rates r;
    if (RtmfpGroupService* s = service())
        r = s->groupInfo(handle_);
    const double numbers[8] = {r.postingSendData, r.postingSendControl, r.postingReceiveData, r.postingReceiveControl,
                               r.routingSend,     r.routingReceive,     r.replicationSend,   r.replicationReceive};
    ScriptValue argv[9];
    argv[0] = kUndefinedValue;
    for (int i = 0; i < 8; ++i)
        argv[i + 1] = core->doubleToValue(numbers[i]);
    return scope->playerClass(kPlayerNetGroupInfo)->construct(8, argv);
}

ScriptValue NetGroupObject::coverage(MethodEnv* env, bool from) {
    needLegacyObject(env);
    requireConnected(env);
    RtmfpGroupService* s = service();
    if (!s)
        return kNullValue;
    std::string bound = from ? s->groupLocalCoverageFrom(handle_) : s->groupLocalCoverageTo(handle_);
    return stringToValue(env->core()->newStringFromUTF8CString(bound.c_str()));
}

ScriptValue NetGroupObject::peerIdToAddress(MethodEnv* env, ScriptValue peerId) {
    needLegacyObject(env);
    requireConnected(env);
    std::string address = RtmfpGroupService::peerIdToGroupAddress(groupText(env->core(), peerId));
    return stringToValue(env->core()->newStringFromUTF8CString(address.c_str()));
}

ScriptValue NetGroupObject::decodeAmf0(const RtmfpBytes& bytes) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    auto* core = playerCore();
    PlayerVMCore::ScriptRunScope run(core);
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

void NetGroupObject::dispatchInfo(ScriptObject* info) {
    dispatchNetStatus(nullptr, nullptr, nullptr, nullptr, info->toValue());
}

void NetGroupObject::groupEvent(const RtmfpGroupEvent& event) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    NetConnectionObject* nc = link_ ? link_->connection : nullptr;
    if (!top || !handle_)
        return;
    if (event.kind == RtmfpGroupEvent::kConnectSuccess || event.kind == RtmfpGroupEvent::kConnectFailed) {
        bool ok = event.kind == RtmfpGroupEvent::kConnectSuccess;
        if (!ok)
            leave();
        if (nc)
            nc->postConnectionStatus(ok ? "NetGroup.Connect.Success" : "NetGroup.Connect.Failed",
                                     ok ? "status" : "error", this);
        return;
    }
    // The group's own news never overtakes what its connection reports of
    // it (its join comes first).
    if (nc)
        nc->handleConnectResult();
    if (!handle_)
        return;
    PlayerVMCore* core = playerCore();
    ScriptObject* info = static_cast<ObjectClass*>(top->objectClass())->createPlainObject();
    auto put = [&](const char* key, ScriptValue value) {
        top->setPublicProperty(info->toValue(), core->internStringLatin1(key), value);
    };
    auto text = [&](const std::string& t) { return stringToValue(core->newStringFromUTF8CString(t.c_str())); };
    auto number = [&](double v) { return core->doubleToValue(v); };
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
    put("code", text(code));
    put("level", text("status"));
    dispatchInfo(info);
}

void* NetGroupClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) NetGroupClass(t);
}

NetGroupClass::NetGroupClass(DispatchTable* vt) : ClassClosure(vt, &NetGroupObject::create) { createPrototype(); }

void nativeClass_NetGroupClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&NetGroupClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(NetGroupClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(NetGroupObject));
}

// ---- natives ----

ScriptValue native_NetGroup_ctor(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    netGroupOf(argv)->bind(env, argc > 0 ? argv[1] : kUndefinedValue, argc > 1 ? argv[2] : kUndefinedValue);
    return kUndefinedValue;
}

ScriptValue native_NetGroup_invoke(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    uint32_t command = argc > 0 ? uint32_t(env->core()->valueToNumber(argv[1])) : 0;
    return netGroupOf(argv)->invoke(env, command, argc - 1, argv + 2);
}

ScriptValue native_NetGroup_get_info(MethodEnv* env, int32_t, ScriptValue* argv) { return netGroupOf(argv)->info(env); }

ScriptValue native_NetGroup_convertPeerIDToGroupAddress(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return netGroupOf(argv)->peerIdToAddress(env, argc > 0 ? argv[1] : kUndefinedValue);
}

ScriptValue native_NetGroup_get_localCoverageFrom(MethodEnv* env, int32_t, ScriptValue* argv) {
    return netGroupOf(argv)->coverage(env, true);
}

ScriptValue native_NetGroup_get_localCoverageTo(MethodEnv* env, int32_t, ScriptValue* argv) {
    return netGroupOf(argv)->coverage(env, false);
}

}  // namespace tuvo
