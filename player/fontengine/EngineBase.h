#pragma once
// The font engine's base conventions: the host's allocator table handed to
// every constructor, the caller-owned error word (first error wins) with its
// code layout, and the integer arithmetic every module shares.
//
// The engine is written in a plain style: records and tables of callbacks,
// no exceptions; every failure is a code written into an error word, and an
// operation on an object whose error word is set does nothing.

#include <cstddef>
#include <cstdint>

namespace tuvo {

// Four host operations. The engine keeps the pointer, never a copy.
struct EngineAllocator {
    void* (*allocate)(const EngineAllocator* table, size_t bytes);
    // Returns the moved block or null; on null the old block stays valid.
    void* (*reallocate)(const EngineAllocator* table, void* block, size_t bytes);
    void (*free)(const EngineAllocator* table, void* block);
    // 1 when the behaviour is switched on; a null slot reads as off.
    int (*query)(const EngineAllocator* table, int behaviour);
    void* host;  // free for the host's own state
};

// An allocator over malloc/realloc/free whose query answers 1 for every
// behaviour; the default for tools, tests and the runtime's own sessions.
const EngineAllocator* defaultEngineAllocator();

void* engineAllocate(const EngineAllocator* a, size_t bytes);
void* engineReallocate(const EngineAllocator* a, void* block, size_t bytes);
void engineFree(const EngineAllocator* a, void* block);
// Zero-filled allocation.
void* engineAllocateZeroed(const EngineAllocator* a, size_t bytes);
int engineQuery(const EngineAllocator* a, int behaviour);

// Error kinds (bits 7-0 of a code).
enum EngineErrorKind : int32_t {
    kEngineOutOfMemory = 1,
    kEngineIndexBeyondCapacity = 2,
    kEngineBadArgument = 3,
    kEngineUnsupportedFormat = 4,
    kEngineNoOutline = 5,
    kEngineInconsistentTable = 6,
    kEngineMissingTable = 7,
    kEngineBufferTooSmall = 14,
    kEngineLimitExceeded = 15,
    kEngineNoSuchFont = 16,
    kEngineSizeOverflow = 17,
};

// serial << 16 | module << 8 | kind. The serial only tells raising sites
// of one module apart.
constexpr int32_t engineErrorCode(int32_t serial, int32_t module, int32_t kind) {
    return static_cast<int32_t>((static_cast<uint32_t>(serial) << 16) | (static_cast<uint32_t>(module) << 8) |
                                static_cast<uint32_t>(kind));
}
constexpr int32_t engineErrorKind(int32_t code) { return code & 0xFF; }
constexpr int32_t engineErrorModule(int32_t code) { return (code >> 8) & 0xFF; }

// Stores the code only when the word exists and still holds 0.
int32_t* recordEngineError(int32_t* word, int32_t code);

// 16.16 and 21.11 helpers: 64-bit intermediates, rounding to nearest with
// ties up (divisions: ties toward zero for negative quotients), saturating.
int32_t saturate32(int64_t v);
int32_t fixedMul(int32_t a, int32_t b);
int32_t fixedDiv(int32_t a, int32_t b);
int32_t unitsMul(int32_t a, int32_t b);
int32_t unitsDiv(int32_t a, int32_t b);
int32_t mulDiv(int32_t a, int32_t b, int32_t c);
int32_t mulDiv27(int32_t a, int32_t b, int32_t c);
// a * 2^shift / b with the rounding of fixedDiv; shared by the divisions.
int32_t roundedShiftDiv(int64_t numerator, int32_t divisor);

// Bounded string helpers.
size_t boundedLength(const char* text, size_t limit);
int compareBounded(const uint8_t* left, size_t leftLength, const uint8_t* right, size_t rightLength);
int copyChecked(void* destination, size_t destinationSize, const void* source, size_t sourceSize);

}  // namespace tuvo
