#include "player/display/NodeBounds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "player/base/geom/Scale9Mapping.h"
#include "player/core/CorePlayer.h"
#include "player/display/BitmapCache.h"
#include "player/display/BitmapNode.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/NodeContent.h"
#include "player/display/Placement.h"
#include "player/display/ShapeOutline.h"
#include "player/display/StaticText.h"
#include "player/display/SubtreeTeardown.h"
#include "player/display/VideoNode.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

SRECT uniteBounds(const SRECT& a, const SRECT& b) {
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return {a.xmin < b.xmin ? a.xmin : b.xmin, a.xmax > b.xmax ? a.xmax : b.xmax, a.ymin < b.ymin ? a.ymin : b.ymin,
            a.ymax > b.ymax ? a.ymax : b.ymax};
}

namespace {

// Whether content drawn for the node reports its outline only when strokes
// are left out: from SWF 8 on (nodes without a timeline always).
bool outlineOnlyWithoutStrokes(const DisplayNode* node) {
    Timeline* t = node->timeline;
    if (!t)
        return true;
    SwfMovie* movie = t->root;
    return movie && movie->swfVersion() >= 8;
}

// Drawing-API content stands for the node's own look (a shape with a
// recorder draws the recording instead of its records).
const GraphicsRecorder* ownDrawing(const DisplayNode* node) {
    const GraphicsRecorder* g = node->graphics();
    const CharacterDef* def = node->def;
    if (g && (!def || def->kind == kCharShape || def->kind == kCharSprite || def->kind == kCharEmptyClip ||
              def->kind == kCharRootPlaceholder))
        return g;
    return nullptr;
}

}  // namespace

SMATRIX concatenated(const SMATRIX& node, const SMATRIX& parent) {
    SMATRIX first = node, second = parent, out;
    SMATRIX::concat(first, second, out);
    return out;
}

SRECT getLocalBounds(const DisplayNode* node, StrokeBounds strokes) {
    if (node->content)
        return node->content->localBounds();
    const CharacterDef* def = node->def;
    if (const GraphicsRecorder* g = ownDrawing(node))
        return strokes == StrokeBounds::Include ? g->strokedBounds() : g->fillBounds();
    if (!def)
        return SRECT::empty();
    switch (def->kind) {
        case kCharSprite:
        case kCharEmptyClip:
        case kCharRootPlaceholder:
            return SRECT::empty();
        case kCharMorphShape: {
            // The outline at the node's ratio: its points (controls
            // included, a cover of the curves) grown by half the widest
            // line.
            ShapeOutline outline = outlineOfDefinition(def, node->ratio());
            SRECT out = SRECT::empty();
            for (const ShapeSegment& s : outline.segments) {
                out.includePoint(s.start);
                out.includePoint(s.control);
                out.includePoint(s.end);
            }
            int32_t widest = outline.widestLine;
            if (!out.isEmpty() && strokes == StrokeBounds::Include && widest > 0) {
                int32_t h = (widest + 1) / 2;
                out = {out.xmin - h, out.xmax + h, out.ymin - h, out.ymax + h};
            }
            return out;
        }
        case kCharStaticText:
            // A snapshot's highlight reaches past the glyph outlines.
            if (strokes == StrokeBounds::Include && node->extras().textSelection) {
                SMATRIX identity{kFixedOne, 0, 0, kFixedOne, 0, 0, kMatrixFixed};
                return uniteBounds(def->bounds,
                                   StaticText::highlightBounds(const_cast<DisplayNode*>(node), identity));
            }
            return strokes == StrokeBounds::Exclude && outlineOnlyWithoutStrokes(node) ? def->edgeBounds
                                                                                       : def->bounds;
        case kCharVideo:
            // A picture has no strokes: its bounds are the definition's
            // (which keeps no edge bounds).
            return def->bounds;
        default:
            if (strokes == StrokeBounds::Exclude && outlineOnlyWithoutStrokes(node))
                return def->edgeBounds;
            return def->bounds;
    }
}

bool scrollArea(const DisplayNode* node, SRECT& area) {
    const DisplayNodeExtras& extras = node->extras();
    if (!(extras.appearanceFlags & DisplayNodeExtras::kScrollRect))
        return false;
    area = SRECT{0, extras.scrollRect[2], 0, extras.scrollRect[3]};
    return true;
}

bool insideScrollView(const DisplayNode* node, const SMATRIX& m, SPOINT point) {
    SRECT view;
    if (!scrollArea(node, view))
        return true;
    if (view.isEmpty())
        return false;
    SPOINT corners[4] = {m.transformPoint({view.xmin, view.ymin}), m.transformPoint({view.xmax, view.ymin}),
                         m.transformPoint({view.xmax, view.ymax}), m.transformPoint({view.xmin, view.ymax})};
    bool inside = false;
    for (int i = 0; i < 4; ++i) {
        const SPOINT& a = corners[i];
        const SPOINT& b = corners[(i + 1) % 4];
        if ((a.y > point.y) != (b.y > point.y)) {
            double x = a.x + (double(point.y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
            if (double(point.x) < x)
                inside = !inside;
        }
    }
    return inside;
}

SRECT roundedOutImage(const SMATRIX& m, double x0, double x1, double y0, double y1, double translationScale) {
    double a = m.getA(), b = m.getB(), c = m.getC(), d = m.getD();
    double tx = m.tx * translationScale, ty = m.ty * translationScale;
    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (double u : {x0, x1})
        for (double v : {y0, y1}) {
            double x = a * u + c * v + tx, y = b * u + d * v + ty;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom))
        return SRECT::empty();
    constexpr double kLimit = double(int64_t(1) << 29);
    auto edge = [&](double v) { return int32_t(std::clamp(v, -kLimit, kLimit)); };
    return {edge(std::floor(left)), edge(std::ceil(right)), edge(std::floor(top)), edge(std::ceil(bottom))};
}

SMATRIX contentMatrix(const DisplayNode* node, const SMATRIX& nodeMatrix) {
    const DisplayNodeExtras& extras = node->extras();
    if (!(extras.appearanceFlags & DisplayNodeExtras::kScrollRect))
        return nodeMatrix;
    SMATRIX shift{kFixedOne, 0, 0, kFixedOne, -extras.scrollRect[0], -extras.scrollRect[1], kMatrixFixed};
    return concatenated(shift, nodeMatrix);
}

namespace {

SRECT ownDrawnBounds(const DisplayNode* node, const SMATRIX& m, int32_t aaFactor);

// A node with a scroll rectangle covers exactly its rectangle. The top
// node's matrix is `topMatrix` (its own and its parent's). With an
// `aaFactor` above 0 each node's own content counts as far as it is drawn
// on the device (ownDrawnBounds) rather than as its transformed box.
SRECT boundsOfSubtree(const DisplayNode* top, const SMATRIX& topMatrix, StrokeBounds strokes,
                      int32_t aaFactor = 0) {
    struct Item {
        const DisplayNode* node;
        SMATRIX parent;
    };
    std::vector<Item> stack{{top, topMatrix}};
    SRECT out = SRECT::empty();
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        SMATRIX m = item.node == top ? item.parent : concatenated(item.node->matrix, item.parent);
        SRECT area;
        if (scrollArea(item.node, area)) {
            if (!area.isEmpty())
                out = uniteBounds(out, m.transformRect(area));
            continue;
        }
        if (aaFactor > 0) {
            out = uniteBounds(out, ownDrawnBounds(item.node, m, aaFactor));
        } else {
            SRECT local = getLocalBounds(item.node, strokes);
            if (!local.isEmpty())
                out = uniteBounds(out, m.transformRect(local));
        }
        for (const DisplayNode* c = item.node->firstChild; c; c = c->nextSibling)
            stack.push_back({c, m});
    }
    return out;
}

}  // namespace

SRECT subtreeBounds(const DisplayNode* top, const SMATRIX& parentMatrix, StrokeBounds strokes) {
    return boundsOfSubtree(top, concatenated(top->matrix, parentMatrix), strokes);
}

SRECT subtreeBoundsUnder(const DisplayNode* top, const SMATRIX& nodeMatrix, StrokeBounds strokes) {
    return boundsOfSubtree(top, nodeMatrix, strokes);
}

SRECT drawnSubtreeBoundsUnder(const DisplayNode* top, const SMATRIX& nodeMatrix, int32_t aaFactor) {
    return boundsOfSubtree(top, nodeMatrix, StrokeBounds::Include, std::max(aaFactor, 1));
}

SRECT boundsInParent(const DisplayNode* node, StrokeBounds strokes) {
    SMATRIX identity{kFixedOne, 0, 0, kFixedOne, 0, 0, kMatrixFixed};
    return subtreeBounds(node, identity, strokes);
}

bool takesParentScale9(const DisplayNode* node) {
    if (node->kind == kCharShape || node->kind == kCharMorphShape)
        return true;
    // A Shape made by script: no definition, no content, not interactive.
    return node->kind == -1 && !node->def && !node->content && !node->interactive && !node->firstChild;
}

namespace {

// A node's own outline for a scale-9 grid: text draws none.
SRECT scale9Outline(const DisplayNode* node) {
    if (node->content || node->kind == kCharStaticText || node->kind == kCharEditText)
        return SRECT::empty();
    return getLocalBounds(node, StrokeBounds::Exclude);
}

}  // namespace

bool scale9GridApplies(const DisplayNode* node, const SMATRIX& matrix) {
    return Scale9Mapping::checkScale9Grid(matrix, getScale9SourceBounds(node), node->scale9Grid());
}

SRECT getScale9SourceBounds(const DisplayNode* node) {
    SRECT out = scale9Outline(node);
    for (const DisplayNode* c = node->firstChild; c; c = c->nextSibling) {
        SRECT own = scale9Outline(c);
        if (own.isEmpty())
            continue;
        // Children of content before SWF 12 add their outline where it
        // lies in their own space.
        Timeline* t = c->timeline;
        SwfMovie* movie = t ? static_cast<SwfMovie*>(t->root) : nullptr;
        bool transformed = !t || (movie && movie->swfVersion() >= 12);
        out = uniteBounds(out, transformed ? c->matrix.transformRect(own) : own);
    }
    return out;
}

SMATRIX nodeToDeviceMatrix(const DisplayNode* node) {
    SMATRIX m = node->matrix;
    const DisplayNode* n = node;
    while (n->parent) {
        n = n->parent;
        m = concatenated(m, contentMatrix(n, n->matrix));
    }
    if (n->displayList && n->displayList->root == n)
        m = concatenated(m, n->displayList->stageMatrix);
    return m;
}

int32_t getSwfVersion(const DisplayNode* node) {
    Timeline* t = node->timeline;
    if (!t)
        return 51;
    SwfMovie* movie = t->root;
    return movie ? movie->swfVersion() : 0;
}

bool hasScale9Context(const DisplayNode* node) {
    if (!node->scale9Grid().isEmpty())
        return true;
    return (node->kind == kCharShape || node->kind == kCharMorphShape) && node->parent &&
           !node->parent->scale9Grid().isEmpty();
}

namespace {

int32_t clampToInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

SRECT grown(const SRECT& r, int64_t left, int64_t right, int64_t top, int64_t bottom) {
    return {clampToInt(r.xmin - left), clampToInt(r.xmax + right), clampToInt(r.ymin - top),
            clampToInt(r.ymax + bottom)};
}

// A line width carried through the matrix's length transform, halved and
// rounded half up: the margin of a stroke that scales.
int64_t scaledHalfWidth(const SMATRIX& m, int64_t width) {
    return (static_cast<int64_t>(m.transformWidth(clampToInt(width))) + 1) / 2;
}

// The stroke flags of a recording: strokes that scale on both axes, and
// strokes that keep their width on either axis (these may be drawn as
// wide as their unscaled width whichever way the matrix shrinks).
uint8_t drawingScaling(const GraphicsRecorder* g) {
    if (!g)
        return kStrokesScale | kStrokesKeepWidth;
    return static_cast<uint8_t>((g->hasScalingLines() ? kStrokesScale : 0) |
                                (g->hasNonScalingLines() ? kStrokesKeepWidth : 0));
}

SRECT transformedOrEmpty(const SMATRIX& m, const SRECT& r) { return r.isEmpty() ? SRECT::empty() : m.transformRect(r); }

}  // namespace

SRECT strokeAwareBounds(const DisplayNode* node, const SRECT& inner, const SRECT& outer, const SMATRIX& m,
                        uint8_t scaling, int32_t aaFactor, int32_t runningVersion) {
    SRECT out = transformedOrEmpty(m, inner);
    if (out.isEmpty())
        return out;
    // The stroke's half width in twips: the widest margin of the outline.
    int64_t r = 0;
    if (!outer.isEmpty()) {
        r = std::max({static_cast<int64_t>(inner.xmin) - outer.xmin, static_cast<int64_t>(outer.xmax) - inner.xmax,
                      static_cast<int64_t>(inner.ymin) - outer.ymin, static_cast<int64_t>(outer.ymax) - inner.ymax,
                      int64_t{0}});
        r = std::min<int64_t>(r, INT32_MAX / 4);
    }
    // Without a stroke margin every reach below is zero (a zero width
    // scales to zero whatever the matrix): only the half pixel is added.
    if (r == 0)
        return runningVersion >= 9 ? grown(out, 0, (aaFactor + 1) / 2, 0, (aaFactor + 1) / 2) : out;
    if (m.hasRotation())
        r = r * 142 / 100;
    int32_t mode = hasScale9Context(node) ? 2 : (scaling & 3);
    int64_t u;
    if (mode <= 1) {
        u = scaledHalfWidth(m, 2 * r);
    } else {
        // A stroke that keeps its width: its unscaled width in device
        // sub-pixels, or what the matrix makes of it along the axis it
        // stretches most, whichever is more.
        int64_t t = r * aaFactor / 20;
        if (mode == 3)
            t = std::max(t, scaledHalfWidth(m, 2 * r));
        int32_t w = clampToInt(2 * r);
        SPOINT v = m.transformVector({w, w});
        int64_t larger = std::max(std::abs(static_cast<int64_t>(v.x)), std::abs(static_cast<int64_t>(v.y)));
        u = std::max((larger + 1) / 2, t);
    }
    // The pen (a disc of radius r, which holds the square corner of a
    // miter join once grown by 142/100 under a rotation) reaches as far as
    // the matrix stretches it along each axis: under unequal scales the
    // length transform's average alone would clip the stroke on the axis
    // that stretches most.
    double reachX = std::hypot(m.getA(), m.getC()), reachY = std::hypot(m.getB(), m.getD());
    double reach = std::ceil(static_cast<double>(r) * std::max(reachX, reachY));
    if (reach > u)
        u = reach < static_cast<double>(INT32_MAX) ? static_cast<int64_t>(reach) : INT32_MAX;
    out = grown(out, u, u, u, u);
    if (runningVersion >= 9) {
        int64_t half = (aaFactor + 1) / 2;
        out = grown(out, 0, half, 0, half);
    }
    return out;
}

SRECT getTransformedBounds(const DisplayNode* node, const SMATRIX& m, int32_t aaFactor, int32_t runningVersion) {
    const CharacterDef* def = node->def;
    const GraphicsRecorder* drawing = ownDrawing(node);
    int32_t version = getSwfVersion(node);
    SRECT out;
    bool staticText = !node->content && !drawing && def && def->kind == kCharStaticText;
    if (node->content) {
        out = transformedOrEmpty(m, node->content->localBounds());
    } else if (!def && !drawing) {
        out = SRECT::empty();
    } else if (staticText) {
        // The highlight of a selection is added below, glyph by glyph.
        out = transformedOrEmpty(m, def->bounds);
    } else if (version <= 7) {
        out = transformedOrEmpty(m, getLocalBounds(node, StrokeBounds::Include));
    } else {
        SRECT inner = getLocalBounds(node, StrokeBounds::Exclude);
        SRECT outer = getLocalBounds(node, StrokeBounds::Include);
        if (!drawing && def->kind == kCharShape)
            out = strokeAwareBounds(node, inner, outer, m, def->payload.shape.shapeFlags, aaFactor, runningVersion);
        else if (!drawing && def->kind == kCharMorphShape)
            out = strokeAwareBounds(node, inner, outer, m, def->payload.morph.morphFlags, aaFactor, runningVersion);
        else if (inner == outer || m.isNearUnitLinear())
            out = transformedOrEmpty(m, outer);
        else
            out = strokeAwareBounds(node, inner, outer, m, drawingScaling(drawing), aaFactor, runningVersion);
    }
    if (node->content && !out.isEmpty()) {
        // A text field draws up to a pixel past its box on every side (its
        // border lines lie on its last twips).
        int64_t past = std::max(1, node->content->pixelsPastFarEdges()) * static_cast<int64_t>(aaFactor);
        out = grown(out, aaFactor, past, aaFactor, past);
    }
    if (staticText && node->extras().textSelection)
        out = uniteBounds(out, StaticText::highlightBounds(const_cast<DisplayNode*>(node), m));
    return out;
}

namespace {

// The transformed box, and for stroked content the stroke-aware device
// bounds as well: the stroke-aware rule reaches past the box for strokes
// that keep their width under a shrinking matrix, the box past it where
// the rule's margin is tighter, and a quick test may answer larger but
// never smaller. Strokes take the newest running version's half pixel, as
// it only adds; content without strokes is the box alone.
SRECT ownDrawnBounds(const DisplayNode* node, const SMATRIX& m, int32_t aaFactor) {
    SRECT local = getLocalBounds(node, StrokeBounds::Include);
    SRECT box = transformedOrEmpty(m, local);
    if (local.isEmpty() || node->content || local == getLocalBounds(node, StrokeBounds::Exclude))
        return box;
    return uniteBounds(box, getTransformedBounds(node, m, aaFactor, 51));
}

}  // namespace

SRECT drawnBounds(const DisplayNode* node, const SMATRIX& m, int32_t aaFactor) {
    return ownDrawnBounds(node, m, std::max(aaFactor, 1));
}

// The pass lives beside the bounds it computes.
void DisplayList::calculate() {
    DisplayList* list = this;
    if (list->clipsAwaitingUnload)
        finishUnloads(list->player, list);
    if (!list->needsCalc || !list->root)
        return;
    constexpr uint32_t kChangeMask =
        DisplayNode::kDirty | DisplayNode::kTextRefreshGate | DisplayNode::kBitmapPixelsChanged;
    constexpr uint32_t kVisitMask = kChangeMask | DisplayNode::kChildChanged;
    // Flags the walk hands down: inside a mask or clip layer, and hidden.
    constexpr uint32_t kInsideMask = 0x4000000;
    constexpr uint32_t kHidden = 0x20000;
    constexpr uint32_t kPassedDown = 0x28140001;
    constexpr uint32_t kClearedOnChange = DisplayNode::kDirty | DisplayNode::kChildChanged |
                                          DisplayNode::kAddedByScript | DisplayNode::kTextRefreshGate |
                                          DisplayNode::kBitmapPixelsChanged | DisplayNode::kMaskChanged;

    // `origin`: how deep the deepest node with a change of its own lies on
    // the item's path (-1 for none). The cached ancestors at or below it
    // move with what changed, whole; those above repaint the areas that
    // changed in their pictures.
    struct Item {
        DisplayNode* node;
        SMATRIX parent;
        uint32_t inherited;
        int32_t depth;
        int32_t origin;
    };
    const int32_t runningVersion = list->player ? list->player->runningSwfVersion() : 51;
    // While a profiler listens each node visited carries whether it had
    // changes of its own (its report's "modified").
    TelemetrySink* session = list->player ? list->player->telemetry().session() : nullptr;
    const bool markModified = session && session->isActive();
    std::vector<Item> stack{{list->root, list->stageMatrix, 0, 0, -1}};
    std::vector<DisplayNode*> children;
    std::vector<SRECT> videoAreas;
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        DisplayNode* node = item.node;
        if (item.inherited == 0 && !(node->flags & kVisitMask))
            continue;
        SMATRIX m = concatenated(node->matrix, item.parent);
        // What changed of the node itself (an ancestor's change counts as a
        // move), before the flags are cleared.
        uint32_t changes = (node->flags & kVisitMask) | (item.inherited & DisplayNode::kDirty);
        uint32_t down = item.inherited;
        bool maskOrClip = (node->flags & DisplayNode::kIsMask) || node->clipDepth() != 0;
        if (maskOrClip)
            down |= kInsideMask;
        else if (!(node->flags & DisplayNode::kVisible))
            down |= kHidden;
        down |= node->flags & kPassedDown;
        int32_t origin = (node->flags & kChangeMask) ? item.depth : item.origin;
        if (markModified) {
            if (node->flags & kChangeMask)
                node->flags |= DisplayNode::kTelemetryModified;
            else
                node->flags &= ~static_cast<uint32_t>(DisplayNode::kTelemetryModified);
        }
        int32_t skipLevels = origin >= 0 ? item.depth - origin : 0;

        if (down & kChangeMask) {
            if ((down & kChangeMask) == DisplayNode::kDirty && paintDataSurvivesChange(node)) {
                delete node->renderData;
                node->renderData = nullptr;
            } else {
                node->freeRenderCache();
            }
            // A bitmap of which only pixels changed repaints where they
            // lie, while it stays where it was.
            const SRECT before = node->bounds;
            const bool drawnBefore = node->flags & DisplayNode::kDrawn;
            SRECT changedPixels = SRECT::empty();
            const bool onlyPixels = (down & kChangeMask) == DisplayNode::kBitmapPixelsChanged && drawnBefore;
            if (BitmapDataRef* shown = bitmapSourceOf(node->def)) {
                SRECT dirty = shown->takeDirtyRect();
                if (onlyPixels)
                    changedPixels = changedBitmapArea(*shown, dirty, m, list->aaFactor);
            }
            // A video's picture changes in many small areas (none at all
            // for a picture like the one before); asked on every change,
            // so that each answer starts from the picture painted.
            videoAreas.clear();
            const bool videoPartial =
                node->mediaSource() && videoChangedAreas(node, m, list->aaFactor, videoAreas) && onlyPixels;
            if (videoPartial)
                for (const SRECT& r : videoAreas)
                    changedPixels = changedPixels.isEmpty() ? r : uniteBounds(changedPixels, r);
            if (drawnBefore && changedPixels.isEmpty() && !videoPartial)
                invalidateLocalRect(node, before, list, skipLevels);
            node->flags &= ~static_cast<uint32_t>(DisplayNode::kDrawn);
            SRECT area;
            if (scrollArea(node, area))
                node->bounds = transformedOrEmpty(m, area);
            else
                node->bounds = getTransformedBounds(node, m, list->aaFactor, runningVersion);
            // Content drawn through a scale-9 grid lies somewhere inside
            // the grid node's stretched source bounds.
            const DisplayNode* gridNode = !node->scale9Grid().isEmpty() ? node : nullptr;
            SMATRIX gridMatrix = m;
            if (!gridNode && node->parent && !node->parent->scale9Grid().isEmpty() && takesParentScale9(node)) {
                gridNode = node->parent;
                gridMatrix = item.parent;
            }
            if (gridNode) {
                SRECT source = getScale9SourceBounds(gridNode);
                if (!source.isEmpty())
                    node->bounds = uniteBounds(node->bounds, gridMatrix.transformRect(source));
            }
            // What is visible now will be drawn: its area is repainted now
            // and again when it changes or leaves. So is the area of a mask
            // or clip layer, and of what lies inside one: it is not drawn
            // itself, but it decides what shows of the content it clips.
            const bool shows = !(down & kHidden) && !node->bounds.isEmpty();
            if (!changedPixels.isEmpty() || videoPartial) {
                if (shows && node->bounds == before && videoPartial) {
                    for (SRECT& r : videoAreas)
                        r = SRECT::intersect(r, before);
                    invalidateLocalAreas(node, videoAreas, list, skipLevels);
                } else if (shows && node->bounds == before) {
                    invalidateLocalRect(node, SRECT::intersect(changedPixels, before), list, skipLevels);
                } else {
                    invalidateLocalRect(node, before, list, skipLevels);
                }
            }
            if (shows) {
                if ((changedPixels.isEmpty() && !videoPartial) || node->bounds != before)
                    invalidateLocalRect(node, node->bounds, list, skipLevels);
                node->flags |= DisplayNode::kDrawn;
            }
            node->flags &= ~kClearedOnChange;
        } else {
            node->flags &= ~static_cast<uint32_t>(DisplayNode::kChildChanged | DisplayNode::kAddedByScript);
        }
        if (node->bitmapCache || hasActiveBitmapCache(node))
            prepareCache(node, item.parent, changes, !(down & (kHidden | kInsideMask)), list, skipLevels);
        // Children in list order: pushed last to first.
        children.clear();
        for (DisplayNode* c = node->firstChild; c; c = c->nextSibling)
            children.push_back(c);
        SMATRIX inside = contentMatrix(node, m);
        for (size_t i = children.size(); i-- > 0;)
            stack.push_back({children[i], inside, down, item.depth + 1, origin});
    }
    list->needsCalc = false;
}

}  // namespace tuvo
