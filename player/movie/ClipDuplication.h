// The two placements legacy scripts make from clips that exist already:
// duplicating a clip (duplicateMovieClip) and replacing a clip by an empty
// one (when a legacy clip is unloaded or removed). Both fill a placement
// record from the existing node and place it like a timeline would.
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

class CorePlayer;
class DisplayNode;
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

}  // namespace tuvo
