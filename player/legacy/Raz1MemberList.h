// The enumerable members of a legacy object as the player's coders see
// them (AMF0 member lists, URL-encoded variables): the object's own
// properties in property order, then those of its "__proto__" chain (at
// most Raz1Object::kMaxProtoChain steps), each name once, the first
// occurrence winning (names compared by the running movie's case rule).
// Members that are not enumerable and members whose value is a function
// are left out.
#pragma once

#include <functional>
#include <string>

#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;
class Raz1Object;

// Calls visit(name, value) for each member in order; visit answers false to
// stop. The callback may store into other objects but must not change this
// object's properties.
void forEachEnumerableMember(CorePlayer* player, Raz1Object* object,
                             const std::function<bool(Raz1Value name, Raz1Value value)>& visit);

// The members as URL-encoded variables: name=value pairs joined by '&',
// each name and each value's string form percent-encoded as the legacy
// escape does (letters and digits as they are, every other UTF-8 byte
// "%XX").
std::string urlEncodedMembers(CorePlayer* player, Raz1Object* object);

}  // namespace tuvo
