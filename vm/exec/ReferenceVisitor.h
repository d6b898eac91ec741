// What a script object shows the memory profiler of the storage it holds
// besides its own fields (ScriptObject::visitReferences): the table of its
// dynamic properties, a dense list of values, a native block. The profiler
// sizes and walks them; the object stays what it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class ScriptObject;
class ValueHashtable;

class ReferenceVisitor {
public:
    virtual ~ReferenceVisitor() = default;
    // The owner's dynamic properties.
    virtual void visitTable(ScriptObject* owner, ValueHashtable* table) = 0;
    // count values of the owner's dense storage (an array's elements).
    virtual void visitValues(ScriptObject* owner, const ScriptValue* values, uint32_t count) {
        (void)owner, (void)values, (void)count;
    }
    // A native block of the owner's, bytes long (a byte array's data).
    virtual void visitNative(ScriptObject* owner, const void* block, size_t bytes) {
        (void)owner, (void)block, (void)bytes;
    }
};

}  // namespace tuvo
