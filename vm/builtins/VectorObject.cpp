/*
 * Implements the vectors' behaviour in two layers: VectorObject applies the fixed, range and key
 * rules, then calls virtual storage operations that TypedVectorObject carries out on its list.
 * Script values enter through the kind's convert and leave through its toValue. A conversion or a
 * callback can run script code that changes the very vector being worked on, so lengths are read
 * again after such calls. Growth passes checkNewLength before the list is touched, and a list that
 * still cannot grow raises an out of memory error.
 */
#include "vm/builtins/VectorObject.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "BuiltinClassNumbers.h"
#include "vm/exec/CompiledElements.h"
#include "vm/builtins/VectorClass.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GC.h"

namespace tuvo {

// ---------------------------------------------------------------------------
// The element kinds

// ToInt32; Vector$uint keeps the same 32 bits, read back as unsigned.
int32_t IntVectorKind::convert(VectorObject* v, ScriptValue x) { return v->core()->valueToInt32(x); }
ScriptValue IntVectorKind::toValue(VectorObject*, int32_t e) { return intToValue(e); }
// Popping an empty integer vector answers 0, not undefined, so the result still fits the element
// type.
ScriptValue IntVectorKind::empty(const VectorObject*) { return intToValue(0); }

// For example, -1 is stored as 4294967295, and 4294967301 wraps to 5.
uint32_t UIntVectorKind::convert(VectorObject* v, ScriptValue x) { return uint32_t(v->core()->valueToInt32(x)); }
ScriptValue UIntVectorKind::toValue(VectorObject*, uint32_t e) { return uintToValue(e); }
ScriptValue UIntVectorKind::empty(const VectorObject*) { return intToValue(0); }

double DoubleVectorKind::convert(VectorObject* v, ScriptValue x) { return v->core()->valueToNumber(x); }
ScriptValue DoubleVectorKind::toValue(VectorObject* v, double e) { return v->core()->doubleToValue(e); }
ScriptValue DoubleVectorKind::empty(const VectorObject* v) { return v->core()->doubleToValue(0.0); }

// A float keeps its value; anything else is ToNumber rounded to single
// precision (undefined gives NaN).
float FloatVectorKind::convert(VectorObject* v, ScriptValue x) { return v->core()->valueToFloat(x); }
ScriptValue FloatVectorKind::toValue(VectorObject* v, float e) { return floatToValue(v->core()->gc(), e); }
ScriptValue FloatVectorKind::empty(const VectorObject* v) { return v->core()->doubleToValue(0.0); }

// Coercion to the element type: Vector.<*> keeps every value as it is
// (undefined too); the vector of a class C turns undefined into null and
// raises TypeError 1034 for a value of another class.
ScriptValue ObjectVectorKind::convert(VectorObject* v, ScriptValue x) {
    return coerceToType(v->toplevel(), x, v->vectorClass()->elementType());
}
ScriptValue ObjectVectorKind::toValue(VectorObject*, ScriptValue e) { return e; }
// Object vectors answer undefined when empty, whatever their element class is.
ScriptValue ObjectVectorKind::empty(const VectorObject*) { return kUndefinedValue; }

namespace {

// The number a value holds for the numeric includes tests; false for a
// value that is no number (nothing numeric equals it).
bool numericValue(ScriptValue v, double* out) {
    if (isNumberValue(v)) {
        *out = numberOf(v);
        return true;
    }
    // Single precision values widen to double exactly, so the comparison in includesValue loses
    // nothing.
    if (isFloatValue(v)) {
        *out = floatOf(v);
        return true;
    }
    return false;
}

// The classes of a key (an index, a number that is no index, no number).
enum class KeyClass { Index, NumericNotIndex, NotNumeric };

// Sorts a number into the key classes: 3.0 is index 3, while 2.5, -1 and 4294967296 are numeric
// but no index. NaN counts as not numeric, so a string that fails to parse as a number is treated
// as an ordinary name. The index is written only for KeyClass::Index.
KeyClass classifyNumber(double d, uint32_t* index) {
    if (std::isnan(d))
        return KeyClass::NotNumeric;
    if (d != std::trunc(d) || d < -2147483648.0 || d > 4294967295.0 || d < 0)
        return KeyClass::NumericNotIndex;
    *index = uint32_t(d);
    return KeyClass::Index;
}

// Integers and doubles are classified by value, strings by their text, and other values are plain
// names. A string that is no direct index is converted to a number only if it starts with a digit
// or a minus sign: "-1" is numeric but no index, "1abc" converts to NaN and is a name, and ".5" is
// a name because of its first character.
KeyClass classifyKey(ExecCore* core, ScriptValue key, uint32_t* index) {
    if (isIntegerValue(key)) {
        int64_t i = integerPayload(key);
        if (i >= 0 && i <= int64_t(UINT32_MAX)) {
            *index = uint32_t(i);
            return KeyClass::Index;
        }
        return KeyClass::NumericNotIndex;
    }
    if (isDoubleValue(key))
        return classifyNumber(numberOf(key), index);
    if (!isStringValue(key))
        return KeyClass::NotNumeric;
    String* s = stringOf(key);
    uint32_t parsed;
    if (s->parseIndex(parsed)) {
        *index = parsed;
        return KeyClass::Index;
    }
    if (s->length() == 0)
        return KeyClass::NotNumeric;
    uint32_t c = s->charAt(0);
    if (c != '-' && (c < '0' || c > '9'))
        return KeyClass::NotNumeric;
    // "3.0" and "1e3" address elements 3 and 1000.
    return classifyNumber(core->valueToNumber(key), index);
}

// Meant for keys already classed as NumericNotIndex. Getting and testing a key treat -1
// differently from 1.5, and this makes the distinction.
bool isNegativeKey(ExecCore* core, ScriptValue key) {
    if (isIntegerValue(key))
        return integerPayload(key) < 0;
    return core->valueToNumber(key) < 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// VectorObject

bool isVectorObject(ScriptObject* o) {
    static constexpr uint32_t kVectorClasses[] = {kClassVector_int, kClassVector_uint, kClassVector_double,
                                                  kClassVector_float, kClassVector_object};
    ExecCore* core = o->core();
    Traits* t = o->traits();
    // The subtype test, rather than an exact match, lets in each Vector.<T> class derived from the
    // object vector.
    for (uint32_t n : kVectorClasses)
        if (t->isSubtypeOf(core->builtinClassTraits(n)))
            return true;
    return false;
}

VectorObject::VectorObject(DispatchTable* vt, ScriptObject* proto, TypedVectorClass* cls) : ScriptObject(vt, proto) {
    class_.set(this, cls);
}

VectorObject::~VectorObject() {
    // Outside a collection the reference to the class is released here. During one the member is
    // left alone, since the class object may be going in the same sweep.
    if (!gcOf(this)->isCollecting())
        class_.set(this, nullptr);
}

bool VectorObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(class_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

ExecCore* VectorObject::execCore() const { return core(); }

void VectorObject::checkFixed() {
    if (fixed_)
        toplevel()->raiseRangeError(kErrorFixedVectorLength);
}

// Takes a double so that callers can report values no uint32 holds, such as the sum of a position
// and a count.
void VectorObject::raiseIndexError(double index) {
    raiseIndexError(core()->doubleToString(index));
}

// The message carries the length of the vector this is called on, which is why spliceHelper raises
// a bad source range on the source.
void VectorObject::raiseIndexError(String* index) {
    toplevel()->raiseRangeError(kErrorRangeIndex, index, core()->uintToString(length()));
}

// The parameter is 64 bits wide so that callers can add a count to a length without wrapping. The
// limit itself is already refused.
void VectorObject::checkNewLength(uint64_t n) {
    if (n >= kListLengthLimit)
        toplevel()->raiseRangeError(kErrorInvalidRange);
}

bool VectorObject::isSameKind(VectorObject* source) const {
    // One storage class per class object; every Vector.<T> stores values as
    // Vector$object does, but only the same class takes the block move, so
    // that elements are checked against this vector's element type.
    return source && source->vectorClass() == vectorClass();
}

// Without compatibility flags the answer is false, and the reference error rules apply.
bool VectorObject::numericNamesAreRangeErrors() {
    CompatibilityFlags* f = core()->currentCompatibilityFlags();
    return f && f->isSet(2);
}

// The fixed test comes first, so a fixed vector reports its own error even when n is also too
// large.
void VectorObject::setLengthChecked(uint32_t n) {
    checkFixed();
    resize(n);
}

// The fixed test runs even for n == 0, where insertElements would return without doing anything.
uint32_t VectorObject::push(const ScriptValue* values, uint32_t n) {
    checkFixed();
    insertElements(length(), values, n);
    return length();
}

uint32_t VectorObject::unshift(const ScriptValue* values, uint32_t n) {
    checkFixed();
    insertElements(0, values, n);
    return length();
}

ScriptValue VectorObject::pop() {
    checkFixed();
    uint32_t n = length();
    // removeElement does no bounds test of its own, so the empty case must be taken out here.
    return n ? removeElement(n - 1) : emptyResult();
}

ScriptValue VectorObject::shift() {
    checkFixed();
    return length() ? removeElement(0) : emptyResult();
}

// With length 3, -1 gives 2 and -5 gives 0, while 7 stays 7. An index past the end is left to the
// caller: insertAt appends there and removeAt raises.
int64_t VectorObject::fromEnd(int64_t index) const {
    if (index >= 0)
        return index;
    index += length();
    return index < 0 ? 0 : index;
}

void VectorObject::insertAt(int32_t index, ScriptValue value) {
    // The value is converted before the fixed test.
    ScriptValue one[1] = {converted(value)};
    checkFixed();
    // The index is resolved after the conversion, so a negative one counts from the length the
    // vector has by then. insertElements converts again, this time from the stored form.
    insertElements(uint32_t(fromEnd(index)), one, 1);
}

ScriptValue VectorObject::removeAt(int64_t index) {
    checkFixed();
    int64_t i = fromEnd(index);
    // An empty vector ends here for every index: -1 resolves to 0, which is not below the length.
    if (i >= int64_t(length()))
        raiseIndexError(double(i));
    return removeElement(uint32_t(i));
}

// Replaces d elements at p by n elements of source, starting at its index o. With length 5, p = 1,
// d = 2 and n = 3, the result has 6 elements. A source of the same class is moved as a block
// without conversion; other objects are read one index at a time, each element being converted;
// with no source object the d elements are just removed and n is not used.
void VectorObject::spliceHelper(uint32_t p, uint32_t n, uint32_t d, ScriptValue source, uint32_t o) {
    uint32_t len = length();
    // The script half passes positions inside the vector; a position or a
    // count outside it (a call made up by other code) is a range error, not
    // a list fault.
    if (p > len || d > len - p)
        raiseIndexError(double(p) + double(d));
    ScriptObject* src = asObject(source);
    VectorObject* same = nullptr;
    // Equal dispatch tables make the cast valid; isSameKind needs a VectorObject before it can
    // compare the class objects.
    if (src && src->dispatchTable() == dispatchTable())
        same = static_cast<VectorObject*>(src);
    if (same && isSameKind(same)) {
        if (uint64_t(o) + n > same->length())
            same->raiseIndexError(double(o) + double(n));
        checkNewLength(uint64_t(len) - d + n);
        spliceFromSameKind(p, n, d, same, o);
        return;
    }
    if (!src) {
        openGap(p, 0, d);
        return;
    }
    checkNewLength(uint64_t(len) - d + n);
    // The gap is opened at full size first and then filled, so an error halfway leaves the
    // remaining new elements at their zero value.
    openGap(p, n, d);
    for (uint32_t k = 0; k < n; ++k) {
        ScriptValue e = src->getIndexProperty(o + k);
        uint32_t at = p + k;
        // Reading or converting an element can run script code that shortens this vector. The
        // remaining elements are then appended instead of being stored past the end.
        if (at < length())
            storeElement(at, e);
        else
            insertElements(length(), &e, 1);
    }
}

// Calls the class's construct with no arguments, so the result has length 0 and is not fixed, even
// when this vector is. args[0] is the receiver slot, which argc does not count.
VectorObject* VectorObject::newThisType() {
    ScriptValue args[1] = {vectorClass()->toValue()};
    return static_cast<VectorObject*>(objectOf(vectorClass()->construct(0, args)));
}

VectorObject* VectorObject::map(ScriptValue callback, ScriptValue thisValue) {
    VectorObject* r = newThisType();
    uint32_t count = length();
    // The result gets its full length before any callback runs, so a null callback returns a
    // vector of zero elements with the same length as this one.
    r->resize(count);
    if (isNullOrUndefined(callback))
        return r;
    Toplevel* tl = toplevel();
    // count is taken once: elements the callback appends are not visited, and if it shortens the
    // vector the next read past the end raises the index error.
    for (uint32_t i = 0; i < count; ++i) {
        ScriptValue args[4] = {thisValue, getIndexProperty(i), uintToValue(i), toValue()};
        ScriptValue result = callValue(tl, callback, 3, args);
        r->setIndexProperty(i, result);
    }
    return r;
}

VectorObject* VectorObject::filter(ScriptValue callback, ScriptValue thisValue) {
    VectorObject* r = newThisType();
    if (isNullOrUndefined(callback))
        return r;
    Toplevel* tl = toplevel();
    uint32_t count = length();
    for (uint32_t i = 0; i < count; ++i) {
        // The element is read before the callback, so the value added is the one the callback was
        // given, even if it overwrites the slot.
        ScriptValue element = getIndexProperty(i);
        ScriptValue args[4] = {thisValue, element, uintToValue(i), toValue()};
        // Only the value true itself keeps an element; a truthy result such as 1 does not.
        if (callValue(tl, callback, 3, args) == kTrueValue)
            r->insertElements(r->length(), &element, 1);
    }
    return r;
}

// ---- the ScriptObject protocol ----

ScriptValue VectorObject::getIndexProperty(uint32_t index) {
    if (index >= length())
        raiseIndexError(double(index));
    return elementValue(index);
}

void VectorObject::setIndexProperty(uint32_t index, ScriptValue value) {
    uint32_t n = length();
    if (index < n) {
        storeElement(index, value);
        return;
    }
    // Writing exactly at the length appends. With length 3, index 3 grows the vector to 4, while
    // index 4 raises, so no holes can arise.
    if (index == n && !fixed_) {
        insertElements(n, &value, 1);
        return;
    }
    raiseIndexError(double(index));
}

bool VectorObject::hasIndexProperty(uint32_t index) { return index < length(); }

// An index reads an element. Among other numeric keys, 1.5 raises a reference error while -1 is
// looked up on the prototypes, unless the compatibility switch makes both range errors. Names go
// straight to the prototypes, which is how methods are found.
ScriptValue VectorObject::getKeyProperty(ScriptValue key) {
    uint32_t index = 0;
    switch (classifyKey(core(), key, &index)) {
    case KeyClass::Index:
        return getIndexProperty(index);
    case KeyClass::NumericNotIndex:
        if (numericNamesAreRangeErrors())
            raiseIndexError(core()->valueToString(key));
        if (!isNegativeKey(core(), key))
            toplevel()->raiseReferenceErrorNamed(kErrorPropertyNotFound, core()->valueToString(key), traits());
        return getFromPrototypes(keyOf(key));
    case KeyClass::NotNumeric:
        break;
    }
    return getFromPrototypes(keyOf(key));
}

// Only an index can be written. Names and other numeric keys end in an error, because a vector
// takes no dynamic properties.
void VectorObject::setKeyProperty(ScriptValue key, ScriptValue value) {
    uint32_t index = 0;
    switch (classifyKey(core(), key, &index)) {
    case KeyClass::Index:
        setIndexProperty(index, value);
        return;
    case KeyClass::NumericNotIndex:
        if (numericNamesAreRangeErrors())
            raiseIndexError(core()->valueToString(key));
        break;
    case KeyClass::NotNumeric:
        break;
    }
    toplevel()->raiseReferenceErrorNamed(kErrorCannotCreateProperty, core()->valueToString(key), traits());
}

bool VectorObject::hasKeyProperty(ScriptValue key) {
    uint32_t index = 0;
    switch (classifyKey(core(), key, &index)) {
    case KeyClass::Index:
        return index < length();
    case KeyClass::NumericNotIndex:
        // A key such as 1.5 is simply absent, and a negative one gets the ordinary lookup; this
        // mirrors getKeyProperty without raising.
        if (numericNamesAreRangeErrors() || !isNegativeKey(core(), key))
            return false;
        return ScriptObject::hasKeyProperty(key);
    case KeyClass::NotNumeric:
        break;
    }
    return ScriptObject::hasKeyProperty(key);
}

// Enumeration positions are one above the element index, because 0 means both start and end. With
// length 2 the sequence is 0, 1, 2, 0, and nextName and nextValue subtract the one again.
int32_t VectorObject::nextNameIndex(int32_t index) {
    return index >= 0 && uint32_t(index) < length() ? index + 1 : 0;
}

ScriptValue VectorObject::nextName(int32_t index) {
    if (index >= 1 && uint32_t(index) <= length())
        return intToValue(index - 1);
    return kNullString;
}

ScriptValue VectorObject::nextValue(int32_t index) {
    if (index >= 1 && uint32_t(index) <= length())
        return getIndexProperty(uint32_t(index - 1));
    return kUndefinedValue;
}

// ---------------------------------------------------------------------------
// TypedVectorObject

template <class Kind>
TypedVectorObject<Kind>::TypedVectorObject(DispatchTable* vt, ScriptObject* proto, TypedVectorClass* cls)
    : VectorObject(vt, proto, cls) {
    ::new (listBytes_) List(gcOf(this));
    // Compiled code recognises the object vectors it reads in place by
    // their class word (the class is final: this is the object's own).
    if constexpr (std::is_same_v<Kind, ObjectVectorKind>)
        __atomic_store_n(&aotObjectVectorClassWord, *reinterpret_cast<const void* const*>(this), __ATOMIC_RELAXED);
}

// The list lives in raw bytes, so its destructor runs only through the explicit call here, and the
// base destructor follows.
template <class Kind>
TypedVectorObject<Kind>::~TypedVectorObject() {
    GC* gc = gcOf(this);
    // A value list's storage is a collected block: in a sweep the collector
    // reclaims it (and what it refers to) itself. A plain list's buffer is
    // uncollected and always goes.
    if constexpr (std::is_same_v<List, TaggedValueList>) {
        if (gc->isCollecting() || gc->isDestroying())
            return;
    }
    list().~List();
}

template <class Kind>
bool TypedVectorObject<Kind>::gcTrace(GC* gc, size_t cursor) {
    // The collector cannot see the list inside the raw bytes, so its storage is marked here before
    // the base class marks the class object.
    list().markStorage(gc);
    return VectorObject::gcTrace(gc, cursor);
}

template <class Kind>
typename Kind::Element TypedVectorObject<Kind>::convert(ScriptValue v) {
    return Kind::convert(this, v);
}

template <class Kind>
ScriptValue TypedVectorObject<Kind>::toValue(Element e) {
    return Kind::toValue(this, e);
}

template <class Kind>
void TypedVectorObject<Kind>::storeElement(uint32_t i, ScriptValue v) {
    Element e = convert(v);
    // The conversion may have run script code that shortened the vector.
    if (i >= length())
        raiseIndexError(double(i));
    list().set(i, e);
}

template <class Kind>
void TypedVectorObject<Kind>::insertElements(uint32_t i, const ScriptValue* values, uint32_t n) {
    if (n == 0)
        return;
    // Convert everything first: a conversion may run script code, and
    // nothing is stored unless all of them succeed. Converted values live
    // in scratch memory, which the collector scans.
    ScratchScope scratch(core()->gc(), size_t(n) * sizeof(Element));
    auto* converted = static_cast<Element*>(scratch.memory());
    for (uint32_t k = 0; k < n; ++k)
        converted[k] = convert(values[k]);
    // The length is read only now, since the conversions may have changed it. An i that was valid
    // before can lie past the end, and it then becomes an append.
    uint32_t len = length();
    checkNewLength(uint64_t(len) + n);
    if (i > len)
        i = len;
    if (!list().trySplice(i, n, 0, converted))
        toplevel()->raiseError(kErrorOutOfMemory);
}

template <class Kind>
void TypedVectorObject<Kind>::resize(uint32_t n) {
    checkNewLength(n);
    if (!list().trySetLength(n))
        toplevel()->raiseError(kErrorOutOfMemory);
}

template <class Kind>
ScriptValue TypedVectorObject<Kind>::removeElement(uint32_t i) {
    // The caller guarantees that i is below the length. The element is copied out before the list
    // closes the gap.
    Element e = list().removeAt(i);
    return toValue(e);
}

template <class Kind>
bool TypedVectorObject<Kind>::includesValue(ScriptValue v) {
    uint32_t n = length();
    if constexpr (std::is_same_v<Kind, ObjectVectorKind>) {
        for (uint32_t i = 0; i < n; ++i) {
            ScriptValue e = get(i);
            // Two nulls match whatever strict equality says of them.
            if ((isNull(e) && isNull(v)) || strictEqualsValues(e, v))
                return true;
        }
        return false;
    } else {
        double d;
        if (!numericValue(v, &d))
            return false;
        for (uint32_t i = 0; i < n; ++i)
            if (double(get(i)) == d)
                return true;
        return false;
    }
}

template <class Kind>
ScriptValue TypedVectorObject<Kind>::emptyResult() const {
    return Kind::empty(this);
}

// Elements move in machine form, so no conversion and no script code runs between the caller's
// bounds tests and the move.
template <class Kind>
void TypedVectorObject<Kind>::spliceFromSameKind(uint32_t p, uint32_t n, uint32_t d, VectorObject* source,
                                                 uint32_t o) {
    auto* src = static_cast<TypedVectorObject<Kind>*>(source);
    bool ok;
    if (src != this) {
        ok = list().trySpliceFromList(p, n, d, src->list(), o);
    } else {
        // A list cannot splice from its own storage: copy the range first.
        ScratchScope scratch(core()->gc(), size_t(n ? n : 1) * sizeof(Element));
        auto* copy = static_cast<Element*>(scratch.memory());
        for (uint32_t k = 0; k < n; ++k)
            copy[k] = get(o + k);
        ok = list().trySplice(p, n, d, copy);
    }
    if (!ok)
        toplevel()->raiseError(kErrorOutOfMemory);
}

template <class Kind>
void TypedVectorObject<Kind>::openGap(uint32_t p, uint32_t n, uint32_t d) {
    if (!list().trySplice(p, n, d, nullptr))
        toplevel()->raiseError(kErrorOutOfMemory);
}

template <class Kind>
typename Kind::Element TypedVectorObject<Kind>::getChecked(uint32_t i) {
    if (i >= length())
        raiseIndexError(double(i));
    return get(i);
}

// Takes a machine value, so nothing is converted and no script code can run; the length read at
// the start stays valid throughout.
template <class Kind>
void TypedVectorObject<Kind>::setChecked(uint32_t i, Element e) {
    uint32_t n = length();
    if (i < n) {
        list().set(i, e);
        return;
    }
    if (i == n && !isFixed()) {
        checkNewLength(uint64_t(n) + 1);
        if (!list().trySplice(n, 1, 0, &e))
            toplevel()->raiseError(kErrorOutOfMemory);
        return;
    }
    raiseIndexError(double(i));
}

// The member templates are defined in this source file, so each kind has to be instantiated here
// for other sources to link against it.
template class TypedVectorObject<IntVectorKind>;
template class TypedVectorObject<UIntVectorKind>;
template class TypedVectorObject<DoubleVectorKind>;
template class TypedVectorObject<FloatVectorKind>;
template class TypedVectorObject<ObjectVectorKind>;

}  // namespace tuvo
