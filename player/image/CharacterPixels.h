// The pixels of a movie's bitmap definitions: one PixelBuffer per
// definition, made on first use and kept with the definition (its payload),
// its pixels decoded from the definition's record whenever they are needed
// and missing. Shape fills read the buffer as it is; bitmaps of BitmapData
// and Bitmap objects share it (counted) until they need pixels of their own.
#pragma once

#include <cstdint>

namespace tuvo {

class PixelBuffer;
class RasterBitmap;
class ShapeBitmapSource;
struct CharacterDef;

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
    friend SharedPixels* shareCharacterPixels(CharacterDef* def);
    friend void releaseCharacterPixels(CharacterDef* def);
    explicit SharedPixels(PixelBuffer* buffer) : buffer_(buffer) {}
    ~SharedPixels();
    PixelBuffer* buffer_;
    int32_t count_ = 1;
};

// The buffer of a bitmap definition (null for any other kind), with its
// pixels decoded when they can be.
PixelBuffer* characterPixels(CharacterDef* def);
// The definition's pixels, one more reference taken for the caller; null
// for another kind or pixels that cannot be decoded.
SharedPixels* shareCharacterPixels(CharacterDef* def);
// Frees the buffer of a bitmap definition (when the definition goes).
void releaseCharacterPixels(CharacterDef* def);
// Where the paint of a movie's shapes finds the pixels of bitmap fills.
ShapeBitmapSource* characterBitmapSource();

}  // namespace tuvo
