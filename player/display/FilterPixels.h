// Filters run over pictures in memory: the reach a filter list adds around
// the picture it works on, and the filters applied in list order.
#pragma once

#include <cstdint>

#include "player/display/FilterRecord.h"

namespace tuvo {

// How far the filters' output reaches beyond their input, in pixels per
// side.
struct FilterReach {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

FilterReach filterReach(const FilterList& filters);

// Runs the filters over a picture (premultiplied 32-bit pixels, rows
// top-down) in place; the picture already holds the reach around its
// content. Filters without a definition here leave the picture as it is.
void applyFilters(const FilterList& filters, uint32_t* pixels, int32_t width, int32_t height);

// Whether two lists hold the same filters with the same values.
bool sameFilters(const FilterList& a, const FilterList& b);

}  // namespace tuvo
