/*
 * Builds a table of filter rows, one per fractional position between two input frames, and applies
 * it to a sliding window of input. The constructor fills the table once; convert only reads it and
 * keeps its window and phase in locals, so each call starts from silence.
 */
#include "player/sound/PcmResampler.h"

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {

constexpr double kPi = 3.14159265358979323846;

double sinc(double x) { return std::fabs(x) < 1.8e-8 ? 1.0 : std::sin(x) / x; }

// The modified Bessel function of order 0, summed until a term's square is
// below 1e-21 of the sum.
double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 500; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term * term < 1e-21 * sum)
            break;
    }
    return sum;
}

}  // namespace

PcmResampler::PcmResampler(double inputRate) : rate_(inputRate) {
    long rounded = std::lround(inputRate);
    if (rounded == 44100)
        return;
    // The steps of these rates, 2, 1/4 and 1/2 input frames per output frame, fall exactly on
    // quarter positions, so four rows are enough.
    phases_ = rounded == 88200 || rounded == 11025 || rounded == 22050 ? 4 : 64;
    // Above 44.1 kHz the pass band shrinks to what the output can hold: 88200 Hz gives 0.5. Lower
    // rates keep 1.
    double cutoff = std::min(1.0, 44100 / inputRate);
    rows_.resize(size_t(phases_ + 1) * kTaps);
    for (int32_t p = 0; p < phases_; ++p) {
        double sum = 0;
        double* row = rows_.data() + size_t(p) * kTaps;
        for (int32_t i = 0; i < kTaps; ++i) {
            // The distance from the row's centre, which is tap 15 for phase 0 and moves towards
            // tap 16 as the phase grows.
            double t = i - 15 - double(p) / phases_;
            double w = besselI0(16 * std::sqrt(std::max(0.0, 1 - (t / 16) * (t / 16))));
            row[i] = sinc(cutoff * kPi * t) * w;
            sum += row[i];
        }
        // Dividing by the sum makes each row add up to 1, so a constant input keeps its level and
        // the window needs no scaling of its own.
        for (int32_t i = 0; i < kTaps; ++i)
            row[i] /= sum;
    }
    // The extra row repeats the first.
    std::copy(rows_.begin(), rows_.begin() + kTaps, rows_.begin() + size_t(phases_) * kTaps);
}

int64_t PcmResampler::outputFrames(int64_t inputFrames, double inputRate) {
    // Rounded down: 1000 frames at 48000 Hz make 918, not 918.75.
    return int64_t(std::floor(double(inputFrames) * 44100 / inputRate));
}

void PcmResampler::convert(const std::vector<float>& input, int64_t inputFrames, int16_t* out, int64_t outFrames) const {
    // A ring of the last 32 input frames, silent at first; `head` is the
    // slot the next frame goes to, and so the oldest.
    float ring[kTaps][2] = {};
    int32_t head = 0;
    int64_t read = 0;
    double accumulator = 0;
    for (int64_t o = 0; o < outFrames; ++o) {
        // The accumulator counts in 1/44100 of an input frame and ends this loop in [-44100, 0).
        // At 22050 Hz it goes -44100, -22050, then 0, which takes the next frame: one read for
        // every two outputs.
        for (; accumulator >= 0; accumulator -= 44100) {
            bool present = read < inputFrames;
            ring[head][0] = present ? input[size_t(2 * read)] : 0.0f;
            ring[head][1] = present ? input[size_t(2 * read + 1)] : 0.0f;
            head = (head + 1) % kTaps;
            read += 1;
        }
        for (int32_t c = 0; c < 2; ++c) {
            double v;
            if (phases_ == 0) {
                v = ring[head][c];
            } else {
                // Rounding to the nearest row can give phases_ itself: a fraction of 0.995 with 64
                // phases is 63.68, so row 64. The extra row keeps that index inside the table.
                int64_t row = std::llround((accumulator + 44100) * phases_ / 44100);
                row = std::clamp<int64_t>(row, 0, phases_);
                const double* taps = rows_.data() + size_t(row) * kTaps;
                v = 0;
                for (int32_t k = 0; k < kTaps; ++k)
                    v += ring[(head + k) % kTaps][c] * taps[k];
            }
            out[2 * o + c] = int16_t(std::clamp<double>(std::round(v), -32768, 32767));
        }
        accumulator += rate_;
    }
}

}  // namespace tuvo
