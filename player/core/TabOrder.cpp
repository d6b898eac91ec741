/*
 * Builds the keyboard tab order of a display list. A walk over the visible nodes gathers the
 * objects that take tab focus, each gets a key from its tabIndex or its position, and a stable
 * sort orders them. The first tabIndex met switches the whole result from automatic to explicit
 * order.
 */
#include "player/core/TabOrder.h"

#include <algorithm>

#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/text/TextFieldObject.h"
#include "player/core/PlayerTopScope.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/text/RichEdit.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

enum class FocusClass : uint8_t { Button, TextField, Container, Other };

bool isOfPlayerClass(DisplayObject* o, uint32_t number) {
    auto* scope = static_cast<PlayerTopScope*>(o->toplevel());
    Traits* t = scope ? scope->playerClassTraits(number) : nullptr;
    return t && o->traits()->isSubtypeOf(t);
}

FocusClass focusClassOf(DisplayObject* o) {
    if (o->hasFlag(DisplayObject::kSimpleButton))
        return FocusClass::Button;
    if (isOfPlayerClass(o, kPlayerTextField))
        return FocusClass::TextField;
    if (isOfPlayerClass(o, kPlayerDisplayObjectContainer))
        return FocusClass::Container;
    return FocusClass::Other;
}

bool tabChildrenOf(DisplayObject* o) { return !o || !o->hasFlag(DisplayObject::kTabChildrenOff); }

// Appends the candidates under `container` in child order; once one has a
// tabIndex only those with one are kept.
void collectTabCandidates(DisplayNode* container, bool& hasTabIndex, std::vector<DisplayObject*>& out) {
    for (DisplayNode* c = container->firstChild; c; c = c->nextSibling) {
        // An invisible node is skipped with its whole subtree.
        if (!(c->flags & DisplayNode::kVisible))
            continue;
        DisplayObject* o = DisplayObject::ofNode(c);
        // The object that triggers the switch need not take focus itself. The flag is shared by
        // the whole recursion, so candidates from other branches are dropped as well.
        if (o && o->tabIndex != -1 && !hasTabIndex) {
            hasTabIndex = true;
            out.clear();
        }
        if (o && takesTabFocus(o) && (o->tabIndex != -1 || !hasTabIndex))
            out.push_back(o);
        FocusClass kind = o ? focusClassOf(o) : FocusClass::Other;
        // Buttons are never entered, and containers only while their tab children are on. Nodes of
        // other kinds, or without an object, are entered.
        if ((kind == FocusClass::Container && tabChildrenOf(o)) || (kind != FocusClass::Container && kind != FocusClass::Button))
            collectTabCandidates(c, hasTabIndex, out);
    }
}

}  // namespace

// Rows weigh more than columns: a corner at (300, 100) gives 100 + 200 = 300 and comes before (0,
// 200), which gives 400.
int32_t automaticTabKey(const SRECT& bounds) { return bounds.xmin / 3 + 2 * bounds.ymin; }

bool tabEnabledOf(DisplayObject* o) {
    if (o->hasFlag(DisplayObject::kTabEnabledSet))
        return o->hasFlag(DisplayObject::kTabEnabled);
    switch (focusClassOf(o)) {
    case FocusClass::Button:
        return true;
    case FocusClass::TextField:
        return !static_cast<TextFieldObject*>(o)->richEdit().readOnly();
    case FocusClass::Container:
        return o->hasFlag(DisplayObject::kButtonMode);
    default:
        return false;
    }
}

bool takesTabFocus(DisplayObject* o) {
    switch (focusClassOf(o)) {
    case FocusClass::Button:
        return tabEnabledOf(o);
    case FocusClass::TextField:
        return !(static_cast<TextFieldObject*>(o)->richEdit().flags & kEditNoSelect) && tabEnabledOf(o);
    case FocusClass::Container:
        if (o->isStage())
            return false;
        // A tabIndex alone is enough for a container, even without button mode, but a tabEnabled
        // explicitly set to off still wins.
        return (o->tabIndex != -1 || tabEnabledOf(o)) &&
               (!o->hasFlag(DisplayObject::kTabEnabledSet) || o->hasFlag(DisplayObject::kTabEnabled));
    default:
        return false;
    }
}

SRECT stageBoundsOf(const DisplayNode* node) {
    SMATRIX m;
    m.setIdentity(PlayerRules::Swf8);
    DisplayList* list = node->findDisplayList();
    // Stops below the list's root, so the root's own matrix stays out of the bounds. Without a
    // list the walk runs to the topmost parent.
    for (const DisplayNode* p = node->parent; p && (!list || p != list->root); p = p->parent)
        m = concatenated(m, p->matrix);
    return subtreeBounds(node, m, StrokeBounds::Exclude);
}

std::vector<TabEntry> buildTabOrder(DisplayList* list) {
    std::vector<TabEntry> entries;
    if (!list || !list->root)
        return entries;
    std::vector<DisplayObject*> candidates;
    candidates.reserve(128);
    bool hasTabIndex = false;
    collectTabCandidates(list->root, hasTabIndex, candidates);
    for (DisplayObject* o : candidates) {
        TabEntry e;
        e.object = o;
        e.bounds = stageBoundsOf(o->node());
        // Empty bounds count as all zeros, which gives key 0 instead of one computed from an empty
        // rectangle's coordinates.
        e.key = o->tabIndex != -1 ? o->tabIndex : automaticTabKey(e.bounds.isEmpty() ? SRECT{0, 0, 0, 0} : e.bounds);
        entries.push_back(e);
    }
    // Stability matters: objects with equal keys stay in the order the walk found them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TabEntry& a, const TabEntry& b) { return a.key < b.key; });
    // Explicit keys become positions, so 5, 5, 9 turn into 0, 1, 2; automatic keys keep their
    // computed values.
    if (hasTabIndex)
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].key = int32_t(i);
    return entries;
}

}  // namespace tuvo
