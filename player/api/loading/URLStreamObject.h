// The native half of URLStream: the reader of the bytes received so far,
// the loader of the transfer in progress, and the events the transfer
// becomes ("open", "progress", "httpStatus", "complete", "ioError",
// "securityError"). URLStreamLoader (the loader) and URLStreamReader (the
// byte queue the read operations consume) live beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/net/socket/ByteQueue.h"
#include "player/net/url/URLLoaderCore.h"
#include "vm/builtins/DataReader.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class PlatformFileSystem;
class SecurityContext;
class URLRequestObject;
class URLStreamObject;
struct NativeClassEntry;

// The most bytes a URLStream holds unread (all of a URLLoader's body, which
// it reads at the end): a body that outgrows them ends its load with
// "ioError" rather than taking the process's memory. A stream read as its
// bytes arrive never comes near it.
constexpr size_t kDefaultStreamUnreadLimit = size_t(256) << 20;
size_t streamUnreadLimit();
// Tests choose a smaller limit; 0 restores the default.
void setStreamUnreadLimit(size_t bytes);

// The most bytes of one load a URLStream keeps in memory while they wait
// to be read: beyond them the bytes go to a temporary file, which holds
// them (all of them, those in memory moved there) until they are read.
constexpr size_t kStreamMemoryBytes = size_t(8) << 20;

// The bytes of one load not yet read, in arrival order: in memory (a
// ByteChainBuffer) while few, in a temporary file of the player's file
// service (a DataSourceReader) once many wait. While held (a redirect waits
// for its access check) nothing is available.
class URLStreamReader final : public DataReader {
public:
    explicit URLStreamReader(Toplevel* toplevel, PlatformFileSystem* files = nullptr);
    ~URLStreamReader() override;
    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t available() override;
    void read(void* destination, uint32_t n) override;
    // False when the temporary file refused the bytes (they are lost).
    bool append(const uint8_t* bytes, size_t n);
    // Held or not.
    size_t unread() const;
    void discard();
    // Whether the bytes wait in a temporary file.
    bool diskBacked() const { return diskBacked_; }
    bool held = false;

private:
    // Moves what waits in memory to a temporary file; false (the bytes
    // kept in memory) when none can be made.
    bool moveToDisk();

    Toplevel* toplevel_;  // the stream's, which outlives it
    PlatformFileSystem* files_;
    std::unique_ptr<ByteQueue> bytes_;
    bool diskBacked_ = false;
};

// The loader of one URLStream load: the transfer's reports become the
// object's events. The object is held (counted) until the load ends or the
// object lets go of it.
class URLStreamLoader final : public URLLoaderCore {
public:
    URLStreamLoader(CorePlayer* player, URLStreamObject* owner);
    ~URLStreamLoader() override;

    // The object lets go (close, a new load): nothing more reaches it, and
    // the stream is released.
    void detach();
    URLStreamObject* owner() const { return owner_; }
    // The access check refused the request or its final URL (url):
    // "securityError" errorId (2048: the data may not be read, 2170: the
    // headers may not be sent), then the load ends without "ioError".
    void refuse(int32_t errorId, const char* url);
    void onHeadersDenied(const char* url) override;
    // The server's certificate failed the checks: the stream's
    // "certificateError" listeners decide (URLStreamObject).
    int32_t askCertificateTrust(const char* message) override;
    // The object is being destroyed (the collector's teardown): forgotten
    // without touching its count.
    void ownerDestroyed() { owner_ = nullptr; }

    // A stream has no target movie: its bytes are the object's.
    bool beginLoad() override { return !released() && owner_; }
    void onResponseHeaders(const HttpHeaderBlock& headers, int32_t status) override;
    void onOpen(int64_t expectedLength) override;
    bool onFinalURL(const char* text) override;
    void onData(const uint8_t* bytes, int64_t length) override;
    void onComplete() override;
    void onError() override;
    // A redirect keeps the request's own query and never climbs above its
    // root.
    std::string redirectTarget(const char* target) override;
    // A data load asks first whether its content may read the URL: the
    // request reaches the network only when that is allowed, and a refusal
    // ends the load with "securityError" without a byte sent.
    void startTransfer() override;

private:
    // The access check of the request's URL answered.
    static void requestAnswered(URLStreamCore* stream, const char* url, bool allowed);
    void dropOwner();
    URLStreamObject* owner_;
    bool refused_ = false;
};

class URLStreamObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    URLStreamObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) { captureCreationStack(); }
    ~URLStreamObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    URLStreamReader* reader() const { return reader_.get(); }
    URLStreamLoader* loader() const { return loader_; }

    // ---- what the loader reports ----
    void transferOpened();
    void transferHeaders(int32_t status);
    void transferFinalURL(const char* text);
    void transferData(const uint8_t* bytes, int64_t length);
    void transferLength(int64_t length);
    void transferComplete();
    void transferFailed();
    void transferRefused(int32_t errorId, const char* url);
    // The response's head: "httpResponseStatus" with the status, the final
    // URL and the response headers (one URLRequestHeader per header line),
    // for a status above 0.
    void reportHttpResponse(int32_t status, const std::string& headerText);
    // The loader is gone (its stream's end).
    void loaderGone(URLStreamLoader* loader);
    // A certificate problem (message: what was wrong): without a
    // "certificateError" listener the platform's default (refused);
    // otherwise a cancelable SecurityErrorEvent (2128) with the message,
    // and a listener that prevents its default accepts the certificate.
    int32_t askCertificateTrust(const char* message);
    // The access check of the final URL answered: held bytes and a held
    // completion go out, or the load is refused.
    void accessChecked(bool allowed);

    // ---- the natives' operations ----
    void load(MethodEnv* env, URLRequestObject* request);
    // Drops the transfer, the reader and the request.
    void closeStream();
    bool connected() const { return reader_ != nullptr; }
    // IOError 2029 without a reader.
    URLStreamReader* requireReader(MethodEnv* env);
    int32_t readObjectDepth = 0;

private:
    void dispatchProgress();
    void dispatchHttpStatus();

    std::unique_ptr<URLStreamReader> reader_;
    URLStreamLoader* loader_ = nullptr;
    RCMember<URLRequestObject> request_;
    uint32_t endian_ = kBigEndian;
    uint32_t objectEncoding_ = kObjectEncodingAmf3;
    uint32_t bytesLoaded_ = 0;
    uint32_t bytesTotal_ = 0;
    int32_t status_ = 0;
    bool completePending_ = false;
    std::string requestURL_;
    std::string finalURL_;
    friend ScriptValue native_URLStream_get_endian(MethodEnv*, int32_t, ScriptValue*);
    friend ScriptValue native_URLStream_set_endian(MethodEnv*, int32_t, ScriptValue*);
    friend ScriptValue native_URLStream_get_objectEncoding(MethodEnv*, int32_t, ScriptValue*);
    friend ScriptValue native_URLStream_set_objectEncoding(MethodEnv*, int32_t, ScriptValue*);
};

class URLStreamClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit URLStreamClass(DispatchTable* vt);
};

void nativeClass_URLStreamClass(NativeClassEntry& e);

ScriptValue native_URLStream_load(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_close(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_get_connected(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_get_bytesAvailable(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_readBytes(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_readBoolean(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_readByte(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_readUnsignedByte(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_readShort(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_readUnsignedShort(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_readInt(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_readUnsignedInt(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_readFloat(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_readDouble(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_readMultiByte(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_readUTF(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_readUTFBytes(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_readObject(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_get_objectEncoding(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_set_objectEncoding(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_get_endian(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLStream_set_endian(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
