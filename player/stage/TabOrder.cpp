/*
 * Walks the display tree depth first for nodes that take the focus, gives each its stage bounds
 * and a sort key, and sorts them into the order Tab follows. The arrow key choice ignores those
 * keys and compares bounds alone. Bounds are measured through the chain of parent matrices, so
 * nodes from different depths can be compared. Entries hold plain node pointers, so a list
 * describes the tree only as it was when built.
 */
#include "player/stage/TabOrder.h"

#include <algorithm>
#include <cstdint>

#include "player/api/display/DisplayObject.h"
#include "player/api/display/SimpleButtonObject.h"
#include "player/api/display/TabFocus.h"
#include "player/base/geom/VectorMath.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/stage/ButtonTracking.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldContent.h"

namespace tuvo {

namespace {

// The matrix from a node's parent to the stage (twips).
SMATRIX parentChainMatrix(const DisplayNode* node) {
    SMATRIX m;
    m.setIdentity(PlayerRules::Swf8);
    DisplayList* list = node->getDisplayList();
    // Goes from the innermost parent outwards and stops before the list's root, whose own matrix
    // is not applied; without a list it runs to the topmost parent. The node's own matrix is left
    // out too.
    for (const DisplayNode* p = node->parent; p && (!list || p != list->root); p = p->parent)
        m = concatenated(m, p->matrix);
    return m;
}

// What a legacy object's tabEnabled or tabChildren reads as while nothing
// set it.
constexpr bool kOnUnlessSet = true;
constexpr bool kOffUnlessSet = false;

bool tabChildrenOf(DisplayObject* o) { return !o || !o->hasFlag(DisplayObject::kTabChildrenOff); }

// Appends the candidates under `container` in child order; once one has a
// tabIndex only those with one are kept. A node without a script object
// (legacy content) is searched below unless it is a button, and a legacy
// clip whose tabChildren is false keeps its children out.
void collectTabCandidates(DisplayNode* container, bool& hasTabIndex, std::vector<DisplayNode*>& out) {
    for (DisplayNode* c = container->firstChild; c; c = c->nextSibling) {
        // An invisible node takes its whole subtree out of the order, along with any tabIndex set
        // inside it.
        if (!(c->flags & DisplayNode::kVisible))
            continue;
        int32_t index = tabIndexOf(c);
        // The flag is shared by the whole recursion, so the first index found anywhere drops what
        // was gathered so far. With indexes -1, 5, -1, 2 in tree order, only the nodes with 5 and
        // 2 remain. The index counts even when its node takes no focus itself.
        if (index != -1 && !hasTabIndex) {
            hasTabIndex = true;
            out.clear();
        }
        // Tested after the clearing above, so the node that brought the first index is itself
        // kept.
        if (nodeTakesTabFocus(c) && (index != -1 || !hasTabIndex))
            out.push_back(c);
        if (DisplayObject* o = DisplayObject::ofNode(c)) {
            // Containers are searched only while their tabChildren is on, buttons never, and other
            // classes regardless of the flag.
            FocusClass kind = focusClassOf(o);
            if ((kind == FocusClass::Container && tabChildrenOf(o)) ||
                (kind != FocusClass::Container && kind != FocusClass::Button))
                collectTabCandidates(c, hasTabIndex, out);
        } else if (c->kind != kCharButton && getScriptBool(c, "tabChildren", kOnUnlessSet)) {
            collectTabCandidates(c, hasTabIndex, out);
        }
    }
}

}  // namespace

// A weighted sum in which one twip down counts as much as six to the right, not a strict row
// order: a corner at x 3000, y 200 gives 1400 and sorts after one at x 0, y 600, which gives 1200.
int32_t automaticTabKey(const SRECT& bounds) { return bounds.xmin / 3 + 2 * bounds.ymin; }

int32_t tabIndexOf(const DisplayNode* node) {
    DisplayObject* o = DisplayObject::ofNode(node);
    return o ? o->tabIndex : -1;
}

bool nodeTakesTabFocus(DisplayNode* node) {
    if (DisplayObject* o = DisplayObject::ofNode(node))
        return takesTabFocus(o);
    if (!node || node->destroyed || !node->def)
        return false;
    // Legacy content: buttons, clips with button handlers and selectable
    // text fields by their tabEnabled (true unless set); other clips only
    // when their tabEnabled is set true.
    if (node->def->kind == kCharEditText) {
        auto* field = node->content ? static_cast<TextFieldContent*>(node->content) : nullptr;
        return field && !(field->edit().flags & kEditNoSelect) && getScriptBool(node, "tabEnabled", kOnUnlessSet);
    }
    // Must come before the clip test below: a clip with button handlers takes part unless switched
    // off, whereas a plain clip has to be switched on.
    if (actsAsButton(node))
        return getScriptBool(node, "tabEnabled", kOnUnlessSet);
    return (node->kind == kCharSprite || node->kind == kCharEmptyClip) && getScriptBool(node, "tabEnabled", kOffUnlessSet);
}

SRECT stageBoundsOf(const DisplayNode* node) {
    return subtreeBounds(node, parentChainMatrix(node), StrokeBounds::Exclude);
}

SRECT getFocusBounds(const DisplayNode* node) {
    SMATRIX chain = parentChainMatrix(node);
    DisplayObject* o = DisplayObject::ofNode(node);
    if (o && o->hasFlag(DisplayObject::kSimpleButton)) {
        DisplayObject* hit = static_cast<SimpleButtonObject*>(o)->hitTestState();
        // The hit state is measured as a child of the button, so the button's own matrix is
        // applied before the parent chain.
        return hit && hit->node()
                   ? subtreeBounds(hit->node(), concatenated(node->matrix, chain), StrokeBounds::Exclude)
                   : SRECT::empty();
    }
    return subtreeBounds(node, chain, StrokeBounds::Exclude);
}

std::vector<TabEntry> buildTabOrder(DisplayList* list) {
    std::vector<TabEntry> entries;
    if (!list || !list->root)
        return entries;
    std::vector<DisplayNode*> candidates;
    candidates.reserve(128);
    bool hasTabIndex = false;
    collectTabCandidates(list->root, hasTabIndex, candidates);
    for (DisplayNode* n : candidates) {
        TabEntry e;
        e.node = n;
        e.bounds = stageBoundsOf(n);
        int32_t index = tabIndexOf(n);
        // An object with empty bounds is keyed as if it stood at the stage's origin, which gives
        // 0.
        e.key = index != -1 ? index : automaticTabKey(e.bounds.isEmpty() ? SRECT{0, 0, 0, 0} : e.bounds);
        entries.push_back(e);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TabEntry& a, const TabEntry& b) { return a.key < b.key; });
    // Indexes 5, 2, 5 sort to 2, 5, 5 and become 0, 1, 2. Automatic keys keep their values.
    if (hasTabIndex)
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].key = int32_t(i);
    return entries;
}

namespace {

// Up and Down compare bottom edges, Right the right edges and Left the left ones, so a candidate
// may still overlap the current bounds. From y 100 to 200, one from 150 to 250 lies down and one
// from 50 to 150 lies up. The comparisons are strict, so bounds equal to the current ones never
// qualify.
bool liesPast(const SRECT& current, const SRECT& c, ArrowDirection direction) {
    switch (direction) {
    case ArrowDirection::Up: return c.ymax < current.ymax || c.ymax < current.ymin;
    case ArrowDirection::Down: return current.ymax < c.ymax || current.ymax < c.ymin;
    case ArrowDirection::Right: return current.xmax < c.xmin || current.xmax < c.xmax;
    case ArrowDirection::Left: return c.xmax < current.xmin || c.xmin < current.xmin;
    }
    return false;
}

bool overlapsAcross(const SRECT& current, const SRECT& c, ArrowDirection direction) {
    // Edges that merely touch count as overlapping.
    if (direction == ArrowDirection::Up || direction == ArrowDirection::Down)
        return c.xmin <= current.xmax && c.xmax >= current.xmin;
    return c.ymin <= current.ymax && c.ymax >= current.ymin;
}

// The gap between the two rectangles' nearest edges (0 on an axis where
// they overlap), as an approximate vector length.
int32_t edgeDistance(const SRECT& current, const SRECT& c) {
    // Subtracting in 64 bits keeps far apart coordinates from overflowing; the result is capped
    // before it is narrowed. From x 0 to 100, a candidate from 160 to 200 has a gap of 60.
    int64_t dx = std::max<int64_t>({0, int64_t(c.xmin) - current.xmax, int64_t(current.xmin) - c.xmax});
    int64_t dy = std::max<int64_t>({0, int64_t(c.ymin) - current.ymax, int64_t(current.ymin) - c.ymax});
    return approxVectorLength(int32_t(std::min<int64_t>(dx, INT32_MAX)), int32_t(std::min<int64_t>(dy, INT32_MAX)));
}

}  // namespace

int32_t chooseArrowCandidate(const SRECT& current, const std::vector<TabEntry>& candidates, ArrowDirection direction) {
    int32_t best = -1;
    for (int32_t i = 0; i < int32_t(candidates.size()); ++i) {
        const SRECT& c = candidates[size_t(i)].bounds;
        if (c.isEmpty() || !liesPast(current, c, direction))
            continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const SRECT& b = candidates[size_t(best)].bounds;
        bool newOverlaps = overlapsAcross(current, c, direction);
        bool bestOverlaps = overlapsAcross(current, b, direction);
        // Overlap across the direction is settled before distance, so an overlapping candidate
        // wins even when it is farther away.
        if (newOverlaps != bestOverlaps) {
            if (newOverlaps)
                best = i;
            continue;
        }
        if (!newOverlaps && direction == ArrowDirection::Down) {
            bool newBelow = c.ymin > current.ymax;
            bool bestBelow = b.ymin > current.ymax;
            if (newBelow != bestBelow) {
                // The two differ here, so if the best is wholly below, the new one still reaches
                // above the current bottom and replaces it, whatever the distances. With the
                // bottom at 200, a top at 180 beats one at 240.
                if (bestBelow)
                    best = i;
                continue;
            }
        }
        if (edgeDistance(current, c) < edgeDistance(current, b))
            best = i;
    }
    return best;
}

}  // namespace tuvo
