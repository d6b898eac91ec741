// The legacy classes content registers for symbol names (one registry per
// security context; CorePlayer::registerClass and registeredClass look
// names up), seen the other way round: the name a class is registered
// under, which the AMF0 coder writes for an instance of the class.
#pragma once

#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;
class Raz1Object;

// The name cls is registered under in the current security context (the
// first, in registration order), or undefined.
Raz1Value registeredNameOfClass(CorePlayer* player, Raz1Object* cls);

}  // namespace tuvo
