// Skipping a FILTERLIST record (placements and button records carry one).
#pragma once

#include <cstdint>

namespace tuvo {

class SwfReader;

// Skips a FILTERLIST; the count of filters, or -1 when it does not fit.
int32_t skipFilterList(SwfReader& r);

}  // namespace tuvo
