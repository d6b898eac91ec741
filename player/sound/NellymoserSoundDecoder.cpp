/*
 * Decodes one packet at a time into block_ and serves requests of any length from it,
 * blockPosition_ marking the next sample to hand out. decompress refills a used-up block through
 * decodeBlock; exhausted_ records that a refill or a skip ran short of input, and status reads it.
 * A start replaces the codec, while the next block of a stream keeps it.
 */
#include "player/sound/NellymoserSoundDecoder.h"

#include <algorithm>
#include <cstring>

namespace tuvo {

NellymoserSoundDecoder::NellymoserSoundDecoder() { NellymoserCodec::createDecoder(&codec_); }

NellymoserSoundDecoder::~NellymoserSoundDecoder() { NellymoserCodec::destroyDecoder(&codec_); }

SoundFrameLayout NellymoserSoundDecoder::layout() const {
    uint32_t format = sound_ ? sound_->format : (kSoundNelly << 4);
    return {soundCodecRate(format), 1, true};
}

void NellymoserSoundDecoder::resetCodec(const CoreSound*, uint32_t) {
    // A fresh codec: its overlap state belongs to the blocks before.
    NellymoserCodec::destroyDecoder(&codec_);
    NellymoserCodec::createDecoder(&codec_);
    // A position at the end means an empty block, so the first request decodes before it copies.
    blockPosition_ = NellymoserCodec::kSamplesPerPacket;
    inputPosition_ = 0;
    exhausted_ = false;
}

void NellymoserSoundDecoder::continueWith(const CoreSound* sound) {
    sound_ = sound;
    data_ = sound->data;
    // blockPosition_ stays as it is: decoded samples left from the block before still go out
    // first.
    inputPosition_ = 0;
    exhausted_ = false;
}

bool NellymoserSoundDecoder::decodeBlock() {
    if (!codec_ || !sound_->data || sound_->dataLength - inputPosition_ < NellymoserCodec::kPacketBytes) {
        exhausted_ = true;
        return false;
    }
    uint8_t bytes[NellymoserCodec::kPacketBytes];
    std::memcpy(bytes, sound_->data + inputPosition_, sizeof bytes);
    // The position moves before the decode, so a packet that fails becomes one silent block and is
    // not tried again.
    inputPosition_ += NellymoserCodec::kPacketBytes;
    NellymoserPacket p;
    p.samples = block_;
    p.data = bytes;
    p.dataSize = NellymoserCodec::kPacketBytes;
    if (NellymoserCodec::decode(codec_, &p) != NellymoserCodec::kOk)
        std::memset(block_, 0, sizeof block_);
    blockPosition_ = 0;
    return true;
}

int32_t NellymoserSoundDecoder::decompress(void* destination, int32_t frames) {
    if (!sound_ || frames <= 0)
        return 0;
    exhausted_ = false;
    auto* out = static_cast<int16_t*>(destination);
    constexpr int32_t kBlock = NellymoserCodec::kSamplesPerPacket;
    int32_t done = 0;
    // With a null destination, an empty block and 600 frames asked, two packets are stepped over
    // (512 frames) and a third is decoded for the last 88.
    while (done < frames) {
        if (blockPosition_ < kBlock) {
            int32_t n = std::min(kBlock - blockPosition_, frames - done);
            if (out)
                std::memcpy(out + done, block_ + blockPosition_, size_t(n) * 2);
            blockPosition_ += n;
            done += n;
            continue;
        }
        // Skipping whole blocks steps over their bytes undecoded.
        if (!out && frames - done >= kBlock) {
            if (sound_->dataLength - inputPosition_ < NellymoserCodec::kPacketBytes) {
                exhausted_ = true;
                break;
            }
            inputPosition_ += NellymoserCodec::kPacketBytes;
            done += kBlock;
            continue;
        }
        if (!decodeBlock())
            break;
    }
    return done;
}

int32_t NellymoserSoundDecoder::status() const {
    if (!sound_ || !codec_)
        return kDecoderFailed;
    // Running short is the end only once the sound is complete; until then more bytes may arrive.
    if (exhausted_)
        return sound_->complete ? kDecoderEnded : kDecoderWaiting;
    return kDecoderOk;
}

}  // namespace tuvo
