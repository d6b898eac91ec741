// SoundDecoder: turns the bytes of a CoreSound into sample frames for the
// mixer, one decoder per playing channel, stream or extraction. Decoders hold
// no reference to script objects; each runs on one thread at a time (the
// mixer's, under the sound lock).
#pragma once

#include <cstdint>

#include "player/sound/CoreSound.h"

namespace tuvo {

// What status() reports after a decompress that produced fewer frames than
// asked: the mixer ends a channel whose decoder failed or ended; a decoder
// that waits for data (a sound still loading) keeps it.
enum SoundDecoderStatus : int32_t {
    kDecoderOk = 0,
    kDecoderWaiting = 1,  // more data would let it go on
    kDecoderFailed = 3,   // the data cannot be decoded (any further)
    kDecoderEnded = 4,    // every frame of complete data was delivered
};

struct SoundFrameLayout {
    uint32_t rate;     // Hz
    int32_t channels;  // 1 or 2
    bool sixteenBit;
    int32_t bytesPerFrame() const { return channels << (sixteenBit ? 1 : 0); }
};

// How a start treats a codec that keeps state between starts (Speex's
// decoder): Restart drops it, the sound playing again from its start (a
// loop, a seek); Continue keeps it (the next part of one stream).
enum class DecoderStart : uint8_t { Continue, Restart };

class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;

    // Records the sound and its data and resets the codec.
    virtual int32_t start(const CoreSound* sound, DecoderStart how, uint32_t options);
    virtual void restart(const CoreSound* sound) { (void)sound; }
    // The next block of a streamed sound (its data replaces the last): a
    // decoder whose codec carries state across blocks (MP3's bit reservoir)
    // keeps it; the others start on the block.
    virtual void continueWith(const CoreSound* sound) { start(sound, DecoderStart::Restart, 0); }
    // Writes up to `frames` frames into `destination` in the sound's own
    // layout (8-bit PCM stays 8-bit; every codec writes 16-bit samples) and
    // returns how many it wrote; 0 when no more data is there now. A null
    // destination skips frames.
    virtual int32_t decompress(void* destination, int32_t frames) = 0;
    virtual int32_t status() const { return kDecoderOk; }
    // Decodes, or synthesises a lost frame when there is no data (G.711 and
    // Speex); the others decode only.
    virtual int32_t decompressOrConceal(void* destination, int32_t frames) { return decompress(destination, frames); }
    // Frames the decoder can hand out now (a generated source's buffered
    // frames; the others are unlimited).
    virtual int32_t availableFrames() const { return 1 << 30; }
    // Voice activity of the last frames, 0 to 100.
    virtual int32_t activity() const { return 100; }
    // The layout of the frames decompress writes: the format word's, but
    // codecs write 16-bit samples, and some decode at a rate that is not
    // the rate index's (G.711, Speex, Nellymoser at 8 and 16 kHz), which
    // the mixer then converts.
    virtual SoundFrameLayout layout() const;
    // A decoder whose codec reads ahead across the blocks of a stream takes
    // each block as soon as it arrives (queueBlock), so that a frame that
    // ends a block is decoded once the next block's header is there; the
    // others start on each block when it plays (continueWith).
    virtual bool readsAcrossBlocks() const { return false; }
    virtual void queueBlock(const uint8_t* data, int32_t length) {
        (void)data;
        (void)length;
    }

    const CoreSound* sound() const { return sound_; }

protected:
    virtual void resetCodec(const CoreSound* sound, uint32_t options) {
        (void)sound;
        (void)options;
    }

    const CoreSound* sound_ = nullptr;
    const uint8_t* data_ = nullptr;
};

// The decoder of a format code shifted left by four (0x100 for generated
// sound); null for the reserved codes and anything whose low four bits are
// set. AAC (0xa0) has no decoder of the player's own: the platform's, when
// it registered one, else null.
SoundDecoder* createSoundDecoder(uint32_t formatCode16);

// The platform's decoders of the codes the player has none of (null for the
// others); set once, while static objects are made.
using PlatformSoundDecoderFactory = SoundDecoder* (*)(uint32_t formatCode16);
void setPlatformSoundDecoderFactory(PlatformSoundDecoderFactory factory);

// Six shared decoders, one per kind (PCM, ADPCM, MP3, Nellymoser, Speex,
// G.711), made on first use: a stream's blocks of one format reuse one.
class SoundDecoderCache {
public:
    SoundDecoderCache() = default;
    ~SoundDecoderCache();
    SoundDecoderCache(const SoundDecoderCache&) = delete;
    SoundDecoderCache& operator=(const SoundDecoderCache&) = delete;
    // The kind's decoder for (format word & 0xfff0); null for other codes.
    SoundDecoder* lookup(uint32_t formatCode16, bool create);
    void releaseAll();

private:
    SoundDecoder* slots_[6] = {};
};

}  // namespace tuvo
