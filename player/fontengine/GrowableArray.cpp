/*
 * Keeps equal-sized elements in one raw block, each found at data plus index times elementSize.
 * Growth passes through reserve, which checks limit and byte size before reallocating; resize
 * calls it directly, append and insertAt through growForOneMore. When reserve returns 0, data,
 * capacity and count are as before and the reason has gone to errorWord. init must come first,
 * since the rest read its fields.
 */
#include "player/fontengine/GrowableArray.h"

#include <cstring>

namespace tuvo {

void GrowableArray::init(GrowableArray* a, const EngineAllocator* allocator, int32_t* errorWord,
                         uint64_t elementSize) {
    a->allocator = allocator;
    a->errorWord = errorWord;
    a->elementSize = elementSize;
    a->capacity = 0;
    a->growthStep = 10;
    a->count = 0;
    a->byteSize = 0;
    a->data = nullptr;
    a->limit = 0;
}

int GrowableArray::reserve(GrowableArray* a, uint64_t capacity) {
    if (a->limit != 0 && capacity > a->limit) {
        recordEngineError(a->errorWord, kArrayLimitReached);
        return 0;
    }
    uint64_t bytes;
    // The 2^40 byte ceiling holds even for a list whose limit is 0.
    if (__builtin_mul_overflow(capacity, a->elementSize, &bytes) || bytes > (uint64_t(1) << 40)) {
        recordEngineError(a->errorWord, kArraySizeOverflow);
        return 0;
    }
    void* moved = engineReallocate(a->allocator, a->data, bytes);
    // Null is a failure only when bytes were asked for, so a capacity of 0 may leave data null.
    if (!moved && bytes != 0) {
        recordEngineError(a->errorWord, kArrayReallocFailed);
        return 0;
    }
    a->data = static_cast<uint8_t*>(moved);
    a->capacity = capacity;
    a->byteSize = bytes;
    if (capacity < a->count) {
        recordEngineError(a->errorWord, kArrayReserveBelowCount);
        a->count = capacity;
    }
    return 1;
}

void GrowableArray::resize(GrowableArray* a, uint64_t count) {
    // Storage grows to exactly count and never shrinks here; elements gained this way are not
    // initialised.
    if (a->capacity < count && !reserve(a, count)) return;
    a->count = count;
}

void GrowableArray::reset(GrowableArray* a) {
    engineFree(a->allocator, a->data);
    a->data = nullptr;
    a->capacity = 0;
    a->count = 0;
    a->byteSize = 0;
    a->growthStep = 10;
}

void* GrowableArray::at(GrowableArray* a, uint64_t index) {
    if (index >= a->count) recordEngineError(a->errorWord, kArrayAtBeyondCount);
    return a->data + index * a->elementSize;
}

// Grows by the current step, then doubles the step: a list of n elements
// costs O(log n) reallocations instead of n / 10.
static int growForOneMore(GrowableArray* a) {
    if (a->count < a->capacity) return 1;
    uint64_t wanted = a->capacity + a->growthStep;
    // Clamps the last growth: with limit 25, capacity 10 and step 20, 30 becomes 25. In a list
    // already at its limit, count + 1 makes reserve refuse and record the error.
    if (a->limit != 0 && wanted > a->limit) wanted = a->limit > a->count ? a->limit : a->count + 1;
    if (!GrowableArray::reserve(a, wanted)) return 0;
    a->growthStep *= 2;
    return 1;
}

int GrowableArray::append(GrowableArray* a, const void* element) {
    if (!growForOneMore(a)) return 0;
    std::memcpy(a->data + a->count * a->elementSize, element, a->elementSize);
    a->count++;
    return 0;
}

void GrowableArray::insertAt(GrowableArray* a, uint64_t index, const void* element) {
    if (index > a->count) {
        recordEngineError(a->errorWord, kArrayInsertBeyondCount);
        return;
    }
    if (!growForOneMore(a)) return;
    // Taken after the growth, which may have moved the block.
    uint8_t* at = a->data + index * a->elementSize;
    std::memmove(at + a->elementSize, at, (a->count - index) * a->elementSize);
    std::memcpy(at, element, a->elementSize);
    a->count++;
}

void GrowableArray::removeAt(GrowableArray* a, uint64_t index) {
    if (index >= a->count) {
        recordEngineError(a->errorWord, kArrayRemoveBeyondCount);
        return;
    }
    uint8_t* at = a->data + index * a->elementSize;
    std::memmove(at, at + a->elementSize, (a->count - index - 1) * a->elementSize);
    a->count--;
}

}  // namespace tuvo
