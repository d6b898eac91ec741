// A growable set of small non-negative integers (source lines with code,
// breakpoints): four words (256 bits) inline, doubling its word count in
// platform memory when a higher bit is set.
#pragma once

#include <cstdint>

namespace tuvo {

class BitSet {
public:
    BitSet() = default;
    ~BitSet();
    BitSet(const BitSet&) = delete;
    BitSet& operator=(const BitSet&) = delete;

    void set(uint32_t bit);
    void clear(uint32_t bit) {
        if (bit / 64 < words_)
            data()[bit / 64] &= ~(uint64_t(1) << (bit % 64));
    }
    void clearAll() {
        for (uint32_t w = 0; w < words_; ++w)
            data()[w] = 0;
    }
    bool get(uint32_t bit) const { return bit / 64 < words_ && (data()[bit / 64] >> (bit % 64)) & 1; }
    uint32_t wordCount() const { return words_; }

private:
    static constexpr uint32_t kInlineWords = 4;
    uint64_t* data() { return heap_ ? heap_ : inline_; }
    const uint64_t* data() const { return heap_ ? heap_ : inline_; }

    uint64_t inline_[kInlineWords] = {};
    uint64_t* heap_ = nullptr;
    uint32_t words_ = kInlineWords;
};

}  // namespace tuvo
