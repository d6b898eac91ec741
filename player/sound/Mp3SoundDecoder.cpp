#include "player/sound/Mp3SoundDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/codecs/mp3/Mp3FrameHeader.h"

namespace tuvo {

namespace {

// Codec calls one request may make while the codec searches for sync
// (each search moves on by a byte at least); past them the request ends
// and the next goes on.
constexpr int32_t kSearchBudget = 1 << 16;

}  // namespace

SoundFrameLayout Mp3SoundDecoder::layout() const {
    uint32_t format = sound_ ? sound_->format : kFormatMp344Stereo16;
    return {soundRate(format), soundIsStereo(format) ? 2 : 1, true};
}

int32_t Mp3SoundDecoder::start(const CoreSound* sound, DecoderStart, uint32_t options) {
    sound_ = sound;
    data_ = sound->data;
    seenData_ = sound->data;
    seenLength_ = sound->dataLength;
    framesToDrop_ = sound->seekSamples > 0 ? sound->seekSamples : 0;
    fed_ = 0;
    blocks_.clear();
    current_ = {nullptr, 0};
    endSignalled_ = false;
    codec_.reset();
    codecAlive_ = true;
    pcmFrames_ = pcmPosition_ = 0;
    phase_ = 0;
    held_[0] = held_[1] = 0;
    silenceRequested_ = false;
    streamed_ = sound->samplesPerBlock != 0;
    decodedRate_ = 0;
    decodedChannels_ = 0;
    if (streamed_) {
        decodedRate_ = int32_t(soundRate(sound->format));
        decodedChannels_ = soundIsStereo(sound->format) ? 2 : 1;
    } else if (sound->data && sound->dataLength > 4) {
        scan(options);
    }
    status_ = kDecoderOk;
    return 1;
}

// The first frame fixes the decoded rate and channels; with option bit 0
// the scan goes on through the frames of that rate.
void Mp3SoundDecoder::scan(uint32_t options) {
    const uint8_t* d = sound_->data;
    int32_t n = sound_->dataLength;
    for (int32_t at = 0; at + 4 <= n;) {
        Mp3FrameInfo info;
        if (!parseMp3FrameHeader(d + at, info) || info.frameBits / 8 <= 0) {
            at += 1;
            continue;
        }
        if (decodedRate_ == 0) {
            decodedRate_ = info.sampleRate;
            decodedChannels_ = info.channels;
        } else if (info.sampleRate != decodedRate_) {
            break;
        }
        if (!(options & 1))
            break;
        at += info.frameBits / 8;
    }
}

void Mp3SoundDecoder::queueBlock(const uint8_t* data, int32_t length) {
    // A block of no data is a gap in the stream: the run of frames before
    // it ends there (its last frame needs no follower).
    if (!data || length <= 0) {
        if (!blocks_.empty() && !blocks_.back().data)
            return;
        blocks_.push_back({nullptr, 0});
        return;
    }
    blocks_.push_back({data, length});
}

bool Mp3SoundDecoder::feedCodec() {
    if (streamed_) {
        if (!blocks_.empty()) {
            Block next = blocks_.front();
            blocks_.pop_front();
            if (!next.data) {
                if (!endSignalled_) {
                    codec_.endOfData();
                    endSignalled_ = true;
                }
                return true;
            }
            if (endSignalled_) {
                // A run after a gap: the codec ended with the run before.
                codec_.reset();
                endSignalled_ = false;
            }
            current_ = next;
            codec_.feed(current_.length, current_.data);
            return true;
        }
    } else {
        const uint8_t* d = sound_->data;
        int32_t n = sound_->dataLength;
        if (d && fed_ < n) {
            codec_.feed(n - fed_, d + fed_);
            fed_ = n;
            return true;
        }
    }
    if (sound_->complete && !endSignalled_) {
        // Nothing more comes: the frame at the end of the data needs no
        // following header.
        codec_.endOfData();
        endSignalled_ = true;
        return true;
    }
    return false;
}

bool Mp3SoundDecoder::decodeFrame() {
    for (int32_t attempt = 0; attempt < kSearchBudget; ++attempt) {
        if (!codecAlive_) {
            status_ = kDecoderFailed;
            return false;
        }
        int bytes = 0, rate = 0, channels = 0;
        int result = codec_.decode(pcm_, int(sizeof pcm_), bytes, rate, channels);
        switch (result) {
        case Mp3Decoder::kFrame:
            if (bytes <= 0 || channels <= 0)
                continue;  // a damaged frame the codec tries again (a bounded number of times)
            decodedRate_ = rate > 0 ? rate : decodedRate_;
            decodedChannels_ = channels;
            pcmFrames_ = bytes / (2 * channels);
            pcmPosition_ = 0;
            status_ = kDecoderOk;
            return true;
        case Mp3Decoder::kNeedInput:
            if (feedCodec())
                continue;
            status_ = sound_->complete && endSignalled_ ? kDecoderEnded : kDecoderWaiting;
            return false;
        case Mp3Decoder::kLostSync:
            continue;  // the search goes on from the next byte
        case Mp3Decoder::kSilence:
            silenceRequested_ = true;
            return false;
        default:
            codec_.release();
            codecAlive_ = false;
            status_ = kDecoderFailed;
            return false;
        }
    }
    return false;
}

bool Mp3SoundDecoder::nextOutputFrame(int16_t out[2]) {
    uint32_t format = sound_->format;
    int32_t outRate = int32_t(soundRate(format));
    int32_t outChannels = soundIsStereo(format) ? 2 : 1;
    if (decodedRate_ == outRate && decodedChannels_ == outChannels) {
        if (pcmPosition_ >= pcmFrames_)
            return false;
        const int16_t* f = pcm_ + pcmPosition_ * outChannels;
        out[0] = f[0];
        out[1] = outChannels == 2 ? f[1] : f[0];
        pcmPosition_ += 1;
        return true;
    }
    // Sample and hold: a decoded frame is taken for each output rate's
    // worth of phase, and the newest one is output.
    while (phase_ >= 0) {
        if (pcmPosition_ >= pcmFrames_)
            return false;
        const int16_t* f = pcm_ + pcmPosition_ * decodedChannels_;
        held_[0] = f[0];
        held_[1] = decodedChannels_ == 2 ? f[1] : f[0];
        pcmPosition_ += 1;
        phase_ -= outRate;
    }
    out[0] = held_[0];
    out[1] = held_[1];
    phase_ += decodedRate_ > 0 ? decodedRate_ : outRate;
    return true;
}

void Mp3SoundDecoder::skipByHeaders() {
    if (streamed_ || fed_ != 0 || pcmFrames_ != 0 || framesToDrop_ <= kDecodedSkipMargin)
        return;
    const uint8_t* d = sound_->data;
    int32_t n = sound_->dataLength;
    double outRate = soundRate(sound_->format);
    int32_t at = 0;
    while (at + 4 <= n && framesToDrop_ > kDecodedSkipMargin) {
        Mp3FrameInfo info;
        int32_t bytes = parseMp3FrameHeader(d + at, info) ? info.frameBits / 8 : 0;
        if (bytes <= 0) {
            at += 1;
            continue;
        }
        int64_t frames = std::llround(info.samplesPerFrame * outRate / info.sampleRate);
        if (framesToDrop_ - frames < kDecodedSkipMargin || at + bytes > n)
            break;
        framesToDrop_ -= frames;
        at += bytes;
    }
    fed_ = at;
}

int32_t Mp3SoundDecoder::decompress(void* destination, int32_t frames) {
    if (!sound_ || (!streamed_ && !sound_->data)) {
        status_ = kDecoderFailed;
        return 0;
    }
    if (frames <= 0)
        return 0;
    if (!destination) {
        framesToDrop_ += frames;
        return frames;
    }
    if (!streamed_ && sound_->data != seenData_) {
        // A loading sound's buffer moved: the codec reads in place.
        if (fed_ > 0 && seenData_)
            codec_.rebaseInput(seenData_, seenLength_, sound_->data);
        seenData_ = sound_->data;
    }
    seenLength_ = sound_->dataLength;
    skipByHeaders();
    int16_t frame[2];
    int32_t outChannels = soundIsStereo(sound_->format) ? 2 : 1;
    bool direct = [&] {
        return decodedRate_ == int32_t(soundRate(sound_->format)) && decodedChannels_ == outChannels;
    }();
    while (framesToDrop_ > 0) {
        if (direct && pcmPosition_ < pcmFrames_) {
            // Frames of the format word's layout are dropped by the run.
            int32_t n = int32_t(std::min<int64_t>(framesToDrop_, pcmFrames_ - pcmPosition_));
            pcmPosition_ += n;
            framesToDrop_ -= n;
            continue;
        }
        if (nextOutputFrame(frame)) {
            framesToDrop_ -= 1;
            continue;
        }
        if (!decodeFrame()) {
            if (silenceRequested_) {
                // A frame without samples counts as a frame's worth of
                // silence dropped.
                silenceRequested_ = false;
                framesToDrop_ -= std::min<int64_t>(framesToDrop_, 1152);
                continue;
            }
            return 0;
        }
    }
    auto* out = static_cast<int16_t*>(destination);
    int32_t done = 0;
    while (done < frames) {
        direct = decodedRate_ == int32_t(soundRate(sound_->format)) && decodedChannels_ == outChannels;
        if (direct && pcmPosition_ < pcmFrames_) {
            // The decoded frames are the output's: copied by the run.
            int32_t n = std::min(frames - done, pcmFrames_ - pcmPosition_);
            std::memcpy(out + done * outChannels, pcm_ + pcmPosition_ * outChannels, size_t(n * outChannels) * 2);
            pcmPosition_ += n;
            done += n;
            continue;
        }
        if (nextOutputFrame(frame)) {
            out[done * outChannels] = frame[0];
            if (outChannels == 2)
                out[done * outChannels + 1] = frame[1];
            done += 1;
            continue;
        }
        if (decodeFrame())
            continue;
        if (silenceRequested_) {
            // A frame without samples: the rest of this request is silence,
            // and the sound goes on.
            silenceRequested_ = false;
            std::memset(out + done * outChannels, 0, size_t(frames - done) * size_t(outChannels) * 2);
            done = frames;
        }
        break;
    }
    return done;
}

}  // namespace tuvo
