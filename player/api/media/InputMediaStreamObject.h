// The native half of InputMediaStream: the script object over one
// MediaStreamReader (none for a stream script made), its byte order and
// object encoding, and the events the reader reports. Reads go straight to
// the reader's platform stream through a DataReader made for the call, so
// that no byte is copied into the object.
//
// Lifetime: the reader lives in the network registry; the object lets go
// of it when it is destroyed or when the stream failed, and a reader that
// goes first (the player closes) says so through readerGone. While events
// are pending the object is held by a root of its own (holdForEvents), so
// a stream nobody references still hears its events.
#pragma once

#include <cstdint>
#include <memory>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/api/media/MediaStreamReader.h"
#include "vm/builtins/DataReader.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;
class PlatformMediaStream;
class PlayerTopScope;
struct NativeClassEntry;

class InputMediaStreamObject : public EventDispatcherObject, public MediaStreamReaderClient {
public:
    static void* create(void* classObject);
    InputMediaStreamObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) { captureCreationStack(); }
    ~InputMediaStreamObject() override;

    // A new InputMediaStream of the scope's player over the platform's
    // picture, attached: its length is the stream's until the picture is
    // encoded.
    static InputMediaStreamObject* makeAttached(PlayerTopScope* scope, std::unique_ptr<PlatformMediaStream> stream);

    MediaStreamReader* reader() const { return reader_; }
    // IOError 2029 unless the picture is encoded: a reader that has one.
    MediaStreamReader* requireOpened(MethodEnv* env);

    uint32_t endian = kBigEndian;
    uint32_t objectEncoding = kObjectEncodingAmf3;

    // ---- MediaStreamReaderClient ----
    void onMediaStreamEvents(const MediaStreamEvents& events) override;
    void holdForEvents(bool hold) override;
    void readerGone() override;

private:
    struct Hold;
    MediaStreamReader* reader_ = nullptr;
    Hold* hold_ = nullptr;
};

class InputMediaStreamClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit InputMediaStreamClass(DispatchTable* vt);
};

void nativeClass_InputMediaStreamClass(NativeClassEntry& e);

// The byte source of one read: the reader's bytes from its read position,
// in the object's byte order and encoding; a read past the bytes available
// raises EOFError 2030 and moves nothing.
class MediaStreamBytes final : public DataReader {
public:
    MediaStreamBytes(Toplevel* toplevel, MediaStreamReader* reader, const InputMediaStreamObject& object);
    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t available() override { return reader_->available(); }
    void read(void* destination, uint32_t n) override;

private:
    Toplevel* toplevel_;
    MediaStreamReader* reader_;
};

ScriptValue native_InputMediaStream_open(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_close(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_get_bytesAvailable(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_readBytes(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_readBoolean(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_readByte(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_readUnsignedByte(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_readShort(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_readUnsignedShort(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_readInt(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_readUnsignedInt(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_readFloat(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_readDouble(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_readMultiByte(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_readUTF(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_readUTFBytes(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_readObject(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_get_objectEncoding(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_set_objectEncoding(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_get_endian(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_InputMediaStream_set_endian(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
