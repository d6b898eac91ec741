// Fields of a plain C++ object that hold collected objects for a while (a
// coder's tables of what it has read or written, say), kept in a root of the
// collector: the root lives in FixedMalloc memory and is scanned whole at
// every mark, and counted fields (RCMember, ValueMember, the legacy value
// member) keep their referents through every reap of the zero count table.
// So what the fields name stays alive wherever the holder lives: on the
// stack, inside another object or on the system heap, where neither the
// stack scan nor the marker would find a raw pointer.
//
// Fields is a plain struct of such members; it is made zeroed and
// destroyed, releasing what it counts, with the holder. One root is
// registered per holder: make one per coder, not per value.
#pragma once

#include <memory>

#include "vm/gc/RootRegion.h"

namespace tuvo {

template <class Fields>
class RootedFields {
public:
    explicit RootedFields(GC* gc) : root_(new Root(gc)) {}
    RootedFields(const RootedFields&) = delete;
    RootedFields& operator=(const RootedFields&) = delete;

    Fields* operator->() const { return &root_->fields; }
    Fields& operator*() const { return root_->fields; }

private:
    struct Root final : RootRegion {
        explicit Root(GC* gc) : RootRegion(gc) {}
        Fields fields;
    };
    std::unique_ptr<Root> root_;
};

}  // namespace tuvo
