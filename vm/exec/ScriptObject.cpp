/*
 * Implements the base behaviour of script objects: creation and release, typed access to fixed
 * slots, and properties kept in a per-object table. The Traits, reached through the dispatch
 * table, decide where slots and table lie and whether the table is embedded in the object or a
 * separate one made on demand. Property access is reduced to a table key, where strings that spell
 * small integers become integers, and is then answered from the object's own table or along its
 * prototypes. References held by a young object are not counted, so construction, destruction and
 * countYoungReferences must agree on kRCYoung.
 */
#include "vm/exec/ScriptObject.h"

#include <new>

#include "vm/core/Namespace.h"
#include "vm/core/Sampler.h"
#include "vm/core/String.h"
#include "vm/exec/ReferenceVisitor.h"
#include "vm/core/TextWriter.h"
#include "vm/core/ValueHashtable.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/PlainInstance.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo {

void* ScriptObject::allocate(GC* gc, Traits* t) {
    return gc->alloc(instanceBytes(t), AllocZeroed | AllocExactTrace | AllocRefCounted | AllocFinalized | AllocWithPointers);
}

// Inline: create, which makes every plain instance, builds one without a
// call (binary trees: about 50 instructions an object fewer).
__attribute__((always_inline)) inline void ScriptObject::initHeader(DispatchTable* vt, ScriptObject* proto) {
    // Young while listed (a full or disabled table leaves it counted from
    // the start), or from the start in a young block: its slots count
    // nothing until it escapes.
    if ((composite & kRCInZCT) && gcOf(this)->startsYoung())
        composite |= kRCYoung;
    vtable_.set(this, vt);
    proto_.setInSlot(this, proto);
}

__attribute__((always_inline)) inline ScriptObject::ScriptObject(Header, DispatchTable* vt, ScriptObject* proto)
    : RefCountedObject(kSampleKindScriptObject) {  // the sampler may show it to script
    initHeader(vt, proto);
}

// With no capacity asked for, createQuiet is tried first and may answer null; the general path
// then builds the object. The heap is found through vt, as there is no object yet to ask. A
// positive capacity needs the constructor that also makes the table.
ScriptObject* ScriptObject::create(DispatchTable* vt, ScriptObject* proto, int32_t capacity) {
    // A plain object (no native part): it may be made in a young block.
    if (capacity <= 0) {
        if (ScriptObject* o = createQuiet(vt, proto))
            return o;
    }
    void* item = gcOf(vt)->allocYoung(instanceBytes(vt->traits()));
    if (capacity <= 0)
        return ::new (item) ScriptObject(Header{}, vt, proto);
    return ::new (item) ScriptObject(vt, proto, capacity);
}

ScriptObject::ScriptObject(DispatchTable* vt, ScriptObject* proto, int32_t capacity)
    : RefCountedObject(kSampleKindScriptObject) {
    initHeader(vt, proto);
    // The capacity is ignored when the class is not dynamic. traits() works here only because
    // initHeader has already set vtable_.
    if (capacity > 0 && traits()->isDynamic())
        initDynamicTable(capacity);
}

ScriptObject::~ScriptObject() {
    // A young object's prototype was never counted (as its slots): in a
    // sweep too, where the field's own destructor would release it.
    if (composite & kRCYoung)
        proto_.forgetUncounted();
    GC* gc = gcOf(this);
    // In a sweep the collector frees what the slots and the table refer to
    // on its own, and may already have finalized the Traits and the dispatch
    // table: touch nothing but our own words. A reap (the count reached
    // zero) releases the references at once. Every destructor runs just
    // before the object's memory is freed, and a free clears the item: the
    // slots that hold no reference are left as they are.
    if (gc->isCollecting() || gc->isDestroying() || !vtable_)
        return;
    Traits* t = vtable_->traits();
    // A young object's slots were never counted.
    if (!(composite & kRCYoung))
        t->releaseSlots(this);
    // An out-of-line table is a collected object of its own, so dropping the pointer is enough. An
    // embedded table owns a block that has to be released through destroy().
    if (uint32_t off = t->tableOffset()) {
        if (t->flags() & kTraitsOutOfLineTable)
            *reinterpret_cast<void**>(reinterpret_cast<char*>(this) + off) = nullptr;
        else
            static_cast<ValueHashtable*>(tableAddress())->destroy();
    }
}

// Adds the counts that a young object went without: one for the prototype and one pass over the
// slots. The destructor skips exactly these two while kRCYoung is set, so counting without
// clearing the flag, or the reverse, would unbalance them.
void ScriptObject::countYoungReferences() {
    if (RefCountedObject* p = proto_.get())
        p->incrementRef();
    if (vtable_)
        vtable_->traits()->countSlots(this);
}

bool ScriptObject::gcTrace(GC* gc, size_t) {
    gc->markObject(vtable_.get());
    gc->markObject(proto_.get());
    // Memory comes zeroed, so vtable_ can still be null for an object that is not built yet.
    // Without Traits the positions of slots and table are unknown.
    Traits* t = vtable_ ? vtable_->traits() : nullptr;
    if (!t)
        return false;
    t->traceSlots(this, gc);
    if (t->tableOffset()) {
        // A separate table is marked as an object and traced on its own; an embedded one has no
        // header to mark, so its contents are traced from here.
        if (t->flags() & kTraitsOutOfLineTable)
            gc->markObject(*static_cast<void**>(tableAddress()));
        else
            static_cast<ValueHashtable*>(tableAddress())->gcTrace(gc);
    }
    return false;
}

Traits* ScriptObject::traits() const { return vtable_->traits(); }
Toplevel* ScriptObject::toplevel() const { return vtable_->toplevel(); }
ExecCore* ScriptObject::core() const { return toplevel()->core(); }

void* ScriptObject::tableAddress() const {
    // Meaningful only when tableOffset() is not 0. An offset of 0 means no table, and the result
    // would be the object's own address.
    return reinterpret_cast<char*>(const_cast<ScriptObject*>(this)) + traits()->tableOffset();
}

// ---------------------------------------------------------------------------
// Slots

namespace {
const TraitsBindings::SlotEntry& slotEntry(const ScriptObject* o, uint32_t i) {
    return o->traits()->bindings()->slot(i);
}
}  // namespace

ScriptValue ScriptObject::getSlotValue(uint32_t i) const {
    const auto& s = slotEntry(this, i);
    const char* p = reinterpret_cast<const char*>(this) + s.offset();
    // The storage kind fixes the width and type of the read, so it must match what setSlotValue
    // wrote. Number and float results take the heap as an argument, because making such a value
    // may allocate.
    switch (s.storage()) {
    case kSlotValue:
        return *reinterpret_cast<const ScriptValue*>(p);
    case kSlotString:
        return stringToValue(*reinterpret_cast<String* const*>(p));
    case kSlotNamespace:
        return namespaceToValue(*reinterpret_cast<Namespace* const*>(p));
    case kSlotInt:
        return intToValue(*reinterpret_cast<const int32_t*>(p));
    case kSlotUint:
        return uintToValue(*reinterpret_cast<const uint32_t*>(p));
    case kSlotBoolean:
        // Booleans occupy a 32-bit word, not a byte.
        return boolToValue(*reinterpret_cast<const int32_t*>(p) != 0);
    case kSlotNumber:
        return tuvo::doubleToValue(gcOf(this), *reinterpret_cast<const double*>(p));
    case 8:
        return floatToValue(gcOf(this), *reinterpret_cast<const float*>(p));
    default:
        return objectToValue(*reinterpret_cast<void* const*>(p));
    }
}

// Reads a slot as an object without making a value. Slots of numbers, strings, namespaces and
// booleans answer null, as does an untagged slot whose current value is not an object.
ScriptObject* ScriptObject::getSlotObject(uint32_t i) const {
    const auto& s = slotEntry(this, i);
    const char* p = reinterpret_cast<const char*>(this) + s.offset();
    uint32_t st = s.storage();
    if (st == kSlotValue) {
        ScriptValue v = *reinterpret_cast<const ScriptValue*>(p);
        return isObjectValue(v) ? objectOf(v) : nullptr;
    }
    if (st == kSlotObject || st >= 9)
        return *reinterpret_cast<ScriptObject* const*>(p);
    return nullptr;
}

void ScriptObject::setSlotValue(uint32_t i, ScriptValue v) {
    const auto& s = slotEntry(this, i);
    char* p = reinterpret_cast<char*>(this) + s.offset();
    GC* gc = gcOf(this);
    switch (s.storage()) {
    case kSlotValue:
        // A typed slot cannot hold undefined, so null takes its place. A slot without a type keeps
        // undefined.
        if (v == kUndefinedValue && s.type)
            v = kNullObject;
        writeBarrierSlotValue(gc, this, reinterpret_cast<uint64_t*>(p), v);
        return;
    // Both kinds store the same 32 bits; only the read differs. Storing -1 in a uint slot reads
    // back as 4294967295.
    case kSlotInt:
    case kSlotUint:
        *reinterpret_cast<int32_t*>(p) = core()->valueToInt32(v);
        return;
    case kSlotBoolean:
        *reinterpret_cast<int32_t*>(p) = core()->valueToBoolean(v) ? 1 : 0;
        return;
    case kSlotNumber:
        *reinterpret_cast<double*>(p) = core()->valueToNumber(v);
        return;
    case 8:
        *reinterpret_cast<float*>(p) = core()->valueToFloat(v);
        return;
    case kSlotString: {
        // Null and undefined become a null reference here; converting them would store the words
        // "null" or "undefined".
        String* str = isNullOrUndefined(v) ? nullptr : core()->valueToString(v);
        writeBarrierSlotRef(gc, this, p, str);
        return;
    }
    case kSlotNamespace:
        if (isNullOrUndefined(v)) {
            writeBarrierSlotRef(gc, this, p, nullptr);
            return;
        }
        // Namespaces are not converted from other values. The raise does not return, so the slot
        // keeps its old contents.
        if (!isNamespaceValue(v))
            toplevel()->raiseTypeError(kErrorTypeCoercion, toplevel()->text(v), toplevel()->text(s.type));
        writeBarrierSlotRef(gc, this, p, reinterpret_cast<RefCountedObject*>(namespaceOf(v)));
        return;
    default:
        if (isNullOrUndefined(v)) {
            writeBarrierSlotRef(gc, this, p, nullptr);
            return;
        }
        // The exact class is compared first, which spares the subtype test in the usual case. A
        // slot with no type accepts any object.
        if (!isObjectValue(v) ||
            (s.type && objectOf(v)->traits() != s.type && !objectOf(v)->traits()->isSubtypeOf(s.type)))
            toplevel()->raiseTypeError(kErrorTypeCoercion, toplevel()->text(v), toplevel()->text(s.type));
        writeBarrierSlotRef(gc, this, p, objectOf(v));
        return;
    }
}

// ---------------------------------------------------------------------------
// Dynamic tables

bool ScriptObject::hasDynamicTable() const { return traits()->tableOffset() != 0; }

// Replaces the embedded table by an empty one, so existing entries are lost. Does nothing for
// classes without a table or with a separate one.
void ScriptObject::initDynamicTable(int32_t capacity) {
    if (ValueHashtable* t = inlineTable()) {
        t->destroy();
        t->init(gcOf(this), uint32_t(capacity), KeyVisibility::MayBeHidden);
    }
}

void ScriptObject::reserveDynamicTable(uint32_t keys) {
    // Made on first use as initDynamicTable makes it: able to hold keys
    // that setPropertyIsEnumerable hides. A table of two pairs grows to
    // four at its first key, which then sits where it would in a table
    // made with four: the table starts there.
    ValueHashtable* t = inlineTable();
    // An exponent of 0 means that the table has no block yet, so a table already in use is left as
    // it is.
    if (t && !t->capacityExponent())
        t->init(gcOf(this), 4, KeyVisibility::MayBeHidden, traits()->tableReservePairs(), keys);
}

// Null when the class has no table or keeps it out of line. The result may be a table without a
// block, so callers check capacityExponent() before searching it.
ValueHashtable* ScriptObject::inlineTable() {
    Traits* t = traits();
    if (!t->tableOffset() || (t->flags() & kTraitsOutOfLineTable))
        return nullptr;
    // Whoever has the table may fill it: the destructor must then empty it.
    markYoungReleases();
    return static_cast<ValueHashtable*>(tableAddress());
}

ValueTable* ScriptObject::outOfLineTable() {
    Traits* t = traits();
    if (!t->tableOffset() || !(t->flags() & kTraitsOutOfLineTable))
        return nullptr;
    auto** slot = static_cast<ValueTable**>(tableAddress());
    // Made on first use, so for a class with an out-of-line table the result can be used without a
    // null test. This allocates; visitReferences reads the pointer directly to avoid it.
    if (!*slot)
        writeBarrier(gcOf(this), this, slot, ValueTable::create(gcOf(this), 2));
    return *slot;
}

// The read-only way in: unlike inlineTable it does not mark the object, and it never creates a
// table. False for out-of-line tables, whatever they hold. The key must already have passed
// through keyOf.
bool ScriptObject::lookupInlineKey(ScriptValue key, ScriptValue* value) const {
    Traits* t = traits();
    if (!t->tableOffset() || (t->flags() & kTraitsOutOfLineTable))
        return false;
    const auto* table = static_cast<const ValueHashtable*>(tableAddress());
    return table->capacityExponent() && table->lookup(key, value);
}

ScriptValue ScriptObject::tableGet(ScriptValue key) {
    if (ValueHashtable* t = inlineTable())
        return t->get(key);
    if (ValueTable* t = outOfLineTable())
        return t->get(key);
    return kUndefinedValue;
}

void ScriptObject::tablePut(ScriptValue key, ScriptValue value) {
    if (ValueHashtable* t = inlineTable()) {
        // An embedded table gets its block only when the first key arrives, so objects that never
        // receive a property do not pay for one.
        if (!t->capacityExponent())
            reserveDynamicTable(0);
        t->add(key, value, toplevel());
        // Reported after the add, which may have grown the table, so that the Traits learn the
        // final capacity.
        traits()->noteTablePairs(t->capacityPairs());
    } else if (ValueTable* t = outOfLineTable()) {
        t->add(key, value, toplevel());
    }
}

ScriptValue ScriptObject::tableRemove(ScriptValue key) {
    if (ValueHashtable* t = inlineTable())
        return t->capacityExponent() ? t->remove(key) : kUndefinedValue;
    if (ValueTable* t = outOfLineTable())
        return t->remove(key);
    return kUndefinedValue;
}

bool ScriptObject::tableContains(ScriptValue key) {
    if (ValueHashtable* t = inlineTable())
        return t->capacityExponent() && t->has(key);
    if (ValueTable* t = outOfLineTable())
        return t->contains(key);
    return false;
}

// Gives one property one key: "7" and 7 both become the integer 7, while "abc" stays a string.
// Each path that reads or writes the table must apply it, or the same name could end up in two
// entries.
ScriptValue ScriptObject::keyOf(ScriptValue key) {
    if (isStringValue(key)) {
        ScriptValue n = stringOf(key)->toSmallIntValue();
        if (isIntegerValue(n))
            return n;
    }
    return key;
}

// False means absent, which lets callers tell a missing key from a stored undefined. The key must
// already be in the form keyOf gives.
bool ScriptObject::lookupOwnProperty(ScriptValue key, ScriptValue* value) {
    if (!hasDynamicTable())
        return false;
    if (ValueHashtable* t = inlineTable())
        return t->capacityExponent() && t->lookup(key, value);
    ValueTable* t = outOfLineTable();
    // get alone could not show whether an undefined result was stored, so contains is asked first.
    if (!t->contains(key))
        return false;
    *value = t->get(key);
    return true;
}

// ---------------------------------------------------------------------------
// Names

String* ScriptObject::plainPublicNameOf(const Multiname& m) {
    // Null means that the name cannot be in a dynamic table, which holds only public names known
    // in full. For a namespace set one public member is enough: {private, public}::x gives x.
    if (m.isAttribute() || m.isRuntimeName() || m.isRuntimeNamespace() || !m.name || !m.ns)
        return nullptr;
    if (m.isNamespaceSet())
        return m.namespaceSet()->containsPublic() ? m.name : nullptr;
    return m.singleNamespace()->isPublic() ? m.name : nullptr;
}

void ScriptObject::raiseCannotCreate(String* name) {
    Toplevel* tl = toplevel();
    tl->raiseReferenceErrorOn(kErrorCannotCreateProperty, Multiname(core()->publicNamespace(), name), traits());
}

// For objects that have no dynamic properties of their own: the search starts at the prototype,
// and a miss raises an error, where a dynamic object would answer undefined.
ScriptValue ScriptObject::getFromPrototypes(ScriptValue key) {
    ScriptValue k = keyOf(key);
    for (ScriptObject* o = proto_; o; o = o->proto()) {
        ScriptValue v;
        if (o->traits()->tableOffset() && o->lookupOwnProperty(k, &v))
            return v;
    }
    // The error uses the original key, turned into text if needed, and not the integer form used
    // for the search.
    String* name = isStringValue(key) ? stringOf(key) : core()->valueToString(key);
    toplevel()->raiseReferenceErrorOn(kErrorPropertyNotFound, Multiname(core()->publicNamespace(), name), traits());
}

// ---------------------------------------------------------------------------
// The virtual protocol

size_t ScriptObject::bytesUsed() {
    // Fixed size from the Traits plus whatever the table takes outside the object.
    size_t bytes = traits()->totalSize();
    if (ValueHashtable* t = inlineTable())
        bytes += t->blockBytes();
    else if (ValueTable* t = outOfLineTable())
        bytes += t->bytesUsed();
    return bytes;
}

void ScriptObject::visitReferences(ReferenceVisitor& visitor) {
    Traits* t = traits();
    if (!t->tableOffset())
        return;
    // An out-of-line table not made yet has nothing to show (and is not made
    // for the visit).
    if (t->flags() & kTraitsOutOfLineTable) {
        if (ValueTable* table = *static_cast<ValueTable**>(tableAddress()))
            visitor.visitTable(this, &table->table);
    } else {
        visitor.visitTable(this, static_cast<ValueHashtable*>(tableAddress()));
    }
}

ScriptValue ScriptObject::getDescendants(const Multiname&) {
    toplevel()->raiseTypeError(kErrorDescendantsNotSupported, toplevel()->text(traits()));
}

ScriptValue ScriptObject::callProperty(const Multiname& name, int32_t argc, ScriptValue* argv) {
    ScriptValue f = getNamedProperty(name);
    if (!isObjectValue(f))
        toplevel()->raiseTypeError(kErrorCallOfNonFunction, toplevel()->text(name));
    // argv[0] is the receiver's place and is overwritten, so the caller must supply it even when
    // argc is 0. It is filled in after the lookup, just before the call.
    argv[0] = toValue();
    return objectOf(f)->call(argc, argv);
}

// A dynamic object searches itself and then its prototypes, and the nearest entry wins. A stored
// undefined also ends the walk, since lookupOwnProperty reports presence apart from the value.
ScriptValue ScriptObject::getKeyProperty(ScriptValue key) {
    if (!traits()->isDynamic())
        return getFromPrototypes(key);
    ScriptValue k = keyOf(key);
    for (ScriptObject* o = this; o; o = o->proto()) {
        ScriptValue v;
        // A prototype need not have a table, so the offset is tested for each object on the way.
        if (o->traits()->tableOffset() && o->lookupOwnProperty(k, &v))
            return v;
    }
    return kUndefinedValue;
}

void ScriptObject::setKeyProperty(ScriptValue key, ScriptValue value) {
    if (!traits()->isDynamic())
        raiseCannotCreate(isStringValue(key) ? stringOf(key) : core()->valueToString(key));
    // Always writes to the object itself: a prototype's entry of the same name is hidden, not
    // changed.
    tablePut(keyOf(key), value);
}

bool ScriptObject::deleteKeyProperty(ScriptValue key) {
    if (!traits()->isDynamic())
        return false;
    // Deleting an absent key also answers true; false only says that the class is not dynamic.
    tableRemove(keyOf(key));
    return true;
}

bool ScriptObject::hasKeyProperty(ScriptValue key) {
    if (!traits()->isDynamic())
        return false;
    // A string that was never interned is answered as absent without a search. The test looks at
    // the original key, before keyOf. Prototypes are not asked.
    if (isStringValue(key) && !stringOf(key)->isInterned())
        return false;
    return tableContains(keyOf(key));
}

bool ScriptObject::isKeyEnumerable(ScriptValue key) {
    if (!traits()->isDynamic())
        return false;
    ScriptValue k = keyOf(key);
    if (!tableContains(k))
        return false;
    // The table's has also finds hidden keys, while contains passes over them, so the two together
    // tell hidden from absent. An out-of-line table has no hidden keys: present means enumerable.
    ValueHashtable* t = inlineTable();
    return !t || t->contains(k);
}

void ScriptObject::setKeyEnumerable(ScriptValue key, bool enumerable) {
    if (!traits()->isDynamic())
        raiseCannotCreate(isStringValue(key) ? stringOf(key) : core()->valueToString(key));
    ScriptValue k = keyOf(key);
    ValueHashtable* t = inlineTable();
    // Has an effect only on a key present in an embedded table made with
    // KeyVisibility::MayBeHidden; otherwise the request is dropped without an error.
    if (t && (t->flags() & ValueHashtable::kNotEnumerableKeys) && tableContains(k))
        t->setEnumerable(k, enumerable);
}

ScriptValue ScriptObject::getNamedProperty(const Multiname& name) {
    if (String* n = plainPublicNameOf(name))
        return getKeyProperty(stringToValue(n));
    // Reached for names that are not plain public ones. The error kind depends on whether one
    // namespace or a whole set was searched.
    toplevel()->raiseReferenceErrorOn(
        name.isNamespaceSet() ? kErrorPropertyNotFoundInNamespaces : kErrorPropertyNotFound, name, traits());
}

void ScriptObject::setNamedProperty(const Multiname& name, ScriptValue value) {
    String* n = plainPublicNameOf(name);
    // Both conditions are tested here so that the error carries the full multiname; setKeyProperty
    // would report only the bare name.
    if (n && traits()->isDynamic()) {
        setKeyProperty(stringToValue(n), value);
        return;
    }
    toplevel()->raiseReferenceErrorOn(kErrorCannotCreateProperty, name, traits());
}

bool ScriptObject::deleteNamedProperty(const Multiname& name) {
    String* n = plainPublicNameOf(name);
    // A name that is not public answers false and raises nothing, unlike the get and set above.
    return n && traits()->isDynamic() && deleteKeyProperty(stringToValue(n));
}

bool ScriptObject::hasNamedProperty(const Multiname& name) {
    String* n = plainPublicNameOf(name);
    return n && traits()->isDynamic() && hasKeyProperty(stringToValue(n));
}

ScriptValue ScriptObject::getIndexProperty(uint32_t index) {
    // Indexes from kMaxIntegerKey up do not fit an integer key and are stored under their decimal
    // string.
    if (index >= kMaxIntegerKey || !traits()->isDynamic()) {
        String* s = nullptr;
        // Looks the string up without creating it. If the digits were never interned, no table has
        // them as a key, and a failed read leaves no new string behind.
        if (!core()->findInternedUint(index, &s) || !s)
            return kUndefinedValue;
        return index >= kMaxIntegerKey ? getKeyProperty(stringToValue(s)) : getFromPrototypes(stringToValue(s));
    }
    // The same key that keyOf gives for the digits as a string, so o[5] and o["5"] meet in one
    // entry.
    ScriptValue k = uintToValue(index);
    for (ScriptObject* o = this; o; o = o->proto()) {
        ScriptValue v;
        if (o->traits()->tableOffset() && o->lookupOwnProperty(k, &v))
            return v;
    }
    return kUndefinedValue;
}

void ScriptObject::setIndexProperty(uint32_t index, ScriptValue value) {
    if (index >= kMaxIntegerKey) {
        // Unlike the read, a write has to intern the digits, since the string becomes the key.
        setKeyProperty(stringToValue(core()->internUint(index)), value);
        return;
    }
    if (!traits()->isDynamic())
        raiseCannotCreate(core()->internUint(index));
    tablePut(uintToValue(index), value);
}

bool ScriptObject::deleteIndexProperty(uint32_t index) {
    if (index >= kMaxIntegerKey)
        return deleteKeyProperty(stringToValue(core()->internUint(index)));
    if (!traits()->isDynamic())
        return false;
    // An index below the limit is already in key form, so keyOf is not needed.
    tableRemove(uintToValue(index));
    return true;
}

bool ScriptObject::hasIndexProperty(uint32_t index) {
    if (index >= kMaxIntegerKey)
        return hasKeyProperty(stringToValue(core()->internUint(index)));
    return traits()->isDynamic() && tableContains(uintToValue(index));
}

ScriptValue ScriptObject::convertByMethods(ConversionHint hint) {
    ExecCore* c = core();
    Toplevel* tl = toplevel();
    // Every version of the public namespace: the binding tables keep the
    // namespace of the declaring block's version.
    NamespaceSet* ns = c->publicNamespaces();
    String* names[2] = {c->constant(VMCore::kStrValueOf), c->constant(VMCore::kStrToString)};
    // For a Number hint valueOf is asked first and toString second; a String hint reverses them.
    if (hint == ConversionHint::String)
        std::swap(names[0], names[1]);
    for (String* n : names) {
        Multiname m(ns, n);
        // Built anew for each attempt, because the callee may overwrite its arguments. The one
        // entry is the receiver, and argc is 0.
        ScriptValue args[1] = {toValue()};
        Binding b = tl->findBinding(traits(), m);
        ScriptValue r = callPropertyByBinding(tl, toValue(), m, 0, args, dispatchTable(), b);
        // The first result that is not tagged as an object wins. If valueOf returns the object
        // itself, for instance, toString gets its turn, and only when both fail is the error
        // raised.
        if (valueTag(r) != kTagObject)
            return r;
    }
    tl->raiseTypeError(kErrorConvertToPrimitive, tl->text(traits()));
}

ScriptValue ScriptObject::defaultValue() { return convertByMethods(ConversionHint::Number); }

String* ScriptObject::toString() { return core()->valueToString(convertByMethods(ConversionHint::String)); }

// The default for objects that are not functions; callable classes must override it. construct
// below works the same way.
ScriptValue ScriptObject::call(int32_t, ScriptValue*) {
    toplevel()->raiseTypeError(kErrorCallOfNonFunction, core()->constant(VMCore::kStrValue));
}

ScriptValue ScriptObject::construct(int32_t, ScriptValue*) {
    toplevel()->raiseTypeError(kErrorConstructOfNonConstructor);
}

ScriptValue ScriptObject::nextName(int32_t index) {
    // Positions start at 1, because nextNameIndex uses 0 for both the start and the end of a walk.
    if (!traits()->isDynamic() || index <= 0)
        return kNullObject;
    ValueHashtable* t = inlineTable();
    if (t) {
        if (!t->capacityExponent())
            return kNullObject;
        ScriptValue k = t->keyAt(uint32_t(index));
        // kNullString marks a position without a key. Integer keys are turned back into strings,
        // so a property stored under 7 is listed as "7".
        return k == kNullString ? kNullObject : (isIntegerValue(k) ? stringToValue(core()->valueToInternedString(k)) : k);
    }
    ScriptValue k = outOfLineTable()->keyAt(uint32_t(index));
    // Keys of an out-of-line table are handed out as they are, integers included.
    return k == kNullString ? kNullObject : k;
}

ScriptValue ScriptObject::nextValue(int32_t index) {
    if (!traits()->isDynamic())
        return kUndefinedValue;
    if (index <= 0)
        return kNullObject;
    ValueHashtable* t = inlineTable();
    if (t && !t->capacityExponent())
        return kNullObject;
    // The key is read first to find out whether the position is in use, since the value alone
    // could not show it.
    ScriptValue k = t ? t->keyAt(uint32_t(index)) : outOfLineTable()->keyAt(uint32_t(index));
    if (k == kNullString)
        return kNullObject;
    return t ? t->valueAt(uint32_t(index)) : outOfLineTable()->valueAt(uint32_t(index));
}

// Drives a walk: start with 0, pass each result back in, and stop when 0 returns. nextName and
// nextValue take the positions in between.
int32_t ScriptObject::nextNameIndex(int32_t index) {
    if (!traits()->isDynamic() || index < 0)
        return 0;
    if (ValueHashtable* t = inlineTable())
        return t->capacityExponent() ? int32_t(t->nextIndex(uint32_t(index))) : 0;
    return int32_t(outOfLineTable()->nextIndex(uint32_t(index)));
}

ScriptValue ScriptObject::applyType(int32_t, ScriptValue*) {
    toplevel()->raiseTypeError(kErrorTypeApplicationNotParameterized);
}

// A class named Point gives "[object Point]"; one without a name gives "[object ]".
String* ScriptObject::objectTypeString() {
    TextBuffer buffer(gcOf(this));
    TextWriter w(&buffer);
    w.writeCString("[object ");
    Traits* t = traits();
    if (t->name())
        w.writeString(t->name());
    w.writeCString("]");
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.text()), buffer.length());
}

uint32_t ScriptObject::getLength() {
    ExecCore* c = core();
    // Goes through the ordinary public property, so a getter or a dynamic entry can supply the
    // length. The conversion is to 32 bits: a length of -1 comes back as 4294967295.
    return uint32_t(c->valueToInt32(toplevel()->getPublicProperty(toValue(), c->constant(VMCore::kStrLength))));
}

void ScriptObject::setLength(uint32_t length) {
    toplevel()->setPublicProperty(toValue(), core()->constant(VMCore::kStrLength), uintToValue(length));
}

TextWriter& ScriptObject::printIdentity(TextWriter& writer) {
    Traits* t = traits();
    if (t->name())
        t->printName(writer);
    else
        writer.writeCString("{}");
    // Prints the tagged value word, not the bare address, so the number may differ from the
    // object's address in its low bits.
    writer.writeCString("@").writeHex(toValue());
    return writer;
}

}  // namespace tuvo
