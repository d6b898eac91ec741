// The player's number helpers: NaN and infinity tests, rounding, the integer
// noise generator, and the saturating conversions of numbers that come from
// content.
#pragma once

#include <cstdint>

namespace tuvo {

// The quiet NaN with every mantissa bit set.
double getNaN();
double getInfinity();
// 1 for +Infinity, -1 for -Infinity, else 0.
int32_t infiniteSign(double x);
bool doubleIsNaN(double x);
// Equal numbers and same-signed infinities; never with NaN.
bool doublesEqual(double a, double b);
// fmod; NaN for a divisor of 0.
double doubleRemainder(double x, double y);
double truncateToward0(double x);
// floor(x + 0.5).
double roundHalfUp(double x);

// 32-bit integer noise (a hash of x).
int32_t integerNoise(int32_t x);

// A 31-bit pseudo-random stream: a Galois shift register mixed by the noise
// function. A zero register is seeded from the platform clock on first use;
// tests seed it.
struct NoiseRandom {
    uint32_t reg = 0;
    uint32_t mask = 0;
    uint32_t limit = 0;
    int32_t next();
    void seed(uint32_t value);
};

// nextPowerOfTwo (the smallest power of two at least n, at least 2) is the
// VM's (vm/core/MathUtils.h).

// The fixed-point sine, cosine and arctangent in degrees are the geometry's
// (player/base/geom/FixedAngle.h).

// Numbers from content become integers by saturating: NaN gives 0, values
// beyond the range give its end. Never undefined behaviour on any double.
int32_t saturatingToInt32(double x);
int64_t saturatingToInt64(double x);
uint8_t saturatingToUint8(double x);
// x times factor, truncated toward 0 and saturated (pixels to twips: 20;
// percentages to 0..256: 2.56; multipliers to 8.8 fixed point: 256).
int32_t saturatingScale(double x, double factor);
// Pixels to twips truncated toward 0 over the whole int32 range (the display
// list's rounded conversion is pixelsToTwips in player/display/TwipConversion.h).
int32_t truncatedPixelsToTwips(double pixels);
int32_t toFixed8(double multiplier);

}  // namespace tuvo
