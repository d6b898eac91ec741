// The native half of Sound: the loaded bytes and the CoreSound that
// describes them, the loader that streams them in, and what script asks of
// them (playing, extraction, PCM and MP3 loading from bytes, the tags).
// The bytes and the CoreSound change under the sound lock: the mixer may be
// decoding them on its own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/sound/CoreSound.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ByteArrayObject;
class MethodEnv;
class SecurityContext;
class SoundDecoder;
class SoundObject;
class URLRequestObject;
struct NativeClassEntry;

// The loader of one Sound load: the transfer's bytes are the sound's. The
// object is held (counted) until the load ends or the object lets go.
class SoundLoader final : public URLLoaderCore {
public:
    SoundLoader(CorePlayer* player, SoundObject* owner);
    ~SoundLoader() override;

    // The object lets go (close): nothing more reaches it.
    void detach();
    void ownerDestroyed() { owner_ = nullptr; }
    SoundObject* owner() const { return owner_; }

    bool beginLoad() override { return !released() && owner_; }
    void onOpen(int64_t expectedLength) override;
    bool onFinalURL(const char* text) override;
    void onData(const uint8_t* bytes, int64_t length) override;
    void onComplete() override;
    void onError() override;

private:
    void dropOwner();
    SoundObject* owner_;
};

class SoundObject : public EventDispatcherObject {
public:
    // Appends while buffering look again at the length after this many
    // bytes.
    static constexpr int32_t kBufferingCheckBytes = 2304;

    static void* create(void* classObject);
    SoundObject(DispatchTable* vt, ScriptObject* proto);
    ~SoundObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    CoreSound& coreSound() { return sound_; }
    SecurityContext* dataContext() const { return dataContext_; }
    ByteArrayObject* sampleData() const { return sampleData_.get(); }
    bool loadingFromUrl() const { return loadingFromUrl_; }

    // ---- the natives' operations ----
    void load(MethodEnv* env, URLRequestObject* request, bool checkPolicyFile, double bufferTimeMs);
    void close(MethodEnv* env);
    ScriptValue play(MethodEnv* env, double startTimeMs, int32_t loops, ScriptValue transform);
    // Milliseconds.
    double length();
    const std::string& url() const { return url_; }
    bool urlInaccessible(MethodEnv* env);
    uint32_t bytesLoaded() const { return bytesLoaded_; }
    uint32_t bytesTotal() const { return bytesTotal_; }
    double extract(MethodEnv* env, ByteArrayObject* target, double length, double startPosition);
    void loadCompressed(MethodEnv* env, ByteArrayObject* bytes, uint32_t count);
    void loadPcm(MethodEnv* env, ByteArrayObject* bytes, uint32_t samples, String* format, bool stereo, double rate);
    ScriptValue id3(MethodEnv* env);

    // ---- what the loader reports ----
    void transferOpened();
    void transferLength(int64_t length);
    void transferData(const uint8_t* bytes, int32_t length);
    void transferFinalURL(const char* text);
    void transferComplete();
    void transferFailed();
    void loaderGone(SoundLoader* loader);

private:
    // Appends bytes as they come from the network: the buffer grows, the
    // buffering flag follows the length, and the first bytes tell the tag
    // and the format. True when an ID3v2 tag to announce was found.
    bool appendBytes(const uint8_t* bytes, int32_t length);
    // The frames of the MP3 data measured so far (44.1 kHz frames).
    void measureMp3();
    void completeLoad();
    void dispatchProgress();
    void dispatchId3();
    void releaseData();
    // SecurityError 2121 naming the operation when the caller may not
    // read the sound's data.
    void checkDataAccess(MethodEnv* env, const char* operation);

    CoreSound sound_;
    SoundLoader* loader_ = nullptr;
    uint8_t* buffer_ = nullptr;
    int32_t held_ = 0;
    int32_t capacity_ = 0;
    int32_t scanPosition_ = 0;
    int64_t measuredFrames_ = 0;
    int32_t firstFrameRate_ = 0;
    int32_t id3Size_ = 0;
    bool checkPolicyFile_ = false;
    bool loadingFromUrl_ = false;
    int32_t bufferingDistance_ = kBufferingCheckBytes;
    double bufferTimeMs_ = 1000;
    double bufferUntilMs_ = 1000;
    RCMember<ByteArrayObject> sampleData_;
    std::string url_;
    uint32_t bytesLoaded_ = 0;
    uint32_t bytesTotal_ = 0;
    SecurityContext* creatorContext_ = nullptr;
    SecurityContext* dataContext_ = nullptr;
    std::unique_ptr<SoundDecoder> extractDecoder_;
    int64_t extractPosition_ = 0;
};

class SoundClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit SoundClass(DispatchTable* vt);
};

void nativeClass_SoundClass(NativeClassEntry& e);

ScriptValue native_Sound__load(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Sound_close(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Sound_play(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Sound_extract(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Sound_loadCompressedDataFromByteArray(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Sound_loadPCMFromByteArray(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Sound_get_length(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Sound_get_isBuffering(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Sound_get_url(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Sound_get_isURLInaccessible(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Sound_get_bytesLoaded(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Sound_get_bytesTotal(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Sound_get_id3(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
