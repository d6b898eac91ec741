#include "player/sound/SpectrumAnalysis.h"

#include <cmath>
#include <complex>

namespace tuvo {

namespace {

constexpr int32_t kPoints = 2048;

// The bin or sample read for output j: every other one without stretching,
// each once for 1 and 2, each (s - 1) times for s above 2.
int32_t indexOf(int32_t j, int32_t stretch) {
    if (stretch == 0)
        return j * 2;
    if (stretch <= 2)
        return j;
    return j / (stretch - 1);
}

// Radix-2, in place: bit-reversal order, then butterflies of spans 1 to
// 1024 with twiddles advanced by w <- w + w (-2 sin^2(theta / 2) + i
// sin(theta)).
void transform(std::complex<double>* x) {
    for (int32_t i = 1, j = 0; i < kPoints; ++i) {
        int32_t bit = kPoints >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (int32_t span = 1; span < kPoints; span <<= 1) {
        double theta = -2 * 3.14159265358979323846 / (2 * span);
        double s = std::sin(theta / 2);
        std::complex<double> step(-2 * s * s, std::sin(theta));
        std::complex<double> w(1, 0);
        for (int32_t m = 0; m < span; ++m) {
            for (int32_t k = m; k < kPoints; k += 2 * span) {
                std::complex<double> t = w * x[k + span];
                x[k + span] = x[k] - t;
                x[k] += t;
            }
            w += w * step;
        }
    }
}

}  // namespace

void computeSpectrum(const int16_t snapshot[1024], bool fftMode, int32_t stretch, float out[512]) {
    for (int32_t side = 0; side < 2; ++side) {
        const int16_t* s = snapshot + 512 * side;
        float* o = out + 256 * side;
        if (!fftMode) {
            for (int32_t j = 0; j < 256; ++j) {
                int32_t i = indexOf(j, stretch);
                o[j] = i < 512 ? float(s[i] / 32768.0) : 0.0f;
            }
            continue;
        }
        std::complex<double> x[kPoints];
        for (int32_t i = 0; i < 512; ++i)
            x[i] = std::complex<double>(s[i] / 32768.0, 0);
        transform(x);
        for (int32_t j = 0; j < 256; ++j) {
            double re = x[indexOf(j, stretch)].real();
            double v = re != 0 ? std::log(std::fabs(re)) / 4 : 0;
            o[j] = v > 0 ? float(v) : 0.0f;
        }
    }
}

}  // namespace tuvo
