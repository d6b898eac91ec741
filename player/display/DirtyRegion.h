// The dirty region of a paint target: what changed since the last update, as
// at most four rectangles (three between calls) in the target's supersampled
// pixels, and their union. Every invalidation is clipped to the target's
// area, and one inside a listed rectangle is not listed; when a fourth
// rectangle arrives, the pair whose merge wastes least is merged.
//
// Areas and merge costs are 64-bit: a rectangle of the 32-bit coordinate
// range has an area far beyond 32 bits, and a wrapped cost would merge the
// wrong pair (or none).
//
// Beside the four, a list of bands: small areas of one node that changes in
// many places at once (a video's changed macroblocks), each repainted on its
// own unless a listed rectangle covers it, so that they widen nobody's
// rectangles.
#pragma once

#include <cstdint>
#include <vector>

#include "player/base/geom/SRECT.h"

namespace tuvo {

// Whether an invalidated rectangle is first grown by twice the anti-alias
// factor on every side (covers the rasterizer's reach beyond the bounds).
enum class DirtyExpand : uint8_t { No, Yes };
// Whether mergeCheapestPair merges even when merging costs area.
enum class MergeForce : uint8_t { OnlyIfCheaper, Always };

struct DirtyRegion {
    static constexpr int32_t kMaxRects = 4;

    SRECT area = SRECT::empty();    // {0, width, 0, height} times the anti-alias factor
    SRECT bounds = SRECT::empty();  // union of everything invalidated since the last clear
    int32_t count = 0;
    int64_t areas[kMaxRects] = {};
    SRECT rects[kMaxRects] = {};
    std::vector<SRECT> bands;
    bool active = true;   // invalidation is ignored while clear
    bool frozen = false;  // invalidation is ignored while set

    static int64_t rectArea(const SRECT& r) {
        if (r.isEmpty())
            return 0;
        return (static_cast<int64_t>(r.xmax) - r.xmin) * (static_cast<int64_t>(r.ymax) - r.ymin);
    }

    // Empties the list and the union.
    void clear() {
        count = 0;
        bands.clear();
        bounds.setEmpty();
    }
    bool empty() const { return count == 0 && bands.empty(); }
    void invalidateAll(int32_t aaFactor) { invalidate(area, aaFactor, DirtyExpand::No); }
    void invalidate(const SRECT& rect, int32_t aaFactor, DirtyExpand expand);
    // Lists a band, clipped and grown as invalidate does (nothing when a
    // listed rectangle holds it already).
    void invalidateBand(const SRECT& rect, int32_t aaFactor, DirtyExpand expand);
    // The bands listed as rectangles (a display that paints at most the
    // four).
    void foldBands(int32_t aaFactor);
    // Merges the pair (i < j) whose bounding box adds least area to the two;
    // ties keep the first pair found. Without force only a pair whose merge
    // saves area. Returns whether a merge happened.
    bool mergeCheapestPair(MergeForce force);
    // Before an update: merge while merging saves area, then reshape every
    // strictly overlapping pair into two rectangles that do not overlap
    // (top, middle and bottom bands; the middle joins whichever neighbour
    // gives the smaller total).
    void optimise();
    // Drops rectangle i, moving the later ones down.
    void removeAt(int32_t i);

private:
    bool admit(const SRECT& rect, int32_t aaFactor, DirtyExpand expand, SRECT& clipped);
};

}  // namespace tuvo
