/*
 * Adds the player's rules to the VM's AMF3 coders through two overridden hooks, where a false
 * answer leaves the value to the base coder. What the hooks compare against, the MovieClip traits
 * and the running SWF version, is looked up once in the constructors.
 */
#include "player/net/amf0/PlayerAmf3Coders.h"

#include "PlayerClassNumbers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/builtins/Amf3Format.h"
#include "vm/core/ErrorMessages.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"

namespace tuvo {

PlayerAmf3Writer::PlayerAmf3Writer(PlayerTopScope* toplevel, DataWriter& destination)
    : Amf3Writer(toplevel, destination), movieClipTraits_(toplevel->playerClassTraits(kPlayerMovieClip)) {}

bool PlayerAmf3Writer::writeSpecial(ScriptValue value) {
    if (!isObjectValue(value) || !movieClipTraits_ || !objectOf(value)->traits()->isSubtypeOf(movieClipTraits_))
        return false;
    writeByte(kAmf3Undefined);
    return true;
}

PlayerAmf3Reader::PlayerAmf3Reader(PlayerTopScope* toplevel, DataReader& source)
    : Amf3Reader(toplevel, source), swfVersion_(toplevel->playerCore()->player()->runningSwfVersion()) {}

bool PlayerAmf3Reader::readSpecial(uint8_t marker, ScriptValue*) {
    // With version 9 a marker in this range raises; with version 10 it reaches the return below.
    if (marker >= kAmf3VectorInt && marker <= kAmf3Dictionary && swfVersion_ <= 9)
        throwIndexOutOfBounds();
    return false;
}

}  // namespace tuvo
