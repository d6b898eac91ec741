// The dynamic properties of plain Object instances, enumerated with the
// ordinal protocol of nextNameIndex, nextName and nextValue but one table
// lookup per member instead of four (the writers of JSON and AMF3 walk
// every member of every object they write).
//
//     if (ValueHashtable* t = plainObjectTable(o)) {
//         ScriptValue name, value;
//         for (int32_t i = nextPlainMember(core, t, 0, name, value); i > 0;
//              i = nextPlainMember(core, t, i, name, value))
//             ...  // name and value as nextName(i) and nextValue(i)
//     }
//
// The steps read and move the table's enumeration cache exactly as the
// object's own calls would, so an enumeration that script code changes
// between steps goes on as it would have.
#pragma once

#include <cstdint>

#include "vm/core/BuiltinType.h"
#include "vm/core/ScriptValue.h"
#include "vm/core/ValueHashtable.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"

namespace tuvo {

// The inline table of an instance of Object itself, whose enumeration is
// ScriptObject's own; null for every other object (their classes may
// enumerate otherwise) and for out-of-line tables.
inline ValueHashtable* plainObjectTable(ScriptObject* o) {
    return o->traits()->builtinType() == kBuiltinObject ? o->inlineTable() : nullptr;
}

// As index = o->nextNameIndex(index), then name = o->nextName(index) and
// value = o->nextValue(index) (integer keys as their interned text), with
// one table lookup; 0 past the end.
inline int32_t nextPlainMember(VMCore* core, ValueHashtable* t, int32_t index, ScriptValue& name, ScriptValue& value) {
    if (index < 0 || !t->capacityExponent())
        return 0;
    ScriptValue key;
    uint32_t next = t->nextEntry(uint32_t(index), key, value);
    if (!next)
        return 0;
    if (key == kNullString) {
        name = kNullObject;
        value = kNullObject;
    } else {
        name = isIntegerValue(key) ? stringToValue(core->valueToInternedString(key)) : key;
    }
    return int32_t(next);
}

}  // namespace tuvo
