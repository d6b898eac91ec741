/*
 * Joins a script object to an RTMFP peer group and carries its later calls to the core that does
 * the group's work. Construction checks the connection, makes a legacy object and sends a join
 * command through it; the command comes back to legacyCommand, which makes the core. Later
 * commands take the same path, with their values converted to legacy ones and back. The info,
 * coverage and address queries skip that path and use the group service's functions directly.
 * Until a join has made the core, commands have no effect and queries give null or raise an error.
 */
#include "player/api/net/NetGroupObject.h"

#include <algorithm>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/net/NetConnectionObject.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1Object.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The join's command number on the legacy object.
constexpr uint32_t kJoinCommand = 203;
// Also the number native_NetGroup_invoke falls back to when the script passes no command, and the
// one command invoke lets through on a connection that is no longer connected.
constexpr uint32_t kCloseCommand = 0;

NetGroupObject* netGroupOf(ScriptValue* argv) { return static_cast<NetGroupObject*>(valuePointer(argv[0])); }

// Does not return, so callers use the pointers they have just checked without an else branch. A
// null argument raises the error without a text to fill in.
[[noreturn]] void raiseGroupError(MethodEnv* env, int32_t builtin, int32_t id, const char* argument = nullptr) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    PlayerVMCore* core = static_cast<PlayerVMCore*>(env->core());
    core->raisePlayerError(scope->builtinClass(builtin), id,
                           argument ? core->newStringFromUTF8CString(argument) : nullptr);
}

std::string groupObjectText(ExecCore* core, ScriptValue v) { return utf8Text(core->valueToString(v)); }

}  // namespace

void* NetGroupObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) NetGroupObject(it, c->prototype());
}

NetGroupObject::NetGroupObject(DispatchTable* vt, ScriptObject* proto) : NetBridgeObject(vt, proto) {
    captureCreationStack();
}

// legacyPeer_ is shared, so another holder may keep it longer than the group lives; clearing its
// pointer back stops it from reaching a destroyed object.
NetGroupObject::~NetGroupObject() {
    if (legacyPeer_)
        legacyPeer_->group = nullptr;
    core_.reset();
}

// Both checks come before the legacy object is made, so a refused construction leaves the group
// with neither legacy object nor core.
void NetGroupObject::bind(MethodEnv* env, ScriptValue connection, ScriptValue specifier) {
    // The script half refused a null or unconnected connection; one that is
    // connected but carries no groups (a local or RTMP one) is refused here.
    if (isNullOrUndefined(connection))
        raiseGroupError(env, kClassTypeError, 2007, "connection");
    auto* nc = static_cast<NetConnectionObject*>(valuePointer(connection));
    // The word "null" serves the error message only; the join below is sent a real null for a
    // specifier that is not a string.
    std::string text = isNullOrUndefined(specifier) ? std::string("null") : groupObjectText(env->core(), specifier);
    if (!nc->isRtmfpConnected())
        raiseGroupError(env, kClassArgumentError, 2129, text.c_str());
    // The legacy object, joined on the connection's with this group as its
    // script caller: the join makes the core.
    if (!createLegacyObject("NetGroup", kLegacyClass, nullptr, 0))
        return;
    legacyPeer_ = std::make_shared<LegacyPeer>(this);
    Raz1Object* legacyConnection = nc->legacyObject();
    // legacyCommand reads these by position: the specifier is values[2], which is why it asks for
    // a count of at least 3.
    Raz1Value argv[3] = {Raz1Value::fromObject(legacyObject()),
                         legacyConnection ? Raz1Value::fromObject(legacyConnection) : Raz1Value::null(),
                         isStringValue(specifier) ? toLegacyValue(specifier) : Raz1Value::null()};
    // Set just for the length of the query: legacyCommand takes the connection from here, not from
    // the arguments, and ignores a join that arrives while it is null.
    joining_ = nc;
    queryConnection(playerCore()->player(), raz1DispatchNetGroup, legacyObject(), legacyPeer_.get(),
                    kJoinCommand, argv, 3);
    joining_ = nullptr;
}

// Once this returns, core_ is not null, and coverage relies on that when it uses core_ unchecked.
void NetGroupObject::requireConnected(MethodEnv* env) const {
    NetConnectionObject* nc = core_ ? core_->connection() : nullptr;
    if (!nc || nc->state() != NetConnectionObject::kConnected)
        raiseGroupError(env, kClassArgumentError, 2126);
}

// A group without a core or connection passes this check and raises nothing; legacyCommand then
// leaves the call's result as it was.
ScriptValue NetGroupObject::invoke(MethodEnv* env, uint32_t command, int32_t argc, ScriptValue* args) {
    NetConnectionObject* nc = core_ ? core_->connection() : nullptr;
    if (command != kCloseCommand && nc && nc->state() != NetConnectionObject::kConnected)
        raiseGroupError(env, kClassArgumentError, 2126);
    return NetBridgeObject::invoke(int32_t(command), args, argc);
}

void NetGroupObject::legacyCommand(Raz1NativeCall& call) {
    // The script half sends at most four values.
    constexpr int32_t kMaxValues = 8;
    ScriptValue values[kMaxValues];
    // Keeps the loop inside the array: a call with 10 arguments converts the first 8, and a
    // negative count converts none.
    int32_t count = std::clamp<int32_t>(call.argc, 0, kMaxValues);
    for (int32_t i = 0; i < count; ++i)
        values[i] = fromLegacyValue(call.args[i]);
    if (call.methodNumber == kJoinCommand) {
        // Only the constructor's join, once.
        if (core_ || !joining_)
            return;
        std::string specifier;
        bool named = count >= 3 && isStringValue(values[2]);
        if (named)
            specifier = groupObjectText(playerCore(), values[2]);
        // A missing or non-string specifier reaches the core as a null pointer, which keeps it
        // distinct from an empty string.
        core_ = NetGroupObjectCore::create(this, joining_, named ? &specifier : nullptr);
        return;
    }
    if (core_)
        call.result = toLegacyValue(core_->command(uint32_t(call.methodNumber), count, values));
}

// Raised when construction stopped before the legacy object existed, for example because bind
// refused the connection.
void NetGroupObject::needLegacyObject(MethodEnv* env) const {
    if (!legacyObject())
        raiseGroupError(env, kClassError, 2154);
}

ScriptValue NetGroupObject::info(MethodEnv* env) {
    needLegacyObject(env);
    // A group the join did not take has no figures.
    if (!core_)
        return kNullValue;
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    ExecCore* core = env->core();
    RtmfpGroupService::Rates r;
    // Without a service the figures stay as Rates initializes them, and an info object is still
    // built.
    if (RtmfpGroupService* s = core_->service())
        r = s->groupInfo(core_->handle());
    const double numbers[8] = {r.postingSendData, r.postingSendControl, r.postingReceiveData, r.postingReceiveControl,
                               r.routingSend,     r.routingReceive,     r.replicationSend,   r.replicationReceive};
    // Slot 0 is the receiver's place and is not counted, so construct gets 8 with nine slots
    // filled: numbers[0] goes to argv[1] and numbers[7] to argv[8].
    ScriptValue argv[9];
    argv[0] = kUndefinedValue;
    for (int i = 0; i < 8; ++i)
        argv[i + 1] = core->doubleToValue(numbers[i]);
    return scope->playerClass(kPlayerNetGroupInfo)->construct(8, argv);
}

ScriptValue NetGroupObject::coverage(MethodEnv* env, CoverageEnd end) {
    needLegacyObject(env);
    requireConnected(env);
    RtmfpGroupService* s = core_->service();
    if (!s)
        return kNullValue;
    std::string bound = end == CoverageEnd::From ? s->groupLocalCoverageFrom(core_->handle())
                                                 : s->groupLocalCoverageTo(core_->handle());
    return stringToValue(env->core()->newStringFromUTF8CString(bound.c_str()));
}

ScriptValue NetGroupObject::peerIdToAddress(MethodEnv* env, ScriptValue peerId) {
    needLegacyObject(env);
    requireConnected(env);
    // The conversion is static and uses neither the core nor the service, yet a group that is not
    // connected has already raised an error above.
    std::string address = RtmfpGroupService::peerIdToGroupAddress(groupObjectText(env->core(), peerId));
    return stringToValue(env->core()->newStringFromUTF8CString(address.c_str()));
}

void* NetGroupClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) NetGroupClass(t);
}

NetGroupClass::NetGroupClass(DispatchTable* vt) : ClassClosure(vt, &NetGroupObject::create) { createPrototype(); }

void nativeClass_NetGroupClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&NetGroupClass::createClass);
    // The script slots begin right where the native object ends, so size and slot offset are one
    // number, and it has to fit in 16 bits.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(NetGroupClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(NetGroupObject));
}

// ---- natives ----

ScriptValue native_NetGroup_ctor(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    // argc leaves out the receiver in argv[0]: with argc 1, argv[1] is the connection and the
    // specifier is undefined.
    netGroupOf(argv)->bind(env, argc > 0 ? argv[1] : kUndefinedValue, argc > 1 ? argv[2] : kUndefinedValue);
    return kUndefinedValue;
}

ScriptValue native_NetGroup_invoke(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    uint32_t command = argc > 0 ? uint32_t(env->core()->valueToNumber(argv[1])) : 0;
    // The command is taken off the front: with argc 3, argv[1] is the command and the two values
    // start at argv[2].
    return netGroupOf(argv)->invoke(env, command, argc - 1, argv + 2);
}

ScriptValue native_NetGroup_get_info(MethodEnv* env, int32_t, ScriptValue* argv) { return netGroupOf(argv)->info(env); }

ScriptValue native_NetGroup_convertPeerIDToGroupAddress(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return netGroupOf(argv)->peerIdToAddress(env, argc > 0 ? argv[1] : kUndefinedValue);
}

ScriptValue native_NetGroup_get_localCoverageFrom(MethodEnv* env, int32_t, ScriptValue* argv) {
    return netGroupOf(argv)->coverage(env, NetGroupObject::CoverageEnd::From);
}

ScriptValue native_NetGroup_get_localCoverageTo(MethodEnv* env, int32_t, ScriptValue* argv) {
    return netGroupOf(argv)->coverage(env, NetGroupObject::CoverageEnd::To);
}

}  // namespace tuvo
