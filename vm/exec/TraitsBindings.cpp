/*
 * Turns the trait list of a type into its name bindings and, on request, its slot layout and
 * method table. A build starts from the base's counts, walks the trait records once to number
 * slots and methods, then allocates the result, copies the base's tables in and walks the records
 * again to place slots and methods. The counts from the first walk must match what the second one
 * places. Lookups go from a type's own names through its bases and stop at the first hit; the
 * interface check relies on them and on aliases added by the build. With a toplevel a failed check
 * raises a VerifyError; without one the build skips some checks and returns null on others.
 */
#include "vm/exec/TraitsBindings.h"

#include <cstring>
#include <new>
#include <vector>

#include "vm/core/ErrorMessages.h"
#include "vm/core/MultinameHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcBytes.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/Traits.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// The first two tables are indexed by the kind already bound and hold one bit per new kind. A zero
// row in kAllowed means nothing may be declared over that kind. Example: row 5 allows kinds 5 and
// 6 but demands the override attribute only for 5, so adding kind 6 beside an inherited kind 5
// must come without the attribute.
constexpr uint32_t bit(uint32_t k) { return 1u << k; }
// New binding kinds allowed over an existing kind.
constexpr uint32_t kAllowed[8] = {bit(1) | bit(5) | bit(6), bit(1), 0, 0, 0, bit(5) | bit(6), bit(5) | bit(6),
                                  bit(5) | bit(6)};
// New kinds that require the override attribute over an existing kind.
constexpr uint32_t kRequiresOverride[8] = {0, bit(1), 0, 0, 0, bit(5), bit(6), bit(5) | bit(6)};
// Class binding kinds that satisfy an interface binding kind.
constexpr uint32_t kSatisfies[8] = {0, bit(1), 0, 0, 0, bit(5) | bit(6) | bit(7), bit(5) | bit(6) | bit(7),
                                    bit(5) | bit(6) | bit(7)};

// Maps a declared type to the storage tag kept in the low bits of a slot word. A null type means
// an untyped slot, which holds a full value just like Object and void do.
uint32_t storageOf(Traits* t) {
    if (!t)
        return kSlotValue;
    switch (t->builtinType()) {
    case kBuiltinAny:
    case kBuiltinObject:
    case kBuiltinVoid:
        return kSlotValue;
    case kBuiltinString:
        return kSlotString;
    case kBuiltinNamespace:
        return kSlotNamespace;
    case kBuiltinInt:
        return kSlotInt;
    case kBuiltinUint:
        return kSlotUint;
    case kBuiltinBoolean:
        return kSlotBoolean;
    case kBuiltinNumber:
        return kSlotNumber;
    case kBuiltinFloat:
        // This tag needs a fourth bit, while slot words shift the offset by only two. The two
        // never overlap as long as offsets are multiples of 4: offset 24 gives (24 << 2) | 8 =
        // 104, whose low four bits are the tag.
        return 8;  // 32-bit float storage
    default:
        return kSlotObject;
    }
}
uint32_t widthOf(uint32_t storage) {
    return (storage == kSlotInt || storage == kSlotUint || storage == kSlotBoolean || storage == 8) ? 4 : 8;
}

// One decoded trait entry. The id is rewritten during the first walk of build, so the second walk
// must use the same vector rather than decode the block again.
struct TraitRecord {
    uint32_t nameIndex;
    uint8_t kind;
    uint8_t attrs;
    uint32_t id;
    uint32_t index;  // type name, method or class index
};

// Decodes a whole trait list into out, replacing what it held; a null position gives an empty
// list. Every variable-length part has to be consumed even when it is not kept, or the next record
// would be read from the wrong byte.
void readTraits(const uint8_t* p, std::vector<TraitRecord>& out) {
    out.clear();
    if (!p)
        return;
    uint32_t count = abcbytes::readU30(p);
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        TraitRecord r{};
        r.nameIndex = abcbytes::readU30(p);
        uint8_t kindByte = *p++;
        // The low four bits are the trait kind and the high four its attributes: 0x21 is kind 1
        // with the attribute 0x20 that overrideCheck reads as override.
        r.kind = kindByte & 0x0F;
        r.attrs = kindByte & 0xF0;
        r.id = abcbytes::readU30(p);
        r.index = abcbytes::readU30(p);
        // Kinds 0 and 6 carry an initial value index, followed by one more byte only when that
        // index is not zero. Neither is needed for bindings.
        if (r.kind == 0 || r.kind == 6) {
            if (abcbytes::readU30(p))
                ++p;
        }
        // With this attribute a count and that many metadata indexes follow the record.
        if (kindByte & 0x40)
            abcbytes::skipU30(p, abcbytes::readU30(p));
        out.push_back(r);
    }
}

}  // namespace

// Holds the state of one build, for a single owner and layout choice. The toplevel may be null,
// and then errors are reported through the return value.
class BindingsBuilder {
public:
    BindingsBuilder(Traits* owner, Toplevel* toplevel, BindingsLayout layout)
        : t_(owner), tl_(toplevel), layout_(layout == BindingsLayout::With), core_(owner->core()),
          pool_(owner->pool()) {}

    TraitsBindings* build();

private:
    // Does not return, so code placed after "if (tl_) fail(...)" runs only when there is no
    // toplevel.
    [[noreturn]] void fail(ErrorId id, String* a1 = nullptr, String* a2 = nullptr) {
        core_->raise(tl_, ErrorKind::VerifyError, id, a1, a2);
    }
    Binding overrideCheck(uint32_t newKind, String* name, Namespace* ns, uint8_t attrs, bool* failed);
    Binding lookupBase(String* name, Namespace* ns);
    // A record of kind 4 stores a class index, so its type comes straight from the pool's class
    // list; the other slot kinds store a type name that must be resolved.
    Traits* slotType(const TraitRecord& r) {
        if (r.kind == 4) {
            Traits* ct = pool_->classAt(r.index);
            return ct;
        }
        return pool_->resolveTypeName(r.index, tl_);
    }

    Traits* t_;
    Toplevel* tl_;
    bool layout_;
    LoaderCore* core_;
    AbcPool* pool_;
    TraitsBindings* baseBindings_ = nullptr;
};

// Finds what the base chain already binds to a name. The owner's protected namespace differs from
// the base's, so a protected name is looked up under the base's namespace; without the switch an
// inherited protected member would seem new and its override would be refused.
Binding BindingsBuilder::lookupBase(String* name, Namespace* ns) {
    if (!baseBindings_)
        return 0;
    Traits* base = t_->base();
    if (ns && ns == t_->protectedNamespace() && base && base->protectedNamespace())
        ns = base->protectedNamespace();
    return baseBindings_->findBinding(name, ns);
}

// Checks a method or accessor declaration against the base chain and returns the inherited
// binding, or 0 when the name is new. The override attribute must match exactly: it is an error
// both when missing where required and when present where nothing is overridden. A 0 result is
// ambiguous by itself, so callers must test failed first.
Binding BindingsBuilder::overrideCheck(uint32_t newKind, String* name, Namespace* ns, uint8_t attrs, bool* failed) {
    *failed = false;
    Binding found = lookupBase(name, ns);
    uint32_t e = bindingKind(found);
    bool allowed = kAllowed[e] & bit(newKind);
    bool needs = kRequiresOverride[e] & bit(newKind);
    bool has = attrs & 0x20;
    if (allowed && needs == has)
        return found;
    if ((core_->verboseFlags() & kVerboseTraits) && core_->console()) {
        TextWriter& w = *core_->console();
        w.writeCString("illegal override in ");
        t_->printName(w);
        w.writeCString(": ").writeString(name).writeCString("\n");
    }
    if (tl_)
        fail(kErrorIllegalOverride, name, t_->formatName());
    *failed = true;
    return 0;
}

TraitsBindings* BindingsBuilder::build() {
    GC* gc = core_->gc();
    if ((core_->verboseFlags() & kVerboseTraits) && core_->console()) {
        TextWriter& w = *core_->console();
        w.writeCString("Generate TraitsBindings for ");
        t_->printName(w);
        w.writeCString("\n");
    }
    // The hint is the base 2 logarithm of the table size, learned at the end of the first build. A
    // type's bindings may be built again with layout, and that second table then starts large
    // enough.
    uint32_t capacity = t_->sizeHint() ? (1u << t_->sizeHint()) : 2;
    MultinameBindingTable* names = MultinameBindingTable::create(gc, capacity);

    // The base's bindings come first because this type's slot and method numbers continue from its
    // counts. Inherited members keep their numbers in every subclass.
    Traits* base = t_->base();
    if (base)
        baseBindings_ = base->bindings();
    uint32_t baseSlots = baseBindings_ ? baseBindings_->slotCount() : 0;
    uint32_t baseMethods = baseBindings_ ? baseBindings_->methodCount() : 0;

    std::vector<TraitRecord> traits;
    uint32_t slotCount = baseSlots;
    uint32_t methodCount = baseMethods;
    // Filled only with layout. Slots in neither group are 8-byte reference or value slots, whose
    // number is later found by subtraction.
    uint32_t numSlots = 0, smallSlots = 0;

    if (t_->kind() == kTraitsCatch) {
        // One variable: slot 0 named by the type's name.
        if (t_->name())
            names->put(t_->name(), t_->ns(), makeBinding(0, kBindVar));
        slotCount = 1;
    } else {
        // Repeats the base's protected names under this type's own protected namespace, with the
        // same binding values, so code using that namespace finds them at this level. The base's
        // table already holds the copies from its own base, so one level is enough.
        if (baseBindings_ && t_->protectedNamespace() && base->protectedNamespace()) {
            MultinameBindingTable* bn = baseBindings_->names();
            for (uint32_t o = bn->nextIndex(0); o; o = bn->nextIndex(o))
                if (bn->namespaceAt(o) == base->protectedNamespace())
                    names->put(bn->keyAt(o), t_->protectedNamespace(), bn->valueAt(o));
        }
        readTraits(t_->traitListPosition(), traits);
        // Slot ids are honoured only when every base level with slots comes
        // from this pool.
        bool honour = true;
        // A base level counts only if it adds slots of its own, that is, if its slot count exceeds
        // that of the level below it.
        for (Traits* b = base; b; b = b->base())
            if (b->pool() != pool_ && b->bindings()->slotCount() > (b->base() ? b->base()->bindings()->slotCount() : 0))
                honour = false;
        uint32_t traitCount = uint32_t(traits.size());
        for (TraitRecord& r : traits) {
            if (r.kind > 6)
                continue;
            Multiname m;
            if (!pool_->qnameAt(r.nameIndex, m, tl_))
                return nullptr;
            String* name = m.name;
            Namespace* ns = m.namespaceAt(0);
            if (r.kind == 0 || r.kind == 6 || r.kind == 4) {
                uint32_t number;
                // Declared ids count from 1 and may leave gaps: with two base slots and ids 3 and
                // 5, slotCount becomes 5 and slot 4 stays undefined until the layout fills it. An
                // id of 0, or any id when ids are not honoured, gets the next free number.
                if (honour && r.id != 0) {
                    number = r.id;
                    if (number > slotCount)
                        slotCount = number;
                } else {
                    number = ++slotCount;
                }
                if (tl_) {
                    // Bounds a declared id before it sizes any allocation: own ids cannot run past
                    // the base's slots plus one per trait record.
                    if (honour && number > baseSlots + traitCount)
                        fail(kErrorCorruptAbc);
                    if (number <= baseSlots)
                        fail(kErrorIllegalOverride, name, base ? base->formatName() : nullptr);
                    if (names->get(name, ns))
                        fail(kErrorCorruptAbc);
                    if (t_->isInterface())
                        fail(kErrorOnlyMethods, t_->formatName());
                }
                r.id = number;  // remembered for the layout pass
                // Bindings index the slot table from 0 while ids count from 1.
                names->put(name, ns, makeBinding(number - 1, r.kind == 0 ? kBindVar : kBindConst));
                if (layout_) {
                    uint32_t st = storageOf(slotType(r));
                    if (st == kSlotNumber)
                        ++numSlots;
                    else if (widthOf(st) == 4)
                        ++smallSlots;
                }
            } else if (r.kind == 2 || r.kind == 3) {
                uint32_t newKind = r.kind == 2 ? kBindGetter : kBindSetter;
                // The type's own names are tried first because the other half of a getter and
                // setter pair may have been bound already; only a name not found there is checked
                // against the base.
                Binding existing = names->get(name, ns);
                if (!existing) {
                    bool failed;
                    existing = overrideCheck(newKind, name, ns, r.attrs, &failed);
                    if (failed)
                        return nullptr;
                }
                uint32_t ek = bindingKind(existing);
                if (ek == kBindNone) {
                    names->put(name, ns, makeBinding(methodCount, newKind));
                    // An accessor takes two method entries even if only one half exists, the
                    // getter at the index and the setter right after it. A getter at 6 leaves 7
                    // free, so a later setter, here or in a subclass, needs no new number.
                    methodCount += 2;
                } else if (ek == kBindGetter || ek == kBindSetter || ek == kBindGetSet) {
                    // The second half merges into the pair and keeps its index, so a call through
                    // the base's method number still reaches the right entry.
                    if ((ek == kBindSetter && newKind == kBindGetter) || (ek == kBindGetter && newKind == kBindSetter))
                        names->put(name, ns, makeBinding(bindingIndex(existing), kBindGetSet));
                    else
                        names->put(name, ns, existing);
                } else {
                    if (tl_)
                        fail(kErrorCorruptAbc);
                    return nullptr;
                }
            } else if (r.kind == 1) {
                bool failed;
                Binding existing = overrideCheck(kBindMethod, name, ns, r.attrs, &failed);
                if (failed)
                    return nullptr;
                if (bindingKind(existing) == kBindNone) {
                    names->put(name, ns, makeBinding(methodCount, kBindMethod));
                    methodCount += 1;
                } else if (bindingKind(existing) == kBindMethod) {
                    // An override reuses the inherited number, so calls compiled against the base
                    // find the new method in the same table entry.
                    names->put(name, ns, existing);
                } else {
                    if (tl_)
                        fail(kErrorCorruptAbc);
                    return nullptr;
                }
            }
        }
    }

    // Allocate with the base's tables copied in.
    uint32_t slotCap = layout_ ? slotCount : 0;
    uint32_t methodCap = layout_ ? methodCount : 0;
    // A slot entry takes two 8-byte words, its type and its packed word, and a method entry takes
    // one. The memory must start zeroed, since a slot word of 0 means "not placed yet" in the
    // checks below.
    size_t extraWords = size_t(slotCap) * 2 + methodCap;
    void* mem = gc->allocExtra(sizeof(TraitsBindings), checkedSizeMultiply(extraWords, 8),
                               AllocZeroed | AllocWithPointers | AllocFinalized);
    auto* tb = ::new (mem) TraitsBindings();
    tb->owner_.set(tb, t_);
    tb->base_.set(tb, baseBindings_);
    tb->names_.set(tb, names);
    tb->slotCount_ = slotCount;
    tb->methodCount_ = methodCount;
    tb->slotCapacity_ = slotCap;
    tb->methodCapacity_ = methodCap;
    tb->hasTables_ = layout_;
    // Own slots begin where the base's table offset is, or at the end of the base when that offset
    // is zero. The base's sizes must therefore be set before a build with layout.
    uint32_t baseEnd = base ? (base->tableOffset() ? base->tableOffset() : base->totalSize()) : 0;
    tb->slotAreaEnd_ = baseBindings_ ? baseBindings_->slotAreaEnd_ : 0;
    if (layout_ && baseBindings_ && !baseBindings_->hasTables_)
        baseBindings_ = nullptr;  // a base without layout has no tables to copy (should not happen)
    // Inherited slots keep their offsets, so code written for the base can read a subclass object.
    // Method entries are copied too, and overrides replace them in the second walk.
    if (layout_ && baseBindings_) {
        for (uint32_t i = 0; i < baseSlots && i < baseBindings_->slotCapacity_; ++i) {
            tb->setSlotType(i, baseBindings_->slots()[i].type);
            tb->slots()[i].word = baseBindings_->slots()[i].word;
        }
        for (uint32_t i = 0; i < baseMethods && i < baseBindings_->methodCapacity_; ++i)
            tb->setMethod(i, baseBindings_->methods()[i]);
    }
    // Puts back the base dropped for the table copy, since the name lookups below still need it.
    baseBindings_ = tb->base_;

    uint32_t areaSize = 0;
    // The single catch variable sits directly after the native part. The declaration starts with
    // its type name index, and a missing type makes an untyped slot.
    if (layout_ && t_->kind() == kTraitsCatch) {
        const uint8_t* p = t_->declaration();
        Traits* type = p ? pool_->resolveTypeName(abcbytes::readU30(p), nullptr) : nullptr;
        uint32_t st = storageOf(type);
        tb->setSlotType(0, type);
        tb->slots()[0].word = (uint32_t(t_->nativeSize()) << 2) | st;
        areaSize = widthOf(st);
        tb->slotAreaEnd_ = t_->nativeSize() + areaSize;
    } else if (layout_) {
        // Own slots are grouped as 4-byte slots, then references and values, then Numbers, with
        // padding before an 8-byte group that is not empty. Example: s = 16 with one small slot,
        // two references and one Number gives smallEnd 20, refPos 24, refEnd 40 and numEnd 48, an
        // area of 32 bytes.
        uint32_t s = t_->slotOffset() ? t_->slotOffset() : baseEnd;
        uint32_t ownSlots = slotCount - baseSlots;
        uint32_t refSlots = ownSlots - numSlots - smallSlots;
        uint32_t smallPos = s;
        uint32_t smallEnd = s + 4 * smallSlots;
        uint32_t refPos = refSlots ? (smallEnd + 7) & ~7u : smallEnd;
        uint32_t refEnd = refPos + 8 * refSlots;
        uint32_t numPos = numSlots ? (refEnd + 7) & ~7u : refEnd;
        uint32_t numEnd = numPos + 8 * numSlots;
        for (const TraitRecord& r : traits) {
            if (r.kind > 6)
                continue;
            Multiname m;
            if (!pool_->qnameAt(r.nameIndex, m, tl_))
                return nullptr;
            if (r.kind == 0 || r.kind == 6 || r.kind == 4) {
                uint32_t i = r.id - 1;
                // A word above 15 has a nonzero offset, so the slot is already placed. This
                // refuses two records with one id, and an id that falls on a slot copied from the
                // base.
                if (r.id == 0 || i >= slotCount || tb->slots()[i].word > 15) {
                    if (tl_)
                        fail(kErrorCorruptAbc);
                    return nullptr;
                }
                Traits* type = slotType(r);
                uint32_t st = storageOf(type);
                uint32_t offset;
                if (st == kSlotNumber) {
                    offset = numPos;
                    numPos += 8;
                } else if (widthOf(st) == 4) {
                    offset = smallPos;
                    smallPos += 4;
                } else {
                    offset = refPos;
                    refPos += 8;
                }
                tb->setSlotType(i, type);
                // Packs the byte offset above the storage tag: offset 24 with tag t is stored as
                // 96 + t.
                tb->slots()[i].word = (offset << 2) | st;
            } else if (r.kind >= 1 && r.kind <= 3) {
                Binding own = names->get(m.name, m.namespaceAt(0));
                if (!own)
                    continue;
                uint32_t newKind = r.kind == 1 ? kBindMethod : r.kind == 2 ? kBindGetter : kBindSetter;
                Binding b = lookupBase(m.name, m.namespaceAt(0));
                uint32_t bk = bindingKind(b);
                bool overrides = (newKind == kBindMethod && bk == kBindMethod) ||
                                 (newKind == kBindGetter && (bk == kBindGetter || bk == kBindGetSet)) ||
                                 (newKind == kBindSetter && (bk == kBindSetter || bk == kBindGetSet));
                MethodInfo* mine = pool_->methodAt(r.index);
                // The setter half lives one entry after the binding's index, for the own table and
                // for the base's alike.
                uint32_t index = bindingIndex(own) + (newKind == kBindSetter ? 1 : 0);
                // The final check waits for this walk because only the base's method table, not
                // its name binding, leads to the overridden method and its flags.
                if (overrides && baseBindings_) {
                    uint32_t bi = bindingIndex(b) + (newKind == kBindSetter ? 1 : 0);
                    MethodInfo* over = bi < baseBindings_->methodCapacity_ ? baseBindings_->methods()[bi] : nullptr;
                    if (over && (over->flags() & kMethodFinal)) {
                        if ((core_->verboseFlags() & kVerboseTraits) && core_->console()) {
                            TextWriter& w = *core_->console();
                            w.writeCString("illegal override of final ");
                            over->print(w);
                            w.writeCString(" in ");
                            t_->printName(w);
                            w.writeCString("\n");
                        }
                        if (tl_)
                            fail(kErrorIllegalOverride, over->name(), t_->formatName());
                        return nullptr;
                    }
                }
                // Overwrites the entry copied from the base when this is an override, or fills a
                // new one.
                if (index < methodCap)
                    tb->setMethod(index, mine);
            }
        }
        // Slots the compiler left undefined become untyped reference slots.
        for (uint32_t i = baseSlots; i < slotCount; ++i) {
            if (tb->slots()[i].word > 15)
                continue;
            if ((core_->verboseFlags() & kVerboseTraits) && core_->console()) {
                TextWriter& w = *core_->console();
                w.writeCString("WARNING: slot ").writeUInt32(i + 1).writeCString(" on ");
                t_->printName(w);
                w.writeCString(" not defined by compiler.  Using *\n");
            }
            // Undefined slots were counted as references in ownSlots - numSlots - smallSlots, so
            // there is room for them in that group.
            tb->slots()[i].word = (refPos << 2) | kSlotValue;
            refPos += 8;
        }
        // Each group must end exactly where the counts said it would, otherwise slots would
        // overlap or leave holes. numEnd < s catches 32-bit wraparound of the sizes.
        if (smallPos != smallEnd || refPos != refEnd || numPos != numEnd || numEnd < s) {
            if (tl_)
                fail(kErrorCorruptAbc);
            return nullptr;
        }
        areaSize = numEnd - s;
        // A type without slots of its own inherits the end of its base, taking the larger of the
        // base's object end and its slot area end.
        if (ownSlots)
            tb->slotAreaEnd_ = numEnd;
        else
            tb->slotAreaEnd_ = baseEnd > tb->slotAreaEnd_ ? baseEnd : tb->slotAreaEnd_;
    }

    // Interface aliases: a public method of the same name implements an
    // interface method named in another namespace.
    if (!t_->isInterface() && (t_->flags() & kTraitsHasInterfaces)) {
        Namespace* pub = core_->publicNamespace(pool_->apiVersion());
        for (Traits* const* s = t_->secondarySupertypes(); *s; ++s) {
            Traits* it = *s;
            // An interface the base already implements is skipped, as its aliases were made in the
            // base's build and lookups reach them through the chain.
            if (!it->isInterface() || (base && base->isSubtypeOf(it)))
                continue;
            MultinameBindingTable* in = it->bindings()->names();
            for (uint32_t o = in->nextIndex(0); o; o = in->nextIndex(o)) {
                String* name = in->keyAt(o);
                Namespace* ns = in->namespaceAt(o);
                uint32_t want = bindingKind(in->valueAt(o));
                Binding have = names->get(name, ns);
                if (!have && baseBindings_)
                    have = baseBindings_->findBinding(name, ns);
                // No alias is made when the interface's own name is bound already. If the public
                // name does not fit either, the gap is left for implementsInterfaces to find.
                if (kSatisfies[want] & bit(bindingKind(have)))
                    continue;
                Binding alias = names->get(name, pub);
                if (!alias && baseBindings_)
                    alias = baseBindings_->findBinding(name, pub);
                if (kSatisfies[want] & bit(bindingKind(alias)))
                    names->put(name, ns, alias);
            }
        }
    }

    // The size is cumulative: each level adds its own area, rounded up to 8 bytes, to the total of
    // its base.
    areaSize = (areaSize + 7) & ~7u;
    tb->slotAreaSize_ = areaSize + (tb->base_ ? tb->base_->slotAreaSize_ : 0);
    // Stores the smallest n, at least 1, whose power of two holds all names: 5 names give n = 3, a
    // table of 8. Aliases are included because this runs after them.
    if (!t_->sizeHint()) {
        uint8_t n = 1;
        while ((1u << n) < names->count())
            ++n;
        t_->setSizeHint(n);
    }
    if ((core_->verboseFlags() & kVerboseTraits) && core_->console()) {
        TextWriter& w = *core_->console();
        t_->printName(w);
        w.writeCString(" bindings\n");
        for (uint32_t o = names->nextIndex(0); o; o = names->nextIndex(o))
            w.writeString(names->keyAt(o)).writeCString(":").writeUInt64(names->valueAt(o)).writeCString("\n");
        t_->printName(w);
        w.writeCString(" end bindings \n");
    }
    return tb;
}

// May return null when there is no toplevel to raise an error on, so such callers must test the
// result.
TraitsBindings* TraitsBindings::build(Traits* owner, Toplevel* toplevel, BindingsLayout layout) {
    BindingsBuilder builder(owner, toplevel, layout);
    return builder.build();
}

// The tables lie in the memory after the object and hold plain pointers, so stores to them must
// pass through the write barrier for the collector to learn of them.
void TraitsBindings::setSlotType(uint32_t i, Traits* t) { writeBarrier(gcOf(this), this, &slots()[i].type, t); }
void TraitsBindings::setMethod(uint32_t i, MethodInfo* m) { writeBarrier(gcOf(this), this, &methods()[i], m); }

// The most derived level wins, and 0 means no binding.
Binding TraitsBindings::findBinding(String* name, Namespace* ns) const {
    for (const TraitsBindings* b = this; b; b = b->base_)
        if (Binding v = b->names_->get(name, ns))
            return v;
    return 0;
}

// The level decides before the namespace does: a hit at a derived level through any namespace of
// the set ends the search, even if a base also has a match.
Binding TraitsBindings::findBindingInSet(String* name, const NamespaceSet* set) const {
    for (const TraitsBindings* b = this; b; b = b->base_) {
        const MultinameHashtable::Entry& e = b->names_->getMulti(name, set);
        if (e.value)
            return e.value;
    }
    return 0;
}

Binding TraitsBindings::findBindingByName(String* name) const {
    for (const TraitsBindings* b = this; b; b = b->base_) {
        Namespace* found = nullptr;
        if (Binding v = b->names_->getName(name, &found))
            return v;
    }
    return 0;
}

// Finds the binding for the name's first namespace and the type it comes from. For protected names
// the hit may be only a copy made by build, so the walk goes on down the bases while each has the
// same binding under its own protected namespace. If C extends B extends A and A introduced the
// name, the result is A. An override keeps the binding value, so it does not stop this walk.
Binding TraitsBindings::findBindingAndDeclarer(const Multiname& name, Traits** declarer) const {
    *declarer = nullptr;
    Namespace* ns = name.namespaceAt(0);
    for (const TraitsBindings* b = this; b; b = b->base_) {
        Binding v = b->names_->get(name.name, ns);
        if (!v)
            continue;
        Traits* owner = b->owner_;
        if (ns == owner->protectedNamespace()) {
            const TraitsBindings* level = b;
            while (level->base_) {
                Traits* bt = level->base_->owner_;
                Namespace* pns = bt->protectedNamespace();
                if (!pns || level->base_->findBinding(name.name, pns) != v)
                    break;
                level = level->base_;
                owner = bt;
            }
        }
        *declarer = owner;
        return v;
    }
    return 0;
}

// Gives the type read through a binding. Null stands for an untyped slot, but also for a method, a
// setter without a getter, or bindings built without layout, so it does not by itself prove that a
// member is untyped.
Traits* TraitsBindings::typeOfBinding(Binding b) const {
    switch (bindingKind(b)) {
    case kBindVar:
    case kBindConst:
        return hasTables_ && bindingIndex(b) < slotCapacity_ ? slots()[bindingIndex(b)].type : nullptr;
    case kBindGetter:
    case kBindGetSet: {
        // For a getter and setter pair the index is that of the getter, whose return type is the
        // type of the property.
        MethodInfo* m = hasTables_ && bindingIndex(b) < methodCapacity_ ? methods()[bindingIndex(b)] : nullptr;
        return m ? m->shape()->returnType : nullptr;
    }
    default:
        return nullptr;
    }
}

static void writeVirtOver(TextWriter* w, const char* label, Traits* type, MethodInfo* m) {
    if (!w)
        return;
    w->writeCString(label);
    if (type)
        type->printName(*w);
    else
        w->writeCString("*");
    w->writeCString(" ");
    m->print(*w);
    w->writeCString("\n");
}

// Tests whether o can stand in for v with an identical signature; types are compared by pointer,
// so a subtype does not match. It returns false instead of raising, and on the way it may set a
// flag on o, so it is not a pure query.
bool TraitsBindings::checkOverrideSignature(TraitsBindings* bindings, MethodInfo* v, MethodInfo* o) {
    if (v == o)
        return true;
    LoaderCore* core = bindings->owner_->core();
    // The mismatch is written out only for the verbose category "traits":
    // the VerifyError the caller raises names the method and the class,
    // and a program's output must not carry a loader dump.
    TextWriter* w = core->isVerbose(kVerboseTraits, o) ? core->console() : nullptr;
    MethodShape* vs = v->shape();
    MethodShape* os = o->shape();
    if (vs->returnType != os->returnType) {
        if (w)
            w->writeCString("\nreturn types dont match\n");
        writeVirtOver(w, "   virt ", vs->returnType, v);
        writeVirtOver(w, "   over ", os->returnType, o);
        return false;
    }
    if (vs->paramCount != os->paramCount || vs->optionalCount != os->optionalCount) {
        if (w) {
            w->writeCString("\nparam count mismatch\n");
            w->writeCString("   virt params=").writeUInt32(vs->paramCount).writeCString(" optional=");
            w->writeUInt32(vs->optionalCount).writeCString(" ");
            v->print(*w);
            w->writeCString("\n   over params=").writeUInt32(os->paramCount).writeCString(" optional=");
            w->writeUInt32(os->optionalCount).writeCString(" ");
            o->print(*w);
            w->writeCString("\n");
        }
        Traits* declarer = v->declaringTraits();
        Namespace* dns = declarer ? declarer->ns() : nullptr;
        bool geom = dns && dns->uri() && dns->uri()->equalsLatin1("zarvel.geom");
        // In this one namespace the total counts may differ if the required ones agree: 3
        // parameters with 1 optional match 2 with none.
        if (!geom || vs->paramCount - vs->optionalCount != os->paramCount - os->optionalCount)
            return false;
    }
    Traits* owner = bindings->owner_;
    Traits* vr = vs->paramType(0);
    // Parameter 0 is the receiver. It normally has to accept the owner in the same representation;
    // failing that, only an Object receiver with an owner of ordinary representation passes, and o
    // is marked for it.
    if (!(owner->isSubtypeOf(vr) && Traits::isRepresentationCompatible(owner, vr))) {
        bool special = Traits::hasSpecialRepresentation(owner);
        if (special || !vr || vr->builtinType() != kBuiltinObject) {
            if (w)
                w->writeCString("\nparam 0 incompatible\n");
            writeVirtOver(w, "   virt ", vr, v);
            writeVirtOver(w, "   over ", owner, o);
            return false;
        }
        o->setFlags(kMethodUnboxedThis);
    }
    // Only parameters both methods have are compared, since the counts may differ in the case let
    // through above.
    uint32_t n = vs->paramCount < os->paramCount ? vs->paramCount : os->paramCount;
    for (uint32_t i = 1; i <= n; ++i) {
        if (vs->paramType(i) != os->paramType(i)) {
            if (w)
                w->writeCString("\nparam ").writeUInt32(i).writeCString(" incompatible\n");
            writeVirtOver(w, "   virt ", vs->paramType(i), v);
            writeVirtOver(w, "   over ", os->paramType(i), o);
            return false;
        }
    }
    // The mark also passes from v to o, so a whole line of overrides carries it once the first
    // method has it.
    if (v->flags() & kMethodUnboxedThis)
        o->setFlags(kMethodUnboxedThis);
    return true;
}

// Checks every interface of the owner, inherited ones included, and stops at the first member that
// does not fit. It needs bindings built with layout on this side, because without method tables an
// interface method cannot be matched.
bool TraitsBindings::implementsInterfaces() {
    Traits* t = owner_;
    for (Traits* const* s = t->secondarySupertypes(); *s; ++s) {
        Traits* it = *s;
        if (!it->isInterface())
            continue;
        TraitsBindings* ib = it->bindings();
        MultinameBindingTable* in = ib->names();
        for (uint32_t o = in->nextIndex(0); o; o = in->nextIndex(o)) {
            String* name = in->keyAt(o);
            Namespace* ns = in->namespaceAt(o);
            Binding want = in->valueAt(o);
            Binding have = findBinding(name, ns);
            uint32_t wk = bindingKind(want), hk = bindingKind(have);
            // This first test accepts any accessor kind for any other; the separate getter and
            // setter tests below make it exact. An interface getter met only by a setter passes
            // here and fails there.
            if (!(kSatisfies[wk] & bit(hk)))
                return false;
            auto methodOf = [](TraitsBindings* b, uint32_t i) -> MethodInfo* {
                return b->hasTables_ && i < b->methodCapacity_ ? b->methods()[i] : nullptr;
            };
            if (wk == kBindMethod) {
                MethodInfo* im = methodOf(ib, bindingIndex(want));
                MethodInfo* cm = methodOf(this, bindingIndex(have));
                if (!im || !cm || !checkOverrideSignature(this, im, cm))
                    return false;
            } else {
                if (wk == kBindGetter || wk == kBindGetSet) {
                    if (hk != kBindGetter && hk != kBindGetSet)
                        return false;
                    MethodInfo* im = methodOf(ib, bindingIndex(want));
                    MethodInfo* cm = methodOf(this, bindingIndex(have));
                    // An accessor half whose interface method is absent from the table is passed
                    // over, while a class method missing against a known interface one is a
                    // failure.
                    if (im && (!cm || !checkOverrideSignature(this, im, cm)))
                        return false;
                }
                if (wk == kBindSetter || wk == kBindGetSet) {
                    if (hk != kBindSetter && hk != kBindGetSet)
                        return false;
                    MethodInfo* im = methodOf(ib, bindingIndex(want) + 1);
                    MethodInfo* cm = methodOf(this, bindingIndex(have) + 1);
                    if (im && (!cm || !checkOverrideSignature(this, im, cm)))
                        return false;
                }
            }
        }
    }
    return true;
}

}  // namespace tuvo
