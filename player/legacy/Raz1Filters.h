// The legacy bitmap filter classes (native classes 1101 to 1112): each
// instance owns the filter record the renderer and the script filters use,
// kept in the record's units (angles in degrees, alphas 0 to 1, strength
// as a number) after the legacy clamps and steps (alpha bytes, strength in
// 1/256) are applied on every store.
#pragma once

#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;
struct FilterRecord;

// The filter record of a legacy filter object (kinds 28 to 36); null for
// any other value.
const FilterRecord* legacyFilterRecord(Raz1Value value);

}  // namespace tuvo
