// A ValueHashtable inside a small collected object, for owners that are not
// collected themselves (the core's set of versioned URIs).
#pragma once

#include "vm/core/ValueHashtable.h"

namespace tuvo {

class ValueHashtableHolder : public GCTraceableObject {
public:
    ValueHashtableHolder(GC* gc, uint32_t pairs) { table.init(gc, pairs); }
    bool gcTrace(GC* gc, size_t cursor) override {
        (void)cursor;
        table.gcTrace(gc);
        return false;
    }
    ValueHashtable table;
};

}  // namespace tuvo
