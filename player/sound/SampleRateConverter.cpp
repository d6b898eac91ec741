/*
 * Pulls chunks from a decoder, interpolates them into held_ and hands frames out from there. The
 * last input frame and the fractional position carry over between chunks, so the joins are
 * interpolated like the rest; reset forgets both before unrelated input.
 */
#include "player/sound/SampleRateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tuvo {

void SampleRateConverter::reset() {
    heldRead_ = heldCount_ = 0;
    previous_[0] = previous_[1] = 0;
    position_ = 0;
    primed_ = false;
}

// Appends the 44.1 kHz frames of one decoded chunk to the held frames.
int32_t SampleRateConverter::convert(const int16_t* in, int32_t inFrames, int32_t channels, uint32_t rate) {
    if (inFrames <= 0)
        return 0;
    if (!primed_) {
        // The first output frame is the first input frame.
        for (int32_t c = 0; c < channels; ++c)
            previous_[c] = in[c];
        // On this scale 0 is previous_ and 1 is the chunk's first frame.
        position_ = 1;
        primed_ = true;
    }
    double step = double(rate) / kOutputRate;
    int32_t made = 0;
    int32_t room = kHeldFrames - heldCount_;
    int16_t* out = held_ + 2 * heldCount_;
    // Input index -1 is previous_, 0.. the chunk.
    while (made < room && position_ < inFrames - 1 + 1) {
        int32_t i = int32_t(std::floor(position_));
        double f = position_ - i;
        for (int32_t c = 0; c < channels; ++c) {
            double a = i == 0 ? previous_[c] : in[(i - 1) * channels + c];
            double b = in[i * channels + c];
            out[made * channels + c] = int16_t(std::lround(a + (b - a) * f));
        }
        made += 1;
        position_ += step;
    }
    // Rebases the position on the new previous_. A first chunk of 2 frames at 16 kHz gives outputs
    // at 1, 1.36 and 1.73; the next, 2.09, becomes 0.09, just past the chunk's last frame.
    position_ -= inFrames;
    for (int32_t c = 0; c < channels; ++c)
        previous_[c] = in[(inFrames - 1) * channels + c];
    heldCount_ += made;
    return made;
}

int32_t SampleRateConverter::pull(SoundDecoder& decoder, int16_t* out, int32_t frames) {
    SoundFrameLayout layout = decoder.layout();
    int32_t channels = layout.channels;
    int32_t done = 0;
    int16_t chunk[1024 * 2];
    while (done < frames) {
        if (heldRead_ < heldCount_) {
            int32_t n = std::min(heldCount_ - heldRead_, frames - done);
            std::memcpy(out + done * channels, held_ + heldRead_ * channels, size_t(n * channels) * 2);
            heldRead_ += n;
            done += n;
            continue;
        }
        // held_ is empty whenever convert runs, so its frames start at the beginning of the buffer
        // for mono and stereo alike.
        heldRead_ = heldCount_ = 0;
        // Asks for about the input still needed and one frame more: 441 frames at 8 kHz take 80 +
        // 1. If a chunk yields too few, the loop asks again.
        int32_t want = int32_t(std::ceil(double(frames - done) * layout.rate / kOutputRate)) + 1;
        want = std::clamp(want, 1, 1024);
        int32_t got = decoder.decompress(chunk, want);
        if (got <= 0)
            break;
        convert(chunk, got, channels, layout.rate);
    }
    return done;
}

}  // namespace tuvo
