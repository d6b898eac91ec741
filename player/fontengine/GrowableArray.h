#pragma once
// A list of fixed-size elements whose storage comes from the engine's
// allocator and whose failures go to its owner's error word. Growth is
// geometric (the step doubles with every growth, starting at 10 elements),
// so elements move: callers keep indices, never element pointers, across
// appends.

#include <cstdint>

#include "player/fontengine/EngineBase.h"

namespace tuvo {

struct GrowableArray {
    const EngineAllocator* allocator;
    int32_t* errorWord;
    uint64_t elementSize;
    uint64_t capacity;
    uint64_t growthStep;
    uint64_t count;
    uint64_t byteSize;
    uint8_t* data;
    // Hard ceiling on the element count (0: none). A hostile glyph program
    // cannot make a list grow past it; reaching it records kind 15.
    uint64_t limit;

    static void init(GrowableArray* a, const EngineAllocator* allocator, int32_t* errorWord, uint64_t elementSize);
    static int reserve(GrowableArray* a, uint64_t capacity);
    static void resize(GrowableArray* a, uint64_t count);
    static void clear(GrowableArray* a) { a->count = 0; }
    static void reset(GrowableArray* a);
    static uint64_t countOf(const GrowableArray* a) { return a->count; }
    static void* dataOf(const GrowableArray* a) { return a->data; }
    static void* at(GrowableArray* a, uint64_t index);
    static int append(GrowableArray* a, const void* element);
    static void insertAt(GrowableArray* a, uint64_t index, const void* element);
    static void removeAt(GrowableArray* a, uint64_t index);

    // append of an element of type T (the array's element size), with the
    // common case, room left, inline.
    template <typename T>
    static void push(GrowableArray* a, const T& element) {
        if (a->count < a->capacity) reinterpret_cast<T*>(a->data)[a->count++] = element;
        else append(a, &element);
    }

    template <typename T>
    T* items() {
        return reinterpret_cast<T*>(data);
    }
};

constexpr int kGrowableArrayModule = 43;
constexpr int32_t kArrayReserveBelowCount = 0x5B2B02;
constexpr int32_t kArrayReallocFailed = 0x642B01;
constexpr int32_t kArrayAtBeyondCount = 0x982B02;
constexpr int32_t kArrayInsertBeyondCount = 0xD62B02;
constexpr int32_t kArrayRemoveBeyondCount = 0xF72B02;
constexpr int32_t kArrayLimitReached = engineErrorCode(0x110, kGrowableArrayModule, kEngineLimitExceeded);
constexpr int32_t kArraySizeOverflow = engineErrorCode(0x111, kGrowableArrayModule, kEngineSizeOverflow);

}  // namespace tuvo
