#include "player/api/system/SampleMembers.h"

#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"

namespace tuvo {

double sampledValueSize(ScriptValue value) {
    if (isObjectValue(value))
        return double(objectOf(value)->bytesUsed());
    if (isStringValue(value))
        return double(stringOf(value)->bytesUsed());
    if (isNamespaceValue(value))
        return double(static_cast<Namespace*>(valuePointer(value))->bytesUsed());
    if (isDoubleValue(value))
        return 8;
    return 4;
}

void setSampleMember(ScriptObject* object, const char* name, ScriptValue value) {
    String* key = object->core()->internStringLatin1(name);
    Binding b = object->traits()->bindings()->findBindingByName(key);
    if (b == kBindingAmbiguous || (bindingKind(b) != kBindVar && bindingKind(b) != kBindConst))
        return;
    object->setSlotValue(bindingIndex(b), value);
}

}  // namespace tuvo
