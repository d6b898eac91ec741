// Speex sound (format code 11): wideband frames of 320 samples at 16 kHz,
// decoded by the Speex library with perceptual enhancement on. A block's
// packets are byte-aligned: the terminator bits that pad a packet to its
// byte are stepped over.
#pragma once

#include <memory>

#include "player/sound/SoundDecoder.h"

struct SpeexBits;

namespace tuvo {

class SpeexSoundDecoder final : public SoundDecoder {
public:
    static constexpr int32_t kFrameSamples = 320;

    SpeexSoundDecoder();
    ~SpeexSoundDecoder() override;

    int32_t start(const CoreSound* sound, DecoderStart how, uint32_t options) override;
    // The next block of a stream continues the codec's state.
    void continueWith(const CoreSound* sound) override;
    int32_t decompress(void* destination, int32_t frames) override;
    // With no data, the codec's loss concealment makes one frame.
    int32_t decompressOrConceal(void* destination, int32_t frames) override;
    int32_t status() const override;
    int32_t activity() const override;
    SoundFrameLayout layout() const override { return {16000, 1, true}; }

private:
    void takeBlock();
    bool decodeFrame();

    void* state_ = nullptr;
    std::unique_ptr<SpeexBits> bits_;
    bool blockTaken_ = false;
    bool exhausted_ = false;
    int16_t frame_[kFrameSamples];
    int32_t framePosition_ = kFrameSamples;
};

}  // namespace tuvo
