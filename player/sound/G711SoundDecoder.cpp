/*
 * Decodes G.711 from the sound's data and fills gaps from past frames. decompress moves the read
 * position; decompressOrConceal adds to the concealer's history on success and draws on it when
 * nothing was decoded.
 */
#include "player/sound/G711SoundDecoder.h"

#include <algorithm>

#include "player/codecs/g711/G711Companding.h"

namespace tuvo {

// frameLength_ and the concealer are left as they are, so concealment can carry on across a reset.
void G711SoundDecoder::resetCodec(const CoreSound* sound, uint32_t) {
    alaw_ = sound->code() == kSoundAlaw;
    position_ = 0;
}

int32_t G711SoundDecoder::decompress(void* destination, int32_t frames) {
    if (!sound_ || !sound_->data || frames <= 0)
        return 0;
    int32_t n = std::min(frames, std::max(0, sound_->dataLength - position_));
    // With no destination the bytes are skipped: the position still moves.
    if (auto* out = static_cast<int16_t*>(destination)) {
        const uint8_t* in = sound_->data + position_;
        for (int32_t i = 0; i < n; ++i)
            out[i] = alaw_ ? alawToLinear(in[i]) : ulawToLinear(in[i]);
    }
    position_ += n;
    return n;
}

int32_t G711SoundDecoder::decompressOrConceal(void* destination, int32_t frames) {
    auto* out = static_cast<int16_t*>(destination);
    int32_t n = decompress(destination, std::min(frames, G711Concealer::kMaxFrameLength));
    if (n > 0) {
        if (n != frameLength_) {
            frameLength_ = n;
            concealer_.init(n);
        }
        if (out)
            concealer_.addToHistory(out);
        return n;
    }
    // Before a first decoded frame there is no history to conceal from.
    if (!out || frameLength_ == 0)
        return 0;
    concealer_.conceal(out);
    return frameLength_;
}

int32_t G711SoundDecoder::status() const {
    if (!sound_ || !sound_->data)
        return kDecoderFailed;
    if (position_ >= sound_->dataLength)
        return sound_->complete ? kDecoderEnded : kDecoderWaiting;
    return kDecoderOk;
}

}  // namespace tuvo
