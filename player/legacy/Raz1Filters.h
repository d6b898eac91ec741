// The legacy bitmap filter classes (native classes 1101 to 1112): each
// instance owns the filter record the renderer and the script filters use,
// kept in the record's units (angles in degrees, alphas 0 to 1, strength
// as a number) after the legacy clamps and steps (alpha bytes, strength in
// 1/256) are applied on every store.
#pragma once

#include "player/base/FilterRecord.h"
#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;

// The filter record of a legacy filter object (kinds 28 to 36); null for
// any other value.
const FilterRecord* legacyFilterRecord(Raz1Value value);

// A new legacy Array holding a legacy filter object for each filter of the
// list, in order (undefined when the array cannot be made).
Raz1Value toRaz1Array(CorePlayer* player, const FilterList& list);
// Replaces the list by copies of the filters of a legacy array (read
// through an indirect value): elements that are not filter objects are
// skipped, and a value that is no object leaves the list empty. The copies
// do not follow later changes of the script objects.
void setFromRaz1Array(FilterList& list, Raz1Value value);

}  // namespace tuvo
