#pragma once
// Where font tables come from. A FontDataSource stands for one font file (or
// one system font) and hands out whole tables by tag; a FontTableReader
// stands for one table and answers big-endian reads at byte offsets, every
// read bounded by the table's own length. Font data is never trusted: a
// read outside the table records an error and yields 0.

#include <cstdint>

#include "player/fontengine/EngineBase.h"

namespace tuvo {

constexpr uint32_t fontTag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

struct FontTableReader;

enum FontSourceKind : uint32_t { kMemoryFontSource = 0, kSystemFontSource = 1 };

struct FontDataSource {
    uint32_t kind;
    uint32_t mode;  // 0 for every source; openSourceTable refuses others
    const uint8_t* (*tableBytes)(int32_t* err, FontDataSource* source, uint32_t fontIndex, uint32_t tag,
                                 uint64_t* length);
    bool (*hasTable)(int32_t* err, FontDataSource* source, uint32_t fontIndex, uint32_t tag);
    uint64_t (*tableLength)(int32_t* err, FontDataSource* source, uint32_t fontIndex, uint32_t tag);
    FontTableReader* (*openTable)(const EngineAllocator* allocator, int32_t* err, FontDataSource* source,
                                  uint32_t fontIndex, uint32_t tag);
    void (*releaseTables)(FontDataSource* source);
    void (*destroy)(FontDataSource* source);
    const EngineAllocator* allocator;
};

// A font file held in memory; the bytes stay owned by the caller.
struct MemoryFontSource {
    FontDataSource base;
    const uint8_t* bytes;
    uint64_t length;
    uint32_t isCollection;
};

struct TableRange {
    const uint8_t* bytes;  // out
    uint64_t length;       // in: wanted (all ones: to the end); out: granted
    uint64_t offset;       // in
    const void* pin;       // out: non-null while pinned
};

constexpr uint64_t kWholeTable = ~uint64_t(0);

struct FontTableReader {
    FontDataSource* source;  // null for readers over caller's bytes
    uint32_t fontIndex;
    uint32_t tag;
    const EngineAllocator* allocator;
    const uint8_t* bytes;  // null until the first read
    uint64_t tableLength;  // all ones until known
    uint32_t pinCount;
    bool canDropBytes;

    void release();
    uint32_t readU8(int32_t* err, uint64_t offset);
    int32_t readS8(int32_t* err, uint64_t offset) { return int8_t(readU8(err, offset)); }
    uint32_t readU16(int32_t* err, uint64_t offset);
    int32_t readS16(int32_t* err, uint64_t offset) { return int16_t(readU16(err, offset)); }
    uint32_t readU24(int32_t* err, uint64_t offset);
    uint32_t readU32(int32_t* err, uint64_t offset);
    int32_t readS32(int32_t* err, uint64_t offset) { return int32_t(readU32(err, offset)); }
    void getRange(int32_t* err, TableRange* range);
    void releaseRange(TableRange* range);
    void dropBytes();
    uint64_t length();

  private:
    bool fetch(int32_t* err, int32_t fetchCode);
    const uint8_t* at(int32_t* err, uint64_t offset, uint64_t width, int32_t fetchCode, int32_t rangeCode);
};

MemoryFontSource* createMemoryFontSource(const EngineAllocator* allocator, int32_t* err, const uint8_t* bytes,
                                         uint64_t length, uint32_t kind, uint32_t* fontCount);
MemoryFontSource* createFallbackFontSource(const EngineAllocator* allocator, int32_t* err);
FontTableReader* openSourceTable(const EngineAllocator* allocator, int32_t* err, FontDataSource* source,
                                 uint32_t fontIndex, uint32_t tag);
FontTableReader* createBytesTableReader(const EngineAllocator* allocator, int32_t* err, const uint8_t* bytes,
                                        int64_t length);

// Big-endian helpers over bytes already known to be in range.
inline uint32_t loadU16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t loadU32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace tuvo
