// The pixels of a movie's bitmap definitions: one PixelBuffer per
// definition, made on first use and kept with the definition (its payload),
// its pixels decoded from the definition's record whenever they are needed
// and missing. Shape fills read the buffer as it is; bitmaps of BitmapData
// and Bitmap objects share it (counted) until they need pixels of their own.
#pragma once

#include <cstdint>

#include "player/image/SharedPixels.h"

namespace tuvo {

class BitmapDataCore;
class PixelBuffer;
class RasterBitmap;
class ShapeBitmapSource;
struct CharacterDef;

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
// A new core sharing the decoded pixels of a bitmap definition (until it is
// written to), or null when they cannot be had (a form without a decoder
// here, a damaged record, no memory).
BitmapDataCore* coreFromLibraryBitmap(const CharacterDef* def);

}  // namespace tuvo
