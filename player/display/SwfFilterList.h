// The filter list of a placement or button record in the movie file: the
// filters it names, read into filter records with their values in the
// units script sees (angles in degrees, alphas 0 to 1, strengths as
// numbers), so that a placed filter and a script-made one are one record.
#pragma once

#include <cstdint>

#include "player/base/FilterRecord.h"

namespace tuvo {

class SwfReader;

// Reads a FILTERLIST at the reader's position into `out` (appended; null
// only skips it). The number of filters the list announced, or -1 when it
// is cut short or damaged (the reader's error flag is then set and `out`
// keeps the filters read before the damage). A filter number without a
// definition is one byte: the next byte names the next filter.
int32_t readFromSwf(SwfReader& reader, FilterList* out);

}  // namespace tuvo
