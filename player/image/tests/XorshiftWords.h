// For tests: count words of the xorshift32 generator (shifts 13, 17, 5)
// from seed, the sequence a script can make with the same bit operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tuvo::test {

inline std::vector<uint32_t> xorshiftWords(size_t count, uint32_t seed = 2463534242u) {
    std::vector<uint32_t> words;
    words.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        words.push_back(seed);
    }
    return words;
}

}  // namespace tuvo::test
