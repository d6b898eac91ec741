// The exception handlers of a method body as the verifier read and checked
// them: kept with the method so that whoever runs the body finds its
// handlers without reading the block again.
#pragma once

#include <cstdint>

#include "vm/gc/GC.h"

namespace tuvo {

class Traits;

struct ExceptionHandler {
    int32_t from;    // code offsets: [from, to) is protected
    int32_t to;
    int32_t target;  // where the handler starts
    Traits* type;    // the caught type (null: any)
    Traits* scope;   // the catch scope: Object, or a one-slot catch type
};

// Scanned conservatively: the handlers' Traits stay reachable through it.
class ExceptionHandlerTable : public GCObject {
public:
    static ExceptionHandlerTable* create(GC* gc, uint32_t count);
    uint32_t count() const { return count_; }
    ExceptionHandler& at(uint32_t i) { return handlers_[i]; }
    const ExceptionHandler& at(uint32_t i) const { return handlers_[i]; }

private:
    ExceptionHandlerTable() = default;
    uint32_t count_ = 0;
    ExceptionHandler handlers_[1];
};

}  // namespace tuvo
