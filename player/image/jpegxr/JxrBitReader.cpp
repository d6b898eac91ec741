/*
 * Supplies the bit-by-bit read used when fewer than eight bytes remain, and decodes the
 * variable-length word on top of readBits.
 */
#include "player/image/jpegxr/JxrBitReader.h"

namespace tuvo {

uint32_t JxrBitReader::readBitsSlow(int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; i++) {
        int64_t byte = bitPosition_ >> 3;
        uint32_t bit = 1;
        if (byte < length_)
            bit = (data_[byte] >> (7 - (bitPosition_ & 7))) & 1;
        value = (value << 1) | bit;
        bitPosition_++;
    }
    return value;
}

int64_t JxrBitReader::readVariableLengthWord()
{
    uint32_t first = readBits(8);
    if (first <= 250)
        return static_cast<int64_t>((first << 8) | readBits(8));
    if (first == 251)
        return static_cast<int64_t>(readUInt32());
    if (first == 252) {
        uint64_t high = readUInt32();
        uint64_t low = readUInt32();
        return static_cast<int64_t>((high << 32) | low);
    }
    // First bytes 253 to 255 give 0 and take nothing further, so a read past the end, which sees
    // 0xFF, gives 0 too.
    return 0;
}

} // namespace tuvo
