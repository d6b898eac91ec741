// Element access for code compiled ahead of time (tools/aot): reads and
// writes of a[i] and a.length where the translator knows that `a` holds a
// Vector.<int>, Vector.<uint>, Vector.<Number>, an object vector (Vector.<*>
// and every Vector.<C>) or an Array, and the index is an int, a uint or a
// Number. Generated code includes this header: it stays light (no object
// model headers), and the layout facts it needs are constants that the
// classes' own files check (vm/builtins/CompiledElementLayout.cpp).
//
// Indexes arrive as uint64_t: an int, uint or integral Number in [0, 2^32)
// is itself; a negative or fractional number, NaN and the like arrive as an
// index no list reaches (aotDoubleIndex, CompiledCode.h).
//
// The inline forms handle the common case only: the receiver is an object of
// the expected C++ class (an object vector or an Array recognised by its
// class word: a value word of a known static type may still hold null, or
// anything else should a scope ever shadow the class's name; a numeric
// vector by the translator's proof, below), the index is below the length,
// and for an Array the element is a present one of the dense part (not a
// hole). They
// answer false and touch nothing otherwise; the caller then takes the
// late-bound route, which keeps every observable rule: RangeError 1125 past a
// vector's end, appending at the length of a vector that is not fixed, Array
// growth and sparse storage, holes read through the prototype chain, names
// that are not indexes (negative or fractional numbers, NaN) and
// TypeError 1009/1010 for null and undefined. Element lists check their
// guard word on every access, as everywhere else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/ScriptValue.h"
#include "vm/lists/PlainValueList.h"
#include "vm/lists/TaggedValueList.h"

namespace tuvo {

// Generated bodies compile at -O1, which inlines little on its own: these
// few lines belong in the loop that uses them.
#define TUVO_AOT_INLINE inline __attribute__((always_inline))

// Byte offsets in the objects (checked against the classes in
// vm/builtins/CompiledElementLayout.cpp): the element list of every vector
// kind, and an Array's dense list, the index its first element holds
// (negative: no dense part), the count of present elements in it, its
// length field and the byte that says the length field is what scripts see
// (not a subclass's overriding getter).
constexpr size_t kVectorListOffset = 48;
constexpr size_t kArrayDenseOffset = 32;
constexpr size_t kArrayDenseStartOffset = 48;
constexpr size_t kArrayDenseUsedOffset = 52;
constexpr size_t kArrayLengthOffset = 56;
constexpr size_t kArrayOwnLengthOffset = 60;

// The C++ class word (the vtable pointer, the first word of the object) of
// each class compiled code recognises by it, noted by the constructor of its
// objects (null until the first one exists). The vector classes are final,
// so the word is the object's own; an Array's word is that of a plain
// Array (or an instance of a dynamic subclass), not of the restricted form
// of a sealed subclass.
extern const void* aotObjectVectorClassWord;
extern const void* aotArrayClassWord;

TUVO_AOT_INLINE bool aotHasClassWord(ScriptValue v, const void* const* word) {
    if (!isObjectValue(v))
        return false;
    const void* w = *static_cast<const void* const*>(valuePointer(v));
    return w && w == __atomic_load_n(word, __ATOMIC_RELAXED);
}

template <class List>
TUVO_AOT_INLINE List* aotListAt(ScriptValue v, size_t offset) {
    return reinterpret_cast<List*>(static_cast<char*>(valuePointer(v)) + offset);
}

// ---------------------------------------------------------------------------
// Vector.<int>, Vector.<uint>, Vector.<Number>: elements in their machine form.
//
// These forms take only a value word that holds such a vector or null: the
// translator uses them where its type pass proved that (a coercion to the
// vector type, which the builtin definitions resolve whatever the block
// defines; a `new` of the builtin Vector applied to int, uint or Number; a
// parameter, slot or result of that declared type, which the VM coerced).
// The vector classes are final, so such a word is the vector itself unless
// null, and one compare with the nulls is the whole test.

template <class T>
TUVO_AOT_INLINE bool aotVectorRead(ScriptValue v, uint64_t i, T* out) {
    if (v <= kUndefinedValue)
        return false;
    uint32_t length;
    const T* elements = aotListAt<PlainValueList<T>>(v, kVectorListOffset)->elementsWithLength(&length);
    if (i >= length)
        return false;
    *out = elements[i];
    return true;
}

// A store below the length (no conversion: the value is already the
// element's machine form; the elements hold no references, so no barrier).
template <class T>
TUVO_AOT_INLINE bool aotVectorWrite(ScriptValue v, uint64_t i, T x) {
    if (v <= kUndefinedValue)
        return false;
    uint32_t length;
    T* elements = aotListAt<PlainValueList<T>>(v, kVectorListOffset)->elementsWithLength(&length);
    if (i >= length)
        return false;
    elements[i] = x;
    return true;
}

template <class T>
TUVO_AOT_INLINE bool aotVectorLength(ScriptValue v, uint32_t* out) {
    if (v <= kUndefinedValue)
        return false;
    *out = aotListAt<PlainValueList<T>>(v, kVectorListOffset)->length();
    return true;
}

TUVO_AOT_INLINE bool aotExactIntVectorRead(ScriptValue v, uint64_t i, int32_t* out) { return aotVectorRead(v, i, out); }
TUVO_AOT_INLINE bool aotExactUintVectorRead(ScriptValue v, uint64_t i, uint32_t* out) {
    return aotVectorRead(v, i, out);
}
TUVO_AOT_INLINE bool aotExactDoubleVectorRead(ScriptValue v, uint64_t i, double* out) {
    return aotVectorRead(v, i, out);
}
TUVO_AOT_INLINE bool aotExactIntVectorWrite(ScriptValue v, uint64_t i, int32_t x) { return aotVectorWrite(v, i, x); }
TUVO_AOT_INLINE bool aotExactUintVectorWrite(ScriptValue v, uint64_t i, uint32_t x) { return aotVectorWrite(v, i, x); }
TUVO_AOT_INLINE bool aotExactDoubleVectorWrite(ScriptValue v, uint64_t i, double x) { return aotVectorWrite(v, i, x); }
TUVO_AOT_INLINE bool aotExactIntVectorLength(ScriptValue v, uint32_t* out) { return aotVectorLength<int32_t>(v, out); }
TUVO_AOT_INLINE bool aotExactUintVectorLength(ScriptValue v, uint32_t* out) {
    return aotVectorLength<uint32_t>(v, out);
}
TUVO_AOT_INLINE bool aotExactDoubleVectorLength(ScriptValue v, uint32_t* out) {
    return aotVectorLength<double>(v, out);
}

// A view of such a vector: its elements and length after one guard check,
// for a run of accesses that makes no call between them (nothing else can
// move the elements or change the length). Null gives length 0 (every
// index takes the late-bound route).
template <class T>
TUVO_AOT_INLINE uint32_t aotExactVectorView(ScriptValue v, T** elements) {
    if (v <= kUndefinedValue) {
        *elements = nullptr;
        return 0;
    }
    uint32_t length;
    *elements = aotListAt<PlainValueList<T>>(v, kVectorListOffset)->elementsWithLength(&length);
    return length;
}
TUVO_AOT_INLINE uint32_t aotExactIntVectorView(ScriptValue v, int32_t** elements) {
    return aotExactVectorView(v, elements);
}
TUVO_AOT_INLINE uint32_t aotExactUintVectorView(ScriptValue v, uint32_t** elements) {
    return aotExactVectorView(v, elements);
}
TUVO_AOT_INLINE uint32_t aotExactDoubleVectorView(ScriptValue v, double** elements) {
    return aotExactVectorView(v, elements);
}

// ---------------------------------------------------------------------------
// Object vectors: elements are value words, already of the element type.

TUVO_AOT_INLINE bool aotObjectVectorRead(ScriptValue v, uint64_t i, ScriptValue* out) {
    if (!aotHasClassWord(v, &aotObjectVectorClassWord))
        return false;
    uint32_t length;
    const uint64_t* slots = aotListAt<TaggedValueList>(v, kVectorListOffset)->slotsWithLength(&length);
    if (i >= length)
        return false;
    *out = slots[i];
    return true;
}

TUVO_AOT_INLINE bool aotObjectVectorLength(ScriptValue v, uint32_t* out) {
    if (!aotHasClassWord(v, &aotObjectVectorClassWord))
        return false;
    *out = aotListAt<TaggedValueList>(v, kVectorListOffset)->length();
    return true;
}

// The same for a value word the translator proved to hold a Vector.<C> of
// a class of the block, or null (a coercion to that type, or a slot,
// parameter or result declared so, which the VM coerced): such a vector is
// an object vector, so the compare with the nulls is the whole test.
TUVO_AOT_INLINE bool aotClassVectorRead(ScriptValue v, uint64_t i, ScriptValue* out) {
    if (v <= kUndefinedValue)
        return false;
    uint32_t length;
    const uint64_t* slots = aotListAt<TaggedValueList>(v, kVectorListOffset)->slotsWithLength(&length);
    if (i >= length)
        return false;
    *out = slots[i];
    return true;
}

TUVO_AOT_INLINE bool aotClassVectorLength(ScriptValue v, uint32_t* out) {
    if (v <= kUndefinedValue)
        return false;
    *out = aotListAt<TaggedValueList>(v, kVectorListOffset)->length();
    return true;
}

// ---------------------------------------------------------------------------
// Arrays: a present element of the dense part. A hole (the word 0) is read
// through the prototype chain, so it takes the late-bound route.

// The slot of a present element of the dense part, its index in the dense
// list in *k; null for anything else.
TUVO_AOT_INLINE const uint64_t* aotArrayPresentSlot(ScriptValue a, uint64_t i, uint64_t* k) {
    if (!aotHasClassWord(a, &aotArrayClassWord))
        return nullptr;
    int32_t start = *reinterpret_cast<const int32_t*>(static_cast<char*>(valuePointer(a)) + kArrayDenseStartOffset);
    if (start < 0)
        return nullptr;
    // i below start wraps to an index no list reaches.
    *k = i - uint64_t(start);
    uint32_t length;
    const uint64_t* slots = aotListAt<TaggedValueList>(a, kArrayDenseOffset)->slotsWithLength(&length);
    if (*k >= length || slots[*k] == kNullValue)
        return nullptr;
    return slots + *k;
}

TUVO_AOT_INLINE bool aotArrayRead(ScriptValue a, uint64_t i, ScriptValue* out) {
    uint64_t k;
    const uint64_t* slot = aotArrayPresentSlot(a, i, &k);
    if (!slot)
        return false;
    *out = *slot;
    return true;
}

// A store over a present element of the dense part (a hole, a store past
// the dense part and the word 0 are left to the Array: they change its
// bookkeeping). The store itself is the dense list's, with the write
// barrier (out of line: the barrier and the reference counts are the
// heap's).
void aotStoreDenseElement(ScriptValue a, uint32_t k, ScriptValue x);
TUVO_AOT_INLINE bool aotArrayWrite(ScriptValue a, uint64_t i, ScriptValue x) {
    uint64_t k;
    if (x == kNullValue || !aotArrayPresentSlot(a, i, &k))
        return false;
    aotStoreDenseElement(a, uint32_t(k), x);
    return true;
}

// The length of an Array whose length is its own (not a subclass's
// overriding getter).
TUVO_AOT_INLINE bool aotArrayLength(ScriptValue a, uint32_t* out) {
    if (!aotHasClassWord(a, &aotArrayClassWord))
        return false;
    const char* p = static_cast<const char*>(valuePointer(a));
    if (!p[kArrayOwnLengthOffset])
        return false;
    *out = *reinterpret_cast<const uint32_t*>(p + kArrayLengthOffset);
    return true;
}

// Array.push of one value (the push an Array's class binds, which a call
// site checked): appended to a dense part that reaches the length and has
// room for it, exactly as the Array's push appends there. No allocation, so
// nothing can fail; false, touching nothing, for anything else (no dense
// part, holes up to the length, a full list, a length near the dense
// limit, the word 0), which the call then does. The new length in *length.
// (aotArrayAppend is declared with the other support routines.)

// The object's own index store for what these forms leave (aotIndexWrite)
// is declared with the other support routines (CompiledRoutines.def).

}  // namespace tuvo
