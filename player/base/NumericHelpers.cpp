#include "player/base/NumericHelpers.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "platform/linux/port/PlatformClock.h"

namespace tuvo {

double getNaN() {
    uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

double getInfinity() { return HUGE_VAL; }

int32_t infiniteSign(double x) {
    if (!std::isinf(x))
        return 0;
    return x > 0 ? 1 : -1;
}

bool doubleIsNaN(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull) != 0;
}

bool doublesEqual(double a, double b) {
    if (doubleIsNaN(a) || doubleIsNaN(b))
        return false;
    return a == b;
}

double doubleRemainder(double x, double y) {
    if (y == 0)
        return getNaN();
    return std::fmod(x, y);
}

double truncateToward0(double x) { return std::trunc(x); }
double roundHalfUp(double x) { return std::floor(x + 0.5); }

int32_t integerNoise(int32_t x) {
    uint32_t u = uint32_t(x);
    int32_t v = int32_t((u ^ (u << 13)) - uint32_t(int32_t(u) >> 21));
    uint32_t w = uint32_t(v);
    w = w + ((w * (w * w * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu);
    return int32_t((w ^ (w * 8192u)) - uint32_t(int32_t(w) >> 21));
}

void NoiseRandom::seed(uint32_t value) {
    reg = value ? value : 1;
    mask = 0x48000000u;
    limit = 0x7FFFFFFFu;
}

int32_t NoiseRandom::next() {
    if (reg == 0)
        seed(uint32_t(platformClock()->monotonicMillis()) | 1u);
    uint32_t out = reg & 1u;
    reg >>= 1;
    if (out)
        reg ^= mask;
    uint32_t b = reg;
    uint32_t c = ((b * 71u) ^ (b * 0x8E000u)) - uint32_t(int32_t(b * 71u) >> 21);
    c = c + ((c * (c * c * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu);
    return int32_t(((c ^ (c << 13)) - uint32_t(int32_t(c) >> 21)) & 0x7FFFFFFFu);
}

int32_t saturatingToInt32(double x) {
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return int32_t(x);
}

int64_t saturatingToInt64(double x) {
    if (std::isnan(x))
        return 0;
    if (x >= 9223372036854775807.0)
        return INT64_MAX;
    if (x <= -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(x);
}

uint8_t saturatingToUint8(double x) {
    if (std::isnan(x) || x <= 0)
        return 0;
    if (x >= 255)
        return 255;
    return uint8_t(x);
}

int32_t saturatingScale(double x, double factor) { return saturatingToInt32(x * factor); }
int32_t truncatedPixelsToTwips(double pixels) { return saturatingScale(pixels, 20.0); }
int32_t toFixed8(double multiplier) { return saturatingScale(multiplier, 256.0); }

}  // namespace tuvo
