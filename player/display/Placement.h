// Placing, moving and removing display objects at depths, and the player's
// registry of timelines. The player's placement routines take the player
// first.
#pragma once

#include <cstdint>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;
class Timeline;
struct PlaceInfo;

// How deep placements may nest (a clip whose first frame places a clip
// whose first frame places ...); past it the content has failed. A sprite
// that places itself, directly or through others, ends here instead of
// overflowing the stack.
constexpr int32_t kMaxPlacementNesting = 256;

// One level of placement nesting while it lives. Placement counts its own;
// work that places children from outside a placement (a button's states
// made by its object's constructor) holds one, so that objects containing
// each other through it meet the same cap.
struct PlacementNesting {
    PlacementNesting();
    ~PlacementNesting();
    PlacementNesting(const PlacementNesting&) = delete;
    PlacementNesting& operator=(const PlacementNesting&) = delete;
};

// A new node for the record's definition at its depth under `parent` (null:
// a root node of a loaded movie), or null when nothing was placed (the depth
// is taken in content of SWF 6 or later, the timeline order is broken, or
// placements nest too deep). Clips get their timeline, which shows its first
// frame.
// Names an unnamed node "instance" and the player's next instance number
// (from 1), marked as generated (a generated name binds no property of the
// parent). Placement names so every node of ActionScript 3 content and the
// clips, buttons and later edit texts of older content; a node script makes
// without placing it is named so too.
void nameInstance(CorePlayer* player, DisplayNode* node);
DisplayNode* placeObject(CorePlayer* player, DisplayNode* parent, PlaceInfo& info);
// Applies a move record to the node at the record's depth; null when there
// is none or a script controls it.
DisplayNode* moveObject(CorePlayer* player, DisplayNode* parent, PlaceInfo& info);
// Removes the child at `depth` (with `timeline`, the child that timeline
// drives) as a timeline does; returns the node when it was destroyed, null
// when nothing was removed or the node lives on (a legacy clip waiting for
// its unload handlers, a node of script-3 content a script may hold).
DisplayNode* removeObjectAtDepth(CorePlayer* player, DisplayNode* parent, int32_t depth, Timeline* timeline);
// Gives `child` the unload depth -depth - 1 and links it into `parent` by
// it (a legacy clip kept until its unload handlers ran).
void relinkAtUnloadDepth(DisplayNode* parent, DisplayNode* child);

// Links `child` into `parent`'s list before the first child whose depth is
// at least its own.
void insertAtDepth(DisplayNode* parent, DisplayNode* child);
// Whether two placements put a node in the same place: the matrices
// compared as floats when either is a float matrix (a fixed one converted
// on a copy), else word by word; then the colour transforms field by field.
bool placementEqual(const SMATRIX& a, const SMATRIX& b, const SCXFORM& colorA, const SCXFORM& colorB);
// Unlinks `child` from `parent`'s list and leaves it without a parent;
// false (and nothing changed) when it is not in that list.
bool unlinkFromParent(DisplayNode* parent, DisplayNode* child);
// Puts `replacement` in `existing`'s place in `parent`'s list.
void replaceChild(DisplayNode* parent, DisplayNode* existing, DisplayNode* replacement);
// A node that left the tree for good: its drawn area is repainted, the
// timelines of its subtree stop, and it is destroyed.
void retireNode(CorePlayer* player, DisplayNode* node);
// A node placed during a timeline rebuild whose place an older node took
// back: the timelines of its subtree stop and it is destroyed.
void dropReplacedNode(CorePlayer* player, DisplayNode* node);
// Invalidates the drawn area of every node of the subtree that was drawn.
void invalidateDrawnAreas(DisplayNode* node);

// The timelines that the player's frame loop advances.
void registerTimeline(CorePlayer* player, Timeline* t);
void forgetTimeline(CorePlayer* player, Timeline* t);

}  // namespace tuvo
