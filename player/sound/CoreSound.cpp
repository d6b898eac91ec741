/*
 * Interprets a sound's format word and works out its lengths in frames. For streams,
 * setStreamFormat() derives the frames a packet holds from the codec, the payload size or the
 * packet parameters. For a sound whose data is at hand, computeSoundLength() measures or estimates
 * the total and lowers sampleCount to it.
 */
#include "player/sound/CoreSound.h"

#include <cmath>

#include "player/codecs/mp3/Mp3FrameHeader.h"

namespace tuvo {

uint32_t soundRateOfIndex(uint32_t index) {
    static const uint32_t kRates[4] = {5512, 11025, 22050, 44100};
    return kRates[index & 3];
}

bool isSupportedSoundFormat(uint32_t word) {
    uint32_t low = word & 0xffff;
    // The mask has a bit for each accepted code in bits 4 to 7: 0 to 8, 10 and 11. So 0xB0 passes,
    // 0x90 does not, and anything set in bits 8 to 15 fails the range test.
    return low < 192 && ((0xdffu >> (low >> 4)) & 1);
}

uint32_t soundCodecRate(uint32_t word) {
    // These codecs run at a fixed rate, whatever the word's rate bits say.
    switch (soundFormatCode(word)) {
    case kSoundAlaw:
    case kSoundUlaw:
    case kSoundNelly8k:
        return 8000;
    case kSoundNelly16k:
    case kSoundSpeex:
        return 16000;
    default:
        return soundRate(word);
    }
}

void resetCoreSound(CoreSound& s) {
    s = CoreSound{};
    // INT_MAX means no bound yet, so any real length computed later is smaller and replaces it.
    s.sampleCount = INT_MAX;
    s.complete = true;
    s.limit = INT_MAX;
}

void setStreamFormat(CoreSound& s, uint8_t header, int32_t payloadBytes, bool reinit, int32_t framesPerPacket,
                     int32_t rateKHz) {
    // The reset wipes the whole sound, so the owner key is carried over it. Without reinit the
    // header is ignored and the format already stored is used.
    if (reinit) {
        const void* owner = s.ownerKey;
        resetCoreSound(s);
        s.ownerKey = owner;
        s.format = header;
    }
    uint32_t word = s.format;
    uint32_t rateIndex = soundRateIndex(word);
    int32_t shift = (soundIsStereo(word) ? 1 : 0) + (soundIs16Bit(word) ? 1 : 0);
    switch (soundFormatCode(word)) {
    case 0:
    case 3:
        // 4096 bytes of 16-bit stereo shift by 2 to 1024 frames. With no payload size, the default
        // runs from 128 at rate index 0 to 1024 at index 3.
        s.sampleCount = payloadBytes >= 1 ? payloadBytes >> shift : int32_t(1024 >> (3 - rateIndex));
        break;
    case 1:
        s.sampleCount = int32_t(2048 >> (3 - rateIndex));
        break;
    case 2:
    case 10:
        // sampleCount keeps its value here, INT_MAX after a reinit.
        break;
    case 4:
    case 5:
    case 6:
        if (payloadBytes >= 1) {
            // Four samples a byte, rounded down to whole blocks of 256: 100 bytes give 400, so
            // 256.
            s.sampleCount = (payloadBytes * 4) & ~255;
        } else if (soundFormatCode(word) == 4) {
            s.sampleCount = 768;
        } else if (soundFormatCode(word) == 5) {
            s.sampleCount = 256;
        } else {
            uint32_t rate = soundRate(word);
            int32_t n = rate < 11001 ? 256 : 512;
            if (rate > 20000)
                n *= 2;
            if (rate > 40000)
                n *= 2;
            s.sampleCount = n;
        }
        break;
    case 7:
    case 8:
        s.sampleCount = framesPerPacket * 80;
        break;
    case 11:
        s.sampleCount = framesPerPacket * (rateKHz > 8 ? 320 : 160);
        break;
    default:
        s.sampleCount = 1024;
        break;
    }
}

double mp3FramesIn(const uint8_t* d, int32_t n, double rate) {
    double total = 0;
    for (int32_t at = 0; at + 4 <= n;) {
        Mp3FrameInfo info;
        // Where no header parses, the scan moves on one byte until one does.
        int32_t bytes = parseMp3FrameHeader(d + at, info) ? info.frameBits / 8 : 0;
        if (bytes <= 0) {
            at += 1;
            continue;
        }
        // Scaled to the rate asked for: 1152 samples at 44100 count as 576 at 22050.
        total += rate * info.samplesPerFrame / info.sampleRate;
        at += bytes;
    }
    return total;
}

void computeSoundLength(CoreSound& s) {
    uint32_t code = s.code();
    if (code > kSoundNelly || !s.data)
        return;
    double frames = 0;
    int32_t channels = soundIsStereo(s.format) ? 2 : 1;
    switch (code) {
    case kSoundPcmNative:
    case kSoundPcmLittleEndian:
        frames = double(s.dataLength / soundBytesPerFrame(s.format));
        break;
    case kSoundAdpcm: {
        if (s.dataLength <= 0)
            break;
        int32_t bitsPerCode = (s.data[0] >> 6) + 2;
        // An estimate that counts all bits as codes, block headers included: 1000 bytes of 4-bit
        // stereo give 1000 frames.
        frames = double(int64_t(s.dataLength) * 8 / bitsPerCode / channels);
        break;
    }
    case kSoundMp3:
        frames = mp3FramesIn(s.data, s.dataLength, soundRate(s.format));
        break;
    default:  // Nellymoser: 256 samples per 64-byte block
        frames = double(int64_t(s.dataLength) * 4);
        break;
    }
    s.computedLength = frames;
    int64_t rounded = std::llround(frames);
    // Only ever lowered, so a smaller count set before stays.
    if (rounded < s.sampleCount)
        s.sampleCount = int32_t(rounded);
}

}  // namespace tuvo
