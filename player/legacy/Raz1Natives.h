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
// The display node of a clip reference or clip object; null for any other
// value and for a clip whose node has gone.
DisplayNode* displayNodeOfValue(Raz1Value value);
// The pixels of a legacy BitmapData object; a string is first taken as a
// target path from level 0. Null otherwise.
BitmapDataCore* bitmapOfValue(CorePlayer* player, Raz1Value value);

}  // namespace Raz1Natives

// A rectangle object's "x", "y", "width" and "height" in whole pixels
// (truncated), as xmin, xmax, ymin, ymax; false when a member is missing
// or holds an object, which is reported (LegacyConversions.cpp).
bool safeToRect(CorePlayer* player, Raz1Value value, SRECT* out);

}  // namespace tuvo
