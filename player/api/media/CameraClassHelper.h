// What the Camera class's statics ask: getCamera, names, isSupported,
// permissionStatus and _scanHardware. The helper turns the player's camera
// list into script objects and Arrays of Strings; it keeps no state of its
// own, so every call asks the list and the platform afresh. One per Camera
// class object, made with it. Main thread, inside the statics' natives.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class ClassClosure;
class String;

class CameraClassHelper {
public:
    explicit CameraClassHelper(ClassClosure* classObject) : classObject_(classObject) {}

    String* permissionStatus() const { return platformPermissionStatus(); }
    bool isSupported() const { return true; }
    // A new Camera for the named camera (null: the default one) under the
    // caller's security context, or null when the platform has none.
    ScriptValue getCamera(String* name) const;
    // A new Array of the cameras' display names.
    ScriptValue names() const;
    // The platform's camera permission status text.
    String* platformPermissionStatus() const;
    // Cameras listed again, then microphones; answers the microphone count.
    int32_t scanHardware() const;

private:
    ClassClosure* classObject_;
};

}  // namespace tuvo
