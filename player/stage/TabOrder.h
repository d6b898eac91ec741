// The tab order of a stage: the interactive objects Tab and Shift+Tab visit
// and in which order. Objects with a tabIndex come in index order, and while
// any object of the stage has one, only those take part; otherwise every
// object that takes the keyboard focus takes part, ordered by its place on
// the stage (the automatic key, so that rows count before columns).
#pragma once

#include <cstdint>
#include <vector>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class DisplayList;
class DisplayNode;
class DisplayObject;

struct TabEntry {
    DisplayNode* node = nullptr;
    SRECT bounds = SRECT::empty();  // stage twips
    int32_t key = 0;
};

// The key of an object without a tabIndex: xmin / 3 + 2 * ymin (twips,
// integer division).
int32_t automaticTabKey(const SRECT& bounds);
// The bounds of a node and its subtree in stage twips.
SRECT stageBoundsOf(const DisplayNode* node);
// What the focus rectangle of a node surrounds, in stage twips: a
// SimpleButton's hitTestState (none without one), else the node and its
// subtree.
SRECT getFocusBounds(const DisplayNode* node);
// The direction of an arrow key moving the focus.
enum class ArrowDirection : uint8_t { Up, Down, Right, Left };

// The candidate an arrow key moves the focus to from `current` (stage
// twips), or -1 for none. A candidate must lie past the current bounds in
// that direction; one that overlaps them across the direction (x for up and
// down, y for left and right) beats one that does not, and between equals
// the nearer by edge distance wins (the earlier on a tie). Going down
// between two that do not overlap, one whose top still reaches above the
// current bottom beats one wholly below.
int32_t chooseArrowCandidate(const SRECT& current, const std::vector<TabEntry>& candidates, ArrowDirection direction);

// An object's tabIndex (-1: none). Legacy content's nodes have none: its
// byte code, which alone could give one, never runs.
int32_t tabIndexOf(const DisplayNode* node);
// Whether the node takes part in the tab order: a script object by its
// class and tabEnabled; of legacy content a button, a clip with button
// handlers or a selectable text field unless its tabEnabled is false, and
// another clip when its tabEnabled is true.
bool nodeTakesTabFocus(DisplayNode* node);

// The stage's tab order, sorted by key (equal keys keep tree order); when an
// object has a tabIndex the keys become the positions 0, 1, 2, ...
// The entries are nodes: a legacy movie's text fields have no script object.
std::vector<TabEntry> buildTabOrder(DisplayList* list);

}  // namespace tuvo
