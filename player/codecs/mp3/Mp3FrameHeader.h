#pragma once

#include <cstdint>

namespace tuvo {

// What a caller needs to walk MPEG audio data frame by frame without decoding.
struct Mp3FrameInfo {
    int32_t frameBits = 0;         // whole bytes times 8
    int32_t samplesPerFrame = 0;   // per channel: 384, 1152 or 576
    int32_t version = 0;           // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    int32_t sampleRateIndex = 0;   // 0..2
    int32_t sampleRate = 0;        // Hz
    int32_t channels = 0;          // 1 or 2
    float durationMs = 0;
};

// Reads the four header bytes at `bytes`. Returns 1 and fills `info` for a
// usable header; 0 for anything else (bad sync, reserved version or layer,
// free format, bit-rate index 15, sample-rate index 3), leaving `info` unread.
int parseMp3FrameHeader(const uint8_t* bytes, Mp3FrameInfo& info);

}  // namespace tuvo
