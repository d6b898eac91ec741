/*
 * Finds tables in a font file held in memory and reads big-endian values from single tables with
 * bounds checks. A memory source fills in the function pointers of its base, so readers reach it
 * in the same way as any other source. openSourceTable makes a reader only if the source reports
 * the table; the bytes are fetched at the first read, and every later read goes through one range
 * check. Errors travel through the caller's err value, and most entry points do nothing once it is
 * set.
 */
#include "player/fontengine/FontDataSource.h"

#include "player/fontengine/FallbackFont.h"

namespace tuvo {

namespace {

constexpr int32_t kReadU8Fetch = 0x720206, kReadU8Range = 0x780206;
constexpr int32_t kReadU16Fetch = 0x8E0206, kReadU16Range = 0x940206;
constexpr int32_t kReadU24Fetch = 0xCA0206, kReadU24Range = 0xD00206;
constexpr int32_t kReadU32Fetch = 0xE50206, kReadU32Range = 0xEB0206;
constexpr int32_t kRangeFetch = 0x1390206, kRangeBeyond = 0x1450206;
constexpr int32_t kSourceModeBad = 0x1870203, kReaderNoMemory = 0x18D0201;
constexpr int32_t kBytesReaderBadLength = 0x1C70203, kBytesReaderNoMemory = 0x1CD0201;
constexpr int32_t kMemorySourceNoMemory = 0xAE0A01, kCollectionEmpty = 0xC80A07;
constexpr int32_t kTableOutsideFile = 0x830A07;
constexpr int32_t kHeaderRead16 = 0x310A06, kHeaderRead32 = 0x460A06;

constexpr uint32_t kTtcf = fontTag('t', 't', 'c', 'f');

uint32_t headerU16(int32_t* err, const MemoryFontSource* s, uint64_t offset) {
    if (*err) return 0;
    // The offset is tested first so that the unsigned subtraction cannot wrap. With length 10 and
    // offset 9, one byte is left, which is fewer than the 2 needed.
    if (offset > s->length || s->length - offset < 2) {
        recordEngineError(err, kHeaderRead16);
        return 0;
    }
    return loadU16(s->bytes + offset);
}

uint32_t headerU32(int32_t* err, const MemoryFontSource* s, uint64_t offset) {
    if (*err) return 0;
    if (offset > s->length || s->length - offset < 4) {
        recordEngineError(err, kHeaderRead32);
        return 0;
    }
    return loadU32(s->bytes + offset);
}

struct FontHeader {
    uint32_t fontCount;
    uint32_t directoryOffset;
    uint32_t tableCount;
    bool collection;
};

bool acceptedVersion(uint32_t v) {
    return v == 0x00010000 || v == fontTag('O', 'T', 'T', 'O') || v == fontTag('t', 'r', 'u', 'e') ||
           v == fontTag('t', 'y', 'p', '1');
}

// A plain font has its directory at offset 0 and counts as one font, whatever index is given. A
// collection stores its font count at 8 and one directory offset per font from 12 on, so index 1
// is read at 16.
FontHeader readFontHeader(int32_t* err, const MemoryFontSource* s, uint32_t index) {
    FontHeader h = {0, 0, 0, false};
    if (*err) return h;
    uint32_t first = headerU32(err, s, 0);
    uint32_t version;
    if (first == kTtcf) {
        h.collection = true;
        h.fontCount = headerU32(err, s, 8);
        // An index past the count leaves the offset at 0, where the version read is the collection
        // tag itself. That is not an accepted version, so the table count becomes 0 and no table
        // is found.
        h.directoryOffset = index < h.fontCount ? headerU32(err, s, 12 + 4ull * index) : 0;
        version = headerU32(err, s, h.directoryOffset);
    } else {
        h.fontCount = 1;
        version = first;
    }
    h.tableCount = acceptedVersion(version) ? headerU16(err, s, h.directoryOffset + 4ull) : 0;
    return h;
}

// Scans the directory in order and returns the first record with the tag. False with err still
// clear means the table is absent; false with err set means the directory could not be read.
bool findTableRecord(int32_t* err, const MemoryFontSource* s, uint32_t index, uint32_t tag, uint32_t* offset,
                     uint32_t* length) {
    uint32_t directory = 0;
    uint32_t count;
    if (s->isCollection) {
        FontHeader h = readFontHeader(err, s, index);
        directory = h.directoryOffset;
        count = h.tableCount;
    } else {
        count = headerU16(err, s, 4);
    }
    for (uint32_t i = 0; i < count && !*err; i++) {
        // Records follow a 12-byte header and take 16 bytes each: tag, checksum, offset, length.
        // The sum is done in 64 bits, so a directory offset near the 32-bit limit cannot wrap back
        // into the file.
        uint64_t record = directory + 12ull + 16ull * i;
        if (headerU32(err, s, record) == tag) {
            *offset = headerU32(err, s, record + 8);
            *length = headerU32(err, s, record + 12);
            return !*err;
        }
    }
    return false;
}

const uint8_t* memoryTableBytes(int32_t* err, FontDataSource* source, uint32_t index, uint32_t tag,
                                uint64_t* length) {
    *length = 0;
    if (*err) return nullptr;
    auto* s = reinterpret_cast<MemoryFontSource*>(source);
    uint32_t offset = 0, size = 0;
    if (!findTableRecord(err, s, index, tag, &offset, &size)) return nullptr;
    // The record's offset and size come from the file, so both are checked before a pointer is
    // formed; comparing size with the remaining bytes avoids overflow in offset + size.
    if (offset >= s->length || size > s->length - offset) {
        recordEngineError(err, kTableOutsideFile);
        return nullptr;
    }
    *length = size;
    return s->bytes + offset;
}

// A probe must not fail the caller's operation, so errors go to a local value and a damaged
// directory simply answers false.
bool memoryHasTable(int32_t* err, FontDataSource* source, uint32_t index, uint32_t tag) {
    uint32_t offset, size;
    int32_t local = 0;
    (void)err;
    return findTableRecord(&local, reinterpret_cast<MemoryFontSource*>(source), index, tag, &offset, &size);
}

// Returns the size written in the directory without comparing it with the file's length;
// memoryTableBytes makes that check when the bytes are needed.
uint64_t memoryTableLength(int32_t* err, FontDataSource* source, uint32_t index, uint32_t tag) {
    uint32_t offset = 0, size = 0;
    if (!findTableRecord(err, reinterpret_cast<MemoryFontSource*>(source), index, tag, &offset, &size)) return 0;
    return size;
}

void memoryReleaseTables(FontDataSource*) {}

// Frees only the source structure, because the font bytes belong to the caller and must outlive
// it.
void memoryDestroy(FontDataSource* source) { engineFree(source->allocator, source); }

}  // namespace

MemoryFontSource* createMemoryFontSource(const EngineAllocator* allocator, int32_t* err, const uint8_t* bytes,
                                         uint64_t length, uint32_t kind, uint32_t* fontCount) {
    if (*err) return nullptr;
    auto* s = static_cast<MemoryFontSource*>(engineAllocateZeroed(allocator, sizeof(MemoryFontSource)));
    if (!s) {
        recordEngineError(err, kMemorySourceNoMemory);
        return nullptr;
    }
    s->base.kind = kind;
    s->base.mode = 0;
    s->base.tableBytes = memoryTableBytes;
    s->base.hasTable = memoryHasTable;
    s->base.tableLength = memoryTableLength;
    s->base.openTable = openSourceTable;
    s->base.releaseTables = memoryReleaseTables;
    s->base.destroy = memoryDestroy;
    s->base.allocator = allocator;
    s->bytes = bytes;
    s->length = length;
    // This has to run before any table lookup: isCollection decides whether findTableRecord starts
    // at offset 0 or follows the collection's directory offset.
    FontHeader h = readFontHeader(err, s, 0);
    s->isCollection = h.collection;
    if (h.fontCount == 0 && !*err) {
        recordEngineError(err, kCollectionEmpty);
        memoryDestroy(&s->base);
        return nullptr;
    }
    if (fontCount) *fontCount = h.fontCount ? h.fontCount : 1;
    return s;
}

MemoryFontSource* createFallbackFontSource(const EngineAllocator* allocator, int32_t* err) {
    if (*err) return nullptr;
    return createMemoryFontSource(allocator, err, kFallbackFontBytes, sizeof(kFallbackFontBytes), kMemoryFontSource,
                                  nullptr);
}

// Null with err clear means that the source has no such table, which callers use to treat tables
// as optional. The reader keeps a plain pointer to the source, so the source must outlive it.
FontTableReader* openSourceTable(const EngineAllocator* allocator, int32_t* err, FontDataSource* source,
                                 uint32_t fontIndex, uint32_t tag) {
    if (*err) return nullptr;
    if (source->mode != 0) {
        recordEngineError(err, kSourceModeBad);
        return nullptr;
    }
    auto* r = static_cast<FontTableReader*>(engineAllocateZeroed(allocator, sizeof(FontTableReader)));
    if (!r) {
        recordEngineError(err, kReaderNoMemory);
        return nullptr;
    }
    r->source = source;
    r->fontIndex = fontIndex;
    r->tag = tag;
    r->allocator = allocator;
    // All ones marks the length as unknown until length() or the first fetch replaces it.
    r->tableLength = ~uint64_t(0);
    // Dropping is allowed because the bytes can be fetched again from the source. Readers over a
    // caller's bytes leave this false, since they have nowhere to fetch from.
    r->canDropBytes = true;
    if (!source->hasTable(err, source, fontIndex, tag)) {
        engineFree(allocator, r);
        return nullptr;
    }
    return r;
}

FontTableReader* createBytesTableReader(const EngineAllocator* allocator, int32_t* err, const uint8_t* bytes,
                                        int64_t length) {
    if (*err) return nullptr;
    if (length < 0) {
        recordEngineError(err, kBytesReaderBadLength);
        return nullptr;
    }
    auto* r = static_cast<FontTableReader*>(engineAllocateZeroed(allocator, sizeof(FontTableReader)));
    if (!r) {
        recordEngineError(err, kBytesReaderNoMemory);
        return nullptr;
    }
    r->allocator = allocator;
    r->bytes = bytes;
    r->tableLength = static_cast<uint64_t>(length);
    return r;
}

void FontTableReader::release() { engineFree(allocator, this); }

// Makes bytes and tableLength valid before any range check. Once bytes are present it succeeds
// even if err was set earlier, so reads from a loaded table still return real values then.
bool FontTableReader::fetch(int32_t* err, int32_t fetchCode) {
    if (bytes) return true;
    if (!source) {
        recordEngineError(err, fetchCode);
        return false;
    }
    uint64_t len = 0;
    const uint8_t* p = source->tableBytes(err, source, fontIndex, tag, &len);
    if (p) {
        bytes = p;
        tableLength = len;
    }
    // A source may return null without recording an error, so the failure is recorded here as
    // well.
    if (!p || *err) {
        recordEngineError(err, fetchCode);
        return false;
    }
    return true;
}

const uint8_t* FontTableReader::at(int32_t* err, uint64_t offset, uint64_t width, int32_t fetchCode,
                                   int32_t rangeCode) {
    if (!fetch(err, fetchCode)) return nullptr;
    // With tableLength 10, a 2-byte read at 8 passes, while one at 9 fails because only 1 byte
    // remains.
    if (offset > tableLength || tableLength - offset < width) {
        recordEngineError(err, rangeCode);
        return nullptr;
    }
    return bytes + offset;
}

// A returned 0 may be a stored value or a failed read; only err tells them apart. The wider reads
// behave the same.
uint32_t FontTableReader::readU8(int32_t* err, uint64_t offset) {
    const uint8_t* p = at(err, offset, 1, kReadU8Fetch, kReadU8Range);
    return p ? p[0] : 0;
}

uint32_t FontTableReader::readU16(int32_t* err, uint64_t offset) {
    const uint8_t* p = at(err, offset, 2, kReadU16Fetch, kReadU16Range);
    return p ? loadU16(p) : 0;
}

uint32_t FontTableReader::readU24(int32_t* err, uint64_t offset) {
    const uint8_t* p = at(err, offset, 3, kReadU24Fetch, kReadU24Range);
    return p ? (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) : 0;
}

uint32_t FontTableReader::readU32(int32_t* err, uint64_t offset) {
    const uint8_t* p = at(err, offset, 4, kReadU32Fetch, kReadU32Range);
    return p ? loadU32(p) : 0;
}

// Any pin still held in the range is given up first, so one TableRange can be reused for
// successive requests, provided that its earlier pin came from this same reader.
void FontTableReader::getRange(int32_t* err, TableRange* range) {
    if (range->pin) {
        pinCount--;
        range->pin = nullptr;
    }
    range->bytes = nullptr;
    if (!fetch(err, kRangeFetch)) {
        range->length = 0;
        return;
    }
    uint64_t wanted = range->length == kWholeTable ? tableLength : range->length;
    if (range->offset > tableLength) {
        recordEngineError(err, kRangeBeyond);
        range->length = 0;
        return;
    }
    uint64_t rest = tableLength - range->offset;
    // The request is cut to what is left: in a 100-byte table, 20 bytes at offset 90 yield 10. An
    // offset equal to the table's length yields an empty range with null bytes, no pin and no
    // error.
    range->length = wanted < rest ? wanted : rest;
    if (range->length == 0) return;
    range->bytes = bytes + range->offset;
    range->pin = this;
    pinCount++;
}

void FontTableReader::releaseRange(TableRange* range) {
    // Clearing the pin makes a second release of the same range harmless to the count.
    if (range->pin) {
        pinCount--;
        range->pin = nullptr;
    }
}

void FontTableReader::dropBytes() {
    // pinCount is not consulted, so the caller must leave out readers whose ranges are still in
    // use. The known length is kept, and the next read fetches the bytes again.
    if (canDropBytes) bytes = nullptr;
}

uint64_t FontTableReader::length() {
    if (tableLength == ~uint64_t(0) && source) {
        // A local error keeps a length query from failing the caller; the result is stored, so the
        // source is asked only until a length is known.
        int32_t own = 0;
        tableLength = source->tableLength(&own, source, fontIndex, tag);
    }
    return tableLength;
}

}  // namespace tuvo
