/*
 * Turns blocks of Speex packets into 16-bit mono samples on demand. start and continueWith only
 * note the block; the next decompress copies its bytes into the bit reader, so the data must live
 * until then. decodeFrame fills frame_ one codec frame at a time, and what a request leaves of it
 * serves the next one, so request sizes need not match the codec's.
 */
#include "player/sound/SpeexSoundDecoder.h"

#include <speex/speex.h>

#include <algorithm>
#include <cstring>

namespace tuvo {

namespace {

// A frame needs at least this many bits; fewer left are a packet's padding.
constexpr int kFrameMinimumBits = 20;
// Left-over bits beyond this after a block are dropped (a damaged block).
constexpr int kLeftOverLimit = 10000;

}  // namespace

SpeexSoundDecoder::SpeexSoundDecoder() : bits_(std::make_unique<SpeexBits>()) {
    state_ = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    int on = 1;
    if (state_)
        speex_decoder_ctl(state_, SPEEX_SET_ENH, &on);
    speex_bits_init(bits_.get());
}

SpeexSoundDecoder::~SpeexSoundDecoder() {
    speex_bits_destroy(bits_.get());
    if (state_)
        speex_decoder_destroy(state_);
}

int32_t SpeexSoundDecoder::start(const CoreSound* sound, DecoderStart how, uint32_t) {
    sound_ = sound;
    data_ = sound->data;
    // Continue keeps the codec's history for the next packet; bits and unplayed samples are
    // dropped either way.
    if (how == DecoderStart::Restart && state_)
        speex_decoder_ctl(state_, SPEEX_RESET_STATE, nullptr);
    speex_bits_reset(bits_.get());
    blockTaken_ = false;
    exhausted_ = false;
    framePosition_ = kFrameSamples;
    return 1;
}

// The bit reader is not reset: bits left of the earlier block are read before the new ones.
void SpeexSoundDecoder::continueWith(const CoreSound* sound) {
    sound_ = sound;
    data_ = sound->data;
    blockTaken_ = false;
}

void SpeexSoundDecoder::takeBlock() {
    if (blockTaken_ || !sound_ || !sound_->data || sound_->dataLength <= 0)
        return;
    blockTaken_ = true;
    speex_bits_read_whole_bytes(bits_.get(), reinterpret_cast<const char*>(sound_->data), sound_->dataLength);
}

bool SpeexSoundDecoder::decodeFrame() {
    SpeexBits* b = bits_.get();
    if (!state_ || speex_bits_remaining(b) < kFrameMinimumBits)
        return false;
    if (speex_decode_int(state_, b, frame_) != 0)
        return false;
    // A packet is padded to its byte with a 0 and then 1s: the next
    // packet starts at the byte boundary.
    if (b->bitPtr != 0) {
        int left = 8 - b->bitPtr;
        uint32_t byte = uint8_t(b->chars[b->charPtr]);
        // With bitPtr at 3, left is 5 and the padding is 01111, so rest must be 15; any other
        // value stays for the next frame.
        uint32_t rest = byte & ((1u << left) - 1);
        if (rest == (1u << (left - 1)) - 1)
            speex_bits_advance(b, left);
    }
    framePosition_ = 0;
    return true;
}

int32_t SpeexSoundDecoder::decompress(void* destination, int32_t frames) {
    if (!sound_ || frames <= 0)
        return 0;
    takeBlock();
    exhausted_ = false;
    auto* out = static_cast<int16_t*>(destination);
    int32_t done = 0;
    while (done < frames) {
        if (framePosition_ < kFrameSamples) {
            int32_t n = std::min(kFrameSamples - framePosition_, frames - done);
            // Without a destination the frames are still decoded and passed over, as the mixer
            // does for a stream block's drop.
            if (out)
                std::memcpy(out + done, frame_ + framePosition_, size_t(n) * 2);
            framePosition_ += n;
            done += n;
            continue;
        }
        if (!decodeFrame()) {
            exhausted_ = true;
            break;
        }
    }
    if (exhausted_ && speex_bits_remaining(bits_.get()) > kLeftOverLimit)
        speex_bits_reset(bits_.get());
    return done;
}

int32_t SpeexSoundDecoder::decompressOrConceal(void* destination, int32_t frames) {
    int32_t n = decompress(destination, frames);
    // Concealment is only for a request that got nothing; a short count is returned as it is. At
    // most one frame is made: 500 asked for gives 320.
    if (n > 0 || !destination || !state_)
        return n;
    int16_t lost[kFrameSamples];
    speex_decode_int(state_, nullptr, lost);
    n = std::min(frames, kFrameSamples);
    std::memcpy(destination, lost, size_t(n) * 2);
    return n;
}

int32_t SpeexSoundDecoder::status() const {
    if (!sound_ || !state_)
        return kDecoderFailed;
    // Set even when the last decompress gave some frames before running out.
    if (exhausted_)
        return sound_->complete ? kDecoderEnded : kDecoderWaiting;
    return kDecoderOk;
}

int32_t SpeexSoundDecoder::activity() const {
    int value = 100;
    if (state_)
        speex_decoder_ctl(state_, SPEEX_GET_ACTIVITY, &value);
    return value;
}

}  // namespace tuvo
