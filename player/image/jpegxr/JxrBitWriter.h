#pragma once

#include "player/image/jpegxr/JxrMemoryStream.h"

#include <cstdint>

namespace tuvo {

// Most-significant-bit-first writer into a growable stream: its own, or one
// it is given, which it appends to from that stream's position. Bits gather
// in a 64-bit accumulator and leave it as whole bytes through a small staging
// buffer, which goes to the stream in one copy when it fills and at every
// flushByte; stream() holds the bytes up to the last flushByte.
class JxrBitWriter {
public:
    JxrBitWriter() = default;
    explicit JxrBitWriter(JxrMemoryStream& target) : stream_(&target) { byteBase_ = byteCount(); }
    JxrBitWriter(const JxrBitWriter&) = delete;
    JxrBitWriter& operator=(const JxrBitWriter&) = delete;

    void reset() { bits_ = 0; count_ = 0; staged_ = 0; byteBase_ = byteCount(); }
    void putBit(uint32_t bit) { putBits(bit & 1, 1); }
    // Bits n - 1 down to 0 of value; n is 0 to 32.
    void putBits(uint32_t value, int n)
    {
        uint64_t mask = (uint64_t{1} << n) - 1;
        bits_ = (bits_ << n) | (value & mask);
        count_ += n;
        if (count_ >= 32)
            drain32();
    }
    void putByte(uint8_t value) { putBits(value, 8); }
    void putUInt16(uint32_t value) { putBits(value & 0xFFFF, 16); }
    void putUInt32(uint32_t value) { putBits(value, 32); }
    void putVariableLengthWord(uint64_t value);
    // Pads the current byte with zero bits and hands every byte to the stream.
    void flushByte();
    // Counting of bytesEmitted starts again from the next whole byte.
    void restartByteCount() { byteBase_ = byteCount(); }
    // Whole bytes written since the last restart (a partly filled byte does
    // not count until it is complete).
    uint64_t bytesEmitted() const { return byteCount() - byteBase_; }
    // Appends every byte of another writer (which must be flushed).
    void appendBytes(const JxrBitWriter& other);

    JxrMemoryStream& stream() { return *stream_; }
    const JxrMemoryStream& stream() const { return *stream_; }
    bool failed() const { return stream_->allocationFailed(); }

private:
    static constexpr int kStageSize = 4096;

    uint64_t byteCount() const
    {
        return static_cast<uint64_t>(stream_->position()) + static_cast<uint64_t>(staged_) + static_cast<uint64_t>(count_ / 8);
    }
    // Moves the top 32 of the pending bits (count_ is 32 to 63) to the stage.
    void drain32()
    {
        if (staged_ > kStageSize - 4)
            spill();
        uint32_t word = static_cast<uint32_t>(bits_ >> (count_ - 32));
        stage_[staged_] = static_cast<uint8_t>(word >> 24);
        stage_[staged_ + 1] = static_cast<uint8_t>(word >> 16);
        stage_[staged_ + 2] = static_cast<uint8_t>(word >> 8);
        stage_[staged_ + 3] = static_cast<uint8_t>(word);
        staged_ += 4;
        count_ -= 32;
    }
    void spill();

    JxrMemoryStream own_;
    JxrMemoryStream* stream_ = &own_;
    uint64_t bits_ = 0; // the low count_ bits are pending, oldest highest
    int count_ = 0;
    int staged_ = 0;
    uint64_t byteBase_ = 0;
    uint8_t stage_[kStageSize];
};

} // namespace tuvo
