// The legacy MovieClipLoader (native class 112, object kind 22): the
// constructor (the object its own first listener), loading a movie into a
// level (100), the progress of a target (101) and unloading a target (102).
// Loads into a clip (a clip reference or a path that names no level) are
// refused.
//
// A load into level n (above 0: the root movie stays) is a movie of its
// own, placed at depth n of the display list once its first frame is
// there, in place of what stood there; the loader's listeners hear
// "onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit" (the
// first frame shown) and "onLoadError". Unloading goes through the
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
#include "player/movie/ClipByteCounts.h"
#include "player/movie/ClipDuplication.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/PlayerLevels.h"
#include "player/movie/SwfMovie.h"
#include "player/movie/Timeline.h"
#include "player/net/url/LegacyRequestServer.h"
#include "player/net/url/URLLoaderCore.h"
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
        int32_t n = player->toInteger(target);
        return n >= 0 ? n : -1;
    }
    if (!target.isString())
        return -1;
    OwnedCString text(player->toCString(target));
    return parseLevelName(player, text.get(), LevelNameRule::Strict);
}

// The root node of level n, or null.
DisplayNode* levelAt(CorePlayer* player, int32_t level) {
    DisplayList* list = player->displayList();
    auto* top = list ? static_cast<DisplayNode*>(list->root) : nullptr;
    for (DisplayNode* c = top ? static_cast<DisplayNode*>(top->firstChild) : nullptr; c; c = c->nextSibling)
        if (c->depth == level)
            return c;
    return nullptr;
}

// The clip a path names: a level ("_level"n) directly, anything else from
// the base clip.
DisplayNode* nodeOfPath(CorePlayer* player, DisplayNode* base, const char* path) {
    int32_t level = parseLevelName(player, path, LevelNameRule::Strict);
    return level >= 0 ? levelAt(player, level) : resolveClipPath(player, base, path);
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
        return levelAt(player, player->toInteger(target));
    if (target.isString()) {
        OwnedCString path(player->toCString(target));
        return nodeOfPath(player, callingNode(call), path.get());
    }
    return nullptr;
}

// Calls the event on every listener of the loader (its "_listeners"
// array, the loader itself first until script changes it).
void broadcast(CorePlayer* player, Raz1Object* loader, const char* event, int32_t argc, Raz1Value* argv) {
    Raz1Value list;
    if (!player->getMemberByName(loader, "_listeners", &list, 0, nullptr) || !list.isObject())
        return;
    Raz1Object* listeners = list.object();
    listeners->incrementRef();
    Raz1Value name = player->newString(event);
    int32_t count = listeners->getLength();
    for (int32_t i = 0; i < count; ++i) {
        Raz1Value listener;
        if (!listeners->getElement(i, &listener) || !listener.isObject())
            continue;
        Raz1Value ignored;
        for (int32_t k = 0; k < argc; ++k)
            player->pushValue(argv[k]);
        if (player->callMethodByName(listener.object(), name, argc, argv, &ignored))
            player->processActionQueues(0);
        for (int32_t k = 0; k < argc; ++k)
            player->popValue();
    }
    listeners->decrementRef();
}

// A movie loading into a level for a MovieClipLoader: the base loader fills
// the movie; this one places it once its first frame is there and tells the
// loader's listeners.
class LevelMovieLoader final : public URLLoaderCore, public MovieLoadListener {
public:
    LevelMovieLoader(CorePlayer* player, Raz1Object* clipLoader, int32_t level)
        : URLLoaderCore(player), clipLoader_(clipLoader), level_(level) {
        clipLoader_->incrementRef();
        // The level's movie in the player's list, in place of what was there.
        SwfMovie* movie = levelMovie(player, level, LevelContent::Replace, LevelLimit::ScriptLevels);
        if (movie)
            movie->setListener(this);
        setTargetMovie(movie);
    }
    ~LevelMovieLoader() override {
        if (targetMovie_)
            targetMovie_->setListener(nullptr);
        clipLoader_->decrementRef();
    }

    void onOpen(int64_t expectedLength) override {
        bool first = !opened_;
        opened_ = true;
        URLLoaderCore::onOpen(expectedLength);
        if (first && !released() && stream_->isSuccessStatus())
            tell("onLoadStart", {target()});
    }
    bool onFinalURL(const char* text) override {
        if (!URLLoaderCore::onFinalURL(text))
            return false;
        adoptContextOfUrl();
        return true;
    }
    void onData(const uint8_t* bytes, int64_t length) override {
        URLLoaderCore::onData(bytes, length);
        place();
    }
    void onComplete() override {
        if (released() || accessPending())
            return URLLoaderCore::onComplete();
        URLLoaderCore::onComplete();
    }

    // ---- MovieLoadListener ----
    void loadProgress(int64_t loaded, int64_t total) override {
        tell("onLoadProgress", {target(), player_->newNumber(double(loaded)), player_->newNumber(double(total))});
    }
    void loadComplete() override {
        place();
        tell("onLoadComplete", {target(), player_->newNumber(stream_ ? stream_->status() : 0)});
        if (placed_)
            tell("onLoadInit", {target()});
    }
    void loadError(int32_t, const char*) override {
        tell("onLoadError", {target(), player_->newString(opened_ ? "LoadNeverCompleted" : "URLNotFound"),
                             player_->newNumber(stream_ ? stream_->status() : 0)});
    }

private:
    // Puts the movie at its level once its first frame can be shown: what
    // stood there goes.
    void place() {
        SwfMovie* movie = targetMovie_;
        if (placed_ || !movie || !movie->headerRead || movie->framesLoaded < 0)
            return;
        DisplayList* list = player_->displayList();
        auto* top = list ? static_cast<DisplayNode*>(list->root) : nullptr;
        if (!top)
            return;
        placed_ = true;
        removeObjectAtDepth(player_, top, level_, nullptr);
        movie->setDisplayList(list);
        movie->seekFrame(0, SeekKind::Goto);
    }
    Raz1Value target() {
        SwfMovie* movie = targetMovie_;
        Raz1Object* o = movie && movie->node ? movie->raz1Object() : nullptr;
        return o ? Raz1Value::fromClip(o->targetRef()) : Raz1Value::undefined();
    }
    void tell(const char* event, std::initializer_list<Raz1Value> args) {
        if (player_->isClosing())
            return;
        std::vector<Raz1Value> argv(args);
        broadcast(player_, clipLoader_, event, int32_t(argv.size()), argv.data());
    }

    Raz1Object* clipLoader_;
    int32_t level_;
    bool opened_ = false;
    bool placed_ = false;
};

void construct(Raz1NativeCall& call, Raz1Object* self) {
    CorePlayer* player = call.player;
    if (!call.isConstruct || !self->isPlainObject())
        return;
    self->setKind(kRaz1KindClipLoader);
    Raz1Object* listeners = player->newArray();
    if (!listeners)
        return;
    listeners->push(Raz1Value::fromObject(self), 0);
    self->setMemberByName("_listeners", Raz1Value::fromObject(listeners), kLoaderMemberAttributes);
    SecurityContext* context = self->securityContext() ? self->securityContext() : player->currentContext();
    if (context && context->swfVersion() >= 9)
        self->setMemberByName("checkPolicyFile", Raz1Value::fromBool(false), kLoaderMemberAttributes);
}

Raz1Value loadClip(Raz1NativeCall& call, Raz1Object* self) {
    CorePlayer* player = call.player;
    Raz1Value refused = Raz1Value::fromBool(false);
    if (call.argc < 2 || !call.args[0].isString())
        return refused;
    OwnedCString url(player->toCString(call.args[0]));
    if (skipPrefixNoCase(url.get(), "asfunction:"))
        return refused;
    // Level 0 is the root movie, which a load does not replace here.
    int32_t level = levelOfTarget(player, call.args[1]);
    SecurityContext* context = player->currentContext();
    if (level <= 0 || level > kMaxScriptLevel)
        return refused;
    // With "checkPolicyFile" the server's policy file must first allow the
    // content to read the movie.
    Raz1Value check;
    bool checkPolicyFile = player->getMemberByName(self, "checkPolicyFile", &check, 0, nullptr) &&
                           check.isBoolean() && check.booleanValue();
    startPlayerLoad(new LevelMovieLoader(player, self, level), url.get(), context, checkPolicyFile);
    return Raz1Value::fromBool(true);
}

void getProgress(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    if (call.argc < 1)
        return;
    Raz1Value target = call.args[0];
    if (!target.isClip() && !target.isString() && !target.isNumber())
        return;
    Raz1Object* o = player->newObject();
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
        path = clipTargetPath(player, node, '/');
    } else if (target.isNumber()) {
        path = "_level" + std::to_string(player->toInteger(target));
    } else if (target.isString()) {
        OwnedCString text(player->toCString(target));
        uint32_t flags = kUrlRequestLoadMovie;
        std::optional<std::string> resolved = resolveUrlTarget(player, std::string(text.get()), callingNode(call), &flags);
        if (!resolved || resolved->empty())
            return refused;
        path = *resolved;
    } else {
        return refused;
    }
    auto* request = new PlayerUrlRequest(player->collector(), "", path.c_str(), kUrlRequestLoadMovie,
                                         player->currentContext());
    request->requesterSwfVersion = player->currentSwfVersion();
    installLegacyRequestServer(player);
    player->admitUrlRequest(request);
    return Raz1Value::fromBool(true);
}

}  // namespace

bool serveLegacyUnloadRequest(CorePlayer* player, PlayerUrlRequest* r) {
    if (r->flags != kUrlRequestLoadMovie || !r->url.isEmpty() || !r->hasWindowName())
        return false;
    DisplayNode* node = nodeOfPath(player, nullptr, r->windowName.c_str());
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

void raz1DispatchClipLoader(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Object* self = player->toObject(call.thisValue);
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

}  // namespace tuvo
