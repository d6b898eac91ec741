// The exception table of a method body: its handlers in the order the
// block lists them.
#pragma once

#include <cstdint>

#include "vm/gc/GC.h"

namespace tuvo {

class Traits;

// One handler of a method's exception table, as the verifier read and
// checked it. Code offsets are from the start of the method's code; [from,
// to) is protected.
struct ExceptionHandler {
    Traits* type;         // the caught type (null: takes every value)
    Traits* scopeTraits;  // the catch scope: Object, or a one-slot catch type
    intptr_t target;      // where the handler starts
    intptr_t from;
    intptr_t to;          // exclusive
};

// Kept with the method, so whoever runs the body finds its handlers without
// reading the block again. Traced exactly.
class ExceptionHandlerTable : public GCTraceableObject {
public:
    static ExceptionHandlerTable* create(GC* gc, uint32_t count);
    bool gcTrace(GC* gc, size_t cursor) override;

    uint32_t count() const { return count_; }
    ExceptionHandler& at(uint32_t i) { return handlers_[i]; }
    const ExceptionHandler& at(uint32_t i) const { return handlers_[i]; }

private:
    explicit ExceptionHandlerTable(uint32_t count) : count_(count) {}

    uint32_t count_;
    ExceptionHandler handlers_[1];  // count entries follow
};

}  // namespace tuvo
