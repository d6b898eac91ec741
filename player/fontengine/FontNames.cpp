// The naming table: family names for the text engine, and the identity test
// that recognises fonts built by an early release of the font tool of the
// runtime's maker (their chaining rules need a different backtrack order).

#include <cstring>

#include "player/fontengine/FontFile.h"

namespace tuvo {

namespace {

constexpr int32_t kNameHeaderBad = 0x594D07, kNameStringOutside = 0x8A4D07, kNameCallbackAnswer = 0x5120603;
constexpr int32_t kNameUnits = 512;

// The name of the font tool's library that the second identity pattern
// looks for after "Core" and a semicolon (a setting of the system).
constexpr char kFontToolLibraryName[] = "FontKitCore";
static_assert(sizeof(kFontToolLibraryName) == 12, "the library name is 11 characters");

// Indexed by the byte minus 128; lower bytes are ASCII and need no table.
const uint16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x2126, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xE0F0, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

struct NameHeader {
    uint32_t count;
    uint32_t stringOffset;
};

// Zeroes the header before any test, so a failed read leaves a count of 0 and no record to visit.
bool readNameHeader(int32_t* err, const TableRange* range, NameHeader* h) {
    h->count = 0;
    h->stringOffset = 0;
    if (range->length <= 5) {
        recordEngineError(err, kNameHeaderBad);
        return false;
    }
    uint32_t count = loadU16(range->bytes + 2);
    // The header takes 6 bytes and each record 12, so a count of 3 needs at least 42 bytes. Once
    // this holds, nameRecordAt can read any index below count without a check of its own.
    if (range->length < uint64_t(count) * 12 + 6) {
        recordEngineError(err, kNameHeaderBad);
        return false;
    }
    h->count = count;
    h->stringOffset = loadU16(range->bytes + 4);
    return true;
}

struct NameRecord {
    uint32_t platform, encoding, language, nameId, length, offset;
};

NameRecord nameRecordAt(const TableRange* range, uint32_t i) {
    const uint8_t* p = range->bytes + 6 + 12 * i;
    return {loadU16(p), loadU16(p + 2), loadU16(p + 4), loadU16(p + 6), loadU16(p + 8), loadU16(p + 10)};
}

// The record's string bytes, or null when they run past the table.
const uint8_t* stringOf(const TableRange* range, const NameHeader& h, const NameRecord& r) {
    // Testing start first keeps the subtraction from wrapping. In a table of 100 bytes, a string
    // starting at 90 may be 10 bytes long but not 11.
    uint64_t start = uint64_t(h.stringOffset) + r.offset;
    if (start > range->length || range->length - start < r.length) return nullptr;
    return range->bytes + start;
}

// Shared by the passes of familyName. The platform, encoding and language name the record already
// handed on and count only while windowsHandedOn is set; handedOn counts callback calls and
// decides whether the Mac Roman pass runs.
struct FamilyState {
    FontFile::FamilyNameCallback* callback;
    int32_t* err;
    int bold, italic;
    bool windowsHandedOn;
    uint32_t platform, encoding, language;
    int32_t handedOn;
};

// How a name record's bytes are encoded.
enum class NameEncoding : uint8_t { Utf16, MacRoman };

// Returns 1 to go on to further names and 0 to stop, the same convention as the record visitors.
// The decoded units sit on this function's stack, so the callback must copy whatever it wants to
// keep.
int emitNameString(FamilyState* s, const uint8_t* bytes, uint32_t length, NameEncoding encoding) {
    const bool macRoman = encoding == NameEncoding::MacRoman;
    uint16_t units[kNameUnits];
    int32_t count = decodeNameString(s->err, bytes, length, macRoman, units, kNameUnits);
    // A name over 512 units is skipped without counting as handed on: 1024 bytes of UTF-16 still
    // fit, 1026 do not.
    if (count > kNameUnits) return 1;
    s->handedOn++;
    int answer = s->callback->call(s->callback, units, count, s->bold, s->italic);
    // Any other answer is recorded as an error, yet the walk continues as if the callback had
    // answered 1.
    if (answer == 0 || answer == 1) return answer;
    recordEngineError(s->err, kNameCallbackAnswer);
    return 1;
}

int familyVisitor(uint32_t platform, uint32_t encoding, uint32_t language, uint32_t, const uint8_t* bytes,
                  uint32_t length, void* state) {
    auto* s = static_cast<FamilyState*>(state);
    // Returning 1 passes over the record and keeps the walk going.
    if (platform != 3 || encoding > 1) return 1;
    // familyName has already handed this record on ahead of the walk; without the test the
    // callback would get it twice.
    if (s->windowsHandedOn && platform == s->platform && encoding == s->encoding && language == s->language)
        return 1;
    return emitNameString(s, bytes, length, NameEncoding::Utf16);
}

}  // namespace

// Returns the number of units the whole string needs, even when that exceeds capacity; out is then
// left untouched, so callers must compare the result with capacity before reading. An odd last
// byte of UTF-16 is dropped: 7 bytes give 3 units.
int32_t decodeNameString(int32_t* err, const uint8_t* bytes, uint32_t length, bool macRoman, uint16_t* out,
                         int32_t capacity) {
    (void)err;
    if (!macRoman) {
        int32_t count = int32_t(length / 2);
        if (count <= capacity && length >= 2)
            for (int32_t i = 0; i < count; i++) out[i] = uint16_t(loadU16(bytes + 2 * i));
        return count;
    }
    if (length == 0 || int64_t(length) > capacity) return int32_t(length);
    for (uint32_t i = 0; i < length; i++) out[i] = bytes[i] < 128 ? bytes[i] : kMacRomanHigh[bytes[i] - 128];
    return int32_t(length);
}

// A nameId of 0xFFFF visits records of every id. The result is 0 only when the visitor stopped the
// walk; reaching the end and meeting a bad table both give 1, and only err tells them apart.
// String bounds are checked just for records whose id matches.
int forEachNameRecord(int32_t* err, const TableRange* range, uint32_t nameId, NameRecordVisitor visitor,
                      void* state) {
    NameHeader h;
    if (!readNameHeader(err, range, &h)) return 1;
    for (uint32_t i = 0; i < h.count; i++) {
        NameRecord r = nameRecordAt(range, i);
        if (nameId != 0xFFFF && r.nameId != nameId) continue;
        const uint8_t* bytes = stringOf(range, h, r);
        if (!bytes) {
            recordEngineError(err, kNameStringOutside);
            return 1;
        }
        if (visitor(r.platform, r.encoding, r.language, r.nameId, bytes, r.length, state) == 0) return 0;
    }
    return 1;
}

// Takes the first record matching all four ids. The result points into the range's bytes, so it
// must not be used after the range is released. Null means either no match, with err unchanged, or
// a failure recorded in err; length is written only on success.
const uint8_t* findNameString(const TableRange* range, int32_t* err, uint32_t platform, uint32_t encoding,
                              uint32_t language, uint32_t nameId, uint32_t* length) {
    NameHeader h;
    if (!readNameHeader(err, range, &h)) return nullptr;
    for (uint32_t i = 0; i < h.count; i++) {
        NameRecord r = nameRecordAt(range, i);
        if (r.platform != platform || r.encoding != encoding || r.language != language || r.nameId != nameId)
            continue;
        const uint8_t* bytes = stringOf(range, h, r);
        if (!bytes) {
            recordEngineError(err, kEngineMissingTable);
            return nullptr;
        }
        *length = r.length;
        return bytes;
    }
    return nullptr;
}

int FontFile::familyName(int32_t* err, FontFile* f, FamilyNameCallback* callback) {
    if (!f->name) return 1;
    TableRange range = {nullptr, kWholeTable, 0, nullptr};
    f->name->getRange(err, &range);
    if (*err || !range.bytes) return 1;
    // Bit 0 of macStyle is bold and bit 1 italic, so a value of 3 passes 1 for both.
    FamilyState s = {callback, err, int(f->macStyle & 1), int((f->macStyle >> 1) & 1), false, 0, 0, 0, 0};
    int result = 1;
    uint32_t length = 0;
    // US English (1033) goes first so that the callback can settle on it before seeing other
    // languages; encoding 1 is tried before the symbol encoding 0.
    const uint8_t* first = findNameString(&range, err, 3, 1, 1033, 1, &length);
    uint32_t encoding = 1;
    if (!first) {
        first = findNameString(&range, err, 3, 0, 1033, 1, &length);
        encoding = 0;
    }
    if (first && !*err) {
        s.windowsHandedOn = true;
        s.platform = 3;
        s.encoding = encoding;
        s.language = 1033;
        result = emitNameString(&s, first, length, NameEncoding::Utf16);
    }
    // Reached when no US English name was found or the callback asked for more.
    if (result == 1) result = forEachNameRecord(err, &range, 1, familyVisitor, &s);
    if (result == 1 && s.handedOn == 0) {
        // A failed Mac Roman lookup is kept in a local error word and does not reach the caller's.
        int32_t own = 0;
        const uint8_t* mac = findNameString(&range, &own, 1, 0, 0, 1, &length);
        if (mac) result = emitNameString(&s, mac, length, NameEncoding::MacRoman);
    }
    // Released last because first and mac point into the range.
    f->name->releaseRange(&range);
    return result;
}

namespace {

// Pattern A: "OTF" x ";" ... "PS" y ";" ... "Core 1.0.2d" or "1.0.3d".
bool matchesToolVersionA(const char* text, size_t n) {
    // The length test comes first so that text[3] exists; the character there must not itself be
    // the semicolon.
    if (n < 4 || std::strncmp(text, "OTF", 3) != 0 || text[3] == ';') return false;
    const char* semi = static_cast<const char*>(std::memchr(text + 4, ';', n - 4));
    if (!semi) return false;
    size_t at = size_t(semi - text) + 1;
    if (at + 3 > n || std::strncmp(text + at, "PS", 2) != 0 || text[at + 2] == ';') return false;
    size_t from = at + 3;
    if (from >= n) return false;
    semi = static_cast<const char*>(std::memchr(text + from, ';', n - from));
    if (!semi) return false;
    at = size_t(semi - text) + 1;
    const char prefix[] = "Core 1.0.";
    size_t p = sizeof(prefix) - 1;
    // Two more characters must follow the prefix. In "OTF 1;PS 2;Core 1.0.29" the semicolons are
    // at 5 and 10, so at is 11, the prefix fills 11 to 19, and the digits at 20 and 21 just fit
    // the length of 22.
    if (at + p + 2 > n || std::strncmp(text + at, prefix, p) != 0) return false;
    char major = text[at + p], minor = text[at + p + 1];
    return (major == '2' || major == '3') && minor >= '0' && minor <= '9';
}

// Considers only the first "Core" and the first semicolon after it; the library name must follow
// that semicolon directly.
bool matchesToolVersionB(const char* text, size_t n) {
    const char* core = static_cast<const char*>(memmem(text, n, "Core", 4));
    if (!core) return false;
    size_t at = size_t(core - text) + 4;
    if (at >= n) return false;
    const char* semi = static_cast<const char*>(std::memchr(text + at, ';', n - at));
    if (!semi) return false;
    at = size_t(semi - text) + 1;
    size_t len = sizeof(kFontToolLibraryName) - 1;
    // The strict comparison demands at least one character after the name: "Core;FontKitCore" has
    // 16 characters and fails, since 5 + 11 is not below 16.
    return at + len < n && std::strncmp(text + at, kFontToolLibraryName, len) == 0;
}

}  // namespace

int FontFile::hasLogicalBacktrack(FontFile* f) {
    // Any value other than 0 or 1 means the question is still open. The answer is stored below
    // even when the table, the record or memory was lacking, so the name table is examined at most
    // once.
    if (f->logicalBacktrack == 0 || f->logicalBacktrack == 1) return f->logicalBacktrack;
    int answer = 0;
    if (f->name) {
        int32_t own = 0;
        TableRange range = {nullptr, kWholeTable, 0, nullptr};
        f->name->getRange(&own, &range);
        uint32_t length = 0;
        // Name id 5 is the version string, read here from the Mac Roman English record.
        const uint8_t* version = own ? nullptr : findNameString(&range, &own, 1, 0, 0, 5, &length);
        if (version && !own && length >= 16) {
            // Strings in the table carry no terminator; the copy adds one, which also stops
            // strncmp at the end of the text.
            auto* copy = static_cast<char*>(engineAllocate(f->allocator, length + 1));
            if (copy) {
                std::memcpy(copy, version, length);
                copy[length] = 0;
                answer = matchesToolVersionA(copy, length) || matchesToolVersionB(copy, length);
                engineFree(f->allocator, copy);
            }
        }
        f->name->releaseRange(&range);
    }
    f->logicalBacktrack = answer;
    return answer;
}

}  // namespace tuvo
