// Taking a subtree down for good, and moving one to another display list.
// Both walk on a constant stack, children before their parent.
#pragma once

#include <unordered_set>

#include "player/legacy/ActionQueueModes.h"

namespace tuvo {

class CorePlayer;
class DisplayList;
class DisplayNode;
class Timeline;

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

// The legacy unload of the node's children, deepest clips first. Each clip
// gets its unload event, loses its queued actions (but those its handlers
// queued) and is marked unloading; a clip whose unload queued handlers,
// and every clip after one that kept its subtree, stays linked until they
// have run; every other child is destroyed. True when a handler was queued
// in the subtree or a kept clip was unloading already. Walks on a constant
// stack.
bool unloadChildren(CorePlayer* player, DisplayNode* node);
// Sends a clip its unload event and drops what the timeline had queued
// before (but for actions that lie in its own movie when `own` keeps them,
// or when the event queued anything); what the event queued stays. Whether
// the event queued anything.
bool sendUnloadEvent(CorePlayer* player, Timeline* timeline, OwnActions own);
// Takes down the clips that were kept for their unload handlers (parked at
// depth -depth - 1 with an unloading timeline): by the time the list is
// drawn again their queued handlers have had their turn.
void finishUnloads(CorePlayer* player, DisplayList* list);

}  // namespace tuvo
