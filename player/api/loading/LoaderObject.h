// The native half of Loader: one load at a time of a movie or an image,
// from bytes or from a file promise, into the Loader's own child list (or a
// container the caller names). The load target is a movie of the movie
// loader, whose reports (progress, first frame, end, failure) drive the
// completion state machine that sends "init" and "complete" on the Loader's
// LoaderInfo.
#pragma once

#include <cstdint>
#include <string>

#include "player/api/display/DisplayObject.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class ApplicationDomainObject;
class LoaderInfoObject;
class LoaderURLLoader;
class PlayerTopScope;
struct NativeClassEntry;

// The states of a load; the transitions are those of the Loader's
// completion state machine.
enum class LoadState : uint8_t { Idle, Loading, Initialized, DataComplete, AwaitingDecode };

// Whether removing the content also stops its subtree (and asks for a
// collection).
enum class ContentStop : uint8_t { Keep, Stop, StopAndCollect };

class LoaderObject;
struct CharacterDef;

// What the load target reports, passed on to its Loader.
class LoaderTargetListener final : public MovieLoadListener {
public:
    explicit LoaderTargetListener(LoaderObject* owner) : owner_(owner) {}
    void loadOpened() override;
    void loadProgress(int64_t bytesLoaded, int64_t bytesTotal) override;
    void loadComplete() override;
    void loadError(int32_t errorId, const char* text) override;
    bool refusesCodeImport() override;

private:
    LoaderObject* owner_;
};

class LoaderObject : public DisplayObject {
public:
    static void* create(void* classObject);
    LoaderObject(DispatchTable* vt, ScriptObject* proto) : DisplayObject(vt, proto), listener_(this) { captureCreationStack(); }
    ~LoaderObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    LoaderInfoObject* contentLoaderInfo() const { return contentLoaderInfo_; }
    DisplayObject* content() const { return content_; }
    const std::string& url() const { return url_; }
    int32_t streamAccess() const { return streamAccess_; }
    LoadState state() const { return state_; }
    void setStreamAccess(int32_t access) { streamAccess_ = access; }
    // The LoaderContext's imageDecodingPolicy is "onLoad": a loaded image is
    // decoded on the player's background work thread once its bytes are in,
    // and the Loader enters its content's first frame ("init", then
    // "complete") only when the pixels are there (on a virtual clock the
    // frame waits for them); unloading or replacing the load cancels it.
    void setDecodeOnLoad(bool on) {
        decodeOnLoad_ = on;
        decodeTried_ = false;
    }
    // Whether the Loader waits for such a decode.
    bool waitsForDecode();

    // ---- starting a load ----
    // The load target of a load from bytes: a movie for the caller's URL in
    // the domain, placed as a root node of its own.
    void prepareBytesTarget(PlayerTopScope* scope, ApplicationDomainObject* domain, bool allowCodeImport);
    // The load target of a load from a URL: a movie for the absolute URL in
    // the domain (its sandbox follows from where the data comes from).
    // With intoOwnDomain the content joins the loading code's security
    // domain when the server's policy file lets it.
    void prepareUrlTarget(ApplicationDomainObject* domain, const std::string& url, bool intoOwnDomain);
    // The URL loader of the running URL load (it lets go by urlLoaderGone).
    void setUrlLoader(LoaderURLLoader* loader) { urlLoader_ = loader; }
    SwfMovie* loadTarget() const { return loadTarget_; }
    // The URL load has its request: Loading, no bytes yet, and the JPEG
    // deblocking strength kept for the decoder.
    void startUrlLoad(double deblockingFilter);
    LoaderURLLoader* urlLoader() const { return urlLoader_; }
    void urlLoaderGone(LoaderURLLoader* loader);
    // Saves the stream's status and URLs and lets go of the URL loader.
    void detachUrlLoader();
    // Detaches the URL loader and closes its stream.
    void abortLoad();
    // HTTPStatusEvent on the LoaderInfo with the live or the saved status
    // (none while the status is unknown).
    void dispatchHttpStatus();
    // Tells the current target (and the listeners) how many bytes come.
    void announceLength(uint32_t length);
    // Hands bytes to the current target.
    void deliver(const uint8_t* data, int64_t length);
    // The target has all its data: its first frame is shown, then the load
    // ends (with success).
    void finishTarget();
    // Run by the player's queued work for a waiting Loader: enters the first
    // frame of bytes handed over and places the content. False while that
    // is under way (a nested run of the queued work).
    bool enterFirstFrame();
    void setRequestedParent(DisplayObject* parent) { requestedContentParent_.set(this, parent); }

    // ---- what the movie loader reports ----
    void loadProgress(int64_t bytesLoaded, int64_t bytesTotal);
    bool allowsCodeImport() const { return allowCodeImport_; }

    // ---- the completion state machine ----
    void dispatchOpen();
    void setBytesTotal(uint32_t total);
    void contentReady();
    void placeContent(DisplayObject* content);
    // Run by the player's queued-actions step for a waiting Loader.
    void initReached();
    // Who hears that the load ended with its content in place, after
    // "complete" (the text field whose img element the Loader shows).
    using CompletionObserver = void (*)(LoaderObject* loader);
    void setCompletionObserver(CompletionObserver observer) { completionObserver_ = observer; }
    void dataComplete();
    void failIO(int32_t errorId);
    void failWithSecurityError(int32_t errorId, String* a1, String* a2);
    void removeContent(ContentStop stop);
    void unload(ContentStop stop);
    // False when there was nothing to close.
    bool close();

    // The file-promise side.
    bool promiseLoading() const { return promiseLoading_; }
    ScriptObject* uncaughtErrorEvents() const { return uncaughtErrorEvents_; }
    void setUncaughtErrorEvents(ScriptObject* o) { uncaughtErrorEvents_.set(this, o); }
    void setPromiseLoading(bool on) { promiseLoading_ = on; }

private:
    void dispatchProgress();
    void leavePendingList();
    void releaseTarget();
    // The load target: a new movie in the domain, placed as a root node of
    // its own, that the Loader's LoaderInfo follows.
    SwfMovie* makeTarget(ApplicationDomainObject* domain, SecurityContext* context);
    DisplayObject* makeContentObject(SwfMovie* movie);

    LoaderTargetListener listener_;
    LoadState state_ = LoadState::Idle;
    RCMember<DisplayObject> content_;
    RCMember<LoaderInfoObject> contentLoaderInfo_;
    RCMember<ApplicationDomainObject> applicationDomain_;
    RCMember<DisplayObject> requestedContentParent_;
    RCMember<ScriptObject> uncaughtErrorEvents_;
    GCMember<SwfMovie> loadTarget_;
    SwfMovieHandle* movieHandle_ = nullptr;
    LoaderURLLoader* urlLoader_ = nullptr;
    std::string url_;
    std::string requestURL_;
    std::string responseURL_;
    int32_t httpStatus_ = -1;
    double deblockingFilter_ = 0;
    uint32_t bytesLoaded_ = 0;
    uint32_t bytesTotal_ = 0;
    int32_t streamAccess_ = 0;
    bool fromBytes_ = false;
    bool allowCodeImport_ = true;
    bool securityFailed_ = false;
    bool attachmentFailed_ = false;
    bool promiseLoading_ = false;
    bool pending_ = false;
    bool failed_ = false;
    bool decodeOnLoad_ = false;
    CompletionObserver completionObserver_ = nullptr;
    bool decodeTried_ = false;
    // The image definition being decoded ahead, of the movie then loading
    // (the definition goes with that movie: it is read only while the
    // movie is still the load target).
    CharacterDef* decodedAhead_ = nullptr;
    SwfMovie* decodedAheadMovie_ = nullptr;
    // The first frame of a load from bytes: waiting for the player's queued
    // work, being entered, or done (or none to enter).
    enum class FirstFrame : uint8_t { None, Waiting, Entering };
    FirstFrame firstFrame_ = FirstFrame::None;
};

class LoaderClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit LoaderClass(DispatchTable* vt);
};

void nativeClass_LoaderClass(NativeClassEntry& e);

ScriptValue native_Loader__load(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Loader__loadBytes(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Loader__loadFilePromiseStart(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Loader__promiseLoadProgress(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Loader__promiseLoadCompleted(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Loader__promiseLoadClose(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Loader__dispatchIOErrorEvent(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Loader__getJPEGLoaderContextdeblockingfilter(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Loader__unload(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Loader__close(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Loader_get_content(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Loader_get_contentLoaderInfo(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Loader__getUncaughtErrorEvents(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Loader__setUncaughtErrorEvents(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
