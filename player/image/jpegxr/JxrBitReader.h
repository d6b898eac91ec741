#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tuvo {

// Most-significant-bit-first reader over the bytes of one codestream. Past the
// end every bit reads as 1 (as if the data went on with 0xFF bytes); such reads
// are counted so that a caller can tell a truncated packet from a complete one.
class JxrBitReader {
public:
    JxrBitReader() = default;
    JxrBitReader(const uint8_t* data, int32_t length) : data_(data), length_(length) {}

    uint32_t readBits(int n)
    {
        if (n == 0)
            return 0;
        int64_t byte = bitPosition_ >> 3;
        if (byte + 8 <= length_) {
            uint64_t word;
            std::memcpy(&word, data_ + byte, 8);
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            word <<= (bitPosition_ & 7);
            bitPosition_ += n;
            return static_cast<uint32_t>(word >> (64 - n));
        }
        return readBitsSlow(n);
    }
    bool readBit() { return readBits(1) != 0; }
    // The next bits MSB-aligned in `window`, `available` of them valid (at
    // least 57); false near the end of the data, where readBits must serve.
    bool peekWindow(uint64_t& window, int& available) const
    {
        int64_t byte = bitPosition_ >> 3;
        if (byte + 8 > length_)
            return false;
        std::memcpy(&window, data_ + byte, 8);
        if constexpr (std::endian::native == std::endian::little)
            window = __builtin_bswap64(window);
        int offset = static_cast<int>(bitPosition_ & 7);
        window <<= offset;
        available = 64 - offset;
        return true;
    }
    // The next n bits without consuming them.
    uint32_t peekBits(int n)
    {
        int64_t saved = bitPosition_;
        uint32_t value = readBits(n);
        bitPosition_ = saved;
        return value;
    }
    void skipBits(int n) { bitPosition_ += n; }
    uint32_t readUInt32() { uint32_t high = readBits(16); return (high << 16) | readBits(16); }
    // The variable-length word of the index table and of SUBSEQUENT_BYTES.
    int64_t readVariableLengthWord();

    // Drops the unread rest of a partly read byte.
    void alignToByte() { bitPosition_ = (bitPosition_ + 7) & ~int64_t(7); }
    // The next whole byte becomes the origin of index-table offsets.
    int64_t markBase()
    {
        alignToByte();
        base_ = bitPosition_ >> 3;
        return base_;
    }
    // Seeks to base + offset; false when that lies outside the data.
    bool seekFromBase(int64_t offset)
    {
        int64_t target = base_ + offset;
        if (offset < 0 || target > length_)
            return false;
        bitPosition_ = target << 3;
        return true;
    }
    bool seekToByte(int64_t byte)
    {
        if (byte < 0 || byte > length_)
            return false;
        bitPosition_ = byte << 3;
        return true;
    }
    void skipBytes(int64_t n) { bitPosition_ += n << 3; }

    int64_t bytePosition() const { return bitPosition_ >> 3; }
    int64_t bitPosition() const { return bitPosition_; }
    int64_t base() const { return base_; }
    int32_t length() const { return length_; }
    // True once a bit beyond the end of the data has been consumed.
    bool overran() const { return bitPosition_ > static_cast<int64_t>(length_) * 8; }

private:
    uint32_t readBitsSlow(int n);

    const uint8_t* data_ = nullptr;
    int32_t length_ = 0;
    int64_t bitPosition_ = 0;
    int64_t base_ = 0;
};

} // namespace tuvo
