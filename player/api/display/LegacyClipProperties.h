// The numbered properties of legacy clips, _x (0) to _ymouse (21), read
// and written by index on the clip's display node and timeline, and the
// quality names the _quality and _highquality properties share with the
// stage. The movie's variables and clip members reach them through
// ClipPropertyHooks.h.
#pragma once

#include <cstdint>

#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;
class Raz1Object;

// The index of a name (ASCII case ignored; -1 for none).
int32_t propertyIndexOf(Raz1Value name);
// Reading by index: false without a clip with a node and a movie.
bool getPropertyByIndex(CorePlayer* player, Raz1Object* clip, int32_t index, Raz1Value* out);
double numericPropertyValue(CorePlayer* player, DisplayNode* node, int32_t index);
// Writing by index: 1 when something was stored.
int32_t setPropertyByIndex(CorePlayer* player, Raz1Object* clip, int32_t index, Raz1Value* value);
void setNumericProperty(CorePlayer* player, DisplayNode* node, int32_t index, double value);
// A script's write of a numeric property: only to a clip of a movie, and
// NaN changes nothing. False when nothing was written.
bool setNumericPropertyChecked(CorePlayer* player, Raz1Object* clip, int32_t index, double value);
// The stage quality's name ("LOW" ... "16X16"; null for none), and the
// stage quality set by name (false for an unknown name).
const char* qualityName(CorePlayer* player);
bool setQualityByName(CorePlayer* player, const char* name);

}  // namespace tuvo
