// The legacy MovieClipLoader (native class 112, object kind 22): the
// constructor (the object its own first listener), loading a movie into a
// level or a clip (100), the progress of a target (101) and unloading a
// target (102).
//
// A load goes through the player's request queue, as the other legacy
// loads do: the frame's request pass refuses what the requester's sandbox
// forbids ("onLoadError" with "IllegalRequest" and 0, the target left as
// it was) and starts the rest. A load into level n (above 0: the root
// movie stays) is a movie of its own, placed at depth n of the display
// list once its first frame is there, in place of what stood there; a load
// into a clip (a clip reference, or a path that names no level) replaces
// the clip, when the request is served, by the new movie's empty root
// (LegacyMovieLoad.h). The loader's listeners
// hear "onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit"
// (the first frame shown) and "onLoadError". Unloading goes through the
// player's request queue: the frame's request pass empties the clip, or
// removes the level.
#include <string>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerUrlRequest.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/Placement.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/ClipByteCounts.h"
#include "player/movie/ClipDuplication.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/PlayerLevels.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/net/url/LegacyMovieLoad.h"
#include "player/net/url/LegacyRequestServer.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

enum ClipLoaderMethod : uintptr_t { kConstruct = 0, kLoadClip = 100, kGetProgress = 101, kUnloadClip = 102 };

constexpr uint32_t kLoaderMemberAttributes = 3;

DisplayNode* callingNode(Raz1NativeCall& call) {
    auto* calling = static_cast<const Timeline*>(call.callingClip);
    return calling ? static_cast<DisplayNode*>(calling->node) : nullptr;
}

// The level a target names: a number, or a "_level" path; -1 otherwise.
int32_t levelOfTarget(CorePlayer* player, Raz1Value target) {
    if (target.isNumber()) {
        int32_t n = player->raz1()->toInteger(target);
        return n >= 0 ? n : -1;
    }
    if (!target.isString())
        return -1;
    OwnedCString text(player->raz1()->toCString(target));
    return parseLevelName(player, text.get(), LevelNameRule::Strict);
}

// The clip a target names: a clip reference, a target path from the
// calling clip, or a level number; null when nothing is there.
DisplayNode* targetNode(Raz1NativeCall& call, Raz1Value target) {
    CorePlayer* player = call.player;
    if (target.isClip()) {
        Raz1Object* o = target.clipRef() ? target.clipRef()->resolve(TargetAccess::Check) : nullptr;
        return o ? o->displayObject() : nullptr;
    }
    if (target.isNumber())
        return legacyLevelNode(player, player->raz1()->toInteger(target));
    if (target.isString()) {
        OwnedCString path(player->raz1()->toCString(target));
        return legacyTargetNode(player, callingNode(call), path.get());
    }
    return nullptr;
}

void construct(Raz1NativeCall& call, Raz1Object* self) {
    CorePlayer* player = call.player;
    if (!call.isConstruct || !self->isPlainObject())
        return;
    self->setKind(kRaz1KindClipLoader);
    Raz1Object* listeners = player->raz1()->newArray();
    if (!listeners)
        return;
    listeners->push(Raz1Value::fromObject(self), 0);
    self->setMemberByName("_listeners", Raz1Value::fromObject(listeners), kLoaderMemberAttributes);
    SecurityContext* context =
        self->securityContext() ? self->securityContext() : player->contentContexts().currentContext();
    if (context && context->swfVersion() >= 9)
        self->setMemberByName("checkPolicyFile", Raz1Value::fromBool(false), kLoaderMemberAttributes);
}

// A load into a level or a clip: a player request for the target's path,
// which the frame's request pass checks against the requester's sandbox
// before the target changes (a refusal gives the listeners "onLoadError"
// with "IllegalRequest").
Raz1Value loadClip(Raz1NativeCall& call, Raz1Object* self) {
    CorePlayer* player = call.player;
    Raz1Value refused = Raz1Value::fromBool(false);
    if (call.argc < 2 || !call.args[0].isString())
        return refused;
    OwnedCString url(player->raz1()->toCString(call.args[0]));
    if (skipPrefixNoCase(url.get(), "asfunction:"))
        return refused;
    // The target: a level (a movie in level 0 replaces the root movie and
    // everything the player shows), or a clip whose place the movie takes.
    // Only content that may reach the root content loads into a level.
    std::string path;
    Raz1Value target = call.args[1];
    int32_t level = levelOfTarget(player, target);
    if (level >= 0) {
        if (level > kMaxScriptLevel)
            return refused;
        path = "_level" + std::to_string(level);
    } else if (target.isClip() || target.isString()) {
        DisplayNode* clip = targetNode(call, target);
        if (!clip)
            return refused;
        path = targetPathOf(player, clip, '/');
        level = parseLevelName(player, path.c_str(), LevelNameRule::Strict);
    }
    if (path.empty() || (level >= 0 && !SecurityContext::mayReplaceLevel(player->contentContexts().currentContext())))
        return refused;
    // With "checkPolicyFile" the server's policy file must first allow the
    // content to read the movie.
    Raz1Value check;
    bool checkPolicyFile = player->raz1()->getMemberByName(self, "checkPolicyFile", &check, 0, nullptr) &&
                           check.isBoolean() && check.booleanValue();
    auto* request = new PlayerUrlRequest(player->collector(), url.get(), path.c_str(), kUrlRequestLoadMovie,
                                         player->contentContexts().currentContext());
    request->requesterSwfVersion = player->runningSwfVersion();
    request->setLoader(self);
    request->checkPolicyFile = checkPolicyFile;
    installLegacyRequestServer(player);
    return Raz1Value::fromBool(player->security().admitUrlRequest(request));
}

void getProgress(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    if (call.argc < 1)
        return;
    Raz1Value target = call.args[0];
    if (!target.isClip() && !target.isString() && !target.isNumber())
        return;
    Raz1Object* o = player->raz1()->newObject();
    if (!o)
        return;
    ClipByteCounts counts;
    if (clipByteCounts(targetNode(call, target), &counts)) {
        o->setMemberNumber("bytesLoaded", double(counts.loaded));
        o->setMemberNumber("bytesTotal", double(counts.total));
    }
    call.result = Raz1Value::fromObject(o);
}

// Unloading: a player request with no URL for the target's path.
Raz1Value unloadClip(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Value refused = Raz1Value::fromBool(false);
    if (call.argc < 1)
        return refused;
    Raz1Value target = call.args[0];
    std::string path;
    if (target.isClip()) {
        DisplayNode* node = targetNode(call, target);
        if (!node)
            return refused;
        path = targetPathOf(player, node, '/');
    } else if (target.isNumber()) {
        path = "_level" + std::to_string(player->raz1()->toInteger(target));
    } else if (target.isString()) {
        OwnedCString text(player->raz1()->toCString(target));
        uint32_t flags = kUrlRequestLoadMovie;
        std::optional<std::string> resolved = resolveUrlTarget(player, std::string(text.get()), callingNode(call), &flags);
        if (!resolved || resolved->empty())
            return refused;
        path = *resolved;
    } else {
        return refused;
    }
    auto* request = new PlayerUrlRequest(player->collector(), "", path.c_str(), kUrlRequestLoadMovie,
                                         player->contentContexts().currentContext());
    request->requesterSwfVersion = player->runningSwfVersion();
    installLegacyRequestServer(player);
    player->security().admitUrlRequest(request);
    return Raz1Value::fromBool(true);
}

}  // namespace

bool serveLegacyUnloadRequest(CorePlayer* player, PlayerUrlRequest* r) {
    if (r->flags != kUrlRequestLoadMovie || !r->url.isEmpty() || !r->hasWindowName())
        return false;
    DisplayNode* node = legacyTargetNode(player, nullptr, r->windowName.c_str());
    delete r;
    if (!node)
        return true;
    DisplayList* list = player->displayList();
    auto* top = list ? static_cast<DisplayNode*>(list->root) : nullptr;
    if (node->parent == top) {
        // A level goes; level 0 resets the player.
        unloadLevel(player, node->depth);
        return true;
    }
    Timeline* parent = node->parent ? static_cast<Timeline*>(node->parent->timeline) : nullptr;
    if (parent && parent->node == node->parent)
        replaceClipWithEmpty(player, parent, node, ReplaceMode::MakeEmpty, PassTarget::Yes);
    return true;
}

namespace Raz1ClipLoaderNatives {

void dispatch(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Object* self = player->raz1()->toObject(call.thisValue);
    if (!self)
        return;
    if (call.methodNumber == kConstruct) {
        construct(call, self);
        return;
    }
    if (self->kind() != kRaz1KindClipLoader)
        return;
    switch (call.methodNumber) {
    case kLoadClip: call.result = loadClip(call, self); return;
    case kGetProgress: getProgress(call); return;
    case kUnloadClip: call.result = unloadClip(call); return;
    default: return;
    }
}

}  // namespace Raz1ClipLoaderNatives

}  // namespace tuvo
