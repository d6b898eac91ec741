// The end of a legacy data load (a LoadVars or XML object's load or
// sendAndLoad, loadVariables' object): the text goes to the object.
#pragma once

#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;
class Raz1Object;

// The object's "onData" hears the text (undefined: the load failed); a
// LoadVars or XML object without one decodes or parses the text, is marked
// loaded and hears "onLoad" with whether the load succeeded.
void deliverLoadedData(CorePlayer* player, Raz1Object* target, Raz1Value text);

// Calls the object's method of that name with one argument, which stays on
// the player's value stack (so counted) for the call; the queued actions
// follow when it ran. False when the object has no such method.
bool callWithOneArgument(CorePlayer* player, Raz1Object* object, const char* method, Raz1Value argument);

}  // namespace tuvo
