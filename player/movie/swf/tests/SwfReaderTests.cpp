#include "player/movie/swf/SwfReader.h"
#include "player/movie/swf/tests/MovieTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace tuvo {
namespace {

// A reader over bytes the test keeps alive.
struct ByteReader {
    std::vector<uint8_t> bytes;
    SwfReader reader;
    explicit ByteReader(std::vector<uint8_t> b) : bytes(std::move(b)) {
        reader.init(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    }
};

struct HeaderCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t available;  // -1: all of the bytes
    int expected;       // code or -1 / -2
    int32_t bodyLength;
    int32_t endAfter;   // expected end when a code is returned
    int32_t positionAfter;
    bool errorAfter;
};

TEST(SwfReader, RecordHeaders) {
    const HeaderCase cases[] = {
        {"one byte present", {0x40, 0x00, 0x00}, 1, -1, 0, 0, 0, false},
        {"short ShowFrame", {0x40, 0x00}, -1, 1, 0, 2, 2, false},
        {"short body complete", {0x43, 0x02, 1, 2, 3}, -1, 9, 3, 5, 2, false},
        {"short body incomplete", {0x43, 0x02, 1, 2, 3}, 4, -1, 0, 0, 0, false},
        // 0x3F 0x01 is code 4 with length 63: the long form.
        {"long length not yet present", {0x3F, 0x01, 0x03, 0x00}, 4, -1, 0, 0, 0, false},
        {"long form", {0x3F, 0x01, 0x02, 0x00, 0x00, 0x00, 7, 8}, -1, 4, 2, 8, 6, false},
        {"long form incomplete body", {0x3F, 0x01, 0x02, 0x00, 0x00, 0x00, 7, 8}, 7, -1, 0, 0, 0, false},
        {"long length with the top bit", {0x3F, 0x01, 0x00, 0x00, 0x00, 0x80}, -1, -2, 0, 0, 6, false},
        {"bounded block of one byte", {0x40}, 2, 0, 0, 0, 0, true},
        {"long header cut by the block", {0xFF, 0x00, 0x01}, 10, 3, 0, 2, 2, true},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader r(c.bytes);
        int32_t length = -99;
        int32_t available = c.available < 0 ? static_cast<int32_t>(c.bytes.size()) : c.available;
        int code = r.reader.readTagHeader(available, &length);
        EXPECT_EQ(code, c.expected);
        EXPECT_EQ(r.reader.position, c.positionAfter);
        EXPECT_EQ(r.reader.error != 0, c.errorAfter);
        if (code >= 0) {
            EXPECT_EQ(length, c.bodyLength);
            EXPECT_EQ(r.reader.end, c.endAfter);
            EXPECT_EQ(r.reader.tagCode, code);
            EXPECT_EQ(r.reader.tagStart, 0);
        }
    }
}

TEST(SwfReader, HeaderWaitsAndThenReads) {
    ByteReader r({0x43, 0x02, 1, 2, 3});
    EXPECT_EQ(r.reader.readTagHeader(3), -1);
    EXPECT_EQ(r.reader.position, 0);
    int32_t length = 0;
    EXPECT_EQ(r.reader.readTagHeader(5, &length), 9);
    EXPECT_EQ(r.reader.end, 2 + length);
}

TEST(SwfReader, ByteReads) {
    ByteReader r({0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF});
    EXPECT_EQ(r.reader.readU16(), 0x0201u);
    EXPECT_EQ(r.reader.readU32(), 0xFFFE0403u);
    EXPECT_EQ(r.reader.readU8(), 0u);
    EXPECT_TRUE(r.reader.error);
    EXPECT_EQ(r.reader.position, 6);
    // Sticky: later reads fail even where bytes exist.
    r.reader.position = 0;
    EXPECT_EQ(r.reader.readU8(), 0u);

    ByteReader s({0xFE, 0xFF, 0x80});
    EXPECT_EQ(s.reader.readS16(), -2);
    EXPECT_EQ(s.reader.readS8(), -128);
}

TEST(SwfReader, ReadBytesAndSkip) {
    ByteReader r({1, 2, 3, 4});
    uint8_t out[8] = {};
    r.reader.end = 2;
    EXPECT_EQ(r.reader.readBytes(out, 8), 2);
    EXPECT_EQ(out[1], 2);
    // At the end: nothing read, no error.
    EXPECT_EQ(r.reader.readBytes(out, 8), 0);
    EXPECT_FALSE(r.reader.error);
    r.reader.skipBytes(3);
    EXPECT_TRUE(r.reader.error);
    EXPECT_EQ(r.reader.position, 2);
}

TEST(SwfReader, Strings) {
    ByteReader r({'a', 'b', 0, 'c'});
    const char* text = r.reader.readString();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(r.reader.position, 3);
    EXPECT_EQ(r.reader.readString(), nullptr);
    EXPECT_TRUE(r.reader.error);
    EXPECT_EQ(r.reader.position, 4);
}

TEST(SwfReader, Colors) {
    ByteReader rgb({0x12, 0x34, 0x56});
    EXPECT_EQ(rgb.reader.readColor(Alpha::Without), 0xff123456u);
    ByteReader rgba({0x12, 0x34, 0x56, 0x78});
    EXPECT_EQ(rgba.reader.readColor(Alpha::With), 0x78123456u);
    ByteReader shortColor({0x12, 0x34, 0x56});
    EXPECT_EQ(shortColor.reader.readColor(Alpha::With), 0x00123456u);
    EXPECT_TRUE(shortColor.reader.error);
    ByteReader wide({0x12, 0x34, 0x56});
    Color16 c;
    wide.reader.readColor16(c, Alpha::Without);
    EXPECT_EQ(c.red, 0x12);
    EXPECT_EQ(c.green, 0x34);
    EXPECT_EQ(c.blue, 0x56);
    EXPECT_EQ(c.alpha, 255);
}

TEST(SwfReader, Bits) {
    ByteReader r({0xDE, 0xAD, 0xBE, 0xEF, 0x80});
    EXPECT_EQ(r.reader.getBits(0), 0u);
    EXPECT_EQ(r.reader.position, 0);
    EXPECT_EQ(r.reader.getBits(32), 0xDEADBEEFu);
    EXPECT_EQ(r.reader.bitCount, 0);
    EXPECT_EQ(r.reader.getBit(), 1u);
    r.reader.initBits();
    r.reader.position = 0;
    EXPECT_EQ(r.reader.getSignedBits(4), -3);  // 1101
    EXPECT_EQ(r.reader.getBits(8), 0xEAu);
    r.reader.syncBits();
    // 12 bits read: the byte stream goes on after the partly read byte.
    EXPECT_EQ(r.reader.position, 2);
}

struct RectCase {
    std::vector<uint8_t> bytes;
    SRECT expected;
    int32_t consumed;
};

TEST(SwfReader, Rects) {
    const RectCase cases[] = {
        {{0x00}, {0, 0, 0, 0}, 1},
        {{0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, 6},
        // nbits 15: 0, 11000 (550 px), 0, 8000 (400 px); a common stage.
        {{0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}, {0, 11000, 0, 8000}, 9},
        // nbits 3: -1, 1, -4, 3 -> 00011 111 001 100 011
        {{0x1F, 0x31, 0x80}, {-1, 1, -4, 3}, 3},
    };
    for (const RectCase& c : cases) {
        ByteReader r(c.bytes);
        SRECT rect;
        r.reader.readRect(rect);
        EXPECT_EQ(rect, c.expected);
        EXPECT_EQ(r.reader.position, c.consumed);
        EXPECT_FALSE(r.reader.error);
    }
}

struct MatrixCase {
    std::vector<uint8_t> bytes;
    SMATRIX expected;
    int32_t consumed;
};

TEST(SwfReader, Matrices) {
    SMATRIX identity = {0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    SMATRIX translated = identity;
    translated.tx = 200;
    translated.ty = -40;
    // Scale 2.0 and 0.5, rotate b = 1.0, c = -1.0.
    SMATRIX scaled = {0x20000, 0x10000, -0x10000, 0x8000, 0, 0, kMatrixFixed};
    const MatrixCase cases[] = {
        {{0x00}, identity, 1},
        // 0 0 01001 011001000 111011000 0000000: translate (200, -40)
        {{0x12, 0xC8, 0xEC, 0x00}, translated, 4},
        // 1 10011 a d, 1 10011 b c (19-bit fields), 00000
        {{0xCD, 0x00, 0x00, 0x08, 0x00, 0x0C, 0xC8, 0x00, 0x07, 0x00, 0x00, 0x00}, scaled, 12},
    };
    for (const MatrixCase& c : cases) {
        ByteReader r(c.bytes);
        SMATRIX m = {};
        m.mode = 7;
        r.reader.readMatrix(m);
        EXPECT_EQ(test::matrixWords(m), test::matrixWords(c.expected));
        EXPECT_EQ(r.reader.position, c.consumed);
        EXPECT_FALSE(r.reader.error);
    }
}

TEST(SwfReader, ColorTransforms) {
    // 11 0101 (nbits 5) ... with alpha: mult r g b a, add r g b a.
    // Use nbits 10: multipliers 128 128 128 256 offsets 10 -10 0 -255.
    // Build the bits by hand: flags 11, nbits 1010.
    std::vector<int> fields = {128, 128, 128, 256, 10, -10, 0, -255};
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int n = 0;
    auto push = [&](uint32_t v, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            acc = acc << 1 | ((v >> i) & 1);
            if (++n == 8) {
                bytes.push_back(static_cast<uint8_t>(acc));
                acc = 0;
                n = 0;
            }
        }
    };
    push(3, 2);
    push(10, 4);
    for (int f : fields)
        push(static_cast<uint32_t>(f) & 0x3ff, 10);
    if (n)
        push(0, 8 - n);
    ByteReader r(bytes);
    SCXFORM x;
    r.reader.readColorTransform(x, Alpha::With);
    EXPECT_EQ(x.flags, 3);
    EXPECT_EQ(x.redMultiplier, 128);
    EXPECT_EQ(x.alphaMultiplier, 256);
    EXPECT_EQ(x.greenOffset, -10);
    EXPECT_EQ(x.alphaOffset, -255);
    EXPECT_EQ(r.reader.position, static_cast<int32_t>(bytes.size()));

    // Offsets only, without alpha: the alpha pair stays the identity.
    ByteReader offsets({0x8C, 0xF2});  // 10 0011 001 111 001 0
    SCXFORM y;
    y.alphaMultiplier = 99;
    offsets.reader.readColorTransform(y, Alpha::Without);
    EXPECT_EQ(y.flags, 2);
    EXPECT_EQ(y.redMultiplier, 256);
    EXPECT_EQ(y.alphaMultiplier, 256);
    EXPECT_EQ(y.redOffset, 1);
    EXPECT_EQ(y.greenOffset, -1);
    EXPECT_EQ(y.blueOffset, 1);
}

TEST(SwfReader, RecordBoundStopsAtTheRecordEnd) {
    // A PlaceObject-like record whose body claims 2 bytes followed by
    // another record: reading a u32 must fail instead of taking the next
    // record's bytes.
    ByteReader r({0x02, 0x01, 0xAA, 0xBB, 0x40, 0x00, 0x00, 0x00});
    int code = r.reader.readTagHeader(8);
    ASSERT_EQ(code, 4);
    r.reader.enterRecord();
    EXPECT_EQ(r.reader.readU32(), 0u);
    EXPECT_TRUE(r.reader.error);
    r.reader.error = 0;
    EXPECT_EQ(r.reader.readU16(), 0xBBAAu);
    // A bit-packed field at the end reads zero padding, not the next record.
    r.reader.position = 3;
    SMATRIX m;
    r.reader.readMatrixInTag(m);
    EXPECT_TRUE(r.reader.error);
    r.reader.leaveRecord();
    EXPECT_EQ(r.reader.position, 4);
    r.reader.error = 0;
    EXPECT_EQ(r.reader.readTagHeader(8), 1);
}

TEST(SwfReader, InTagChecks) {
    // A MATRIX whose bits run past the record's end.
    ByteReader r({0x12, 0xC8, 0xEC, 0x00});
    r.reader.end = 2;
    SMATRIX m;
    r.reader.readMatrixInTag(m);
    EXPECT_TRUE(r.reader.error);
    // Nothing is read once the flag is set.
    r.reader.position = 0;
    SMATRIX untouched = {};
    untouched.tx = 5;
    r.reader.readMatrixInTag(untouched);
    EXPECT_EQ(untouched.tx, 5);
}

TEST(SwfReader, SoundInfo) {
    // Flags 0x00: only the byte.
    ByteReader plain({0x00, 0x77});
    SoundInfo a;
    plain.reader.readSoundInfo(&a);
    EXPECT_EQ(plain.reader.position, 1);
    EXPECT_EQ(a.syncFlags, 0);
    // SyncStop, in point, loops, envelope of 10 points: 10 consumed, 8 kept.
    std::vector<uint8_t> bytes = {0x2D, 0x10, 0x00, 0x00, 0x00, 0x03, 0x00, 10};
    for (int i = 0; i < 10; ++i) {
        uint8_t point[8] = {static_cast<uint8_t>(i), 0, 0, 0, static_cast<uint8_t>(i * 2), 0, 0x80, 0};
        bytes.insert(bytes.end(), point, point + 8);
    }
    bytes.push_back(0xEE);
    ByteReader r(bytes);
    SoundInfo info;
    r.reader.readSoundInfo(&info);
    EXPECT_FALSE(r.reader.error);
    EXPECT_EQ(r.reader.position, static_cast<int32_t>(bytes.size()) - 1);
    EXPECT_EQ(info.syncFlags, SoundInfo::kSyncStop);
    EXPECT_EQ(info.inPoint, 16u);
    EXPECT_EQ(info.loopCount, 3);
    EXPECT_EQ(info.envelopeCount, 10);
    EXPECT_EQ(info.envelope[7].position, 7u);
    EXPECT_EQ(info.envelope[7].leftLevel, 14);
    EXPECT_EQ(info.envelope[7].rightLevel, 0x80);
    // Skipping without a record lands on the same byte.
    ByteReader skip(bytes);
    skip.reader.readSoundInfo(nullptr);
    EXPECT_EQ(skip.reader.position, r.reader.position);
    // A truncated record sets the flag.
    ByteReader cut({0x01, 0x10});
    SoundInfo c;
    cut.reader.readSoundInfo(&c);
    EXPECT_TRUE(cut.reader.error);
    EXPECT_EQ(c.inPoint, 0u);
}

TEST(SwfReader, EncodedU32) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value;
        int32_t consumed;
        bool error;
    };
    const Case cases[] = {
        {{0x00}, 0, 1, false},
        {{0x7F, 0x55}, 127, 1, false},
        {{0x80, 0x01}, 128, 2, false},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFF, 5, false},
        // The fifth byte always ends the number; bits beyond 32 are lost.
        {{0x80, 0x80, 0x80, 0x80, 0xFF, 0x01}, 0xF0000000, 5, false},
        {{0x80, 0x80}, 0, 0, true},
    };
    for (const Case& c : cases) {
        ByteReader r(c.bytes);
        EXPECT_EQ(r.reader.readEncodedU32(), c.value);
        EXPECT_EQ(r.reader.position, c.consumed);
        EXPECT_EQ(r.reader.error != 0, c.error);
    }
}

TEST(SwfReader, GlyphOffsets) {
    // Two glyphs, 16-bit offsets 4 and 6, in a record of 8 bytes.
    std::vector<uint8_t> bytes = {4, 0, 6, 0, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    {
        ByteReader r(bytes);
        r.reader.end = 8;
        EXPECT_EQ(r.reader.checkGlyphOffsets(2, 0), 1);
        EXPECT_EQ(r.reader.position, 0);
    }
    {
        // The last entry pointing exactly at the record's end is invalid.
        std::vector<uint8_t> b = bytes;
        b[2] = 8;
        ByteReader r(b);
        r.reader.end = 8;
        EXPECT_EQ(r.reader.checkGlyphOffsets(2, 0), 0);
        EXPECT_TRUE(r.reader.error);
    }
    {
        // Wide offsets: one 32-bit entry.
        ByteReader r({4, 0, 0, 0, 0xAA});
        r.reader.end = 5;
        EXPECT_EQ(r.reader.checkGlyphOffsets(1, 0x08), 1);
    }
    {
        // No glyphs: only the position is checked.
        ByteReader r({1, 2});
        r.reader.position = 2;
        r.reader.end = 2;
        EXPECT_EQ(r.reader.checkGlyphOffsets(0, 0), 0);
    }
}

TEST(SwfReader, SharedBlocksAreCounted) {
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
    SwfReader a;
    a.init(bytes.data(), 1, 5);
    {
        SwfReader b;
        b.initShared(a.block, 2, 99);
        EXPECT_EQ(a.block->refCount, 2);
        EXPECT_EQ(b.end, 5);
        EXPECT_EQ(b.readU8(), 3u);
    }
    EXPECT_EQ(a.block->refCount, 1);
    EXPECT_EQ(a.readU8(), 2u);
}

}  // namespace
}  // namespace tuvo
