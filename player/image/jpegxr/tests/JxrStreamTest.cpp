/*
 * Checks the memory stream's position limits, then the bit writer and reader that work over bytes
 * in memory. Variable-length words make a round trip: the writer's bytes are compared with a fixed
 * encoding, then read back. The reader is also run past its end and repositioned from a marked
 * base.
 */
#include "player/image/jpegxr/JxrBitReader.h"
#include "player/image/jpegxr/JxrBitWriter.h"
#include "player/image/jpegxr/JxrMemoryStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace tuvo {
namespace {

TEST(JxrMemoryStream, SeekExtendsGrowableStreamAndClampsReadOnly)
{
    JxrMemoryStream growable;
    uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(growable.write(bytes, 10), 10);
    // Position 10 is one past the last byte, so the seek itself appends a zero byte.
    EXPECT_EQ(growable.seek(10, 0), 10);
    EXPECT_EQ(growable.length(), 11);
    EXPECT_EQ(growable.data()[10], 0);

    JxrMemoryStream readOnly(bytes, 10);
    EXPECT_EQ(readOnly.seek(12, 0), 9);
    EXPECT_EQ(readOnly.write(bytes, 1), 0);
    readOnly.seek(1, 0);
    // Relative to position 1, -3 would give -2, which is held at 0.
    EXPECT_EQ(readOnly.seek(-3, 1), 0);
    uint8_t out[4];
    readOnly.seek(8, 0);
    EXPECT_EQ(readOnly.read(out, 4), 2);
}

TEST(JxrBitWriter, BitsBytesAndVariableLengthWords)
{
    struct Case {
        uint64_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {0xFE}},
        {0x1234, {0x12, 0x34}},
        {0xFB00, {0xFB, 0x00, 0x00, 0xFB, 0x00}},
        {0x100000000ull, {0xFC, 0, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        JxrBitWriter w;
        w.putVariableLengthWord(c.value);
        w.flushByte();
        ASSERT_EQ(w.stream().length(), static_cast<int32_t>(c.bytes.size())) << c.value;
        EXPECT_EQ(std::vector<uint8_t>(w.stream().data(), w.stream().data() + c.bytes.size()), c.bytes);
        JxrBitReader r(w.stream().data(), w.stream().length());
        EXPECT_EQ(static_cast<uint64_t>(r.readVariableLengthWord()), c.value);
    }
    JxrBitWriter w;
    w.putBits(5, 3);
    // Zero bits fill the unfinished byte: 101 becomes 1010 0000.
    w.flushByte();
    ASSERT_EQ(w.stream().length(), 1);
    EXPECT_EQ(w.stream().data()[0], 0xA0);
}

TEST(JxrBitReader, PastTheEndReadsOnesAndIsNoticed)
{
    uint8_t bytes[2] = {0x12, 0x34};
    JxrBitReader r(bytes, 2);
    EXPECT_EQ(r.readBits(16), 0x1234u);
    EXPECT_FALSE(r.overran());
    EXPECT_EQ(r.readBits(8), 0xFFu);
    EXPECT_TRUE(r.overran());

    uint8_t three[3] = {0xAB, 0xCD, 0xEF};
    JxrBitReader s(three, 3);
    s.readBits(3);
    // Three bits into byte 0, the base rounds up to byte 1.
    EXPECT_EQ(s.markBase(), 1);
    EXPECT_EQ(s.readBits(8), 0xCDu);
    JxrBitReader t(three, 3);
    t.readBits(8);
    EXPECT_EQ(t.markBase(), 1);
    // Offsets count from the base: 1 + 1 reaches byte 2, while 1 + 5 exceeds the three bytes.
    EXPECT_TRUE(t.seekFromBase(1));
    EXPECT_EQ(t.readBits(8), 0xEFu);
    EXPECT_FALSE(t.seekFromBase(5));
}

} // namespace
} // namespace tuvo
