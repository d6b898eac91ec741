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
// filter without a definition here (the picture is left as it is). Large
// pictures are filtered in bands on the process's background threads
// (BitmapFilter), with the one-thread result.
enum class PictureAlpha : uint8_t { Transparent, Opaque };
bool filterPicture(const FilterRecord& filter, uint32_t* pixels, int32_t width, int32_t height, PictureAlpha alpha);

// The list as a view scaled by (sx, sy) device pixels per pixel shows it:
// blur sizes, shadow and bevel offsets and displacement scales grow with
// the view, so a zoomed stage shows the filters as the content grows.
// Each blur size b above 1 (no blur) becomes (b - 1) * s + 1; an offset
// keeps its direction in content space, so under unequal scales its
// distance and angle both change. Values that are not numbers stay as
// they are. Scale (1, 1) gives the list unchanged.
FilterList filtersAtScale(const FilterList& filters, double sx, double sy);

// Runs the filters in list order.
void applyFilters(const FilterList& filters, uint32_t* pixels, int32_t width, int32_t height);

// What rerunning a list over part of a picture needs. Each output pixel
// depends on the input pixels within `x` columns and `y` rows of it, and a
// run over a window at least `minWidth` x `minHeight` (or as wide or high
// as the picture) computes those pixels as a run over the whole picture
// does: the blur widths a filter takes are cut by the side it works on.
// False for a list with a filter that reads the whole picture (a shader
// kernel samples anywhere; a displacement map is placed on the object).
struct FilterDependency {
    int32_t x = 0;
    int32_t y = 0;
    int32_t minWidth = 0;
    int32_t minHeight = 0;
};
bool filterDependency(const FilterList& filters, FilterDependency& out);

// Brings `filtered` (the filters' result over all of `source`, both
// width x height) up to date after the source changed inside the
// rectangle [x0, x1) x [y0, y1): the pixels the change can reach are
// computed again from a window of the source around them. The list must
// have a dependency (above). The area of the filtered picture written is
// returned through `written` ({x0, x1, y0, y1} in pixels).
void refilterArea(const FilterList& filters, const FilterDependency& dependency, const uint32_t* source,
                  uint32_t* filtered, int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  int32_t (&written)[4]);

// Whether two filters, or two lists, hold the same filters with the same
// values (a NaN value never equals itself).
bool sameFilter(const FilterRecord& a, const FilterRecord& b);
bool sameFilters(const FilterList& a, const FilterList& b);

// One pass group of the box blur over `rows` rows of `length` pixels: row r
// of `source` (stride in pixels) is blurred `passes` times with width `w`
// and written transposed, element k of row r to destination[k * stride +
// r]. A width that needs no blur copies transposed. Exposed for tests.
void boxBlurRows(const uint32_t* source, int32_t sourceStride, uint32_t* destination, int32_t destinationStride,
                 int32_t length, int32_t rows, int32_t passes, double w);

}  // namespace tuvo
