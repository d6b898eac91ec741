/*
 * Turns four MPEG audio header bytes into the frame's length, sample count, rate and channels,
 * keeping no state and not looking past those bytes. The refusals all come before the first write
 * to info, and they also keep the later table indices in range.
 */
#include "player/codecs/mp3/Mp3FrameHeader.h"

namespace tuvo {

namespace {

// Bit rates in bit/s: MPEG-1 Layers I, II, III, then the lower sampling
// frequencies' rows for Layer I and for Layers II and III.
constexpr int32_t kBitRates[5][15] = {
    {0, 32000, 64000, 96000, 128000, 160000, 192000, 224000, 256000, 288000, 320000, 352000, 384000, 416000,
     448000},
    {0, 32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000, 384000},
    {0, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000},
    {0, 32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000, 160000, 176000, 192000, 224000, 256000},
    {0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000, 160000},
};

constexpr int32_t kMpeg1SampleRates[3] = {44100, 48000, 32000};

// Rows are the version, columns layer - 1; only Layer III halves its samples below MPEG-1.
constexpr int32_t kSamplesPerFrame[3][3] = {{384, 1152, 1152}, {384, 1152, 576}, {384, 1152, 576}};

}  // namespace

int parseMp3FrameHeader(const uint8_t* bytes, Mp3FrameInfo& info)
{
    int b0 = bytes[0], b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
    if (b0 != 0xFF || b1 < 0xE0) {
        return 0;
    }
    int layerBits = (b1 >> 1) & 3;
    int versionBits = (b1 >> 3) & 3;
    if (versionBits == 1 || layerBits == 0) {
        return 0;
    }
    // The high four bits are the bit-rate index, so comparing the whole byte refuses indices 0 and
    // 15.
    if (b2 < 0x10 || b2 >= 0xF0) {
        return 0;
    }
    int rateIndex = (b2 >> 2) & 3;
    if (rateIndex == 3) {
        return 0;
    }
    // Version bits 3, 2 and 0 become 0, 1 and 2, which double as the sample-rate shift: 44100,
    // 22050, 11025.
    int version = (b1 & 0x08) ? 0 : (b1 & 0x10) ? 1 : 2;
    int layer = 4 - layerBits;
    int row = version == 0 ? layer - 1 : (layer == 1 ? 3 : 4);
    int64_t bitRate = kBitRates[row][b2 >> 4];
    int32_t sampleRate = kMpeg1SampleRates[rateIndex] >> version;
    int padding = (b2 >> 1) & 1;
    int64_t bits;
    if (layer == 1) {
        bits = ((12 * bitRate) / sampleRate + padding) * 32;
    } else if (layer == 2) {
        bits = (144 * bitRate / sampleRate + padding) * 8;
    } else {
        int k = version == 0 ? 144 : 72;
        // The division truncates before padding is added: 144 x 128000 / 44100 gives 417 bytes, so
        // 3336 bits, or 3344 with padding.
        bits = (k * bitRate / sampleRate + padding) * 8;
    }
    int samples = kSamplesPerFrame[version][layer - 1];
    info.frameBits = static_cast<int32_t>(bits);
    info.samplesPerFrame = samples;
    info.version = version;
    info.sampleRateIndex = rateIndex;
    info.sampleRate = sampleRate;
    info.channels = b3 < 0xC0 ? 2 : 1;
    info.durationMs = static_cast<float>(samples) * 1000.0f / static_cast<float>(sampleRate);
    return 1;
}

}  // namespace tuvo
