// The dynamic properties of plain Object instances, enumerated with the
// ordinal protocol of nextNameIndex, nextName and nextValue but one table
// lookup per member instead of four (the writers of JSON and AMF3 walk
// every member of every object they write).
//
//     if (ValueHashtable* t = plainObjectTable(o))
//         for (int32_t i = nextPlainIndex(t, 0); i > 0; i = nextPlainIndex(t, i)) {
//             ScriptValue name, value;
//             plainMemberAt(core, t, i, name, value);  // as nextName(i), nextValue(i)
//             ...
//         }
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

// As o->nextNameIndex(index).
inline int32_t nextPlainIndex(ValueHashtable* t, int32_t index) {
    if (index < 0 || !t->capacityExponent())
        return 0;
    return int32_t(t->nextIndex(uint32_t(index)));
}

// name and value as o->nextName(index) and o->nextValue(index) give them
// (null past the end; integer keys as their interned text).
inline void plainMemberAt(VMCore* core, ValueHashtable* t, int32_t index, ScriptValue& name, ScriptValue& value) {
    ScriptValue key;
    if (index <= 0 || !t->capacityExponent() || !t->entryAt(uint32_t(index), key, value) || key == kNullString) {
        name = kNullObject;
        value = kNullObject;
        return;
    }
    name = isIntegerValue(key) ? stringToValue(core->valueToInternedString(key)) : key;
}

}  // namespace tuvo
