// The conversions the legacy native classes apply to their receivers and
// arguments: the display node a value stands for (a clip reference or a
// clip's own object) and the bitmap of a legacy BitmapData value or of a
// target path naming one.
#pragma once

#include "player/legacy/Raz1Value.h"

namespace tuvo {

class BitmapDataCore;
struct SRECT;
class CorePlayer;
class DisplayNode;
class Raz1Object;

namespace Raz1Natives {

// The live script object of a clip reference, or the object itself.
Raz1Object* objectOfValue(Raz1Value value);
// The display node a value names: a string is a target path resolved from
// base (level 0 without one), a clip reference or clip object gives its
// node; null for anything else and for a clip whose node has gone.
DisplayNode* displayNodeOfValue(CorePlayer* player, DisplayNode* base, Raz1Value value);
// A string argument that names a clip (a target path from base) becomes a
// clip reference to it, any other string null; other values stay.
void valueToClipReference(CorePlayer* player, DisplayNode* base, Raz1Value* value);
// The pixels of a legacy BitmapData object, or of the bitmap a clip
// reference or a target path (from base, level 0 without one) names. Null
// otherwise.
BitmapDataCore* bitmapOfValue(CorePlayer* player, DisplayNode* base, Raz1Value value);

}  // namespace Raz1Natives

// A rectangle object's "x", "y", "width" and "height" in whole pixels
// (truncated), as xmin, xmax, ymin, ymax; false when a member is missing
// or holds an object, which is reported (LegacyConversions.cpp).
bool safeToRect(CorePlayer* player, Raz1Value value, SRECT* out);

}  // namespace tuvo
