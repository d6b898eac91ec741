/*
 * Decodes fields by moving one cursor, `position`, over a ref-counted block. A caller sets the
 * block and start, then loops: readTagHeader finds a record and stores its end, enterRecord turns
 * that end into a read limit, field reads consume the body, and leaveRecord jumps to the next
 * header. Byte and bit reads share the cursor, but the bit side loads four bytes ahead of need. A
 * bit-packed record therefore opens with initBits and closes with syncBits, which hands unused
 * whole bytes back before the next byte read.
 */
#include "player/movie/swf/SwfReader.h"

#include <algorithm>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

void SwfReader::init(const uint8_t* bytes, int32_t start, int32_t n) {
    RefCountedBuffer::wrap(block, const_cast<uint8_t*>(bytes), n < 0 ? RefCountedBuffer::kLengthUnknown : n);
    position = start;
    end = n < 0 ? kOpenEnd : n;
    recordLimit = kNoRecord;
}

void SwfReader::initShared(RefCountedBuffer* holder, int32_t start, int32_t endPosition) {
    RefCountedBuffer::assignRef(block, holder);
    position = start;
    end = endPosition < 0 ? kOpenEnd : endPosition;
    // No block gives an empty range, and a bounded one pulls the end in: an end of 500 over 200
    // bytes becomes 200.
    if (!block)
        end = 0;
    else if (block->isBounded() && block->length < end)
        end = block->length;
    recordLimit = kNoRecord;
}

int32_t SwfReader::readBytes(uint8_t* dst, int32_t n) {
    // `end` shortens the request, while the block or record limit below fails it. With 10 bytes
    // left before `end`, asking for 16 copies 10, but if the limit cuts into those 10 nothing is
    // copied.
    int32_t count = std::min(end - position, n);
    if (error || position < 0) {
        error = 1;
        return 0;
    }
    if (count >= 1 && static_cast<int64_t>(position) + count > readLimit()) {
        error = 1;
        return 0;
    }
    if (count < 1)
        return 0;
    std::memcpy(dst, block->data + position, static_cast<size_t>(count));
    position += count;
    return count;
}

void SwfReader::skipBytes(int32_t n, NegativePosition negative) {
    // The sum is made in 64 bits so that a large count cannot wrap round and pass the check. On
    // failure the position stays where it was.
    if (error || (position < 0 && negative == NegativePosition::Refuse) ||
        static_cast<int64_t>(position) + n > readLimit()) {
        error = 1;
        return;
    }
    position += n;
}

const char* SwfReader::readString(NegativePosition negative) {
    if (error || (position < 0 && negative == NegativePosition::Refuse) || !block) {
        error = 1;
        return nullptr;
    }
    int64_t limit = readLimit();
    if (position > limit) {
        error = 1;
        return nullptr;
    }
    const char* start = reinterpret_cast<const char*>(block->data + position);
    // With neither a block length nor a record end there is nothing to bound a search with, so the
    // text's own NUL ends the scan.
    if (limit == kNoRecord && !block->isBounded()) {
        size_t n = std::strlen(start);
        position += static_cast<int32_t>(n) + 1;
        return start;
    }
    const void* nul = std::memchr(start, 0, static_cast<size_t>(limit - position));
    if (!nul) {
        // Text with no NUL before the limit uses up everything to that limit; the position does
        // not return to the start.
        position = static_cast<int32_t>(limit);
        error = 1;
        return nullptr;
    }
    position += static_cast<int32_t>(static_cast<const char*>(nul) - start) + 1;
    return start;
}

char* SwfReader::readStringCopy(NegativePosition negative) {
    const char* text = readString(negative);
    if (!text)
        return nullptr;
    // readString has already found the NUL, so this measures known text, and n + 1 copies the NUL
    // too.
    size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(systemMalloc(n + 1));
    std::memcpy(copy, text, n + 1);
    return copy;
}

uint32_t SwfReader::readColor(Alpha alpha) {
    // Separate statements fix the order of the reads, which the operands of one expression would
    // not. Bytes 11 22 33 (hex) without alpha give 0xff112233.
    uint32_t r = readU8();
    uint32_t g = readU8();
    uint32_t b = readU8();
    uint32_t a = alpha == Alpha::With ? readU8() : 0xff;
    return a << 24 | r << 16 | g << 8 | b;
}

void SwfReader::readColor16(Color16& out, Alpha alpha) {
    out.red = static_cast<uint16_t>(readU8());
    out.green = static_cast<uint16_t>(readU8());
    out.blue = static_cast<uint16_t>(readU8());
    out.alpha = static_cast<uint16_t>(alpha == Alpha::With ? readU8() : 255);
}

int SwfReader::readTagHeader(int32_t available, int32_t* outLength) {
    recordLimit = kNoRecord;
    if (error)
        return kBadHeader;
    int32_t p = position;
    bool bounded = block && block->isBounded();
    int32_t len = length();
    if (p < 0 || (bounded && p > len)) {
        error = 1;
        return kBadHeader;
    }
    // Set even when the answer turns out to be kNotYet, whereas `end`, tagCode and *outLength
    // change only after the last availability check.
    tagStart = p;
    if (static_cast<int64_t>(available) - p < 2)
        return kNotYet;
    uint32_t header = 0;
    int64_t bodyStart = p;
    int64_t bodyLength = 0;
    // A header cut off by the block's length sets the error flag but still returns a code, here 0
    // with an empty body. Callers must test the flag as well as the result.
    if (bounded && static_cast<int64_t>(p) + 2 > len) {
        error = 1;
    } else {
        const uint8_t* d = block->data + p;
        // The upper ten bits are the code and the lower six the length: bytes 43 02 (hex) make
        // 0x0243, which is code 9 with 3 body bytes. A length of 63 means that a 32-bit length
        // follows.
        header = d[0] | static_cast<uint32_t>(d[1]) << 8;
        position = p + 2;
        bodyStart = p + 2;
        bodyLength = header & 63;
        if (bodyLength == 63) {
            if (static_cast<int64_t>(available) - (p + 2) <= 3) {
                // The position has already passed the two header bytes, so it goes back to let a
                // later call with more data start again.
                position = p;
                return kNotYet;
            }
            if (bounded && static_cast<int64_t>(p) + 6 > len) {
                error = 1;
                bodyLength = 0;
            } else {
                uint32_t longLength = d[2] | static_cast<uint32_t>(d[3]) << 8 | static_cast<uint32_t>(d[4]) << 16 |
                                      static_cast<uint32_t>(d[5]) << 24;
                position = p + 6;
                bodyStart = p + 6;
                // Such a length would not fit the signed offsets. Only the result reports it; the
                // error flag is left as it was.
                if (longLength & 0x80000000u)
                    return kBadHeader;
                bodyLength = longLength;
            }
        }
    }
    int64_t bodyEnd = bodyStart + bodyLength;
    if (bodyEnd > available) {
        position = p;
        return kNotYet;
    }
    end = static_cast<int32_t>(bodyEnd);
    if (outLength)
        *outLength = static_cast<int32_t>(bodyLength);
    tagCode = static_cast<int16_t>(header >> 6);
    return static_cast<int>(header >> 6);
}

// Loads the next 32 bits, first byte on top. Near the limit the missing bytes count as zero and
// the position still moves by four, so a record ending in the last bytes can be decoded. With a
// limit of 10 and position 8, two real bytes and two zeros are loaded. A real overrun shows only
// after syncBits, as a position beyond the limit.
uint32_t SwfReader::refill() {
    int32_t limit = bitLimit();
    if (position > limit) {
        error = 1;
        return 0;
    }
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        int64_t at = static_cast<int64_t>(position) + i;
        uint32_t byte = at < limit || limit == RefCountedBuffer::kUnbounded ? block->data[at] : 0;
        word = word << 8 | byte;
    }
    position += 4;
    return word;
}

// Takes n bits, at most 32, from the top of bitBuffer, where unread bits are kept left-aligned.
uint32_t SwfReader::getBits(int n) {
    if (n <= 0)
        return 0;
    if (n <= bitCount) {
        uint32_t r = bitBuffer >> (32 - n);
        // Shifting a 32-bit value by 32 is undefined, hence the special case here and for `need`
        // below.
        bitBuffer = n == 32 ? 0 : bitBuffer << n;
        bitCount -= n;
        return r;
    }
    // The field straddles two words. With 3 bits left and n = 5, those 3 move up by 2, the top 2
    // bits of the new word fill the gap, and 30 bits remain.
    int need = n - bitCount;
    uint32_t high = bitCount ? (bitBuffer >> (32 - bitCount)) << need : 0;
    uint32_t fresh = refill();
    uint32_t r = high | (fresh >> (32 - need));
    bitBuffer = need == 32 ? 0 : fresh << need;
    bitCount = 32 - need;
    return r;
}

uint32_t SwfReader::getBit() {
    if (bitCount == 0) {
        bitBuffer = refill();
        bitCount = 32;
    }
    uint32_t r = bitBuffer >> 31;
    bitBuffer <<= 1;
    bitCount -= 1;
    return r;
}

// At a field width of 15 this takes 5 + 60 = 65 bits. Three refills move the position by 12 and
// leave 31 bits, and syncBits gives back 3 bytes, so the record takes 9.
void SwfReader::readRect(SRECT& out) {
    initBits();
    int nbits = static_cast<int>(getBits(5));
    out.xmin = getSignedBits(nbits);
    out.xmax = getSignedBits(nbits);
    out.ymin = getSignedBits(nbits);
    out.ymax = getSignedBits(nbits);
    syncBits();
}

void SwfReader::readMatrix(SMATRIX& out) {
    initBits();
    if (getBit()) {
        int nbits = static_cast<int>(getBits(5));
        out.a = getSignedBits(nbits);
        out.d = getSignedBits(nbits);
    } else {
        // An absent scale means 1.0, which is 0x10000 in 16.16 fixed point; an absent rotation
        // below means 0.
        out.a = out.d = 0x10000;
    }
    if (getBit()) {
        int nbits = static_cast<int>(getBits(5));
        out.b = getSignedBits(nbits);
        out.c = getSignedBits(nbits);
    } else {
        out.b = out.c = 0;
    }
    out.mode = 0;
    int nbits = static_cast<int>(getBits(5));
    out.tx = getSignedBits(nbits);
    out.ty = getSignedBits(nbits);
    syncBits();
    // Only meaningful after syncBits, since before it the position may include bytes loaded but
    // not used.
    if (position > bitLimit())
        error = 1;
}

void SwfReader::readColorTransform(SCXFORM& out, Alpha alpha) {
    initBits();
    int32_t flags = static_cast<int32_t>(getBits(2));
    int nbits = static_cast<int>(getBits(4));
    out.flags = flags;
    // Alpha gets its neutral values first, because a transform without alpha has no fields for it
    // even when its flags announce multipliers or offsets. 256 stands for 1.0.
    out.alphaMultiplier = 256;
    out.alphaOffset = 0;
    if (flags & SCXFORM::kMultipliers) {
        out.redMultiplier = static_cast<int16_t>(getSignedBits(nbits));
        out.greenMultiplier = static_cast<int16_t>(getSignedBits(nbits));
        out.blueMultiplier = static_cast<int16_t>(getSignedBits(nbits));
        if (alpha == Alpha::With)
            out.alphaMultiplier = static_cast<int16_t>(getSignedBits(nbits));
    } else {
        out.redMultiplier = out.greenMultiplier = out.blueMultiplier = 256;
    }
    if (flags & SCXFORM::kOffsets) {
        out.redOffset = static_cast<int16_t>(getSignedBits(nbits));
        out.greenOffset = static_cast<int16_t>(getSignedBits(nbits));
        out.blueOffset = static_cast<int16_t>(getSignedBits(nbits));
        if (alpha == Alpha::With)
            out.alphaOffset = static_cast<int16_t>(getSignedBits(nbits));
    } else {
        out.redOffset = out.greenOffset = out.blueOffset = 0;
    }
    syncBits();
}

void SwfReader::readMatrixInTag(SMATRIX& out) {
    // On this early failure `out` is left untouched, so the caller's old values remain.
    if (error || position < 0 || (block && block->isBounded() && block->length < position)) {
        error = 1;
        return;
    }
    readMatrix(out);
    if (position > end)
        error = 1;
}

void SwfReader::readColorTransformInTag(SCXFORM& out, Alpha alpha) {
    if (error || position < 0 || (block && block->isBounded() && block->length < position)) {
        error = 1;
        return;
    }
    readColorTransform(out, alpha);
    // readColorTransform makes no overrun check of its own, so both limits are tested here.
    if (position > bitLimit() || position > end)
        error = 1;
}

void SwfReader::readSoundInfo(SoundInfo* out) {
    uint32_t flags = readU8();
    // This branch must use up the same bytes as the storing one below, or the next field would be
    // read from the wrong place. An envelope point takes 4 + 2 + 2 = 8 bytes.
    if (!out) {
        if (flags & SoundInfo::kHasInPoint)
            skipBytes(4);
        if (flags & SoundInfo::kHasOutPoint)
            skipBytes(4);
        if (flags & SoundInfo::kHasLoops)
            skipBytes(2);
        if (flags & SoundInfo::kHasEnvelope) {
            uint32_t points = readU8();
            skipBytes(static_cast<int32_t>(points) * 8);
        }
        return;
    }
    out->syncFlags = static_cast<int32_t>(flags >> 4);
    if (flags & SoundInfo::kHasInPoint)
        out->inPoint = readU32();
    if (flags & SoundInfo::kHasOutPoint)
        out->outPoint = readU32();
    if (flags & SoundInfo::kHasLoops)
        out->loopCount = static_cast<uint16_t>(readU16());
    if (flags & SoundInfo::kHasEnvelope) {
        int32_t points = static_cast<int32_t>(readU8());
        out->envelopeCount = points;
        // Points past the eighth are still read, to keep the position right, and then dropped.
        for (int32_t i = 0; i < points; ++i) {
            uint32_t position44 = readU32();
            uint16_t left = static_cast<uint16_t>(readU16());
            uint16_t right = static_cast<uint16_t>(readU16());
            if (i < SoundInfo::kMaxEnvelopePoints)
                out->envelope[i] = {position44, left, right};
        }
    }
}

// Each byte carries seven bits, lowest group first, and its top bit says that another follows: AC
// 02 (hex) gives 0x2c | 2 << 7 = 300.
uint32_t SwfReader::readEncodedU32() {
    int32_t start = position;
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        if (!canRead(1)) {
            // A number cut short is not partly consumed: the position returns to its first byte.
            position = start;
            error = 1;
            return 0;
        }
        uint32_t byte = block->data[position++];
        // Only the low four bits of a fifth byte fit into the result. Its top bit is ignored, so
        // the loop ends here.
        if (i == 4)
            return value | byte << 28;
        value |= (byte & 0x7f) << (7 * i);
        if (!(byte & 0x80))
            break;
    }
    return value;
}

int SwfReader::checkGlyphOffsets(uint32_t glyphCount, uint32_t fontFlags) {
    constexpr uint32_t kWideOffsets = 0x08;
    int64_t entry = (fontFlags & kWideOffsets) ? 4 : 2;
    int64_t p = position;
    int64_t dataLength = block && block->isBounded() ? block->length : INT64_MAX;
    int64_t tableEnd = p + static_cast<int64_t>(glyphCount) * entry;
    // The table may end exactly at `end` but must stop short of the block's length. 64-bit sums
    // keep a huge glyphCount from wrapping.
    if (error || p < 0 || tableEnd > end || tableEnd >= dataLength) {
        error = 1;
        return 0;
    }
    int64_t bound = std::min<int64_t>(end, dataLength);
    const uint8_t* table = block->data + p;
    for (uint32_t i = 0; i < glyphCount; ++i) {
        const uint8_t* e = table + i * entry;
        uint32_t offset = entry == 4 ? e[0] | static_cast<uint32_t>(e[1]) << 8 | static_cast<uint32_t>(e[2]) << 16 |
                                           static_cast<uint32_t>(e[3]) << 24
                                     : e[0] | static_cast<uint32_t>(e[1]) << 8;
        // Offsets count from the start of the table, not of the block. With the table at 100 and a
        // bound of 300, an offset of 199 passes and 200 fails.
        if (p + offset >= bound) {
            error = 1;
            return 0;
        }
    }
    return 1;
}

}  // namespace tuvo
