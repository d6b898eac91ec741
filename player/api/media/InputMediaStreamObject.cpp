#include "player/api/media/InputMediaStreamObject.h"

#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/media/PlatformMediaStream.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

namespace {

constexpr int32_t kErrorPictureNotOpened = 2029;
constexpr int32_t kErrorPictureStreamFailed = 2032;

InputMediaStreamObject* streamOf(ScriptValue* argv) {
    return static_cast<InputMediaStreamObject*>(valuePointer(argv[0]));
}

}  // namespace

// Keeps the object alive while the reader has events for it (scanned
// conservatively; the counted member keeps the zero-count table off it).
struct InputMediaStreamObject::Hold final : RootRegion {
    Hold(GC* gc, ScriptObject* o) : RootRegion(gc) { object = o; }
    RCMember<ScriptObject> object;
};

void* InputMediaStreamObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) InputMediaStreamObject(it, c->prototype());
}

InputMediaStreamObject::~InputMediaStreamObject() {
    if (MediaStreamReader* r = reader_) {
        reader_ = nullptr;
        r->detach();
    }
    delete hold_;
    hold_ = nullptr;
}

InputMediaStreamObject* InputMediaStreamObject::makeAttached(PlayerTopScope* scope,
                                                             std::unique_ptr<PlatformMediaStream> stream) {
    ClassClosure* c = scope->playerClass(kPlayerInputMediaStream);
    ScriptValue argv[1] = {c->toValue()};
    auto* made = static_cast<InputMediaStreamObject*>(valuePointer(c->construct(0, argv)));
    CorePlayer* player = static_cast<PlayerVMCore*>(scope->core())->player();
    made->reader_ = new MediaStreamReader(player, std::move(stream));
    made->reader_->setClient(made);
    return made;
}

MediaStreamReader* InputMediaStreamObject::requireOpened(MethodEnv* env) {
    if (!reader_ || !reader_->isOpened())
        static_cast<PlayerVMCore*>(env->core())
            ->raisePlayerError(env->toplevel()->builtinClass(kClassIOError), kErrorPictureNotOpened);
    return reader_;
}

void InputMediaStreamObject::onMediaStreamEvents(const MediaStreamEvents& events) {
    PlayerVMCore* core = playerCore();
    if (events.ioError) {
        // The reader lets go of itself after this: reads answer 2029 from
        // now on, open and close do nothing.
        reader_ = nullptr;
        EventKind kind;
        kind.type = core->constantString(kPlayerStrIoError);
        dispatchIOErrorEvent(this, kind, kErrorPictureStreamFailed, nullptr);
    }
    if (events.progress)
        dispatchProgressEvent(this, core->constantString(kPlayerStrProgress), events.bytesLoaded, events.bytesTotal);
    if (events.complete)
        dispatchSimpleEvent(core->constantString(kPlayerStrComplete), EventBubbles::No, EventCancelable::No);
    if (events.close)
        dispatchSimpleEvent(core->constantString(kPlayerStrClose), EventBubbles::No, EventCancelable::No);
}

void InputMediaStreamObject::holdForEvents(bool hold) {
    if (hold && !hold_)
        hold_ = new Hold(gcOf(this), this);
    else if (!hold && hold_) {
        delete hold_;
        hold_ = nullptr;
    }
}

void InputMediaStreamObject::readerGone() {
    reader_ = nullptr;
    holdForEvents(false);
}

void* InputMediaStreamClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) InputMediaStreamClass(t);
}

InputMediaStreamClass::InputMediaStreamClass(DispatchTable* vt) : ClassClosure(vt, &InputMediaStreamObject::create) {
    createPrototype();
}

void nativeClass_InputMediaStreamClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&InputMediaStreamClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(InputMediaStreamClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(InputMediaStreamObject));
}

MediaStreamBytes::MediaStreamBytes(Toplevel* toplevel, MediaStreamReader* reader, const InputMediaStreamObject& object)
    : toplevel_(toplevel), reader_(reader) {
    setByteOrder(object.endian);
    setObjectEncoding(object.objectEncoding);
}

void MediaStreamBytes::read(void* destination, uint32_t n) {
    // The reader's lock is released before the error is raised.
    if (!reader_->read(destination, n))
        throwEndOfFile();
}

// ---- natives ----

namespace {

// The byte source of one call on an opened stream (IOError 2029 otherwise).
MediaStreamBytes openedBytes(MethodEnv* env, ScriptValue* argv) {
    InputMediaStreamObject* self = streamOf(argv);
    return MediaStreamBytes(env->toplevel(), self->requireOpened(env), *self);
}

}  // namespace

ScriptValue native_InputMediaStream_open(MethodEnv*, int32_t, ScriptValue* argv) {
    if (MediaStreamReader* reader = streamOf(argv)->reader())
        reader->start();
    return kUndefinedValue;
}

ScriptValue native_InputMediaStream_close(MethodEnv*, int32_t, ScriptValue* argv) {
    if (MediaStreamReader* reader = streamOf(argv)->reader())
        reader->stop();
    return kUndefinedValue;
}

ScriptValue native_InputMediaStream_get_bytesAvailable(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(streamOf(argv)->requireOpened(env)->available());
}

ScriptValue native_InputMediaStream_readBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    MediaStreamBytes bytes = openedBytes(env, argv);
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("bytes");
    ExecCore* core = env->core();
    auto* target = static_cast<ByteArrayObject*>(valuePointer(argv[1]));
    bytes.readBytes(target->bytes(), uint32_t(core->valueToNumber(argv[2])), uint32_t(core->valueToNumber(argv[3])));
    return kUndefinedValue;
}

ScriptValue native_InputMediaStream_readBoolean(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(openedBytes(env, argv).readBoolean());
}

ScriptValue native_InputMediaStream_readByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(int8_t(openedBytes(env, argv).readUnsignedByte()));
}

ScriptValue native_InputMediaStream_readUnsignedByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(openedBytes(env, argv).readUnsignedByte());
}

ScriptValue native_InputMediaStream_readShort(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(int16_t(openedBytes(env, argv).readUnsignedShort()));
}

ScriptValue native_InputMediaStream_readUnsignedShort(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(openedBytes(env, argv).readUnsignedShort());
}

ScriptValue native_InputMediaStream_readInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(int32_t(openedBytes(env, argv).readUnsignedInt()));
}

ScriptValue native_InputMediaStream_readUnsignedInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(openedBytes(env, argv).readUnsignedInt());
}

ScriptValue native_InputMediaStream_readFloat(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(openedBytes(env, argv).readFloat());
}

ScriptValue native_InputMediaStream_readDouble(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(openedBytes(env, argv).readDouble());
}

ScriptValue native_InputMediaStream_readMultiByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    MediaStreamBytes bytes = openedBytes(env, argv);
    if (!isStringValue(argv[2]))
        env->toplevel()->raiseNullArgumentError("charSet");
    return stringToValue(bytes.readMultiByte(uint32_t(env->core()->valueToNumber(argv[1])), stringOf(argv[2])));
}

ScriptValue native_InputMediaStream_readUTF(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(openedBytes(env, argv).readUTF());
}

ScriptValue native_InputMediaStream_readUTFBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    MediaStreamBytes bytes = openedBytes(env, argv);
    return stringToValue(bytes.readUTFBytes(uint32_t(env->core()->valueToNumber(argv[1]))));
}

ScriptValue native_InputMediaStream_readObject(MethodEnv* env, int32_t, ScriptValue* argv) {
    MediaStreamBytes bytes = openedBytes(env, argv);
    return readObjectValue(env->toplevel(), bytes);
}

ScriptValue native_InputMediaStream_get_objectEncoding(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(int32_t(streamOf(argv)->objectEncoding));
}

ScriptValue native_InputMediaStream_set_objectEncoding(MethodEnv* env, int32_t, ScriptValue* argv) {
    InputMediaStreamObject* self = streamOf(argv);
    MediaStreamBytes probe(env->toplevel(), nullptr, *self);
    setObjectEncodingChecked(env->toplevel(), probe, uint32_t(env->core()->valueToNumber(argv[1])));
    self->objectEncoding = probe.objectEncoding();
    return kUndefinedValue;
}

ScriptValue native_InputMediaStream_get_endian(MethodEnv* env, int32_t, ScriptValue* argv) {
    MediaStreamBytes probe(env->toplevel(), nullptr, *streamOf(argv));
    return stringToValue(endianName(env->toplevel(), probe));
}

ScriptValue native_InputMediaStream_set_endian(MethodEnv* env, int32_t, ScriptValue* argv) {
    InputMediaStreamObject* self = streamOf(argv);
    MediaStreamBytes probe(env->toplevel(), nullptr, *self);
    setEndianByName(env->toplevel(), probe, isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr);
    self->endian = probe.byteOrder();
    return kUndefinedValue;
}

}  // namespace tuvo
