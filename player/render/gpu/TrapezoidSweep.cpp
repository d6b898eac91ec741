#include "player/render/gpu/TrapezoidSweep.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

namespace tuvo {

namespace {

std::atomic<uint64_t> refused{0};

// -1, 0 or 1 as direction p turns less, as much or more than q from the
// x axis; both are taken pointing right, a zero direction as straight down
// the y axis.
int compareSlope(int64_t pdx, int64_t pdy, int64_t qdx, int64_t qdy) {
    auto normalise = [](int64_t& dx, int64_t& dy) {
        if (dx < 0)
            dx = -dx, dy = -dy;
        if (dx == 0 && dy == 0)
            dy = 1;
    };
    normalise(pdx, pdy);
    normalise(qdx, qdy);
    // Directions fit in 32 bits: the products are exact.
    int64_t l = pdy * qdx, r = qdy * pdx;
    if (l != r)
        return l < r ? -1 : 1;
    if (l == 0 && pdy != qdy)
        return pdy < qdy ? -1 : 1;
    return 0;
}

int32_t curvature(const MeshEdge& e) {
    return e.flags & kEdgeStraight ? 0 : e.y0 - 2 * e.cy + e.y1;
}

bool connected(const MeshEdge& p, const MeshEdge& t) {
    return (p.x1 == t.x0 && p.y1 == t.y0) || (t.x1 == p.x0 && t.y1 == p.y0);
}

// A direction scaled down (halving) until it fits 32 bits.
void fitDirection(int64_t dx, int64_t dy, int32_t& outX, int32_t& outY) {
    while (dx > INT32_MAX || dx < -INT32_MAX || dy > INT32_MAX || dy < -INT32_MAX) {
        dx /= 2;
        dy /= 2;
    }
    outX = static_cast<int32_t>(dx);
    outY = static_cast<int32_t>(dy);
}

int32_t floorToInt(float x) {
    return static_cast<int32_t>(std::floor(x));
}

}  // namespace

uint64_t TrapezoidSweep::refusedRegions() {
    return refused.load();
}

bool TrapezoidSweep::eventBefore(const Event& p, const Event& q, const std::vector<MeshEdge>& edges) {
    if (p.x != q.x)
        return p.x < q.x;
    if (p.y != q.y)
        return p.y < q.y;
    if (p.kind != q.kind)
        return p.kind < q.kind;
    if (int s = compareSlope(p.dx, p.dy, q.dx, q.dy))
        return s < 0;
    int32_t cp = curvature(edges[p.a]), cq = curvature(edges[q.a]);
    if (cp != cq)
        return cp < cq;
    // Edge order last, so that the sweep never depends on the heap's
    // arrangement.
    if (p.a != q.a)
        return p.a < q.a;
    return p.b < q.b;
}

bool TrapezoidSweep::push(const Event& e) {
    if (heap_.size() >= heapLimit_) {
        // Eight pending events per edge is the usual need; crossings can ask
        // for more, up to a bound past which the region is given up.
        if (heapLimit_ >= maxEvents_) {
            overflow_ = true;
            return false;
        }
        heapLimit_ = std::min(maxEvents_, heapLimit_ * 2);
        heap_.reserve(heapLimit_);
    }
    const std::vector<MeshEdge>& edges = mesh_.edges();
    heap_.push_back(e);
    peak_ = std::max(peak_, heap_.size());
    std::push_heap(heap_.begin(), heap_.end(),
                   [&](const Event& p, const Event& q) { return eventBefore(q, p, edges); });
    return true;
}

TrapezoidSweep::Event TrapezoidSweep::pop() {
    const std::vector<MeshEdge>& edges = mesh_.edges();
    std::pop_heap(heap_.begin(), heap_.end(),
                  [&](const Event& p, const Event& q) { return eventBefore(q, p, edges); });
    Event e = heap_.back();
    heap_.pop_back();
    return e;
}

size_t TrapezoidSweep::findActive(uint32_t edge) const {
    for (size_t i = 0; i < active_.size(); ++i)
        if (active_[i].edge == edge)
            return i;
    return active_.size();
}

size_t TrapezoidSweep::insertPosition(const Event& start) const {
    const std::vector<MeshEdge>& edges = mesh_.edges();
    const MeshEdge& n = edges[start.a];
    // Entries are compared at the start's x: y, then the direction leaving
    // it, then the bend.
    auto before = [&](const Active& a) {
        int32_t tx, ty;
        int32_t y = edgeYAndTangentAtX(edges[a.edge], n.x0, tx, ty);
        if (y != start.y)
            return y < start.y;
        if (a.kind != start.kind)
            return a.kind < start.kind;
        if (int s = compareSlope(tx, ty, start.dx, start.dy))
            return s < 0;
        return curvature(edges[a.edge]) < curvature(n);
    };
    size_t lo = 0, hi = active_.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (before(active_[mid]))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

const EdgeCrossings& TrapezoidSweep::crossingsOf(uint32_t a, uint32_t b) {
    uint32_t lo = std::min(a, b), hi = std::max(a, b);
    CacheEntry& c = cache_[(lo * 7u + hi) & 15u];
    if (c.a != lo || c.b != hi) {
        c.a = lo;
        c.b = hi;
        intersectEdges(mesh_.edges()[lo], mesh_.edges()[hi], c.crossings);
    }
    return c.crossings;
}

void TrapezoidSweep::checkNeighbours(size_t p, size_t q, float x) {
    if (p >= active_.size() || q >= active_.size() || p == q)
        return;
    uint32_t a = active_[p].edge, b = active_[q].edge;
    const EdgeCrossings& c = crossingsOf(a, b);
    const std::vector<MeshEdge>& edges = mesh_.edges();
    // A crossing at the sweep's own x (several edges through one point
    // meet new neighbours there) is taken when the pair is still in the
    // order of the left side: just right of it, a must lie above b. The
    // margin allows for the rounding of crossings worked out from other
    // pairs of the same point.
    const float now = std::max(1e-3f, std::fabs(x) * 4e-7f);
    for (int32_t i = 0; i < c.count; ++i) {
        bool ahead = c.x[i] > x;
        if (!ahead) {
            if (c.x[i] < x - now)
                continue;
            double probe = static_cast<double>(x) + 1.0 / 16;
            if (edgeYAtXExact(edges[a], probe) <= edgeYAtXExact(edges[b], probe))
                continue;
        }
        Event e{ahead ? c.x[i] : x, static_cast<int32_t>(std::clamp(c.y[i], -2147483520.0f, 2147483520.0f)), 0, -1,
                kCross, 0, a, b};
        push(e);
        return;
    }
}

void TrapezoidSweep::resortActive(float x) {
    // Curves bend between events: where their order at the middle of the
    // slab differs, neighbours swap (and meet new neighbours).
    size_t i = 0;
    while (i + 1 < active_.size()) {
        if (active_[i + 1].yMid < active_[i].yMid) {
            std::swap(active_[i], active_[i + 1]);
            if (i >= 1)
                checkNeighbours(i - 1, i, x);
            if (i + 2 < active_.size())
                checkNeighbours(i + 1, i + 2, x);
            i = i >= 1 ? i - 1 : i + 1;
        } else {
            ++i;
        }
    }
}

void TrapezoidSweep::closeSlab(int32_t g, int32_t h, float eventX) {
    const std::vector<MeshEdge>& edges = mesh_.edges();
    // The order that counts is the one after the last event handled (a
    // crossing inside the slab has already swapped its pair): the entries
    // are compared between it and the event that closes the slab.
    double middle = 0.5 * (static_cast<double>(lastX_) + eventX);
    for (Active& a : active_) {
        a.yLeft = a.yRight;
        a.yMid = edgeYAtXExact(edges[a.edge], middle);
        a.yRight = edgeYAndTangentAtX(edges[a.edge], h, a.dx, a.dy);
    }
    resortActive(eventX);
    size_t begin = region_.trapezoids.size();
    emitTrapezoids(g, h);
    linkTrapezoids(previousBegin_, previousEnd_, begin);
    previousBegin_ = begin;
    previousEnd_ = region_.trapezoids.size();
}

void TrapezoidSweep::emitTrapezoids(int32_t g, int32_t h) {
    const std::vector<MeshEdge>& edges = mesh_.edges();
    auto add = [&](const Active& a, const Active& b) {
        // Straight edges that meet at both sides coincide: no inside
        // between them. Curves that meet at both sides can still part in
        // between.
        if (a.yLeft == b.yLeft && a.yRight == b.yRight && (edges[a.edge].flags & kEdgeStraight) &&
            (edges[b.edge].flags & kEdgeStraight))
            return;
        region_.trapezoids.push_back(MeshTrapezoid{g, a.yLeft, h, a.yRight, b.yRight, b.yLeft, MeshTrapezoid::kNone,
                                                   MeshTrapezoid::kNone, b.edge, a.edge});
    };
    if (region_.evenOdd) {
        for (size_t k = 0; k + 1 < active_.size(); k += 2)
            add(active_[k], active_[k + 1]);
        return;
    }
    int32_t winding = 0;
    size_t open = 0;
    for (size_t k = 0; k < active_.size(); ++k) {
        int32_t before = winding;
        winding += active_[k].winding;
        if (before == 0 && winding != 0)
            open = k;
        else if (before != 0 && winding == 0)
            add(active_[open], active_[k]);
    }
}

void TrapezoidSweep::linkTrapezoids(size_t previousBegin, size_t previousEnd, size_t begin) {
    const std::vector<MeshEdge>& edges = mesh_.edges();
    std::vector<MeshTrapezoid>& list = region_.trapezoids;
    if (previousBegin == previousEnd || begin == list.size())
        return;
    // The previous slab's trapezoids by their right corners, so that each
    // new trapezoid finds the ones it can continue by a binary search.
    auto key = [](int32_t a, int32_t b) { return static_cast<int64_t>(static_cast<uint64_t>(uint32_t(a)) << 32 | uint32_t(b)); };
    byCorner_.clear();
    for (size_t p = previousBegin; p < previousEnd; ++p)
        byCorner_.push_back({key(list[p].yARight, list[p].yBRight), static_cast<uint32_t>(p)});
    std::sort(byCorner_.begin(), byCorner_.end());
    for (size_t t = begin; t < list.size(); ++t) {
        MeshTrapezoid& T = list[t];
        if (T.yALeft == T.yBLeft)
            continue;
        int64_t k = key(T.yALeft, T.yBLeft);
        auto it = std::lower_bound(byCorner_.begin(), byCorner_.end(), std::pair<int64_t, uint32_t>{k, 0});
        for (; it != byCorner_.end() && it->first == k; ++it) {
            MeshTrapezoid& P = list[it->second];
            if (P.next != MeshTrapezoid::kNone || P.xRight != T.xLeft)
                continue;
            if (P.edgeB != T.edgeB && !connected(edges[P.edgeB], edges[T.edgeB]))
                continue;
            if (P.edgeA != T.edgeA && !connected(edges[P.edgeA], edges[T.edgeA]))
                continue;
            P.next = static_cast<uint32_t>(t);
            T.prev = it->second;
            break;
        }
    }
}

bool TrapezoidSweep::run() {
    region_.trapezoids.clear();
    const std::vector<uint32_t>& list = region_.edges;
    if (list.empty())
        return true;
    if (list.size() > kMaxEdges) {
        refused.fetch_add(1);
        return false;
    }
    const std::vector<MeshEdge>& edges = mesh_.edges();
    heapLimit_ = std::min(maxEvents_, 8 * list.size());
    heap_.clear();
    heap_.reserve(heapLimit_);
    for (size_t i = 0; i < list.size(); ++i) {
        const MeshEdge& e = edges[list[i]];
        bool straight = e.flags & kEdgeStraight;
        int32_t winding = region_.forward[i] ? 1 : -1;
        // A start carries the chord to the curve's point at t = 1/16 (times
        // 256); an end the direction back along the edge.
        int32_t sdx, sdy, edx, edy;
        fitDirection(straight ? int64_t{e.x1} - e.x0 : 30 * (int64_t{e.cx} - e.x0) + (int64_t{e.x1} - e.x0),
                     straight ? int64_t{e.y1} - e.y0 : 30 * (int64_t{e.cy} - e.y0) + (int64_t{e.y1} - e.y0), sdx,
                     sdy);
        fitDirection(straight ? int64_t{e.x0} - e.x1 : int64_t{e.x1} - e.cx,
                     straight ? int64_t{e.y0} - e.y1 : int64_t{e.y1} - e.cy, edx, edy);
        push(Event{static_cast<float>(e.x0), e.y0, sdx, sdy, kStart, winding, list[i], 0});
        push(Event{static_cast<float>(e.x1), e.y1, edx, edy, kEnd, winding, list[i], 0});
    }
    slabX_ = lastX_ = heap_.front().x;
    previousBegin_ = previousEnd_ = 0;
    active_.clear();
    active_.reserve(256);
    // Every event is handled once; a crossing pushes at most a few more.
    // The bound stops a sweep that would not end.
    size_t budget = 4 * maxEvents_;
    while (!heap_.empty() && !overflow_) {
        if (budget-- == 0) {
            overflow_ = true;
            break;
        }
        Event e = pop();
        while (e.kind == kCross && !heap_.empty()) {
            const Event& top = heap_.front();
            bool same = top.kind == kCross && top.x == e.x && top.y == e.y &&
                        ((top.a == e.a && top.b == e.b) || (top.a == e.b && top.b == e.a));
            if (!same)
                break;
            pop();
        }
        int32_t g = floorToInt(slabX_), h = floorToInt(e.x);
        if (h != g) {
            closeSlab(g, h, e.x);
            slabX_ = e.x;
        }
        lastX_ = e.x;
        if (e.kind == kEnd) {
            size_t i = findActive(e.a);
            if (i == active_.size())
                continue;
            active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
            if (i > 0 && i < active_.size())
                checkNeighbours(i - 1, i, e.x);
        } else if (e.kind == kCross) {
            size_t i = findActive(e.a), j = findActive(e.b);
            if (i == active_.size() || j == active_.size() || i >= j)
                continue;
            std::swap(active_[i], active_[j]);
            if (i + 1 != j)
                checkNeighbours(i, i + 1, e.x);
            if (i > 0)
                checkNeighbours(i - 1, i, e.x);
            if (j + 1 < active_.size())
                checkNeighbours(j, j + 1, e.x);
            if (i + 1 != j)
                checkNeighbours(j - 1, j, e.x);
            checkNeighbours(i, j, e.x);
        } else {
            size_t o = insertPosition(e);
            Active a{0, edgeYAtX(edges[e.a], floorToInt(slabX_)), 0.0, e.dx, e.dy, kStart, e.winding, e.a};
            active_.insert(active_.begin() + static_cast<std::ptrdiff_t>(o), a);
            if (o > 0)
                checkNeighbours(o - 1, o, e.x);
            checkNeighbours(o, o + 1, e.x);
        }
    }
    if (overflow_) {
        region_.trapezoids.clear();
        refused.fetch_add(1);
        return false;
    }
    return true;
}

void FillRegion::buildTrapezoids(const VectorMesh& mesh) {
    TrapezoidSweep sweep(mesh, *this);
    swept = sweep.run();
    trapezoids.shrink_to_fit();
}

void VectorMesh::buildTrapezoids() {
    for (FillRegion* r : regions_)
        r->buildTrapezoids(*this);
    flattenTolerance_ = -1;
}

}  // namespace tuvo
