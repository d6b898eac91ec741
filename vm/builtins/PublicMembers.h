// The public names a type binds, for the coders that write an object's
// declared members (JSON, AMF3): every level of the bindings, the type's own
// level first, each name once (from the most derived level that binds it),
// with whether the member carries [Transient] metadata.
#pragma once

#include <vector>

#include "vm/exec/TraitsBindings.h"

namespace tuvo {

class String;
class Traits;

struct PublicMember {
    String* name;
    Binding binding;
    // [Transient] on the slot, the method or the getter (index of the
    // binding), and on the setter of an accessor pair.
    bool transient;
    bool setterTransient;
};

// Level by level in table order; names in other namespaces are left out.
std::vector<PublicMember> publicMembers(Traits* t, String* transientName);

// The declared members an object coder writes for instances of a class
// (AMF3's traits, AMF0's sealed members): the writable variables, then the
// read-write accessor pairs, none of them [Transient]; variables in slot
// order, accessors in dispatch order, so a class always writes its names
// alike. accessors[i] tells a getter (which may run script code) from a
// variable.
struct SerializedMembers {
    std::vector<String*> names;
    std::vector<bool> accessors;
};
SerializedMembers serializedMembers(Traits* t, String* transientName);

}  // namespace tuvo
