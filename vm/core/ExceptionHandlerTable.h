// The exception table of a method body: its handlers in the order the
// block lists them.
#pragma once

#include <cstdint>

#include "vm/gc/GC.h"

namespace tuvo {

class Traits;

// One handler of a method's exception table.
struct ExceptionHandler {
    Traits* type;        // null: takes every value
    Traits* scopeTraits;
    intptr_t target;
    intptr_t from;
    intptr_t to;         // exclusive
};

class ExceptionHandlerTable : public GCTraceableObject {
public:
    static ExceptionHandlerTable* create(GC* gc, int32_t count);
    bool gcTrace(GC* gc, size_t cursor) override;

    int32_t count() const { return count_; }
    ExceptionHandler& at(int32_t i) { return handlers_[i]; }

private:
    explicit ExceptionHandlerTable(int32_t count) : count_(count) {}

    int32_t count_;
    ExceptionHandler handlers_[1];  // count entries follow
};

}  // namespace tuvo
