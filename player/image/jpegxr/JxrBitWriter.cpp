#include "player/image/jpegxr/JxrBitWriter.h"

namespace tuvo {

void JxrBitWriter::putByte(uint8_t value)
{
    if (bitsUsed_ == 8)
        emitByte();
    if (bitsUsed_ == 0) {
        current_ = value;
        bitsUsed_ = 8;
        return;
    }
    putBits(value, 8);
}

void JxrBitWriter::putVariableLengthWord(uint64_t value)
{
    if (value == 0) {
        putByte(0xFE);
    } else if (value <= 0xFAFF) {
        putUInt16(static_cast<uint32_t>(value));
    } else if (value <= 0xFFFFFFFFull) {
        putByte(0xFB);
        putUInt32(static_cast<uint32_t>(value));
    } else {
        putByte(0xFC);
        putUInt32(static_cast<uint32_t>(value >> 32));
        putUInt32(static_cast<uint32_t>(value));
    }
}

void JxrBitWriter::appendBytes(const JxrBitWriter& other)
{
    const uint8_t* bytes = other.stream_.data();
    for (int32_t i = 0; i < other.stream_.length(); i++)
        putByte(bytes[i]);
}

} // namespace tuvo
