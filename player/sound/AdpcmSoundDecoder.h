// SWF ADPCM (format code 1): a bit stream, most significant bit first,
// whose first two bits give the code size (2 to 5 bits). Every 4096th frame
// starts a block: per channel a 16-bit sample, which is that frame's output
// and the predictor, and a 6-bit step index; the other frames carry one
// code per channel (left first), expanded with the IMA step table.
#pragma once

#include "player/sound/SoundDecoder.h"

namespace tuvo {

class AdpcmSoundDecoder final : public SoundDecoder {
public:
    static constexpr int32_t kBlockFrames = 4096;

    // Returns the frames decoded: fewer than asked at the end of the data
    // (the rest is not written), 0 for a sound declared 8-bit.
    int32_t decompress(void* destination, int32_t frames) override;
    int32_t status() const override;
    // 16-bit frames, whatever the format word says.
    SoundFrameLayout layout() const override;

protected:
    void resetCodec(const CoreSound* sound, uint32_t options) override;

private:
    int32_t decodeFrames(int16_t* out, int32_t frames);
    bool readBits(int32_t n, uint32_t& value);
    int64_t bitsLeft() const;

    bool stereo_ = false;
    bool sixteenBit_ = false;
    int32_t bitsPerCode_ = 0;  // 0 until the first two bits are read
    int32_t predictor_[2] = {};
    int32_t index_[2] = {};
    int64_t bitPosition_ = 0;
    int64_t counter_ = 0;  // frames decoded since the start
    bool exhausted_ = false;
};

}  // namespace tuvo
