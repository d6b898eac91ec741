/*
 * Builds the VM's type descriptors and answers questions about them: subtyping, instance layout,
 * initial slot values, and which slot words hold references. A Traits starts in create, which
 * records its declaration and computes its supertypes at once; names and flags are set afterwards,
 * and resolve comes last. resolve builds the bindings with layout, fixes the object size, checks
 * overrides and interfaces, then builds the slot map and marks the type resolved. The release,
 * count and trace methods walk an object through that map, so they visit nothing until it exists.
 * The ABC declaration bytes are re-read on demand by several walks, which must all agree on the
 * trait encoding.
 */
#include "vm/exec/Traits.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "vm/core/ErrorMessages.h"
#include "vm/core/MultinameHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcBytes.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/exec/TraitsMetadata.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/CompiledCode.h"
#include "vm/exec/ScopeTypeList.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Shared empty list: just the terminating null, so loops over secondary supertypes need no null
// check.
Traits* const kEmptySecondary[1] = {nullptr};

// The body of a synthesized initializer: max_stack 2, local_count 1,
// init_scope_depth 1, max_scope_depth 1, code_length 1, returnvoid, no
// exceptions, no traits.

}  // namespace

// maxStack 2, one local, scope depths 1 and 1, code: returnvoid; no
// exceptions, no traits.
const uint8_t kSynthesizedInitializerBody[8] = {0x02, 0x01, 0x01, 0x01, 0x01, 0x47, 0x00, 0x00};

// The fields are filled before buildSupertypes runs because it reads the core, pool, base, kind
// and declaration. The new type is not resolved and has no name yet.
Traits* Traits::create(LoaderCore* core, AbcPool* pool, Traits* base, uint16_t nativeSize, uint16_t slotOffset,
                       const uint8_t* declaration, TraitsKind kind) {
    GC* gc = core->gc();
    auto* t = new (gc, AllocZeroed | AllocWithPointers) Traits();
    t->core_ = core;
    t->pool_.set(t, pool);
    t->base_.set(t, base);
    t->nativeSize_ = nativeSize;
    t->slotOffset_ = slotOffset;
    t->declaration_ = declaration;
    t->kind_ = kind;
    t->buildSupertypes();
    return t;
}

Traits::~Traits() = default;

// The name and the final flag go in before resolve, which reads the flags for the layout and the
// name for its error text. If resolve fails, the type is still returned, unresolved.
Traits* Traits::newCatchTraits(LoaderCore* core, Toplevel* toplevel, AbcPool* pool, const uint8_t* position,
                               String* name, Namespace* ns) {
    Traits* t = create(core, pool, nullptr, 32, 32, position, kTraitsCatch);
    t->setName(name, ns);
    t->setFlags(kTraitsFinal);
    t->resolve(toplevel);
    return t;
}

// There is no declaration, so the trait walks find nothing here. Two such types with the same base
// are compared by their parameter in isSubtypeOf. The dynamic flag is carried over from templ, and
// resolving is left to the caller.
Traits* Traits::newParameterized(Traits* templ, String* name, Namespace* ns, Traits* base, Traits* param) {
    Traits* t = create(templ->core_, templ->pool_, base, templ->nativeSize_, templ->slotOffset_, nullptr,
                       kTraitsParameterized);
    t->param_.set(t, param);
    t->setName(name, ns);
    t->flags_ |= templ->flags_ & kTraitsDynamic;
    return t;
}

// Never answers null: a type without a list gets the shared empty one. The result ends at its
// first null entry.
Traits* const* Traits::secondarySupertypes() const {
    return secondary_ ? static_cast<Traits* const*>(secondary_.get()) : kEmptySecondary;
}

// Allocates one entry more than count; the zeroed memory makes that last entry the terminator that
// every walk stops at.
static Traits** newSecondaryList(GC* gc, size_t count) {
    void* mem = gc->alloc(checkedSizeMultiply(count + 1, sizeof(Traits*)), AllocZeroed | AllocWithPointers);
    return static_cast<Traits**>(mem);
}

// Answers how many interfaces the declaration lists and points first at the first of their name
// indexes. For other kinds, or without a declaration, it answers 0 and leaves first null, so a
// caller must not read through it then.
uint32_t Traits::interfaceCount(const uint8_t** first) const {
    *first = nullptr;
    if ((kind_ != kTraitsInstance && kind_ != kTraitsInterface) || !declaration_)
        return 0;
    const uint8_t* p = declaration_;
    // Skips the type's own name and its base's name.
    abcbytes::skipU30(p, 2);
    uint8_t flags = *p++;
    // This flag says a protected namespace index follows; leaving it unskipped would make that
    // index be read as the interface count.
    if (flags & 0x08)
        abcbytes::skipU30(p);
    uint32_t n = abcbytes::readU30(p);
    *first = p;
    return n;
}

// Finds the trait count that precedes the trait entries, skipping whatever the kind's declaration
// puts ahead of it. Null means the type has no trait list to walk, as for catch, singleton and
// parameterized types.
const uint8_t* Traits::traitListPosition() const {
    if (!declaration_)
        return nullptr;
    const uint8_t* p = declaration_;
    switch (kind_) {
    case kTraitsInstance:
    case kTraitsInterface: {
        uint32_t n = interfaceCount(&p);
        abcbytes::skipU30(p, n + 1);  // interfaces, iinit
        return p;
    }
    case kTraitsClass:
    case kTraitsScript:
        // Class and script declarations begin with the index of their initializer method.
        abcbytes::skipU30(p);
        return p;
    case kTraitsActivation:
        return p;
    default:
        return nullptr;
    }
}

// Sets up both halves of the subtype test. Types near the root get a fixed position in supers_,
// one deeper than their base: with Object at 0, A extending Object at 1 and B extending A at 2,
// B's supers_ begins Object, A, B. Interfaces and types too deep for a position use kCachePosition
// and are found through the secondary list instead.
void Traits::buildSupertypes() {
    GC* gc = core_->gc();
    Traits* base = base_;
    if (!base) {
        supertypeOffset_ = isInterface() ? kCachePosition : 0;
        supers_[0].set(this, this);
    } else {
        for (uint32_t d = 0; d < kPrimaryDepth; ++d)
            supers_[d].set(this, base->supers_[d]);
        // Once a base has no position of its own, none of its descendants can have one either.
        if (base->supertypeOffset_ == kCachePosition || base->supertypeOffset_ == kPrimaryDepth - 1) {
            supertypeOffset_ = kCachePosition;
        } else {
            supertypeOffset_ = uint8_t(base->supertypeOffset_ + 1);
            supers_[supertypeOffset_].set(this, this);
        }
    }
    negativeCache_.set(this, nullptr);

    // Collects the interfaces transitively with a work list. Names that do not resolve are left
    // out, as are types that are not interfaces.
    std::vector<Traits*> found;
    if (kind_ == kTraitsInstance || kind_ == kTraitsInterface) {
        const uint8_t* p;
        uint32_t n = interfaceCount(&p);
        std::vector<Traits*> work;
        work.reserve(128);
        for (uint32_t i = 0; i < n; ++i)
            if (Traits* it = pool_->resolveTypeName(abcbytes::readU30(p), nullptr))
                work.push_back(it);
        while (!work.empty()) {
            Traits* it = work.back();
            work.pop_back();
            if (!it->isInterface())
                continue;
            // An interface the base already covers arrives with the base's list, so adding it here
            // would only duplicate it.
            if (base && base->isSubtypeOf(it))
                continue;
            bool seen = false;
            for (Traits* f : found)
                seen = seen || f == it;
            if (seen)
                continue;
            found.push_back(it);
            for (Traits* const* s = it->secondarySupertypes(); *s; ++s)
                work.push_back(*s);
        }
    }
    // A base without a fixed position is absent from the copied supers_, so its subtypes can find
    // it only in their secondary list. The check of entry 0 recognizes a list that already has the
    // base put at its front.
    auto baseNeedsItself = [base]() {
        return base && base->supertypeOffset_ == kCachePosition && base->secondarySupertypes()[0] != base;
    };
    // With interfaces of its own the type needs a private list: the base's entries, then the base
    // if needed, then the new interfaces.
    if (!found.empty()) {
        flags_ |= kTraitsHasInterfaces;
        size_t baseCount = 0;
        Traits* const* bl = base ? base->secondarySupertypes() : kEmptySecondary;
        while (bl[baseCount])
            ++baseCount;
        bool addBase = baseNeedsItself();
        Traits** list = newSecondaryList(gc, baseCount + (addBase ? 1 : 0) + found.size());
        size_t k = 0;
        for (size_t i = 0; i < baseCount; ++i)
            writeBarrier(gc, list, &list[k++], bl[i]);
        if (addBase)
            writeBarrier(gc, list, &list[k++], base);
        for (Traits* f : found)
            writeBarrier(gc, list, &list[k++], f);
        secondary_.set(this, list);
    } else if (base) {
        // With no new interfaces the base's list is shared. The base is first put at the front of
        // its own list, so later subtypes see it there and share the same list without another
        // copy.
        if (baseNeedsItself()) {
            Traits* const* bl = base->secondarySupertypes();
            size_t count = 0;
            while (bl[count])
                ++count;
            Traits** list = newSecondaryList(gc, count + 1);
            writeBarrier(gc, list, &list[0], base);
            for (size_t i = 0; i < count; ++i)
                writeBarrier(gc, list, &list[i + 1], bl[i]);
            base->secondary_.set(base, list);
        }
        secondary_.set(this, base->secondary_.get());
    }
}

bool Traits::searchSecondary(Traits* t) {
    for (Traits* const* s = secondarySupertypes(); *s; ++s)
        if (*s == t)
            return true;
    return false;
}

// Answers whether this type is s or derives from or implements it; a null s gives false. For a
// type with a fixed position one comparison decides, except between parameterized types. Others go
// through a one-entry cache of the last hit, a one-entry cache of the last miss, and then the
// list, so the call may change this object.
bool Traits::isSubtypeOf(Traits* s) {
    if (!s)
        return false;
    uint8_t off = s->supertypeOffset_;
    if (supers_[off].get() == s)
        return true;
    // Parameterized types over the same base follow their parameters: one is a subtype when its
    // parameter is a subtype of the other's. A null parameter matches only another null one.
    if (kind_ == kTraitsParameterized && s->kind_ == kTraitsParameterized && base_ == s->base_) {
        Traits* a = param_;
        Traits* b = s->param_;
        if (a == b || (a && b && a->isSubtypeOf(b)))
            return true;
    }
    // s has a fixed position and was not found there, so no search can find it.
    if (off != kCachePosition)
        return false;
    if (negativeCache_.get() == s)
        return false;
    // A type at kCachePosition is not stored in its own supers_, so identity needs its own test.
    // It comes before the search, which keeps a type out of its own miss cache.
    if (this == s)
        return true;
    if (searchSecondary(s)) {
        supers_[kCachePosition].set(this, s);
        return true;
    }
    negativeCache_.set(this, s);
    return false;
}

bool Traits::hasSpecialRepresentation(Traits* t) {
    switch (t->builtinType()) {
    case kBuiltinBoolean:
    case kBuiltinFloat:
    case kBuiltinInt:
    case kBuiltinNumber:
    case kBuiltinObject:
    case kBuiltinUint:
    case kBuiltinVoid:
        return true;
    default:
        return false;
    }
}

// Tells whether values of the two types can stand for each other unconverted. Null (any), Object
// and void are interchangeable; otherwise neither type may be one with a special representation.
// So int and Number are not compatible, while two unrelated plain classes are.
bool Traits::isRepresentationCompatible(Traits* a, Traits* b) {
    if (a == b)
        return true;
    auto loose = [](Traits* t) {
        return !t || t->builtinType() == kBuiltinObject || t->builtinType() == kBuiltinVoid;
    };
    if (loose(a) && loose(b))
        return true;
    return a && b && !hasSpecialRepresentation(a) && !hasSpecialRepresentation(b);
}

// Walks the base chain only, so interfaces do not count. The representation test comes first:
// Object is not accepted as the base of an ordinary class here, although isSubtypeOf accepts it.
bool Traits::isBaseOrSame(Traits* a, Traits* b) {
    if (!isRepresentationCompatible(a, b))
        return false;
    if (!a)
        return true;
    for (Traits* t = b; t; t = t->base_)
        if (t == a)
            return true;
    return false;
}

// Before resolution this builds bindings without layout, which resolve later discards and
// replaces. A failed build is not cached, so the answer can be null and the next call tries again.
TraitsBindings* Traits::bindings() {
    if (TraitsBindings* b = bindings_)
        return b;
    return buildBindings(nullptr, isResolved() ? BindingsLayout::With : BindingsLayout::Without);
}

TraitsBindings* Traits::buildBindings(Toplevel* toplevel, BindingsLayout layout) {
    TraitsBindings* b = TraitsBindings::build(this, toplevel, layout);
    if (b)
        bindings_.set(this, b);
    return b;
}

TraitsMetadata* Traits::metadata() {
    if (TraitsMetadata* m = metadata_)
        return m;
    TraitsMetadata* m = TraitsMetadata::build(this);
    metadata_.set(this, m);
    return m;
}

// Gives the activation type of m a native initializer from the pool's compiled record, if there is
// one. An activation type that already has an initializer is left alone, so repeated calls are
// harmless.
void Traits::installCompiledActivationInitializer(MethodInfo* m) {
    Traits* at = m ? m->activationTraits() : nullptr;
    if (!at || at->initializer() || !(m->flags() & kMethodNeedsActivation))
        return;
    AbcPool* pool = m->pool();
    aotInfoRecord* record = pool ? pool->record() : nullptr;
    int32_t id = m->methodId();
    // The sign is tested before the widening cast, and the table is indexed by method id.
    if (!record || !record->activationInitializers || id < 0 || uint64_t(id) >= record->methodCount)
        return;
    const ActivationInitializerEntry& e = record->activationInitializers[id];
    // The entry must name the same method id as its index; an entry that is empty or names another
    // method is ignored.
    if (!e.code || e.method != id)
        return;
    MethodInfo* init = MethodInfo::createInitializer(gcOf(at), at, nullptr);
    init->setFlags(kMethodNative);
    init->setExtFlags(kMethodExtNativeConstructed);
    init->setHandler(e.code);
    init->setThunk(reinterpret_cast<uintptr_t>(&aotActivationInitializerInvoker));
    at->setInitializer(init);
}

// Prepares the activation types of the initializer and of each method, getter and setter in the
// trait list: first the compiled initializer, then the scope types. Methods that need no
// activation are passed over.
void Traits::prepareActivationInitializers() {
    GC* gc = core_->gc();
    auto prepare = [&](MethodInfo* m) {
        if (!m || !(m->flags() & kMethodNeedsActivation))
            return;
        Traits* at = m->activationTraits();
        if (!at)
            return;
        installCompiledActivationInitializer(m);
        // An existing scope on either side is kept; otherwise the method and its activation type
        // receive the same new one.
        if (m->activationScope() || at->declarationScope())
            return;
        // The method's own declaring scope wins; the declaration scope of the type that declares
        // it is the fallback, and outer may stay null.
        ScopeTypeList* outer = m->declaringScope();
        if (!outer && m->declaringTraits())
            outer = m->declaringTraits()->declarationScope();
        ScopeTypeList* scope = ScopeTypeList::create(gc, at, outer, nullptr, 0, at, nullptr);
        at->setDeclarationScope(scope);
        m->setActivationScope(scope);
    };
    prepare(init_);
    const uint8_t* p = traitListPosition();
    if (!p)
        return;
    uint32_t count = abcbytes::readU30(p);
    for (uint32_t i = 0; i < count; ++i) {
        abcbytes::skipU30(p);
        uint8_t kindByte = *p++;
        uint8_t kind = kindByte & 0x0F;
        abcbytes::skipU30(p);                   // slot or dispatch id
        uint32_t index = abcbytes::readU30(p);  // type, method or class index
        // Slots and constants carry an extra value index, followed by a kind byte only when that
        // index is not zero. Misreading this would shift every later trait.
        if (kind == 0 || kind == 6) {
            if (abcbytes::readU30(p))           // value index, then its kind byte
                ++p;
        } else if ((kind == 1 || kind == 2 || kind == 3) && index < pool_->methodCount()) {
            prepare(pool_->methodAt(index));
        }
        // Metadata follows when this bit is set. The inner read takes the count and moves p past
        // it before the skip begins, so exactly that many indexes are passed.
        if (kindByte & 0x40)
            abcbytes::skipU30(p, abcbytes::readU30(p));
    }
}

// Calls back for each var, const or class slot whose initial value differs from the zeroed memory
// of a new slot. Once a full walk finds none, a flag makes later calls return at once.
void Traits::forEachSlotInitialValue(Toplevel* toplevel, SlotValueCallback callback, void* context) {
    if (flags_ & kTraitsZeroInitialSlots)
        return;
    const uint8_t* p = traitListPosition();
    if (!p)
        return;
    bool anyValue = false;
    TraitsBindings* tb = bindings();
    AbcPool* pool = pool_;
    uint32_t count = abcbytes::readU30(p);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameIndex = abcbytes::readU30(p);
        uint8_t kindByte = *p++;
        uint8_t kind = kindByte & 0x0F;
        uint32_t typeIndex = 0, valueIndex = 0, classIndex = 0;
        uint8_t valueKind = 0;
        if (kind == 0 || kind == 6) {
            abcbytes::skipU30(p);
            typeIndex = abcbytes::readU30(p);
            valueIndex = abcbytes::readU30(p);
            if (valueIndex)
                valueKind = *p++;
        } else {
            abcbytes::skipU30(p);
            classIndex = abcbytes::readU30(p);
        }
        // Must run before the continue statements below, so that p stands at the next trait
        // whichever way this one ends.
        if (kindByte & 0x40)
            abcbytes::skipU30(p, abcbytes::readU30(p));
        if (kind != 0 && kind != 6 && kind != 4)
            continue;
        Multiname m;
        if (!pool->qnameAt(nameIndex, m, nullptr))
            continue;
        // The slot number comes from the bindings rather than the declaration; a name bound to
        // something other than a var or const is skipped.
        Binding b = tb->names()->get(m.name, m.namespaceAt(0));
        if (bindingKind(b) != kBindVar && bindingKind(b) != kBindConst)
            continue;
        uint32_t slot = bindingIndex(b);
        Traits* type;
        ScriptValue v;
        if (kind == 4) {
            Traits* ct = pool->classAt(classIndex);
            type = ct;
            v = kNullObject;
        } else {
            type = pool->resolveTypeName(typeIndex, nullptr);
            v = pool->defaultValue(toplevel, valueIndex, valueKind, type);
        }
        // What counts as zero depends on the declared type: a null object is zero in a class-typed
        // slot, but in an untyped or Object slot only the value 0 is.
        uint8_t bt = type ? type->builtinType() : uint8_t(kBuiltinAny);
        bool zero;
        switch (bt) {
        case kBuiltinAny:
        case kBuiltinObject:
            zero = v == 0;
            break;
        case kBuiltinBoolean:
            zero = v == kFalseValue;
            break;
        case kBuiltinInt:
        case kBuiltinUint:
            zero = v == kZeroValue;
            break;
        case kBuiltinFloat:
            zero = isFloatValue(v) && floatOf(v) == 0.0f && !std::signbit(floatOf(v));
            break;
        case kBuiltinNumber:
            // -0 is a value of its own: the zero bits of the slot are +0.
            zero = isNumberValue(v) && numberOf(v) == 0.0 && !std::signbit(numberOf(v));
            break;
        default:
            zero = isNull(v);
            break;
        }
        if (!zero) {
            anyValue = true;
            callback(context, v, slot, type);
        }
    }
    // The walk depends only on the declarations and their resolved types
    // (an unresolved type gives undefined, a value): the answer holds.
    if (!anyValue)
        flags_ |= kTraitsZeroInitialSlots;
}

// Resolves the unresolved bases and interfaces before the type itself, since their layout and
// methods are needed by it. The calls to resolve make no further use of this order.
void Traits::resolveAll(Toplevel* toplevel) {
    if (isResolved())
        return;
    std::vector<Traits*> order;
    auto insert = [&order](Traits* t) {
        for (Traits* o : order)
            if (o == t)
                return;
        size_t pos = order.size();
        // Places t before the first entry that derives from it. With B already listed and A its
        // base, inserting A gives A, B.
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] != t && order[i]->isSubtypeOf(t)) {
                pos = i;
                break;
            }
        order.insert(order.begin() + long(pos), t);
    };
    std::vector<Traits*> chain;
    for (Traits* b = base_; b; b = b->base_)
        chain.push_back(b);
    // The chain was gathered from the nearest base upward, so it is walked backward to start at
    // the root.
    for (size_t i = chain.size(); i-- > 0;)
        if (!chain[i]->isResolved())
            insert(chain[i]);
    for (Traits* const* s = secondarySupertypes(); *s; ++s)
        if (!(*s)->isResolved()) {
            for (Traits* b = (*s)->base_; b; b = b->base_)
                if (!b->isResolved())
                    insert(b);
            insert(*s);
        }
    for (Traits* t : order)
        t->resolve(toplevel);
    resolve(toplevel);
}

// Lays the type out and checks it; the resolved flag is set only at the end. On failure the type
// stays unresolved, and an illegal override raises a VerifyError only if there is a toplevel to
// raise it in.
void Traits::resolve(Toplevel* toplevel) {
    if (isResolved())
        return;
    GC* gc = core_->gc();
    // Bindings built earlier may lack layout, so they are dropped before the build with layout.
    bindings_.set(this, nullptr);
    TraitsBindings* tb = buildBindings(toplevel, BindingsLayout::With);
    if (!tb)
        return;
    // A type that declares no initializer but has slots with non-zero starting values gets a
    // synthesized one whose body only returns.
    if (!init_ && kind_ != kTraitsSingleton && kind_ != kTraitsParameterized) {
        bool any = false;
        forEachSlotInitialValue(toplevel, [&any](ScriptValue, uint32_t, Traits*) { any = true; });
        if (any) {
            MethodInfo* m = MethodInfo::createInitializer(gc, this, kSynthesizedInitializerBody);
            init_.set(this, m);
        }
    }
    Traits* base = base_;
    if (kind_ == kTraitsSingleton || kind_ == kTraitsParameterized) {
        totalSize_ = kind_ == kTraitsParameterized && base ? base->totalSize_ : nativeSize_;
        if (totalSize_ < nativeSize_)
            totalSize_ = nativeSize_;
    } else {
        uint32_t end = tb->slotAreaEnd();
        totalSize_ = end > nativeSize_ ? end : nativeSize_;
    }
    bool xml = builtinType_ == kBuiltinXML || builtinType_ == kBuiltinXMLList;
    // A dynamic type needs a table, and so does a type whose base has one, unless that base is the
    // root or the type is XML or XMLList.
    if (isDynamic() || (base && base->base_ && base->tableOffset_ && !xml)) {
        // The table starts on an 8-byte boundary and takes 16 bytes: a size of 44 puts it at 48
        // and makes the total 64.
        tableOffset_ = (totalSize_ + 7) & ~uint32_t(7);
        totalSize_ = tableOffset_ + 16;
    }
    // Signatures must be resolved before the override check below compares them.
    for (uint32_t i = 0; i < tb->methodCount(); ++i)
        if (MethodInfo* m = tb->method(i))
            m->resolveSignature(toplevel);
    if (init_)
        init_->resolveSignature(toplevel);
    bool ok = true;
    // A method and its override share an index in the two tables, so they are compared pairwise;
    // the same MethodInfo in both means it was merely inherited.
    if (TraitsBindings* bb = tb->base())
        for (uint32_t i = 0; i < bb->methodCount() && ok; ++i) {
            MethodInfo* v = bb->method(i);
            MethodInfo* o = tb->method(i);
            if (v && o && v != o && !TraitsBindings::checkOverrideSignature(tb, v, o))
                ok = false;
        }
    if (ok && !isInterface() && !tb->implementsInterfaces())
        ok = false;
    if (!ok) {
        if (toplevel) {
            String* n = formatName();
            core_->raise(toplevel, ErrorKind::VerifyError, kErrorIllegalOverride, n, n);
        }
        return;
    }
    buildSlotMap();
    flags_ |= kTraitsResolved;
    if ((core_->verboseFlags() & kVerboseTraits) && core_->console()) {
        TextWriter& w = *core_->console();
        w.writeCString("Resolved ");
        print(w);
        w.writeCString("\n");
    }
}

// Records which 4-byte words after the native part start a reference. Bit 0 of slotMap_ marks an
// inline map and bit 1 says there is something to visit. With a native size of 32 and references
// at 32 and 40, the words are 0 and 2 and the map is 3 + 4 + 16 = 23.
void Traits::buildSlotMap() {
    // Every script slot lies at or above the native size; those below it
    // belong to a native part, which its class traces itself.
    TraitsBindings* tb = bindings_;
    std::vector<uint32_t> words;
    uint32_t maxWord = 0;
    for (uint32_t i = 0; i < tb->slotCount(); ++i) {
        const auto& s = tb->slot(i);
        uint32_t st = s.storage();
        if (st > kSlotObject || s.word <= 15)
            continue;
        if (s.offset() < nativeSize_)
            continue;
        uint32_t k = (s.offset() - nativeSize_) / 4;
        words.push_back(k);
        if (k + 1 > maxWord)
            maxWord = k + 1;
    }
    if (words.empty()) {
        // Inline with bit 1 clear: the walks stop at their first test.
        slotMap_ = 1;
        return;
    }
    // Word k sits at bit k + 2, so this keeps each shift within the 64 bits.
    if (maxWord + 2 < 64) {
        uint64_t map = 3;
        for (uint32_t k : words)
            map |= uint64_t(1) << (k + 2);
        slotMap_ = map;
        return;
    }
    // Rounds up to whole 64-bit words: a maxWord of 70 takes two, or 16 bytes. The block holds
    // bits, not pointers, so it is allocated without the pointer flag.
    size_t bytes = ((size_t(maxWord) + 63) / 64) * 8;
    auto* block = static_cast<uint64_t*>(core_->gc()->alloc(bytes, AllocZeroed));
    for (uint32_t k : words)
        block[k / 64] |= uint64_t(1) << (k % 64);
    // The member holds the block for the collector; slotMap_ keeps only a tagged copy of its
    // address, with bit 0 clear to mark the block form.
    slotMapBlock_.set(this, block);
    slotMapWords_ = uint32_t(bytes / 8);
    slotMap_ = reinterpret_cast<uint64_t>(block) | 2;
}

bool Traits::slotWordIsReference(uint32_t k) const {
    if (!(slotMap_ & 2))
        return false;
    // The bound on k is tested before the shift, because shifting by 64 or more is undefined.
    if (slotMap_ & 1)
        return k + 2 < 64 && (slotMap_ >> (k + 2)) & 1;
    const uint64_t* block = static_cast<const uint64_t*>(slotMapBlock_.get());
    return k / 64 < slotMapWords_ && (block[k / 64] >> (k % 64)) & 1;
}

// The names are indexed by the enum's value, so their order must follow TraitsKind. A value past
// the end gives an empty string.
const char* Traits::kindName(TraitsKind kind) {
    static const char* const kNames[] = {"instance", "class", "script", "catch", "activation", "singleton", "rt",
                                         "interface"};
    return kind < 8 ? kNames[kind] : "";
}

void Traits::print(TextWriter& writer) const {
    writer.writeNamespace(ns_).writeCString("::").writeString(name_);
    writer.writeCString(", type:").writeCString(kindName(kind_)).writeCString(",domain:@");
    writer.writeHex(reinterpret_cast<uintptr_t>(pool_ ? pool_->domain() : nullptr));
}

// Answers the pool index of the first namespace equal to this type's, or -1 if there is none. The
// search starts at 1, since index 0 names no entry of its own in ABC pools.
int32_t Traits::namespaceIndex() const {
    if (!pool_ || !ns_)
        return -1;
    for (uint32_t i = 1; i < pool_->namespaceCount(); ++i)
        if (Namespace::equals(pool_->namespaceAt(i), ns_))
            return int32_t(i);
    return -1;
}

namespace {

// Calls visit(k) for every set bit k of the slot pointer map below `words`
// (the 4-byte words of the slot area that can start an 8-byte reference),
// lowest first: the inline map holds bit k at k + 2, a map block at bit k.
template <class F>
inline void forEachReferenceWord(uint64_t map, const uint64_t* block, uint32_t blockWords, uint32_t words, F&& visit) {
    if (map & 1) {
        uint64_t bits = map >> 2;
        // The inline map holds 62 usable bits, so a larger limit needs no mask. The map 23 shifts
        // to 5, which visits words 0 and 2.
        if (words < 62)
            bits &= (uint64_t(1) << words) - 1;
        while (bits) {
            visit(uint32_t(__builtin_ctzll(bits)));
            // Clears the lowest set bit, the one just visited.
            bits &= bits - 1;
        }
        return;
    }
    for (uint32_t w = 0; w < blockWords && w * 64 < words; ++w) {
        uint64_t bits = block[w];
        if (words - w * 64 < 64)
            bits &= (uint64_t(1) << (words - w * 64)) - 1;
        while (bits) {
            visit(w * 64 + uint32_t(__builtin_ctzll(bits)));
            bits &= bits - 1;
        }
    }
}

}  // namespace

// Clears the script slots up to the dynamic table, which is left untouched, as is the native part.
// References are released first, because the memset would otherwise erase them with their counts
// still held.
void Traits::destroySlots(void* object) const {
    uint32_t end = tableOffset_ ? tableOffset_ : totalSize_;
    if (end <= nativeSize_)
        return;
    releaseSlots(object);
    std::memset(static_cast<uint8_t*>(object) + nativeSize_, 0, end - nativeSize_);
}

// The reference words are visited from the map's set bits alone.
template <class F>
inline void Traits::forEachReferenceSlot(const void* object, F&& visit) const {
    if (!(slotMap_ & 2))
        return;
    uint32_t end = tableOffset_ ? tableOffset_ : totalSize_;
    // There must be room for at least one 8-byte reference; this also keeps the subtraction below
    // from wrapping.
    if (end < uint32_t(nativeSize_) + 8)
        return;
    auto* base = const_cast<uint8_t*>(static_cast<const uint8_t*>(object)) + nativeSize_;
    // Counts the words where a whole reference still fits: a native size of 32 and an end of 48
    // give 3, the last one covering bytes 40 to 47.
    uint32_t words = (end - nativeSize_ - 8) / 4 + 1;
    forEachReferenceWord(slotMap_, static_cast<const uint64_t*>(slotMapBlock_.get()), slotMapWords_, words,
                         [base, &visit](uint32_t k) { visit(reinterpret_cast<uint64_t*>(base + 4 * k)); });
}

void Traits::releaseSlots(void* object) const {
    forEachReferenceSlot(object, [](uint64_t* word) {
        // The slot is emptied before its count is dropped, so code run by that drop cannot find
        // the old reference and release it again.
        uint64_t w = *word;
        *word = 0;
        // Low three bits clear and not zero means a bare object pointer; everything else, zero
        // included, goes through the tagged value path.
        if (w > 7 && (w & 7) == 0)
            static_cast<RefCountedObject*>(reinterpret_cast<void*>(w))->decrementRef();
        else
            barrier_detail::decrementValue(w);
    });
}

// The counterpart of releaseSlots: it adds a count for each reference the slots already hold and
// leaves the words unchanged.
void Traits::countSlots(void* object) const {
    forEachReferenceSlot(object, [](uint64_t* word) {
        uint64_t w = *word;
        if (w > 7 && (w & 7) == 0)
            static_cast<RefCountedObject*>(reinterpret_cast<void*>(w))->incrementRef();
        else
            barrier_detail::incrementValue(w);
    });
}

// Marks what the slots refer to without changing counts or words. Bare pointers and tagged values
// are marked by different calls, and a zero word is skipped.
void Traits::traceSlots(const void* object, GC* gc) const {
    forEachReferenceSlot(object, [gc](const uint64_t* word) {
        uint64_t w = *word;
        if ((w & 7) == 0) {
            if (w)
                gc->markObject(reinterpret_cast<const void*>(w));
        } else {
            gc->markValue(w);
        }
    });
}

// A type that has no name yet prints its address instead, so messages can still tell such types
// apart.
void Traits::printName(TextWriter& writer) const {
    if (!name_) {
        writer.writeCString("Traits@");
        writer.writeHex(reinterpret_cast<uintptr_t>(this));
        return;
    }
    printPoolBindingName(writer, ns_, name_);
}

String* Traits::formatName() {
    TextBuffer buffer(core_->gc());
    TextWriter w(&buffer);
    printName(w);
    return String::createUTF8(core_->strings(), reinterpret_cast<const uint8_t*>(buffer.text()), buffer.length());
}

}  // namespace tuvo
