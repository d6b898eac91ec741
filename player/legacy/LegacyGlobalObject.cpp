// The legacy global object of a realm, built on its first request inside
// the realm's own security context: "ASnative" and "ASconstructor", the
// Object and Function constructors, NaN and Infinity, and the classes the
// player itself provides (Date, System with its capabilities,
// NetConnection, SharedObject, and the NetStream and NetGroup whose objects
// stand behind script content's streams and groups). Every other class
// comes from the content's own class library. The members are hidden from enumeration, and each
// class object knows its member name as its class name.
#include <cmath>
#include <iterator>

#include "platform/linux/port/HeapPlatform.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContextTable.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

// The NetConnection methods, native class 2100 methods 0 to 10 in order.
const char* const kNetConnectionMethods[] = {"connect", "close",    "call",      "addHeader",
                                             "connectedProxyType", "usingTLS", "protocol", "nearID",
                                             "farID",   "nearNonce", "farNonce"};

// A new NetConnection: not connected, of the connection kind.
void netConnectionInitializer(Raz1NativeCall& call) {
    Raz1Object* self = call.thisValue.object();
    if (!self)
        return;
    CorePlayer* player = call.player;
    self->setMember(player->raz1()->newString("isConnected"), Raz1Value::fromBool(false),
                    kRaz1DontEnum | kRaz1DontDelete | kRaz1ReadOnly);
    self->setKind(kRaz1KindConnection);
    self->setMemberString("contentType", "application/x-vtx");
}

// System.privateBytes: the process's resident private memory; a store
// does nothing.
void privateBytesProperty(Raz1NativeCall& call) {
    if (call.methodNumber == 0)
        call.result = call.player->raz1()->newNumber(double(privateResidentPages()) * 4096.0);
}

constexpr uint32_t kClassLink = kRaz1DontEnum | kRaz1DontDelete;

}  // namespace

Raz1Object* Raz1PlayerState::defineLegacyNativeFunction(Raz1Object* object, const char* name, uint32_t classNumber,
                                                        uint32_t methodNumber, uint32_t attributes) {
    Raz1Value function;
    makeNativeFunction(classNumber, methodNumber, NativeFunctionKind::Plain, &function);
    if (!object || !function.isObject())
        return nullptr;
    object->setMemberByName(name, function, attributes);
    return function.object();
}

Raz1Object* Raz1PlayerState::createLegacyClass(void (*initializer)(Raz1NativeCall&), uintptr_t methodNumber,
                                               Raz1Object** prototype) {
    Raz1Object* function = newObject();
    function->setCallHandler(initializer);
    function->setNativeData(methodNumber);
    Raz1Object* proto = newObject();
    attachGlobalClass(proto, "Object", ProtoLink::Visible);
    proto->setMember(fixedName(kNameConstructor), Raz1Value::fromObject(function), kClassLink);
    // Instances of the class reach the prototype through the function's
    // "prototype", as those of any constructor do.
    function->setMember(fixedName(kNamePrototype), Raz1Value::fromObject(proto), kClassLink);
    attachGlobalClass(function, "Function", ProtoLink::HiddenBefore6);
    if (prototype)
        *prototype = proto;
    return function;
}

void Raz1PlayerState::installLegacySystemClasses(Raz1Object* global) {
    global->setMemberByName("Date", Raz1Value::fromObject(createLegacyClass(&raz1DispatchDate, 256, nullptr)), 0);
    buildSystemCapabilities(global);
    Raz1Object* netProto = nullptr;
    Raz1Object* net = createLegacyClass(&netConnectionInitializer, 0, &netProto);
    netProto->setMemberString("proxyType", "none");
    for (uint32_t i = 0; i < std::size(kNetConnectionMethods); ++i)
        defineLegacyNativeFunction(netProto, kNetConnectionMethods[i], 2100, i, kClassLink);
    global->setMemberByName("NetConnection", Raz1Value::fromObject(net), 0);
    for (const char* name : {"SharedObject", "NetStream", "NetGroup"})
        global->setMemberByName(name, Raz1Value::fromObject(createLegacyClass(&raz1DispatchEmptyClass, 0, nullptr)),
                                0);
}

Raz1Object* Raz1PlayerState::buildGlobalObject(SecurityRealm* realm) {
    TelemetrySpan span(".swf.globalobject", player->telemetry().session());
    buildingGlobal = true;
    SecurityContext* context = realm ? player->security().contexts().rootContextOfRealm(realm) : nullptr;
    SecurityContextScope scope(player, context ? context : player->contentContexts().currentContext());
    Raz1Object* global = newObject();
    // Registered first: everything the build makes finds it as the current
    // global object.
    if (realm)
        realm->setRaz1Global(global);
    else
        contextFreeGlobal = global;
    Raz1Value self = Raz1Value::fromObject(global);
    global->setMember(fixedName(kNameGlobal), self, 0);
    for (uintptr_t data : {uintptr_t(0), uintptr_t(1)}) {
        Raz1Object* f = newObject();
        f->setCallHandler(&asNativeEntry);
        f->setNativeData(data);
        global->setMemberByName(data ? "ASconstructor" : "ASnative", Raz1Value::fromObject(f), 0);
    }
    Raz1Value objectClass, functionClass;
    makeNativeFunction(101, 9, NativeFunctionKind::Constructor, &objectClass);
    global->setMember(fixedName(kNameObject), objectClass, 0);
    makeNativeFunction(101, 9, NativeFunctionKind::Constructor, &functionClass);
    global->setMember(fixedName(kNameFunction), functionClass, kRaz1HiddenBefore6);
    attachGlobalClass(objectClass.object(), "Function", ProtoLink::HiddenBefore6);
    attachGlobalClass(functionClass.object(), "Function", ProtoLink::HiddenBefore6);
    global->setMemberByName("NaN", newNumber(std::nan("")), 0);
    global->setMemberByName("Infinity", newNumber(HUGE_VAL), 0);
    installLegacySystemClasses(global);
    global->deleteMember(fixedName(kNameGlobal));
    for (uint32_t i = 0; i < global->count(); ++i) {
        Raz1Property* p = &global->properties()[i];
        if (p->isFree())
            continue;
        p->addAttributes(player->collector(), kRaz1DontEnum);
        if (Raz1Object* member = p->value().object())
            member->setClassName(p->nameValue());
    }
    Raz1Value system;
    if (getMemberByName(global, "System", &system, 0, nullptr) && system.isObject())
        system.object()->addNativeProperty(newString("privateBytes"), &privateBytesProperty, 0, 1, kRaz1ReadOnly);
    buildingGlobal = false;
    return global;
}

}  // namespace tuvo
