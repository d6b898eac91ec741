// Stroke geometry of a vector mesh: every stroke edge's flattened points
// twice, with their normals and with the normals negated; the stroke program
// moves each vertex along its normal by half the line width, so one vertex
// set serves every zoom. Round caps and joins are fans over the same kind of
// vertices; square caps and miter joins depend on the draw matrix and are
// built for each draw.
#include <cmath>

#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/VectorMesh.h"

namespace tuvo {

namespace {

struct Vec {
    float x, y;
};

void pushVertex(MeshChunk& c, float px, float py, Vec n) {
    c.positions.push_back(px);
    c.positions.push_back(py);
    c.offsets.push_back(n.x);
    c.offsets.push_back(n.y);
}

void pushTriangle(MeshChunk& c, uint32_t a, uint32_t b, uint32_t d) {
    c.indices.push_back(static_cast<uint16_t>(a));
    c.indices.push_back(static_cast<uint16_t>(b));
    c.indices.push_back(static_cast<uint16_t>(d));
}

// The depth of a fan whose radius h shrinks by four a level until its
// square is within the tolerance.
int fanDepth(float h, float tolerance, int least) {
    int k = least;
    // Halving a small angle leaves about a quarter of the gap between chord and arc, hence the
    // four. tolerance is a squared distance. With h = 20, tolerance = 1 and least = 1, r goes 5,
    // 1.25, 0.3125 and the depth is 3. The limit of 8 bounds a fan to 255 vertices.
    float r = h / std::pow(4.0f, static_cast<float>(k));
    while (r * r > tolerance && k < 8) {
        ++k;
        r *= 0.25f;
    }
    return k;
}

// Splits the chord from a to b with a vertex between their normals, then does the same for both
// halves until k runs out. da and db should start equally long, or their average does not bisect
// the angle. The triangles of the two halves wind in opposite directions, so face culling would
// drop some of them.
void addFan(MeshChunk& c, uint32_t a, uint32_t b, float px, float py, Vec da, Vec db, int k) {
    if (k == 0)
        return;
    Vec mid{(da.x + db.x) / 2, (da.y + db.y) / 2};
    uint32_t e = c.vertexCount();
    pushVertex(c, px, py, mid);
    pushTriangle(c, a, b, e);
    addFan(c, a, e, px, py, da, mid, k - 1);
    addFan(c, b, e, px, py, db, mid, k - 1);
}

// Vertices a fan of depth k may add: 2^k - 1.
uint32_t fanVertices(int k) { return (1u << k) - 1; }

void addRoundCap(MeshChunks& out, float px, float py, Vec n, float h, float tolerance) {
    int k = h * h > tolerance ? fanDepth(h, tolerance, 1) : 0;
    uint32_t base;
    // The whole cap is reserved at once because its triangles index one chunk: depth 3 needs 3 + 2
    // * 7 = 17 vertices.
    MeshChunk& c = out.reserve(3 + 2 * fanVertices(k), MeshChunks::Offsets::Yes, nullptr, base);
    // A quarter turn of the cap normal points out of the line. For an end at (10, 0) with its
    // neighbour at (0, 0), n is (0, -10) and t is (10, 0), the tip of the cap.
    Vec t{-n.y, n.x};
    Vec neg{-n.x, -n.y};
    pushVertex(c, px, py, n);
    pushVertex(c, px, py, neg);
    pushVertex(c, px, py, t);
    pushTriangle(c, base, base + 1, base + 2);
    if (k > 0) {
        addFan(c, base, base + 2, px, py, n, t, k);
        addFan(c, base + 1, base + 2, px, py, neg, t, k);
    }
}

Vec normalized(Vec v) {
    float len = std::sqrt(v.x * v.x + v.y * v.y);
    return len > 0 ? Vec{v.x / len, v.y / len} : v;
}

// The outward cap normal at a path-order end Q with neighbour R.
Vec capNormal(float qx, float qy, float rx, float ry) {
    Vec v{qx - rx, qy - ry};
    return {v.y, -v.x};
}

// Which end of an edge, in path order.
enum class EdgeEnd : uint8_t { Start, End };

// Path-order start or end of an edge with its neighbouring point.
void capPoint(const MeshEdge& e, EdgeEnd which, float& qx, float& qy, float& rx, float& ry) {
    bool reversed = e.flags & kEdgeReversedCap;
    // Path order may run against the stored order: the start of a reversed edge is its stored x1,
    // y1.
    bool useStoredStart = (which == EdgeEnd::Start) != reversed;
    // The neighbour gives the direction at the end: the other end of a straight edge, but the
    // control point of a curve, where the tangent points.
    float nx = static_cast<float>((e.flags & kEdgeStraight) ? (useStoredStart ? e.x1 : e.x0) : e.cx);
    float ny = static_cast<float>((e.flags & kEdgeStraight) ? (useStoredStart ? e.y1 : e.y0) : e.cy);
    qx = static_cast<float>(useStoredStart ? e.x0 : e.x1);
    qy = static_cast<float>(useStoredStart ? e.y0 : e.y1);
    rx = nx, ry = ny;
}

}  // namespace

// Fills only the form asked for, and returns early if that form already has content. After a
// change of points, width or tolerance the caller must pass Rebuild::Yes, which empties both
// forms; the other one is then built when it is next asked for. Square caps and miter tips are
// left to buildDeviceCapsAndJoins.
void StrokeSet::buildIndices(const VectorMesh& mesh, const GpuLineStyle& style, Rebuild rebuild, Form form,
                             float tolerance) {
    if (rebuild == Rebuild::Yes) {
        hairlines.clear();
        triangles.clear();
    }
    MeshChunks& out = form == Form::Hairline ? hairlines : triangles;
    if (edges.empty() || !out.empty())
        return;
    out.clear();
    const std::vector<float>& p = mesh.points();
    const std::vector<float>& nrm = mesh.normals();
    float h = style.width * 0.5f;
    for (uint32_t index : edges) {
        const MeshEdge& e = mesh.edges()[index];
        uint32_t n = e.vertexCount;
        if (n < 2)
            continue;
        uint32_t base;
        if (form == Form::Hairline) {
            MeshChunk& c = out.reserve(n, MeshChunks::Offsets::No, nullptr, base);
            c.positions.insert(c.positions.end(), p.begin() + 2 * e.firstVertex, p.begin() + 2 * (e.firstVertex + n));
            for (uint32_t k = 0; k + 1 < n; ++k) {
                c.indices.push_back(static_cast<uint16_t>(base + k));
                c.indices.push_back(static_cast<uint16_t>(base + k + 1));
            }
            continue;
        }
        // Both sides of the edge: the normals, then the negated normals.
        MeshChunk& c = out.reserve(2 * n, MeshChunks::Offsets::Yes, nullptr, base);
        for (int side = 0; side < 2; ++side)
            for (uint32_t k = 0; k < n; ++k) {
                float sign = side ? -1.0f : 1.0f;
                size_t v = e.firstVertex + k;
                pushVertex(c, p[2 * v], p[2 * v + 1], {sign * nrm[2 * v], sign * nrm[2 * v + 1]});
            }
        // Each segment becomes two triangles between the sides. With three points and base 0, the
        // first segment gives (0, 1, 3) and (1, 4, 3).
        for (uint32_t k = 0; k + 1 < n; ++k) {
            pushTriangle(c, base + k, base + k + 1, base + n + k);
            pushTriangle(c, base + k + 1, base + n + k + 1, base + n + k);
        }
        float qx, qy, rx, ry;
        if ((e.flags & kEdgeStartCap) && style.startCap == kCapRound) {
            capPoint(e, EdgeEnd::Start, qx, qy, rx, ry);
            addRoundCap(out, qx, qy, capNormal(qx, qy, rx, ry), h, tolerance);
        }
        if ((e.flags & kEdgeEndCap) && style.endCap == kCapRound) {
            capPoint(e, EdgeEnd::End, qx, qy, rx, ry);
            addRoundCap(out, qx, qy, capNormal(qx, qy, rx, ry), h, tolerance);
        }
    }
    if (form == Form::Hairline)
        return;
    // Joins: a bevel, and round joins fan out on the outer side.
    for (const JoinRecord& j : joins) {
        Vec na{static_cast<float>(j.y0 - j.y1), static_cast<float>(j.x1 - j.x0)};
        Vec nb{static_cast<float>(j.y1 - j.y2), static_cast<float>(j.x2 - j.x1)};
        float c = na.x * nb.y - na.y * nb.x;
        float px = static_cast<float>(j.x1), py = static_cast<float>(j.y1);
        // The two normals are opposite here, so a bevel would have no area; a round join needs a
        // half circle instead.
        if (std::fabs(c) < 0.0001f && na.x * nb.x + na.y * nb.y < 0) {
            // The path turns back on itself.
            if (style.join == kJoinRound)
                addRoundCap(out, px, py, nb, h, tolerance);
            continue;
        }
        // Moves both normals to the outer side of the turn and swaps them, so that their cross
        // product is never positive afterwards. For the path (0,0), (10,0), (10,10), the normals
        // (0,10) and (-10,0) become (10,0) and (0,-10).
        if (c > 0) {
            Vec t = na;
            na = {-nb.x, -nb.y};
            nb = {-t.x, -t.y};
        }
        bool round = style.join == kJoinRound && tolerance <= h * h;
        Vec ua = normalized(na), ub = normalized(nb);
        float d = ua.x * ub.x + ua.y * ub.y;
        int k = 0;
        // d is the cosine of the turn, so this takes turns a little over 90 degrees, which get two
        // fans.
        bool sharp = round && d < -0.01f;
        if (round && sharp) {
            k = fanDepth(h, tolerance, 0);
        } else if (round) {
            // A gentler turn has a shorter arc and needs fewer levels. At 60 degrees, d = 0.5;
            // with h = 20 and tolerance = 1, f goes 10, 2.5, 0.625 and k is 2.
            float f = (1 - d) * h;
            while (f * f > tolerance && k < 8) {
                f *= 0.25f;
                ++k;
            }
        }
        uint32_t u;
        // This is room for the sharp case; a bevel or a single fan uses less of it.
        MeshChunk& ch = triangles.reserve(4 + 2 * fanVertices(k), MeshChunks::Offsets::Yes, nullptr, u);
        pushVertex(ch, px, py, {0, 0});
        pushVertex(ch, px, py, na);
        pushVertex(ch, px, py, nb);
        pushTriangle(ch, u, u + 1, u + 2);
        if (!round)
            continue;
        if (sharp) {
            // The middle normal is taken at right angles to the difference of the two. Their
            // average would shrink towards zero as the turn nears 180 degrees and lose its
            // direction.
            Vec m{(ua.y - ub.y) / 2, (ub.x - ua.x) / 2};
            pushVertex(ch, px, py, m);
            pushTriangle(ch, u + 1, u + 2, u + 3);
            addFan(ch, u + 1, u + 3, px, py, ua, m, k);
            addFan(ch, u + 2, u + 3, px, py, ub, m, k);
        } else {
            addFan(ch, u + 1, u + 2, px, py, ua, ub, k);
        }
    }
}

// Appends to out the parts whose size is fixed in device units, with x as the half width there.
// Lengths are set in device space and brought back to twips, because the draw matrix may scale
// unevenly. A matrix without an inverse adds nothing.
void StrokeSet::buildDeviceCapsAndJoins(const VectorMesh& mesh, const GpuLineStyle& style, const float m[4],
                                        float x, MeshChunks& out) const {
    float det = m[0] * m[3] - m[1] * m[2];
    if (det == 0)
        return;
    // The inverse of the 2x2 part (a, b, c, d): device directions to twips.
    float ia = m[3] / det, ib = -m[1] / det, ic = -m[2] / det, id = m[0] / det;
    auto toTwips = [&](Vec v) { return Vec{ia * v.x + ic * v.y, ib * v.x + id * v.y}; };
    auto toDevice = [&](Vec v) { return Vec{m[0] * v.x + m[2] * v.y, m[1] * v.x + m[3] * v.y}; };
    auto scaled = [](Vec v, float len) {
        Vec u = normalized(v);
        return Vec{u.x * len, u.y * len};
    };
    if (style.startCap == kCapSquare || style.endCap == kCapSquare) {
        for (uint32_t index : edges) {
            const MeshEdge& e = mesh.edges()[index];
            for (int end = 0; end < 2; ++end) {
                uint16_t flag = end == 0 ? kEdgeStartCap : kEdgeEndCap;
                uint32_t cap = end == 0 ? style.startCap : style.endCap;
                if (!(e.flags & flag) || cap != kCapSquare)
                    continue;
                float qx, qy, rx, ry;
                capPoint(e, end == 0 ? EdgeEnd::Start : EdgeEnd::End, qx, qy, rx, ry);
                Vec n = capNormal(qx, qy, rx, ry);
                // The outward direction gets length x on the device. With a plain scale of 0.05
                // and x = 2, the cap reaches 40 twips past the end.
                Vec dir = toTwips(scaled(toDevice({-n.y, n.x}), x));
                uint32_t q;
                MeshChunk& c = out.reserve(4, MeshChunks::Offsets::Yes, nullptr, q);
                pushVertex(c, qx, qy, n);
                pushVertex(c, qx, qy, {-n.x, -n.y});
                pushVertex(c, qx + dir.x, qy + dir.y, n);
                pushVertex(c, qx + dir.x, qy + dir.y, {-n.x, -n.y});
                pushTriangle(c, q, q + 1, q + 2);
                pushTriangle(c, q + 1, q + 2, q + 3);
            }
        }
    }
    if (style.join != kJoinMiter)
        return;
    float limit = style.miterLimit;
    for (const JoinRecord& j : joins) {
        Vec na{static_cast<float>(j.y0 - j.y1), static_cast<float>(j.x1 - j.x0)};
        Vec nb{static_cast<float>(j.y1 - j.y2), static_cast<float>(j.x2 - j.x1)};
        float c = na.x * nb.y - na.y * nb.x;
        if (std::fabs(c) < 0.0001f)
            continue;
        if (c > 0) {
            Vec t = na;
            na = {-nb.x, -nb.y};
            nb = {-t.x, -t.y};
        }
        float px = static_cast<float>(j.x1), py = static_cast<float>(j.y1);
        // Device normals: the inverse transpose.
        Vec a = scaled({ia * na.x + ib * na.y, ic * na.x + id * na.y}, x);
        // Transforming the normals by the matrix itself would leave them no longer perpendicular
        // to the line under skew or uneven scale.
        Vec b = scaled({ia * nb.x + ib * nb.y, ic * nb.x + id * nb.y}, x);
        Vec u = normalized({a.x + b.x, a.y + b.y});
        Vec bn = normalized(b);
        float i = std::fabs(u.x * bn.x + u.y * bn.y);
        // i is the cosine of half the turn; at zero the sides never meet and the division below
        // has no result.
        if (i == 0)
            continue;
        float jl = 1.0f / i;  // the miter length in half widths
        uint32_t mbase;
        MeshChunk& ch = out.reserve(4, MeshChunks::Offsets::Yes, nullptr, mbase);
        pushVertex(ch, px, py, na);
        pushVertex(ch, px, py, nb);
        // The tip lies beyond the bevel that buildIndices made. Its zero normal keeps the stroke
        // program from moving it, as it is already in its final place. A right-angle turn has a
        // length of about 1.41.
        if (jl <= limit) {
            Vec tip = toTwips({u.x * jl * x, u.y * jl * x});
            pushVertex(ch, px + tip.x, py + tip.y, {0, 0});
            pushTriangle(ch, mbase, mbase + 1, mbase + 2);
        } else {
            float cross = std::fabs(u.x * bn.y - u.y * bn.x);
            // Half the width of the flat cut made at the limit. For a 120 degree turn, i = 0.5 and
            // jl = 2; with limit = 1.5 and x = 2, the cut lies 3 units out and reaches about 0.58
            // to each side.
            float t = cross > 0 ? x * i * (jl - limit) / cross : 0;
            Vec base{limit * x * u.x, limit * x * u.y};
            Vec side{-u.y * t, u.x * t};
            Vec c1 = toTwips({base.x + side.x, base.y + side.y});
            Vec c2 = toTwips({base.x - side.x, base.y - side.y});
            pushVertex(ch, px + c1.x, py + c1.y, {0, 0});
            pushVertex(ch, px + c2.x, py + c2.y, {0, 0});
            Vec baseTwips = toTwips(base);
            // The swap above leaves nb on the negative side of the bisector. If c2 is there too,
            // the second triangle starts from nb, otherwise from na; the wrong corner would leave
            // part of the shape unfilled. The test is made in twips since a mirroring matrix
            // exchanges c1 and c2.
            bool negative = baseTwips.x * c2.y - baseTwips.y * c2.x < 0;
            pushTriangle(ch, mbase, mbase + 1, mbase + 2);
            pushTriangle(ch, negative ? mbase + 1 : mbase, mbase + 2, mbase + 3);
        }
    }
}

}  // namespace tuvo
