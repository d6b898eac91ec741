// The description of one sound the player plays: a timeline sound
// definition, a script's Sound, a stream's current block or generated
// sound. Its format word says how the bytes are coded; the decoders
// (SoundDecoder.h) read the rest.
//
// The format word is the SWF/FLV sound-information byte, widened so that the
// format code may pass 15: bit 0 stereo, bit 1 16-bit samples, bits 2-3 the
// rate index (5512, 11025, 22050, 44100 Hz), bits 4-15 the format code.
// Positions the mixer keeps are 44.1 kHz frames; shifted right by the rate
// shift (3 - rate index) they index the sound's own frames.
#pragma once

#include <climits>
#include <cstdint>

namespace tuvo {

enum SoundFormatCode : uint32_t {
    kSoundPcmNative = 0,
    kSoundAdpcm = 1,
    kSoundMp3 = 2,
    kSoundPcmLittleEndian = 3,
    kSoundNelly16k = 4,
    kSoundNelly8k = 5,
    kSoundNelly = 6,
    kSoundAlaw = 7,
    kSoundUlaw = 8,
    kSoundAac = 10,
    kSoundSpeex = 11,
    kSoundGenerated = 16,  // samples written by "sampleData" handlers
};

// Format words the player makes itself.
enum SoundFormatWord : uint32_t {
    kFormatPcm44Stereo16 = 0x0f,         // uncompressed, 44.1 kHz, 16-bit, stereo
    kFormatMp344Stereo16 = 0x2f,         // MP3 as the loader first assumes it
    kFormatGenerated44Stereo16 = 0x10f,  // script-generated sound
};

inline uint32_t soundFormatCode(uint32_t word) { return (word & 0xffff) >> 4; }
inline bool soundIsStereo(uint32_t word) { return word & 1; }
inline bool soundIs16Bit(uint32_t word) { return word & 2; }
inline uint32_t soundRateIndex(uint32_t word) { return (word >> 2) & 3; }
// 5512, 11025, 22050 or 44100.
uint32_t soundRateOfIndex(uint32_t index);
inline uint32_t soundRate(uint32_t word) { return soundRateOfIndex(soundRateIndex(word)); }
// Shift from the sound's frames to 44.1 kHz frames (3, 2, 1, 0).
inline uint32_t soundRateShift(uint32_t word) { return 3 - soundRateIndex(word); }
// Bytes of one frame in the sound's own layout: 1, 2 or 4.
inline int32_t soundBytesPerFrame(uint32_t word) { return int32_t((soundIsStereo(word) ? 2 : 1) << (soundIs16Bit(word) ? 1 : 0)); }
// Codes 0-8, 10 and 11 are decodable formats; 9 and 12 on are not.
bool isSupportedSoundFormat(uint32_t word);
// The rate a codec decodes at: 8 kHz for G.711 and Nellymoser 8 kHz, 16 kHz
// for Nellymoser 16 kHz and Speex, else the rate of the rate index.
uint32_t soundCodecRate(uint32_t word);

// Plain data: it lives in a union of the movie's definitions, so it has no
// constructor; resetCoreSound gives the defaults.
struct CoreSound {
    uint32_t format;
    const void* ownerKey;   // what the data belongs to; channels are stopped by it
    int32_t sampleCount;    // the sound's own frames; INT_MAX while unknown
    const uint8_t* data;
    int32_t dataLength;     // bytes
    int32_t seekSamples;    // leading MP3 samples to drop when playback starts
    bool complete;          // all data is present: the sound may loop
    bool buffering;         // a loading sound waits for more data
    bool dataMayMove;       // the buffer may be reallocated while it plays
    uint8_t streamStartOptions;
    int32_t samplesPerBlock;  // nonzero for streamed sound
    double computedLength;    // frames, from computeSoundLength
    int32_t limit;
    // The movie's bookkeeping of a definition.
    const uint8_t* dataBase;  // start of the movie's data
    bool isStream;            // a SoundFile definition (a loaded MP3)
    double duration;          // milliseconds at the format's rate

    uint32_t code() const { return soundFormatCode(format); }
};

void resetCoreSound(CoreSound& sound);

// Describes streamed packets of the given header byte and payload size
// (bytes after the header; 0 or less while unknown). With reinit the
// header becomes the format word and the rest of the sound is reset; the
// sample count becomes the samples of one packet, which framesPerPacket and
// rateKHz decide for G.711 (80-sample frames) and Speex (20 ms frames).
void setStreamFormat(CoreSound& sound, uint8_t header, int32_t payloadBytes, bool reinit, int32_t framesPerPacket,
                     int32_t rateKHz);

// The frames at `rate` of the MP3 frames that their headers find in the
// bytes (each frame's samples at its own rate).
double mp3FramesIn(const uint8_t* data, int32_t length, double rate);

// Sets the computed length of formats 0-6 (PCM: bytes / frame size; ADPCM:
// bits / code size / channels; MP3: the frames' samples; Nellymoser: four
// frames a byte) and clamps the sample count down to it.
void computeSoundLength(CoreSound& sound);

}  // namespace tuvo
