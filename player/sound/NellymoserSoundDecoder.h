// Nellymoser sound (format codes 4 to 6): each 64-byte block of the data
// decodes to 256 mono 16-bit samples, at 16 kHz (code 4), 8 kHz (code 5)
// or the rate of the format word's rate index (code 6).
#pragma once

#include "player/codecs/nellymoser/NellymoserCodec.h"
#include "player/sound/SoundDecoder.h"

namespace tuvo {

class NellymoserSoundDecoder final : public SoundDecoder {
public:
    NellymoserSoundDecoder();
    ~NellymoserSoundDecoder() override;

    // The frames handed out: fewer than asked when a new block is needed
    // and less than a whole block is left.
    int32_t decompress(void* destination, int32_t frames) override;
    int32_t status() const override;
    SoundFrameLayout layout() const override;
    // The next block of a stream: the codec keeps its overlap with the
    // block before (a fresh one would fade the block's first samples in).
    void continueWith(const CoreSound* sound) override;

protected:
    void resetCodec(const CoreSound* sound, uint32_t options) override;

private:
    bool decodeBlock();

    NellymoserCodec* codec_ = nullptr;
    int16_t block_[NellymoserCodec::kSamplesPerPacket];
    int32_t blockPosition_ = NellymoserCodec::kSamplesPerPacket;  // used up
    int32_t inputPosition_ = 0;
    bool exhausted_ = false;
};

}  // namespace tuvo
