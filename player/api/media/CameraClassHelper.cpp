/*
 * Answers the Camera statics by going from the class object to its player, and from there to that
 * player's camera list. A class object without a player gets null, an empty Array or 0 back from
 * the calls that use the lists. getCamera works in two halves: the list finds or makes the
 * PlayerCamera, then a script object is built and tied to it by serial number.
 */
#include "player/api/media/CameraClassHelper.h"

#include <string>
#include <vector>

#include "PlayerClassNumbers.h"
#include "player/api/device/PermissionManagerObject.h"
#include "player/api/media/CaptureClassSupport.h"
#include "player/api/media/CameraList.h"
#include "player/api/media/CameraObject.h"
#include "player/api/media/MicrophoneList.h"
#include "player/api/media/PlayerCamera.h"
#include "player/core/CorePlayer.h"
#include "player/core/DevicePermissions.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

ScriptValue CameraClassHelper::getCamera(String* name) const {
    CorePlayer* player = playerOfClass(classObject_);
    if (!player)
        return kNullObject;
    auto* scope = static_cast<PlayerTopScope*>(classObject_->toplevel());
    std::string wanted;
    // A null name and an empty one both leave wanted empty, which getPlayerCamera takes as a
    // request for the default camera.
    if (name) {
        StringUtf8Copy copy(name);
        wanted = copy.c_str();
    }
    PlayerCamera* camera = cameraListOf(player).getPlayerCamera(wanted, scope->callerSecurityContext());
    if (!camera)
        return kNullObject;
    ClassClosure* c = scope->playerClass(kPlayerCamera);
    ScriptValue none[1] = {c->toValue()};
    auto* made = static_cast<CameraObject*>(valuePointer(c->construct(0, none)));
    // The serial is the new object's only link to its camera: until it is set, playerCamera() on
    // that object answers null.
    made->setSerial(camera->serial());
    // The camera's peer is the newest Camera made for it.
    camera->setPeer(made);
    return made->toValue();
}

ScriptValue CameraClassHelper::names() const {
    CorePlayer* player = playerOfClass(classObject_);
    return deviceNameArray(classObject_, player ? cameraListOf(player).listCameraNames() : std::vector<std::string>());
}

String* CameraClassHelper::platformPermissionStatus() const {
    return classObject_->core()->internStringLatin1(currentPermissionStatus(playerOfClass(classObject_), kPermissionCamera));
}

int32_t CameraClassHelper::scanHardware() const {
    CorePlayer* player = playerOfClass(classObject_);
    if (!player)
        return 0;
    cameraListOf(player).scanCameras();
    return microphoneListOf(player).refreshDevices();
}

}  // namespace tuvo
