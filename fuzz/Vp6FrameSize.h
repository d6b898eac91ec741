// The size a VP6 key frame announces, for the fuzz targets that decode VP6:
// a decoder's work grows with the picture, while pictures of a few
// macroblocks a side reach every path of it (edges, vectors beyond them,
// both token coders), so inputs that announce more are left out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

// Whether the frame's key-frame header (the size after the two or four
// header bytes) announces at most `limit` macroblock rows and columns; a
// frame that is no key frame passes, a key frame cut before its size does
// not (the decoder reads what is missing as zeros, and the size it then
// finds may be anything).
inline bool vp6FrameWithin(const uint8_t* frame, size_t size, uint8_t limit) {
    if (size >= 1 && (frame[0] & 0x80))
        return true;
    if (size < 2)
        return size == 0;
    size_t at = ((frame[0] & 1) || (frame[1] & 6) == 0) ? 4 : 2;
    return at + 1 < size && frame[at] <= limit && frame[at + 1] <= limit;
}

}  // namespace tuvo
