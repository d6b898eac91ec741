// The exact sweep that cuts one fill region into trapezoids: events at the
// edges' ends and crossings, taken in x order from a binary heap, an active
// list of the edges over the sweep position sorted by y, and at every
// integer x where something happens a slab whose inside (by the region's
// non-zero or even-odd rule) becomes trapezoids, linked to the previous
// slab's where they continue them. Coordinates are integer twips.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "player/render/gpu/MeshEdgeGeometry.h"
#include "player/render/gpu/VectorMesh.h"

namespace tuvo {

class TrapezoidSweep {
public:
    // A region with more edges is refused before the sweep and drawn
    // through the stencil: it bounds the sweep's work for one region.
    static constexpr size_t kMaxEdges = 65535;
    // Pending events past which a region is given up (a scribble crossing
    // itself everywhere): the heap starts at eight per edge and grows to
    // this.
    static constexpr size_t kMaxEvents = size_t{1} << 21;

    TrapezoidSweep(const VectorMesh& mesh, FillRegion& region, size_t maxEvents = kMaxEvents)
        : mesh_(mesh), region_(region), maxEvents_(maxEvents) {}
    // Fills the region's trapezoids; false when the region was given up
    // (it is then drawn from its edges through the stencil).
    bool run();

    // The most events that were pending at once in this sweep.
    size_t peakEvents() const { return peak_; }

    // Regions given up, over every sweep (a diagnostic counter).
    static uint64_t refusedRegions();

private:
    struct Event {
        float x;
        int32_t y;
        int32_t dx, dy;  // direction for ties
        int32_t kind;    // kEnd, kCross, kStart
        int32_t winding;  // of a start: +1 or -1
        uint32_t a, b;   // mesh edges (b for crossings only)
    };
    struct Active {
        int32_t yLeft, yRight;
        double yMid;
        int32_t dx, dy;  // tangent at the slab's right side
        int32_t kind;
        int32_t winding;  // +1 or -1: the region's boundary direction against x
        uint32_t edge;
    };
    struct CacheEntry {
        uint32_t a = 0xffffffffu, b = 0xffffffffu;
        EdgeCrossings crossings;
    };
    enum : int32_t { kEnd = 1, kCross = 2, kStart = 3 };

    static bool eventBefore(const Event& p, const Event& q, const std::vector<MeshEdge>& edges);
    bool push(const Event& e);
    Event pop();
    void closeSlab(int32_t g, int32_t h, float eventX);
    void resortActive(float x);
    void emitTrapezoids(int32_t g, int32_t h);
    void linkTrapezoids(size_t previousBegin, size_t previousEnd, size_t begin);
    void checkNeighbours(size_t p, size_t q, float x);
    size_t findActive(uint32_t edge) const;
    size_t insertPosition(const Event& start) const;
    const EdgeCrossings& crossingsOf(uint32_t a, uint32_t b);

    const VectorMesh& mesh_;
    FillRegion& region_;
    std::vector<Event> heap_;
    size_t maxEvents_;
    size_t heapLimit_ = 0;
    size_t peak_ = 0;
    bool overflow_ = false;
    float slabX_ = 0;  // where the open slab began
    float lastX_ = 0;  // the last event handled
    size_t previousBegin_ = 0, previousEnd_ = 0;  // the last slab's trapezoids
    std::vector<Active> active_;
    CacheEntry cache_[16];
    std::vector<std::pair<int64_t, uint32_t>> byCorner_;  // scratch of the linking
};

}  // namespace tuvo
