/*
 * Turns variable references into canonical text and uses that text to reach bound text fields.
 * variablePath first looks for the clip a reference names and writes that clip's own path; when
 * this fails, canonicalVariablePath works from the text alone. Both the lookup in findTextVariable
 * and the notice sent by tellBoundFields pass the path through boundVariableKey, so that spellings
 * which differ only in case meet where names ignore case.
 */
#include "player/movie/VariablePaths.h"

#include <cstring>
#include <strings.h>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/base/FloorHook.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/BoundVariableTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/ClipTargetPaths.h"

namespace tuvo {

namespace {

// Stands for "_global" where a level number is expected; canonicalVariablePath and tellBoundFields
// must use the same one for their texts to match.
constexpr int32_t kGlobalLevel = 15999;
constexpr size_t kMaxComponent = 127;
constexpr size_t kMaxComponents = 256;

bool namesEqual(CorePlayer* player, const std::string& a, const char* b) {
    return player->raz1()->usesModernRules() ? a == b : strcasecmp(a.c_str(), b) == 0;
}

// Whether text ends in suffix (the running movie's case rule); the suffix's
// position, or null.
const char* endsWith(CorePlayer* player, const char* text, const char* suffix) {
    size_t n = std::strlen(text), m = std::strlen(suffix);
    // Keeps the tail from starting before the text when the suffix is the longer one.
    if (n < m)
        return nullptr;
    const char* tail = text + n - m;
    bool same = player->raz1()->usesModernRules() ? std::strcmp(tail, suffix) == 0 : strcasecmp(tail, suffix) == 0;
    return same ? tail : nullptr;
}

// Content of SWF 4 style: a frame in slash syntax.
bool slashStyle(CorePlayer* player) { return player->raz1()->slashSyntax; }

// The start of a canonical path: the level of the clip and the names of the
// clip and its ancestors below the level's root, outermost first; the list
// stays empty when one of them has no name.
void startingPoint(CorePlayer* player, DisplayNode* clip, int32_t* level, std::vector<std::string>* names) {
    *level = 0;
    names->clear();
    DisplayNode* levelNode = clip ? levelNodeOf(player, clip) : nullptr;
    if (!levelNode)
        return;
    *level = levelNode->depth;
    std::vector<std::string> upward;
    for (DisplayNode* n = clip; n && n != levelNode; n = n->parent) {
        // The level set above stays valid here; only the names are given up, so the path then
        // starts at the level's root.
        if (n->name.empty())
            return;
        upward.push_back(n->name);
    }
    if (upward.size() > kMaxComponents)
        upward.resize(kMaxComponents);  // the nearest the clip
    // The walk went from the clip upward, so the names are reversed to put the outermost first.
    names->assign(upward.rbegin(), upward.rend());
}

}  // namespace

const char* lastIndexOfEither(char a, char b, const char* text) {
    const char* found = nullptr;
    for (const char* p = text; p && *p; ++p)
        if (*p == a || *p == b)
            found = p;
    return found;
}

const char* variableSeparatorC(CorePlayer* player, const char* name) {
    if (!name)
        return nullptr;
    if (slashStyle(player)) {
        if (const char* s = endsWith(player, name, ".scroll"))
            return s;
        if (const char* s = endsWith(player, name, ".maxscroll"))
            return s;
        return std::strrchr(name, ':');
    }
    return lastIndexOfEither('.', ':', name);
}

// Applies the components one by one to the clip's chain of names. From a clip x directly under
// level 0, "a.b:v" adds a, b and v to the list x, and the text becomes "_level0/x/a/b:v". The
// variable's name is simply the last entry.
std::string canonicalVariablePath(CorePlayer* player, DisplayNode* clip, const char* path) {
    int32_t level;
    std::vector<std::string> list;
    startingPoint(player, clip, &level, &list);
    const char* p = path ? path : "";
    // A leading slash drops the clip's names but keeps its level: "/a:v" from a clip on level 2
    // gives "_level2/a:v".
    bool absolute = *p == '/';
    if (absolute) {
        list.clear();
        ++p;
    }
    bool swf4 = slashStyle(player);
    // A dot separates only in relative paths outside slash syntax, and the first slash met turns
    // that off for the rest of the path.
    bool dots = !swf4 && !absolute;
    bool first = true;
    while (*p) {
        std::string component;
        if (*p == ':' && p[1] != '/')
            ++p;
        // A component stops at 127 characters even without a separator; what follows is read as
        // the next component.
        while (*p && component.size() < kMaxComponent) {
            char c = *p;
            if (c == '/') {
                dots = false;
                ++p;
                break;
            }
            if (c == ':') {
                if (p[1] == '/') {
                    // The colon stays as the component's last character; the
                    // slash ends it.
                    component += c;
                    p += 2;
                    dots = false;
                } else {
                    ++p;
                }
                break;
            }
            if (c == '.' && dots) {
                // A single dot ends the component, while two in a row are kept as text. From a
                // clip y inside x, "..:v" yields the component "..", which removes y, then v:
                // "_level0/x:v".
                if (p[1] != '.') {
                    ++p;
                    break;
                }
                dots = false;  // ".." is a component, and dots separate no more
            }
            component += c;
            ++p;
        }
        // Doubled or trailing separators give empty components, which are skipped and do not count
        // as the first one.
        if (component.empty())
            continue;
        bool isFirst = first;
        first = false;
        // A level name counts only at the start of a relative path; later, or after a leading
        // slash, it is taken as an ordinary name.
        int32_t named = isFirst && !absolute ? parseLevelName(player, component.c_str(), LevelNameRule::Lenient) : -1;
        if (named >= 0) {
            level = named;
            list.clear();
        } else if (!swf4 && namesEqual(player, component, "_root")) {
            // Only the names go; the level stays the one reached so far.
            list.clear();
        } else if (player->runningSwfVersion() >= 6 && namesEqual(player, component, "_global")) {
            level = kGlobalLevel;
            list.clear();
        } else if (component == ".." || (!swf4 && namesEqual(player, component, "_parent"))) {
            // Going up from the level's root has no effect.
            if (!list.empty())
                list.pop_back();
        } else if (list.size() < kMaxComponents) {
            list.push_back(component);
        }
    }
    std::string out;
    appendLevelName(out, level);
    for (size_t i = 0; i < list.size(); ++i) {
        // The last entry follows a colon, the earlier ones a slash. With an empty list the result
        // is the level name alone.
        out += i + 1 == list.size() ? ':' : '/';
        out += list[i];
    }
    return out;
}

std::string clipVariablePath(CorePlayer* player, DisplayNode* clip, const char* name) {
    // A clip path "/a/b" with the name v becomes "_level0/a/b:v"; a path that does not begin with
    // a slash is kept as it is.
    std::string out = targetPathOf(player, clip, '/');
    // Level 0's own path "/" is the level itself.
    if (out == "/")
        out = "_level0";
    else if (!out.empty() && out[0] == '/')
        out.insert(0, "_level0");
    out += ':';
    out += name;
    return out;
}

std::string variablePath(CorePlayer* player, DisplayNode* clip, const char* path) {
    if (!path)
        return std::string();
    const char* cut = variableSeparatorC(player, path);
    DisplayNode* target = clip;
    const char* name = path;
    if (cut) {
        std::string targetPath(path, size_t(cut - path));
        target = findTarget(player, clip, targetPath.c_str());
        name = cut + 1;
        // The ".scroll" of slash syntax keeps its dot out of the name.
        if (*cut == '.' && *name == '.')
            ++name;
    } else if (!target) {
        // A bare name without a clip belongs to the clip found at "/".
        target = findTarget(player, nullptr, "/");
    }
    // An unknown clip or an empty name falls through to the version built from text, which needs
    // no existing clip.
    if (target && *name)
        return clipVariablePath(player, target, name);
    return canonicalVariablePath(player, clip, path);
}

std::string variablePathOfValue(CorePlayer* player, DisplayNode* clip, Raz1Value name) {
    if (!name.isString())
        return std::string();
    OwnedCString text(player->raz1()->toCString(name));
    return variablePath(player, clip, text.get());
}

std::string boundVariableKey(CorePlayer* player, std::string path) {
    if (!player->raz1()->usesModernRules())
        for (char& c : path)
            if (c >= 'A' && c <= 'Z')
                c = char(c + ('a' - 'A'));
    return path;
}

DisplayNode* findTextVariable(CorePlayer* player, const char* path) {
    Raz1PlayerState* state = player->existingRaz1();
    if (!state || !path)
        return nullptr;
    // The temporary key lives until the end of this statement, long enough for the search.
    BoundTextField* field = state->boundVariables.find(boundVariableKey(player, path).c_str());
    return field ? field->fieldNode() : nullptr;
}

// A null value means that the variable was deleted. The cheap tests come first, so a write makes
// no text while no field is bound. Holders other than a clip's object or the current global object
// have no canonical path and are ignored.
void tellBoundFields(CorePlayer* player, Raz1Object* holder, Raz1Value name, const Raz1Value* value) {
    Raz1PlayerState* state = player->existingRaz1();
    if (!state || state->boundVariables.empty() || !holder || state->buildingGlobal)
        return;
    DisplayNode* node = holder->displayObject();
    OwnedCString text(player->raz1()->toCString(name));
    std::string path;
    if (node) {
        path = clipVariablePath(player, node, text.get());
    } else if (holder == player->raz1()->currentGlobalObject()) {
        appendLevelName(path, kGlobalLevel);
        path += ':';
        path += text.get();
    } else {
        return;
    }
    path = boundVariableKey(player, std::move(path));
    // The chain is copied first: a field that hears of the change may
    // leave it.
    std::vector<BoundTextField*> fields;
    for (BoundTextField* f = state->boundVariables.find(path.c_str()); f; f = f->nextBound)
        fields.push_back(f);
    for (BoundTextField* f : fields) {
        if (value)
            f->variableStored(*value);
        else
            f->variableDeleted();
    }
}

namespace {

const FloorHookProvider provideBoundVariables(boundVariableChanged, &tellBoundFields);

}  // namespace

}  // namespace tuvo
