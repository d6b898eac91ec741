#include "player/api/display/TimelineObjects.h"
#include "player/api/loading/LoaderObject.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <new>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/display/RAZ1MovieObject.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/loading/ApplicationDomainObject.h"
#include "player/api/loading/LoaderInfoObject.h"
#include "player/api/loading/LoaderURLLoader.h"
#include "player/api/loading/MovieLoaderInfo.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/PlayerSteps.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/BitmapNode.h"
#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PlaceInfo.h"
#include "player/display/Placement.h"
#include "player/display/SubtreeWalk.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/TimelineTags.h"
#include "player/movie/swf/ContentSignatures.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/CharacterPixels.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/SwfMovieHandle.h"
#include "player/moviemodel/Timeline.h"
#include "player/net/url/LoadRequest.h"
#include "player/net/url/StreamAccessCheck.h"
#include "player/net/url/URLRequestObject.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlStream.h"
#include "player/sound/SoundMixerCore.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/ExclusiveByteArrayUse.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

namespace {

// Player message ids.
constexpr int32_t kStreamNotOpenMessage = 2029;
constexpr int32_t kDigestNotSupportedMessage = 2042;
constexpr int32_t kForeignSecurityDomainMessage = 2113;
constexpr int32_t kSecurityDomainFromLocalMessage = 2142;
constexpr int32_t kEmptyBytesMessage = 2100;
constexpr int32_t kSecurityDomainGivenMessage = 2114;
constexpr int32_t kPolicyFileGivenMessage = 2115;
constexpr int32_t kForeignDomainMessage = 2112;
constexpr int32_t kParentIsLoaderMessage = 2194;
constexpr int32_t kAddChildThrewMessage = 2195;
constexpr int32_t kOneDomainMessage = 3747;
constexpr int32_t kMovedLegacyContentMessage = 2180;
constexpr int32_t kSandboxViolationMessage = 2047;

// The character id of a load target's root clip.
constexpr uint16_t kLoadedMovieCharacter = 0xfffd;

LoaderObject* loaderOf(ScriptValue v) { return isObjectValue(v) ? static_cast<LoaderObject*>(valuePointer(v)) : nullptr; }
PlayerVMCore* coreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }
PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }

[[noreturn]] void raise(MethodEnv* env, uint32_t errorClass, int32_t id, const char* a1 = nullptr) {
    PlayerVMCore* core = coreOf(env);
    core->raisePlayerError(env->toplevel()->builtinClass(errorClass), id,
                           a1 ? core->newStringFromUTF8CString(a1) : nullptr);
}

int32_t callerVersion(MethodEnv* env) { return scopeOf(env)->callerSwfVersion(); }

// What the loading classes keep per player: the Loaders waiting for their
// "init" (held alive until served) and the LoaderInfo of each movie that
// has one. A root of the player's collector.
class PendingLoaders final : public ExactRootRegion {
public:
    explicit PendingLoaders(GC* gc) : ExactRootRegion(gc) { attach(); }
    bool trace(GC* gc, size_t) override {
        for (LoaderObject* l : loaders)
            gc->markObject(l);
        for (auto& [movie, info] : infos) {
            gc->markObject(movie);
            gc->markObject(info);
        }
        return false;
    }
    std::vector<LoaderObject*> loaders;
    std::vector<std::pair<SwfMovie*, LoaderInfoObject*>> infos;
    // The ".swf" URLs every Loader of the player loaded (from SWF 19 on).
    std::vector<std::string> loadedSwfUrls;
};

std::map<CorePlayer*, PendingLoaders*>& pendingTable() {
    static std::map<CorePlayer*, PendingLoaders*> table;
    return table;
}

// Whether a lookup of the player's pending loaders makes them when missing.
enum class MissingPending : uint8_t { Skip, Make };

PendingLoaders* pendingOf(CorePlayer* player, MissingPending missing) {
    auto& table = pendingTable();
    auto it = table.find(player);
    if (it != table.end())
        return it->second;
    if (missing == MissingPending::Skip)
        return nullptr;
    auto* list = new PendingLoaders(player->collector());
    table[player] = list;
    return list;
}

}  // namespace

void servePendingLoaders(CorePlayer* player) {
    PendingLoaders* list = pendingOf(player, MissingPending::Skip);
    if (!list)
        return;
    // A copy: init and complete listeners may start or end other loads.
    std::vector<LoaderObject*> waiting = list->loaders;
    for (LoaderObject* l : waiting) {
        if (std::find(list->loaders.begin(), list->loaders.end(), l) == list->loaders.end())
            continue;
        // A Loader whose content is being made (a goto in its document
        // class's constructor runs this step again) waits for that, and one
        // whose image is being decoded ahead for its pixels.
        if (l->waitsForDecode())
            continue;
        if (l->enterFirstFrame())
            l->initReached();
    }
}

LoaderInfoObject* findMovieLoaderInfo(CorePlayer* player, SwfMovie* movie) {
    if (PendingLoaders* state = pendingOf(player, MissingPending::Skip)) {
        for (auto& [m, info] : state->infos)
            if (m == movie)
                return info;
    }
    return nullptr;
}

void rememberMovieLoaderInfo(CorePlayer* player, SwfMovie* movie, LoaderInfoObject* info) {
    forgetMovieLoaderInfo(player, movie);
    info->incrementRef();
    pendingOf(player, MissingPending::Make)->infos.emplace_back(movie, info);
}

void forgetMovieLoaderInfo(CorePlayer* player, SwfMovie* movie) {
    if (PendingLoaders* state = pendingOf(player, MissingPending::Skip)) {
        auto& infos = state->infos;
        for (auto it = infos.begin(); it != infos.end();) {
            if (it->first == movie) {
                it->second->decrementRef();
                it = infos.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void forgetLoaderState(CorePlayer* player) {
    auto& table = pendingTable();
    auto it = table.find(player);
    if (it == table.end())
        return;
    delete it->second;
    table.erase(it);
}

// ---------------------------------------------------------------------------
// The object

void* LoaderObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    auto* o = ::new (ScriptObject::allocate(gcOf(c), it->traits())) LoaderObject(it, c->prototype());
    attachScriptNode(o, classObject);
    auto* scope = static_cast<PlayerTopScope*>(c->toplevel());
    LoaderInfoObject* info = LoaderInfoObject::make(scope);
    info->attach(nullptr, o, nullptr, nullptr, LoaderInfoFill::Later);
    o->contentLoaderInfo_.set(o, info);
    return o;
}

LoaderObject::~LoaderObject() {
    if (LoaderURLLoader* loader = urlLoader_) {
        urlLoader_ = nullptr;
        loader->loaderDestroyed();
    }
    if (movieHandle_) {
        if (SwfMovie* m = movieHandle_->movie)
            m->setListener(nullptr);
        movieHandle_->release();
    }
}

bool LoaderObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(content_.get());
    gc->markObject(contentLoaderInfo_.get());
    gc->markObject(applicationDomain_.get());
    gc->markObject(requestedContentParent_.get());
    gc->markObject(uncaughtErrorEvents_.get());
    gc->markObject(loadTarget_.get());
    return DisplayObject::gcTrace(gc, cursor);
}

void LoaderObject::releaseTarget() {
    // A decode ahead for a target given up is no longer wanted (the
    // definition lives while its movie is still the target).
    if (decodedAhead_) {
        if (loadTarget_ == decodedAheadMovie_)
            cancelImageDecode(decodedAhead_);
        decodedAhead_ = nullptr;
        decodedAheadMovie_ = nullptr;
    }
    if (SwfMovie* old = loadTarget_) {
        old->setListener(nullptr);
        loadTarget_.set(this, nullptr);
    }
}

void LoaderObject::prepareBytesTarget(PlayerTopScope* scope, ApplicationDomainObject* domain, bool allowCodeImport) {
    fromBytes_ = true;
    allowCodeImport_ = allowCodeImport;
    SecurityContext* caller = scope->callerSecurityContext();
    // Content from bytes runs in the caller's sandbox: the domain is its.
    if (domain && !domain->owner())
        domain->setOwner(caller);
    url_ = caller ? caller->contentUrl().text() : "";
    makeTarget(domain, caller)->codeLoadMode = SwfMovie::CodeLoadMode::FromLoader;
}

void LoaderObject::prepareUrlTarget(ApplicationDomainObject* domain, const std::string& url, bool intoOwnDomain) {
    fromBytes_ = false;
    // Without a security domain (none is taken) the content may import code.
    allowCodeImport_ = true;
    url_ = url;
    // The movie's own context comes with its final URL.
    makeTarget(domain, nullptr)->codeLoadMode =
        intoOwnDomain ? SwfMovie::CodeLoadMode::LoaderContext : SwfMovie::CodeLoadMode::UrlContext;
}

SwfMovie* LoaderObject::makeTarget(ApplicationDomainObject* domain, SecurityContext* context) {
    applicationDomain_.set(this, domain);
    contentLoaderInfo_->setApplicationDomain(domain);
    CorePlayer* player = playerCore()->player();
    if (movieHandle_ && movieHandle_->movie)
        forgetMovieLoaderInfo(player, movieHandle_->movie);
    releaseTarget();
    auto* movie = new (player->collector(), AllocWithPointers) SwfMovie(player);
    movie->setUrl(url_);
    movie->setSecurityContext(context);
    movie->setListener(&listener_);
    movie->setDisplayList(player->displayList());
    movie->loadedByScript = true;
    movie->hasApplicationDomain = domain != nullptr;
    // The movie's definitions go into the domain the context named.
    if (domain)
        movie->scriptDomain.set(movie, domain->domainEnv());
    // The root of the loaded movie's timeline: its object is of the movie's
    // document class once the first frame bound one.
    CharacterDef* def = movie->newCharacter(kLoadedMovieCharacter);
    def->kind = kCharRootPlaceholder;
    PlaceInfo info;
    info.def = def;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix | PlaceInfo::kCreatedByScriptPlace;
    // The timeline joins the player's frames when its first frame is entered.
    if (DisplayNode* root = placeObject(player, nullptr, info)) {
        movie->setDisplayNode(root);
        root->setTimeline(movie);
        movie->flags |= Timeline::kOwnsRootNode;
    }
    loadTarget_.set(this, movie);
    rememberMovieLoaderInfo(player, movie, contentLoaderInfo_);
    if (movieHandle_)
        movieHandle_->release();
    movieHandle_ = movie->getHandle();
    movieHandle_->retain();
    contentLoaderInfo_->setMovieHandle(movieHandle_);
    bytesLoaded_ = bytesTotal_ = 0;
    failed_ = false;
    firstFrame_ = FirstFrame::None;
    return movie;
}

// ---- the URL loader ----

void LoaderObject::startUrlLoad(double deblockingFilter) {
    state_ = LoadState::Loading;
    bytesLoaded_ = bytesTotal_ = 0;
    deblockingFilter_ = deblockingFilter;
    httpStatus_ = -1;
}

void LoaderObject::urlLoaderGone(LoaderURLLoader* loader) {
    if (urlLoader_ == loader)
        detachUrlLoader();
}

void LoaderObject::detachUrlLoader() {
    LoaderURLLoader* loader = urlLoader_;
    if (!loader)
        return;
    urlLoader_ = nullptr;
    if (URLStreamCore* stream = loader->stream()) {
        httpStatus_ = stream->status();
        requestURL_ = stream->requestURL().text();
        responseURL_ = stream->finalURL().text();
    }
    loader->dropLoader();
}

void LoaderObject::abortLoad() {
    LoaderURLLoader* loader = urlLoader_;
    if (!loader)
        return;
    URLStreamCore* stream = loader->stream();
    detachUrlLoader();
    if (stream && !stream->ownerReleased())
        stream->releaseFromOwner();
}

void LoaderObject::dispatchHttpStatus() {
    int32_t status = httpStatus_;
    std::string response = responseURL_;
    if (LoaderURLLoader* loader = urlLoader_) {
        status = loader->stream()->status();
        response = loader->stream()->finalURL().text();
    }
    if (status == -1)
        return;
    PlayerVMCore* core = playerCore();
    EventKind kind;
    kind.type = core->constantString(kPlayerStrHttpStatus);
    dispatchHTTPStatusEvent(contentLoaderInfo_, kind, status, false, core->newStringFromUTF8CString(response.c_str()));
}

void LoaderObject::announceLength(uint32_t length) {
    if (SwfMovie* m = loadTarget_)
        m->setBytesTotal(length);
    setBytesTotal(length);
}

void LoaderObject::deliver(const uint8_t* data, int64_t length) {
    if (SwfMovie* m = loadTarget_)
        m->dataReceived(data, length);
}

void LoaderObject::finishTarget() {
    SwfMovie* m = loadTarget_;
    if (!m)
        return;
    m->endOfData();
    // The first frame is entered in the player's next queued work (the
    // caller's code has returned by then), and the end of the load puts the
    // Loader on the list that work serves.
    if (m->headerRead && m->node && !failed_)
        firstFrame_ = FirstFrame::Waiting;
    if (m == loadTarget_)
        m->loadComplete(true);
}

bool LoaderObject::enterFirstFrame() {
    if (firstFrame_ == FirstFrame::Entering)
        return false;
    if (firstFrame_ != FirstFrame::Waiting)
        return true;
    firstFrame_ = FirstFrame::Entering;
    struct Done {
        FirstFrame& state;
        ~Done() { state = FirstFrame::None; }
    } done{firstFrame_};
    SwfMovie* m = loadTarget_;
    if (!m || failed_)
        return true;
    registerTimeline(playerCore()->player(), m);
    if (seekFrame(*m, 0, SeekKind::Goto) == kTagDone && m == loadTarget_ && !failed_)
        contentReady();
    return true;
}

// ---- what the movie loader reports ----

void LoaderTargetListener::loadOpened() { owner_->dispatchOpen(); }
void LoaderTargetListener::loadProgress(int64_t loaded, int64_t total) { owner_->loadProgress(loaded, total); }
void LoaderTargetListener::loadComplete() { owner_->dataComplete(); }
// A failed load reports its error; complete never follows.
void LoaderTargetListener::loadError(int32_t errorId, const char*) { owner_->failIO(errorId); }
bool LoaderTargetListener::refusesCodeImport() { return !owner_->allowsCodeImport(); }

void LoaderObject::loadProgress(int64_t loaded, int64_t total) {
    bytesLoaded_ = uint32_t(std::clamp<int64_t>(loaded, 0, UINT32_MAX));
    bytesTotal_ = uint32_t(std::clamp<int64_t>(total, 0, UINT32_MAX));
    dispatchProgress();
}


// ---- the completion state machine ----

void LoaderObject::dispatchOpen() {
    contentLoaderInfo_->dispatchSimpleEvent(playerCore()->constantString(kPlayerStrOpen), EventBubbles::No,
                                            EventCancelable::No);
}

void LoaderObject::setBytesTotal(uint32_t total) {
    bytesTotal_ = total;
    dispatchProgress();
}

void LoaderObject::dispatchProgress() {
    LoaderInfoObject* info = contentLoaderInfo_;
    PlayerVMCore* core = playerCore();
    dispatchProgressEvent(info, playerString(core, kPlayerStrProgress), bytesLoaded_, bytesTotal_);
}

DisplayObject* LoaderObject::makeContentObject(SwfMovie* movie) {
    DisplayNode* node = movie->node;
    if (!node)
        return nullptr;
    if (DisplayObject* existing = DisplayObject::ofNode(node))
        return existing;
    auto* scope = static_cast<PlayerTopScope*>(toplevel());
    DisplayObject* object;
    // A loaded image's content is the Bitmap that shows it: the movie made
    // for the image places it on its root's first frame.
    DisplayNode* shown = node->firstChild.get();
    if (isImageContentKind(movie->contentKind) && movie->isActionScript3 && shown && bitmapSourceOf(shown->def)) {
        if (!DisplayObject::ofNode(shown))
            constructTimelineScriptObject(playerCore(), shown, AddedEvents::Off);
        if (DisplayObject* bitmap = DisplayObject::ofNode(shown)) {
            if (movie->securityContext())
                bitmap->setSecurityContext(movie->securityContext());
            return bitmap;
        }
    }
    // A movie whose attributes do not declare ActionScript 3 is legacy content.
    if (movie->contentKind == kContentMovie && !(movie->fileAttributes & kAttributeActionScript3)) {
        object = RAZ1MovieObject::createForNode(scope, node);
    } else {
        // The document class (a MovieClip without one); an error its
        // constructor throws is reported, and what it made stays.
        constructTimelineScriptObject(playerCore(), node, AddedEvents::Off);
        object = DisplayObject::ofNode(node);
        if (!object) {
            ScriptValue argv[1] = {kUndefinedValue};
            ScriptValue made = scope->playerClass(kPlayerMovieClip)->construct(0, argv);
            object = static_cast<DisplayObject*>(valuePointer(made));
            object->attachNode(node);
        }
    }
    // The content belongs to the loaded movie's sandbox.
    if (object && movie->securityContext())
        object->setSecurityContext(movie->securityContext());
    return object;
}

void LoaderObject::contentReady() {
    SwfMovie* m = loadTarget_;
    if (!m)
        return;
    DisplayObject* content = makeContentObject(m);
    if (content)
        placeContent(content);
}

void LoaderObject::placeContent(DisplayObject* content) {
    removeContent(ContentStop::Keep);
    content_.set(this, content);
    CorePlayer* player = playerCore()->player();
    DisplayObject* parent = requestedContentParent_;
    auto addToSelf = [&] {
        if (node() && content->node())
            insertChild(player, content->node(), node(), node()->childCount(), TreeEvents::Dispatch);
    };
    if (!parent) {
        addToSelf();
        return;
    }
    // The parent's own addChild runs, so that an override of its class does;
    // whatever it throws goes to the LoaderInfo, and the content to the
    // Loader.
    PlayerVMCore* core = playerCore();
    CatchFrame frame(core);
    try {
        // Legacy content stays where its Loader put it.
        if (isPlayerClassInstance(content, kPlayerRAZ1Movie))
            core->raisePlayerError(toplevel()->builtinClass(kClassArgumentError), kMovedLegacyContentMessage);
        // A parent of content that may not script the loaded content gets
        // no child: the Loader keeps it and the LoaderInfo hears why.
        SecurityContext* parentSide = parent->securityContext();
        SecurityContext* contentSide = content->securityContext();
        if (parentSide && contentSide && parentSide != contentSide &&
            SecurityContext::accessLevelTo(parentSide, contentSide) != kAccessAllowed) {
            addToSelf();
            dispatchSecurityErrorEvent(contentLoaderInfo_, kSandboxViolationMessage,
                                       core->internStringLatin1("LoaderContext.requestedContentParent"),
                                       core->newStringFromUTF8CString(parentSide->contentUrl().text()),
                                       core->newStringFromUTF8CString(contentSide->contentUrl().text()));
            return;
        }
        ScriptValue parentValue = objectToValue(parent);
        ScriptValue addChild = toplevel()->getPublicProperty(parentValue, core->internStringLatin1("addChild"));
        ScriptValue argv[2] = {parentValue, objectToValue(content)};
        if (isObjectValue(addChild))
            static_cast<ScriptObject*>(valuePointer(addChild))->call(1, argv);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        ScriptException* e = frame.exception();
        addToSelf();
        EventKind kind;
        kind.type = playerString(core, kPlayerStrAsyncError);
        dispatchAsyncErrorEvent(contentLoaderInfo_, kind, kAddChildThrewMessage, core->internStringLatin1("addChild"),
                                e ? e->value() : kUndefinedValue);
    }
}

void LoaderObject::initReached() {
    if (state_ == LoadState::AwaitingDecode)
        return;
    leavePendingList();
    contentLoaderInfo_->initStep();
    if (state_ == LoadState::DataComplete) {
        state_ = LoadState::Initialized;
        dataComplete();
    } else if (state_ == LoadState::Loading) {
        state_ = LoadState::Initialized;
    }
}

bool LoaderObject::waitsForDecode() {
    if (decodedAhead_) {
        if (loadTarget_ == decodedAheadMovie_ && characterDecodeRunning(decodedAhead_))
            return true;
        decodedAhead_ = nullptr;
        decodedAheadMovie_ = nullptr;
        return false;
    }
    // With the "onLoad" policy an image's definition is read before its
    // first frame is entered and its pixels are decoded off the main
    // thread meanwhile; the frame is entered when they are there.
    SwfMovie* m = loadTarget_;
    if (!decodeOnLoad_ || decodeTried_ || !m || !isImageContentKind(m->contentKind) || m->currentFrame >= 0)
        return false;
    decodeTried_ = true;
    defineLeadingBitmaps(*m);
    CharacterDef* image = m->findCharacter(1);
    if (!startAsyncImageDecode(image))
        return false;
    decodedAhead_ = image;
    decodedAheadMovie_ = m;
    return true;
}

void LoaderObject::dataComplete() {
    if (state_ == LoadState::Initialized) {
        state_ = LoadState::Idle;
        dispatchHttpStatus();
        detachUrlLoader();
        requestedContentParent_.set(this, nullptr);
        SwfMovie* target = loadTarget_;
        contentLoaderInfo_->dispatchSimpleEvent(playerCore()->constantString(kPlayerStrComplete), EventBubbles::No,
                                                EventCancelable::No);
        playerCore()->broadcastAllComplete(contentLoaderInfo_);
        if (completionObserver_ && content_)
            completionObserver_(this);
        if (loadTarget_ == target)
            releaseTarget();
        return;
    }
    detachUrlLoader();
    if (state_ == LoadState::Loading || (state_ == LoadState::Idle && fromBytes_)) {
        CorePlayer* player = playerCore()->player();
        PendingLoaders* list = pendingOf(player, MissingPending::Make);
        if (!pending_) {
            // Counted: a waiting Loader lives until it is served.
            incrementRef();
            list->loaders.push_back(this);
            pending_ = true;
        }
    }
    state_ = LoadState::DataComplete;
}

void LoaderObject::leavePendingList() {
    if (!pending_)
        return;
    pending_ = false;
    if (PendingLoaders* list = pendingOf(playerCore()->player(), MissingPending::Skip))
        list->loaders.erase(std::remove(list->loaders.begin(), list->loaders.end(), this), list->loaders.end());
    decrementRef();
}

void LoaderObject::failIO(int32_t errorId) {
    state_ = LoadState::Idle;
    failed_ = true;
    if (!securityFailed_ && !attachmentFailed_) {
        // The LoaderInfo keeps the failed load's URL and byte counts.
        if (movieHandle_)
            contentLoaderInfo_->attach(movieHandle_, this, nullptr, applicationDomain_, LoaderInfoFill::Later);
        dispatchHttpStatus();
        contentLoaderInfo_->dispatchLoadIOError(errorId);
    }
    securityFailed_ = attachmentFailed_ = false;
    detachUrlLoader();
    releaseTarget();
    requestedContentParent_.set(this, nullptr);
    leavePendingList();
}

void LoaderObject::failWithSecurityError(int32_t errorId, String* a1, String* a2) {
    state_ = LoadState::Idle;
    failed_ = true;
    dispatchHttpStatus();
    dispatchSecurityErrorEvent(contentLoaderInfo_, errorId, a1, a2);
    releaseTarget();
    requestedContentParent_.set(this, nullptr);
    leavePendingList();
}

namespace {

// Stops the content of a subtree: every timeline stops (the clips keep
// their frames), and every movie whose root lies in it loses the listeners
// its code registered on the stage, so that none of its code runs for the
// stage's events any more, the sounds its code plays, and the loads and
// connections it started (their listeners hear them end).
void stopSubtree(CorePlayer* player, DisplayNode* top) {
    DisplayList* list = player ? player->displayList() : nullptr;
    DisplayObject* stage = list ? DisplayObject::ofNode(list->root) : nullptr;
    forEachInSubtree(top, [&](DisplayNode* node) {
        Timeline* t = node->timeline;
        if (!t || t->node != node)
            return;
        stop(*t);
        // A movie's timeline is the movie itself, and drives its root.
        SwfMovie* movie = t->root;
        if (movie && static_cast<Timeline*>(movie) == t) {
            if (stage)
                stage->removeListenersOfMovie(movie);
            if (SoundMixerCore* m = existingAudioOutput())
                m->stopChannelsOfMovie(movie);
            networkRegistry().releaseMovieObjects(movie);
        }
    });
}

}  // namespace

void LoaderObject::removeContent(ContentStop stop) {
    DisplayObject* content = content_;
    if (!content)
        return;
    content_.set(this, nullptr);
    contentLoaderInfo_->dispatchSimpleEvent(playerCore()->constantString(kPlayerStrUnload), EventBubbles::No,
                                            EventCancelable::No);
    DisplayNode* node = content->node();
    if (!node)
        return;
    if (stop != ContentStop::Keep)
        stopSubtree(playerCore()->player(), node);
    // What the stopped content held goes at the collector's next chance.
    if (stop == ContentStop::StopAndCollect)
        gcOf(this)->requestCollection();
    // Content placed in a requested parent stays there.
    if (this->node() && node->parent == this->node())
        removeDisplayObject(playerCore()->player(), node, TreeEvents::Dispatch);
}

void LoaderObject::unload(ContentStop stop) {
    contentLoaderInfo_->reset();
    removeContent(stop);
    state_ = LoadState::Idle;
    // Bytes handed over whose first frame was not yet entered are dropped:
    // neither content nor "init" and "complete" follow the unload.
    if (fromBytes_ && pending_) {
        firstFrame_ = FirstFrame::None;
        releaseTarget();
        leavePendingList();
    }
    applicationDomain_.set(this, nullptr);
    if (movieHandle_) {
        if (movieHandle_->movie)
            forgetMovieLoaderInfo(playerCore()->player(), movieHandle_->movie);
        movieHandle_->release();
        movieHandle_ = nullptr;
    }
    promiseLoading_ = false;
}

bool LoaderObject::close() {
    bool wasLoading = promiseLoading_ || urlLoader_;
    abortLoad();
    promiseLoading_ = false;
    return wasLoading;
}

// ---------------------------------------------------------------------------
// The class

void* LoaderClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) LoaderClass(t);
}

LoaderClass::LoaderClass(DispatchTable* vt) : ClassClosure(vt, &LoaderObject::create) { createPrototype(); }

void nativeClass_LoaderClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&LoaderClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(LoaderClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(LoaderObject));
}

// ---------------------------------------------------------------------------
// Natives

namespace {

const EnumInternedName kDecodingPolicies[] = {{kPlayerStrOnDemand, 0}, {kPlayerStrOnLoad, 1}, {kPlayerStrEmpty, 0}};

ScriptObject* objectArg(ScriptValue v) { return isObjectValue(v) ? static_cast<ScriptObject*>(valuePointer(v)) : nullptr; }

// A parent that is itself a Loader is refused from SWF 11 on.
void checkRequestedContentParent(MethodEnv* env, ScriptObject* parent) {
    if (parent && callerVersion(env) > 10 && isPlayerClassInstance(parent, kPlayerLoader))
        raise(env, kClassIllegalOperationError, kParentIsLoaderMessage, "LoaderContext.requestedContentParent");
}

// Whether the domain denotes the calling code's own domain.
bool isCurrentDomain(MethodEnv* env, ApplicationDomainObject* d) {
    PlayerTopScope* scope = scopeOf(env);
    SecurityContext* caller = scope->callerSecurityContext();
    return d && d->domainEnv() == scope->callerDomainEnv() && d->toplevel() == scope &&
           d->realm() == (caller ? caller->exactRealm() : nullptr);
}

// The checks and the target of a load from bytes or a file promise.
void prepareTarget(MethodEnv* env, LoaderObject* self, bool checkPolicyFile, ScriptValue domainValue,
                   ScriptValue securityDomain, bool allowCodeImport) {
    if (isObjectValue(securityDomain))
        raise(env, kClassIllegalOperationError, kSecurityDomainGivenMessage, "LoaderContext.securityDomain");
    if (checkPolicyFile)
        raise(env, kClassIllegalOperationError, kPolicyFileGivenMessage, "LoaderContext.checkPolicyFile");
    auto* domain = static_cast<ApplicationDomainObject*>(objectArg(domainValue));
    if (!domain)
        env->toplevel()->raiseArgumentError(kErrorNullArgument,
                                            env->core()->newStringFromUTF8CString("LoaderContext.applicationDomain"));
    SecurityContext* caller = scopeOf(env)->callerSecurityContext();
    if (domain->realm() && caller && domain->realm() != caller->exactRealm())
        raise(env, kClassSecurityError, kForeignDomainMessage);
    self->prepareBytesTarget(scopeOf(env), domain, allowCodeImport);
}

}  // namespace

// bytes, checkPolicyFile, applicationDomain, securityDomain,
// requestedContentParent, parameters, deblockingFilter, allowCodeImport,
// imageDecodingPolicy.
ScriptValue native_Loader__loadBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderObject* self = loaderOf(argv[0]);
    LoaderInfoObject* info = self->contentLoaderInfo();
    info->reset();
    ScriptObject* parameters = objectArg(argv[6]);
    if (callerVersion(env) > 10)
        info->setParameters(parameters);
    auto* bytes = static_cast<ByteArrayObject*>(objectArg(argv[1]));
    if (!bytes)
        env->toplevel()->raiseNullArgumentError("bytes");
    ExclusiveByteArrayUse inUse(bytes->bytes());
    self->setDecodeOnLoad(isStringValue(argv[9]) && scopeOf(env)->enumFromInternedName(
                                                         kDecodingPolicies, "imageDecodingPolicy", stringOf(argv[9])) == 1);
    self->removeContent(ContentStop::Keep);
    uint32_t length = bytes->bytes().length();
    if (length == 0)
        raise(env, kClassArgumentError, kEmptyBytesMessage);
    ScriptObject* parent = objectArg(argv[5]);
    checkRequestedContentParent(env, parent);
    // SWF data from SWF 19 on goes into the caller's own domain only.
    const uint8_t* data = bytes->bytes().data();
    bool swf = length >= 4 && isSwfSignature(data, 4) && data[3] != 0;
    if (swf && callerVersion(env) >= 19 &&
        !isCurrentDomain(env, static_cast<ApplicationDomainObject*>(objectArg(argv[3]))))
        raise(env, kClassIllegalOperationError, kOneDomainMessage);
    prepareTarget(env, self, booleanOf(argv[2]), argv[3], argv[4], booleanOf(argv[8]));
    // The loading code may read what it handed over.
    self->setStreamAccess(1);
    if (callerVersion(env) > 10)
        self->setRequestedParent(static_cast<DisplayObject*>(parent));
    // The whole array in one go: the length, the bytes, the end. The array
    // may not change while the movie reads it, so the movie copies.
    std::vector<uint8_t> copy(data, data + length);
    self->announceLength(length);
    self->deliver(copy.data(), int64_t(copy.size()));
    self->finishTarget();
    return kUndefinedValue;
}

namespace {

// The policy-file check of a checkPolicyFile load answered: it decides what
// the loading code may read, and only then does the load start.
void policyFileChecked(URLStreamCore* stream, const char*, bool allowed) {
    auto* loader = static_cast<LoaderURLLoader*>(stream->loader());
    if (!loader || !loader->loaderObject())
        return;
    loader->loaderObject()->setStreamAccess(allowed ? 1 : 4);
    queueLoader(stream->player(), loader);
}

bool endsWithSwf(const std::string& url) {
    if (url.size() < 4)
        return false;
    std::string tail = url.substr(url.size() - 4);
    for (char& c : tail)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".swf";
}

}  // namespace

// request, checkPolicyFile, applicationDomain, securityDomain,
// requestedContentParent, parameters, deblockingFilter, allowCodeImport,
// imageDecodingPolicy.
ScriptValue native_Loader__load(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderObject* self = loaderOf(argv[0]);
    auto* request = static_cast<URLRequestObject*>(objectArg(argv[1]));
    if (!request)
        env->toplevel()->raiseNullArgumentError("request");
    if (request->digest())
        raise(env, kClassIOError, kDigestNotSupportedMessage);
    self->setDecodeOnLoad(isStringValue(argv[9]) && scopeOf(env)->enumFromInternedName(
                                                         kDecodingPolicies, "imageDecodingPolicy", stringOf(argv[9])) == 1);
    ScriptObject* parent = objectArg(argv[5]);
    checkRequestedContentParent(env, parent);
    LoaderInfoObject* info = self->contentLoaderInfo();
    info->reset();
    if (callerVersion(env) > 10)
        info->setParameters(objectArg(argv[6]));
    self->removeContent(ContentStop::Keep);
    self->abortLoad();

    PlayerTopScope* scope = scopeOf(env);
    CorePlayer* player = coreOf(env)->player();
    SecurityContext* caller = scope->callerSecurityContext();
    ParsedURL resolved = request->resolvedURL(scope, caller);
    std::string url = resolved.text();
    const char* callerUrl = caller ? caller->contentUrl().text() : "";
    int32_t answer = player->security().checkUrlNavigation(url.c_str(), caller, kNavigateData, UserGesture::NotNeeded);
    if (answer != kNavigationAllowed)
        scope->throwSecurityViolation(answer, "Loader.load", callerUrl, url.c_str());

    auto* domain = static_cast<ApplicationDomainObject*>(objectArg(argv[3]));
    if (domain && domain->realm() && caller && domain->realm() != caller->exactRealm())
        raise(env, kClassSecurityError, kForeignDomainMessage);
    // A remote caller may name its own security domain (currentDomain):
    // the content then runs in it, once the policy file of the content's
    // server lets the caller's domain read it. Local content names none,
    // and no one names another's.
    bool intoOwnDomain = false;
    if (isObjectValue(argv[4])) {
        if (!caller || caller->sandboxType() != kSandboxRemote) {
            String* args[2] = {coreOf(env)->newStringFromUTF8CString(callerUrl),
                               coreOf(env)->newStringFromUTF8CString(url.c_str())};
            coreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassSecurityError),
                                          kSecurityDomainFromLocalMessage, args[0], args[1]);
        }
        SecurityRealm* own = caller->effectiveRealm();
        if (!own || own->securityDomainObject() != objectArg(argv[4]))
            raise(env, kClassSecurityError, kForeignSecurityDomainMessage);
        intoOwnDomain = true;
    }
    if (callerVersion(env) >= 19 && endsWithSwf(url)) {
        if (!isCurrentDomain(env, domain))
            raise(env, kClassIllegalOperationError, kOneDomainMessage);
        pendingOf(player, MissingPending::Make)->loadedSwfUrls.push_back(url);
    }
    if (domain && !domain->owner())
        domain->setOwner(caller);
    self->prepareUrlTarget(domain, url, intoOwnDomain);
    if (callerVersion(env) > 10)
        self->setRequestedParent(static_cast<DisplayObject*>(parent));

    auto* loader = new LoaderURLLoader(player, self, self->loadTarget(), caller);
    self->setUrlLoader(loader);
    // Script errors of the request (its headers, its url) end the load
    // before it starts: the loader lets go and its stream is released.
    {
        CatchFrame frame(env->core());
        try {
            loadRequest(scope, loader, request, kStreamRequestMovie, caller);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            ScriptException* e = frame.exception();
            self->abortLoad();
            env->core()->throwException(e);
        }
    }
    if (!self->urlLoader())
        raise(env, kClassIOError, kStreamNotOpenMessage);
    self->startUrlLoad(env->core()->valueToNumber(argv[7]));
    if (booleanOf(argv[2]) || intoOwnDomain) {
        self->setStreamAccess(0);
        UrlStream::Options options;
        options.realmKind = kStreamRealmExact;
        options.policyFlags[0] = 1;
        StreamAccessCheck::ask(loader->stream(), caller, callerUrl, url.c_str(), options, policyFileChecked);
    } else {
        int32_t access = player->security().queryAccessPolicy(caller, url.c_str());
        self->setStreamAccess(access == kPolicyPending ? 0 : access);
        queueLoader(player, loader);
    }
    return kUndefinedValue;
}

// checkPolicyFile, applicationDomain, securityDomain,
// requestedContentParent, parameters, deblockingFilter, allowCodeImport.
ScriptValue native_Loader__loadFilePromiseStart(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderObject* self = loaderOf(argv[0]);
    LoaderInfoObject* info = self->contentLoaderInfo();
    info->reset();
    if (callerVersion(env) > 10)
        info->setParameters(objectArg(argv[5]));
    self->removeContent(ContentStop::Keep);
    ScriptObject* parent = objectArg(argv[4]);
    checkRequestedContentParent(env, parent);
    self->setPromiseLoading(false);
    prepareTarget(env, self, booleanOf(argv[1]), argv[2], argv[3], booleanOf(argv[7]));
    self->setPromiseLoading(true);
    if (callerVersion(env) > 10)
        self->setRequestedParent(static_cast<DisplayObject*>(parent));
    self->dispatchOpen();
    return kUndefinedValue;
}

// One block of a file promise: handed to the target, then the array is
// emptied so that the file is never held twice.
ScriptValue native_Loader__promiseLoadProgress(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderObject* self = loaderOf(argv[0]);
    auto* bytes = static_cast<ByteArrayObject*>(objectArg(argv[1]));
    if (!bytes)
        env->toplevel()->raiseNullArgumentError("bytes");
    if (self->promiseLoading() && bytes->bytes().length() > 0) {
        self->deliver(bytes->bytes().data(), bytes->bytes().length());
        bytes->bytes().clear();
    }
    return kUndefinedValue;
}

ScriptValue native_Loader__promiseLoadCompleted(MethodEnv*, int32_t, ScriptValue* argv) {
    LoaderObject* self = loaderOf(argv[0]);
    if (self->promiseLoading()) {
        self->setPromiseLoading(false);
        self->finishTarget();
    }
    return kUndefinedValue;
}

ScriptValue native_Loader__promiseLoadClose(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return native_Loader__promiseLoadCompleted(env, argc, argv);
}

ScriptValue native_Loader__dispatchIOErrorEvent(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderObject* self = loaderOf(argv[0]);
    PlayerVMCore* core = coreOf(env);
    EventKind kind;
    kind.type = playerString(core, kPlayerStrIoError);
    dispatchIOErrorEvent(self->contentLoaderInfo(), kind, int32_t(core->valueToNumber(argv[1])), nullptr);
    self->setPromiseLoading(false);
    return kUndefinedValue;
}

ScriptValue native_Loader__getJPEGLoaderContextdeblockingfilter(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptObject* context = objectArg(argv[1]);
    if (callerVersion(env) < 10 || !context || !isPlayerClassInstance(context, kPlayerJPEGLoaderContext))
        return env->core()->doubleToValue(0);
    ScriptValue v = env->toplevel()->getPublicProperty(argv[1], env->core()->internStringLatin1("deblockingFilter"));
    return env->core()->doubleToValue(env->core()->valueToNumber(v));
}

ScriptValue native_Loader__unload(MethodEnv*, int32_t, ScriptValue* argv) {
    LoaderObject* self = loaderOf(argv[0]);
    bool stop = booleanOf(argv[1]);
    bool gc = booleanOf(argv[2]);
    self->unload(!stop ? ContentStop::Keep : gc ? ContentStop::StopAndCollect : ContentStop::Stop);
    return kUndefinedValue;
}

ScriptValue native_Loader__close(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!loaderOf(argv[0])->close())
        raise(env, kClassIOError, kStreamNotOpenMessage);
    return kUndefinedValue;
}

// Null across sandboxes the caller may not reach, and while an image waits
// for its decode.
ScriptValue native_Loader_get_content(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderObject* self = loaderOf(argv[0]);
    DisplayObject* content = self->content();
    if (!content || self->state() == LoadState::AwaitingDecode)
        return kNullObject;
    SecurityContext* caller = scopeOf(env)->callerSecurityContext();
    SecurityContext* side = content->securityContext();
    if (!caller || !side)
        return kNullObject;
    if (caller != side) {
        uint32_t level = SecurityContext::accessLevelTo(caller, side);
        if (level != kAccessAllowed)
            scopeOf(env)->throwSecurityViolation(int32_t(level), "Loader.content", caller->contentUrl().text(),
                                                 side->contentUrl().text());
    }
    return objectToValue(content);
}

ScriptValue native_Loader_get_contentLoaderInfo(MethodEnv*, int32_t, ScriptValue* argv) {
    return objectToValue(loaderOf(argv[0])->contentLoaderInfo());
}

ScriptValue native_Loader__getUncaughtErrorEvents(MethodEnv*, int32_t, ScriptValue* argv) {
    ScriptObject* o = loaderOf(argv[0])->uncaughtErrorEvents();
    return o ? objectToValue(o) : kNullObject;
}

ScriptValue native_Loader__setUncaughtErrorEvents(MethodEnv*, int32_t, ScriptValue* argv) {
    loaderOf(argv[0])->setUncaughtErrorEvents(objectArg(argv[1]));
    return kUndefinedValue;
}

namespace {

const PlayerStepRegistration forgetLoaderStateStep(PlayerMoment::ReleaseLast, 20, &forgetLoaderState);
const PlayerStepRegistration servePendingLoadersStep(PlayerMoment::ServeQueuedWork, 10, &servePendingLoaders);

}  // namespace

}  // namespace tuvo
