// The native half of PermissionManager: the resource kind it asks for
// (DevicePermissions.h; 0 for one script made, which stands for none).
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class CorePlayer;
class MethodEnv;
class PlayerTopScope;
struct NativeClassEntry;

class PermissionManagerObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    PermissionManagerObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    // A new PermissionManager for a kind (the Camera's and Microphone's).
    static PermissionManagerObject* make(PlayerTopScope* scope, int32_t kind);

    int32_t kind = 0;
};

class PermissionManagerClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit PermissionManagerClass(DispatchTable* vt);
};

void nativeClass_PermissionManagerClass(NativeClassEntry& e);

// The status name of a kind as the player's platform answers it now
// ("unknown" without a platform).
const char* currentPermissionStatus(CorePlayer* player, int32_t kind);
// The least grant a use of a device's resource needs: granted for good, or
// granted at least while the application is in use.
enum class RequiredGrant : uint8_t { Always, WhileInUse };
// PermissionError 3800 naming the resource ("Microphone", ...) unless the
// kind is granted as the use requires.
void requireDevicePermission(MethodEnv* env, int32_t kind, const char* resource, RequiredGrant required);

}  // namespace tuvo
