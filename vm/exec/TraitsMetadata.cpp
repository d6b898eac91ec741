/*
 * Records where the metadata list of each slot and method lies in the block, by one walk over a
 * type's trait list. The type's bindings come first: their counts size the position table, and
 * their names turn each trait into an index. Lookups start at the type's own level and move down
 * the base chain to the first recorded position, giving back that level's pool with it.
 */
#include "vm/exec/TraitsMetadata.h"

#include <new>

#include "vm/core/MultinameHashtable.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcBytes.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

TraitsMetadata* TraitsMetadata::build(Traits* t) {
    LoaderCore* core = t->core();
    if ((core->verboseFlags() & kVerboseTraits) && core->console()) {
        TextWriter& w = *core->console();
        w.writeCString("Generate TraitsMetadata for ");
        t->printName(w);
        w.writeCString("\n");
    }
    GC* gc = core->gc();
    TraitsBindings* tb = t->bindings();
    TraitsMetadata* base = t->base() ? t->base()->metadata() : nullptr;
    uint32_t slots = tb->slotCount(), methods = tb->methodCount();
    size_t words = size_t(slots) + methods;
    // One pointer array holds slot positions first, then method positions. With 3 slots and 2
    // methods, method 1 is at word 4. Zeroed memory makes null mean that no list was recorded at
    // this level.
    void* mem = gc->allocExtra(sizeof(TraitsMetadata), checkedSizeMultiply(words ? words : 1, sizeof(void*)),
                               AllocZeroed | AllocWithPointers | AllocFinalized);
    auto* md = ::new (mem) TraitsMetadata();
    md->base_.set(md, base);
    md->pool_.set(md, t->pool());
    md->slotCount_ = slots;
    md->methodCount_ = methods;
    Traits* itraits = t->kind() == kTraitsClass ? t->instanceTraits() : t;
    md->classMetadata_ = itraits ? itraits->metadataPosition() : nullptr;
    const uint8_t* p = t->traitListPosition();
    if (!p)
        return md;
    AbcPool* pool = t->pool();
    uint32_t count = abcbytes::readU30(p);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameIndex = abcbytes::readU30(p);
        uint8_t kindByte = *p++;
        uint8_t kind = kindByte & 0x0F;
        abcbytes::skipU30(p, 2);
        // For these kinds a byte follows the value index only when that index is nonzero. Both
        // must be consumed exactly, or every later trait is read from the wrong position.
        if (kind == 0 || kind == 6) {
            if (abcbytes::readU30(p))
                ++p;
        }
        if (!(kindByte & 0x40))
            continue;
        // The saved position is that of the count, so a reader finds the length first. Moving p
        // past the entries before the name lookup lets the later continue land on the next trait.
        const uint8_t* list = p;
        abcbytes::skipU30(p, abcbytes::readU30(p));
        Multiname m;
        if (!pool->qnameAt(nameIndex, m, nullptr))
            continue;
        Binding b = tb->names()->get(m.name, m.namespaceAt(0));
        uint32_t index = bindingIndex(b);
        switch (bindingKind(b)) {
        case kBindVar:
        case kBindConst:
            if (index < slots)
                md->slotPositions()[index] = list;
            break;
        case kBindMethod:
        case kBindGetter:
        case kBindSetter:
        case kBindGetSet:
            // A pair has a single binding whose index is the getter's: bound at 4, the setter's
            // list goes to method 5.
            if (kind == 3)
                index += 1;  // the setter of a pair
            if (index < methods)
                md->methodPositions()[index] = list;
            break;
        default:
            break;
        }
    }
    return md;
}

const uint8_t* TraitsMetadata::slotMetadata(uint32_t i, AbcPool** pool) const {
    // An index beyond a base's count, or a null entry there, just moves the search on to the next
    // base.
    for (const TraitsMetadata* m = this; m; m = m->base_)
        if (i < m->slotCount_ && m->slotPositions()[i]) {
            *pool = m->pool_;
            return m->slotPositions()[i];
        }
    *pool = nullptr;
    return nullptr;
}

const uint8_t* TraitsMetadata::methodMetadata(uint32_t i, AbcPool** pool) const {
    for (const TraitsMetadata* m = this; m; m = m->base_)
        if (i < m->methodCount_ && m->methodPositions()[i]) {
            *pool = m->pool_;
            return m->methodPositions()[i];
        }
    *pool = nullptr;
    return nullptr;
}

}  // namespace tuvo
