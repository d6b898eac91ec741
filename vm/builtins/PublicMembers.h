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

}  // namespace tuvo
