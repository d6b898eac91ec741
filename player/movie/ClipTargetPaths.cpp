/*
 * Turns target path text into display nodes or script objects and turns nodes back into path text.
 * Lookups by path go through walkPath, which steps from a base clip one segment at a time; its
 * callers differ in the base they start from and in whether members of objects may be followed.
 * The reverse direction climbs parent links in targetPathOf. Both rest on the same tree: the
 * display list's root node has the level roots as children, and a level's number is its root's
 * depth. Name comparisons follow the rules the legacy player state currently has set, so the same
 * path can match differently from one call to the next.
 */
#include "player/movie/ClipTargetPaths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "player/base/LegacyNumberFormat.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/VariablePaths.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/security/SecurityContext.h"

namespace tuvo {

namespace {

// A level root at this depth is written as "_global"; parseLevelName does not read that name back
// as a level.
constexpr int32_t kGlobalLevel = 15999;
constexpr int kMaxPathNodes = 256;
constexpr size_t kMaxSegment = 127;

// This node is the parent of the level roots and no level itself, so climbs have to stop below it.
// Null without a player or a display list.
DisplayNode* listRoot(CorePlayer* player) {
    DisplayList* list = player ? player->displayList() : nullptr;
    return list ? static_cast<DisplayNode*>(list->root) : nullptr;
}

DisplayNode* levelNode(CorePlayer* player, int32_t level) {
    DisplayNode* top = listRoot(player);
    for (DisplayNode* c = top ? static_cast<DisplayNode*>(top->firstChild) : nullptr; c; c = c->nextSibling)
        if (c->depth == level)
            return c;
    return nullptr;
}

// The size test is needed because the comparison covers only the length of `a`: without it "ab"
// would equal "abc".
bool namesEqual(CorePlayer* player, const std::string& a, const std::string& b) {
    if (player->raz1()->usesModernRules())
        return a == b;
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Only these kinds can be named in a path; a child of another kind is passed over even if its name
// matches.
bool isPathClip(const DisplayNode* node) {
    if (!node->def)
        return false;
    switch (node->def->kind) {
    case kCharButton:
    case kCharSprite:
    case kCharEditText:
    case kCharEmptyClip:
        return true;
    default:
        return false;
    }
}

// With duplicate names the first match in sibling order wins. Unnamed children never match.
DisplayNode* childNamed(CorePlayer* player, DisplayNode* node, const std::string& name) {
    for (DisplayNode* c = static_cast<DisplayNode*>(node->firstChild); c; c = c->nextSibling)
        if (isPathClip(c) && !c->name.empty() && namesEqual(player, c->name, name))
            return c;
    return nullptr;
}

bool prefixMatches(const char* text, const char* prefix, bool caseSensitive) {
    size_t n = std::strlen(prefix);
    return caseSensitive ? std::strncmp(text, prefix, n) == 0 : strncasecmp(text, prefix, n) == 0;
}

}  // namespace

void appendLevelName(std::string& out, int32_t level) {
    if (level == kGlobalLevel)
        out += "_global";
    else
        out += "_level" + std::to_string(level);
}

// Returns the level number, or a negative value that callers take as "no level": -1 for other
// text, or the number itself for "_level-3". Lenient ignores what follows the digits, so
// "_level2/a" gives 2, and reads missing digits as 0.
int32_t parseLevelName(CorePlayer* player, const char* text, LevelNameRule rule) {
    if (!text)
        return -1;
    bool caseSensitive = player->raz1()->usesModernRules();
    const char* p;
    if (prefixMatches(text, "_zarvel", caseSensitive))
        p = text + 7;
    else if (prefixMatches(text, "_level", caseSensitive))
        p = text + 6;
    else
        return -1;
    bool negative = *p == '-';
    if (negative)
        ++p;
    int64_t value = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') {
        // Growth stops once the value reaches INT32_MAX, so a long run of digits cannot overflow
        // the 64-bit value; the clamp below then brings it into range.
        if (value < INT32_MAX)
            value = value * 10 + (*p - '0');
        ++p;
    }
    // Strict takes "_level2", "_level2.5" and "_level2/" as level 2 but refuses "_level2/a" and
    // "_level2x".
    if (rule == LevelNameRule::Strict) {
        // Digits with at most one point, then at most one final '/'.
        const char* q = digits;
        bool point = false;
        for (; *q && *q != '/'; ++q) {
            if (*q == '.' && !point)
                point = true;
            else if (*q < '0' || *q > '9')
                return -1;
        }
        if (*q == '/' && q[1] != 0)
            return -1;
    }
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(negative ? -value : value);
}

// Climbs to the nearest node, `node` included, whose root lock counts: the lock is honoured only
// if the node or its parent has SWF version 7 or later. Without one the result is the level's
// root, or the topmost ancestor of a detached tree. Null only for a null node.
DisplayNode* lockedRootOf(CorePlayer* player, DisplayNode* node) {
    DisplayNode* top = listRoot(player);
    while (node) {
        DisplayNode* parent = node->parent;
        if ((node->flags & DisplayNode::kRootLock) &&
            (getSwfVersion(node) >= 7 || (parent && getSwfVersion(parent) >= 7)))
            return node;
        if (!parent || parent == top)
            return node;
        node = parent;
    }
    return nullptr;
}

// Unlike lockedRootOf this ignores root locks, and a detached node gives null, as do the list's
// root itself and a node 4096 or more steps below its level.
DisplayNode* levelNodeOf(CorePlayer* player, DisplayNode* node) {
    DisplayNode* top = listRoot(player);
    for (int steps = 0; node && steps < 4096; ++steps, node = node->parent) {
        if (node->parent == top)
            return top ? node : nullptr;
    }
    return nullptr;
}

// For clip b inside a on level 0, '.' gives "_level0.a.b" and '/' gives "/a/b"; on level 2, '/'
// gives "_level2/a/b". The result is never empty: a node that adds no segment and no level name
// gives "/" or "_root".
std::string targetPathOf(CorePlayer* player, DisplayNode* node, char separator) {
    DisplayNode* top = listRoot(player);
    DisplayNode* currentRoot = levelNode(player, 0);
    std::vector<DisplayNode*> collected;
    DisplayNode* stop = node;
    // Nodes are gathered from the leaf upward, so the loop below writes them in reverse. Beyond
    // kMaxPathNodes the uppermost ancestors are left out.
    while (stop && stop != currentRoot && stop != top && stop->def && stop->def->kind != kCharRootPlaceholder &&
           collected.size() < kMaxPathNodes) {
        collected.push_back(stop);
        stop = stop->parent;
    }
    std::string out;
    // In slash form level 0 has no prefix, because a leading '/' already stands for it.
    if (stop && top && stop->parent == top && (separator == '.' || stop->depth != 0))
        appendLevelName(out, stop->depth);
    // A dotted path that reached no level root, as in a detached tree, starts at "_root" instead.
    if (separator == '.' && out.empty() && !collected.empty())
        out = "_root";
    for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
        out += separator;
        out += (*it)->name.empty() ? "?" : (*it)->name;
    }
    if (out.empty())
        out = separator == '/' ? "/" : "_root";
    return out;
}

namespace {

// Where a path walk stands: at a clip's node (clip mode) or, after a
// member that holds another object or "_global", at that object.
struct PathPosition {
    // At most one of the two is set: a node means clip mode, an object means object mode.
    DisplayNode* node = nullptr;
    Raz1Object* object = nullptr;
};

// Whether a path may go through members of the objects it passes
// (a.b where b is a variable holding an object), or names clips only.
enum class PathMembers : uint8_t { No, Yes };

// The member of the current object named by a segment, as the position it
// leads to; false when there is none or it holds no object.
bool memberStep(CorePlayer* player, PathPosition* at, const std::string& segment) {
    // `at` changes only on success. A member holding a clip's object leads back to clip mode, so
    // the segments after it can name children again.
    Raz1Object* holder = at->object ? at->object : clipObjectOfNode(at->node);
    Raz1Value value;
    if (!holder || !player->raz1()->getMember(holder, player->raz1()->newString(segment.c_str()), &value, 0, nullptr))
        return false;
    Raz1Object* next = player->raz1()->toObjectStrict(value);
    if (!next)
        return false;
    if (DisplayNode* node = next->displayObject()) {
        *at = PathPosition{node, nullptr};
    } else {
        *at = PathPosition{nullptr, next};
    }
    return true;
}

// Walks a path from a base clip (level 0 without one) or, in object mode,
// from an object.
bool walkPath(CorePlayer* player, DisplayNode* base, Raz1Object* startObject, const char* path, PathMembers members,
              PathPosition* out) {
    // An empty path fails, while "/" alone succeeds and gives the locked root. `out` is written
    // only when the whole path resolves.
    if (!path || !*path)
        return false;
    DisplayNode* top = listRoot(player);
    PathPosition at;
    if (startObject)
        at.object = startObject;
    else
        at.node = base ? base : levelNode(player, 0);
    if (!at.node && !at.object)
        return false;
    // The level root that "_parent" and ".." may not climb past; it moves when the path starts
    // with a level name.
    DisplayNode* currentRoot = at.node ? levelNodeOf(player, at.node) : levelNode(player, 0);
    // A frame in slash syntax knows neither dots as separators nor _root,
    // _parent and _global.
    bool slashFrame = player->raz1()->slashSyntax;
    bool dotsSeparate = !slashFrame;
    const char* p = path;
    // A leading '/' starts at the locked root and makes dots part of names for the whole path.
    bool fromTop = *p == '/' && at.node;
    if (fromTop) {
        at.node = lockedRootOf(player, at.node);
        dotsSeparate = false;
        ++p;
    }
    bool first = true;
    while (*p) {
        // One segment: up to '/', a separating '.', or ':'.
        std::string segment;
        while (*p == ':' && p[1] != '/')
            ++p;
        while (*p && segment.size() < kMaxSegment) {
            char c = *p;
            if (c == '/')
                break;
            // The two exceptions keep ".." together as one segment: its first dot is taken because
            // another follows, its second because the segment is "." so far. In "a.b" the dot ends
            // the segment "a".
            if (c == '.' && dotsSeparate && !(segment.empty() && p[1] == '.') && segment != ".")
                break;
            if (c == ':' && p[1] != '/')
                break;
            segment += c;
            ++p;
        }
        // From the first '/' on, dots belong to names: "a/b.c" is the child "b.c" of "a".
        if (*p == '/')
            dotsSeparate = false;
        if (*p == '/' || *p == '.' || *p == ':')
            ++p;
        // Empty segments are skipped, so "a//b" reads like "a/b".
        if (segment.empty())
            continue;
        bool isFirst = first;
        first = false;
        // An object answers only its members.
        if (at.object) {
            // In object mode "_parent", "_root" and level names have no special meaning; they are
            // looked up as members like other names.
            if (members == PathMembers::No || !memberStep(player, &at, segment))
                return false;
            continue;
        }
        // A level name counts only as the first segment and not after a leading '/'. Negative
        // results fall through to the ordinary names.
        int32_t level = isFirst && !fromTop ? parseLevelName(player, segment.c_str(), LevelNameRule::Lenient) : -1;
        if (level >= 0) {
            at.node = levelNode(player, level);
            if (!at.node)
                return false;
            currentRoot = at.node;
        } else if (!slashFrame && namesEqual(player, segment, "_root")) {
            at.node = lockedRootOf(player, at.node);
        } else if (segment == ".." || (!slashFrame && namesEqual(player, segment, "_parent"))) {
            // A member step can land in another level without updating currentRoot, so the parent
            // is also compared with the list's root.
            if (at.node == currentRoot || !at.node->parent || at.node->parent == top || !at.node->parent->timeline)
                return false;
            at.node = at.node->parent;
        } else if (members == PathMembers::Yes && !slashFrame && player->runningSwfVersion() >= 6 &&
                   namesEqual(player, segment, "_global")) {
            at = PathPosition{nullptr, player->raz1()->currentGlobalObject()};
            if (!at.object)
                return false;
        } else if (DisplayNode* child = childNamed(player, at.node, segment)) {
            // Children are tried before members, so a child hides a variable of the same name.
            at.node = child;
        } else if (members == PathMembers::No || !memberStep(player, &at, segment)) {
            return false;
        }
    }
    *out = at;
    return true;
}

}  // namespace

Raz1Object* clipObjectOfNode(DisplayNode* node) {
    // The timeline must name this very node as its own; otherwise its object belongs elsewhere and
    // the answer is null.
    Timeline* t = node ? static_cast<Timeline*>(node->timeline) : nullptr;
    return t && t->node == node ? t->raz1Object() : nullptr;
}

// With PathMembers::No the walk never enters object mode, so a successful walk always has a node.
// A null base starts at level 0.
DisplayNode* findTarget(CorePlayer* player, DisplayNode* base, const char* path) {
    PathPosition at;
    return walkPath(player, base, nullptr, path, PathMembers::No, &at) ? at.node : nullptr;
}

Raz1Object* resolveTargetPath(CorePlayer* player, Raz1Object* start, const char* path) {
    DisplayNode* node = start ? start->displayObject() : nullptr;
    PathPosition at;
    // A start object without a display node is walked in object mode; a null start falls back to
    // level 0. The access check applies to the object the path ends at.
    if (!walkPath(player, node, node ? nullptr : start, path, PathMembers::Yes, &at))
        return nullptr;
    Raz1Object* found = at.object ? at.object : clipObjectOfNode(at.node);
    return found && player->raz1()->raz1CanAccess(found) ? found : nullptr;
}

DisplayNode* resolveFrameReference(CorePlayer* player, const char* text, DisplayNode* clip, int32_t* frame) {
    *frame = -1;
    if (!text)
        return nullptr;
    DisplayNode* target = clip ? clip : levelNode(player, 0);
    const char* framePart = text;
    double number;
    // Only whether the text parses matters, not the value: a text that is a number as a whole is
    // not split into path and frame.
    if (!parseLegacyDecimal(text, &number, NumberText::Strict)) {
        if (const char* cut = variableSeparatorC(player, text)) {
            std::string path(text, size_t(cut - text));
            target = findTarget(player, clip, path.c_str());
            framePart = cut + 1;
        }
    }
    Timeline* t = target ? static_cast<Timeline*>(target->timeline) : nullptr;
    if (!t || t->node != target)
        return nullptr;
    Raz1Object* object = t->raz1Object();
    if (object && !player->raz1()->raz1CanAccess(object))
        return nullptr;
    // Only plain digits make a frame number; anything else, an empty part included, is looked up
    // as a label.
    bool digits = *framePart != 0;
    for (const char* p = framePart; *p; ++p)
        digits = digits && *p >= '0' && *p <= '9';
    int32_t index;
    if (digits) {
        errno = 0;
        long long n = std::strtoll(framePart, nullptr, 10);
        // Frame numbers in text start at 1 and indexes at 0: "12" gives 11, and "0" gives -1 and
        // so fails below. Values too large end at INT32_MAX - 1; the frame count is not checked
        // here.
        index = errno == ERANGE || n > INT32_MAX ? INT32_MAX - 1 : int32_t(n) - 1;
    } else {
        Timeline::LabelCase labelCase =
            player->raz1()->usesModernRules() ? Timeline::LabelCase::Match : Timeline::LabelCase::Ignore;
        index = t->findFrameWithLabel(framePart, 0, labelCase);
    }
    if (index < 0)
        return nullptr;
    *frame = index;
    return target;
}

// Without requestFlags the target passes through unchanged. Otherwise it becomes a level name or
// slash path, and kRequestToWindow is cleared where a level is addressed. An empty target means
// `base` itself.
std::optional<std::string> resolveUrlTarget(CorePlayer* player, const std::optional<std::string>& target,
                                            DisplayNode* base, uint32_t* requestFlags) {
    if (!requestFlags)
        return target;
    if (target) {
        if (!target->empty())
            base = findTarget(player, base, target->c_str());
        // Tested before the null check on `base`, so the name of a level that does not exist yet
        // still passes.
        if (parseLevelName(player, target->c_str(), LevelNameRule::Strict) >= 0) {
            *requestFlags &= ~kRequestToWindow;
            return target;
        }
        if (*target == "/") {
            *requestFlags &= ~kRequestToWindow;
            DisplayNode* level = levelNodeOf(player, base);
            // The locked root of a higher level keeps its path; on level 0 "/" becomes "_level0".
            if (base && level && level->depth > 0)
                return targetPathOf(player, base, '/');
            return std::string("_level0");
        }
        if (!base)
            return std::nullopt;
    } else if (!levelNode(player, 0)) {
        *requestFlags &= ~kRequestToWindow;
        return std::nullopt;
    } else if (!base) {
        return target;
    }
    std::string path = targetPathOf(player, base, '/');
    if (path == "/") {
        *requestFlags &= ~kRequestToWindow;
        return std::string("_level0");
    }
    // Lenient, so a clip inside a level, as in "_level2/a", clears the flag too; a path such as
    // "/a" leaves it as it came.
    if (parseLevelName(player, path.c_str(), LevelNameRule::Lenient) >= 0)
        *requestFlags &= ~kRequestToWindow;
    if (path.empty())
        return target;
    return path;
}

DisplayNode* currentRootNode(CorePlayer* player, SecurityContext* context) {
    if (!context)
        context = player->contentContexts().currentContext();
    SwfMovie* root = context ? context->rootObject() : nullptr;
    DisplayNode* node = root ? static_cast<DisplayNode*>(root->node) : nullptr;
    // A root node without a parent is not on the display list, so level 0 stands in for it.
    return node && node->parent ? node : levelNode(player, 0);
}

Raz1Object* findTargetClip(CorePlayer* player, DisplayNode* start, const char* path) {
    if (!path || !*path)
        return nullptr;
    // Without a start the walk begins at the running content's root, where findTarget alone would
    // begin at level 0.
    DisplayNode* node = findTarget(player, start ? start : currentRootNode(player, nullptr), path);
    if (!node || !node->timeline)
        return nullptr;
    return node->timeline->raz1Object();
}

// Rewrites the stored dotted paths of the node and everything below it. Descendants are included
// because their paths contain this node's name; call it after the name or place has changed, as
// the paths are computed from the current tree.
void clearNameBindings(CorePlayer* player, DisplayNode* node) {
    if (!node)
        return;
    for (DisplayNode* c = static_cast<DisplayNode*>(node->firstChild); c; c = c->nextSibling)
        clearNameBindings(player, c);
    // Only references already made carry a path; the others take the new
    // one when they are made.
    Timeline* t = static_cast<Timeline*>(node->timeline);
    Raz1Object* o = t && t->node == node ? static_cast<Raz1Object*>(t->scriptObject.get()) : nullptr;
    Raz1Extension* e = o && o->hasPrivateExtension() ? o->extension() : nullptr;
    if (e && e->targetRef && e->targetRef->path())
        e->targetRef->setPath(targetPathOf(player, node, '.').c_str());
}

namespace {

std::string clipPathOfNode(CorePlayer* player, DisplayNode* node) { return targetPathOf(player, node, '.'); }

// Looks at the direct parent only, so a child of a detached clip still counts. The node must not
// be null.
bool inDisplayTree(DisplayNode* node) { return node->parent != nullptr; }

Raz1Object* clipAtPath(CorePlayer* player, const char* path) { return findTargetClip(player, nullptr, path); }

// These constants are set up during static initialization and tie each hook to its function above;
// no other code here refers to them by name.
const FloorHookProvider provideClipDotPath(clipDotPath, &clipPathOfNode);
const FloorHookProvider provideClipNodeInTree(clipNodeInTree, &inDisplayTree);
const FloorHookProvider provideClipAtTargetPath(clipAtTargetPath, &clipAtPath);

}  // namespace

}  // namespace tuvo
