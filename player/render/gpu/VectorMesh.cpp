/*
 * Turns path edges, straight or quadratic, into geometry that fill regions and strokes can draw.
 * Edges come in through addEdge, which cuts curves into monotonic pieces and stores each piece
 * once, while regions and stroke sets keep only indices into that list. buildVertices then
 * flattens every edge into one shared point array and notes each edge's vertex range, and
 * buildFans reads those ranges to make a region's triangles. So the order is edges, then vertices,
 * then fans, and new vertices call for new fans. The mesh owns its regions, stroke sets and styles
 * through raw pointers.
 */
#include "player/render/gpu/VectorMesh.h"

#include <map>

#include <algorithm>
#include <cmath>

#include "player/base/RenderState.h"
#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuVertexBuffer.h"

namespace tuvo {

// --- Chunks ---

MeshChunk& MeshChunks::reserve(uint32_t count, Offsets offsets, const float* pivot, uint32_t& base) {
    // Indices count from the start of their own chunk, so a run of count vertices must not
    // straddle two chunks; a new one is opened when the run doesn't fit. Nothing is appended for
    // the run itself: the caller pushes its vertices before the next call, or base no longer
    // matches.
    if (chunks_.empty() || chunks_.back().vertexCount() + count > kMaxVertices) {
        chunks_.emplace_back();
        if (pivot) {
            chunks_.back().positions.insert(chunks_.back().positions.end(), pivot, pivot + 2);
            if (offsets == Offsets::Yes)
                chunks_.back().offsets.insert(chunks_.back().offsets.end(), {0.0f, 0.0f});
        }
    }
    // In a new chunk that starts with a pivot this gives 1, since the pivot took index 0.
    base = chunks_.back().vertexCount();
    return chunks_.back();
}

size_t MeshChunks::indexCount() const {
    size_t n = 0;
    for (const MeshChunk& c : chunks_)
        n += c.indices.size();
    return n;
}

// --- Edges ---

namespace {

// The control point lies on the chord: at its midpoint, on an end, or
// collinear inside the chord's box.
bool isStraightEdge(const MeshEdge& e) {
    // The halves are integer divisions, so a control point rounded to the midpoint still counts.
    // For ends (0,0) and (5,1) with control (2,0) the cross product below is -2, yet the edge is
    // straight.
    if ((e.cx == (e.x0 + e.x1) / 2 && e.cy == (e.y0 + e.y1) / 2) || (e.cx == e.x0 && e.cy == e.y0) ||
        (e.cx == e.x1 && e.cy == e.y1))
        return true;
    // Being collinear is not enough: with ends at x 0 and 10 and the control at 20 on the same
    // line, the curve overshoots its end and comes back, so the box test must hold too.
    int64_t cross = static_cast<int64_t>(e.x1 - e.x0) * (e.cy - e.y0) - static_cast<int64_t>(e.y1 - e.y0) * (e.cx - e.x0);
    return cross == 0 && e.cx >= std::min(e.x0, e.x1) && e.cx <= std::max(e.x0, e.x1) && e.cy >= std::min(e.y0, e.y1) &&
           e.cy <= std::max(e.y0, e.y1);
}

// Leaves x0 <= x1, and y0 <= y1 on a vertical edge. The control point stays, as a quadratic is the
// same curve from either end. The flags are toggled, not set, so a second swap restores them.
void orientEdge(MeshEdge& e) {
    if (e.x1 < e.x0 || (e.x0 == e.x1 && e.y1 < e.y0)) {
        std::swap(e.x0, e.x1);
        std::swap(e.y0, e.y1);
        e.flags ^= kEdgeReversedCap | kEdgeReversed;
    }
}

void setStraightBit(MeshEdge& e) {
    if (isStraightEdge(e))
        e.flags |= kEdgeStraight;
    else
        e.flags &= ~kEdgeStraight;
}

// De Casteljau at t (16.16) in fixed point.
void splitCurveAt(const MeshEdge& e, int64_t t, MeshEdge& first, MeshEdge& second, VectorMesh::LargeCoordinates large) {
    // With t = 32768 and the values 0, 100, 0, m and h are both 50 << 16, and the three results
    // are all 50. m and h carry 16 fraction bits and the sum for s carries 32, hence the different
    // shifts.
    auto split = [&](int32_t p0, int32_t c, int32_t p1, int32_t& m1, int32_t& mid, int32_t& m2) {
        // Without large coordinates the differences are taken in 32 bits, so neighbouring points
        // must lie less than 2^31 apart.
        int64_t d0 = large == VectorMesh::LargeCoordinates::Yes ? int64_t{c} - p0 : static_cast<int32_t>(c - p0);
        int64_t d1 = large == VectorMesh::LargeCoordinates::Yes ? int64_t{p1} - c : static_cast<int32_t>(p1 - c);
        int64_t m = (int64_t{p0} << 16) + t * d0;
        int64_t h = (int64_t{c} << 16) + t * d1;
        int64_t s = (m * 65536 + t * (h - m)) >> 32;
        m1 = static_cast<int32_t>(m >> 16);
        m2 = static_cast<int32_t>(h >> 16);
        mid = static_cast<int32_t>(s);
    };
    int32_t mx1, mx, mx2, my1, my, my2;
    split(e.x0, e.cx, e.x1, mx1, mx, mx2);
    split(e.y0, e.cy, e.y1, my1, my, my2);
    first = e;
    second = e;
    first.cx = mx1, first.cy = my1, first.x1 = mx, first.y1 = my;
    second.x0 = mx, second.y0 = my, second.cx = mx2, second.cy = my2;
    // The point at the cut is inside the path and gets no cap. The first half is the left one;
    // when the path runs right to left its start lies in the second half, so the flags to clear
    // change places.
    if (e.flags & kEdgeReversedCap) {
        second.flags &= ~kEdgeEndCap;
        first.flags &= ~kEdgeStartCap;
    } else {
        second.flags &= ~kEdgeStartCap;
        first.flags &= ~kEdgeEndCap;
    }
    // Both halves copied the parent's flags, and rounding to integers can make a short half
    // straight.
    setStraightBit(first);
    setStraightBit(second);
}

}  // namespace

// Calls itself on the two halves of a curve that turns back in x or y, until the pieces are
// monotonic, and only those are stored. Giving the same region for a and b, or null for both,
// stores an edge that bounds no fill but can still be stroked.
void VectorMesh::addEdge(MeshEdge e, FillRegion* a, FirstRegion aIs, FillRegion* b, StrokeSet* stroke,
                         LargeCoordinates large) {
    for (;;) {
        orientEdge(e);
        // An edge that arrives marked straight is not tested again and is never split.
        if (!(e.flags & kEdgeStraight))
            setStraightBit(e);
        if (e.flags & kEdgeStraight)
            break;
        // Curves are split at their extrema so that each is monotonic.
        MeshEdge first, second;
        if (e.cx < std::min(e.x0, e.x1) || e.cx > std::max(e.x0, e.x1)) {
            // The derivative in x is zero at (cx - x0) / (2cx - x0 - x1). For x values 0, 100, 50
            // that is 100/150, so t is 43690 and the split falls at x = 66; the second half runs
            // from 66 back to 50 and is turned round by the next call.
            int64_t d = 2 * int64_t{e.cx} - e.x0 - e.x1;
            int64_t t = d == 0 ? 0 : (int64_t{e.cx} - e.x0) * 65536 / d;
            if (d != 0 && t >= 1 && t <= 65535) {
                splitCurveAt(e, t, first, second, large);
                // The tangent is vertical at the split.
                first.cx = first.x1;
                // Sharing the split point's x exactly keeps rounding from pushing a control
                // outside its half's range, which would ask for another split in x.
                second.cx = second.x0;
                if (first.y1 == first.cy)
                    first.flags |= kEdgeStraight;
                if (second.y0 == second.cy)
                    second.flags |= kEdgeStraight;
            } else {
                // The extremum is too near an end for 16 bits: x values 0, -1, 70000 give t =
                // 65536/70002 = 0. The edge becomes its chord, and the next pass leaves the loop.
                e.flags |= kEdgeStraight;
                e.cx = t != 0 ? e.x1 : e.x0;
                continue;
            }
        } else if (e.cy < std::min(e.y0, e.y1) || e.cy > std::max(e.y0, e.y1)) {
            int64_t d = 2 * int64_t{e.cy} - e.y0 - e.y1;
            int64_t t = d == 0 ? 0 : (int64_t{e.cy} - e.y0) * 65536 / d;
            if (d != 0 && t >= 1 && t <= 65535) {
                splitCurveAt(e, t, first, second, large);
            } else {
                // Moving the control level with an end brings it inside the y range, so the next
                // pass cannot come back here.
                e.cy = t != 0 ? e.y1 : e.y0;
                continue;
            }
        } else {
            break;
        }
        // Pieces are added in path order, not left to right, so a stroke's edge list follows the
        // path; clearStartCapOfLastEdge searches that list from its end.
        bool reversed = e.flags & kEdgeReversedCap;
        addEdge(reversed ? second : first, a, aIs, b, stroke, large);
        addEdge(reversed ? first : second, a, aIs, b, stroke, large);
        return;
    }
    // An edge with no length adds neither area nor direction. A curve that returns to its own
    // start has been split by now, so it is not lost here.
    if (e.x0 == e.x1 && e.y0 == e.y1)
        return;
    uint32_t index = static_cast<uint32_t>(edges_.size());
    bool reversed = e.flags & kEdgeReversed;
    bool aIsFill1 = aIs == FirstRegion::Fill1;
    if (a != b) {
        // Fill 1 lies on one side of the path and fill 0 on the other: both
        // regions see their boundary wound the same way.
        if (a) {
            a->edges.push_back(index);
            // If a is fill 1 and the edge was turned round, a gets 0 and b gets 1; buildFans
            // orders each triangle's corners by this value.
            a->forward.push_back(aIsFill1 != reversed ? 1 : 0);
        }
        if (b) {
            b->edges.push_back(index);
            b->forward.push_back(!aIsFill1 != reversed ? 1 : 0);
        }
    }
    if (stroke) {
        e.flags |= kEdgeStroke;
        stroke->edges.push_back(index);
    }
    e.vertexCount = 0;
    e.firstVertex = 0;
    // The index handed out above was the list's size before this push, so it now names this edge.
    edges_.push_back(e);
}

// A split leaves the start cap on one piece only, which need not be the last, hence the search
// backwards. One flag at most is cleared.
void VectorMesh::clearStartCapOfLastEdge(StrokeSet* stroke) {
    for (size_t i = stroke->edges.size(); i-- > 0;) {
        MeshEdge& e = edges_[stroke->edges[i]];
        if (e.flags & kEdgeStartCap) {
            e.flags &= ~kEdgeStartCap;
            return;
        }
    }
}

// --- Styles and tables ---

void FillRegion::releaseBuffers() {
    for (ChunkBuffers& b : buffers) {
        delete b.positions;
        delete b.indices;
    }
    buffers.clear();
}

void VectorMesh::releaseGpuBuffers() {
    clientArrays_ = 1;
    for (FillRegion* r : regions_)
        r->releaseBuffers();
}

VectorMesh::~VectorMesh() {
    for (FillRegion* r : regions_)
        delete r;
    for (StrokeSet* s : strokes_)
        delete s;
    for (GpuPaint* p : fillStyles_)
        delete p;
    for (GpuLineStyle* l : lineStyles_)
        delete l;
}

// One slot more than the count: 3 fills give indices 0 to 3. Earlier pointers are overwritten
// without being deleted, so this comes before any style or stroke set is stored.
void VectorMesh::initStyles(uint32_t fills, uint32_t lines) {
    fillStyles_.assign(fills + 1, nullptr);
    lineStyles_.assign(lines + 1, nullptr);
    regions_.reserve(fills + 1);
    strokes_.assign(lines + 1, nullptr);
}

// Accepts an existing slot or the one just past the end, which grows the table. With a larger
// index nothing is stored, and the paint does not become the mesh's to delete.
void VectorMesh::setFillStyle(uint32_t index, GpuPaint* paint) {
    if (index == fillStyles_.size())
        fillStyles_.push_back(paint);
    else if (index < fillStyles_.size())
        fillStyles_[index] = paint;
}

void VectorMesh::setLineStyle(uint32_t index, GpuLineStyle* style) {
    if (index == lineStyles_.size())
        lineStyles_.push_back(style);
    else if (index < lineStyles_.size())
        lineStyles_[index] = style;
}

// The winding rule counts only when the region is created; later calls with the same index return
// it unchanged. Regions are allocated singly, so their pointers survive growth of the table.
FillRegion* VectorMesh::getFillRegion(uint32_t index, uint32_t evenOdd) {
    for (FillRegion* r : regions_)
        if (r->fillIndex == index)
            return r;
    regions_.push_back(new FillRegion(index, evenOdd));
    return regions_.back();
}

StrokeSet* VectorMesh::getStrokeSet(uint32_t index) {
    if (index >= strokes_.size())
        strokes_.resize(index + 1, nullptr);
    if (!strokes_[index])
        strokes_[index] = new StrokeSet(index);
    return strokes_[index];
}

bool VectorMesh::hasStrokes() const {
    for (StrokeSet* s : strokes_)
        if (s)
            return true;
    return false;
}

void VectorMesh::compact() {
    edges_.shrink_to_fit();
    regions_.shrink_to_fit();
    strokes_.shrink_to_fit();
    for (FillRegion* r : regions_) {
        r->edges.shrink_to_fit();
        r->forward.shrink_to_fit();
    }
    for (StrokeSet* s : strokes_)
        if (s) {
            s->edges.shrink_to_fit();
            s->joins.shrink_to_fit();
        }
}

// An estimate built from capacities and fixed allowances, so slack in the vectors counts and
// compact can lower it. Fill and line styles are not added.
size_t VectorMesh::memorySize() const {
    size_t n = 32 * edges_.capacity() + 8 * (points_.capacity() / 2 + normals_.capacity() / 2 + regions_.capacity()) + 216;
    auto chunkBytes = [](const MeshChunks& c) {
        size_t bytes = 0;
        for (const MeshChunk& k : c.chunks())
            bytes += 4 * (k.positions.capacity() + k.offsets.capacity()) + 2 * k.indices.capacity();
        return bytes;
    };
    for (const FillRegion* r : regions_)
        n += 3 * r->edges.capacity() + chunkBytes(r->fans) + chunkBytes(r->triangles) +
             sizeof(MeshTrapezoid) * r->trapezoids.capacity() + 1000;
    n += 8 * strokes_.capacity();
    for (const StrokeSet* s : strokes_)
        if (s)
            n += 2 * s->edges.capacity() + 24 * s->joins.capacity() + chunkBytes(s->hairlines) +
                 chunkBytes(s->triangles) + 112;
    return n;
}

// --- Flattening ---

namespace {

struct Quad {
    float x0, y0, cx, cy, x1, y1;
    void midpoint(float& mx, float& my) const {
        mx = 0.25f * (x0 + 2 * cx + x1);
        my = 0.25f * (y0 + 2 * cy + y1);
    }
    // Squared distance between the middles of curve and chord, where a quadratic strays furthest,
    // so the tolerance it is compared with is squared as well. Ends (0,0) and (8,0) with control
    // (4,8) give 16.
    float deviation() const {
        float mx, my;
        midpoint(mx, my);
        float dx = 0.5f * (x0 + x1) - mx, dy = 0.5f * (y0 + y1) - my;
        return dx * dx + dy * dy;
    }
    void halves(Quad& left, Quad& right) const {
        float ax = 0.5f * (x0 + cx), ay = 0.5f * (y0 + cy), bx = 0.5f * (cx + x1), by = 0.5f * (cy + y1);
        float mx = 0.5f * (ax + bx), my = 0.5f * (ay + by);
        left = {x0, y0, ax, ay, mx, my};
        right = {mx, my, bx, by, x1, y1};
    }
};

struct Flattener {
    float tolerance;
    std::vector<float>& points;
    std::vector<float>* normals;
    // The normal is the tangent turned a quarter, not scaled to unit length: (4,0) gives (0,4).
    void emit(float x, float y, float tx, float ty) {
        points.push_back(x);
        points.push_back(y);
        if (normals) {
            normals->push_back(-ty);
            normals->push_back(tx);
        }
    }
    void emitMid(const Quad& s) {
        float mx, my;
        s.midpoint(mx, my);
        // Tangent at the midpoint: between the two intermediate points.
        emit(mx, my, 0.5f * (s.x1 + s.cx) - 0.5f * (s.x0 + s.cx), 0.5f * (s.y1 + s.cy) - 0.5f * (s.y0 + s.cy));
    }
    // Emits inner points only, in order along the curve; the ends are left to flattenEdge. The
    // left half recurses and the right half continues the loop, both with the reduced n, which
    // bounds the depth. Each halving divides the squared deviation by 16.
    void sub(Quad s, int n) {
        for (;;) {
            if (n <= 0 || s.deviation() <= tolerance) {
                emitMid(s);
                return;
            }
            --n;
            Quad left, right;
            s.halves(left, right);
            sub(left, n);
            emitMid(s);
            s = right;
        }
    }
};

}  // namespace

void flattenEdge(const MeshEdge& e, float tolerance, std::vector<float>& points, std::vector<float>* normals) {
    Flattener f{tolerance, points, normals};
    float x0 = static_cast<float>(e.x0), y0 = static_cast<float>(e.y0), x1 = static_cast<float>(e.x1),
          y1 = static_cast<float>(e.y1);
    if (e.flags & kEdgeStraight) {
        f.emit(x0, y0, x1 - x0, y1 - y0);
        f.emit(x1, y1, x1 - x0, y1 - y0);
        return;
    }
    Quad q{x0, y0, static_cast<float>(e.cx), static_cast<float>(e.cy), x1, y1};
    f.emit(x0, y0, q.cx - x0, q.cy - y0);
    if (q.deviation() > tolerance) {
        Quad left, right;
        q.halves(left, right);
        // A depth of 6 gives at most 127 points per half, so a curve has at most 256 with its
        // ends, which fits the 16-bit vertexCount. The least a split curve gets is its ends and
        // the points at 1/4 and 3/4.
        f.sub(left, 6);
        f.sub(right, 6);
    }
    f.emit(x1, y1, x1 - q.cx, y1 - q.cy);
}

void VectorMesh::buildVertices(float tolerance) {
    points_.clear();
    normals_.clear();
    bool strokes = hasStrokes();
    std::vector<float> scratchNormals;
    for (MeshEdge& e : edges_) {
        size_t before = points_.size() / 2;
        e.firstVertex = static_cast<uint32_t>(before);
        bool withNormals = strokes && (e.flags & kEdgeStroke);
        scratchNormals.clear();
        flattenEdge(e, tolerance, points_, strokes ? &scratchNormals : nullptr);
        if (strokes) {
            // Once the mesh has strokes, every point needs a normal so that one vertex index
            // serves both arrays; edges without a stroke get zeros.
            if (!withNormals)
                std::fill(scratchNormals.begin(), scratchNormals.end(), 0.0f);
            normals_.insert(normals_.end(), scratchNormals.begin(), scratchNormals.end());
        }
        e.vertexCount = static_cast<uint16_t>(points_.size() / 2 - before);
    }
}

// Half an antialiasing step, squared and taken back to mesh units through the larger axis scale. A
// scale of 0.25 with factor 4 gives 4 / 0.0625 = 64, a deviation of 8 units. A matrix of zeros
// gives the upper limit, and the floor of 1 keeps curves from always splitting to full depth.
int32_t flattenToleranceFor(const SMATRIX& matrix, int32_t antiAliasFactor) {
    FloatMatrix m = toFloatMatrix(matrix);
    double a = m.a, b = m.b, c = m.c, d = m.d;
    double s = std::max(a * a + b * b, c * c + d * d);
    double raw = 16777216.0;
    if (s != 0) {
        double half = antiAliasFactor * 0.5;
        raw = std::min(16777216.0, half * half / s);
    }
    return std::max(static_cast<int32_t>(raw), 1);
}

// --- Fill regions ---

void FillRegion::buildFans(const VectorMesh& mesh) {
    // Needs the vertex ranges from buildVertices. Each flattened segment forms a triangle with the
    // region's first vertex, so triangles may overlap or reach outside the shape. With no edges,
    // bounds and coversOnce keep their former values.
    fans.clear();
    if (edges.empty())
        return;
    const std::vector<float>& p = mesh.points();
    const MeshEdge& first = mesh.edges()[edges[0]];
    const float pivot[2] = {p[2 * first.firstVertex], p[2 * first.firstVertex + 1]};
    bounds[0] = bounds[2] = pivot[0];
    bounds[1] = bounds[3] = pivot[1];
    for (size_t i = 0; i < edges.size(); ++i) {
        const MeshEdge& e = mesh.edges()[edges[i]];
        uint32_t n = e.vertexCount;
        if (n < 2)
            continue;
        uint32_t base;
        MeshChunk& chunk = fans.reserve(n, MeshChunks::Offsets::No, pivot, base);
        for (uint32_t k = 0; k < n; ++k) {
            float x = p[2 * (e.firstVertex + k)], y = p[2 * (e.firstVertex + k) + 1];
            chunk.positions.push_back(x);
            chunk.positions.push_back(y);
            bounds[0] = std::min(bounds[0], x), bounds[1] = std::min(bounds[1], y);
            bounds[2] = std::max(bounds[2], x), bounds[3] = std::max(bounds[3], y);
        }
        // The pivot is vertex 0 of every chunk.
        for (uint32_t k = 0; k + 1 < n; ++k) {
            // With base 1 and two vertices the triangle is 0, 1, 2 when forward, else 0, 2, 1.
            uint16_t a = static_cast<uint16_t>(base + k), b = static_cast<uint16_t>(base + k + 1);
            chunk.indices.push_back(0);
            chunk.indices.push_back(forward[i] ? a : b);
            chunk.indices.push_back(forward[i] ? b : a);
        }
    }
    // Must follow the loop, as the test reads the finished fan triangles.
    coversOnce = fansCoverOnce(mesh, pivot);
}

bool FillRegion::fansCoverOnce(const VectorMesh& mesh, const float pivot[2]) const {
    // One closed outline: every end point of the region's edges is shared
    // by exactly two of them.
    std::map<std::pair<int32_t, int32_t>, int32_t> ends;
    for (uint32_t index : edges) {
        const MeshEdge& e = mesh.edges()[index];
        ++ends[{e.x0, e.y0}];
        ++ends[{e.x1, e.y1}];
    }
    // Two separate outlines can pass this count. One that leaves the pivot outside has triangles
    // turning both ways, and one around it sweeps a full turn, so the tests below turn down
    // either.
    for (const auto& end : ends)
        if (end.second != 2)
            return false;
    if (ends.size() != edges.size())
        return false;
    // Every fan triangle turns the same way, and together they sweep less
    // than a full turn about the pivot: the fan covers each point once.
    int sign = 0;
    double sweep = 0;
    for (const MeshChunk& c : fans.chunks()) {
        const float* p = c.positions.data();
        for (size_t t = 0; t + 2 < c.indices.size(); t += 3) {
            const float* a = p + 2 * c.indices[t + 1];
            const float* b = p + 2 * c.indices[t + 2];
            double ax = a[0] - pivot[0], ay = a[1] - pivot[1], bx = b[0] - pivot[0], by = b[1] - pivot[1];
            double cross = ax * by - ay * bx;
            // Triangles with a corner on the pivot, such as the first edge's first one, have no
            // area and their sign means nothing.
            if (std::fabs(cross) < 1e-6)
                continue;
            int s = cross > 0 ? 1 : -1;
            if (sign != 0 && s != sign)
                return false;
            sign = s;
            // The angle at the pivot, from 0 to pi. A square seen from its corner adds two of 45
            // degrees, a quarter turn in all.
            sweep += std::atan2(std::fabs(cross), ax * bx + ay * by);
        }
    }
    // A sign of 0 means that no triangle had any area. The small margin keeps a full turn that
    // rounding left slightly short from passing.
    return sign != 0 && sweep < 2 * 3.14159265358979 - 1e-3;
}

}  // namespace tuvo
