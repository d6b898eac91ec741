/*
 * Turns the entries of a parsed block into runtime objects on demand. The parser fills the public
 * vectors of values and positions; strings are then interned on first request and kept, while a
 * multiname is decoded again from the block's bytes at each request unless the precomputed table
 * is used. Type names, slot defaults and method names build on these two lookups, so asking for a
 * name can allocate. qnameAt, resolveTypeName and defaultValue raise through the Toplevel they
 * get; with a null one they report failure as false, null or undefined. The pool points into the
 * block's bytes, which must stay valid while it is in use.
 */
#include "vm/exec/AbcPool.h"

#include <new>
#include <string>

#include "vm/core/ErrorMessages.h"
#include "vm/gc/HeapInstance.h"

#include "vm/core/MultinameHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcBytes.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/Traits.h"

namespace tuvo {

AbcPool::AbcPool(LoaderCore* core, const uint8_t* data, size_t length, int32_t apiVersion)
    : namespaces(core->gc()),
      namespaceSets(core->gc()),
      methods(core->gc()),
      classTraits(core->gc()),
      scriptTraits(core->gc()),
      core_(core),
      data_(data),
      length_(length),
      apiVersion_(apiVersion),
      strings_(core->gc()) {
    // The word is little-endian: the bytes 10 00 2E 00 give 0x2E0010, version 46.16. A block
    // shorter than four bytes keeps version 0.
    if (length >= 4)
        version_ = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
}

AbcPool* AbcPool::create(LoaderCore* core, const uint8_t* data, size_t length, int32_t apiVersion) {
    GC* gc = core->gc();
    auto* pool = new (gc, AllocZeroed | AllocWithPointers) AbcPool(core, data, length, apiVersion);
    // Both tables are made after the constructor because storing them needs the finished pool as
    // owner for the write barrier. The core is told of the pool last, when the tables are in
    // place.
    pool->namedTraits_.set(pool, MultinameTraitsTable::create(gc, 8));
    pool->privateScripts_.set(pool, MultinameObjectTable::create(gc, 8));
    core->poolCreated(pool);
    return pool;
}

AbcPool::~AbcPool() {
    // The compiled-block record must not hand out a pool that is gone.
    if (record_)
        forgetPoolOfBlock(record_, this);
    record_ = nullptr;
}

// Entry 0 and an index past the end share the core's one NaN box; other indexes allocate a new box
// per call, so two results for one constant may differ in address.
ScriptValue AbcPool::doubleAt(uint32_t i) {
    if (i == 0 || i >= doubles.size())
        return core_->strings()->nanBox();
    return boxDouble(core_->gc(), doubles[i]);
}

ScriptValue AbcPool::floatAt(uint32_t i) {
    if (i == 0 || i >= floats.size())
        return core_->strings()->floatNaNBox();
    return floatToValue(core_->gc(), floats[i]);
}

// strings_ grows only as far as the highest string made so far, so an index beyond its length
// counts as not made yet. Entry 0 and indexes outside the block are never lazy.
bool AbcPool::stringIsLazy(uint32_t i) const {
    return i != 0 && i < stringPositions.size() && (i >= strings_.length() || strings_.get(i) == nullptr);
}

String* AbcPool::stringAt(uint32_t i) {
    if (i == 0 || i >= stringPositions.size())
        return core_->strings()->emptyString();
    if (i < strings_.length())
        if (auto* s = static_cast<String*>(strings_.get(i)))
            return s;
    // First request: the position points at the length prefix, and readU30 moves p on to the
    // characters.
    const uint8_t* p = stringPositions[i];
    uint32_t len = abcbytes::readU30(p);
    String* s = core_->internUTF8(p, int32_t(len));
    // The list is padded with nulls up to i, since set needs an existing entry. A first request
    // for string 5 on an empty list adds entries 0 to 5 and then fills entry 5; the nulls keep 0
    // to 4 marked as not made.
    while (strings_.length() <= i)
        strings_.add(nullptr);
    strings_.set(i, s);
    return s;
}

// Decodes the kind byte and the indexes after it straight from the block. There are no range
// checks, so the position must come from a block that passed the parser. An unknown kind leaves
// out empty.
void AbcPool::parseMultiname(const uint8_t* p, Multiname& out) {
    out = Multiname();
    uint8_t kind = *p++;
    switch (kind) {
    case 0x07:
    case 0x0D: {
        uint32_t ns = abcbytes::readU30(p);
        uint32_t name = abcbytes::readU30(p);
        out.flags = Multiname::kQualified | (kind == 0x0D ? Multiname::kAttribute : 0);
        // Index 0 means "any" for the namespace or the name and is stored as null. It must not go
        // to stringAt, which would turn it into the empty string, a real name.
        out.ns = ns ? namespaceAt(ns) : nullptr;
        out.name = name ? stringAt(name) : nullptr;
        break;
    }
    case 0x0F:
    case 0x10: {
        uint32_t name = abcbytes::readU30(p);
        out.flags = Multiname::kRuntimeNamespace | (kind == 0x10 ? Multiname::kAttribute : 0);
        out.name = name ? stringAt(name) : nullptr;
        break;
    }
    case 0x11:
    case 0x12:
        out.flags = Multiname::kRuntimeNamespace | Multiname::kRuntimeName | (kind == 0x12 ? Multiname::kAttribute : 0);
        break;
    case 0x09:
    case 0x0E: {
        uint32_t name = abcbytes::readU30(p);
        uint32_t set = abcbytes::readU30(p);
        out.flags = Multiname::kNamespaceSet | (kind == 0x0E ? Multiname::kAttribute : 0);
        out.name = name ? stringAt(name) : nullptr;
        out.ns = namespaceSetAt(set);
        break;
    }
    case 0x1B:
    case 0x1C: {
        uint32_t set = abcbytes::readU30(p);
        out.flags = Multiname::kNamespaceSet | Multiname::kRuntimeName | (kind == 0x1C ? Multiname::kAttribute : 0);
        out.ns = namespaceSetAt(set);
        break;
    }
    case 0x1D: {
        uint32_t base = abcbytes::readU30(p);
        // The count of type parameters is read only to step over it; the one parameter that
        // follows is used.
        abcbytes::readU30(p);
        uint32_t param = abcbytes::readU30(p);
        // The recursive call resets out before filling it, so the flag and the parameter index
        // have to be set after it. For Vector.<int>, out then names Vector and next is the
        // multiname index of int.
        parseMultiname(data_ + multinamePositions[base], out);
        out.flags |= Multiname::kParameterized;
        out.next = param;
        break;
    }
    default:
        break;
    }
}

bool AbcPool::qnameAt(uint32_t i, Multiname& out, Toplevel* toplevel) {
    if (i == 0 || i >= multinameCount()) {
        if (toplevel)
            core_->raise(toplevel, ErrorKind::VerifyError, kErrorCpoolIndexRange, core_->intText(i), core_->intText(multinameCount()));
        return false;
    }
    multinameAt(i, out);
    // The kind is read again from the block because the flags alone do not say which form is
    // acceptable here. A namespace-set name (0x09) passes only in a pool that allows native code,
    // and needs a non-null first namespace.
    uint8_t kind = data_[multinamePositions[i]];
    bool ok = !out.isAttribute() && !out.isRuntimeName() && !out.isRuntimeNamespace() && out.name &&
              out.namespaceCount() > 0 && out.namespaceAt(0) &&
              (kind == 0x07 || (kind == 0x09 && allowsNative_));
    if (!ok) {
        if (toplevel)
            core_->raise(toplevel, ErrorKind::VerifyError, kErrorCpoolEntryWrongType, core_->intText(i));
        return false;
    }
    return true;
}

// Looks the name up in the pool's domain and, for a parameterized name, applies the base type to
// the resolved parameter. Null stands for the any type as well as for a failure without a
// Toplevel, so such a caller cannot tell the two apart from the result.
Traits* AbcPool::resolveTypeName(uint32_t i, Toplevel* toplevel, VoidType voidType) {
    if (i == 0)
        return nullptr;
    if (i >= multinameCount()) {
        if (toplevel)
            core_->raise(toplevel, ErrorKind::VerifyError, kErrorCpoolIndexRange, core_->intText(i), core_->intText(multinameCount()));
        return nullptr;
    }
    Multiname m;
    multinameAt(i, m);
    Traits* t = findTraitsForMultiname(domain_, this, m);
    // kAmbiguousTraits is a marker and not a usable Traits, so it must be sorted out before t is
    // passed on or dereferenced.
    if (t == kAmbiguousTraits) {
        if (toplevel)
            core_->raise(toplevel, ErrorKind::ReferenceError, kErrorAmbiguousBinding, core_->multinameText(m));
        return nullptr;
    }
    if (m.isParameterized()) {
        // The parameter is resolved with void refused, whatever this call allows. Parameter index
        // 0 gives null, which instantiateType takes as the any type.
        Traits* param = resolveTypeName(m.next, toplevel);
        Traits* inst = t ? instantiateType(toplevel, t, param) : nullptr;
        if (!inst && toplevel)
            core_->raise(toplevel, ErrorKind::VerifyError, kErrorClassNotFound, core_->multinameText(m));
        return inst;
    }
    if (!t) {
        if (toplevel)
            core_->raise(toplevel, ErrorKind::VerifyError, kErrorClassNotFound, core_->multinameText(m));
        return nullptr;
    }
    if (voidType == VoidType::Refused && t == core_->builtinTraits(kBuiltinVoid)) {
        if (toplevel)
            core_->raise(toplevel, ErrorKind::VerifyError, kErrorIllegalVoid);
        return nullptr;
    }
    return t;
}

// Any, int, uint, Number and float map to ready-made vector types. Other element types get Traits
// of their own, derived from the object vector and found again later by name, so that one element
// type leads to one Traits.
Traits* AbcPool::instantiateType(Toplevel* toplevel, Traits* base, Traits* param) {
    (void)toplevel;
    if (!base || base != core_->builtinTraits(kBuiltinVector))
        return nullptr;
    uint8_t pt = param ? param->builtinType() : uint8_t(kBuiltinAny);
    switch (pt) {
    case kBuiltinAny:
        return core_->builtinTraits(kBuiltinVectorObject);
    case kBuiltinInt:
        return core_->builtinTraits(kBuiltinVectorInt);
    case kBuiltinUint:
        return core_->builtinTraits(kBuiltinVectorUint);
    case kBuiltinNumber:
        return core_->builtinTraits(kBuiltinVectorDouble);
    case kBuiltinFloat:
        return core_->builtinTraits(kBuiltinVectorFloat);
    default:
        break;
    }
    Traits* vobj = core_->builtinTraits(kBuiltinVectorObject);
    if (!vobj)
        return nullptr;
    TextBuffer buffer(core_->gc());
    TextWriter w(&buffer);
    // Two private classes of one local name get different vector names.
    if (param->ns() && param->ns()->kind() == kNamespacePrivate)
        w.writeCString("_PrivateNS_").writeInt32(param->namespaceIndex());
    param->printName(w);
    std::string text = std::string("Vector.<") + buffer.text();
    // One trailing '$' is dropped before the bracket is closed: an element printed as Foo$ gives
    // Vector.<Foo>.
    if (!text.empty() && text.back() == '$')
        text.pop_back();
    text += ">";
    String* name = core_->internUTF8(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    Namespace* ns = vobj->ns();
    // The instantiation lives in the domain of the element type's block:
    // every block that names Vector.<T> (and the Vector class applying T at
    // run time) sees that domain, so all of them find the one Traits.
    AbcPool* home = param->pool() ? param->pool() : this;
    // The lookup has to come before the creation, and a new type is registered under the same
    // home, name and namespace, or a second request would produce a second, unequal type.
    if (Traits* existing = findDefinedTraits(home, name, ns))
        return existing;
    Traits* t = Traits::newParameterized(vobj, name, ns, vobj, param);
    registerDomainTraits(home, name, ns, t);
    return t;
}

ScriptValue AbcPool::defaultValue(Toplevel* toplevel, uint32_t index, uint8_t kind, Traits* slotType) {
    uint8_t bt = slotType ? slotType->builtinType() : uint8_t(kBuiltinAny);
    ConstantSlotType type = ConstantSlotType::Other;
    switch (bt) {
    case kBuiltinAny: type = ConstantSlotType::Any; break;
    case kBuiltinBoolean: type = ConstantSlotType::Boolean; break;
    case kBuiltinFloat: type = ConstantSlotType::Float; break;
    case kBuiltinInt: type = ConstantSlotType::Int; break;
    case kBuiltinNamespace: type = ConstantSlotType::Namespace; break;
    case kBuiltinNumber: type = ConstantSlotType::Number; break;
    case kBuiltinObject: type = ConstantSlotType::Object; break;
    case kBuiltinString: type = ConstantSlotType::String; break;
    case kBuiltinUint: type = ConstantSlotType::Uint; break;
    default: break;
    }
    if (!slotType)
        type = ConstantSlotType::Any;
    // Index 0 means that no constant was given, and the kind is ignored. This holds for true,
    // false and null too: kind 11 with a nonzero index gives true, while kind 11 with index 0
    // gives the slot type's own default.
    if (index == 0)
        return defaultSlotValue(type, core_->strings());
    // Indexes are checked here against the pool the kind selects, because kind and index are only
    // meaningful together.
    auto outOfRange = [&](uint32_t count) -> ScriptValue {
        if (toplevel)
            core_->raise(toplevel, ErrorKind::VerifyError, kErrorCpoolIndexRange, core_->intText(index), core_->intText(count));
        return kUndefinedValue;
    };
    ScriptValue v = kUndefinedValue;
    bool known = true;
    switch (kind) {
    case 1:
        if (index >= stringCount())
            return outOfRange(stringCount());
        v = stringToValue(stringAt(index));
        break;
    case 2:
        if (index >= floatCount())
            return outOfRange(floatCount());
        v = floatAt(index);
        break;
    case 3:
        if (index >= intCount())
            return outOfRange(intCount());
        v = intToValue(ints[index]);
        break;
    case 4:
        if (index >= uintCount())
            return outOfRange(uintCount());
        v = uintToValue(uints[index]);
        break;
    case 6:
        if (index >= doubleCount())
            return outOfRange(doubleCount());
        v = doubleToValue(core_->gc(), doubles[index]);
        break;
    case 5:
    case 8:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
        if (index >= namespaceCount())
            return outOfRange(namespaceCount());
        v = namespaceToValue(namespaceAt(index));
        break;
    case 10:
        v = kFalseValue;
        break;
    case 11:
        v = kTrueValue;
        break;
    case 12:
        v = kNullObject;
        break;
    default:
        known = false;
        break;
    }
    // A constant that exists can still be of the wrong type for the slot; it then takes the same
    // way out as an unknown kind.
    if (known && constantFitsType(v, type))
        return v;
    if (toplevel) {
        // Without a slot type there is no type name to report. The next raise dereferences
        // slotType, so this one must not return.
        if (!slotType)
            core_->raise(toplevel, ErrorKind::VerifyError, kErrorCorruptAbc);
        core_->raise(toplevel, ErrorKind::VerifyError, kErrorIllegalDefaultValue, slotType->formatName());
    }
    return kUndefinedValue;
}

PrecomputedMultinames* PrecomputedMultinames::create(AbcPool* pool) {
    uint32_t n = pool->multinameCount();
    if (n > kMaxCount)
        abortOnTooLargeAllocation();
    GC* gc = pool->core()->gc();
    // The struct already holds one entry, so room for n more leaves one to spare. Entry 0 is
    // constructed with the struct itself, which is why the loops start at 1.
    void* mem = gc->allocExtra(sizeof(PrecomputedMultinames), checkedSizeMultiply(n, sizeof(HeapMultiname)),
                               AllocZeroed | AllocWithPointers | AllocFinalized | AllocExactTrace);
    auto* table = ::new (mem) PrecomputedMultinames();
    for (uint32_t i = 1; i < n; ++i)
        ::new (&table->names_[i]) HeapMultiname();
    // The count is set once the entries are constructed but before they are filled. Decoding a
    // name can intern strings and thus allocate, and gcTrace relies on count_ to find the names
    // stored so far.
    table->count_ = n;
    for (uint32_t i = 1; i < n; ++i) {
        Multiname m;
        pool->multinameAt(i, m);
        table->names_[i].set(table, m);
    }
    return table;
}

PrecomputedMultinames::~PrecomputedMultinames() {
    // Entry 0 is a declared member and is destroyed by the language; the entries behind it lie in
    // the extra memory and have to be cleared by hand.
    for (uint32_t i = 1; i < count_; ++i)
        names_[i].clear();
}

bool PrecomputedMultinames::gcTrace(GC* gc, size_t cursor) {
    // With 600 entries, cursors 0, 1 and 2 trace 0 to 249, 250 to 499 and 500 to 599, and return
    // true, true and false.
    size_t start = cursor * 250, end = start + 250;
    if (end > count_)
        end = count_;
    for (size_t i = start; i < end; ++i)
        names_[i].gcTrace(gc);
    return end < count_;
}

PrecomputedMultinames* AbcPool::precomputedMultinames() {
    if (!precomputed_)
        precomputed_.set(this, PrecomputedMultinames::create(this));
    return precomputed_;
}

String* AbcPool::methodName(uint32_t i) {
    if (!core_->keepsMethodNames || i >= methodNames.size())
        return nullptr;
    // The sign selects the pool: 7 is string 7, -12 is multiname 12, and 0 means no name.
    int32_t v = methodNames[i];
    if (v >= 0)
        return (v > 0 && uint32_t(v) < stringCount()) ? stringAt(uint32_t(v)) : nullptr;
    // Widened before the negation, since negating the smallest int32_t would overflow. That value
    // becomes 2147483648 and is then stopped by the range check.
    uint32_t mn = uint32_t(-int64_t(v));
    if (mn >= multinameCount())
        return nullptr;
    Multiname m;
    multinameAt(mn, m);
    TextBuffer buffer(core_->gc());
    TextWriter w(&buffer);
    printPoolBindingName(w, m.namespaceAt(0), m.name);
    return String::createUTF8(core_->strings(), reinterpret_cast<const uint8_t*>(buffer.text()), buffer.length());
}

// p points at a count followed by that many metadata indexes. Out-of-range indexes are skipped,
// not reported.
bool AbcPool::hasMetadataNamed(const uint8_t* p, String* name) {
    uint32_t count = abcbytes::readU30(p);
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t index = abcbytes::readU30(p);
        if (index >= metadataCount())
            continue;
        const uint8_t* entry = metadataPositions[index];
        uint32_t nameIndex = abcbytes::readU30(entry);
        // The names are compared by address. This works because stringAt interns, and it requires
        // name to be interned as well: an equal but separate String is not found.
        if (nameIndex > 0 && nameIndex < stringCount() && stringAt(nameIndex) == name)
            return true;
    }
    return false;
}

}  // namespace tuvo
