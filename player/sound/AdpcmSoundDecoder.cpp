/*
 * Expands SWF ADPCM into 16-bit frames. decompress() reads the 2-bit code size once, then either
 * decodes into the caller's memory or, given no destination, skips. Both ways share the bit
 * position, the frame counter and the per-channel predictor and step index, so calls continue
 * where the last one ended. decodeFrames() sets exhausted_ when the data runs short, and status()
 * turns that into waiting or ended.
 */
#include "player/sound/AdpcmSoundDecoder.h"

#include <algorithm>

namespace tuvo {

namespace {

const int32_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

const int32_t kIndex2[2] = {-1, 2};
const int32_t kIndex3[4] = {-1, -1, 2, 4};
const int32_t kIndex4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
const int32_t kIndex5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
// Indexed by code size less 2. Each table is indexed by the code without its sign bit, so it has
// half as many entries as there are codes.
const int32_t* const kIndexTables[4] = {kIndex2, kIndex3, kIndex4, kIndex5};

// Bits of one block per channel: the header, then a code for each of the
// block's other frames.
int64_t blockBits(int32_t bitsPerCode) { return 22 + int64_t(AdpcmSoundDecoder::kBlockFrames - 1) * bitsPerCode; }

}  // namespace

SoundFrameLayout AdpcmSoundDecoder::layout() const {
    uint32_t format = sound_ ? sound_->format : 0;
    return {soundRate(format), soundIsStereo(format) ? 2 : 1, true};
}

// A code size of 0 makes the next decompress() read it again from the first two bits of the data.
void AdpcmSoundDecoder::resetCodec(const CoreSound* sound, uint32_t) {
    stereo_ = soundIsStereo(sound->format);
    sixteenBit_ = soundIs16Bit(sound->format);
    bitsPerCode_ = 0;
    predictor_[0] = predictor_[1] = 0;
    index_[0] = index_[1] = 0;
    bitPosition_ = 0;
    counter_ = 0;
    exhausted_ = false;
}

// Worked out from the sound at each call, so data appended later is seen. The 64-bit product keeps
// large lengths from overflowing.
int64_t AdpcmSoundDecoder::bitsLeft() const {
    int64_t total = sound_ && sound_->data ? int64_t(sound_->dataLength) * 8 : 0;
    return std::max<int64_t>(0, total - bitPosition_);
}

// Takes all n bits or none: on failure neither the position nor the value changes, so the same
// read can be tried again once more data is there.
bool AdpcmSoundDecoder::readBits(int32_t n, uint32_t& value) {
    if (bitsLeft() < n)
        return false;
    const uint8_t* d = sound_->data;
    uint32_t v = 0;
    for (int32_t i = 0; i < n; ++i) {
        int64_t bit = bitPosition_ + i;
        v = (v << 1) | ((d[bit >> 3] >> (7 - (bit & 7))) & 1);
    }
    bitPosition_ += n;
    value = v;
    return true;
}

// Needs bitsPerCode_ in 2 to 5, since the shifts and the table choice subtract 2 from it. A null
// out still advances all the state.
int32_t AdpcmSoundDecoder::decodeFrames(int16_t* out, int32_t frames) {
    int32_t channels = stereo_ ? 2 : 1;
    int32_t n = bitsPerCode_;
    uint32_t sign = 1u << (n - 1);
    uint32_t top = 1u << (n - 2);
    const int32_t* indexTable = kIndexTables[n - 2];
    int32_t done = 0;
    for (; done < frames; ++done) {
        bool header = counter_ % kBlockFrames == 0;
        // The whole frame must be there for every channel before any of it is read, otherwise left
        // could advance without right. A stereo header needs 44 bits, a stereo 4-bit frame 8.
        int64_t need = (header ? 22 : n) * int64_t(channels);
        if (bitsLeft() < need) {
            exhausted_ = true;
            break;
        }
        for (int32_t c = 0; c < channels; ++c) {
            uint32_t v = 0;
            if (header) {
                readBits(16, v);
                predictor_[c] = int16_t(v);
                readBits(6, v);
                index_[c] = std::min<int32_t>(int32_t(v), 88);
            } else {
                readBits(n, v);
                int32_t step = kStepTable[index_[c]];
                int32_t difference = 0;
                // Each magnitude bit adds the step halved once more than for the bit above it, and
                // the last half is added regardless. For 4-bit code 5 at index 0 the step is 7: 7
                // + 1 + 0 = 8, the predictor rises by 8 and the index by 4.
                for (uint32_t k = top; k; k >>= 1) {
                    if (v & k)
                        difference += step;
                    step >>= 1;
                }
                difference += step;
                int32_t p = (v & sign) ? predictor_[c] - difference : predictor_[c] + difference;
                predictor_[c] = std::clamp(p, -32768, 32767);
                index_[c] = std::clamp(index_[c] + indexTable[v & ~sign], 0, 88);
            }
            if (out)
                out[done * channels + c] = int16_t(predictor_[c]);
        }
        ++counter_;
    }
    return done;
}

int32_t AdpcmSoundDecoder::decompress(void* destination, int32_t frames) {
    if (!sound_ || !sixteenBit_ || frames <= 0)
        return 0;
    // Cleared for each call, as data may have arrived since the last one ran short.
    exhausted_ = false;
    if (bitsPerCode_ == 0) {
        uint32_t v = 0;
        if (!readBits(2, v)) {
            exhausted_ = true;
            return 0;
        }
        bitsPerCode_ = int32_t(v) + 2;
    }
    if (destination)
        return decodeFrames(static_cast<int16_t*>(destination), frames);
    // Skipping: whole blocks are stepped over by their size, the rest is
    // decoded into scratch.
    int32_t channels = stereo_ ? 2 : 1;
    int32_t skipped = 0;
    // A block can be passed over undecoded only from its first frame: the next block's header
    // reloads predictor and index, so nothing is carried across. From the middle of a block
    // everything is decoded instead.
    while (frames - skipped >= kBlockFrames && counter_ % kBlockFrames == 0) {
        int64_t bits = blockBits(bitsPerCode_) * channels;
        // A last, shorter block is left to decodeFrames(), which takes the frames it has and sets
        // exhausted_.
        if (bitsLeft() < bits)
            break;
        bitPosition_ += bits;
        counter_ += kBlockFrames;
        skipped += kBlockFrames;
    }
    int16_t scratch[1024];
    int32_t piece = 1024 / channels;
    while (skipped < frames) {
        int32_t got = decodeFrames(scratch, std::min(piece, frames - skipped));
        skipped += got;
        if (got == 0)
            break;
    }
    return skipped;
}

int32_t AdpcmSoundDecoder::status() const {
    if (!sound_)
        return kDecoderFailed;
    // Set only by a call that came up short; taking exactly the last frame still reports
    // kDecoderOk until the next call.
    if (exhausted_)
        return sound_->complete ? kDecoderEnded : kDecoderWaiting;
    return kDecoderOk;
}

}  // namespace tuvo
