// The names of a value's type that the builtin library's reflection
// functions give: the qualified name as a Multiname prints (with the "$" of
// class Traits names removed; "*" for the any type).
#pragma once

#include "vm/core/ScriptValue.h"

namespace tuvo {

class String;
class Toplevel;
class Traits;

// The Traits describing a value: void for undefined, null for the nulls,
// int for integers in [-2^28, 2^28), else the value's own type.
Traits* describedTraits(Toplevel* toplevel, ScriptValue v);
String* describeTypeName(Toplevel* toplevel, ScriptValue v);
// The name of the base of the value's type (of the instance type for a
// class value); null when there is none or the base is Class.
String* describeBaseName(Toplevel* toplevel, ScriptValue v);
String* typeName(Toplevel* toplevel, Traits* t);

}  // namespace tuvo
