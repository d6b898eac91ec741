// G.711 sound (format codes 7, A-law, and 8, mu-law): one byte a sample,
// mono at 8 kHz. decompressOrConceal keeps the decoded frames as the
// concealer's history and has it synthesise a frame when no data came.
#pragma once

#include "player/codecs/g711/G711Concealer.h"
#include "player/sound/SoundDecoder.h"

namespace tuvo {

class G711SoundDecoder final : public SoundDecoder {
public:
    int32_t decompress(void* destination, int32_t frames) override;
    int32_t decompressOrConceal(void* destination, int32_t frames) override;
    int32_t status() const override;
    SoundFrameLayout layout() const override { return {8000, 1, true}; }

protected:
    void resetCodec(const CoreSound* sound, uint32_t options) override;

private:
    G711Concealer concealer_;
    int32_t frameLength_ = 0;
    int32_t position_ = 0;  // bytes of the data read
    bool alaw_ = true;
};

}  // namespace tuvo
