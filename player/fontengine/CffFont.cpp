/*
 * Reads a CFF table through a FontTableReader: it walks the INDEXes that follow the header,
 * interprets DICT data into the fields of CffFont, and opens the byte ranges of charstrings and
 * subroutines. Creating a font parses the Top DICT and, unless the font is CID-keyed, its Private
 * DICT. A CID-keyed font gets its Private DICT from selectFontDict, so that call has to come
 * before local subroutines are opened for a glyph. Failures go into one shared error word, which
 * later steps test before they go on.
 */
#include "player/fontengine/CffFont.h"

#include <cstring>

namespace tuvo {

namespace {

constexpr int kCffModule = 45, kRangeModule = 50, kStackModule = 51;
int32_t cffError(int32_t serial) { return engineErrorCode(serial, kCffModule, kEngineMissingTable); }

constexpr int32_t kDefaultMatrix[6] = {1073742, 0, 0, 1073742, 0, 0};  // 0.001 in 2.30

// The state of one parseDict run. pos and end are absolute positions in the table; dictStart is
// kept because the offset of the local subroutines counts from the start of the DICT.
struct DictParser {
    CffFont* font;
    FontTableReader* r;
    int32_t* err;
    uint64_t pos, end;
    uint64_t dictStart;
    DictOperandStack stack;
};

// Reads just the count, the offset size and the last offset, which is enough to find the end;
// element offsets are looked up later by indexOffset. An empty INDEX consists of its two count
// bytes alone.
void readIndex(CffFont* f, uint64_t at, CffIndex* index) {
    int32_t* err = f->err;
    FontTableReader* r = f->reader;
    std::memset(index, 0, sizeof(*index));
    index->count = r->readU16(err, at);
    if (index->count == 0) {
        index->end = at + 2;
        return;
    }
    index->offSize = r->readU8(err, at + 2);
    // The fallback to 1 keeps the byte loops over an offset short after the error is recorded.
    if (index->offSize < 1 || index->offSize > 4) {
        recordEngineError(err, cffError(503));
        index->offSize = 1;
    }
    index->offsetsAt = at + 3;
    // Offsets count from 1, so the base lies one byte before the data. With at = 100, two elements
    // and one-byte offsets, the offset array fills 103 to 105, the base is 105, and offset 1
    // designates byte 106.
    index->dataBase = at + 3 + uint64_t(index->count + 1) * index->offSize - 1;
    uint64_t lastAt = index->offsetsAt + uint64_t(index->count) * index->offSize;
    uint32_t last = 0;
    // The offset array has count + 1 entries, big-endian; the last one points just past the data
    // and so gives the position after the INDEX.
    for (uint32_t k = 0; k < index->offSize; k++) last = last << 8 | r->readU8(err, lastAt + k);
    index->end = index->dataBase + last;
}

// Does not check i: the array has one entry more than there are elements, so i may run from 0 up
// to and including count.
uint32_t indexOffset(CffFont* f, const CffIndex& index, uint32_t i) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < index.offSize; k++)
        v = v << 8 | f->reader->readU8(f->err, index.offsetsAt + uint64_t(i) * index.offSize + k);
    return v;
}

// Element i of the INDEX as (position, length); false for a bad element.
bool indexElement(CffFont* f, const CffIndex& index, uint32_t i, uint64_t* at, uint64_t* length) {
    if (i >= index.count) {
        recordEngineError(f->err, cffError(525));
        *at = 0;
        *length = 0;
        return false;
    }
    uint32_t a = indexOffset(f, index, i), b = indexOffset(f, index, i + 1);
    // Offset 0 is invalid because offsets start at 1, and a decreasing pair would wrap the
    // unsigned length. Equal offsets pass as an empty element.
    if (*f->err || b < a || a == 0) {
        recordEngineError(f->err, cffError(525));
        *at = 0;
        *length = 0;
        return false;
    }
    *at = index.dataBase + a;
    *length = b - a;
    return true;
}

// Type 2 charstrings store subroutine numbers minus this bias, so that short operands reach more
// of them: with 1000 subroutines the bias is 107 and the number -107 calls element 0.
int32_t biasFor(uint32_t count) { return count < 1240 ? 107 : (count < 33900 ? 1131 : 32768); }

// Whether a delta array is read whole or only in whole pairs (blue zones).
enum class DeltaCount : uint8_t { AsGiven, Pairs };

// DICT delta arrays hold differences, and the running sum restores absolute values: -20 20 480 15
// becomes -20 0 480 495. Operands are read from the bottom of the stack and left there for
// handleOperator to clear. The limit must not exceed the 14 slots of CffBlues.
void readDeltaArray(DictParser& p, CffBlues* out, int32_t limit, DeltaCount count) {
    int32_t n = p.stack.depth < limit ? p.stack.depth : limit;
    // Drops an unpaired last value: five operands count as four.
    if (count == DeltaCount::Pairs) n &= ~1;
    int32_t sum = 0;
    for (int32_t i = 0; i < n; i++) {
        sum += p.stack.peek16Dot16(i);
        out->values[i] = sum;
    }
    out->count = n;
}

// Sets the values that hold when a Private DICT omits an operator. It has to run before another
// Private DICT is parsed, or values of the previous one would carry over.
void resetPrivate(CffFont* f) {
    std::memset(&f->blueValues, 0, sizeof(CffBlues));
    std::memset(&f->otherBlues, 0, sizeof(CffBlues));
    std::memset(&f->familyBlues, 0, sizeof(CffBlues));
    std::memset(&f->familyOtherBlues, 0, sizeof(CffBlues));
    std::memset(&f->stemSnapH, 0, sizeof(CffBlues));
    std::memset(&f->stemSnapV, 0, sizeof(CffBlues));
    // About 0.0396 in 16.16, the CFF default for BlueScale.
    f->blueScale = 0x0A25;
    f->blueShift = 7 << 16;
    f->blueFuzz = 1 << 16;
    f->stdHW = -1;
    f->stdVW = -1;
    f->languageGroup = 0;
    f->defaultWidthX = 0;
    f->nominalWidthX = 0;
    std::memset(&f->localSubrs, 0, sizeof(CffIndex));
    // Matches biasFor(0), as the local INDEX has just been emptied.
    f->localBias = 107;
}

// Two-byte operators arrive as 0x0C00 plus their second byte. Operands are popped from the top, so
// the last one written comes off first. The stack is cleared at the end, which also discards
// operands that a case did not consume.
void handleOperator(DictParser& p, int32_t op) {
    CffFont* f = p.font;
    DictOperandStack& s = p.stack;
    uint64_t start = f->reader ? 0 : 0;
    (void)start;
    switch (op) {
    // The values are not kept, but the pop still records an error when the operand is missing or
    // is not an integer.
    case 0: case 1: case 2: case 3: case 4: case 13: s.popInteger(); break;
    case 5:
        for (int i = 3; i >= 0; i--) f->fontBBox[i] = s.pop16Dot16();
        break;
    case 6: readDeltaArray(p, &f->blueValues, 14, DeltaCount::Pairs); break;
    case 7: readDeltaArray(p, &f->otherBlues, 10, DeltaCount::Pairs); break;
    case 8: readDeltaArray(p, &f->familyBlues, 14, DeltaCount::Pairs); break;
    case 9: readDeltaArray(p, &f->familyOtherBlues, 10, DeltaCount::Pairs); break;
    case 10: f->stdHW = s.pop16Dot16(); break;
    case 11: f->stdVW = s.pop16Dot16(); break;
    case 14: case 15: case 16: break;
    case 17: f->charStringsOffset = uint32_t(s.popInteger()); break;
    case 18: {
        // The operands are written as size, then offset, so the offset is on top.
        uint32_t offset = uint32_t(s.popInteger());
        f->privateSize = uint32_t(s.popInteger());
        f->privateOffset = offset;
        break;
    }
    case 19: {
        int32_t subrs = s.popInteger();
        // Relative to the DICT being parsed: only meaningful in a Private DICT.
        if (subrs > 0) {
            // With no positive offset the local INDEX stays empty, and opening a local subroutine
            // then fails in indexElement.
            uint64_t at = p.dictStart + uint32_t(subrs);
            readIndex(f, at, &f->localSubrs);
            f->localBias = biasFor(f->localSubrs.count);
        }
        break;
    }
    case 20: f->defaultWidthX = s.pop16Dot16(); break;
    case 21: f->nominalWidthX = s.pop16Dot16(); break;
    case 0x0C00: case 0x0C01: case 0x0C05: case 0x0C15: case 0x0C16: case 0x0C20: case 0x0C22: case 0x0C23:
    case 0x0C26: case 0x0C11:
        if (op == 0x0C11) f->languageGroup = s.popInteger();
        else s.popInteger();
        break;
    case 0x0C02: case 0x0C03: case 0x0C04: case 0x0C08: case 0x0C1F: s.pop16Dot16(); break;
    case 0x0C06: {
        int32_t type = s.popInteger();
        if (type != 2 && type != 3) recordEngineError(p.err, cffError(845));
        break;
    }
    case 0x0C07:
        for (int i = 5; i >= 0; i--) f->fontMatrix[i] = s.pop2Dot30();
        break;
    case 0x0C09: {
        int32_t v = s.pop16Dot16();
        // A negative value is ignored and the one already in place stays.
        if (v >= 0) f->blueScale = v;
        break;
    }
    case 0x0C0A: f->blueShift = s.pop16Dot16(); break;
    case 0x0C0B: f->blueFuzz = s.pop16Dot16(); break;
    case 0x0C0C: readDeltaArray(p, &f->stemSnapH, 12, DeltaCount::AsGiven); break;
    case 0x0C0D: readDeltaArray(p, &f->stemSnapV, 12, DeltaCount::AsGiven); break;
    case 0x0C0F: break;
    case 0x0C10:
        // An operand written as the integer -1 reads as -65536 here; other values are refused.
        if (s.pop16Dot16() != -(1 << 16)) recordEngineError(p.err, cffError(967));
        break;
    case 0x0C14: case 0x0C27: recordEngineError(p.err, cffError(960)); break;
    case 0x0C17: break;
    case 0x0C18: recordEngineError(p.err, cffError(976)); break;
    case 0x0C1E:
        // This operator marks a CID-keyed font. The flag makes create read the array of font DICTs
        // instead of a Private DICT.
        s.popInteger();
        s.popInteger();
        s.popInteger();
        f->cidKeyed = true;
        break;
    case 0x0C21:
        if (s.popInteger() != 0) recordEngineError(p.err, cffError(933));
        break;
    case 0x0C24: f->fdArrayOffset = uint32_t(s.popInteger()); break;
    case 0x0C25: f->fdSelectOffset = uint32_t(s.popInteger()); break;
    default:
        // Two-byte codes that are neither listed above nor in these ranges pass without effect,
        // their operands dropped.
        if (op >= 0x0C19 && op <= 0x0C1D) recordEngineError(p.err, cffError(1002));
        else if (op > 0x0C29) recordEngineError(p.err, cffError(1002));
        break;
    }
    s.clear();
}

// Operands collect on the stack until an operator byte consumes them. The loop stops at the first
// error, so fields set before it keep their new values.
void parseDict(CffFont* f, uint64_t at, uint64_t length) {
    DictParser p;
    p.font = f;
    p.r = f->reader;
    p.err = f->err;
    p.pos = at;
    p.end = at + length;
    p.dictStart = at;
    p.stack.depth = 0;
    p.stack.err = f->err;
    int32_t* err = f->err;
    FontTableReader* r = f->reader;
    while (p.pos < p.end && !*err) {
        uint32_t b = r->readU8(err, p.pos++);
        if (b >= 32 && b <= 246) {
            // One byte covers -107 to 107: 32 gives -107 and 246 gives 107.
            p.stack.pushInteger(int32_t(b) - 139);
        } else if (b >= 247 && b <= 250) {
            // Two bytes extend the range to 108 through 1131: 247, 0 gives 108 and 250, 255 gives
            // 1131. The next branch mirrors this for negative numbers.
            p.stack.pushInteger((int32_t(b) - 247) * 256 + int32_t(r->readU8(err, p.pos++)) + 108);
        } else if (b >= 251 && b <= 254) {
            p.stack.pushInteger(-(int32_t(b) - 251) * 256 - int32_t(r->readU8(err, p.pos++)) - 108);
        } else if (b == 28) {
            // The cast to 16 bits restores the sign: 0xFFFF becomes -1.
            p.stack.pushInteger(int16_t(r->readU16(err, p.pos)));
            p.pos += 2;
        } else if (b == 29) {
            p.stack.pushInteger(int32_t(r->readU32(err, p.pos)));
            p.pos += 4;
        } else if (b == 30) {
            DictOperand v = parseCffReal(r, err, &p.pos, p.end);
            if (v.type == 0) p.stack.push16Dot16(v.value);
            else if (v.type == 1) p.stack.push2Dot30(v.value);
            else p.stack.pushInteger(v.value);
        } else if ((b >= 22 && b <= 27) || b == 31 || b == 255) {
            recordEngineError(err, cffError(1080));
        } else if (b == 12) {
            handleOperator(p, 0x0C00 | int32_t(r->readU8(err, p.pos++)));
        } else {
            handleOperator(p, int32_t(b));
        }
    }
    // The loop tests the end only between tokens, so a token cut off by the end of the DICT shows
    // up as a position beyond it.
    if (p.pos > p.end) recordEngineError(err, cffError(1090));
}

// Offset 0 means that no Private operator has been parsed. Since parseDict takes the offset as its
// start, the local subroutine offset inside resolves against the Private DICT.
void loadPrivate(CffFont* f) {
    if (f->privateOffset == 0) {
        recordEngineError(f->err, cffError(480));
        return;
    }
    parseDict(f, f->privateOffset, f->privateSize);
}

}  // namespace

DictOperand parseCffReal(FontTableReader* r, int32_t* err, uint64_t* pos, uint64_t end) {
    DictOperand result = {0, 0};
    bool negative = false, point = false, exponentSeen = false, exponentNegative = false;
    int64_t mantissa = 0, exponent = 0, adjust = 0;
    bool first = true, done = false, mantissaFull = false;
    auto fail = [&]() {
        recordEngineError(err, engineErrorCode(735, kCffModule, kEngineMissingTable));
        done = true;
    };
    while (!done) {
        if (*pos >= end) {
            fail();
            break;
        }
        uint32_t byte = r->readU8(err, (*pos)++);
        if (*err) return result;
        for (int half = 0; half < 2 && !done; half++) {
            uint32_t nibble = half == 0 ? byte >> 4 : byte & 15;
            if (nibble <= 9) {
                if (exponentSeen) {
                    exponent = exponent * 10 + nibble;
                    if (exponent > 2147483639) fail();
                } else if (!mantissaFull && mantissa <= 214748363) {
                    mantissa = mantissa * 10 + nibble;
                    if (point) adjust--;
                } else {
                    if (!mantissaFull && nibble >= 5) mantissa++;
                    mantissaFull = true;
                    if (!point) adjust++;
                }
            } else if (nibble == 0xA) {
                // A second point, or a point inside the exponent, is malformed.
                if (point || exponentSeen) fail();
                point = true;
            } else if (nibble == 0xB || nibble == 0xC) {
                if (exponentSeen) fail();
                exponentSeen = true;
                exponentNegative = nibble == 0xC;
            } else if (nibble == 0xE) {
                // The minus sign is accepted only as the very first nibble; the exponent's sign
                // has its own nibble, 0xC.
                if (!first) fail();
                negative = true;
            } else if (nibble == 0xF) {
                done = true;
            } else {
                fail();
            }
            first = false;
        }
    }
    if (*err) return result;
    int64_t total = (exponentNegative ? -exponent : exponent) + adjust;
    unsigned __int128 c;  // 32.32 magnitude
    if (total > 0) {
        for (int64_t i = 0; i < total; i++) {
            if (mantissa > 214748363) {
                fail();
                return result;
            }
            mantissa *= 10;
        }
        c = static_cast<unsigned __int128>(mantissa) << 32;
    } else if (total < -18) {
        c = 0;
    } else {
        c = static_cast<unsigned __int128>(mantissa) << 32;
        int64_t e = total;
        while (e < -5) {
            c /= 100000;
            e += 5;
        }
        for (; e < 0; e++) c /= 10;
    }
    // 2^47 stands for 32768, where 16.16 ends. Numbers from about there on are rounded to plain
    // integers: 40000.0 becomes the integer 40000.
    unsigned __int128 integerLimit = negative ? ((static_cast<unsigned __int128>(1) << 47) - (1u << 16) + 1)
                                              : ((static_cast<unsigned __int128>(1) << 47) - (1u << 15) + 1);
    // 2^33 stands for 2.0, where 2.30 ends.
    unsigned __int128 smallLimit = negative ? ((static_cast<unsigned __int128>(1) << 33) - 5)
                                            : ((static_cast<unsigned __int128>(1) << 33) - 3);
    int64_t v;
    if (c >= integerLimit) {
        v = int64_t((c + (static_cast<unsigned __int128>(1) << 31)) >> 32);
        result.type = 2;
    } else if (c <= smallLimit && (c & 0xFFFF) != 0) {
        v = int64_t((c + 2) >> 2);
        result.type = 1;
    } else {
        v = int64_t((c + (1u << 15)) >> 16);
        result.type = 0;
    }
    // Clamping before the sign is applied keeps the negation within range too.
    if (v > INT32_MAX) v = INT32_MAX;
    result.value = int32_t(negative ? -v : v);
    return result;
}

// On a full stack the value is dropped and the error recorded; the entries stay as they were. The
// two other push methods do the same.
void DictOperandStack::pushInteger(int32_t v) {
    if (depth >= kDictStackDepth) {
        recordEngineError(err, engineErrorCode(70, kStackModule, kEngineIndexBeyondCapacity));
        return;
    }
    entries[depth++] = {v, 2};
}
void DictOperandStack::push16Dot16(int32_t v) {
    if (depth >= kDictStackDepth) {
        recordEngineError(err, engineErrorCode(84, kStackModule, kEngineIndexBeyondCapacity));
        return;
    }
    entries[depth++] = {v, 0};
}
void DictOperandStack::push2Dot30(int32_t v) {
    if (depth >= kDictStackDepth) {
        recordEngineError(err, engineErrorCode(98, kStackModule, kEngineIndexBeyondCapacity));
        return;
    }
    entries[depth++] = {v, 1};
}

namespace {
// Integers keep their value only within -32768 to 32767, since the shift discards the upper half.
// From 2.30, 14 bits go, rounded to nearest: 1073742 becomes 66. The unsigned cast avoids shifting
// a negative number.
int32_t as16Dot16(const DictOperand& o) {
    if (o.type == 2) return int32_t(uint32_t(o.value) << 16);
    if (o.type == 1) return (o.value + (1 << 13)) >> 14;
    return o.value;
}
}  // namespace

// Does not convert: a fixed-point operand is an error. It is still removed and 0 returned, so the
// pops that follow see the operands they expect.
int32_t DictOperandStack::popInteger() {
    if (depth == 0 || entries[depth - 1].type != 2) {
        recordEngineError(err, engineErrorCode(112, kStackModule, kEngineIndexBeyondCapacity));
        if (depth) depth--;
        return 0;
    }
    return entries[--depth].value;
}
int32_t DictOperandStack::pop16Dot16() {
    if (depth == 0) {
        recordEngineError(err, engineErrorCode(126, kStackModule, kEngineIndexBeyondCapacity));
        return 0;
    }
    return as16Dot16(entries[--depth]);
}
// Only values from -2 up to just under 2 survive the conversion; 1.0 becomes 0x40000000 from
// either other type.
int32_t DictOperandStack::pop2Dot30() {
    if (depth == 0) {
        recordEngineError(err, engineErrorCode(147, kStackModule, kEngineIndexBeyondCapacity));
        return 0;
    }
    const DictOperand& o = entries[--depth];
    if (o.type == 0) return int32_t(uint32_t(o.value) << 14);
    if (o.type == 2) return int32_t(uint32_t(o.value) << 30);
    return o.value;
}
int32_t DictOperandStack::peek16Dot16(int32_t i) {
    if (i >= depth || i < 0) {
        recordEngineError(err, engineErrorCode(190, kStackModule, kEngineIndexBeyondCapacity));
        return 0;
    }
    return as16Dot16(entries[i]);
}
// Asking for more than there is empties the stack and records an error, so depth cannot go
// negative.
void DictOperandStack::drop(int32_t n) {
    if (n > depth) {
        recordEngineError(err, engineErrorCode(226, kStackModule, kEngineIndexBeyondCapacity));
        depth = 0;
        return;
    }
    depth -= n;
}

// The reader and error word are stored before the first test, so they are set even when opening
// fails.
bool CffRange::open(FontTableReader* r, int32_t* errorWord, uint64_t offset, uint64_t length) {
    reader = r;
    err = errorWord;
    cursor = 0;
    range = {nullptr, length, offset, nullptr};
    if (*err) return false;
    r->getRange(err, &range);
    // A range that is too short or has no pin counts as a failure. It is released here, and the
    // length 0 makes atEnd true, so that a reading loop ends at once.
    if (*err || range.length < length || !range.pin) {
        r->releaseRange(&range);
        range.length = 0;
        recordEngineError(err, engineErrorCode(88, kRangeModule, kEngineMissingTable));
        return false;
    }
    return true;
}

// Past the end this returns 0 without moving the cursor, so callers tell a real zero byte from a
// failure by the error word.
uint32_t CffRange::readByte() {
    if (cursor >= range.length) {
        recordEngineError(err, engineErrorCode(120, kRangeModule, kEngineMissingTable));
        return 0;
    }
    return range.bytes[cursor++];
}

// Clearing the reader makes a second close do nothing.
void CffRange::close() {
    if (reader) reader->releaseRange(&range);
    reader = nullptr;
}

// The font keeps the allocator, error word and reader pointers without owning them, so they have
// to outlive it. On failure the result is null and the error word tells why.
CffFont* CffFont::create(const EngineAllocator* allocator, int32_t* err, FontTableReader* cff) {
    if (*err) return nullptr;
    // Zeroed memory matters: an offset of 0 later means that the DICT did not name that structure.
    auto* f = static_cast<CffFont*>(engineAllocateZeroed(allocator, sizeof(CffFont)));
    if (!f) {
        recordEngineError(err, engineErrorCode(176, kCffModule, kEngineOutOfMemory));
        return nullptr;
    }
    f->allocator = allocator;
    f->err = err;
    f->reader = cff;
    std::memcpy(f->fontMatrix, kDefaultMatrix, sizeof(kDefaultMatrix));
    resetPrivate(f);
    // Matches no font DICT number, so the first selectFontDict call of a CID-keyed font loads one.
    f->loadedFontDict = -1;
    uint32_t major = cff->readU8(err, 0);
    f->hdrSize = cff->readU8(err, 2);
    if (!*err && major != 1) recordEngineError(err, cffError(208));
    // The four INDEXes lie back to back, and the start of one is known only from the end of the
    // one before, so the order of these reads is fixed.
    readIndex(f, f->hdrSize, &f->nameIndex);
    if (!*err && f->nameIndex.count != 1) recordEngineError(err, cffError(217));
    readIndex(f, f->nameIndex.end, &f->topDictIndex);
    readIndex(f, f->topDictIndex.end, &f->stringIndex);
    readIndex(f, f->stringIndex.end, &f->globalSubrs);
    f->globalBias = biasFor(f->globalSubrs.count);
    uint64_t at, length;
    if (!*err && indexElement(f, f->topDictIndex, 0, &at, &length)) parseDict(f, at, length);
    if (!*err && f->charStringsOffset == 0) recordEngineError(err, cffError(230));
    // A font DICT may overwrite fontMatrix; selectFontDict goes back to this copy before it parses
    // another.
    std::memcpy(f->savedMatrix, f->fontMatrix, sizeof(f->fontMatrix));
    if (!*err) readIndex(f, f->charStringsOffset, &f->charStrings);
    if (!*err) {
        if (f->cidKeyed) {
            if (f->fdArrayOffset) readIndex(f, f->fdArrayOffset, &f->fdArray);
            if (f->fdArray.count < 1 || f->fdArray.count > 256) recordEngineError(err, cffError(255));
        } else {
            loadPrivate(f);
        }
    }
    if (*err) {
        destroy(f);
        return nullptr;
    }
    return f;
}

// Frees the structure alone; ranges opened from the font are closed by whoever opened them. Null
// is allowed.
void CffFont::destroy(CffFont* f) {
    if (f) engineFree(f->allocator, f);
}

// Finds the glyph's font DICT number and reloads the private values if it differs from the loaded
// one. It also returns 1 when that reload failed, so the error word has to be checked as well.
// Without an FDSelect structure font DICT 0 applies.
int CffFont::selectFontDict(uint32_t glyph) {
    if (!cidKeyed || *err) return 0;
    int32_t fd = 0;
    if (fdSelectOffset) {
        uint32_t format = reader->readU8(err, fdSelectOffset);
        if (format == 0) {
            // Format 0 stores one byte for each glyph right after the format byte.
            fd = int32_t(reader->readU8(err, fdSelectOffset + 1 + glyph));
        } else if (format == 3) {
            uint32_t ranges = reader->readU16(err, fdSelectOffset + 1);
            uint32_t first = reader->readU16(err, fdSelectOffset + 3);
            bool found = false;
            for (uint32_t i = 0; i < ranges && !*err; i++) {
                // Format 3 has three-byte records, a first glyph and a font DICT number, closed by
                // a sentinel glyph. The start of the next record therefore ends this one, for the
                // last record too: with starts 0 and 10 and sentinel 20, glyph 12 falls into the
                // second.
                uint64_t rec = fdSelectOffset + 3 + 3ull * i;
                uint32_t fdi = reader->readU8(err, rec + 2);
                uint32_t next = reader->readU16(err, rec + 3);
                if (glyph < first) break;
                if (glyph < next) {
                    fd = int32_t(fdi);
                    found = true;
                    break;
                }
                first = next;
            }
            // Reached when the glyph lies before the first range or at or past the sentinel.
            if (!found) {
                recordEngineError(err, cffError(358));
                return 0;
            }
        } else {
            recordEngineError(err, cffError(365));
            return 0;
        }
    }
    // Runs of glyphs that share a font DICT skip the parsing.
    if (fd == loadedFontDict) return 0;
    // Parsing overwrites only what a DICT names, so the defaults and the Top DICT's matrix go in
    // first. Clearing the Private offset makes a font DICT without one fail in loadPrivate instead
    // of reusing the previous one's.
    resetPrivate(this);
    std::memcpy(fontMatrix, savedMatrix, sizeof(fontMatrix));
    privateOffset = 0;
    privateSize = 0;
    uint64_t at, length;
    if (indexElement(this, fdArray, uint32_t(fd), &at, &length)) parseDict(this, at, length);
    loadPrivate(this);
    // After an error -1 keeps the half-loaded values from passing as a finished font DICT.
    loadedFontDict = *err ? -1 : fd;
    return 1;
}

// Returns 0 for success and 1 for failure, the reverse of CffRange::open. After success the caller
// has to close the range.
int CffFont::openCharstring(uint32_t glyph, CffRange* range) {
    uint64_t at, length;
    if (*err || !indexElement(this, charStrings, glyph, &at, &length)) return 1;
    return range->open(reader, err, at, length) ? 0 : 1;
}

int CffFont::openGlobalSubr(int32_t number, CffRange* range) {
    // The sum is made in 64 bits and tested for a negative result before the unsigned cast. With a
    // bias of 107, number -100 opens element 7.
    int64_t i = int64_t(number) + globalBias;
    uint64_t at, length;
    if (*err || i < 0 || !indexElement(this, globalSubrs, uint32_t(i), &at, &length)) return 1;
    return range->open(reader, err, at, length) ? 0 : 1;
}

// Works on the local INDEX of the Private DICT loaded last, so the glyph's font DICT must already
// be selected.
int CffFont::openLocalSubr(int32_t number, CffRange* range) {
    int64_t i = int64_t(number) + localBias;
    uint64_t at, length;
    if (*err || i < 0 || !indexElement(this, localSubrs, uint32_t(i), &at, &length)) return 1;
    return range->open(reader, err, at, length) ? 0 : 1;
}

}  // namespace tuvo
