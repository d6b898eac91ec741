// What the Camera and Microphone classes' helpers share: the player a
// class object belongs to, and the device names as a new Array of Strings
// of the class's top level.
#pragma once

#include <string>
#include <vector>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class ClassClosure;
class CorePlayer;

// Null once the player is gone.
CorePlayer* playerOfClass(ClassClosure* classObject);
ScriptValue deviceNameArray(ClassClosure* classObject, const std::vector<std::string>& names);

}  // namespace tuvo
