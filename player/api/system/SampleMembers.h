// How the sampler's natives measure values and fill the sample classes'
// members, which script sees as constants.
#pragma once

#include "vm/core/ScriptValue.h"

namespace tuvo {

class ScriptObject;

// The size getSize reports: an object's, string's or namespace's heap size
// as it reports it, 8 for a boxed double, 4 for a value held in the value
// word itself (null, undefined, integers, booleans).
double sampledValueSize(ScriptValue value);

// Writes the member of that public name into its slot (converted to the
// slot's type); a name the object has no slot for is ignored.
void setSampleMember(ScriptObject* object, const char* name, ScriptValue value);

}  // namespace tuvo
