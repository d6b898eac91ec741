/*
 * Turns a lookup in the player's microphone list into a newly constructed script Microphone tied
 * to a CoreMicrophone, and the list's names into an Array. The player and the calling script's
 * version and security context are reached through the class object.
 */
#include "player/api/media/MicrophoneClassHelper.h"

#include <string>

#include "PlayerClassNumbers.h"
#include "player/api/device/PermissionManagerObject.h"
#include "player/api/media/CaptureClassSupport.h"
#include "player/api/media/CoreMicrophone.h"
#include "player/api/media/MicrophoneList.h"
#include "player/api/media/MicrophoneObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/DevicePermissions.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/sound/MicrophoneState.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

ScriptValue MicrophoneClassHelper::lookUpMicrophone(int32_t index, CaptureMode mode) const {
    const bool enhanced = mode == CaptureMode::Enhanced;
    CorePlayer* player = playerOfClass(classObject_);
    auto* scope = static_cast<PlayerTopScope*>(classObject_->toplevel());
    // Voice processing is for content made for it.
    if (!player || (enhanced && scope->callerSwfVersion() <= 20))
        return kNullObject;
    // Refused calls have returned by now, so they leave the capture mode alone. A plain request
    // turns voice processing off again, and the mode stays switched even if no microphone is found
    // below.
    MicrophoneState::instance().setVoiceProcessing(enhanced);
    MicrophoneList& list = microphoneListOf(player);
    // Microphones the switch made unavailable go before a new one is made.
    CoreMicrophone* m = list.getCoreMicrophone(index, scope->callerSecurityContext());
    if (!m)
        return kNullObject;
    ClassClosure* c = scope->playerClass(kPlayerMicrophone);
    ScriptValue none[1] = {c->toValue()};
    auto* made = static_cast<MicrophoneObject*>(valuePointer(c->construct(0, none)));
    // The link goes both ways: the script object holds the serial, and m holds the peer to which
    // an unknown codec error is dispatched.
    made->setSerial(m->serial());
    m->setPeer(made);
    m->setSampleDataListener(false);
    m->consumersChanged(0);
    return made->toValue();
}

ScriptValue MicrophoneClassHelper::names() const {
    CorePlayer* player = playerOfClass(classObject_);
    // Without a player the Array is empty.
    return deviceNameArray(classObject_, player ? microphoneListOf(player).names() : std::vector<std::string>());
}

String* MicrophoneClassHelper::permissionStatus() const {
    return classObject_->core()->internStringLatin1(currentPermissionStatus(playerOfClass(classObject_), kPermissionMicrophone));
}

}  // namespace tuvo
