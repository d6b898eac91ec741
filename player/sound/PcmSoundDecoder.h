// Uncompressed sound (format codes 0 and 3, both little-endian here): the
// frames are copied as they are.
#pragma once

#include "player/sound/SoundDecoder.h"

namespace tuvo {

class PcmSoundDecoder final : public SoundDecoder {
public:
    // Never more frames than the data holds: a position past the data gives
    // 0, and a short tail gives what is there.
    int32_t decompress(void* destination, int32_t frames) override;
    int32_t status() const override;

protected:
    void resetCodec(const CoreSound* sound, uint32_t options) override;

private:
    int32_t bytesPerFrame_ = 1;
    int32_t position_ = 0;  // frames
    int32_t limit_ = 0;
};

}  // namespace tuvo
