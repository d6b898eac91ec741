/*
 * Grows the word array on demand and sets bits in it; inline words serve until the first growth.
 */
#include "vm/core/BitSet.h"

#include <cstring>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

BitSet::~BitSet() {
    if (heap_)
        systemFree(heap_);
}

void BitSet::set(uint32_t bit) {
    uint32_t need = bit / 64 + 1;
    if (need > words_) {
        uint32_t words = words_;
        while (words < need)
            words *= 2;
        auto* grown = static_cast<uint64_t*>(systemMalloc(checkedSizeMultiply(words, 8), SystemZero));
        // Bit 300 needs five words, so four become eight. data() still returns the old storage
        // here.
        std::memcpy(grown, data(), size_t(words_) * 8);
        if (heap_)
            systemFree(heap_);
        heap_ = grown;
        words_ = words;
    }
    data()[bit / 64] |= uint64_t(1) << (bit % 64);
}

}  // namespace tuvo
