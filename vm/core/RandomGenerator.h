// The VM's pseudo-random generator (Math.random, QCache eviction).
#pragma once

#include <cstdint>

namespace tuvo {

// A 32-bit Galois shift register with a scrambling output step. Not for
// anything that needs unpredictability.
struct RandomGenerator {
    uint32_t state = 0;
    uint32_t mask = 0;
    uint32_t limit = 0;

    // Seeds from the low 32 bits of the monotonic tick clock.
    void seed();
    // Seeds with a given state (0 reseeds from the clock on the next call).
    void seedWith(uint32_t value);
    // A 31-bit pseudo-random integer.
    uint32_t next();
    // 0 for n <= 0 (without stepping), else next() modulo n.
    uint32_t nextBelow(int32_t n);
    // next() * 2^-31, in [0, 1).
    double nextDouble();
};

}  // namespace tuvo
