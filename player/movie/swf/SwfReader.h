// The one reader of SWF data: little-endian integers, NUL-terminated
// strings, bit-packed records read most significant bit first (RECT, MATRIX,
// CXFORM, shape records), colours and the record header of every tag.
//
// It never raises an error: a read that cannot be made sets the sticky
// `error` flag and yields zero, and the caller looks at the flag after a
// record. Reads never go past a bounded block's length. While a record body
// is being handled (`enterRecord`) every read is also bounded by the record's
// end, so a short record fails instead of taking bytes of the next one.
#pragma once

#include <cstdint>
#include <cstring>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/movie/swf/Alpha.h"
#include "player/movie/swf/RefCountedBuffer.h"

namespace tuvo {

// What a SOUNDINFO record sets; the caller owns it and sets its defaults.
struct SoundInfo {
    static constexpr int kMaxEnvelopePoints = 8;
    struct EnvelopePoint {
        uint32_t position;  // in 44.1 kHz samples
        uint16_t leftLevel;
        uint16_t rightLevel;
    };
    enum SyncFlags : int32_t { kSyncNoMultiple = 1, kSyncStop = 2 };
    enum RecordFlags : uint8_t {
        kHasInPoint = 0x01,
        kHasOutPoint = 0x02,
        kHasLoops = 0x04,
        kHasEnvelope = 0x08,
    };

    int32_t syncFlags = 0;  // the flags byte >> 4
    uint32_t inPoint = 0;
    uint32_t outPoint = 0;
    uint16_t loopCount = 0;
    int32_t envelopeCount = 0;  // as stored in the record (may exceed the points kept)
    EnvelopePoint envelope[kMaxEnvelopePoints] = {};
};

// Whether a scan may start at a negative position.
enum class NegativePosition { Refuse, Allow };

struct SwfReader {
    // The end used when the caller gives no length.
    static constexpr int32_t kOpenEnd = 0x20000000;
    // `available` value of readTagHeader when the data is complete.
    static constexpr int32_t kAllAvailable = 0x1fffffff;
    // readTagHeader results besides a tag code.
    static constexpr int kNotYet = -1;
    static constexpr int kBadHeader = -2;

    RefCountedBuffer* block = nullptr;
    int32_t position = 0;
    int32_t tagStart = 0;  // offset of the last record header read
    int32_t end = 0;       // end of the current record body, or of the data
    int16_t tagCode = 0;
    uint8_t error = 0;
    uint32_t bitBuffer = 0;  // the next bit is bit 31
    int32_t bitCount = 0;
    // Bound of every read while a record body is handled; kNoRecord outside.
    static constexpr int32_t kNoRecord = INT32_MAX;
    int32_t recordLimit = kNoRecord;

    SwfReader() = default;
    SwfReader(const SwfReader&) = delete;
    SwfReader& operator=(const SwfReader&) = delete;
    ~SwfReader() { RefCountedBuffer::release(block); }

    // Wraps `data` in a new block (length unknown when `length` is negative)
    // and reads from `start` to `length` (kOpenEnd when negative).
    void init(const uint8_t* data, int32_t start, int32_t length);
    // Reads the holder's block from `start` to `endPosition` (kOpenEnd when
    // negative), cut to the block's length.
    void initShared(RefCountedBuffer* holder, int32_t start, int32_t endPosition);

    int32_t length() const { return block ? block->length : 0; }
    const uint8_t* data() const { return block ? block->data : nullptr; }

    // The bound of byte reads: the block's length (none for an unbounded
    // block), and the record's end inside a record.
    int64_t readLimit() const {
        int32_t n = length();
        if (n == RefCountedBuffer::kUnbounded)
            return recordLimit;
        return n < recordLimit ? n : recordLimit;
    }
    bool canRead(int32_t width) const {
        return !error && position >= 0 && static_cast<int64_t>(position) + width <= readLimit();
    }

    uint32_t readU8() {
        if (!canRead(1)) {
            error = 1;
            return 0;
        }
        return block->data[position++];
    }
    uint32_t readU16() {
        if (!canRead(2)) {
            error = 1;
            return 0;
        }
        const uint8_t* p = block->data + position;
        position += 2;
        return p[0] | static_cast<uint32_t>(p[1]) << 8;
    }
    uint32_t readU32() {
        if (!canRead(4)) {
            error = 1;
            return 0;
        }
        const uint8_t* p = block->data + position;
        position += 4;
        return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    }
    int32_t readS8() { return static_cast<int8_t>(readU8()); }
    int32_t readS16() { return static_cast<int16_t>(readU16()); }
    int32_t readS32() { return static_cast<int32_t>(readU32()); }

    // Copies min(end - position, n) bytes; 0 without error at the record's
    // end; 0 with error when the bytes are not there.
    int32_t readBytes(uint8_t* dst, int32_t n);
    // Advances by n; bounded by the length (and a record's end), not by `end`.
    void skipBytes(int32_t n, NegativePosition negative = NegativePosition::Refuse);
    // The NUL-terminated text at the position, in place; null on failure.
    const char* readString(NegativePosition negative = NegativePosition::Refuse);
    // readString, then a systemMalloc copy the caller frees (systemFree).
    char* readStringCopy(NegativePosition negative = NegativePosition::Refuse);
    void skipString(NegativePosition negative = NegativePosition::Refuse) { readString(negative); }

    // RGB (alpha 0xff) or RGBA as alpha << 24 | red << 16 | green << 8 | blue.
    uint32_t readColor(Alpha alpha);
    void readColor16(Color16& out, Alpha alpha);

    // The record header at the position. `available` is the offset up to
    // which bytes are present (kAllAvailable when the data is complete).
    // Returns the code (0..1023), kNotYet when the whole record is not there
    // (nothing consumed) or kBadHeader. Leaves any record the reader was in.
    int readTagHeader(int32_t available, int32_t* outLength = nullptr);
    // Bounds every read by the current record's end until leaveRecord, which
    // moves the position to that end.
    void enterRecord() { recordLimit = end; }
    void leaveRecord() {
        position = end;
        recordLimit = kNoRecord;
    }

    // Bits, most significant first.
    void initBits() {
        bitBuffer = 0;
        bitCount = 0;
    }
    uint32_t getBits(int n);
    int32_t getSignedBits(int n) {
        if (n <= 0)
            return 0;
        uint32_t v = getBits(n);
        if (n < 32 && (v & (1u << (n - 1))))
            v |= ~0u << n;
        return static_cast<int32_t>(v);
    }
    uint32_t getBit();
    void syncBits() {
        while (bitCount >= 8) {
            position -= 1;
            bitCount -= 8;
        }
    }

    void readRect(SRECT& out);
    void readMatrix(SMATRIX& out);
    void readColorTransform(SCXFORM& out, Alpha alpha);
    // The same with the checks of a record: nothing is read once in error,
    // and running past the record's end sets the error flag.
    void readMatrixInTag(SMATRIX& out);
    void readColorTransformInTag(SCXFORM& out, Alpha alpha);

    // SOUNDINFO into `out`, or skipped when `out` is null.
    void readSoundInfo(SoundInfo* out);
    // A variable-length unsigned integer of one to five bytes.
    uint32_t readEncodedU32();
    // Whether the glyph offset table at the position is valid for `glyphCount`
    // glyphs (16- or 32-bit entries by the font flags); sets the error flag
    // when not. Does not move the position.
    int checkGlyphOffsets(uint32_t glyphCount, uint32_t fontFlags);

private:
    // The length bit refills are checked against: the block's length, cut
    // to a record's end inside a record (signed; an unbounded block fails).
    int32_t bitLimit() const {
        int32_t n = length();
        if (n != RefCountedBuffer::kUnbounded && recordLimit < n)
            n = recordLimit;
        return n;
    }
    uint32_t refill();
};

}  // namespace tuvo
