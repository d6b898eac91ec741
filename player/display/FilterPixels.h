// Filters run over pictures in memory: the reach a filter adds around the
// picture it works on, and the filters applied in place. Defined here: the
// blur (a separable box blur with fractional widths, repeated once per
// quality pass) and the colour matrix; the shadow family, the convolution
// and the displacement map have kernels of their own (FilterKernels.h).
// The shader filter runs the kernel its record carries (the shader kernel
// interpreter of player/image); a shader filter without one has no
// definition.
// Pictures are premultiplied 32-bit pixels (alpha in the top byte), rows
// top-down.
#pragma once

#include <cstdint>

#include "player/base/FilterRecord.h"

namespace tuvo {

// How far a filter's output reaches beyond its input, in pixels per side.
struct FilterReach {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

FilterReach filterReach(const FilterRecord& filter);
// The reaches of a list added up (each filter works on the one before).
FilterReach filterReach(const FilterList& filters);

// Whether the filter has a definition here (a shader filter: a kernel).
bool filterRunsOnPictures(const FilterRecord& filter);

// Runs one filter over a picture in place; the picture already holds the
// reach around its content. `opaque` pictures keep alpha 255. False for a
// filter without a definition here (the picture is left as it is).
enum class PictureAlpha : uint8_t { Transparent, Opaque };
bool filterPicture(const FilterRecord& filter, uint32_t* pixels, int32_t width, int32_t height, PictureAlpha alpha);

// Runs the filters in list order.
void applyFilters(const FilterList& filters, uint32_t* pixels, int32_t width, int32_t height);

// Whether two lists hold the same filters with the same values.
bool sameFilters(const FilterList& a, const FilterList& b);

// One pass group of the box blur over `rows` rows of `length` pixels: row r
// of `source` (stride in pixels) is blurred `passes` times with width `w`
// and written transposed, element k of row r to destination[k * stride +
// r]. A width that needs no blur copies transposed. Exposed for tests.
void boxBlurRows(const uint32_t* source, int32_t sourceStride, uint32_t* destination, int32_t destinationStride,
                 int32_t length, int32_t rows, int32_t passes, double w);

}  // namespace tuvo
