#include "player/net/url/LegacyMovieLoad.h"
#include "player/legacy/Raz1PlayerState.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerUrlRequest.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/Placement.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1MemberList.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/TargetScope.h"
#include "player/movie/ClipDuplication.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/PlayerLevels.h"
#include "player/movie/TimelineTags.h"
#include "player/moviemodel/LoadedText.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/net/url/HttpHeaderBlock.h"
#include "player/net/url/LegacyRequestServer.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlClassification.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

DisplayNode* stageRoot(CorePlayer* player) {
    DisplayList* list = player->displayList();
    return list ? static_cast<DisplayNode*>(list->root) : nullptr;
}

// Calls the event on every listener of a MovieClipLoader (its "_listeners"
// array, the loader itself first until script changes it).
void broadcast(CorePlayer* player, Raz1Object* loader, const char* event, int32_t argc, Raz1Value* argv) {
    Raz1Value list;
    if (!player->raz1()->getMemberByName(loader, "_listeners", &list, 0, nullptr) || !list.isObject())
        return;
    Raz1Object* listeners = list.object();
    listeners->incrementRef();
    Raz1Value name = player->raz1()->newString(event);
    int32_t count = listeners->getLength();
    for (int32_t i = 0; i < count; ++i) {
        Raz1Value listener;
        if (!listeners->getElement(i, &listener) || !listener.isObject())
            continue;
        Raz1Value ignored;
        for (int32_t k = 0; k < argc; ++k)
            player->raz1()->pushValue(argv[k]);
        if (player->raz1()->callMethodByName(listener.object(), name, argc, argv, &ignored))
            player->raz1()->processActionQueues(0);
        for (int32_t k = 0; k < argc; ++k)
            player->raz1()->popValue();
    }
    listeners->decrementRef();
}

// A movie loading into a level or a clip: the base loader fills the movie;
// this one shows its first frame once it is there (a level's movie is put
// at the level's depth then, in place of what stood there) and tells a
// MovieClipLoader's listeners.
class LegacyMovieLoader final : public URLLoaderCore, public MovieLoadListener {
public:
    LegacyMovieLoader(CorePlayer* player, SwfMovie* movie, Raz1Object* clipLoader)
        : URLLoaderCore(player), clipLoader_(clipLoader) {
        if (clipLoader_)
            clipLoader_->incrementRef();
        if (movie) {
            movie->setListener(this);
            movie->shownAtLevel = !movie->node;
        }
        setTargetMovie(movie);
    }
    ~LegacyMovieLoader() override {
        if (targetMovie_)
            targetMovie_->setListener(nullptr);
        if (clipLoader_)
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
        // A movie in level 0 is the root content from now on: the player's
        // root is in its sandbox.
        if (SwfMovie* movie = targetMovie_; movie && movie->isRootMovie() && movie->securityContext())
            player_->contentContexts().setRootContext(movie->securityContext());
        return true;
    }
    void onData(const uint8_t* bytes, int64_t length) override {
        URLLoaderCore::onData(bytes, length);
        show();
    }
    // ---- MovieLoadListener ----
    void loadProgress(int64_t loaded, int64_t total) override {
        tell("onLoadProgress",
             {target(), player_->raz1()->newNumber(double(loaded)), player_->raz1()->newNumber(double(total))});
    }
    void loadComplete() override {
        show();
        tell("onLoadComplete", {target(), player_->raz1()->newNumber(stream_ ? stream_->status() : 0)});
        if (shown_)
            tell("onLoadInit", {target()});
    }
    void loadError(int32_t, const char*) override {
        tell("onLoadError", {target(), player_->raz1()->newString(opened_ ? "LoadNeverCompleted" : "URLNotFound"),
                             player_->raz1()->newNumber(stream_ ? stream_->status() : 0)});
    }

private:
    // Shows the movie's first frame once it can be: a level's movie takes
    // its level's place first; a clip's movie already stands in the clip's.
    void show() {
        SwfMovie* movie = targetMovie_;
        if (shown_ || !movie || !movie->headerRead || movie->framesLoaded < 0)
            return;
        DisplayNode* top = stageRoot(player_);
        if (!top)
            return;
        shown_ = true;
        if (!movie->node) {
            removeObjectAtDepth(player_, top, movie->level, nullptr);
            movie->setDisplayList(player_->displayList());
            seekFrame(*movie, 0, SeekKind::Goto);
            return;
        }
        if (movie->node->destroyed)
            return;
        registerTimeline(player_, movie);
        seekFrame(*movie, 0, SeekKind::Goto);
    }
    Raz1Value target() {
        SwfMovie* movie = targetMovie_;
        Raz1Object* o = movie && movie->node ? movie->raz1Object() : nullptr;
        return o ? Raz1Value::fromClip(o->targetRef()) : Raz1Value::undefined();
    }
    void tell(const char* event, std::initializer_list<Raz1Value> args) {
        if (!clipLoader_ || player_->isClosing())
            return;
        std::vector<Raz1Value> argv(args);
        broadcast(player_, clipLoader_, event, int32_t(argv.size()), argv.data());
    }

    Raz1Object* clipLoader_;
    bool opened_ = false;
    bool shown_ = false;
};

// A load of URL-encoded variables into a clip or level: the bytes are kept
// here (the base loader's movie only carries the final URL through the
// cross-domain check of a data load, which holds what arrives until it
// answers); once the load succeeded the target is found again (a level
// that does not exist yet is made empty), gets the variables on its legacy
// object and hears its data clip event. A failed or refused load changes
// nothing.
class ClipVariablesLoader final : public URLLoaderCore {
public:
    ClipVariablesLoader(CorePlayer* player, std::string target, int32_t requesterVersion)
        : URLLoaderCore(player), target_(std::move(target)), requesterVersion_(requesterVersion) {
        setTargetMovie(newVariablesMovie(player));
    }

    void onData(const uint8_t* bytes, int64_t length) override {
        if (accessPending())
            return URLLoaderCore::onData(bytes, length);
        if (released() || player_->reset().isQuitting() || length <= 0)
            return;
        data_.insert(data_.end(), bytes, bytes + length);
    }
    void onComplete() override {
        if (released() || accessPending())
            return URLLoaderCore::onComplete();
        releaseStream();
        if (!player_->isClosing())
            deliver();
    }

private:
    void deliver() {
        DisplayNode* node = legacyTargetNode(player_, nullptr, target_.c_str());
        if (!node) {
            int32_t level = parseLevelName(player_, target_.c_str(), LevelNameRule::Strict);
            node = level > 0 ? levelRootNode(player_, level) : nullptr;
        }
        auto* timeline = node ? static_cast<Timeline*>(node->timeline) : nullptr;
        if (!timeline || timeline->node != node)
            return;
        Raz1Object* object = timeline->raz1Object();
        if (!object)
            return;
        SecurityContext* context = stream_ && stream_->securityContext() ? stream_->securityContext()->context : nullptr;
        if (!object->securityContext() && context)
            object->setSecurityContext(context);
        if (requesterVersion_ < 6) {
            std::string text(data_.begin(), data_.end());
            player_->raz1()->decodeVariables(object, text.c_str(), text.size(), requesterVersion_);
        } else {
            UnmarkedText unmarked =
                player_->contentContexts().useCodePage() ? UnmarkedText::SystemCodePage : UnmarkedText::Utf8;
            char* text = loadedBytesAsText(data_.data(), data_.size(), LoadedTextUse::Variables, unmarked);
            if (text) {
                SecurityContextScope scope(player_, object->securityContext());
                player_->raz1()->decodeVariables(object, text, std::strlen(text), requesterVersion_);
                systemFree(text);
            }
        }
        dispatchClipEvent(*timeline, kClipData);
    }

    std::string target_;
    int32_t requesterVersion_;
    std::vector<uint8_t> data_;
};

// Whether the requester's sandbox lets it load the request's URL into the
// player (a request of no content, the player's own, always may).
bool movieRequestAllowed(CorePlayer* player, PlayerUrlRequest* r) {
    SecurityContext* context = r->securityContext;
    if (!context)
        return true;
    ZarvelString resolved = player->security().resolveUrlForContext(r->url.c_str(), context);
    return player->security().checkUrlNavigation(resolved.c_str(), context, kNavigateLoad, UserGesture::NotNeeded) ==
           kNavigationAllowed;
}

// A refused load of a MovieClipLoader: its listeners hear "onLoadError"
// with the clip the request's path names (undefined when none),
// "IllegalRequest" and 0.
void reportIllegalRequest(CorePlayer* player, Raz1Object* clipLoader, const char* path) {
    Raz1Value clip;
    if (DisplayNode* node = legacyTargetNode(player, nullptr, path)) {
        auto* timeline = static_cast<Timeline*>(node->timeline);
        Raz1Object* object = timeline && timeline->node == node ? timeline->raz1Object() : nullptr;
        if (object)
            clip = Raz1Value::fromClip(object->targetRef());
    }
    Raz1Value argv[] = {clip, player->raz1()->newString("IllegalRequest"), player->raz1()->newNumber(0)};
    broadcast(player, clipLoader, "onLoadError", 3, argv);
}

// The request of a legacy URL action for a target in the player, or false.
bool queueTargetRequest(CorePlayer* player, DisplayNode* caller, const char* url, const char* target, uint32_t flags,
                        LegacySendVariables send = LegacySendVariables::None) {
    if (!url || !target || isAsfunctionUrl(url))
        return false;
    std::string requestUrl = url;
    std::string data;
    Timeline* callerTimeline = caller ? static_cast<Timeline*>(caller->timeline) : nullptr;
    if (send != LegacySendVariables::None && *url && callerTimeline)
        if (Raz1Object* variables = callerTimeline->raz1Object())
            data = urlEncodedMembers(player, variables);
    if (send == LegacySendVariables::Get && !data.empty())
        requestUrl += (requestUrl.find('?') == std::string::npos ? "?" : "&") + data;
    if (send == LegacySendVariables::Post && *url)
        flags |= kUrlRequestPost;
    // The clip's slash path from level 0, or the level's name (a level that
    // is not there yet included).
    uint32_t resolveFlags = 0;
    std::optional<std::string> path = resolveUrlTarget(player, std::string(target), caller, &resolveFlags);
    if (!path || path->empty())
        return false;
    auto* request = new PlayerUrlRequest(player->collector(), requestUrl.c_str(), path->c_str(), flags,
                                         player->contentContexts().currentContext());
    if (flags & kUrlRequestPost) {
        request->body.assign(data.begin(), data.end());
        request->headers = ZarvelString("application/x-www-form-urlencoded");
    }
    request->requesterSwfVersion = player->runningSwfVersion();
    installLegacyRequestServer(player);
    player->security().admitUrlRequest(request);
    return true;
}

}  // namespace

DisplayNode* legacyLevelNode(CorePlayer* player, int32_t level) {
    DisplayNode* top = stageRoot(player);
    for (DisplayNode* c = top ? static_cast<DisplayNode*>(top->firstChild) : nullptr; c; c = c->nextSibling)
        if (c->depth == level)
            return c;
    return nullptr;
}

DisplayNode* legacyTargetNode(CorePlayer* player, DisplayNode* base, const char* path) {
    int32_t level = parseLevelName(player, path, LevelNameRule::Strict);
    return level >= 0 ? legacyLevelNode(player, level) : findTarget(player, base, path);
}

void startLegacyMovieLoad(CorePlayer* player, SwfMovie* movie, const char* url, SecurityContext* context,
                          Raz1Object* clipLoader, bool checkPolicyFile, const PlayerLoadBody* post) {
    startPlayerLoad(new LegacyMovieLoader(player, movie, clipLoader), url, context, checkPolicyFile, post);
}

bool queueLegacyLoadMovie(CorePlayer* player, DisplayNode* caller, const char* url, const char* target,
                          LegacySendVariables send) {
    return queueTargetRequest(player, caller, url, target, kUrlRequestLoadMovie, send);
}

bool queueLegacyLoadVariables(CorePlayer* player, DisplayNode* caller, const char* url, const char* target,
                              LegacySendVariables send) {
    if (!url || !*url)
        return false;
    return queueTargetRequest(player, caller, url, target, kUrlRequestLoadVariables, send);
}

bool queueLegacyUnloadMovie(CorePlayer* player, DisplayNode* caller, const char* target) {
    return queueTargetRequest(player, caller, "", target, kUrlRequestLoadMovie);
}

bool serveLegacyMovieRequest(CorePlayer* player, PlayerUrlRequest* r) {
    if ((r->flags & ~uint32_t(kUrlRequestPost)) != kUrlRequestLoadMovie || r->url.isEmpty() || !r->hasWindowName())
        return false;
    const char* path = r->windowName.c_str();
    auto* clipLoader = static_cast<Raz1Object*>(r->loader);
    SecurityContext* context = r->securityContext;
    // The requester's sandbox decides before anything of the target
    // changes.
    if (!movieRequestAllowed(player, r)) {
        if (clipLoader)
            reportIllegalRequest(player, clipLoader, path);
        delete r;
        return true;
    }
    SwfMovie* movie = nullptr;
    int32_t level = parseLevelName(player, path, LevelNameRule::Strict);
    if (level >= 0) {
        movie = levelMovie(player, level, LevelContent::Replace, LevelLimit::ScriptLevels);
    } else if (DisplayNode* clip = legacyTargetNode(player, nullptr, path)) {
        movie = loadIntoClip(player, clip);
    }
    if (movie) {
        // The request goes after the load has taken what it needs (the
        // loader object stays counted by the load). The load is the
        // requester's: its SWF version decides how the answer reads (an
        // HTTP error status included), not the version of whatever runs
        // when the request pass serves it.
        TargetScope version;
        if (r->requesterSwfVersion > 0)
            version.enter(player, nullptr, r->requesterSwfVersion);
        std::string url = r->url.c_str();
        PlayerLoadBody post;
        bool withBody = (r->flags & kUrlRequestPost) != 0;
        if (withBody) {
            post.bytes = r->body;
            post.headers = r->headers.c_str();
        }
        startLegacyMovieLoad(player, movie, url.c_str(), context, clipLoader, r->checkPolicyFile,
                             withBody ? &post : nullptr);
    }
    delete r;
    return true;
}

bool serveLegacyClipVariablesRequest(CorePlayer* player, PlayerUrlRequest* r) {
    if ((r->flags & ~uint32_t(kUrlRequestPost)) != kUrlRequestLoadVariables || r->loadTarget || !r->hasWindowName() ||
        r->url.isEmpty())
        return false;
    auto* loader = new ClipVariablesLoader(player, r->windowName.c_str(), r->requesterSwfVersion);
    SecurityContext* context = r->securityContext;
    ZarvelString resolved = player->security().resolveUrlForContext(r->url.c_str(), context);
    HttpHeaderBlock headers(r->headers.c_str(), HttpHeaderBlock::Mode::ContentType);
    bool post = (r->flags & kUrlRequestPost) != 0;
    loadFile(loader, resolved.c_str(), post ? &r->body : nullptr, &headers, context, kStreamRequestPlayerData,
             r->requesterSwfVersion);
    delete r;
    queueLoader(player, loader);
    return true;
}

}  // namespace tuvo
