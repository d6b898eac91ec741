// Mixing one output buffer: each channel's frames for the buffer (with its
// loops, the end of its data, a loading sound's underruns, a stream's
// blocks), converted to the output's 16-bit stereo at 44.1 kHz, shaped by
// its envelope and transform, and summed with saturation.
#include <algorithm>
#include <cstring>

#include "player/sound/SoundMixerCore.h"

namespace tuvo {

namespace {

// 44100 -> 0, 22050 -> 1, 11025 -> 2, 5512 -> 3.
uint32_t rateShiftOf(uint32_t rate) {
    uint32_t shift = 0;
    while (shift < 3 && (rate << shift) < 44100 - 4)
        shift += 1;
    return shift;
}

int32_t decodeInto(MixerChannel* c, uint8_t* at, int32_t frames) {
    if (frames <= 0)
        return 0;
    if (c->rateConverter)
        return c->rateConverter->pull(*c->decoder, reinterpret_cast<int16_t*>(at), frames);
    return c->decoder->decompress(at, frames);
}

enum class StereoSide { Left, Right };

// A level between envelope points, 0 to 32768, at 44.1 kHz frame `at`.
int32_t envelopeLevel(const EnvelopePoint* p, int32_t n, int64_t at, StereoSide side) {
    auto level = [&](int32_t k) { return int32_t(side == StereoSide::Right ? p[k].right : p[k].left); };
    if (at < int64_t(p[0].position))
        return level(0);
    for (int32_t k = 0; k + 1 < n; ++k) {
        int64_t from = p[k].position, to = p[k + 1].position;
        if (at >= from && at < to) {
            // 15-bit fixed slope, as the envelope's gains are kept.
            int64_t slope = (int64_t(level(k + 1) - level(k)) << 15) / (to - from);
            int64_t gain = (int64_t(level(k)) << 15) + slope * (at - from);
            return int32_t(gain >> 15);
        }
    }
    return level(n - 1);
}

void applyEnvelope(const EnvelopePoint* p, int32_t n, int64_t clock, int16_t* s, int32_t frames, bool mono) {
    if (n <= 0)
        return;
    for (int32_t i = 0; i < frames; ++i) {
        int32_t l = envelopeLevel(p, n, clock + i, StereoSide::Left);
        int32_t r = envelopeLevel(p, n, clock + i, StereoSide::Right);
        if (mono)
            l = r = (l + r) / 2;
        s[2 * i] = int16_t((int32_t(s[2 * i]) * l) >> 15);
        s[2 * i + 1] = int16_t((int32_t(s[2 * i + 1]) * r) >> 15);
    }
}

// Converts `frames` frames of the sound's own layout to 16-bit stereo,
// doubling the rate `shift` times: each frame is preceded by the average
// of it and the frame before (the seed for the first).
void convertToOutput(const uint8_t* raw, int32_t frames, int32_t channels, bool sixteenBit, uint32_t shift,
                     const int32_t seed[2], int32_t* work, int16_t* out) {
    if (shift == 0 && sixteenBit) {
        // The output's own rate and size: copied, a mono side twice.
        if (channels == 2) {
            std::memcpy(out, raw, size_t(frames) * 4);
            return;
        }
        for (int32_t i = 0; i < frames; ++i) {
            int16_t v = int16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
            out[2 * i] = out[2 * i + 1] = v;
        }
        return;
    }
    for (int32_t i = 0; i < frames * channels; ++i)
        work[i] = sixteenBit ? int32_t(int16_t(raw[2 * i] | (raw[2 * i + 1] << 8))) : int32_t(raw[i]);
    int32_t n = frames;
    for (uint32_t pass = 0; pass < shift; ++pass) {
        for (int32_t k = n - 1; k >= 0; --k) {
            for (int32_t c = channels - 1; c >= 0; --c) {
                int32_t b = work[k * channels + c];
                int32_t a = k == 0 ? seed[c] : work[(k - 1) * channels + c];
                int32_t average = sixteenBit ? (a + b) / 2 : (a + b) >> 1;
                work[(2 * k + 1) * channels + c] = b;
                work[(2 * k) * channels + c] = average;
            }
        }
        n *= 2;
    }
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t c = 0; c < 2; ++c) {
            int32_t v = work[i * channels + (channels == 2 ? c : 0)];
            out[2 * i + c] = sixteenBit ? int16_t(v) : int16_t((v - 128) * 256);
        }
    }
}

}  // namespace

int32_t SoundMixerCore::produceFrames(MixerChannel* c, int32_t index, uint8_t* raw, int32_t need, uint32_t shift,
                                      int32_t bpf) {
    CoreSound* s = c->sound;
    int32_t produced = 0;
    // Each round either decodes or meets the end of the data; a sound that
    // loops without yielding frames stops trying for this buffer.
    for (int32_t round = 0; produced < need && round < 16; ++round) {
        int32_t wanted = std::min(need - produced, c->endPosition - c->playPosition);
        bool atEnd = wanted <= 0;
        if (!atEnd) {
            bool mayDecode = !s->buffering || s->complete;
            int32_t got = mayDecode ? decodeInto(c, raw + produced * bpf, wanted) : 0;
            got = std::clamp(got, 0, wanted);
            if (!c->scriptChannel) {
                // A timeline's sound moves on by the frames asked for; what
                // the decoder did not give is silence.
                got = wanted;
            }
            produced += got;
            c->playPosition += got;
            c->counters[index] += got << shift;
            if (got == wanted)
                continue;
            if (!s->complete) {
                // The data of a loading sound ran out: silence until more
                // arrives, and the position waits.
                s->buffering = true;
                break;
            }
            atEnd = true;  // complete data ended before its count
        }
        if (atEnd) {
            int32_t wasLoops = c->loops;
            c->loops -= 1;
            if (wasLoops < 2) {
                c->completion = c->client() != nullptr;
                c->stopped = true;
                reapNeeded_ = true;
                break;
            }
            if (c->version >= 10) {
                c->played = 0;
                std::fill(std::begin(c->counters), std::end(c->counters), 0);
            }
            c->playPosition = c->inPoint >> shift;
            restartChannelDecoder(c);
        }
    }
    return produced;
}

int32_t SoundMixerCore::produceStreamed(MixerChannel* c, int32_t index, uint8_t* raw, int32_t need, uint32_t shift,
                                        int32_t bpf) {
    int32_t produced = 0;
    while (produced < need) {
        if (c->blockFramesLeft <= 0) {
            if (c->streamBlocks.empty()) {
                if (c->streamEnded) {
                    c->finished = true;
                    c->blockSound.complete = true;
                }
                break;  // an underrun, or the end: the rest is silence
            }
            StreamBlock b = c->streamBlocks.pop();
            c->blockSilent = b.silence || !b.data;
            c->blockFramesLeft = b.frames;
            if (c->streamEnded && c->streamBlocks.empty())
                c->blockSound.complete = true;  // the last block: its last frame needs no follower
            if (!c->blockSilent) {
                c->blockSound.data = b.data;
                c->blockSound.dataLength = b.length;
                if (!c->decoder->readsAcrossBlocks())
                    c->decoder->continueWith(&c->blockSound);
                if (b.drop > 0)
                    c->decoder->decompress(nullptr, b.drop);
            }
            continue;
        }
        int32_t n = std::min(need - produced, c->blockFramesLeft);
        if (!c->blockSilent)
            decodeInto(c, raw + produced * bpf, n);  // frames it does not give stay silent
        produced += n;
        c->blockFramesLeft -= n;
        c->counters[index] += n << shift;
    }
    return produced;
}

void SoundMixerCore::mixChannel(MixerChannel* c, int32_t index, int16_t* out) {
    const int32_t frames = framesPerBuffer_;
    c->counters[index] = 0;
    SoundFrameLayout layout = c->decoder->layout();
    if (c->rateConverter)
        layout.rate = SampleRateConverter::kOutputRate;
    uint32_t shift = rateShiftOf(layout.rate);
    int32_t need = frames >> shift;
    int32_t bpf = layout.bytesPerFrame();
    uint8_t raw[kMaxFramesPerBuffer * 4];
    std::memset(raw, layout.sixteenBit ? 0 : 128, size_t(need * bpf));
    int32_t offset = 0;
    if (c->startDelay44 > 0) {
        int64_t wait = std::min<int64_t>(c->startDelay44, frames);
        c->startDelay44 -= wait;
        offset = int32_t(wait) >> shift;
    }
    if (offset < need) {
        if (c->isStreamed())
            produceStreamed(c, index, raw + offset * bpf, need - offset, shift, bpf);
        else
            produceFrames(c, index, raw + offset * bpf, need - offset, shift, bpf);
    }
    if (!c->seeded) {
        for (int32_t ch = 0; ch < layout.channels; ++ch)
            c->seed[ch] = layout.sixteenBit ? int32_t(int16_t(raw[2 * ch] | (raw[2 * ch + 1] << 8))) : raw[ch];
        c->seeded = true;
    }
    if (out) {
        int32_t work[kMaxFramesPerBuffer * 2];
        convertToOutput(raw, need, layout.channels, layout.sixteenBit, shift, c->seed, work, out);
    }
    // The next buffer's seed: this one's last frame.
    const uint8_t* last = raw + (need - 1) * bpf;
    for (int32_t ch = 0; ch < layout.channels; ++ch)
        c->seed[ch] = layout.sixteenBit ? int32_t(int16_t(last[2 * ch] | (last[2 * ch + 1] << 8))) : last[ch];
    if (!out)
        return;
    bool mono = layout.channels == 1;
    if (c->fadeIn) {
        EnvelopePoint ramp[2] = {{0, 0, 0}, {uint32_t(std::min(frames, 11025)), 32768, 32768}};
        applyEnvelope(ramp, 2, 0, out, frames, mono);
        c->fadeIn = false;
    }
    if (c->envelopeCount > 0)
        applyEnvelope(c->envelope, std::min(c->envelopeCount, MixerChannel::kMaxEnvelopePoints), c->envelopeClock,
                      out, frames, mono);
    c->envelopeClock += uint32_t(frames);
    applyTransform(c->mixTransform, out, frames, 2);
    if (c->peaksRequested) {
        int32_t lo[2] = {32767, 32767}, hi[2] = {-32768, -32768};
        for (int32_t i = 0; i < frames; ++i) {
            for (int32_t ch = 0; ch < 2; ++ch) {
                lo[ch] = std::min<int32_t>(lo[ch], out[2 * i + ch]);
                hi[ch] = std::max<int32_t>(hi[ch], out[2 * i + ch]);
            }
        }
        c->leftPeak = hi[0] - lo[0];
        c->rightPeak = hi[1] - lo[1];
    }
}

void SoundMixerCore::mix(int32_t index) {
    BufferRecord& record = records_[index];
    const int32_t frames = framesPerBuffer_;
    int32_t mixed = 0;
    bool idle = true;
    for (MixerChannel* c = channels_; c; c = c->next) {
        if (c->startPending) {
            idle = false;
            continue;
        }
        if (c->stopped || c->playerPaused || !c->decoder)
            continue;
        int16_t* out = nullptr;
        if (mixed < kMaxChannels) {
            if (!scratch_[mixed])
                scratch_[mixed].reset(new int16_t[size_t(frames) * 2]());
            out = scratch_[mixed].get();
            mixed += 1;
        }
        mixChannel(c, index, out);
        if (!(c->isStreamed() && c->drained))
            idle = false;
        if (c->isStreamed() && c->finished && c->drained) {
            // Played out: the channel goes.
            c->stopped = true;
            reapNeeded_ = true;
        }
    }
    idleBuffers_ = idle ? idleBuffers_ + 1 : 0;
    idleCheck();
    int32_t* sum = accumulator_.get();
    std::memset(sum, 0, size_t(frames) * 2 * sizeof(int32_t));
    for (int32_t k = 0; k < mixed; ++k) {
        const int16_t* s = scratch_[k].get();
        for (int32_t i = 0; i < frames * 2; ++i)
            sum[i] += s[i];
    }
    int16_t* out = record.data;
    for (int32_t i = 0; i < frames * 2; ++i)
        out[i] = int16_t(std::clamp(sum[i], -32768, 32767));
    if (spectrumEnabled_) {
        int32_t n = std::min(frames, 512);
        std::memset(snapshot_, 0, sizeof snapshot_);
        for (int32_t i = 0; i < n; ++i) {
            snapshot_[i] = out[2 * i];
            snapshot_[512 + i] = out[2 * i + 1];
        }
    }
}

}  // namespace tuvo
