// What the image decoder tests share: byte strings and a small
// deterministic random source for fixture pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace tuvo::test {

using Bytes = std::vector<uint8_t>;

// xorshift32; state must not be 0.
inline uint32_t nextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace tuvo::test
