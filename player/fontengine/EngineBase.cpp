/*
 * Supplies a malloc-backed allocator table, wrappers that call through whichever table they are
 * given, the first-error-wins word, and the integer arithmetic other modules build on. The
 * quotient helpers widen to 64 bits and meet in roundedDivide, which settles rounding, sign and a
 * zero divisor in one place; mulDiv and mulDiv27 first try a shift for one particular divisor. The
 * only state is the constant default table, and failures come back as null, negative codes or
 * saturated values.
 */
#include "player/fontengine/EngineBase.h"

#include <cstdlib>
#include <cstring>

namespace tuvo {

namespace {

// A request for 0 bytes becomes 1, since malloc(0) may return null and would look like exhausted
// memory.
void* mallocAllocate(const EngineAllocator*, size_t bytes) { return std::malloc(bytes ? bytes : 1); }
// A size of 0 must not reach realloc, which may then free the block and return null, while the
// table promises that null leaves the old block valid.
void* mallocReallocate(const EngineAllocator*, void* block, size_t bytes) {
    return std::realloc(block, bytes ? bytes : 1);
}
void mallocFree(const EngineAllocator*, void* block) { std::free(block); }
int answerOn(const EngineAllocator*, int) { return 1; }

const EngineAllocator kDefaultAllocator = {mallocAllocate, mallocReallocate, mallocFree, answerOn, nullptr};

uint64_t magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// Magnitudes divided with half the divisor added (one less when the signs
// differ, so exact halves of negative quotients go toward zero), sign last.
int32_t roundedDivide(int64_t numerator, int64_t divisor) {
    bool negative = (numerator < 0) != (divisor < 0);
    // A zero divisor saturates by the numerator's sign; 0 / 0 gives INT32_MAX.
    if (divisor == 0) return numerator >= 0 ? INT32_MAX : INT32_MIN;
    uint64_t n = magnitude(numerator);
    uint64_t d = magnitude(divisor);
    uint64_t half = d / 2;
    if (negative && half > 0) half -= 1;
    // n + half cannot wrap: n < 2^63 + 2^31 for every caller.
    uint64_t q = (n + half) / d;
    if (q >= 0x80000000ull) return negative ? INT32_MIN : INT32_MAX;
    return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

int32_t mulDivWithShift(int32_t a, int32_t b, int32_t c, int shiftPower) {
    int64_t product = static_cast<int64_t>(a) * b;
    if (c == 0) return product >= 0 ? INT32_MAX : INT32_MIN;
    // The shift rounds halves away from zero, unlike roundedDivide: with shiftPower 22, a = -1, b
    // = 2^21 and c = 2^22 it gives -1 where the division would give 0. Removing the shortcut would
    // change results.
    if (c == (1 << shiftPower)) {
        bool negative = product < 0;
        uint64_t q = (magnitude(product) + (1ull << (shiftPower - 1))) >> shiftPower;
        if (q >= 0x80000000ull) return negative ? INT32_MIN : INT32_MAX;
        return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
    }
    return roundedDivide(product, c);
}

}  // namespace

const EngineAllocator* defaultEngineAllocator() { return &kDefaultAllocator; }

void* engineAllocate(const EngineAllocator* a, size_t bytes) { return a->allocate(a, bytes); }
void* engineReallocate(const EngineAllocator* a, void* block, size_t bytes) { return a->reallocate(a, block, bytes); }
void engineFree(const EngineAllocator* a, void* block) {
    if (block) a->free(a, block);
}
void* engineAllocateZeroed(const EngineAllocator* a, size_t bytes) {
    void* p = a->allocate(a, bytes);
    if (p) std::memset(p, 0, bytes);
    return p;
}
int engineQuery(const EngineAllocator* a, int behaviour) {
    if (!a || !a->query) return 0;
    return a->query(a, behaviour) == 1 ? 1 : 0;
}

int32_t* recordEngineError(int32_t* word, int32_t code) {
    if (word && *word == 0) *word = code;
    return word;
}

int32_t saturate32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t fixedMul(int32_t a, int32_t b) {
    int64_t p = static_cast<int64_t>(a) * b;
    const int64_t limit = (int64_t(1) << 47) - 1;
    if (p > limit) return INT32_MAX;
    if (p < -limit) return INT32_MIN;
    // Halves go up: a product of 32768 gives 1, one of -32768 gives 0.
    return static_cast<int32_t>((p + 32768) >> 16);
}

int32_t roundedShiftDiv(int64_t numerator, int32_t divisor) { return roundedDivide(numerator, divisor); }

int32_t fixedDiv(int32_t a, int32_t b) { return roundedDivide(static_cast<int64_t>(a) * 65536, b); }

int32_t unitsMul(int32_t a, int32_t b) {
    int64_t p = static_cast<int64_t>(a) * b;
    const int64_t limit = (int64_t(1) << 42) - 1;
    if (p > limit) return INT32_MAX;
    if (p < -limit) return INT32_MIN;
    return static_cast<int32_t>((p + 1024) >> 11);
}

int32_t unitsDiv(int32_t a, int32_t b) { return roundedDivide(static_cast<int64_t>(a) * 2048, b); }

int32_t mulDiv(int32_t a, int32_t b, int32_t c) { return mulDivWithShift(a, b, c, 22); }
int32_t mulDiv27(int32_t a, int32_t b, int32_t c) { return mulDivWithShift(a, b, c, 27); }

size_t boundedLength(const char* text, size_t limit) {
    if (!text) return 0;
    size_t n = 0;
    while (n < limit && text[n] != 0) n++;
    return n;
}

// A prefix test once left is long enough: only rightLength bytes are compared, so "abcd" against
// "abc" gives 0. A shorter left gives -1 whatever its bytes.
int compareBounded(const uint8_t* left, size_t leftLength, const uint8_t* right, size_t rightLength) {
    if (leftLength < rightLength) return -1;
    int r = std::memcmp(left, right, rightLength);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Null pointers are refused with -1 even for a size of 0; a short destination gives -2 and is left
// untouched.
int copyChecked(void* destination, size_t destinationSize, const void* source, size_t sourceSize) {
    if (!destination || !source) return -1;
    if (destinationSize < sourceSize) return -2;
    std::memcpy(destination, source, sourceSize);
    return 0;
}

}  // namespace tuvo
