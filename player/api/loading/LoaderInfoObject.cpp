#include "player/api/loading/LoaderInfoObject.h"

#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/loading/ApplicationDomainObject.h"
#include "player/api/loading/LoaderObject.h"
#include "player/api/loading/MovieLoaderInfo.h"
#include "player/api/loading/SandboxBridgeProxy.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayNode.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/SwfMovieHandle.h"
#include "player/security/SecurityContext.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Player message ids.
constexpr int32_t kNotSwfMessage = 2098;
constexpr int32_t kNotLoadedMessage = 2099;
constexpr int32_t kDomainAccessMessage = 2119;
constexpr int32_t kBytesAccessMessage = 2121;
constexpr int32_t kBridgeSetMessage = 3206;

LoaderInfoObject* infoOf(ScriptValue v) {
    return isObjectValue(v) ? static_cast<LoaderInfoObject*>(valuePointer(v)) : nullptr;
}

PlayerVMCore* coreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }
PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }

ScriptValue objectOrNull(ScriptObject* o) { return o ? objectToValue(o) : kNullObject; }

const char* urlText(SecurityContext* c) { return c ? c->contentUrl().text() : ""; }

// The loading side and the content side of a LoaderInfo's access questions.
struct ContextPair {
    SecurityContext* loading = nullptr;
    SecurityContext* content = nullptr;
};

ContextPair contextPair(MethodEnv* env, LoaderInfoObject* info) {
    ContextPair pair;
    if (LoaderObject* loader = info->loader()) {
        pair.loading = loader->securityContext();
        if (SwfMovie* m = info->movie(); m && loader->content())
            pair.content = m->securityContext() ? m->securityContext() : pair.loading;
        return pair;
    }
    SecurityContext* caller = scopeOf(env)->callerSecurityContext();
    pair.loading = pair.content = caller;
    if (SwfMovie* m = info->movie(); m && m->securityContext() && coreOf(env)->debuggerEnabled())
        pair.loading = pair.content = m->securityContext();
    return pair;
}

void requireInit(MethodEnv* env, LoaderInfoObject* info) {
    if (!info->initialized())
        coreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassError), kNotLoadedMessage);
}

void requireSwf(MethodEnv* env, LoaderInfoObject* info) {
    requireInit(env, info);
    if (!info->isSwf_)
        coreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassError), kNotSwfMessage);
}

}  // namespace

void* LoaderInfoObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) LoaderInfoObject(it, c->prototype());
}

LoaderInfoObject* LoaderInfoObject::make(PlayerTopScope* scope) {
    auto* info = static_cast<LoaderInfoObject*>(create(scope->playerClass(kPlayerLoaderInfo)));
    ScriptValue argv[1] = {kUndefinedValue};
    ScriptValue shared = scope->playerClass(kPlayerEventDispatcher)->construct(0, argv);
    info->sharedEvents_.set(info, static_cast<ScriptObject*>(valuePointer(shared)));
    return info;
}

LoaderInfoObject::~LoaderInfoObject() {
    if (movieHandle_)
        movieHandle_->release();
}

bool LoaderInfoObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(loader_.get());
    gc->markObject(contentObject_.get());
    gc->markObject(applicationDomain_.get());
    gc->markValue(movieParameters_.word());
    gc->markObject(parameters_.get());
    gc->markObject(sharedEvents_.get());
    gc->markObject(parentSandboxBridge_.get());
    gc->markObject(childSandboxBridge_.get());
    gc->markObject(parentBridgeOwner_.get());
    gc->markObject(childBridgeOwner_.get());
    gc->markObject(bytes_.get());
    gc->markObject(uncaughtErrorEvents_.get());
    gc->markObject(contentType_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

LoaderObject* LoaderInfoObject::loader() const { return loader_; }

void LoaderInfoObject::setApplicationDomain(ApplicationDomainObject* d) { applicationDomain_.set(this, d); }

void LoaderInfoObject::setMovieHandle(SwfMovieHandle* handle) {
    if (handle)
        handle->retain();
    if (movieHandle_)
        movieHandle_->release();
    movieHandle_ = handle;
}

void LoaderInfoObject::attach(SwfMovieHandle* handle, LoaderObject* loader, DisplayObject* content,
                              ApplicationDomainObject* domain, LoaderInfoFill fill) {
    setMovieHandle(handle);
    loader_.set(this, loader);
    contentObject_.set(this, content);
    applicationDomain_.set(this, domain);
    initialized_ = fill == LoaderInfoFill::Now;
    parentSandboxBridge_.set(this, nullptr);
    childSandboxBridge_.set(this, nullptr);
    parentBridgeOwner_.set(this, nullptr);
    childBridgeOwner_.set(this, nullptr);
    uncaughtErrorEvents_.set(this, nullptr);
    bytes_.set(this, nullptr);
    if (initialized_)
        fillProperties();
}

void LoaderInfoObject::reset() {
    width_ = height_ = frameRate_ = 0;
    swfVersion_ = actionScriptVersion_ = 0;
    movieParameters_.set(this, kUndefinedValue);
    contentType_.set(this, nullptr);
    initialized_ = isSwf_ = false;
    applicationDomain_.set(this, nullptr);
    setMovieHandle(nullptr);
    contentObject_.set(this, nullptr);
    parameters_.set(this, nullptr);
    childSandboxBridge_.set(this, nullptr);
    bytes_.set(this, nullptr);
}

SwfMovie* LoaderInfoObject::movie() {
    if (movieHandle_ && movieHandle_->movie)
        return movieHandle_->movie;
    if (movieHandle_) {
        // The movie went away: the content the Loader still shows stands
        // for it.
        setMovieHandle(nullptr);
        if (LoaderObject* l = loader_) {
            contentObject_.set(this, l->content());
            loader_.set(this, nullptr);
        }
    }
    DisplayObject* content = contentObject_;
    DisplayNode* node = content ? content->node() : nullptr;
    return node && node->def ? node->def->owner : nullptr;
}

void LoaderInfoObject::fillProperties() {
    SwfMovie* m = movie();
    if (!m)
        return;
    PlayerVMCore* core = playerCore();
    auto setType = [&](const char* type) { contentType_.set(this, core->internStringLatin1(type)); };
    switch (m->contentKind) {
    case kContentMovie:
        setType("application/x-thundle-zarvel");
        isSwf_ = true;
        swfVersion_ = m->swfVersionByte ? m->swfVersionByte : uint32_t(m->swfVersion());
        actionScriptVersion_ = (m->fileAttributes & kAttributeActionScript3) ? 3 : 2;
        // The frame's right and bottom edges, whole pixels (the fraction
        // dropped).
        width_ = m->frameRect.xmax / 20;
        height_ = m->frameRect.ymax / 20;
        frameRate_ = m->frameRate;
        return;
    case kContentJpeg: setType("image/jpeg"); break;
    case kContentPng: setType("image/png"); break;
    case kContentGif: setType("image/gif"); break;
    case kContentJpegXr: setType("image/jpegxr"); break;
    case kContentKtf: setType("image/ktf"); break;
    default: return;
    }
    isSwf_ = false;
    LoaderObject* l = loader_;
    if (!l)
        return;
    contentObject_.set(this, l->content());
    // A wrapped image's frame is the image.
    if (l->content()) {
        width_ = m->frameRect.xmax / 20;
        height_ = m->frameRect.ymax / 20;
    }
}

void LoaderInfoObject::initStep() {
    initialized_ = true;
    if (!movieHandle_)
        return;
    fillProperties();
    dispatchSimpleEvent(playerCore()->constantString(kPlayerStrInit), EventBubbles::No, EventCancelable::No);
}

void LoaderInfoObject::dispatchLoadIOError(int32_t errorId) {
    PlayerVMCore* core = playerCore();
    EventKind kind;
    kind.type = playerString(core, kPlayerStrIoError);
    LoaderObject* l = loader_;
    String* url = l ? core->newStringFromUTF8CString(l->url().c_str()) : nullptr;
    dispatchIOErrorEvent(this, kind, errorId, url);
}

void* LoaderInfoClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) LoaderInfoClass(t);
}

// Script cannot make a LoaderInfo: ArgumentError 2012.
LoaderInfoClass::LoaderInfoClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createUninstantiable) {
    createPrototype();
}

void nativeClass_LoaderInfoClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&LoaderInfoClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(LoaderInfoClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(LoaderInfoObject));
}

// ---------------------------------------------------------------------------
// Natives

ScriptValue native_LoaderInfo_get_loaderURL(MethodEnv* env, int32_t, ScriptValue* argv) {
    SecurityContext* loading = contextPair(env, infoOf(argv[0])).loading;
    return loading ? stringToValue(coreOf(env)->newStringFromUTF8CString(urlText(loading))) : kNullString;
}

ScriptValue native_LoaderInfo_get_url(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    SwfMovie* m = info->movie();
    SecurityContext* content = m && m->securityContext() ? m->securityContext() : contextPair(env, info).content;
    if (!content)
        return kNullString;
    return stringToValue(coreOf(env)->newStringFromUTF8CString(urlText(content)));
}

ScriptValue native_LoaderInfo_get_isURLInaccessible(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    if (!info->movie())
        return kTrueValue;
    ContextPair pair = contextPair(env, info);
    return boolToValue(!pair.content);
}

ScriptValue native_LoaderInfo_get_bytesLoaded(MethodEnv*, int32_t, ScriptValue* argv) {
    SwfMovie* m = infoOf(argv[0])->movie();
    return uintToValue(m ? uint32_t(m->totalReceived) : 0);
}

ScriptValue native_LoaderInfo_get_bytesTotal(MethodEnv*, int32_t, ScriptValue* argv) {
    SwfMovie* m = infoOf(argv[0])->movie();
    if (!m)
        return uintToValue(0);
    int64_t total = m->expectedLength >= 0 ? m->expectedLength : m->totalReceived;
    return uintToValue(uint32_t(total < 0 ? 0 : total));
}

ScriptValue native_LoaderInfo_get_applicationDomain(MethodEnv* env, int32_t, ScriptValue* argv) {
    ApplicationDomainObject* d = infoOf(argv[0])->applicationDomain_;
    SecurityContext* caller = scopeOf(env)->callerSecurityContext();
    if (!d || !caller || !d->owner())
        return kNullObject;
    if (!SecurityContext::canAccess(caller, d->owner(), ViolationReport::Report)) {
        PlayerVMCore* core = coreOf(env);
        core->raisePlayerError(env->toplevel()->builtinClass(kClassSecurityError), kDomainAccessMessage,
                               core->newStringFromUTF8CString(urlText(caller)),
                               core->newStringFromUTF8CString(urlText(d->owner())));
    }
    return objectToValue(d);
}

ScriptValue native_LoaderInfo_get_swfVersion(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    requireSwf(env, info);
    return uintToValue(info->swfVersion_);
}

ScriptValue native_LoaderInfo_get_actionScriptVersion(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    requireSwf(env, info);
    return uintToValue(info->actionScriptVersion_);
}

ScriptValue native_LoaderInfo_get_frameRate(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    requireSwf(env, info);
    return env->core()->doubleToValue(info->frameRate_);
}

ScriptValue native_LoaderInfo_get_width(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    requireInit(env, info);
    return intToValue(int32_t(info->width_));
}

ScriptValue native_LoaderInfo_get_height(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    requireInit(env, info);
    return intToValue(int32_t(info->height_));
}

ScriptValue native_LoaderInfo_get_contentType(MethodEnv*, int32_t, ScriptValue* argv) {
    String* type = infoOf(argv[0])->contentType_;
    return stringToValue(type);
}

ScriptValue native_LoaderInfo_get_sharedEvents(MethodEnv*, int32_t, ScriptValue* argv) {
    return objectOrNull(infoOf(argv[0])->sharedEvents_);
}

ScriptValue native_LoaderInfo_get_sameDomain(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    requireInit(env, info);
    ContextPair pair = contextPair(env, info);
    return boolToValue(pair.loading && pair.content && pair.loading->exactRealm() == pair.content->exactRealm());
}

ScriptValue native_LoaderInfo_get_parentAllowsChild(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    requireInit(env, info);
    ContextPair pair = contextPair(env, info);
    return boolToValue(pair.loading && pair.content &&
                       SecurityContext::canAccess(pair.content, pair.loading, ViolationReport::Report));
}

ScriptValue native_LoaderInfo_get_childAllowsParent(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    requireInit(env, info);
    ContextPair pair = contextPair(env, info);
    return boolToValue(pair.loading && pair.content &&
                       (pair.loading == pair.content ||
                        SecurityContext::accessLevelTo(pair.loading, pair.content) == kAccessAllowed));
}

namespace {

// loader and content: refused across sandboxes with the player's violation.
void checkSide(MethodEnv* env, SecurityContext* side, const char* apiName) {
    SecurityContext* caller = scopeOf(env)->callerSecurityContext();
    if (!caller || !side || caller == side)
        return;
    uint32_t level = SecurityContext::accessLevelTo(caller, side);
    if (level != kAccessAllowed)
        scopeOf(env)->throwSecurityViolation(int32_t(level), apiName, urlText(caller), urlText(side));
}

}  // namespace

ScriptValue native_LoaderInfo_get_loader(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    if (scopeOf(env)->callerSwfVersion() <= 9)
        requireInit(env, info);
    ContextPair pair = contextPair(env, info);
    if (!pair.loading)
        return kNullObject;
    checkSide(env, pair.loading, "LoaderInfo.loader");
    return objectOrNull(info->loader());
}

ScriptValue native_LoaderInfo_get_content(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    ContextPair pair = contextPair(env, info);
    if (!pair.content)
        return kNullObject;
    checkSide(env, pair.content, "LoaderInfo.content");
    if (LoaderObject* l = info->loader())
        return objectOrNull(l->content());
    SwfMovie* m = info->movie();
    DisplayNode* node = m ? static_cast<DisplayNode*>(m->node) : nullptr;
    return objectOrNull(DisplayObject::ofNode(node));
}

// The loaded bytes, copied once into one ByteArray that every read returns;
// content the loading code may not read reports 2121 and answers null.
ScriptValue native_LoaderInfo_get_bytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    SwfMovie* m = info->movie();
    if (!m)
        return kNullObject;
    LoaderObject* l = info->loader();
    if (l && l->streamAccess() != 1) {
        PlayerVMCore* core = coreOf(env);
        ScriptValue loaderUrl = native_LoaderInfo_get_loaderURL(env, 0, argv);
        ScriptValue url = native_LoaderInfo_get_url(env, 0, argv);
        dispatchSecurityErrorEvent(info, kBytesAccessMessage, isStringValue(loaderUrl) ? stringOf(loaderUrl) : nullptr,
                                   isStringValue(url) ? stringOf(url) : nullptr, playerString(core, kPlayerStrEmpty));
        return kNullObject;
    }
    if (!info->bytes_) {
        ScriptValue none[1] = {kUndefinedValue};
        ScriptValue made = env->toplevel()->builtinClass(kClassByteArray)->construct(0, none);
        info->bytes_.set(info, static_cast<ScriptObject*>(valuePointer(made)));
    }
    auto* array = static_cast<ByteArrayObject*>(info->bytes_.get());
    RefCountedBuffer* block = m->reader.block;
    uint32_t length = m->dataEnd > 0 ? uint32_t(m->dataEnd) : 0;
    if (block && block->data && array->bytes().length() != length) {
        array->bytes().setLength(length);
        std::memcpy(array->bytes().dataForWrite(), block->data, length);
    }
    return objectToValue(array);
}

// Parameters given to the load (from SWF 11 on), else the movie's own.
ScriptValue native_LoaderInfo__getArgs(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    if (info->parameters_ && scopeOf(env)->callerSwfVersion() > 10)
        return objectToValue(info->parameters_.get());
    if (isObjectValue(info->movieParameters_.word()))
        return info->movieParameters_.word();
    // The variables the movie started with (its query string, the host's).
    SwfMovie* movie = info->movie();
    ScriptObject* started = movie ? movie->parametersObject(SwfMovie::ParametersLookup::Existing) : nullptr;
    return started ? objectToValue(started) : info->movieParameters_.word();
}

ScriptValue native_LoaderInfo__getUncaughtErrorEvents(MethodEnv*, int32_t, ScriptValue* argv) {
    return objectOrNull(infoOf(argv[0])->uncaughtErrorEvents_);
}

ScriptValue native_LoaderInfo__setUncaughtErrorEvents(MethodEnv*, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    info->uncaughtErrorEvents_.set(info, isObjectValue(argv[1]) ? static_cast<ScriptObject*>(valuePointer(argv[1])) : nullptr);
    return kUndefinedValue;
}

// ---- sandbox bridges ----
// The side that set a bridge reads back its own object. Other sandboxes
// read a new proxy on every read, which copies every value crossing between
// the two top levels.

namespace {

enum class BridgeSide : uint8_t { Parent, Child };

ScriptValue readBridge(MethodEnv* env, ScriptObject* bridge, SecurityContext* owner) {
    if (!bridge)
        return kNullObject;
    SecurityContext* caller = scopeOf(env)->callerSecurityContext();
    if (caller && caller == owner)
        return objectToValue(bridge);
    return objectToValue(SandboxBridgeProxy::make(env->toplevel(), bridge));
}

bool mayScript(SecurityContext* caller, SecurityContext* side) {
    return caller && side && (caller == side || SecurityContext::canAccess(caller, side, ViolationReport::Report));
}

// The parent bridge is the loading side's: its setter must be able to
// script the Loader. The child bridge is the loaded side's: its setter must
// be able to script the content.
void writeBridge(MethodEnv* env, LoaderInfoObject* info, BridgeSide side, ScriptValue value) {
    SecurityContext* caller = scopeOf(env)->callerSecurityContext();
    bool allowed = false;
    if (side == BridgeSide::Parent) {
        LoaderObject* loader = info->loader();
        allowed = loader && mayScript(caller, loader->securityContext());
    } else {
        DisplayObject* content = info->contentObject_;
        allowed = (content && mayScript(caller, content->securityContext())) ||
                  mayScript(caller, contextPair(env, info).content);
    }
    const char* name = side == BridgeSide::Parent ? "parentSandboxBridge" : "childSandboxBridge";
    if (!allowed) {
        PlayerVMCore* core = coreOf(env);
        core->raisePlayerError(env->toplevel()->builtinClass(kClassSecurityError), kBridgeSetMessage,
                               core->newStringFromUTF8CString(urlText(caller)), core->newStringLatin1(name));
    }
    RCMember<ScriptObject>& bridge = side == BridgeSide::Parent ? info->parentSandboxBridge_ : info->childSandboxBridge_;
    GCMember<SecurityContext>& owner = side == BridgeSide::Parent ? info->parentBridgeOwner_ : info->childBridgeOwner_;
    if (isNullOrUndefined(value)) {
        bridge.set(info, nullptr);
        return;
    }
    if (!isObjectValue(value))
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    bridge.set(info, static_cast<ScriptObject*>(valuePointer(value)));
    owner.set(info, caller);
}

}  // namespace

ScriptValue native_LoaderInfo_get_parentSandboxBridge(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    return readBridge(env, info->parentSandboxBridge_, info->parentBridgeOwner_);
}

ScriptValue native_LoaderInfo_set_parentSandboxBridge(MethodEnv* env, int32_t, ScriptValue* argv) {
    writeBridge(env, infoOf(argv[0]), BridgeSide::Parent, argv[1]);
    return kUndefinedValue;
}

ScriptValue native_LoaderInfo_get_childSandboxBridge(MethodEnv* env, int32_t, ScriptValue* argv) {
    LoaderInfoObject* info = infoOf(argv[0]);
    return readBridge(env, info->childSandboxBridge_, info->childBridgeOwner_);
}

ScriptValue native_LoaderInfo_set_childSandboxBridge(MethodEnv* env, int32_t, ScriptValue* argv) {
    writeBridge(env, infoOf(argv[0]), BridgeSide::Child, argv[1]);
    return kUndefinedValue;
}

// A debugger's question: which LoaderInfo stands for the movie that an
// object's definitions came from. Only while the VM keeps script stack
// traces for a debugger, and only for local-trusted callers.
ScriptValue native_LoaderInfo_getLoaderInfoByDefinition(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isObjectValue(argv[1]))
        env->toplevel()->raiseArgumentErrorNamed(kErrorInvalidArgument, "object");
    if (!env->core()->debuggerAttached())
        return kNullObject;
    auto* object = static_cast<ScriptObject*>(valuePointer(argv[1]));
    auto* objectScope = static_cast<PlayerTopScope*>(object->toplevel());
    SwfMovie* movie = objectScope ? objectScope->rootObject() : nullptr;
    SecurityContext* side = movie ? movie->securityContext() : nullptr;
    SecurityContext* caller = scopeOf(env)->callerSecurityContext();
    if (!caller || caller->sandboxType() != kSandboxLocalTrusted) {
        PlayerVMCore* core = coreOf(env);
        core->raisePlayerError(env->toplevel()->builtinClass(kClassSecurityError), kDomainAccessMessage,
                               core->newStringFromUTF8CString(urlText(caller)),
                               core->newStringFromUTF8CString(urlText(side)));
    }
    LoaderInfoObject* info = movie ? loaderInfoOfMovie(scopeOf(env), movie) : nullptr;
    return info ? objectToValue(info) : kNullObject;
}

}  // namespace tuvo
