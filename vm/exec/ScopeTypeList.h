// The static side of a captured scope chain: the Traits of each scope (bit 0
// set for a with-scope) and the owner, the Traits of the code that captured
// them. The optional extra entry (counted in fullCount only) is known to the
// owner but is not part of the chain, and lists that extend this one do not
// inherit it.
#pragma once

#include <cstdint>

#include "vm/gc/GC.h"

namespace tuvo {

class Traits;

class ScopeTypeList : public GCObject {
public:
    // entries: Traits pointers, with bit 0 on with-scopes.
    static ScopeTypeList* create(GC* gc, Traits* owner, const ScopeTypeList* outer, const uintptr_t* entries,
                                 uint32_t entryCount, Traits* appended, Traits* extra);
    // A null-terminated array; its last element becomes the extra entry.
    static ScopeTypeList* createFromArray(GC* gc, Traits* owner, Traits* const* array);
    // n Traits of which the last w are with-scopes.
    static ScopeTypeList* createFromValues(GC* gc, Traits* owner, const ScopeTypeList* outer,
                                           Traits* const* types, uint32_t n, uint32_t w, Traits* appended,
                                           Traits* extra);

    ScopeTypeList* retarget(GC* gc, Traits* newOwner);
    bool equals(const ScopeTypeList* other) const;

    uint32_t count() const { return count_; }
    uint32_t fullCount() const { return fullCount_; }
    Traits* owner() const { return owner_; }
    Traits* at(uint32_t i) const { return reinterpret_cast<Traits*>(entries_[i] & ~uintptr_t(1)); }
    bool isWith(uint32_t i) const { return entries_[i] & 1; }
    uintptr_t entry(uint32_t i) const { return entries_[i]; }

private:
    static ScopeTypeList* allocate(GC* gc, Traits* owner, uint32_t count, uint32_t fullCount);

    uint32_t count_ = 0;
    uint32_t fullCount_ = 0;
    Traits* owner_ = nullptr;
    uintptr_t entries_[1];
};

}  // namespace tuvo
