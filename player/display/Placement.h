// Placing, moving and removing display objects at depths, and the player's
// registry of timelines. The player's placement routines take the player
// first; the display-list core fills them in behind these names.
#pragma once

#include <cstdint>

namespace tuvo {

class CorePlayer;
class DisplayNode;
class Timeline;
struct PlaceInfo;

// A new node for the record's definition at its depth under `parent` (null:
// a root node of a loaded movie), or null when nothing was placed (the depth
// is taken in content of SWF 6 or later, or the timeline order is broken).
// Clips get their timeline, which shows its first frame.
DisplayNode* placeObject(CorePlayer* player, DisplayNode* parent, PlaceInfo& info);
// Applies a move record to the node at the record's depth; null when there
// is none or a script controls it.
DisplayNode* moveObject(CorePlayer* player, DisplayNode* parent, PlaceInfo& info);
// Removes the child at `depth` (with `timeline`, the child that timeline
// drives); returns the removed node or null.
DisplayNode* removeObjectAtDepth(CorePlayer* player, DisplayNode* parent, int32_t depth, Timeline* timeline);

// Links `child` into `parent`'s list before the first child whose depth is
// at least its own.
void insertAtDepth(DisplayNode* parent, DisplayNode* child);
// Puts `replacement` in `existing`'s place in `parent`'s list.
void replaceChild(DisplayNode* parent, DisplayNode* existing, DisplayNode* replacement);

// The timelines that the player's frame loop advances.
void registerTimeline(CorePlayer* player, Timeline* t);
void forgetTimeline(CorePlayer* player, Timeline* t);

}  // namespace tuvo
