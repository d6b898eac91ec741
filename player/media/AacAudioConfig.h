// The AAC AudioSpecificConfig a stream carries (the FLV AAC sequence header,
// the MP4 esds decoder-specific info): what the player needs to place AAC
// frames on its clock without decoding them. Every raw AAC frame holds
// `frameLength` samples at the core `sampleRate` (SBR and PS double the
// output rate and the samples alike, so a frame's duration is the same).
#pragma once

#include <cstdint>

namespace tuvo {

struct AacAudioConfig {
    int32_t objectType = 0;   // 2 LC, 5 SBR, 29 PS, ...
    uint32_t sampleRate = 0;  // Hz, the core rate
    int32_t channels = 0;     // the channel configuration (0: given in-band)
    int32_t frameLength = 1024;
};

// False when the bytes are no configuration (too short, a reserved rate
// index, a zero rate).
bool parseAacAudioConfig(const uint8_t* data, int32_t length, AacAudioConfig* out);

}  // namespace tuvo
