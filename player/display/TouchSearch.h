// Touch proximity: a finger rarely lands exactly on a small interactive
// object, so the mouse-target search keeps, besides exact hits, the object
// whose outline passes nearest to the touch point within a tolerance. These
// are the records of that search and its small geometric routines.
// Distances are approximate vector lengths in the search's device units
// (sub-pixels).
#pragma once

#include <cstdint>

#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SPOINT.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

class DisplayNode;

// One object under test: the point it was tested against, the tolerance,
// and the closest outline point found so far with its distance.
struct TouchCandidate {
    SPOINT reference{0, 0};
    int32_t tolerance = 0;
    SPOINT closest{0, 0};
    int32_t distance = 0;

    void init(SPOINT point, int32_t limit) {
        reference = point;
        tolerance = distance = limit;
        closest = point;
    }
    // Takes the point when both axis distances are below the current
    // distance and its approximate length is smaller.
    void consider(SPOINT point);
};

struct TouchSearchState {
    SPOINT point{0, 0};
    int32_t toleranceX = 0;
    int32_t toleranceY = 0;
    SRECT area = SRECT::empty();
    int32_t limit = 0;
    DisplayNode* candidate = nullptr;  // interactive owner of the best outline (set by the search)
    DisplayNode* bestNode = nullptr;
    SPOINT bestPoint{0, 0};
    int32_t bestDistance = 0;

    // Best node none; limit and best distance the larger tolerance.
    void init(SPOINT at, int32_t tolX, int32_t tolY, const SRECT& inArea);
    void clear();
    void copyFrom(const TouchSearchState& other) { *this = other; }
    // Takes the candidate as the new best when the state still has a
    // positive best distance, the candidate is strictly closer and its point
    // lies inside the area (edges inclusive).
    void offer(DisplayNode* node, const TouchCandidate& c);
};

// The approximate lengths of the matrix's columns (a, b) and (c, d), 16.16.
void matrixAxisScales(const SMATRIX& m, int32_t out[2]);
// The point moved into the rectangle.
SPOINT clampPointToRect(const SRECT& rect, SPOINT point);
// Whether the point lies in the rectangle grown, per axis, by the scaled
// tolerance less half the rectangle's extent (never shrunk).
bool withinTouchTolerance(const SMATRIX& m, int32_t tolerance, SPOINT point, const SRECT& rect);

}  // namespace tuvo
