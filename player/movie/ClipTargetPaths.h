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

namespace tuvo {

class CorePlayer;
class DisplayNode;
class Raz1Object;

// "_global" for level 15999, else "_level" and the number.
void appendLevelName(std::string& out, int32_t level);

// How strictly a level name is read: leniently the number stops at the
// first character that is not a digit (no digits give 0); strictly only
// digits and at most one '.' may follow, then at most one '/' ending the
// text.
enum class LevelNameRule : uint8_t { Lenient, Strict };
// The level of "_level"N or "_zarvel"N (the prefix matched exactly when the
// running movie's names are case-sensitive, else without ASCII case), or -1.
int32_t parseLegacyLevelName(CorePlayer* player, const char* text, LevelNameRule rule);

// The level node a clip belongs to (itself for a level), or null when the
// node is not below the display list's root.
DisplayNode* levelNodeOf(CorePlayer* player, DisplayNode* node);

// The clip's target path with '/' or '.' as separator: "/" and "_root" for
// level 0 itself, '?' for a clip without an instance name.
std::string targetPathOf(CorePlayer* player, DisplayNode* node, char separator);

// The legacy object of the clip a node is (made on first use), or null for
// a node that no timeline of its own drives.
Raz1Object* clipObjectOfNode(DisplayNode* node);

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
