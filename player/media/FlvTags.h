// The FLV file format as the progressive stream reads it: the file header
// (signature "FLV", version, flags, header size) and the 11-byte header of
// each tag (type, 24-bit data size, 24-bit timestamp with an extension
// byte, 24-bit stream id), followed by the data and a 4-byte previous-tag
// size.
#pragma once

#include <cstdint>

namespace tuvo {

class MediaDataSource;

struct FlvTagHeader {
    static constexpr int32_t kBytes = 11;
    uint8_t bytes[kBytes] = {};
    uint8_t type() const { return bytes[0] & 0x1f; }
    uint32_t dataSize() const { return uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]; }
    uint32_t timestamp() const {
        return uint32_t(bytes[7]) << 24 | uint32_t(bytes[4]) << 16 | uint32_t(bytes[5]) << 8 | bytes[6];
    }
};

// FLV audio and video tag details.
constexpr uint8_t kFlvSoundAac = 10;
constexpr uint8_t kFlvVideoAvc = 7;
constexpr uint8_t kFlvKeyFrame = 1;
constexpr uint8_t kFlvAvcSequenceHeader = 0;
constexpr uint8_t kFlvAvcEndOfSequence = 2;

// The decoder configuration a tag carries (its first payload bytes):
// 9 an AAC sequence header, 6 an AVC sequence header, 0 none.
uint16_t flvConfigurationKind(uint8_t type, const uint8_t* payload, uint32_t length);

// Reads a tag header at the source's position; false when 11 bytes are
// not there.
bool readFlvTagHeader(MediaDataSource* source, FlvTagHeader* header);
// Reads the file header from the source's position and moves to the first
// tag (past the header size and the first previous-tag size); false when
// the bytes are not there (yet) or the signature is not "FLV".
bool skipFlvFileHeader(MediaDataSource* source);

}  // namespace tuvo
