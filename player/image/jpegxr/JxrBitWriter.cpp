/*
 * Moves pending bits through the stage into the stream, and builds the prefixed word form and the
 * appending of another writer on that path.
 */
#include "player/image/jpegxr/JxrBitWriter.h"

namespace tuvo {

void JxrBitWriter::spill()
{
    if (staged_ > 0)
        stream_->write(stage_, staged_);
    staged_ = 0;
}

void JxrBitWriter::flushByte()
{
    // With 13 bits pending, three zeros make 16, and the loop then takes out two whole bytes,
    // oldest first.
    if (count_ % 8)
        putBits(0, 8 - count_ % 8);
    while (count_ > 0) {
        if (staged_ == kStageSize)
            spill();
        count_ -= 8;
        stage_[staged_++] = static_cast<uint8_t>(bits_ >> count_);
    }
    spill();
}

void JxrBitWriter::putVariableLengthWord(uint64_t value)
{
    if (value == 0) {
        putByte(0xFE);
    } else if (value <= 0xFAFF) {
        // 0xFAFF is the largest value whose high byte stays at 250 or below, where the reader
        // expects no prefix.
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
    const uint8_t* bytes = other.stream_->data();
    int32_t length = other.stream_->length();
    if (count_ % 8 == 0) {
        // On a byte boundary: hand over the pending bytes, then copy in one go.
        flushByte();
        if (length > 0)
            stream_->write(bytes, length);
        return;
    }
    for (int32_t i = 0; i < length; i++)
        putByte(bytes[i]);
}

} // namespace tuvo
