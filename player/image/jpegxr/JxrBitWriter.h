#pragma once

#include "player/image/jpegxr/JxrMemoryStream.h"

#include <cstdint>

namespace tuvo {

// Most-significant-bit-first writer into a growable stream. A byte is emitted
// lazily, when the next bit arrives or on a flush, so that the bytes-emitted
// count measures whole packets.
class JxrBitWriter {
public:
    void reset() { current_ = 0; bitsUsed_ = 0; bytesEmitted_ = 0; }
    void putBit(uint32_t bit)
    {
        if (bitsUsed_ == 8)
            emitByte();
        if (bit)
            current_ |= static_cast<uint8_t>(0x80 >> bitsUsed_);
        bitsUsed_++;
    }
    // Bits n - 1 down to 0 of value; n is at most 32.
    void putBits(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; i--)
            putBit((value >> i) & 1);
    }
    void putByte(uint8_t value);
    void putUInt16(uint32_t value) { putByte(static_cast<uint8_t>(value >> 8)); putByte(static_cast<uint8_t>(value)); }
    void putUInt32(uint32_t value) { putUInt16(value >> 16); putUInt16(value & 0xFFFF); }
    void putVariableLengthWord(uint64_t value);
    // Pads the current byte with zero bits and emits it.
    void flushByte()
    {
        if (bitsUsed_ > 0) {
            bitsUsed_ = 8;
            emitByte();
        }
    }
    void restartByteCount()
    {
        if (bitsUsed_ == 8)
            emitByte();
        bytesEmitted_ = 0;
    }
    uint64_t bytesEmitted() const { return bytesEmitted_; }
    // Appends every emitted byte of another writer (which must be flushed).
    void appendBytes(const JxrBitWriter& other);

    JxrMemoryStream& stream() { return stream_; }
    const JxrMemoryStream& stream() const { return stream_; }
    bool failed() const { return stream_.allocationFailed(); }

private:
    void emitByte()
    {
        stream_.writeByte(current_);
        current_ = 0;
        bitsUsed_ = 0;
        bytesEmitted_++;
    }

    JxrMemoryStream stream_;
    uint8_t current_ = 0;
    int bitsUsed_ = 0;
    uint64_t bytesEmitted_ = 0;
};

} // namespace tuvo
