/*
 * Serves frames by a running position and measures the data afresh on each call, so bytes that
 * arrive between calls are picked up. resetCodec fixes the frame size and the limit for the calls
 * that follow.
 */
#include "player/sound/PcmSoundDecoder.h"

#include <algorithm>
#include <cstring>

namespace tuvo {

void PcmSoundDecoder::resetCodec(const CoreSound* sound, uint32_t) {
    bytesPerFrame_ = soundBytesPerFrame(sound->format);
    position_ = 0;
    limit_ = sound->sampleCount;
}

int32_t PcmSoundDecoder::decompress(void* destination, int32_t frames) {
    if (!sound_ || frames <= 0)
        return 0;
    // A limit of 0 means none. With a limit of 1000 and the position at 900, a request for 200
    // gives at most 100.
    int64_t n = frames;
    if (limit_ > 0)
        n = std::min<int64_t>(n, std::max<int64_t>(0, int64_t(limit_) - position_));
    // The data of a loading sound grows: its present length counts.
    const uint8_t* data = sound_->data;
    int64_t held = data ? std::max<int64_t>(0, sound_->dataLength / bytesPerFrame_ - int64_t(position_)) : 0;
    n = std::min(n, held);
    if (n <= 0)
        return 0;
    if (destination)
        std::memcpy(destination, data + int64_t(position_) * bytesPerFrame_, size_t(n * bytesPerFrame_));
    // The position also moves without a destination, which is how frames are skipped.
    position_ += int32_t(n);
    return int32_t(n);
}

int32_t PcmSoundDecoder::status() const {
    if (!sound_ || !sound_->data)
        return kDecoderFailed;
    // Whole frames only: 10 bytes at 4 bytes a frame count as 2.
    int64_t held = sound_->dataLength / bytesPerFrame_;
    bool atLimit = limit_ > 0 && position_ >= limit_;
    if (atLimit || (sound_->complete && position_ >= held))
        return kDecoderEnded;
    return position_ >= held ? kDecoderWaiting : kDecoderOk;
}

}  // namespace tuvo
