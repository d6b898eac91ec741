/*
 * Connects script's PermissionManager to the platform's device permissions and guards native uses
 * of a protected resource. Each manager object carries one resource kind, set by make after
 * construction, and the natives read it from their receiver to report the status, start a request
 * or settle it. No status is stored here: the property and requireDevicePermission both ask
 * devicePermissionStatus at the time of the call. Class registration supplies the creation
 * function and the object sizes that construction depends on.
 */
#include "PlayerClassNumbers.h"
#include "player/api/device/PermissionManagerObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/DevicePermissions.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// The cast is unchecked, so this is only for PermissionManager's own natives, where argv[0] is the
// receiver.
PermissionManagerObject* managerOf(ScriptValue* argv) {
    return static_cast<PermissionManagerObject*>(valuePointer(argv[0]));
}

DevicePermissions* permissionsOf(MethodEnv* env) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    return player ? player->platform().permissions() : nullptr;
}

}  // namespace

const char* currentPermissionStatus(CorePlayer* player, int32_t kind) {
    return permissionStatusName(devicePermissionStatus(player, kind));
}

// A status of kPermissionOnlyWhenInUse passes for WhileInUse but raises the error for Always;
// kPermissionGranted passes for both. Any other status, including one not yet decided, is refused.
void requireDevicePermission(MethodEnv* env, int32_t kind, const char* resource, RequiredGrant required) {
    int32_t status = devicePermissionStatus(static_cast<PlayerVMCore*>(env->core())->player(), kind);
    if (status == kPermissionGranted || (required == RequiredGrant::WhileInUse && status == kPermissionOnlyWhenInUse))
        return;
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    static_cast<PlayerVMCore*>(env->core())
        ->raisePlayerError(scope->playerClass(kPlayerPermissionError), 3800, env->core()->newStringLatin1(resource));
}

void* PermissionManagerObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    // The object is built in place in memory from the collector that owns the class, so it must
    // not be deleted by hand.
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) PermissionManagerObject(it, c->prototype());
}

PermissionManagerObject* PermissionManagerObject::make(PlayerTopScope* scope, int32_t kind) {
    ClassClosure* c = scope->playerClass(kPlayerPermissionManager);
    // The class itself fills the receiver's place in argv, which the count of 0 arguments leaves
    // out.
    ScriptValue argv[1] = {c->toValue()};
    auto* made = static_cast<PermissionManagerObject*>(valuePointer(c->construct(0, argv)));
    // The kind is set only once construct has returned, so code run by the constructor still sees
    // 0.
    made->kind = kind;
    return made;
}

void* PermissionManagerClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) PermissionManagerClass(t);
}

PermissionManagerClass::PermissionManagerClass(DispatchTable* vt) : ClassClosure(vt, &PermissionManagerObject::create) {
    createPrototype();
}

void nativeClass_PermissionManagerClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&PermissionManagerClass::createClass);
    // Slots start right where the C++ object ends, so they can't overlap kind. Using sizeof keeps
    // this true when a field is added, as long as the size fits in 16 bits.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(PermissionManagerClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(PermissionManagerObject));
}

ScriptValue native_PermissionManager_get_resourceType(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t kind = managerOf(argv)->kind;
    // Only the camera and the microphone have a name here; a manager made for location, or by
    // script with kind 0, answers null.
    if (kind != kPermissionCamera && kind != kPermissionMicrophone)
        return kNullObject;
    return stringToValue(env->core()->internStringLatin1(kind == kPermissionCamera ? "camera" : "microphone"));
}

ScriptValue native_PermissionManager_get_permissionStatus(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    return stringToValue(env->core()->internStringLatin1(currentPermissionStatus(player, managerOf(argv)->kind)));
}

// True means that a request was handed to the platform, not that it was granted. False means
// nothing was asked, either for want of a permissions service or because the kind is 0.
ScriptValue native_PermissionManager_askPlatform(MethodEnv* env, int32_t, ScriptValue* argv) {
    DevicePermissions* permissions = permissionsOf(env);
    int32_t kind = managerOf(argv)->kind;
    if (!permissions || kind == 0)
        return kFalseValue;
    permissions->request(kind);
    return kTrueValue;
}

ScriptValue native_PermissionManager_settlePlatform(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (DevicePermissions* permissions = permissionsOf(env))
        permissions->settle(managerOf(argv)->kind);
    return kUndefinedValue;
}

}  // namespace tuvo
