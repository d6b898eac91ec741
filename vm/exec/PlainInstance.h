// Plain instances (script objects with no native part) made in one step
// where nothing watches new objects: the next item of a young block's bump
// range (GC::allocYoungQuiet) and the header written in place, its words
// stored as they are (no marking runs, and a young object's references are
// uncounted). Inline where such objects are made by the million:
// ScriptObject::create and compiled constructions (aotCreateInstanceOf).
#pragma once

#include <cstddef>
#include <new>

#include "vm/exec/DispatchTable.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"

namespace tuvo {

// Bytes of an instance of t: its slots and table, never less than the header.
inline size_t instanceBytes(const Traits* t) {
    return t->totalSize() < sizeof(ScriptObject) ? sizeof(ScriptObject) : t->totalSize();
}

inline ScriptObject::ScriptObject(QuietYoung, DispatchTable* vt, ScriptObject* proto)
    : RefCountedObject(RefCountedObject::QuietYoung{}) {
    vtable_.initQuiet(vt);
    proto_.initQuietYoung(proto);
}

__attribute__((always_inline)) inline ScriptObject* ScriptObject::createQuiet(DispatchTable* vt, ScriptObject* proto) {
    void* item = gcOf(vt)->allocYoungQuiet(instanceBytes(vt->traits()));
    return item ? ::new (item) ScriptObject(QuietYoung{}, vt, proto) : nullptr;
}

}  // namespace tuvo
