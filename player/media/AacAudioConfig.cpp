/*
 * Unpacks an AAC configuration, a run of bit fields, into object type, rate, channels and frame
 * length. All fields come from one BitReader, so the reads must stay in stream order. The helpers
 * return false when bits run out or a rate is refused, and the caller's struct is assigned only
 * after the required fields were read. For example, 0x12 0x10 gives type 2, rate index 4 (44100
 * Hz), 2 channels and 1024 samples.
 */
#include "player/media/AacAudioConfig.h"

namespace tuvo {

namespace {

class BitReader {
public:
    BitReader(const uint8_t* data, int32_t length) : data_(data), bits_(int64_t(length) * 8) {}
    bool read(int32_t count, uint32_t* out) {
        // Tested before a bit is taken, so a failed read leaves the position and *out as they
        // were.
        if (at_ + count > bits_)
            return false;
        uint32_t v = 0;
        // Highest bit first: at_ 5 is bit 2 of byte 0.
        for (int32_t i = 0; i < count; ++i, ++at_)
            v = (v << 1) | ((data_[at_ >> 3] >> (7 - (at_ & 7))) & 1);
        *out = v;
        return true;
    }

private:
    const uint8_t* data_;
    int64_t bits_;
    int64_t at_ = 0;
};

constexpr uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};

bool readObjectType(BitReader& bits, uint32_t* type) {
    if (!bits.read(5, type))
        return false;
    uint32_t more = 0;
    // 31 is an escape: six more bits, 0 to 63, give types 32 to 95.
    if (*type == 31) {
        if (!bits.read(6, &more))
            return false;
        *type = 32 + more;
    }
    return true;
}

bool readRate(BitReader& bits, uint32_t* rate) {
    uint32_t index = 0;
    if (!bits.read(4, &index))
        return false;
    // Index 15 means the rate follows in 24 bits; 13 and 14 have no table entry and are refused.
    if (index == 15)
        return bits.read(24, rate) && *rate != 0;
    if (index >= 13)
        return false;
    *rate = kRates[index];
    return true;
}

// The object types whose specific config is the general audio one (its
// first bit is the 960-sample frame flag).
bool isGeneralAudio(uint32_t type) {
    return type == 1 || type == 2 || type == 3 || type == 4 || type == 6 || type == 7 || type == 17 ||
           (type >= 19 && type <= 23);
}

}  // namespace

bool parseAacAudioConfig(const uint8_t* data, int32_t length, AacAudioConfig* out) {
    if (!data || length < 2)
        return false;
    BitReader bits(data, length);
    uint32_t type = 0, rate = 0, channels = 0;
    if (!readObjectType(bits, &type) || !readRate(bits, &rate) || !bits.read(4, &channels))
        return false;
    AacAudioConfig c;
    c.objectType = int32_t(type);
    c.sampleRate = rate;
    c.channels = int32_t(channels);
    if (type == 5 || type == 29) {
        // Explicit SBR: the output rate, then the core's object type (the
        // rate read first is the core's).
        uint32_t extension = 0, core = 0;
        if (!readRate(bits, &extension) || !readObjectType(bits, &core))
            return false;
        // c.objectType keeps the 5 or 29; only the frame length test uses the core's type.
        type = core;
    }
    uint32_t shortFrames = 0;
    if (isGeneralAudio(type) && bits.read(1, &shortFrames) && shortFrames)
        c.frameLength = 960;
    *out = c;
    return true;
}

}  // namespace tuvo
