#include "player/display/HitTest.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/DrawState.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/Node3D.h"
#include "player/display/NodeBounds.h"
#include "player/display/NodePaintData.h"
#include "player/display/NodeRenderData.h"
#include "player/display/OutlineEdgeBuilder.h"
#include "player/display/PaintTarget.h"
#include "player/display/Perspective3D.h"
#include "player/display/TouchSearch.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/render/raster/ShapeEdgeBuilder.h"

namespace tuvo {

namespace {

// Whether the walk may use the device bounds of the last calculation pass:
// only from the stage root under the stage matrix, with no change since.
enum class CachedBounds : uint8_t { Ignore, Use };

// How deep the searches descend: a bound on their stack, far beyond any
// tree that content builds.
constexpr int32_t kMaxSearchDepth = 2048;

bool insideInclusive(const SRECT& r, SPOINT p) {
    return !r.isEmpty() && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

// The x where a downward monotonic edge meets the row y (y1 <= y < y2).
double edgeXAt(const OutlineEdge& e, double y) {
    if (e.straight)
        return e.x1 + (static_cast<double>(e.x2) - e.x1) * (y - e.y1) / (static_cast<double>(e.y2) - e.y1);
    // y(t) = (1-t)^2 y1 + 2t(1-t) cy + t^2 y2, increasing on [0, 1].
    double a = static_cast<double>(e.y1) - 2.0 * e.cy + e.y2;
    double b = 2.0 * (static_cast<double>(e.cy) - e.y1);
    double c = static_cast<double>(e.y1) - y;
    double t;
    if (std::fabs(a) < 1e-9) {
        t = b != 0 ? -c / b : 0;
    } else {
        double disc = b * b - 4 * a * c;
        double root = std::sqrt(disc > 0 ? disc : 0);
        // The numerically stable root of the pair.
        double q = -0.5 * (b + (b >= 0 ? root : -root));
        double t1 = q / a, t2 = q != 0 ? c / q : t1;
        t = (t1 >= -1e-9 && t1 <= 1 + 1e-9) ? t1 : t2;
    }
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    double u = 1 - t;
    return u * u * e.x1 + 2 * t * u * e.cx + t * t * e.x2;
}

// The crossing test: a ray from the point towards +x; every edge it crosses
// updates the fills it bounds by its rule; inside when some fill's count is
// not zero.
bool edgesContain(const OutlineEdgeList& edges, SPOINT p) {
    std::unordered_map<FillId, int32_t> counts;
    double y = p.y;
    for (const OutlineEdge* e = edges.first(); e; e = e->next) {
        if (p.y < e->y1 || p.y >= e->y2)
            continue;
        if (std::max({e->x1, e->cx, e->x2}) < p.x)
            continue;
        if (edgeXAt(*e, y) <= p.x)
            continue;
        switch (e->fillRule) {
            case kOutlineRuleNonZero:
                counts[e->fill0] += e->direction;
                break;
            case kOutlineRuleEvenOdd:
                counts[e->fill0] ^= 1;
                break;
            default:
                counts[e->fill0] ^= 1;
                if (e->fill1)
                    counts[e->fill1] ^= 1;
                break;
        }
    }
    for (const auto& entry : counts) {
        if (entry.second != 0)
            return true;
    }
    return false;
}

double distanceToLine(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    double ex = ax + t * dx - px, ey = ay + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// Strokes hit within half their width of the centre line.
bool strokesContain(const std::vector<StrokeSegment>& strokes, SPOINT p) {
    constexpr int kPieces = 32;
    for (const StrokeSegment& s : strokes) {
        double px = p.x, py = p.y;
        if (s.straight) {
            if (distanceToLine(px, py, s.start.x, s.start.y, s.end.x, s.end.y) <= s.halfWidth)
                return true;
            continue;
        }
        double lx = s.start.x, ly = s.start.y;
        for (int i = 1; i <= kPieces; ++i) {
            double t = static_cast<double>(i) / kPieces, u = 1 - t;
            double x = u * u * s.start.x + 2 * t * u * s.control.x + t * t * s.end.x;
            double y = u * u * s.start.y + 2 * t * u * s.control.y + t * t * s.end.y;
            if (distanceToLine(px, py, lx, ly, x, y) <= s.halfWidth)
                return true;
            lx = x;
            ly = y;
        }
    }
    return false;
}

// Among the ends of all edges and strokes, the one nearest to the point
// (not the point itself).
bool nearestEdgeEndpoint(const NodeRenderData& data, SPOINT p, SPOINT* out) {
    bool found = false;
    int64_t best = 0;
    auto take = [&](int32_t x, int32_t y) {
        int64_t dx = static_cast<int64_t>(x) - p.x, dy = static_cast<int64_t>(y) - p.y;
        int64_t d = dx * dx + dy * dy;
        if (d != 0 && (!found || d < best)) {
            best = d;
            *out = {x, y};
            found = true;
        }
    };
    for (const OutlineEdge* e = data.edges.first(); e; e = e->next) {
        take(e->x1, e->y1);
        take(e->x2, e->y2);
    }
    for (const StrokeSegment& s : data.strokes) {
        take(s.start.x, s.start.y);
        take(s.end.x, s.end.y);
    }
    return found;
}

// The box of a node without an outline (text, bitmaps), mapped into its
// local space; singular matrices hit nothing.
bool boxContains(const DisplayNode* node, const SMATRIX& m, SPOINT p, TouchCandidate* candidate) {
    SRECT local = getLocalBounds(node, StrokeBounds::Include);
    if (local.isEmpty())
        return false;
    SMATRIX inverse;
    if (!m.invert(inverse, m.isFloat() ? PlayerRules::Swf8 : PlayerRules::BeforeSwf8))
        return false;
    SPOINT q = inverse.transformPoint(p);
    if (insideInclusive(local, q))
        return true;
    if (candidate && withinTouchTolerance(inverse, candidate->tolerance, q, local))
        candidate->consider(m.transformPoint(clampPointToRect(local, q)));
    return false;
}

// A node without a definition is a container made by script, unless it is
// a script-made button (hit through its hit-test state alone) or holds
// content of its own (a text field or bitmap made by script, hit as a box).
bool isContainer(const DisplayNode* node) {
    return (!node->def && !node->content && node->kind != kCharButton) || node->kind == kCharSprite ||
           node->kind == kCharEmptyClip || node->kind == kCharRootPlaceholder;
}

struct Search {
    DisplayList* list;
    SPOINT point;
    CachedBounds cached;
};

// Whether the point lies on the drawn content of the node's mask (the
// mask's own chain of matrices up to the stage).
bool insideMask(DisplayNode* node, SPOINT point) {
    DisplayNode* mask = node->mask();
    if (!mask || (node->flags & DisplayNode::kIsMask))
        return true;
    SMATRIX parent = mask->parent ? nodeToDeviceMatrix(mask->parent) : SMATRIX{};
    if (!mask->parent) {
        DisplayList* list = node->getDisplayList();
        parent = list ? list->stageMatrix : SMATRIX{kFixedOne, 0, 0, kFixedOne, 0, 0, kMatrixFixed};
    }
    return hitTestSubtree(mask, parent, point, HiddenNodes::Test, nullptr) != nullptr;
}

DisplayNode* hitTestAt(DisplayNode* node, const SMATRIX& parentMatrix, SPOINT point, HiddenNodes hidden,
                       TouchSearchState* search, int32_t depth, CachedBounds cached = CachedBounds::Ignore);

int32_t aaFactorOf(const DisplayNode* node);

// The nearest ancestor drawn in 3D; null for none.
const DisplayNode* ancestorIn3D(const DisplayNode* node) { return find3DAncestor(node); }

// The matrix the walk below gives the node as its parent's: the chain of
// content matrices to the device, or, inside a node drawn in 3D, the chain
// from that node's plane.
SMATRIX walkedParentMatrix(const DisplayNode* node) {
    const DisplayNode* a = ancestorIn3D(node);
    if (!a) {
        if (node->parent)
            return contentMatrix(node->parent, nodeToDeviceMatrix(node->parent));
        const DisplayList* list = node->getDisplayList();
        return list ? list->stageMatrix : SMATRIX{kFixedOne, 0, 0, kFixedOne, 0, 0, kMatrixFixed};
    }
    SMATRIX m = contentMatrix(a, picture3DMatrix(a, walkedParentMatrix(a)));
    std::vector<const DisplayNode*> between;
    for (const DisplayNode* n = node->parent; n && n != a; n = n->parent)
        between.push_back(n);
    for (auto it = between.rbegin(); it != between.rend(); ++it)
        m = contentMatrix(*it, concatenated((*it)->matrix, m));
    return m;
}

// The node's matrix to raster units (`m`). A node drawn in 3D is hit where
// its projected plane covers the point: the point is carried back onto the
// plane, into raster units of the node under its picture matrix, where its
// subtree is tested flat, without the last pass's device bounds (which are
// the flat ones). Inside another 3D node the point lies on that node's
// plane: it goes back to the device first. False when the point meets no
// part of the plane.
bool enterNode(DisplayNode* node, const SMATRIX& parentMatrix, SMATRIX& m, SPOINT& point, CachedBounds& cached) {
    if (!drawnIn3D(node)) {
        m = concatenated(node->matrix, parentMatrix);
        return true;
    }
    int32_t aa = aaFactorOf(node);
    SPOINT device = point;
    if (const DisplayNode* a = ancestorIn3D(node);
        a && !planePointToDevice(a, picture3DMatrix(a, walkedParentMatrix(a)), aa, point, device))
        return false;
    m = picture3DMatrix(node, parentMatrix);
    cached = CachedBounds::Ignore;
    return pointOnPlane(node, m, aa, device, point);
}

// Whether the point can hit what the node shows, and the matrix its
// content and children are then tested under (replacing `m`): a node drawn
// through its bitmap cache is hit through the cache (not outside the area
// its picture covers, the bounds grown by `grow`, unless the last pass's
// bounds are not to be trusted); any node only inside its scroll
// rectangle's view, under whose content matrix what it shows lies.
bool enterNodeView(DisplayNode* node, SMATRIX& m, SPOINT point, CachedBounds cached, int32_t grow) {
    const PaintTarget* cache = drawnIn3D(node) ? nullptr : PaintTarget::forNode(node);
    bool inside = cache ? cache->hitCachedShape(node, m, point, cached != CachedBounds::Use, grow)
                        : insideScrollView(node, m, point);
    if (inside)
        m = contentMatrix(node, m);
    return inside;
}

// The children of a node in paint order with their clip layers: a clip
// layer that does not contain the point skips the siblings it clips.
template <class Visit>
void visitChildren(DisplayNode* node, const SMATRIX& m, SPOINT point, CachedBounds cached, Visit&& visit) {
    DisplayNode* c = node->firstChild;
    while (c) {
        if (c->flags & DisplayNode::kIsMask) {
            c = c->nextSibling;
            continue;
        }
        if (uint16_t clip = c->clipDepth()) {
            bool inside = hitTestAt(c, m, point, HiddenNodes::Test, nullptr, 0, cached) != nullptr;
            DisplayNode* next = c->nextSibling;
            if (!inside) {
                while (next && next->depth <= clip)
                    next = next->nextSibling;
            }
            c = next;
            continue;
        }
        visit(c);
        c = c->nextSibling;
    }
}

// A leaf whose device bounds (grown by the touch tolerance) miss the point
// can neither be hit nor be near: it is passed over without its matrix.
// Tested before the call for each child: a stage of thousands of children
// is mostly such leaves. A leaf drawn in 3D is not where its flat bounds
// say.
inline bool leafMisses(const DisplayNode* node, SPOINT point, int32_t grow, CachedBounds cached) {
    if (cached != CachedBounds::Use || node->firstChild || !node->def || drawnIn3D(node))
        return false;
    const SRECT& b = node->bounds;
    return b.isEmpty() || static_cast<int64_t>(point.x) < static_cast<int64_t>(b.xmin) - grow ||
           static_cast<int64_t>(point.x) > static_cast<int64_t>(b.xmax) + grow ||
           static_cast<int64_t>(point.y) < static_cast<int64_t>(b.ymin) - grow ||
           static_cast<int64_t>(point.y) > static_cast<int64_t>(b.ymax) + grow;
}

DisplayNode* hitTestAt(DisplayNode* node, const SMATRIX& parentMatrix, SPOINT point, HiddenNodes hidden,
                       TouchSearchState* search, int32_t depth, CachedBounds cached) {
    if (depth > kMaxSearchDepth)
        return nullptr;
    if (!(node->flags & DisplayNode::kVisible) && hidden == HiddenNodes::Skip)
        return nullptr;
    int32_t grow = search ? search->limit : 0;
    if (leafMisses(node, point, grow, cached))
        return nullptr;
    if (!insideMask(node, point))
        return nullptr;
    SMATRIX m;
    if (!enterNode(node, parentMatrix, m, point, cached) || !enterNodeView(node, m, point, cached, grow))
        return nullptr;
    DisplayNode* out = nullptr;
    TouchCandidate candidate;
    if (search)
        candidate.init(point, search->limit);
    if (hitTestContent(node, m, point, search ? &candidate : nullptr))
        out = node;
    if (search && candidate.distance < candidate.tolerance)
        search->offer(node, candidate);
    visitChildren(node, m, point, cached, [&](DisplayNode* c) {
        if (leafMisses(c, point, grow, cached))
            return;
        if (DisplayNode* hit = hitTestAt(c, m, point, hidden, search, depth + 1, cached))
            out = hit;
    });
    return out;
}

void mergeSubState(TouchSearchState& state, const TouchSearchState& sub, DisplayNode* owner) {
    if (sub.bestNode && sub.bestDistance <= state.bestDistance) {
        state.bestDistance = sub.bestDistance;
        state.bestPoint = sub.bestPoint;
        state.candidate = sub.candidate;
        state.bestNode = owner;
    }
}

void findIn(DisplayNode* node, DisplayNode** out, const SMATRIX& parentMatrix, const Search& s,
            TouchSearchState& state, int32_t depth);

void findInChildren(DisplayNode* node, DisplayNode** out, const SMATRIX& m, const Search& s, TouchSearchState& state,
                    int32_t depth) {
    visitChildren(node, m, s.point, s.cached, [&](DisplayNode* c) { findIn(c, out, m, s, state, depth + 1); });
}

// The matrix of a hit area's parent chain to the stage.
SMATRIX parentChainMatrix(DisplayNode* node, DisplayList* list) {
    if (node->parent)
        return nodeToDeviceMatrix(node->parent);
    return list->stageMatrix;
}

void findIn(DisplayNode* node, DisplayNode** out, const SMATRIX& parentMatrix, const Search& outer,
            TouchSearchState& state, int32_t depth) {
    if (depth > kMaxSearchDepth || !(node->flags & DisplayNode::kVisible) || (node->flags & DisplayNode::kIsMask))
        return;
    if (!insideMask(node, outer.point))
        return;
    Search s = outer;
    SMATRIX m;
    if (!enterNode(node, parentMatrix, m, s.point, s.cached) ||
        !enterNodeView(node, m, s.point, s.cached, std::max(state.toleranceX, state.toleranceY)))
        return;
    DisplayNode* parent = node->parent;
    bool parentLetsChildren = (!parent || parent->mouseChildren) && s.list->mouseChildren;

    if (node->interactive && isContainer(node) && node != s.list->root) {
        if (!parentLetsChildren)
            return;
        TouchSearchState sub;
        sub.init(state.point, state.toleranceX, state.toleranceY, state.area);
        if (node->mouseChildren) {
            DisplayNode* found = nullptr;
            findInChildren(node, &found, m, s, sub, depth);
            if (found) {
                *out = found;
                state.copyFrom(sub);
                return;
            }
        }
        if (!node->mouseEnabled || node->kind == kCharEmptyClip)
            return;
        DisplayNode* remembered = state.bestNode;
        DisplayNode* hit;
        if (DisplayNode* area = node->hitArea) {
            hit = hitTestAt(area, parentChainMatrix(area, s.list), outer.point, HiddenNodes::Test, &sub, depth);
        } else {
            hit = hitTestAt(node, parentMatrix, outer.point, HiddenNodes::Skip, &sub, depth, outer.cached);
        }
        if (hit)
            *out = node;
        mergeSubState(state, sub, node);
        if (state.bestNode != remembered && !state.candidate)
            state.candidate = node;
        return;
    }
    if (node->interactive && node->kind == kCharButton) {
        if (!node->mouseEnabled || !parentLetsChildren || !node->hitArea)
            return;
        // A button is hit through its hit-test state only; it never becomes
        // the touch fallback.
        TouchSearchState sub;
        sub.init(state.point, state.toleranceX, state.toleranceY, state.area);
        if (hitTestAt(node->hitArea, m, s.point, HiddenNodes::Test, &sub, depth))
            *out = node;
        mergeSubState(state, sub, node);
        return;
    }
    // An interactive object that holds no children (a text field) is the
    // target where its own content is hit.
    if (node->interactive && node != s.list->root) {
        if (!node->mouseEnabled || !parentLetsChildren)
            return;
        TouchSearchState sub;
        sub.init(state.point, state.toleranceX, state.toleranceY, state.area);
        if (hitTestAt(node, parentMatrix, outer.point, HiddenNodes::Skip, &sub, depth, outer.cached))
            *out = node;
        mergeSubState(state, sub, node);
        return;
    }
    findInChildren(node, out, m, s, state, depth);
}

double areaOf(const SRECT& r) {
    if (r.isEmpty())
        return 0;
    uint32_t w = static_cast<uint32_t>(r.xmax - r.xmin), h = static_cast<uint32_t>(r.ymax - r.ymin);
    return static_cast<double>(static_cast<uint32_t>(w * h));
}

// Whether the candidate may stand in front of the target by their places in
// the tree (content of SWF 17 and later).
bool stackingAllows(DisplayNode* target, DisplayNode* candidate) {
    bool pass = true;
    DisplayNode* side = candidate;
    for (DisplayNode* a = target; a; a = a->parent) {
        if (side) {
            DisplayNode* found = nullptr;
            for (DisplayNode* n = side; n; n = n->parent) {
                if (n->parent == a->parent && a->parent) {
                    found = n;
                    break;
                }
            }
            side = found;
            if (found) {
                for (DisplayNode* c = a->parent->firstChild; c; c = c->nextSibling) {
                    if (c == found) {
                        pass = false;
                        break;
                    }
                    if (c == a) {
                        pass = true;
                        break;
                    }
                }
            }
        }
    }
    return pass;
}

int32_t aaFactorOf(const DisplayNode* node) {
    const DisplayList* list = node->getDisplayList();
    return list ? std::max(list->aaFactor, 1) : 1;
}

// The drawing's fills under the matrix contain the point: each fill by the
// rule it paints with (even-odd, or non-zero for paths drawn so), the fills
// uniting as they paint over each other.
bool drawingContains(DisplayNode* node, const SMATRIX& m, SPOINT point) {
    // The matrix maps to the list's supersampled pixels: a stroke that
    // keeps its width is as wide there as when it is painted.
    int32_t aa = aaFactorOf(node);
    SRECT box = drawnBounds(node, m, aa);
    if (box.isEmpty() || !insideInclusive(box, point))
        return false;
    NodePaintData outlines;
    outlines.matrix = m;
    outlines.aaFactor = aa;
    outlines.strokeDisplay = StrokeDisplay{aa, 0, 0};
    int32_t version = node->rules() == PlayerRules::Swf8 ? 8 : 7;
    replayDrawing(*node->graphics(), outlines, version, GraphicsRecorder::contentVersion(node));
    std::vector<std::pair<const RasterFill*, std::unique_ptr<OutlineEdgeList>>> fills;
    auto add = [&](const RasterEdge* e) {
        uint8_t rule = e->rule == kRuleNonZero ? kOutlineRuleNonZero : kOutlineRuleEvenOdd;
        auto found = std::find_if(fills.begin(), fills.end(), [&](const auto& f) { return f.first == e->fill; });
        if (found == fills.end()) {
            fills.emplace_back(e->fill, std::make_unique<OutlineEdgeList>());
            found = fills.end() - 1;
        }
        OutlineEdgeBuilder builder(*found->second, version);
        builder.fill0 = 1;
        builder.fill1 = 0;
        builder.fillRule = rule;
        // The rasterizer keeps edges downward with their direction apart:
        // the winding rule needs the way they ran.
        if (rule == kOutlineRuleNonZero && e->direction < 0)
            builder.addCurve({e->x2, e->y2, e->cx, e->cy, e->x1, e->y1, false});
        else
            builder.addCurve({e->x1, e->y1, e->cx, e->cy, e->x2, e->y2, false});
    };
    // A line's outline (its joins and caps included) is filled by the
    // winding rule it was stroked with.
    const RasterEdge* strokes = outlines.strokeEdges();
    for (const RasterEdge* e = outlines.edges.edges(); e && e != strokes; e = e->next)
        add(e);
    for (const RasterEdge* e = strokes; e; e = e->next)
        add(e);
    for (const auto& f : fills)
        if (edgesContain(*f.second, point))
            return true;
    return false;
}

}  // namespace

bool hitTestContent(DisplayNode* node, const SMATRIX& m, SPOINT point, TouchCandidate* candidate) {
    // What script drew into a node (a sprite's or a shape's graphics) is
    // tested like a shape's fills.
    if (node->graphics() && drawingContains(node, m, point))
        return true;
    if ((!node->def && !node->content) || isContainer(node))
        return false;
    if (node->kind != kCharShape && node->kind != kCharMorphShape)
        return boxContains(node, m, point, candidate);
    SRECT box = drawnBounds(node, m, aaFactorOf(node));
    bool result = false;
    NodeRenderData* data = nullptr;
    if (insideInclusive(box, point)) {
        data = buildGeometry(node, m, aaFactorOf(node));
        result = data && (edgesContain(data->edges, point) || strokesContain(data->strokes, point));
    }
    if (candidate && !box.isEmpty()) {
        int64_t halfW = (static_cast<int64_t>(box.xmax) - box.xmin) / 2;
        int64_t halfH = (static_cast<int64_t>(box.ymax) - box.ymin) / 2;
        int64_t gx = std::max<int64_t>(0, candidate->tolerance - halfW);
        int64_t gy = std::max<int64_t>(0, candidate->tolerance - halfH);
        if (point.x >= box.xmin - gx && point.x <= box.xmax + gx && point.y >= box.ymin - gy &&
            point.y <= box.ymax + gy) {
            if (!data)
                data = buildGeometry(node, m, aaFactorOf(node));
            SPOINT nearest;
            if (data && nearestEdgeEndpoint(*data, point, &nearest))
                candidate->consider(nearest);
        }
    }
    return result;
}

DisplayNode* hitTestSubtree(DisplayNode* node, const SMATRIX& parentMatrix, SPOINT point, HiddenNodes hidden,
                            TouchSearchState* search) {
    return node ? hitTestAt(node, parentMatrix, point, hidden, search, 0) : nullptr;
}

DisplayNode* findNodeUnderPoint(DisplayList* list, SPOINT pixels) {
    if (!list || !list->root)
        return nullptr;
    SPOINT p{pixels.x * list->aaFactor, pixels.y * list->aaFactor};
    // A hit test walks the tree as a render does.
    RenderNestingScope nested(list->player);
    return hitTestAt(list->root, list->stageMatrix, p, HiddenNodes::Skip, nullptr, 0,
                     list->needsCalc ? CachedBounds::Ignore : CachedBounds::Use);
}

DisplayNode* findMouseTarget(DisplayList* list, SPOINT pixels) {
    if (!list || !list->root || list->mouseLocked)
        return nullptr;
    SPOINT p{pixels.x * list->aaFactor, pixels.y * list->aaFactor};
    if (!insideInclusive(list->dirty.area, p))
        return nullptr;
    if (list->inputNodeValid && list->inputPoint == p)
        return list->inputNode;
    list->inputNode = nullptr;
    list->inputPoint = p;
    list->inputNodeValid = !list->needsCalc;

    RenderNestingScope nested(list->player);
    TouchSearchState state;
    int32_t tolerance = kTouchTolerancePixels * list->aaFactor;
    state.init(p, tolerance, tolerance, list->dirty.area);
    DisplayNode* target = nullptr;
    findIn(list->root, &target, list->stageMatrix,
           Search{list, p, list->needsCalc ? CachedBounds::Ignore : CachedBounds::Use}, state, 0);
    DisplayNode* candidate = state.candidate;
    if (!target) {
        target = candidate;
    } else if (candidate && candidate != target) {
        SRECT t = boundsInParent(target, StrokeBounds::Include);
        SRECT c = boundsInParent(candidate, StrokeBounds::Include);
        double ca = areaOf(c);
        double ratio = ca > 0 ? areaOf(t) / ca : 0;
        bool inside = !t.isEmpty() && !c.isEmpty() && c.xmin >= t.xmin && c.xmax <= t.xmax && c.ymin >= t.ymin &&
                      c.ymax <= t.ymax;
        bool stacking = target->def && target->def->owner && target->def->owner->swfVersion() >= 17;
        if (state.bestDistance <= 19 && ratio > 20.0 && inside && (!stacking || stackingAllows(target, candidate)))
            target = candidate;
    }
    list->inputNode = target;
    return target;
}

}  // namespace tuvo
