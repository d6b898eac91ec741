// The placements legacy scripts make from clips that exist already:
// duplicating a clip (duplicateMovieClip), replacing a clip by an empty one
// (when a legacy clip is unloaded or removed) and by the root of a movie
// loaded into it. Each fills a placement record from the existing node and
// places it like a timeline would.
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

class CorePlayer;
class DisplayNode;
class SwfMovie;
class Timeline;

// Whether the duplicate gets a name.
enum class DuplicateName { None, Given };

// A copy of `source` (its definition, matrix, colour transform, clip depth
// and clip actions, and for a clip with a script object its drawing, grid,
// blend mode and cache settings) at `depth` of the parent timeline's node,
// whatever was there removed. The new node, or null.
DisplayNode* duplicateClip(CorePlayer* player, Timeline* parentTimeline, DisplayNode* source, DuplicateName naming,
                           const std::string& name, int32_t depth);

// Whether the replaced clip leaves an empty clip behind, and whether the
// removal names the target's timeline.
enum class ReplaceMode { Remove, MakeEmpty };
enum class PassTarget { No, Yes };

// Removes `target` from the parent timeline's node; with MakeEmpty an empty
// clip takes its place (depth, matrix, name, colour transform and clip
// actions kept). The empty clip, or null.
DisplayNode* replaceClipWithEmpty(CorePlayer* player, Timeline* parentTimeline, DisplayNode* target, ReplaceMode mode,
                                  PassTarget pass);

// Removes a clip: a level's root unloads its level (unloadLevel, which
// resets the player for level 0); any other clip leaves its parent's
// timeline. A clip without a parent timeline stays.
void removeClip(CorePlayer* player, DisplayNode* clip);

// The movie a load into `clip` fills. A level's root gives the level's new
// movie (levelMovie; null for level 0, whose root movie stays). Any other
// clip is replaced, in its parent's timeline, by the empty root node of a
// new movie (the clip's placement, name and clip actions carried over);
// the movie's first frame fills it. Null when the clip has no parent
// timeline.
SwfMovie* loadIntoClip(CorePlayer* player, DisplayNode* clip);

}  // namespace tuvo
