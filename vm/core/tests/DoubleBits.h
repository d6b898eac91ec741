// A double's bit pattern and back, for tests that compare doubles exactly
// (signed zeros and NaN payloads included).
#pragma once

#include <cstdint>
#include <cstring>

namespace tuvo::test {

inline uint64_t bitsOf(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

inline double fromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace tuvo::test
