#include "vm/core/RandomGenerator.h"

#include "platform/linux/port/VMPlatform.h"

namespace tuvo {

namespace {

constexpr uint32_t kFeedbackMask = 0x48000000u;
constexpr uint32_t kLimit = 0x7FFFFFFFu;

}  // namespace

void RandomGenerator::seed() { seedWith(static_cast<uint32_t>(monotonicTicks())); }

void RandomGenerator::seedWith(uint32_t value) {
    state = value;
    mask = kFeedbackMask;
    limit = kLimit;
}

uint32_t RandomGenerator::next() {
    if (state == 0) {
        seed();
        // A tick count whose low 32 bits are 0 would leave the register
        // stuck at 0; any non-zero state walks the whole cycle.
        if (state == 0) state = 1;
    }
    uint32_t s = state >> 1;
    if (state & 1) s ^= mask;
    state = s;
    // Signed arithmetic on wrapping 32-bit words: ">>" on c is arithmetic.
    uint32_t a = s * 71u;
    int32_t c = static_cast<int32_t>(((s * 0x8E000u) ^ a) - static_cast<uint32_t>(static_cast<int32_t>(a) >> 21));
    uint32_t uc = static_cast<uint32_t>(c);
    uc = uc + ((uc * (uc * uc * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu);
    c = static_cast<int32_t>(uc);
    uint32_t result = ((uc ^ (uc << 13)) - static_cast<uint32_t>(c >> 21)) & 0x7FFFFFFFu;
    return result;
}

uint32_t RandomGenerator::nextBelow(int32_t n) {
    if (n <= 0) return 0;
    return next() % static_cast<uint32_t>(n);
}

double RandomGenerator::nextDouble() { return next() * (1.0 / 2147483648.0); }

}  // namespace tuvo
