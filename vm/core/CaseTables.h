// The generated case-mapping tables of the string operations.
#pragma once

#include <cstdint>

namespace tuvo {

struct CasePair {
    uint16_t from;
    uint16_t to;
};

// Sorted by `from`; units from U+0080.
extern const CasePair kUpperCasePairs[];
extern const int kUpperCasePairCount;
extern const CasePair kLowerCasePairs[];
extern const int kLowerCasePairCount;

}  // namespace tuvo
