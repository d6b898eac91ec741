// Element access on Vector.<int>, Vector.<uint> and Vector.<Number> for
// code compiled ahead of time (tools/aot), which includes this header in
// place of the heavy VectorObject.h: generated code must compile fast.
//
// The translator uses these only on a value word it knows to hold a vector
// of the element type or null (a parameter, local or result declared with
// that Vector type; the Vector classes are final). The read and the write
// answer false, touching nothing, for null and for an index at or past the
// length; the caller then takes the late-bound path, which raises the
// interpreter's errors (TypeError 1009, RangeError 1125) and appends at the
// length of a vector that is not fixed. Element lists check their guard word
// on every access, as everywhere else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/ScriptValue.h"
#include "vm/lists/PlainValueList.h"

namespace tuvo {

// Generated bodies compile at -O1, which inlines little on its own: these
// few lines belong in the loop that uses them.
#define TUVO_AOT_INLINE inline __attribute__((always_inline))

// Byte offset of the element list in an object of each typed vector class.
extern const size_t kIntVectorListOffset;
extern const size_t kUintVectorListOffset;
extern const size_t kDoubleVectorListOffset;

// The C++ class word (the vtable pointer, the first word of the object) of
// each typed vector class, noted by the constructor of its objects (null
// until the first one exists). The access checks it before it reads the
// list, so a value word that holds anything else (should a scope ever
// shadow the Vector class) takes the late-bound path instead.
extern const void* aotIntVectorClassWord;
extern const void* aotUintVectorClassWord;
extern const void* aotDoubleVectorClassWord;

template <class T>
TUVO_AOT_INLINE PlainValueList<T>* aotVectorElements(ScriptValue v, size_t offset) {
    return reinterpret_cast<PlainValueList<T>*>(static_cast<char*>(valuePointer(v)) + offset);
}

template <class T>
TUVO_AOT_INLINE const void* const* aotVectorClassWordOf() {
    if constexpr (sizeof(T) == 8)
        return &aotDoubleVectorClassWord;
    else if constexpr (T(-1) < T(0))
        return &aotIntVectorClassWord;
    else
        return &aotUintVectorClassWord;
}

template <class T>
TUVO_AOT_INLINE bool aotIsVectorOf(ScriptValue v) {
    if (!isObjectValue(v))
        return false;
    const void* word = *static_cast<const void* const*>(valuePointer(v));
    return word && word == __atomic_load_n(aotVectorClassWordOf<T>(), __ATOMIC_RELAXED);
}

template <class T>
TUVO_AOT_INLINE bool aotVectorRead(ScriptValue v, size_t offset, uint64_t i, T* out) {
    if (!aotIsVectorOf<T>(v))
        return false;
    PlainValueList<T>* list = aotVectorElements<T>(v, offset);
    if (i >= list->length())
        return false;
    *out = list->data()[i];
    return true;
}

template <class T>
TUVO_AOT_INLINE bool aotVectorWrite(ScriptValue v, size_t offset, uint64_t i, T x) {
    if (!aotIsVectorOf<T>(v))
        return false;
    PlainValueList<T>* list = aotVectorElements<T>(v, offset);
    if (i >= list->length())
        return false;
    list->data()[i] = x;
    return true;
}

TUVO_AOT_INLINE bool aotIntVectorRead(ScriptValue v, uint64_t i, int32_t* out) {
    return aotVectorRead(v, kIntVectorListOffset, i, out);
}
TUVO_AOT_INLINE bool aotUintVectorRead(ScriptValue v, uint64_t i, uint32_t* out) {
    return aotVectorRead(v, kUintVectorListOffset, i, out);
}
TUVO_AOT_INLINE bool aotDoubleVectorRead(ScriptValue v, uint64_t i, double* out) {
    return aotVectorRead(v, kDoubleVectorListOffset, i, out);
}
TUVO_AOT_INLINE bool aotIntVectorWrite(ScriptValue v, uint64_t i, int32_t x) {
    return aotVectorWrite(v, kIntVectorListOffset, i, x);
}
TUVO_AOT_INLINE bool aotUintVectorWrite(ScriptValue v, uint64_t i, uint32_t x) {
    return aotVectorWrite(v, kUintVectorListOffset, i, x);
}
TUVO_AOT_INLINE bool aotDoubleVectorWrite(ScriptValue v, uint64_t i, double x) {
    return aotVectorWrite(v, kDoubleVectorListOffset, i, x);
}

}  // namespace tuvo
