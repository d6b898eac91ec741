// A counted buffer of decoded pixels that several holders show: the bitmap
// definition that decoded them and each bitmap that shares them until it
// needs pixels of its own (player/movie/CharacterPixels.h makes them).
#pragma once

#include <cstdint>

namespace tuvo {

struct CharacterDef;
class PixelBuffer;

// A definition's buffer, counted: the definition holds one reference, each
// sharing bitmap another. When the definition goes while others share the
// pixels, they are decoded once more if they must be and kept for the rest
// of the holder's life (nothing can decode them again).
class SharedPixels {
public:
    PixelBuffer* buffer() const { return buffer_; }
    void retain() { ++count_; }
    void release();
    int32_t count() const { return count_; }

private:
    friend PixelBuffer* characterPixels(CharacterDef* def);
    friend SharedPixels* characterPixelsHolder(CharacterDef* def);
    friend SharedPixels* shareCharacterPixels(CharacterDef* def);
    friend void releaseCharacterPixels(CharacterDef* def);
    explicit SharedPixels(PixelBuffer* buffer) : buffer_(buffer) {}
    ~SharedPixels();
    PixelBuffer* buffer_;
    int32_t count_ = 1;
};

}  // namespace tuvo
