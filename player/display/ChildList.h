// The child-list operations of ActionScript 3: insertion at a script index
// (addChild, addChildAt, setChildIndex) and removal (removeChild), with the
// tree events in their order. Script-added children take depth -61440 and
// may stand anywhere among the timeline's children, which keep ascending
// depths.
//
// Event order: moving a child between parents dispatches "removed" and, when
// it was on a stage, "removedFromStage" over its subtree (parents first)
// before it is unlinked; after it is linked, "added" and, when the new
// parent is on a stage, "addedToStage" over its subtree. A re-order within
// the same parent dispatches nothing. Listeners may change the tree; every
// step re-reads the links it depends on.
#pragma once

#include <cstdint>

namespace tuvo {

class CorePlayer;
class DisplayNode;

// Whether a child-list operation dispatches the tree events.
enum class TreeEvents : uint8_t { Skip, Dispatch };

// What a child-list operation reports to the script half, which raises the
// matching script errors.
enum class ChildListResult : uint8_t {
    Done,
    // The child is the new parent or one of its ancestors (ArgumentError
    // #2150); the removal events of the old parent have been dispatched.
    WouldContainItself,
    // The node's removal is already running (Error #2094).
    RemovalRecursion,
    // The child was not in its parent's list: the content has failed.
    NotInParent,
};

ChildListResult insertChild(CorePlayer* player, DisplayNode* child, DisplayNode* parent, int32_t index,
                            TreeEvents events);
ChildListResult removeDisplayObject(CorePlayer* player, DisplayNode* node, TreeEvents events);
// "removed" to the node and, when it is on a stage, "removedFromStage" over
// its subtree: the events of a node that leaves its parent.
void dispatchRemovalEvents(CorePlayer* player, DisplayNode* node);

}  // namespace tuvo
