// A counted buffer of decoded pixels that several holders show: the bitmap
// definition that decoded them and each bitmap that shares them until it
// needs pixels of its own (player/moviemodel/CharacterPixels.h makes them).
#pragma once

#include <cstdint>

namespace tuvo {

class PixelBuffer;

// A definition's buffer, counted: the definition holds one reference, each
// sharing bitmap another. When the definition goes while others share the
// pixels, they are decoded once more if they must be and kept for the rest
// of the holder's life (nothing can decode them again). The buffer points
// back at its holder (PixelBuffer::sharedRef).
class SharedPixelsRef {
public:
    // The holder of buffer, made (owning the buffer, one reference) when it
    // has none; otherwise one more reference to it.
    static SharedPixelsRef* acquire(PixelBuffer* buffer);
    // Lets one reference go. The last one frees the holder and, unless
    // keepBuffer, the buffer. When one remains and the buffer is
    // discardable (its definition left the dictionary) and can be decoded
    // again, its pixels go until the next use.
    static void release(SharedPixelsRef* ref, bool keepBuffer = false);

    PixelBuffer* buffer() const { return buffer_; }
    int32_t count() const { return count_; }

private:
    explicit SharedPixelsRef(PixelBuffer* buffer) : buffer_(buffer) {}
    ~SharedPixelsRef() = default;
    PixelBuffer* buffer_;
    int32_t count_ = 1;
};

}  // namespace tuvo
