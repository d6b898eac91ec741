// The WebSocket frame codec: frames written by the encoder (both length
// forms, masked and not) read back whole whatever way the bytes are cut,
// the header lengths against python's struct packing, and a frame that
// announces more than a message may hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/net/socket/WebSocketFrames.h"
#include "player/net/tests/NetScriptTestHost.h"

namespace tuvo {
namespace {

std::string hexOf(const std::vector<uint8_t>& bytes, size_t count) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count && i < bytes.size(); ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

TEST(WebSocketFrames, HeadersAsPythonPacksThem) {
    // RFC 6455's base framing for 125, 126, 65535 and 65536 payload bytes:
    // FIN and opcode, then the length in its form.
    testing::Lines python = testing::runPython(
        "import struct\n"
        "for n in (125, 126, 65535, 65536):\n"
        "    if n < 126: h = struct.pack(\">BB\", 0x82, n)\n"
        "    elif n < 65536: h = struct.pack(\">BBH\", 0x82, 126, n)\n"
        "    else: h = struct.pack(\">BBQ\", 0x82, 127, n)\n"
        "    print(h.hex())\n",
        "");
    ASSERT_EQ(python.size(), 4u);
    size_t sizes[] = {125, 126, 65535, 65536};
    for (size_t i = 0; i < 4; ++i) {
        std::vector<uint8_t> payload(sizes[i], 7);
        std::vector<uint8_t> frame = encodeWebSocketFrame(kWebSocketBinary, payload.data(), payload.size(), nullptr);
        EXPECT_EQ(hexOf(frame, python[i].size() / 2), python[i]) << sizes[i];
        EXPECT_EQ(frame.size(), python[i].size() / 2 + sizes[i]);
    }
}

TEST(WebSocketFrames, ReadBackWholeAtEveryCut) {
    const uint8_t key[4] = {0x37, 0xfa, 0x21, 0x3d};
    std::string text = "Hello";
    std::vector<uint8_t> big(300, 0x5a);
    std::vector<uint8_t> stream;
    for (const std::vector<uint8_t>& f :
         {encodeWebSocketFrame(kWebSocketText, reinterpret_cast<const uint8_t*>(text.data()), text.size(), key),
          encodeWebSocketFrame(kWebSocketPing, nullptr, 0, nullptr),
          encodeWebSocketFrame(kWebSocketBinary, big.data(), big.size(), key)})
        stream.insert(stream.end(), f.begin(), f.end());
    // RFC 6455's own example of a masked "Hello".
    EXPECT_EQ(hexOf(stream, 11), "818537fa213d7f9f4d5158");
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        WebSocketFrameReader reader;
        std::vector<WebSocketFrame> frames;
        auto drain = [&] {
            WebSocketFrame f;
            while (reader.next(f) == WebSocketFrameReader::Step::Frame)
                frames.push_back(f);
        };
        reader.append(stream.data(), cut);
        drain();
        reader.append(stream.data() + cut, stream.size() - cut);
        drain();
        ASSERT_EQ(frames.size(), 3u) << cut;
        EXPECT_EQ(std::string(frames[0].payload.begin(), frames[0].payload.end()), text) << cut;
        EXPECT_TRUE(frames[0].fin);
        EXPECT_EQ(frames[1].opcode, kWebSocketPing);
        EXPECT_TRUE(frames[1].payload.empty());
        EXPECT_EQ(frames[2].payload, big) << cut;
        EXPECT_EQ(reader.buffered(), 0u);
    }
}

TEST(WebSocketFrames, AFrameLargerThanAMessageMayHoldIsRefused) {
    WebSocketFrameReader reader;
    // 127: a 64-bit length, here one byte over the cap, nothing of the
    // payload needed to refuse it.
    uint64_t n = kWebSocketMaxMessageBytes + 1;
    std::vector<uint8_t> header = {0x82, 127};
    for (int shift = 56; shift >= 0; shift -= 8)
        header.push_back(uint8_t(n >> shift));
    reader.append(header.data(), header.size());
    WebSocketFrame f;
    EXPECT_EQ(reader.next(f), WebSocketFrameReader::Step::TooLarge);
    WebSocketFrameReader huge;
    const uint8_t beyond4G[] = {0x81, 127, 0, 0, 0, 1, 0, 0, 0, 0};
    huge.append(beyond4G, sizeof beyond4G);
    EXPECT_EQ(huge.next(f), WebSocketFrameReader::Step::TooLarge);
}

}  // namespace
}  // namespace tuvo
