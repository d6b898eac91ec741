// Legacy variables named with a path: "count", "a.b.count", "/a/b:count".
// A variable is looked up, and stored, along the scope chain of a clip
// (without a running frame: the clip's object, then the global object);
// the path part of the name is resolved from each entry of the chain, and
// the first entry it leads to that holds the variable answers.
#pragma once

#include <cstdint>

#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;
class Raz1Object;

// The objects a variable is looked up in, in order, and a terminating
// null.
struct Raz1ScopeList {
    static constexpr int32_t kMaxEntries = 16;
    Raz1Object* entries[kMaxEntries + 1] = {};
    int32_t count = 0;
};

// The scope chain of a clip's object (level 0's without one): the object,
// then the current realm's global object.
void buildScopeChain(CorePlayer* player, Raz1Object* clip, Raz1ScopeList* out);

// Reads a variable named with a path along the scope chain of a clip's
// object (level 0's for null). A name that is a slash path of a clip (no
// '.' or ':') reads as that clip. owner, when not null, receives the object
// that held the variable (null for a clip).
bool getVariable(CorePlayer* player, Raz1Object* object, Raz1Value name, Raz1Value* result, Raz1Object** owner);
// The variable's text (ToString), a new C string (systemMalloc), or null
// when there is no such variable.
char* getVariableString(CorePlayer* player, Raz1Object* object, const char* name);
char* getVariableStringValue(CorePlayer* player, Raz1Object* object, Raz1Value name);
// Stores into the first entry of the chain that holds the variable, a
// clip's numbered property by its name, else into the nearest object of
// the chain before the global object.
void setVariable(CorePlayer* player, Raz1Object* clip, Raz1Value name, Raz1Value value);

}  // namespace tuvo
