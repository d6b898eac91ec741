// The spectrum SoundMixer.computeSpectrum reports of the last mixed buffer:
// 256 values for the left side and 256 for the right, either the samples
// themselves or, in FFT mode, the logarithm of each bin's real part over a
// 2048-point transform of the side's 512 samples and 1536 zeros.
#pragma once

#include <cstdint>

namespace tuvo {

// snapshot: 512 left samples, then 512 right ones. out: 512 values.
void computeSpectrum(const int16_t snapshot[1024], bool fftMode, int32_t stretchFactor, float out[512]);

}  // namespace tuvo
