// The pixels of a movie's bitmap definitions: one PixelBuffer per
// definition, made on first use and kept with the definition (its payload),
// its pixels decoded from the definition's record whenever they are needed
// and missing. Shape fills read the buffer as it is; BitmapData and Bitmap
// objects copy its pixels.
#pragma once

namespace tuvo {

class PixelBuffer;
class RasterBitmap;
class ShapeBitmapSource;
struct CharacterDef;

// The buffer of a bitmap definition (null for any other kind), with its
// pixels decoded when they can be.
PixelBuffer* characterPixels(CharacterDef* def);
// Frees the buffer of a bitmap definition (when the definition goes).
void releaseCharacterPixels(CharacterDef* def);
// Where the paint of a movie's shapes finds the pixels of bitmap fills.
ShapeBitmapSource* characterBitmapSource();

}  // namespace tuvo
