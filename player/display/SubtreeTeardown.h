// Taking a subtree down for good, and moving one to another display list.
// Both walk on a constant stack, children before their parent.
#pragma once

#include <unordered_set>

namespace tuvo {

class CorePlayer;
class DisplayList;
class DisplayNode;

// Nodes already taken down by an earlier walk; a walk given one skips them
// and adds what it destroys.
using SeenNodes = std::unordered_set<const DisplayNode*>;

// Destroys every child subtree of `node`: drawn areas are repainted, the
// timelines they drive stop, the display list forgets each node, and the
// node's child list ends empty (stale index, unknown count).
void destroyChildren(CorePlayer* player, DisplayNode* node, SeenNodes* seen);
// Gives the timelines of a subtree the new list; a node whose timeline
// changed lists drops its render data.
void setSubtreeDisplayList(DisplayNode* node, DisplayList* list);

}  // namespace tuvo
