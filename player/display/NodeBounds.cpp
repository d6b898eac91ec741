#include "player/display/NodeBounds.h"

#include <vector>

#include "player/display/BitmapCache.h"
#include "player/display/DisplayList.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/NodeContent.h"
#include "player/display/DisplayNode.h"
#include "player/display/ShapeOutline.h"
#include "player/display/Placement.h"
#include "player/display/StaticText.h"
#include "player/display/SubtreeTeardown.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/SwfMovie.h"
#include "player/movie/Timeline.h"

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

}  // namespace

SMATRIX concatenated(const SMATRIX& node, const SMATRIX& parent) {
    SMATRIX first = node, second = parent, out;
    SMATRIX::concat(first, second, out);
    return out;
}

SRECT localBounds(const DisplayNode* node, StrokeBounds strokes) {
    if (node->content)
        return node->content->localBounds();
    const CharacterDef* def = node->def;
    // Drawing-API content stands for the node's own look (a shape with a
    // recorder draws the recording instead of its records).
    if (const GraphicsRecorder* g = node->graphics();
        g && (!def || def->kind == kCharShape || def->kind == kCharSprite || def->kind == kCharEmptyClip ||
              def->kind == kCharRootPlaceholder))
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
                addPointToBounds(out, s.start);
                addPointToBounds(out, s.control);
                addPointToBounds(out, s.end);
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

SMATRIX contentMatrix(const DisplayNode* node, const SMATRIX& nodeMatrix) {
    const DisplayNodeExtras& extras = node->extras();
    if (!(extras.appearanceFlags & DisplayNodeExtras::kScrollRect))
        return nodeMatrix;
    SMATRIX shift{kFixedOne, 0, 0, kFixedOne, -extras.scrollRect[0], -extras.scrollRect[1], kMatrixFixed};
    return concatenated(shift, nodeMatrix);
}

namespace {

// A node with a scroll rectangle covers exactly its rectangle. The top
// node's matrix is `topMatrix` (its own and its parent's).
SRECT boundsOfSubtree(const DisplayNode* top, const SMATRIX& topMatrix, StrokeBounds strokes) {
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
        SRECT local = localBounds(item.node, strokes);
        if (!local.isEmpty())
            out = uniteBounds(out, m.transformRect(local));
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
    return localBounds(node, StrokeBounds::Exclude);
}

}  // namespace

SRECT scale9SourceBounds(const DisplayNode* node) {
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

void calculateDisplayList(DisplayList* list) {
    if (list && list->clipsAwaitingUnload)
        finishUnloads(list->player, list);
    if (!list || !list->needsCalc || !list->root)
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

    struct Item {
        DisplayNode* node;
        SMATRIX parent;
        uint32_t inherited;
    };
    std::vector<Item> stack{{list->root, list->stageMatrix, 0}};
    std::vector<DisplayNode*> children;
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

        if (down & kChangeMask) {
            node->freeRenderCache();
            if (node->flags & DisplayNode::kDrawn) {
                list->dirty.invalidate(node->bounds, list->aaFactor, DirtyExpand::Yes);
                node->flags &= ~static_cast<uint32_t>(DisplayNode::kDrawn);
            }
            SRECT local = localBounds(node, StrokeBounds::Include);
            SRECT area;
            if (scrollArea(node, area))
                node->bounds = area.isEmpty() ? SRECT::empty() : m.transformRect(area);
            else
                node->bounds = local.isEmpty() ? SRECT::empty() : m.transformRect(local);
            if (node->content && !node->bounds.isEmpty()) {
                int32_t past = node->content->pixelsPastFarEdges() * list->aaFactor;
                node->bounds.xmax += past;
                node->bounds.ymax += past;
            }
            // Content drawn through a scale-9 grid lies somewhere inside
            // the grid node's stretched source bounds.
            const DisplayNode* gridNode = !node->scale9Grid().isEmpty() ? node : nullptr;
            SMATRIX gridMatrix = m;
            if (!gridNode && node->parent && !node->parent->scale9Grid().isEmpty() && takesParentScale9(node)) {
                gridNode = node->parent;
                gridMatrix = item.parent;
            }
            if (gridNode) {
                SRECT source = scale9SourceBounds(gridNode);
                if (!source.isEmpty())
                    node->bounds = uniteBounds(node->bounds, gridMatrix.transformRect(source));
            }
            // What is visible now will be drawn: its area is repainted now
            // and again when it changes or leaves.
            if (!(down & (kHidden | kInsideMask)) && !node->bounds.isEmpty()) {
                list->dirty.invalidate(node->bounds, list->aaFactor, DirtyExpand::Yes);
                node->flags |= DisplayNode::kDrawn;
            }
            node->flags &= ~kClearedOnChange;
        } else {
            node->flags &= ~static_cast<uint32_t>(DisplayNode::kChildChanged | DisplayNode::kAddedByScript);
        }
        if (node->bitmapCache || bitmapCacheRequest(node))
            updateBitmapCache(node, item.parent, changes, !(down & (kHidden | kInsideMask)), list);
        // Children in list order: pushed last to first.
        children.clear();
        for (DisplayNode* c = node->firstChild; c; c = c->nextSibling)
            children.push_back(c);
        SMATRIX inside = contentMatrix(node, m);
        for (size_t i = children.size(); i-- > 0;)
            stack.push_back({children[i], inside, down});
    }
    list->needsCalc = false;
}

}  // namespace tuvo
