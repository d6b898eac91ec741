// The debugger's byte buffer and payload reader: little-endian numbers,
// NUL-terminated strings, framing, the growth rule, and reads past the end
// that yield zeros and mark the error.
#include <gtest/gtest.h>

#include <string>

#include "player/debugger/DebugMessageBuffer.h"

namespace tuvo {
namespace {

std::string hexOfBuffer(const DebugMessageBuffer& b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < b.length(); ++i) {
        s += digits[b.data()[i] >> 4];
        s += digits[b.data()[i] & 15];
    }
    return s;
}

TEST(DebugMessageBuffer, LittleEndianFieldsStringsAndFrames) {
    DebugMessageBuffer payload;
    payload.putU16(0x0102);
    payload.putU32(0x03040506);
    payload.putU64(0x0708090A0B0C0D0Eull);
    payload.putCString("ab");
    payload.putCString(nullptr);
    payload.putDouble(1.0);
    EXPECT_EQ(hexOfBuffer(payload), "0201" "06050403" "0e0d0c0b0a090807" "616200" "00" "00000000" "0000f03f");
    DebugMessageBuffer message;
    message.putMessage(12, payload);
    EXPECT_EQ(hexOfBuffer(message).substr(0, 16), "1a0000000c000000");
    message.consumeFront(8);
    EXPECT_EQ(hexOfBuffer(message), hexOfBuffer(payload));
}

TEST(DebugMessageReader, ReadsPastTheEndGiveZerosAndTheError) {
    const uint8_t bytes[] = {0x19, 0, 0, 0, 'x', 0, 0x02};
    DebugMessageReader in(bytes, sizeof bytes);
    EXPECT_EQ(in.u32(), 25u);
    EXPECT_STREQ(in.cString(), "x");
    EXPECT_FALSE(in.error());
    EXPECT_EQ(in.u32(), 0u);  // one byte left: too short
    EXPECT_TRUE(in.error());
    EXPECT_EQ(in.u8(), 0u);

    const uint8_t unterminated[] = {'a', 'b'};
    DebugMessageReader s(unterminated, 2);
    EXPECT_STREQ(s.cString(), "ab");
    EXPECT_TRUE(s.error());
}

}  // namespace
}  // namespace tuvo
