// The native half of LoaderInfo: what one loaded piece of content is (type,
// size, version, frame rate, URL), how far its load has come, who loaded it,
// and the dispatcher on which the load events arrive. Each Loader owns one;
// a movie that no Loader loaded (the main movie) gets one through the
// loaderInfo of its display objects.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ApplicationDomainObject;
class DisplayObject;
class LoaderObject;
class MethodEnv;
class PlayerTopScope;
class SwfMovie;
struct NativeClassEntry;
struct SwfMovieHandle;

// Whether attach fills the properties from the movie at once.
enum class LoaderInfoFill : uint8_t { Later, Now };

class LoaderInfoObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    // A new LoaderInfo of the player class, made natively.
    static LoaderInfoObject* make(PlayerTopScope* scope);
    LoaderInfoObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    ~LoaderInfoObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    void attach(SwfMovieHandle* handle, LoaderObject* loader, DisplayObject* content,
                ApplicationDomainObject* domain, LoaderInfoFill fill);
    // Empties the description before a load (the Loader, the parent bridge,
    // its owner and the shared dispatcher stay).
    void reset();
    // Marks the content initialised; with a movie, fills the properties and
    // sends "init".
    void initStep();
    void setMovieHandle(SwfMovieHandle* handle);
    void setApplicationDomain(ApplicationDomainObject* d);
    void setParameters(ScriptObject* p) { parameters_.set(this, p); }
    // The movie still alive behind the handle, else the one that defined the
    // content's character.
    SwfMovie* movie();
    LoaderObject* loader() const;
    bool initialized() const { return initialized_; }
    // An IOErrorEvent for a load that failed (the Loader's URL as text).
    void dispatchLoadIOError(int32_t errorId);

    // Script-visible state, read by the natives.
    RCMember<LoaderObject> loader_;
    RCMember<DisplayObject> contentObject_;
    RCMember<ApplicationDomainObject> applicationDomain_;
    ValueMember movieParameters_;
    RCMember<ScriptObject> parameters_;
    RCMember<ScriptObject> sharedEvents_;
    RCMember<ScriptObject> parentSandboxBridge_;
    RCMember<ScriptObject> childSandboxBridge_;
    GCMember<SecurityContext> parentBridgeOwner_;
    GCMember<SecurityContext> childBridgeOwner_;
    RCMember<ScriptObject> bytes_;
    RCMember<ScriptObject> uncaughtErrorEvents_;
    RCMember<String> contentType_;
    double width_ = 0;
    double height_ = 0;
    double frameRate_ = 0;
    uint32_t swfVersion_ = 0;
    uint32_t actionScriptVersion_ = 0;
    bool initialized_ = false;
    bool isSwf_ = false;

private:
    void fillProperties();

    SwfMovieHandle* movieHandle_ = nullptr;
};

class LoaderInfoClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit LoaderInfoClass(DispatchTable* vt);
};

void nativeClass_LoaderInfoClass(NativeClassEntry& e);

#define TUVO_LOADER_INFO_NATIVE(name) ScriptValue native_LoaderInfo_##name(MethodEnv* env, int32_t argc, ScriptValue* argv)
TUVO_LOADER_INFO_NATIVE(get_loaderURL);
TUVO_LOADER_INFO_NATIVE(get_url);
TUVO_LOADER_INFO_NATIVE(get_isURLInaccessible);
TUVO_LOADER_INFO_NATIVE(get_bytesLoaded);
TUVO_LOADER_INFO_NATIVE(get_bytesTotal);
TUVO_LOADER_INFO_NATIVE(get_applicationDomain);
TUVO_LOADER_INFO_NATIVE(get_swfVersion);
TUVO_LOADER_INFO_NATIVE(get_actionScriptVersion);
TUVO_LOADER_INFO_NATIVE(get_frameRate);
TUVO_LOADER_INFO_NATIVE(get_width);
TUVO_LOADER_INFO_NATIVE(get_height);
TUVO_LOADER_INFO_NATIVE(get_contentType);
TUVO_LOADER_INFO_NATIVE(get_sharedEvents);
TUVO_LOADER_INFO_NATIVE(get_sameDomain);
TUVO_LOADER_INFO_NATIVE(get_parentAllowsChild);
TUVO_LOADER_INFO_NATIVE(get_childAllowsParent);
TUVO_LOADER_INFO_NATIVE(get_loader);
TUVO_LOADER_INFO_NATIVE(get_content);
TUVO_LOADER_INFO_NATIVE(get_bytes);
TUVO_LOADER_INFO_NATIVE(get_parentSandboxBridge);
TUVO_LOADER_INFO_NATIVE(set_parentSandboxBridge);
TUVO_LOADER_INFO_NATIVE(get_childSandboxBridge);
TUVO_LOADER_INFO_NATIVE(set_childSandboxBridge);
TUVO_LOADER_INFO_NATIVE(_getArgs);
TUVO_LOADER_INFO_NATIVE(_getUncaughtErrorEvents);
TUVO_LOADER_INFO_NATIVE(_setUncaughtErrorEvents);
#undef TUVO_LOADER_INFO_NATIVE

}  // namespace tuvo
