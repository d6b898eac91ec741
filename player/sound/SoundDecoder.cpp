/*
 * Turns a format code into a concrete decoder and supplies the start and layout that decoders
 * inherit by default. Codes arrive shifted left by four, so the factory and the cache both refuse
 * a value with low bits set and switch on the code shifted back. The factory hands each caller a
 * new object to own, while the cache builds one per slot through that factory and keeps it, so a
 * pointer from lookup lasts only until releaseAll or the cache's destructor.
 */
#include "player/sound/SoundDecoder.h"

#include "player/sound/AdpcmSoundDecoder.h"
#include "player/sound/G711SoundDecoder.h"
#include "player/sound/GeneratedSoundSource.h"
#include "player/sound/Mp3SoundDecoder.h"
#include "player/sound/NellymoserSoundDecoder.h"
#include "player/sound/PcmSoundDecoder.h"
#include "player/sound/SpeexSoundDecoder.h"

namespace tuvo {

// The sound and data are stored before resetCodec, so an override can already read them. Restart
// and Continue are not told apart here.
int32_t SoundDecoder::start(const CoreSound* sound, DecoderStart, uint32_t options) {
    sound_ = sound;
    data_ = sound->data;
    resetCodec(sound, options);
    return 1;
}

SoundFrameLayout SoundDecoder::layout() const {
    uint32_t format = sound_ ? sound_->format : 0;
    return {soundRate(format), soundIsStereo(format) ? 2 : 1, soundIs16Bit(format)};
}

namespace {
PlatformSoundDecoderFactory gPlatformFactory = nullptr;
}  // namespace

void setPlatformSoundDecoderFactory(PlatformSoundDecoderFactory factory) { gPlatformFactory = factory; }

SoundDecoder* createSoundDecoder(uint32_t formatCode16) {
    if (formatCode16 & 0xf)
        return nullptr;
    switch (formatCode16 >> 4) {
    case kSoundPcmNative:
    case kSoundPcmLittleEndian:
        return new PcmSoundDecoder();
    case kSoundAdpcm:
        return new AdpcmSoundDecoder();
    case kSoundMp3:
        return new Mp3SoundDecoder();
    case kSoundNelly16k:
    case kSoundNelly8k:
    case kSoundNelly:
        return new NellymoserSoundDecoder();
    case kSoundAlaw:
    case kSoundUlaw:
        return new G711SoundDecoder();
    case kSoundSpeex:
        return new SpeexSoundDecoder();
    case kSoundGenerated:
        return new GeneratedSoundSource();
    case kSoundAac:
        return gPlatformFactory ? gPlatformFactory(formatCode16) : nullptr;
    default:
        return nullptr;  // reserved codes
    }
}

namespace {

// The cache slot of a format code: PCM, ADPCM, MP3, Nellymoser, Speex, G.711.
int slotOf(uint32_t code) {
    switch (code) {
    case kSoundPcmNative:
    case kSoundPcmLittleEndian:
        return 0;
    case kSoundAdpcm:
        return 1;
    case kSoundMp3:
        return 2;
    case kSoundNelly16k:
    case kSoundNelly8k:
    case kSoundNelly:
        return 3;
    case kSoundSpeex:
        return 4;
    case kSoundAlaw:
    case kSoundUlaw:
        return 5;
    // AAC and generated sound have no slot: lookup gives null for 0xa0 even with a platform
    // factory set.
    default:
        return -1;
    }
}

}  // namespace

SoundDecoderCache::~SoundDecoderCache() { releaseAll(); }

SoundDecoder* SoundDecoderCache::lookup(uint32_t formatCode16, bool create) {
    if (formatCode16 & 0xf)
        return nullptr;
    int slot = slotOf(formatCode16 >> 4);
    if (slot < 0)
        return nullptr;
    if (!slots_[slot] && create)
        slots_[slot] = createSoundDecoder(formatCode16);
    return slots_[slot];
}

void SoundDecoderCache::releaseAll() {
    for (SoundDecoder*& d : slots_) {
        delete d;
        // Nulled so that a later lookup with create makes the decoder anew.
        d = nullptr;
    }
}

}  // namespace tuvo
