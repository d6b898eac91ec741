// A legacy movie (SWF 8 unless given) that plays a video stream from its own frames:
// frame i stores the stream's packet i (VideoFrame) and shows it by moving
// the video to ratio i. The stream definition (character 1, at depth 1)
// and the stage have the given size in pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo::test {

class SwfBytes {
public:
    std::vector<uint8_t> bytes;
    void u8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void u16(uint32_t v) {
        u8(v & 0xff);
        u8(v >> 8 & 0xff);
    }
    void u32(uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    }
    void append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    // The long tag header always: no length limit to mind.
    void tag(uint32_t code, const std::vector<uint8_t>& body) {
        u16(code << 6 | 0x3f);
        u32(uint32_t(body.size()));
        append(body);
    }
    // A rectangle of four 16-bit fields (twips).
    void rect(const int32_t fields[4]) {
        std::vector<bool> bits;
        for (int i = 4; i >= 0; --i)
            bits.push_back(16 >> i & 1);
        for (int f = 0; f < 4; ++f)
            for (int i = 15; i >= 0; --i)
                bits.push_back(uint32_t(fields[f]) >> i & 1);
        while (bits.size() % 8)
            bits.push_back(false);
        for (size_t i = 0; i < bits.size(); i += 8) {
            uint8_t b = 0;
            for (size_t k = 0; k < 8; ++k)
                b = uint8_t(b << 1 | bits[i + k]);
            u8(b);
        }
    }
};

// deblocking: the definition's level (bits 1-3 of its flags); flags: its
// other bits.
inline std::vector<uint8_t> videoMovie(const std::vector<std::vector<uint8_t>>& packets, int32_t width, int32_t height,
                                       uint8_t codec, uint8_t deblocking, uint8_t flags = 0, uint8_t version = 8) {
    SwfBytes body;
    const int32_t stage[4] = {0, width * 20, 0, height * 20};
    body.rect(stage);
    body.u16(10 << 8);  // 10 frames a second
    body.u16(uint32_t(packets.size()));
    body.tag(9, {0xff, 0xff, 0xff});  // white background
    SwfBytes define;
    define.u16(1);
    define.u16(uint32_t(packets.size()));
    define.u16(uint32_t(width));
    define.u16(uint32_t(height));
    define.u8(uint32_t(deblocking) << 1 | flags);
    define.u8(codec);
    body.tag(60, define.bytes);
    for (size_t i = 0; i < packets.size(); ++i) {
        SwfBytes frame;
        frame.u16(1);
        frame.u16(uint32_t(i));
        frame.append(packets[i]);
        body.tag(61, frame.bytes);
        SwfBytes place;
        if (i == 0) {
            place.u8(0x02 | 0x10);  // a character, with a ratio
            place.u16(1);
            place.u16(1);
        } else {
            place.u8(0x01 | 0x10);  // a move, with a ratio
            place.u16(1);
        }
        place.u16(uint32_t(i));
        body.tag(26, place.bytes);
        body.tag(1, {});
    }
    body.u16(0);
    SwfBytes file;
    for (char c : std::string("FWS"))
        file.u8(uint8_t(c));
    file.u8(version);
    file.u32(uint32_t(8 + body.bytes.size()));
    file.append(body.bytes);
    return file.bytes;
}

}  // namespace tuvo::test
