// The pixels of a movie's bitmap definitions: one PixelBuffer per
// definition, made on first use and kept with the definition (its payload),
// its pixels decoded from the definition's record whenever they are needed
// and missing. Shape fills read the buffer as it is; bitmaps of BitmapData
// and Bitmap objects share it (counted) until they need pixels of their own.
#pragma once

#include <cstdint>

#include "player/image/SharedPixelsRef.h"

namespace tuvo {

class BitmapDataCore;
class ImageDecodeTask;
class PixelBuffer;
class RasterBitmap;
class ShapeBitmapSource;
struct CharacterDef;

// The buffer of a bitmap definition (null for any other kind), with its
// pixels decoded when they can be.
PixelBuffer* characterPixels(CharacterDef* def);
// Starts decoding the definition's pixels on the player's background work
// thread, ahead of any need (a Loader asked for its image to be decoded on
// load): the first use of the pixels takes them, waiting for the decode if
// it still runs. Null when there is nothing to start: pixels already
// there, a decode ahead already on its way, another kind, or no worker.
// The task belongs to the worker; the definition's buffer is linked to it
// until it ended.
ImageDecodeTask* startAsyncImageDecode(CharacterDef* def);
// Whether a decode ahead of the definition's pixels still runs (and is not
// cancelled). On a virtual clock it is waited for here, so the answer is
// no. A decode that ended gives the buffer its pixels here.
bool characterDecodeRunning(const CharacterDef* def);
// The decode ahead is no longer wanted (the load that asked for it was
// unloaded or replaced): the buffer takes nothing from it.
void cancelImageDecode(const CharacterDef* def);
// Whether the definition's present pixels came from a decode ahead.
bool characterPixelsCameAhead(const CharacterDef* def);
// The definition's pixels, one more reference taken for the caller; null
// for another kind or pixels that cannot be decoded.
SharedPixelsRef* shareCharacterPixels(CharacterDef* def);
// Frees the buffer of a bitmap definition (when the definition goes).
void releaseCharacterPixels(CharacterDef* def);
// Where the paint of a movie's shapes finds the pixels of bitmap fills.
ShapeBitmapSource* characterBitmapSource();
// A new core sharing the decoded pixels of a bitmap definition (until it is
// written to), or null when they cannot be had (a form without a decoder
// here, a damaged record, no memory).
BitmapDataCore* coreFromLibraryBitmap(const CharacterDef* def);

}  // namespace tuvo
