/*
 * Takes in changed rectangles, filters them through one shared gate and keeps the list short by
 * merging. Both invalidate and invalidateBand pass through admit, which clips the input and widens
 * the union, so the union covers bands as well as listed rectangles. The areas array mirrors the
 * rectangles slot by slot, and whatever changes a slot must change both, because merge costs are
 * read from the stored areas. optimise belongs after the invalidations of a frame, since it may
 * leave an empty rectangle in a counted slot.
 */
#include "player/display/DirtyRegion.h"

#include <algorithm>

namespace tuvo {

namespace {

// Growing is done in 64 bits and saturated here, so a coordinate near the 32-bit limits stays at
// the limit instead of wrapping to the other side.
int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The bounding box of two rectangles; an empty one takes the other's
// coordinates.
SRECT unionOf(const SRECT& a, const SRECT& b) {
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin), std::max(a.ymax, b.ymax)};
}

// Shared edges count as inside, so a repeat of a listed rectangle is contained in it.
bool contains(const SRECT& outer, const SRECT& inner) {
    return outer.xmin <= inner.xmin && inner.xmax <= outer.xmax && outer.ymin <= inner.ymin && inner.ymax <= outer.ymax;
}

bool inverted(const SRECT& r) { return r.xmin > r.xmax || r.ymin > r.ymax; }

}  // namespace

// The rectangle grown and clipped to the area; false when nothing of it
// is to be repainted: the region takes no invalidation now, or a listed
// rectangle holds it already (it adds nothing to what is repainted; kept,
// it would only be merged back or force a merge of two others; a frame of
// many small moving objects invalidates mostly such rectangles once the
// list spans the stage).
bool DirtyRegion::admit(const SRECT& rect, int32_t aaFactor, DirtyExpand expand, SRECT& clipped) {
    if (!active || frozen || rect.isEmpty() || area.isEmpty())
        return false;
    SRECT r = rect;
    if (expand == DirtyExpand::Yes) {
        // With a factor of 4 each side moves out by 8.
        int64_t grow = 2 * static_cast<int64_t>(aaFactor);
        r = {clamp32(r.xmin - grow), clamp32(r.xmax + grow), clamp32(r.ymin - grow), clamp32(r.ymax + grow)};
    }
    if (inverted(r))
        return false;
    // Touching edges count as touching.
    if (r.xmax < area.xmin || r.xmin > area.xmax || r.ymax < area.ymin || r.ymin > area.ymax)
        return false;
    clipped = {std::max(r.xmin, area.xmin), std::min(r.xmax, area.xmax), std::max(r.ymin, area.ymin),
               std::min(r.ymax, area.ymax)};
    bounds = unionOf(bounds, clipped);
    for (int32_t i = 0; i < count; ++i)
        if (contains(rects[i], clipped))
            return false;
    return true;
}

void DirtyRegion::invalidateBand(const SRECT& rect, int32_t aaFactor, DirtyExpand expand) {
    SRECT clipped;
    if (admit(rect, aaFactor, expand, clipped))
        bands.push_back(clipped);
}

void DirtyRegion::foldBands(int32_t aaFactor) {
    std::vector<SRECT> listed;
    // The list is emptied before the loop, and the bands go in ungrown because admit already grew
    // them, if asked, when they were listed.
    listed.swap(bands);
    for (const SRECT& band : listed)
        invalidate(band, aaFactor, DirtyExpand::No);
}

void DirtyRegion::invalidate(const SRECT& rect, int32_t aaFactor, DirtyExpand expand) {
    SRECT clipped;
    if (!admit(rect, aaFactor, expand, clipped))
        return;
    // The slot is free because count is at most three here: reaching four forces a merge below,
    // which brings it back to three.
    rects[count] = clipped;
    areas[count] = rectArea(clipped);
    count += 1;
    mergeCheapestPair(count == kMaxRects ? MergeForce::Always : MergeForce::OnlyIfCheaper);
}

bool DirtyRegion::mergeCheapestPair(MergeForce force) {
    if (count < 2)
        return false;
    int32_t bestI = 0, bestJ = 1;
    int64_t bestCost = INT64_MAX;
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = i + 1; j < count; ++j) {
            // Negative when the overlap outweighs the added corners: 0..10 and 5..15 over the same
            // ten rows cost 150 - 100 - 100 = -50, while two squares that only share an edge cost
            // 0 and stay apart unless forced.
            int64_t cost = rectArea(unionOf(rects[i], rects[j])) - areas[i] - areas[j];
            if (cost < bestCost) {
                bestCost = cost;
                bestI = i;
                bestJ = j;
            }
        }
    }
    if (force == MergeForce::OnlyIfCheaper && bestCost >= 0)
        return false;
    rects[bestI] = unionOf(rects[bestI], rects[bestJ]);
    areas[bestI] = rectArea(rects[bestI]);
    // bestJ is the later slot, so closing its gap does not move the merged rectangle at bestI.
    removeAt(bestJ);
    return true;
}

void DirtyRegion::removeAt(int32_t i) {
    for (int32_t k = i; k + 1 < count; ++k) {
        rects[k] = rects[k + 1];
        areas[k] = areas[k + 1];
    }
    count -= 1;
}

void DirtyRegion::optimise() {
    // Ends because each merge lowers count by one.
    while (mergeCheapestPair(MergeForce::OnlyIfCheaper)) {
    }
    for (int32_t i = 1; i < count; ++i) {
        for (int32_t j = 0; j < i; ++j) {
            // Copies, since both slots are overwritten below while upper, other and lower still
            // refer to these values.
            const SRECT a = rects[j], b = rects[i];
            if (a.isEmpty() || b.isEmpty())
                continue;
            bool overlapX = a.xmin < b.xmax && b.xmin < a.xmax;
            bool overlapY = a.ymin < b.ymax && b.ymin < a.ymax;
            if (!overlapX || !overlapY)
                continue;
            const SRECT& upper = a.ymin <= b.ymin ? a : b;
            const SRECT& other = a.ymin <= b.ymin ? b : a;
            const SRECT& lower = a.ymax >= b.ymax ? a : b;
            int32_t midTop = other.ymin, midBottom = std::min(a.ymax, b.ymax);
            SRECT top = SRECT::empty(), bottom = SRECT::empty();
            if (upper.ymin < midTop)
                top = {upper.xmin, upper.xmax, upper.ymin, midTop};
            // The rows both rectangles share, at their joint width. For 0..10 by 0..10 and 5..15
            // by 5..15 this is x 0..15, y 5..10, with top x 0..10, y 0..5 and bottom x 5..15, y
            // 10..15.
            SRECT middle{std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), midTop, midBottom};
            if (midBottom < lower.ymax)
                bottom = {lower.xmin, lower.xmax, midBottom, lower.ymax};
            SRECT withTop = unionOf(top, middle);
            SRECT withBottom = unionOf(middle, bottom);
            int64_t costTop = rectArea(withTop) + rectArea(bottom);
            int64_t costBottom = rectArea(top) + rectArea(withBottom);
            // In that example both totals are 200, and the tie gives the middle to the top: x
            // 0..15, y 0..10 and x 5..15, y 10..15.
            if (costTop <= costBottom) {
                rects[j] = withTop;
                rects[i] = bottom;
            } else {
                rects[j] = top;
                rects[i] = withBottom;
            }
            areas[j] = rectArea(rects[j]);
            areas[i] = rectArea(rects[i]);
        }
    }
}

}  // namespace tuvo
