/*
 * Shifts outline coordinates so that straight stems and stroke lines fall on pixel rows. Both
 * entry points reduce the path to features per axis, each with a position, an extent, a row and an
 * alternative row, and sort them by position before resolveRows, which compares a feature with the
 * earlier ones. For filled outlines, both sides of a stem then move and the rest of the contour
 * follows. For stroke outlines, every coordinate is remapped through the rows and the width is
 * rounded. The path is rewritten in place, after the rows are settled.
 */
#include "player/text/StemSnapper.h"

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {

// Coordinates closer than this on one axis make an edge (or a group) of
// that axis.
constexpr float kAxisTolerance = 0.125f;

// A kHorizontal feature runs along x and is placed by its y; kVertical is the reverse. The values
// also index SnapPoint::touched and the lines array of snapStrokeLines, so they must stay 0 and 1.
enum Axis : int32_t { kHorizontal = 0, kVertical = 1 };

// A feature of one axis (a stem of a filled outline, a line of a stroke
// outline) and the row it is given.
struct Feature {
    float position = 0;  // across the axis
    float lo = 0, hi = 0;  // extent along it
    int32_t row = 0;
    // The row to yield to when a later feature comes too close. When it equals row, moving there
    // changes nothing.
    int32_t altRow = 0;
    // Indices into the same sorted list, lower than the feature's own and nearest first. They go
    // stale if the list is reordered.
    int32_t neighbours[4] = {0, 0, 0, 0};
    int32_t neighbourCount = 0;
    // Can take altRow on its own without touching the row of a neighbour.
    bool mayMove = false;
    // Can take altRow provided the movable features behind it take theirs too. Cleared once the
    // feature has moved, merged or been found blocked.
    bool allMovable = true;
    // Shares a neighbour's row; snapStrokeLines leaves such a line out when it interpolates.
    bool merged = false;
};

// The extents must overlap by about 0.2, so features that merely meet end to end do not count: [0,
// 5] and [4.9, 9] fail because 4.8 < 4.9.
bool overlapsBothEnds(const Feature& a, const Feature& b) { return a.lo <= b.hi - 0.2f && a.hi - 0.2f >= b.lo; }

// Features of one axis, sorted by position: nearby features that overlap
// are neighbours; a feature whose row touches a neighbour's moves it (or
// itself) apart, or merges into the neighbour's row when neither can move.
void resolveRows(std::vector<Feature>& f) {
    int32_t n = int32_t(f.size());
    for (int32_t k = 1; k < n; ++k) {
        Feature& s = f[size_t(k)];
        // Rows still rise with position here, so if the feature just before is four or more rows
        // away, all earlier ones are too.
        if (s.row - f[size_t(k - 1)].row >= 4)
            continue;
        for (int32_t j = k - 1; j >= 0 && s.row - f[size_t(j)].row <= 3 && s.neighbourCount < 4; --j) {
            const Feature& candidate = f[size_t(j)];
            if (!overlapsBothEnds(candidate, s))
                continue;
            // A candidate that overlaps a neighbour already found lies behind it. It is left out
            // here and reached through that neighbour's own list when a chain moves.
            bool shadowed = false;
            for (int32_t q = 0; q < s.neighbourCount && !shadowed; ++q)
                shadowed = overlapsBothEnds(candidate, f[size_t(s.neighbours[q])]);
            if (!shadowed)
                s.neighbours[s.neighbourCount++] = j;
        }
    }
    for (Feature& s : f) {
        s.mayMove = false;
        s.allMovable = true;
    }
    auto moveToAlternative = [](Feature& x) {
        x.row = x.altRow;
        x.mayMove = false;
        x.allMovable = false;
    };
    // In ascending order, so a feature's neighbours have been given their flags before it is
    // judged. Earlier rows can still drop while a later feature is handled.
    for (int32_t k = 0; k < n; ++k) {
        Feature& s = f[size_t(k)];
        if (s.neighbourCount == 0) {
            s.mayMove = s.altRow < s.row;
            continue;
        }
        for (int32_t q = 0; q < s.neighbourCount; ++q) {
            Feature& nb = f[size_t(s.neighbours[q])];
            if (nb.row != s.row - 1)
                continue;
            // Example with stems at 3.2 and 4.6: rows 3 and 4, alternatives 2 and 4. The first has
            // no neighbour and may move, so it drops to row 2 and row 3 stays empty between them.
            if (nb.mayMove) {
                moveToAlternative(nb);
            } else if (nb.allMovable) {
                // The neighbour and every stem behind it that can move.
                std::vector<int32_t> pending{s.neighbours[q]};
                // moveToAlternative clears allMovable, which doubles as the visited mark: a
                // feature pushed twice is moved once, and the loop ends.
                while (!pending.empty()) {
                    Feature& m = f[size_t(pending.back())];
                    pending.pop_back();
                    if (!m.allMovable)
                        continue;
                    moveToAlternative(m);
                    for (int32_t r = 0; r < m.neighbourCount; ++r)
                        if (f[size_t(m.neighbours[r])].allMovable)
                            pending.push_back(m.neighbours[r]);
                }
            } else if (s.row == s.altRow) {
                // The neighbour is fixed and this feature has no lower row to offer, so it goes
                // up. For a stem at 4.7 in row 4, the centre of row 5 is 0.8 away and that of row
                // 3 is 1.2 away.
                s.row += 1;
            }
        }
        int32_t highest = INT32_MIN;
        for (int32_t q = 0; q < s.neighbourCount; ++q) {
            const Feature& nb = f[size_t(s.neighbours[q])];
            // A chain move sends a feature and its neighbours to their alternatives together, so
            // those alternatives must themselves leave an empty row between them.
            if (!nb.allMovable || s.altRow <= nb.altRow + 1)
                s.allMovable = false;
            highest = std::max(highest, nb.row);
        }
        // Still touching after the attempts above. Example with stems at 3.6 and 4.2: rows 3 and
        // 4, alternatives both 3. Moving the first leaves it in row 3, so the second joins it
        // there.
        if (s.row == highest + 1) {
            s.row = highest;
            s.mayMove = false;
            s.allMovable = false;
            s.merged = true;
        } else {
            // More than one row above the highest neighbour, so that taking altRow later does not
            // create a new contact.
            s.mayMove = s.altRow < s.row && s.altRow > highest + 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Filled outlines

// Whether an outline point lies on the curve or is a curve's control point.
enum class PointKind : uint8_t { OnCurve, Control };
// Which way round a contour a walk goes.
enum class Walk : uint8_t { Backward, Forward };

struct SnapPoint {
    float x, y;      // before snapping
    float nx, ny;    // after
    bool control;
    // Per axis, whether a stem has placed the point. Such points are the anchors of interpolate,
    // which does not write to them.
    bool touched[2];
    int32_t contour;
    int32_t next;
    int32_t prev;
};

struct Contour {
    float xmin, xmax, ymin, ymax;
    float area;
    int32_t first;  // a point of the circular list
    int32_t count;
    // The contour's own index when nothing encloses it; topOf stops there.
    int32_t parent;
};

struct Edge {
    int32_t a, b;  // points
    int32_t axis;
    int32_t direction;  // +1 or -1 along the axis
    float position;     // across
    float lo, hi;       // along
    int32_t group = -1;
};

struct Group {
    int32_t axis;
    int32_t direction;
    int32_t top;  // top-level contour
    // Range of the positions of the member edges; position() takes its middle.
    float posLo, posHi;
    float lo, hi;
    std::vector<int32_t> edges;
    int32_t partner = -1;  // for a first group: its second
    int32_t pairedWith = -1;  // for a second group: its first
    float position() const { return (posLo + posHi) / 2; }
};

// Reads the coordinate before snapping, while snapped() gives access to the result. Keeping the
// two apart lets later steps measure the original shape whatever has already moved.
float coordinate(const SnapPoint& p, int32_t axis) { return axis == kHorizontal ? p.y : p.x; }
float& snapped(SnapPoint& p, int32_t axis) { return axis == kHorizontal ? p.ny : p.nx; }

// The points of a contour's circular list from `first`, in order.
template <typename Visit>
void forEachPoint(const std::vector<SnapPoint>& points, const Contour& c, Visit visit) {
    int32_t i = c.first;
    for (int32_t k = 0; k < c.count; ++k, i = points[size_t(i)].next)
        visit(i);
}

// Places the untouched points of a contour on one axis from the touched points around them. A
// contour with no touched point keeps its coordinates, and one with a single touched point shifts
// as a whole.
void interpolate(std::vector<SnapPoint>& points, const Contour& c, int32_t axis) {
    std::vector<int32_t> order;
    forEachPoint(points, c, [&](int32_t i) { order.push_back(i); });
    std::vector<size_t> touched;
    for (size_t k = 0; k < order.size(); ++k)
        if (points[size_t(order[k])].touched[axis])
            touched.push_back(k);
    if (touched.empty())
        return;
    for (size_t t = 0; t < touched.size(); ++t) {
        // The last touched point pairs with the first, which covers the stretch across the start
        // of the list. With one touched point, from and to are the same and the inner loop visits
        // all the others.
        size_t from = touched[t], to = touched[(t + 1) % touched.size()];
        const SnapPoint& pa = points[size_t(order[from])];
        const SnapPoint& pb = points[size_t(order[to])];
        float a = coordinate(pa, axis), b = coordinate(pb, axis);
        float a2 = axis == kHorizontal ? pa.ny : pa.nx, b2 = axis == kHorizontal ? pb.ny : pb.nx;
        for (size_t k = (from + 1) % order.size(); k != to; k = (k + 1) % order.size()) {
            SnapPoint& p = points[size_t(order[k])];
            float c0 = coordinate(p, axis);
            float& out = snapped(p, axis);
            // No span to divide by, so the points shift along with the first anchor.
            if (a == b) {
                out = a2 + (c0 - a);
                continue;
            }
            // Between the anchors a point keeps its proportion; outside them it shifts with the
            // nearer one. With anchors 2 and 6 moved to 2.5 and 7.5, a point at 4 has ratio 0.5
            // and lands on 5.
            float ratio = (c0 - a) / (b - a);
            if (ratio < 0)
                out = a2 + (c0 - a);
            else if (ratio > 1)
                out = b2 + (c0 - b);
            else
                out = a2 + ratio * (b2 - a2);
        }
    }
}

}  // namespace

// Returns false with the path unchanged when an element precedes the first move or fewer than two
// points remain. True does not mean that a stem was found.
bool snapStems(std::vector<OutlineElement>& path, float pixelSize) {
    // 1. Points and contours.
    std::vector<SnapPoint> points;
    std::vector<Contour> contours;
    // Where each point goes back: element index and whether it is the
    // element's control point.
    std::vector<std::pair<size_t, bool>> slots;
    for (size_t e = 0; e < path.size(); ++e) {
        const OutlineElement& el = path[e];
        if (el.kind == kElementMove) {
            contours.push_back(Contour{el.x, el.x, el.y, el.y, 0, int32_t(points.size()), 0, -1});
        } else if (contours.empty()) {
            return false;
        }
        Contour& c = contours.back();
        auto add = [&](float x, float y, PointKind kind) {
            bool control = kind == PointKind::Control;
            points.push_back(SnapPoint{x, y, x, y, control, {false, false}, int32_t(contours.size() - 1), -1, -1});
            slots.push_back({e, control});
            c.count += 1;
            c.xmin = std::min(c.xmin, x);
            c.xmax = std::max(c.xmax, x);
            c.ymin = std::min(c.ymin, y);
            c.ymax = std::max(c.ymax, y);
        };
        // The control point goes in before the end point, so that the list follows the curve and
        // step 4 sees no direct edge between a curve's ends.
        if (el.kind == kElementCurve)
            add(el.cx, el.cy, PointKind::Control);
        add(el.x, el.y, PointKind::OnCurve);
    }
    // A move that ends the path draws nothing. Its slot is dropped too, so points and slots stay
    // parallel and the element keeps its coordinates.
    if (!contours.empty() && contours.back().count == 1 && path.back().kind == kElementMove) {
        points.pop_back();
        slots.pop_back();
        contours.pop_back();
    }
    if (points.size() < 2)
        return false;
    for (Contour& c : contours) {
        c.area = (c.xmax - c.xmin) * (c.ymax - c.ymin);
        for (int32_t k = 0; k < c.count; ++k) {
            int32_t i = c.first + k;
            // The list is circular, so the edge from a contour's last point back to its first
            // counts even if the path does not draw it. The count is at least 1, since each
            // contour starts with its move's point.
            points[size_t(i)].next = c.first + (k + 1) % c.count;
            points[size_t(i)].prev = c.first + (k + c.count - 1) % c.count;
        }
    }

    // 2. Orientation at the point of least y, from its nearest distinct
    // neighbours.
    int32_t lowest = 0;
    for (int32_t i = 1; i < int32_t(points.size()); ++i)
        if (points[size_t(i)].y < points[size_t(lowest)].y)
            lowest = i;
    const SnapPoint& p = points[size_t(lowest)];
    // Skips points that coincide with the lowest one, which would make the cross product zero. If
    // there is no other position, the start itself is returned.
    auto distinct = [&](int32_t from, Walk walk) {
        int32_t i = from;
        for (size_t k = 0; k < points.size(); ++k) {
            i = walk == Walk::Forward ? points[size_t(i)].next : points[size_t(i)].prev;
            if (points[size_t(i)].x != p.x || points[size_t(i)].y != p.y)
                return i;
        }
        return from;
    };
    const SnapPoint& before = points[size_t(distinct(lowest, Walk::Backward))];
    const SnapPoint& after = points[size_t(distinct(lowest, Walk::Forward))];
    float cross = (before.x - p.x) * (after.y - p.y) - (before.y - p.y) * (after.x - p.x);
    // True when the outline runs towards smaller x at its least y: before (1, 1), p (0, 0) and
    // after (-1, 1) give a cross product of 2. When the three are nearly in line, the x order
    // decides.
    bool firstOrientation = cross > 1.0f / 1024 || (cross >= -1.0f / 1024 && before.x >= after.x);

    // 3. Nesting: the parent of a contour is the first larger one whose box
    // holds its box.
    std::vector<int32_t> bySize(contours.size());
    for (size_t i = 0; i < bySize.size(); ++i)
        bySize[i] = int32_t(i);
    // Ascending box area lets the search below look at later entries alone. Parents therefore
    // always come later in this order, and even contours with equal boxes cannot form a cycle.
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](int32_t a, int32_t b) { return contours[size_t(a)].area < contours[size_t(b)].area; });
    for (size_t k = 0; k < bySize.size(); ++k) {
        Contour& c = contours[size_t(bySize[k])];
        c.parent = bySize[k];
        for (size_t m = k + 1; m < bySize.size(); ++m) {
            const Contour& o = contours[size_t(bySize[m])];
            if (o.xmin <= c.xmin && o.xmax >= c.xmax && o.ymin <= c.ymin && o.ymax >= c.ymax) {
                c.parent = bySize[m];
                break;
            }
        }
    }
    auto topOf = [&](int32_t contour) {
        for (size_t guard = 0; guard < contours.size() && contours[size_t(contour)].parent != contour; ++guard)
            contour = contours[size_t(contour)].parent;
        return contour;
    };

    // 4. Edges between consecutive on-curve points.
    std::vector<Edge> edges;
    for (int32_t i = 0; i < int32_t(points.size()); ++i) {
        const SnapPoint& a = points[size_t(i)];
        const SnapPoint& b = points[size_t(a.next)];
        if (a.control || b.control || (a.x == b.x && a.y == b.y))
            continue;
        Edge e{i, a.next, 0, 0, 0, 0, 0};
        if (std::fabs(a.y - b.y) < kAxisTolerance) {
            e.axis = kHorizontal;
            e.direction = b.x > a.x ? 1 : -1;
            e.position = (a.y + b.y) / 2;
            e.lo = std::min(a.x, b.x);
            e.hi = std::max(a.x, b.x);
        } else if (std::fabs(a.x - b.x) < kAxisTolerance) {
            e.axis = kVertical;
            e.direction = b.y > a.y ? 1 : -1;
            e.position = (a.x + b.x) / 2;
            e.lo = std::min(a.y, b.y);
            e.hi = std::max(a.y, b.y);
        } else {
            continue;
        }
        edges.push_back(e);
    }

    // 5. Groups of edges of one top-level contour, axis and direction.
    std::vector<Group> groups;
    for (size_t i = 0; i < edges.size(); ++i) {
        if (edges[i].group >= 0)
            continue;
        Edge& first = edges[i];
        int32_t top = topOf(points[size_t(first.a)].contour);
        Group g{first.axis, first.direction, top, first.position, first.position, first.lo, first.hi, {int32_t(i)}};
        first.group = int32_t(groups.size());
        for (size_t j = i + 1; j < edges.size(); ++j) {
            Edge& e = edges[j];
            // Compared with the first edge rather than the growing range, so that a series of
            // small steps cannot stretch a group further and further.
            if (e.group >= 0 || e.axis != first.axis || e.direction != first.direction ||
                topOf(points[size_t(e.a)].contour) != top || std::fabs(e.position - first.position) >= kAxisTolerance)
                continue;
            e.group = int32_t(groups.size());
            g.edges.push_back(int32_t(j));
            g.posLo = std::min(g.posLo, e.position);
            g.posHi = std::max(g.posHi, e.position);
            g.lo = std::min(g.lo, e.lo);
            g.hi = std::max(g.hi, e.hi);
        }
        groups.push_back(std::move(g));
    }

    // 6. Pairing across the ink: a group starts a stem when its direction
    // has the ink on its far side (for this orientation), and pairs with
    // the nearest opposite group within the widest stem.
    float widest = pixelSize * 0.099990845f;
    for (size_t i = 0; i < groups.size(); ++i) {
        Group& g = groups[i];
        // With firstOrientation true, the edge at least y runs towards smaller x and has the ink
        // at greater y, so horizontal groups of negative direction start stems. For vertical
        // groups the sign is reversed.
        bool starts = g.axis == kHorizontal ? (g.direction > 0) != firstOrientation
                                            : (g.direction > 0) == firstOrientation;
        if (!starts)
            continue;
        int32_t best = -1;
        float bestDistance = 0;
        for (size_t j = 0; j < groups.size(); ++j) {
            const Group& h = groups[j];
            if (h.axis != g.axis || h.direction == g.direction || h.top != g.top)
                continue;
            // The opposite side must lie at a greater coordinate, at most about a tenth of
            // pixelSize away: roughly 2 for a size of 20.
            float d = h.position() - g.position();
            if (!(d > 0 && d <= widest))
                continue;
            // The sides must face each other over at least 1/32 of the longer one.
            float overlap = std::min(g.hi, h.hi) - std::max(g.lo, h.lo);
            float longer = std::max(g.hi - g.lo, h.hi - h.lo);
            if (overlap < longer / 32)
                continue;
            if (best < 0 || d <= bestDistance) {
                best = int32_t(j);
                bestDistance = d;
            }
        }
        if (best < 0)
            continue;
        Group& h = groups[size_t(best)];
        // A second group serves one stem: the first group nearer to it, or the later one when they
        // are level. The loser is left without a partner and does not search again.
        if (h.pairedWith >= 0) {
            Group& old = groups[size_t(h.pairedWith)];
            if (g.position() < old.position())
                continue;
            old.partner = -1;
        }
        h.pairedWith = int32_t(i);
        g.partner = best;
    }

    // 7 to 9. Stems per axis, sorted by position, given rows.
    for (int32_t axis : {kHorizontal, kVertical}) {
        std::vector<Feature> stems;
        std::vector<int32_t> firsts;
        for (size_t i = 0; i < groups.size(); ++i) {
            const Group& g = groups[i];
            if (g.axis != axis || g.partner < 0)
                continue;
            const Group& h = groups[size_t(g.partner)];
            Feature s;
            s.position = g.position();
            const Group& longer = (h.hi - h.lo) > (g.hi - g.lo) ? h : g;
            s.lo = longer.lo;
            s.hi = longer.hi;
            s.row = int32_t(std::floor(s.position));
            // The neighbouring row counts as an alternative if its centre is the next nearest and
            // lies below: 4.2 gets row 4 and alternative 3, while 4.7 gets 4 for both.
            s.altRow = s.position - std::floor(s.position) >= 0.5f ? s.row : s.row - 1;
            stems.push_back(s);
            firsts.push_back(int32_t(i));
        }
        std::vector<size_t> order(stems.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return stems[a].position < stems[b].position; });
        std::vector<Feature> sorted;
        std::vector<int32_t> sortedFirsts;
        for (size_t i : order) {
            sorted.push_back(stems[i]);
            sortedFirsts.push_back(firsts[i]);
        }
        resolveRows(sorted);

        // 10. Move both groups of each stem.
        float m = std::clamp(pixelSize / 16 - 0.875f, 0.0f, 1.0f);
        for (size_t k = 0; k < sorted.size(); ++k) {
            const Group& g = groups[size_t(sortedFirsts[k])];
            const Group& h = groups[size_t(g.partner)];
            float p0 = g.position();
            float w = h.position() - p0;
            // Brings the middle of the first side to the centre of its row, at row + 0.5.
            float shift = float(sorted[k].row) + 0.5f - p0;
            // Widths of 1 or more are kept. Thinner stems grow to at least 0.5, and towards 1 as m
            // rises from 0 at size 14 to 1 at size 30. At size 22, m is 0.5 and a width of 0.6
            // becomes 0.3 + 0.5 = 0.8.
            float kept = w >= 1 ? w : (1 - m) * std::max(w, 0.5f) + m;
            auto move = [&](const Group& group, float by) {
                for (int32_t ei : group.edges)
                    for (int32_t pi : {edges[size_t(ei)].a, edges[size_t(ei)].b}) {
                        SnapPoint& pt = points[size_t(pi)];
                        // A point can belong to several edges; the first move on this axis stands.
                        if (pt.touched[axis])
                            continue;
                        snapped(pt, axis) = coordinate(pt, axis) + by;
                        pt.touched[axis] = true;
                    }
            };
            move(g, shift);
            // The second side gets the same shift plus the change in width, so it ends up exactly
            // kept away from the first.
            move(h, shift + kept - w);
        }
    }

    // 11. The points between touched ones follow.
    for (const Contour& c : contours)
        for (int32_t axis : {kHorizontal, kVertical})
            interpolate(points, c, axis);

    // 12. Back into the elements.
    for (size_t i = 0; i < points.size(); ++i) {
        OutlineElement& el = path[slots[i].first];
        if (slots[i].second) {
            el.cx = points[i].nx;
            el.cy = points[i].ny;
        } else {
            el.x = points[i].nx;
            el.y = points[i].ny;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Stroke outlines

bool snapStrokeLines(std::vector<OutlineElement>& path, float& strokeWidth, const PixelBox& box) {
    std::vector<Feature> lines[2];
    // The pen position, which is where the next element starts.
    float x = 0, y = 0;
    for (const OutlineElement& el : path) {
        if (el.kind == kElementLine) {
            Feature f;
            // Exact comparison, without the tolerance used for filled outlines. Zero-length lines
            // match neither case, and curves and moves just advance the pen.
            if (el.y == y && el.x != x) {
                f.position = y;
                f.lo = std::min(x, el.x);
                f.hi = std::max(x, el.x);
                lines[kHorizontal].push_back(f);
            } else if (el.x == x && el.y != y) {
                f.position = x;
                f.lo = std::min(y, el.y);
                f.hi = std::max(y, el.y);
                lines[kVertical].push_back(f);
            }
        }
        x = el.x;
        y = el.y;
    }
    for (std::vector<Feature>& list : lines) {
        std::stable_sort(list.begin(), list.end(),
                         [](const Feature& a, const Feature& b) { return a.position < b.position; });
        for (Feature& f : list) {
            // Rows are whole coordinates here, not pixel centres as for stems: 3.7 gets row 4 and
            // alternative 3, while 3.2 gets 3 for both.
            f.row = int32_t(std::floor(f.position + 0.5f));
            f.altRow = int32_t(std::trunc(f.position));
        }
        resolveRows(list);
    }
    // A coordinate on a line takes its row; others are placed between the
    // nearest unmerged lines below and above (the box's edges where there
    // is none).
    auto place = [&](float c, float across, int32_t axis) {
        const std::vector<Feature>& list = lines[axis];
        for (const Feature& f : list)
            if (std::fabs(c - f.position) <= 0.2f && across >= f.lo && across <= f.hi)
                return float(f.row);
        float low = axis == kHorizontal ? box.ymin : box.xmin, high = axis == kHorizontal ? box.ymax : box.xmax;
        float low2 = low, high2 = high;
        for (const Feature& f : list) {
            if (f.merged)
                continue;
            // The list is sorted, so the last line that passes is the nearest one below. Lines
            // outside the box fail against its edge and are ignored.
            if (f.position <= c && f.position >= low) {
                low = f.position;
                low2 = float(f.row);
            }
            if (f.position > c && f.position <= high) {
                high = f.position;
                high2 = float(f.row);
            }
        }
        // Avoids dividing by zero when the box has no extent on this axis and no line widens the
        // span.
        if (high == low)
            return low2;
        // With lines at 2.3 and 6.7 in rows 2 and 7, a coordinate of 3.4 lies a quarter of the way
        // and goes to 3.25. A coordinate outside the box is extrapolated.
        return low2 + (c - low) / (high - low) * (high2 - low2);
    };
    for (OutlineElement& el : path) {
        // Both results are computed before the element is written, because each lookup also needs
        // the other, still unsnapped coordinate to test against a line's extent.
        float nx = place(el.x, el.y, kVertical), ny = place(el.y, el.x, kHorizontal);
        if (el.kind == kElementCurve) {
            float cx = place(el.cx, el.cy, kVertical), cy = place(el.cy, el.cx, kHorizontal);
            el.cx = cx;
            el.cy = cy;
        }
        el.x = nx;
        el.y = ny;
    }
    float whole = std::floor(strokeWidth);
    // Rounds to a whole width of at least 1, with a fraction of exactly one half going down: 2.5
    // becomes 2, 2.6 becomes 3 and 0.4 becomes 1.
    strokeWidth = std::max(1.0f, strokeWidth - whole < 0.5078125f ? whole : whole + 1);
    if (std::fmod(strokeWidth, 2.0f) == 0)
        for (OutlineElement& el : path) {
            // Keeps the stroke's sides on the same half-pixel positions as for odd widths. Width 1
            // centred on 3 spans 2.5 to 3.5; width 2 would span 2 to 4, but centred on 3.5 it
            // spans 2.5 to 4.5.
            el.x += 0.5f;
            el.y += 0.5f;
            if (el.kind == kElementCurve) {
                el.cx += 0.5f;
                el.cy += 0.5f;
            }
        }
    return true;
}

}  // namespace tuvo
