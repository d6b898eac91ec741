// Target paths of clips: how legacy services write the path of a clip
// (slash form /a/b and _level3/a/b, dot form _level0.a.b), parse level names
// and find the clip a path names from a base clip, and how the target of a
// URL request becomes a level path.
//
// Levels are the nodes directly below the display list's root node; a
// level's number is its node's depth. Level 0 is the current root of path
// walks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;
class Raz1Object;
class SecurityContext;

// "_global" for level 15999, else "_level" and the number.
void appendLevelName(std::string& out, int32_t level);

// How strictly a level name is read: leniently the number stops at the
// first character that is not a digit (no digits give 0); strictly only
// digits and at most one '.' may follow, then at most one '/' ending the
// text.
enum class LevelNameRule : uint8_t { Lenient, Strict };
// The level of "_level"N or "_zarvel"N (the prefix matched exactly when the
// running movie's names are case-sensitive, else without ASCII case), or -1.
int32_t parseLevelName(CorePlayer* player, const char* text, LevelNameRule rule);

// The level node a clip belongs to (itself for a level), or null when the
// node is not below the display list's root.
DisplayNode* levelNodeOf(CorePlayer* player, DisplayNode* node);

// The root a clip's "_root" and "/" name: the walk up from the clip ends
// below the display list's root, or early at a clip with the root lock
// when it or its parent belongs to a movie of SWF 7 or later.
DisplayNode* lockedRootOf(CorePlayer* player, DisplayNode* node);

// The clip's target path with '/' or '.' as separator: "/" and "_root" for
// level 0 itself, '?' for a clip without an instance name.
std::string targetPathOf(CorePlayer* player, DisplayNode* node, char separator);

// The root clip of the running content: the root movie of the context
// (the player's current one without it) while it is on the display list,
// else level 0's root.
DisplayNode* currentRootNode(CorePlayer* player, SecurityContext* context);

// The legacy object of the clip a node is (made on first use), or null for
// a node that no timeline of its own drives.
Raz1Object* clipObjectOfNode(DisplayNode* node);
// A clip reference to the clip a node is (its legacy object, made on first
// use); undefined for a node that no timeline of its own drives.
Raz1Value clipValueOfNode(DisplayNode* node);
// After a clip is renamed, before its fields are bound anew: the clip
// references made to it and to the clips below it name their clips by the
// new paths.
void clearNameBindings(CorePlayer* player, DisplayNode* node);

// The legacy object of the clip a target path names from start (without
// one, from the running content's root clip), made on first use; null for
// an empty path or one that names no clip.
Raz1Object* findTargetClip(CorePlayer* player, DisplayNode* start, const char* path);

// The clip a path names, resolved from a base clip (level 0 without one):
// levels, "/" (the level's top), "_root", "_parent" and "..", and children
// by instance name (the running movie's case rule). Null when nothing is
// found.
DisplayNode* findTarget(CorePlayer* player, DisplayNode* base, const char* path);
// The object a path names from a start object: as findTarget from a
// clip's object, and besides through members that hold objects (a.b where
// b is a variable of a) and "_global" (SWF 6 and later). The object must
// be one the running content may reach; null otherwise.
Raz1Object* resolveTargetPath(CorePlayer* player, Raz1Object* start, const char* path);

// The clip and frame index a frame reference names, from clip (level 0
// without one): a text that reads as a number is a frame of clip itself;
// otherwise the part before the variable separator (the last ':' or '.',
// VariablePaths.h) is a path to the clip, the part after it the frame. A
// frame part of decimal digits n is index n - 1, any other a label of the
// clip's timeline (the running movie's case rule). Null for no clip, one
// the running content may not reach, or a frame that is not there.
DisplayNode* resolveFrameReference(CorePlayer* player, const char* text, DisplayNode* clip, int32_t* frame);

// The URL request flag that sends a request to a browser window; a request
// without it goes into the player.
constexpr uint32_t kRequestToWindow = 0x40;

// The target a URL request should use, or none (the target is dropped).
// Without request flags the target comes back unchanged; a level target
// (or one that resolves to a clip) is rewritten as that clip's level path
// and loses kRequestToWindow.
std::optional<std::string> resolveUrlTarget(CorePlayer* player, const std::optional<std::string>& target,
                                            DisplayNode* base, uint32_t* requestFlags);

}  // namespace tuvo
