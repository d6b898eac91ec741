// What the image tests read back of a decode: a bitmap record as the
// decoder's input (a version 13 movie's), and a buffer's pixel words, top
// row first (none while the buffer has no published pixels).
#pragma once

#include <cstdint>
#include <vector>

#include "player/image/PixelBuffer.h"

namespace tuvo::test {

inline EncodedImage encodedOf(const std::vector<uint8_t>& record) {
    EncodedImage image;
    image.record = record.data();
    image.length = int32_t(record.size());
    image.swfVersion = 13;
    return image;
}

inline std::vector<uint32_t> wordsOf(PixelBuffer& b) {
    std::vector<uint32_t> words;
    PixelLock lock(b, PixelAccess::Read);
    if (!b.published())
        return words;
    for (int32_t y = 0; y < b.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(b.rowAt(y));
        words.insert(words.end(), row, row + b.width());
    }
    return words;
}

}  // namespace tuvo::test
