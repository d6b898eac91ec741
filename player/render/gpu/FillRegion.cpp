// Triangles of a swept fill region at one flattening: every chain of linked
// trapezoids is a polygon made of two x-monotonic chains of flattened
// points (edge B above, edge A below in y), cut into triangles by the
// monotone stack walk. Chains meet at slab sides and never overlap, so the
// triangles cover the inside once and draw without the stencil.
#include <algorithm>
#include <cmath>

#include "player/render/gpu/MeshEdgeGeometry.h"
#include "player/render/gpu/VectorMesh.h"

namespace tuvo {

namespace {

struct Point {
    float x, y;
};

bool lexLess(Point a, Point b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

float cross(Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// A triangle narrower than this (twips, across its longest side) covers
// nothing worth drawing; drawn, a rasterizer can still light a pixel of it
// with a colour interpolated out of range.
constexpr float kLeastWidth = 1.0f / 256;

bool hasWidth(Point a, Point b, Point c) {
    float area2 = std::fabs(cross(a, b, c));
    float longest = std::max({std::hypot(b.x - a.x, b.y - a.y), std::hypot(c.x - b.x, c.y - b.y),
                              std::hypot(a.x - c.x, a.y - c.y)});
    return area2 > kLeastWidth * longest;
}

Point pointOf(const std::vector<float>& p, uint32_t index) {
    return {p[2 * index], p[2 * index + 1]};
}

// The edge's flattened points after the chain's last point, in (x, y)
// order, to the end of the edge.
void appendEdgePoints(std::vector<Point>& chain, const MeshEdge& e, const std::vector<float>& p) {
    for (uint32_t k = 0; k < e.vertexCount; ++k) {
        Point q = pointOf(p, e.firstVertex + k);
        if (lexLess(chain.back(), q))
            chain.push_back(q);
    }
}

// The monotone polygon: chain B left to right, its right end joined to
// chain A's, chain A back to its left end, joined to chain B's start.
// Indices are `base` plus the position in B followed by A.
void triangulateMonotone(const std::vector<Point>& b, const std::vector<Point>& a, uint32_t base,
                         std::vector<uint16_t>& out) {
    const uint32_t nB = static_cast<uint32_t>(b.size()), nA = static_cast<uint32_t>(a.size());
    if (nB == 0 || nA == 0 || nB + nA < 3)
        return;
    struct Vertex {
        uint8_t onA;
        uint32_t position;
    };
    auto point = [&](Vertex v) { return v.onA ? a[v.position] : b[v.position]; };
    auto emit = [&](Vertex p, Vertex q, Vertex r) {
        if (!hasWidth(point(p), point(q), point(r)))
            return;
        for (Vertex v : {p, q, r})
            out.push_back(static_cast<uint16_t>(base + (v.onA ? nB + v.position : v.position)));
    };
    // Both chains merged by x; on equal x the chain last taken goes on, so
    // that the stack's side changes only where x moves.
    std::vector<Vertex> order;
    order.reserve(nB + nA);
    for (uint32_t i = 0, k = 0; i < nB || k < nA;) {
        bool takeB;
        if (k >= nA)
            takeB = true;
        else if (i >= nB)
            takeB = false;
        else if (b[i].x != a[k].x)
            takeB = b[i].x < a[k].x;
        else
            takeB = order.empty() || !order.back().onA;
        order.push_back(takeB ? Vertex{0, i++} : Vertex{1, k++});
    }
    std::vector<Vertex> stack{order[0], order[1]};
    for (size_t j = 2; j + 1 < order.size(); ++j) {
        Vertex v = order[j];
        if (v.onA != stack.back().onA) {
            // Across from the stack: it sees every stacked point.
            for (size_t s = 0; s + 1 < stack.size(); ++s)
                emit(v, stack[s], stack[s + 1]);
            Vertex top = stack.back();
            stack.assign({top, v});
            continue;
        }
        // Along the stack's chain: cut off the corners that turn toward the
        // inside (chain A bounds the inside from below, chain B from above).
        Vertex w = stack.back();
        stack.pop_back();
        while (!stack.empty()) {
            Vertex u = stack.back();
            float c = cross(point(u), point(w), point(v));
            if (v.onA ? c < 0 : c > 0)
                break;
            emit(u, w, v);
            w = u;
            stack.pop_back();
        }
        stack.push_back(w);
        stack.push_back(v);
    }
    Vertex last = order.back();
    for (size_t s = 0; s + 1 < stack.size(); ++s)
        emit(last, stack[s], stack[s + 1]);
}

// A chain's corner on an edge at a slab side: the curve's own y there (the
// sweep's integer corners, made by halving, can sit a twip or two along x
// from the curve, which near a vertical tangent is many twips in y).
float cornerY(const MeshEdge& e, int32_t x) {
    return static_cast<float>(edgeYAtXExact(e, x));
}

// The last flattened point of an edge at or before x, or -1.
int64_t lastPointAtOrBefore(const MeshEdge& e, const std::vector<float>& p, float x) {
    int64_t found = -1;
    for (uint32_t k = 0; k < e.vertexCount; ++k) {
        if (p[2 * (e.firstVertex + k)] > x)
            break;
        found = k;
    }
    return found;
}

// Where a chain's end has its corners the wrong way round (edge A above
// edge B: the two edges cross inside the slab, past its integer side), the
// crossing itself ends the chain: both corners move to it. The crossing
// nearest to x within [lo, hi] is taken; without one (the order was lost
// to rounding) the two corners meet halfway.
void meetAtCrossing(const MeshEdge& a, const MeshEdge& b, float lo, float hi, float x, Point& cornerA,
                    Point& cornerB) {
    if (cornerA.y <= cornerB.y)
        return;
    EdgeCrossings c;
    intersectEdges(a, b, c);
    bool found = false;
    Point best{0, 0};
    for (int32_t i = 0; i < c.count; ++i) {
        if (c.x[i] < lo || c.x[i] > hi)
            continue;
        if (!found || std::fabs(c.x[i] - x) < std::fabs(best.x - x))
            best = {c.x[i], c.y[i]};
        found = true;
    }
    if (!found)
        best = {x, 0.5f * (cornerA.y + cornerB.y)};
    cornerA = cornerB = best;
}

}  // namespace

bool FillRegion::triangulate(const VectorMesh& mesh) {
    triangles.clear();
    if (!swept || trapezoids.empty())
        return true;
    const std::vector<MeshEdge>& edges = mesh.edges();
    const std::vector<float>& p = mesh.points();
    std::vector<Point> chainB, chainA;
    std::vector<Point> gaps;
    bool first = true;
    for (const MeshTrapezoid& head : trapezoids) {
        if (head.prev != MeshTrapezoid::kNone)
            continue;
        uint32_t edgeB = head.edgeB, edgeA = head.edgeA;
        const MeshTrapezoid* last = &head;
        for (size_t steps = 0; last->next != MeshTrapezoid::kNone && steps < trapezoids.size(); ++steps)
            last = &trapezoids[last->next];
        float left = static_cast<float>(head.xLeft), right = static_cast<float>(last->xRight);
        Point leftB{left, cornerY(edges[edgeB], head.xLeft)};
        Point leftA{left, cornerY(edges[edgeA], head.xLeft)};
        meetAtCrossing(edges[edgeA], edges[edgeB], left, static_cast<float>(head.xRight), left, leftA, leftB);
        chainB.assign({leftB});
        chainA.assign({leftA});
        appendEdgePoints(chainB, edges[edgeB], p);
        appendEdgePoints(chainA, edges[edgeA], p);
        for (const MeshTrapezoid* t = &head; t != last;) {
            t = &trapezoids[t->next];
            if (t->edgeB != edgeB) {
                edgeB = t->edgeB;
                appendEdgePoints(chainB, edges[edgeB], p);
            }
            if (t->edgeA != edgeA) {
                edgeA = t->edgeA;
                appendEdgePoints(chainA, edges[edgeA], p);
            }
        }
        // The chain ends at the last trapezoid's right side, maybe between
        // two flattened points: its corners on the curves end it.
        Point rightB{right, cornerY(edges[edgeB], last->xRight)};
        Point rightA{right, cornerY(edges[edgeA], last->xRight)};
        meetAtCrossing(edges[edgeA], edges[edgeB], std::max(left, static_cast<float>(last->xLeft)), right, right,
                       rightA, rightB);
        while (chainB.size() > 1 && !lexLess(chainB.back(), rightB))
            chainB.pop_back();
        while (chainA.size() > 1 && !lexLess(chainA.back(), rightA))
            chainA.pop_back();
        chainB.push_back(rightB);
        chainA.push_back(rightA);
        // Where the right side cuts an edge between flattened points P and
        // Q, the corner C can lie inside the polyline P-Q: the triangle
        // P, C, Q closes the gap that would open against the next chain.
        gaps.clear();
        for (int side = 0; side < 2; ++side) {
            const MeshEdge& e = edges[side ? edgeA : edgeB];
            Point c = side ? chainA.back() : chainB.back();
            if (c.x >= static_cast<float>(e.x1))
                continue;
            int64_t i = lastPointAtOrBefore(e, p, c.x);
            if (i < 0 || i + 1 >= e.vertexCount)
                continue;
            Point pi = pointOf(p, e.firstVertex + static_cast<uint32_t>(i));
            Point pj = pointOf(p, e.firstVertex + static_cast<uint32_t>(i) + 1);
            bool inside = (pj.x - c.x) * (pi.y - c.y) < (pj.y - c.y) * (pi.x - c.x);
            if ((side ? inside : !inside) && hasWidth(pi, c, pj)) {
                gaps.push_back(pi);
                gaps.push_back(c);
                gaps.push_back(pj);
            }
        }
        size_t count = chainB.size() + chainA.size() + gaps.size();
        if (count > MeshChunks::kMaxVertices)
            return false;
        uint32_t base;
        MeshChunk& chunk = triangles.reserve(static_cast<uint32_t>(count), MeshChunks::Offsets::No, nullptr, base);
        for (const std::vector<Point>* chain : {&chainB, &chainA, &gaps})
            for (Point q : *chain) {
                chunk.positions.push_back(q.x);
                chunk.positions.push_back(q.y);
                if (first) {
                    bounds[0] = bounds[2] = q.x;
                    bounds[1] = bounds[3] = q.y;
                    first = false;
                }
                bounds[0] = std::min(bounds[0], q.x), bounds[1] = std::min(bounds[1], q.y);
                bounds[2] = std::max(bounds[2], q.x), bounds[3] = std::max(bounds[3], q.y);
            }
        triangulateMonotone(chainB, chainA, base, chunk.indices);
        uint32_t g = base + static_cast<uint32_t>(chainB.size() + chainA.size());
        for (uint32_t k = 0; k < gaps.size(); ++k)
            chunk.indices.push_back(static_cast<uint16_t>(g + k));
    }
    return true;
}

}  // namespace tuvo
