// The names a legacy clip's object answers besides its members: the clip's
// parent, root and global object, the levels, its children and its
// numbered properties.
#include <cstring>
#include <string>
#include <strings.h>

#include "player/base/CStringHelpers.h"
#include "player/base/FloorHook.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/ClipPropertyHooks.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/PlayerLevels.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

namespace {

enum MemberAnswer : int32_t { kEndsWithNothing = 0, kAnswered = 1, kNotAClipMember = 2 };

Raz1Value clipValue(Raz1Object* clip) { return Raz1Value::fromClip(clip->targetRef()); }

// The clip's parent, unless the clip is the root of its level.
int32_t parentMember(CorePlayer* player, DisplayNode* node, Raz1Value* result) {
    DisplayNode* level = levelNodeOf(player, node);
    Raz1Object* parent = node != level && node->parent ? clipObjectOfNode(node->parent) : nullptr;
    if (!parent || !player->raz1()->raz1CanAccess(parent))
        return kEndsWithNothing;
    *result = clipValue(parent);
    return kAnswered;
}

// The root of the clip's level, or the clip above it that locks its root.
int32_t rootMember(CorePlayer* player, DisplayNode* node, Raz1Value* result) {
    Raz1Object* root = clipObjectOfNode(lockedRootOf(player, node));
    if (!root)
        return kEndsWithNothing;
    *result = clipValue(root);
    return kAnswered;
}

// A level name ("_level2") answers that level's root; a level that is
// not there ends the read.
int32_t levelMember(CorePlayer* player, const char* name, Raz1Value* result) {
    int32_t level = parseLevelName(player, name, LevelNameRule::Lenient);
    if (level < 0)
        return kNotAClipMember;
    if (level > kMaxScriptLevel && !player->isPrivilegedContent(player->contentContexts().currentContext()))
        return kEndsWithNothing;
    DisplayList* list = player->displayList();
    DisplayNode* top = list ? static_cast<DisplayNode*>(list->root) : nullptr;
    for (DisplayNode* c = top ? static_cast<DisplayNode*>(top->firstChild) : nullptr; c; c = c->nextSibling)
        if (c->depth == level) {
            Raz1Object* root = clipObjectOfNode(c);
            if (!root)
                return kEndsWithNothing;
            *result = clipValue(root);
            return kAnswered;
        }
    return kEndsWithNothing;
}

bool namesEqual(CorePlayer* player, const std::string& a, const char* b) {
    return player->raz1()->usesModernRules() ? a == b : strcasecmp(a.c_str(), b) == 0;
}

}  // namespace

int32_t answerClipMember(CorePlayer* player, Raz1Object* clip, Raz1Value name, Raz1Value* result) {
    DisplayNode* node = clip ? clip->displayObject() : nullptr;
    if (!node || !name.isString())
        return kNotAClipMember;
    OwnedCString text(player->raz1()->toCString(name));
    std::string n = text.get();
    if (!n.empty() && n[0] == '_') {
        int32_t frame = player->raz1()->frameVersion;
        if (namesEqual(player, n, "_global") && (frame == 0 || frame >= 6)) {
            Raz1Object* global = player->raz1()->currentGlobalObject();
            if (!global)
                return kEndsWithNothing;
            *result = Raz1Value::fromObject(global);
            return kAnswered;
        }
        if (namesEqual(player, n, "_parent"))
            return parentMember(player, node, result);
        if (namesEqual(player, n, "_root"))
            return rootMember(player, node, result);
        int32_t level = levelMember(player, n.c_str(), result);
        if (level != kNotAClipMember)
            return level;
    }
    // A child by its instance name (the name is one segment, read as a
    // path of nothing but that name).
    DisplayNode* child = n.find_first_of("/.:") == std::string::npos ? findTarget(player, node, n.c_str()) : nullptr;
    if (child && child->parent == node) {
        if (Raz1Object* own = clipObjectOfNode(child)) {
            *result = clipValue(own);
            return kAnswered;
        }
        if (RefCountedObject* object = child->legacyObject.get()) {
            *result = Raz1Value::fromObject(static_cast<Raz1Object*>(object));
            return kAnswered;
        }
        return kEndsWithNothing;
    }
    int32_t index = clipPropertyIndexOf(name);
    if (index >= 0 && readClipProperty(player, clip, index, result))
        return kAnswered;
    return kNotAClipMember;
}

namespace {

const FloorHookProvider provideClipMember(clipMember, &answerClipMember);

}  // namespace

}  // namespace tuvo
