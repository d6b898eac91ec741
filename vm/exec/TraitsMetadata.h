// Where the metadata lists of a type's slots and methods lie in the block:
// per slot index and per dispatch index, found at this level or the nearest
// base level that has an entry.
#pragma once

#include <cstdint>

#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class AbcPool;
class Traits;

class TraitsMetadata : public GCFinalizedObject {
public:
    static TraitsMetadata* build(Traits* t);

    TraitsMetadata* base() const { return base_; }
    AbcPool* pool() const { return pool_; }
    const uint8_t* classMetadata() const { return classMetadata_; }
    // Position of the metadata list of slot i (and its pool), or null.
    const uint8_t* slotMetadata(uint32_t i, AbcPool** pool) const;
    const uint8_t* methodMetadata(uint32_t i, AbcPool** pool) const;
    // The two numberings of a type's members that carry metadata lists.
    enum class MemberIndex : uint8_t { Method, Slot };
    const uint8_t* memberMetadata(MemberIndex kind, uint32_t i, AbcPool** pool) const {
        return kind == MemberIndex::Slot ? slotMetadata(i, pool) : methodMetadata(i, pool);
    }

private:
    TraitsMetadata() = default;
    const uint8_t** slotPositions() const { return const_cast<const uint8_t**>(positions_); }
    const uint8_t** methodPositions() const { return const_cast<const uint8_t**>(positions_) + slotCount_; }

    GCMember<TraitsMetadata> base_;
    GCMember<AbcPool> pool_;
    uint32_t slotCount_ = 0;
    uint32_t methodCount_ = 0;
    const uint8_t* classMetadata_ = nullptr;
    const uint8_t* positions_[1];
};

}  // namespace tuvo
