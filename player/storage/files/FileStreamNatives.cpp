// The natives of FileStream.as: opening in the four modes, the settings,
// and the IDataInput and IDataOutput methods over the open engine.
#include <cmath>
#include <string>

#include "BuiltinClassNumbers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/storage/files/AsyncFileStream.h"
#include "player/storage/files/FileErrors.h"
#include "player/storage/files/FileObject.h"
#include "player/storage/files/FileStreamBuffer.h"
#include "player/storage/files/FileStreamObject.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

PlayerTopScope* streamScopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }
// argv[0] is the FileStream the method was called on; the script's arguments begin at argv[1].
FileStreamObject* streamOf(ScriptValue* argv) { return static_cast<FileStreamObject*>(objectOf(argv[0])); }

// The mode bits of a mode name (null: read); ArgumentError 2004 otherwise.
uint32_t modeOf(MethodEnv* env, ScriptValue value) {
    // A null mode is dealt with before stringOf(), so the comparisons below have a string to work
    // on.
    if (isNull(value))
        return kStreamRead;
    String* s = stringOf(value);
    if (s->equalsLatin1("read"))
        return kStreamRead;
    if (s->equalsLatin1("write"))
        return kStreamWrite | kStreamCreate | kStreamTruncate;
    // Update leaves out the truncate bit, so an existing file keeps its content, where write
    // empties it.
    if (s->equalsLatin1("update"))
        return kStreamRead | kStreamWrite | kStreamCreate;
    if (s->equalsLatin1("append"))
        return kStreamWrite | kStreamCreate | kStreamAppend;
    raiseFileError(env, kErrorInvalidParameter, kClassArgumentError);
}

FileObject* fileArgument(MethodEnv* env, ScriptValue value) {
    if (isNull(value))
        streamScopeOf(env)->raiseNullArgumentError("file");
    auto* file = static_cast<FileObject*>(objectOf(value));
    // A File without a path is refused here, before the mode and the access checks are looked at.
    if (!file->hasPath())
        raiseFileError(env, kFileErrorInvalidCall, kClassIllegalOperationError);
    return file;
}

// The common steps of open and openAsync: the file, the mode, the checks;
// the old engine goes without events.
uint32_t prepareOpen(MethodEnv* env, ScriptValue* argv, FileObject** file) {
    *file = fileArgument(env, argv[1]);
    uint32_t mode = modeOf(env, argv[2]);
    checkFilePrivilege(env, "file");
    if (mode & kStreamRead)
        (*file)->checkReadAccess(env);
    if (mode & kStreamWrite)
        (*file)->checkWriteAccess(env);
    // The old engine goes only after the arguments and the access checks have passed, so a refused
    // call leaves the open stream alone. Once this line has run, a failure to open the new file
    // leaves the stream without an engine. A synchronous old engine has written its gathered bytes
    // by then, so reopening the same file finds them.
    streamOf(argv)->setEngine(nullptr);
    return mode;
}

// The stream object holds both settings, so they can be set before a file is open and carry over
// from one engine to the next. The setters below pass later changes on to the open engine.
void applySettings(FileStreamObject* stream, FileStreamEngine* engine) {
    engine->setByteOrder(stream->endian);
    engine->setObjectEncoding(stream->objectEncoding);
}

FileStreamEngine* readable(MethodEnv* env, ScriptValue* argv) {
    FileStreamEngine* e = streamOf(argv)->engine();
    // A closed engine stays attached to the stream, and readable() answers false for it. No
    // engine, a closed one and one opened without the read bit therefore end in the same error.
    if (!e || !e->readable())
        raiseFileError(env, kFileErrorNoStream);
    return e;
}

FileStreamEngine* writable(MethodEnv* env, ScriptValue* argv) {
    FileStreamEngine* e = streamOf(argv)->engine();
    // The counterpart for output: a stream opened with read is refused here as if it were not
    // open.
    if (!e || !e->writable())
        raiseFileError(env, kFileErrorNoStream);
    return e;
}

// A position or read-ahead from script: RangeError 2006 for a negative
// value or NaN; infinities and values past 2^64 are all ones.
uint64_t byteCountOf(MethodEnv* env, double v) {
    // NaN needs its own test, as comparing it with 0 is false. A value of -0.5 is refused, while
    // 2.7 passes and becomes 2.
    if (std::isnan(v) || v < 0)
        streamScopeOf(env)->raiseRangeError(kErrorIndexOutOfBounds);
    // Converting a double of 2^64 or more to uint64_t is undefined in C++, so such values are
    // answered before the cast. The result equals kUnlimitedReadAhead.
    if (std::isinf(v) || v >= 18446744073709551616.0)
        return ~uint64_t(0);
    return uint64_t(v);
}

}  // namespace

// ---- the object ----

void* FileStreamObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    // The object is built in place in memory from the collector, with the traits of the class's
    // instances.
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) FileStreamObject(it, c->prototype());
}

FileStreamObject::~FileStreamObject() {
    // Deleting a synchronous engine also writes the bytes it has gathered and closes its
    // descriptor, so a stream the script never closed still gets them written out.
    if (FileStreamEngine* e = engine_) {
        engine_ = nullptr;
        // A synchronous engine is this object's own; an asynchronous one
        // finishes its writes and goes with the registry.
        if (e->ownedByStream())
            delete e;
        else
            e->detachOwner();
    }
}

void FileStreamObject::setEngine(FileStreamEngine* engine) {
    FileStreamEngine* old = engine_;
    // The new engine is in place before the old one is closed, so code that asks the stream
    // meanwhile does not find the old one.
    engine_ = engine;
    if (old && old != engine) {
        // Detaching comes before closing, so that the close of a replaced engine is not reported
        // to the stream.
        old->detachOwner();
        if (!old->closed())
            old->closeStream();
        // An owned engine is deleted here and must not be used by the caller afterwards. The other
        // kind is only released, and only if that has not happened yet.
        if (old->ownedByStream())
            delete old;
        else if (!old->ownerReleased())
            old->releaseFromOwner();
    }
}

// The type is not looked at: whichever listener changed, all the flags are worked out again.
void FileStreamObject::onListenerAdded(String* type) { updateListeners(); (void)type; }
void FileStreamObject::onListenerRemoved(String* type) { updateListeners(); (void)type; }

void FileStreamObject::updateListeners() {
    PlayerVMCore* core = playerCore();
    auto heard = [&](String* t) { return hasListenerFor(t, OwnerCheck::Off); };
    // The flags are answers stored for later, true only as of this call. They stay right because
    // adding and removing a listener both lead here.
    listensIoError = heard(core->constantString(kPlayerStrIoError));
    listensProgress = heard(core->constantString(kPlayerStrProgress));
    listensComplete = heard(core->constantString(kPlayerStrComplete));
    listensClose = heard(core->constantString(kPlayerStrClose));
    listensOutputProgress = heard(core->constantString(kPlayerStrOutputProgress));
    // The engine is told last, when all the flags have their new values. Without an engine the
    // flags simply wait on the stream.
    if (engine_)
        engine_->listenersChanged();
}

void* FileStreamClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) FileStreamClass(t);
}

// The base class receives FileStreamObject::create as the function that makes instances.
FileStreamClass::FileStreamClass(DispatchTable* vt) : ClassClosure(vt, &FileStreamObject::create) {
    createPrototype();
}

void nativeClass_FileStreamClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&FileStreamClass::createClass);
    // The slot offset equals the size of the native object, so the slots begin right behind the
    // C++ fields. Both sizes are stored in 16 bits and must stay below 65536.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(FileStreamClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(FileStreamObject));
}

// ---- opening and closing ----

ScriptValue native_FileStream_open(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* file;
    uint32_t mode = prepareOpen(env, argv, &file);
    bool preventBackup = file->preventBackup;
    int32_t error = 0;
    // A failed open returns -1 with the player's error id in error, and no engine is made for it.
    int fd = openStreamFile(file->location(), mode, &error);
    if (fd < 0)
        raiseFileError(env, error);
    // From here on the engine owns fd and closes it in closeStream() or in its destructor.
    auto* engine = new FileStreamBuffer(streamScopeOf(env)->playerCore()->player(), env->toplevel(), mode, fd);
    // The settings go in before the engine is attached, so the first read already uses the
    // stream's byte order.
    applySettings(streamOf(argv), engine);
    streamOf(argv)->setEngine(engine);
    (void)preventBackup;
    return kUndefinedValue;
}

ScriptValue native_FileStream_openAsync(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* file;
    uint32_t mode = prepareOpen(env, argv, &file);
    FileStreamObject* stream = streamOf(argv);
    // The stream's present readAhead is handed over here, because the readAhead setter reaches
    // only an engine that already exists.
    auto* engine = new AsyncFileStream(stream, env->toplevel(), file->location(), file->nativePath(), mode,
                                       stream->readAhead);
    applySettings(stream, engine);
    stream->setEngine(engine);
    // Started last, once the engine has its settings and the stream points to it.
    engine->start();
    return kUndefinedValue;
}

ScriptValue native_FileStream_close(MethodEnv*, int32_t, ScriptValue* argv) {
    // Closing a stream that was not opened, or closing it twice, does nothing. The closed engine
    // stays attached until the next open or the end of the object.
    if (FileStreamEngine* e = streamOf(argv)->engine())
        if (!e->closed())
            e->closeStream();
    return kUndefinedValue;
}

ScriptValue native_FileStream_truncate(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The file is cut at the current position, so a script that wants it empty in update mode sets
    // the position to 0 first.
    writable(env, argv)->truncate();
    return kUndefinedValue;
}

// ---- settings ----

ScriptValue native_FileStream_get_position(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileStreamEngine* e = streamOf(argv)->engine();
    // The position needs only an open stream, in whichever mode.
    if (!e || e->closed())
        raiseFileError(env, kFileErrorNoStream);
    // A Number holds whole values exactly up to 2^53; larger positions are rounded.
    return env->core()->doubleToValue(double(e->getPosition()));
}

ScriptValue native_FileStream_set_position(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The value is checked before the stream, so -1 on a closed stream gives the RangeError and
    // not the missing stream error.
    uint64_t p = byteCountOf(env, numberOf(argv[1]));
    FileStreamEngine* e = streamOf(argv)->engine();
    if (!e || e->closed())
        raiseFileError(env, kFileErrorNoStream);
    // Whether the mode allows a seek is left to the engine; the synchronous one refuses it in
    // append mode.
    e->setPosition(p);
    return kUndefinedValue;
}

ScriptValue native_FileStream_get_readAhead(MethodEnv* env, int32_t, ScriptValue* argv) {
    uint64_t r = streamOf(argv)->readAhead;
    // All ones goes back to the script as Infinity, so a script that set Infinity reads the same
    // value again.
    return env->core()->doubleToValue(r == kUnlimitedReadAhead ? INFINITY : double(r));
}

ScriptValue native_FileStream_set_readAhead(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileStreamObject* stream = streamOf(argv);
    // A refused value raises before the assignment, so the earlier setting stays. No open stream
    // is needed; the value is then used by the next openAsync().
    stream->readAhead = byteCountOf(env, numberOf(argv[1]));
    if (FileStreamEngine* e = stream->engine())
        e->setReadAhead(stream->readAhead);
    return kUndefinedValue;
}

ScriptValue native_FileStream_get_bytesAvailable(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The synchronous engine caps its count at 0xFFFFFFFF, so with 5 GiB left the script sees
    // 4294967295.
    return uintToValue(readable(env, argv)->available());
}

ScriptValue native_FileStream_get_endian(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileStreamObject* stream = streamOf(argv);
    // Whatever is not little endian is reported as big endian.
    return stringToValue(
        env->core()->constant(stream->endian == kLittleEndian ? VMCore::kStrLittleEndian : VMCore::kStrBigEndian));
}

ScriptValue native_FileStream_set_endian(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileStreamObject* stream = streamOf(argv);
    if (isNull(argv[1]))
        env->toplevel()->raiseNullArgumentError("endian");
    // An unknown name raises before the engine is touched, so stream and engine keep the same byte
    // order.
    String* name = stringOf(argv[1]);
    if (name->equalsLatin1("bigEndian"))
        stream->endian = kBigEndian;
    else if (name->equalsLatin1("littleEndian"))
        stream->endian = kLittleEndian;
    else
        env->toplevel()->raiseArgumentErrorNamed(kErrorNotAcceptedValue, "type");
    // An open engine changes over at once: bytes already read stay as they were, and the next
    // number uses the new order.
    if (FileStreamEngine* e = stream->engine())
        e->setByteOrder(stream->endian);
    return kUndefinedValue;
}

ScriptValue native_FileStream_get_objectEncoding(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(streamOf(argv)->objectEncoding);
}

ScriptValue native_FileStream_set_objectEncoding(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileStreamObject* stream = streamOf(argv);
    // A negative number becomes a large unsigned one, -1 for example 4294967295, and is refused
    // below like any other unknown encoding.
    uint32_t encoding = uint32_t(integerPayload(argv[1]));
    if (encoding != kObjectEncodingAmf0 && encoding != kObjectEncodingAmf3)
        env->toplevel()->raiseArgumentErrorNamed(kErrorNotAcceptedValue, "objectEncoding");
    // Stored only after the check, so a refused value changes neither the stream nor the engine.
    stream->objectEncoding = encoding;
    if (FileStreamEngine* e = stream->engine())
        e->setObjectEncoding(encoding);
    return kUndefinedValue;
}

// ---- IDataInput ----

ScriptValue native_FileStream_readBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The stream is checked before the argument, so a closed stream is reported even when bytes is
    // null.
    FileStreamEngine* e = readable(env, argv);
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("bytes");
    auto* bytes = static_cast<ByteArrayObject*>(valuePointer(argv[1]));
    // Offset and length are passed as unsigned values, so a length of -1 arrives as 4294967295.
    e->readBytes(bytes->bytes(), uint32_t(integerPayload(argv[2])), uint32_t(integerPayload(argv[3])));
    return kUndefinedValue;
}

ScriptValue native_FileStream_readBoolean(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(readable(env, argv)->readBoolean());
}
ScriptValue native_FileStream_readByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The byte is read unsigned and its sign restored by the cast: 0xFF is read as 255 and
    // returned as -1.
    return intToValue(int8_t(readable(env, argv)->readUnsignedByte()));
}
ScriptValue native_FileStream_readUnsignedByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    return uintToValue(readable(env, argv)->readUnsignedByte());
}
ScriptValue native_FileStream_readShort(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Works as readByte does with 16 bits: 0xFFFE becomes -2, where readUnsignedShort gives 65534.
    return intToValue(int16_t(readable(env, argv)->readUnsignedShort()));
}
ScriptValue native_FileStream_readUnsignedShort(MethodEnv* env, int32_t, ScriptValue* argv) {
    return uintToValue(readable(env, argv)->readUnsignedShort());
}
ScriptValue native_FileStream_readInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The same 32 bits serve both int methods: 0xFFFFFFFF is -1 here and 4294967295 in
    // readUnsignedInt.
    return intToValue(int32_t(readable(env, argv)->readUnsignedInt()));
}
ScriptValue native_FileStream_readUnsignedInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    return uintToValue(readable(env, argv)->readUnsignedInt());
}
ScriptValue native_FileStream_readFloat(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The float is widened to a Number without loss, but keeps single precision: a stored 0.1
    // comes back as about 0.100000001.
    return env->core()->doubleToValue(readable(env, argv)->readFloat());
}
ScriptValue native_FileStream_readDouble(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(readable(env, argv)->readDouble());
}
ScriptValue native_FileStream_readMultiByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileStreamEngine* e = readable(env, argv);
    // The test asks for a string and not just for a value other than null, because stringOf() is
    // applied to the argument below.
    if (!isStringValue(argv[2]))
        env->toplevel()->raiseNullArgumentError("charSet");
    return stringToValue(e->readMultiByte(uint32_t(integerPayload(argv[1])), stringOf(argv[2])));
}
ScriptValue native_FileStream_readUTF(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The length comes from the data itself, in front of the text; readUTFBytes takes it from the
    // script instead.
    return stringToValue(readable(env, argv)->readUTF());
}
ScriptValue native_FileStream_readUTFBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(readable(env, argv)->readUTFBytes(uint32_t(integerPayload(argv[1]))));
}
ScriptValue native_FileStream_readObject(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The engine is passed as the data source, so the value is decoded from the current position
    // on.
    return readObjectValue(env->toplevel(), *readable(env, argv));
}

// ---- IDataOutput ----

ScriptValue native_FileStream_writeBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    // As in readBytes, a stream that cannot be written is reported before a null argument.
    FileStreamEngine* e = writable(env, argv);
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("bytes");
    auto* bytes = static_cast<ByteArrayObject*>(valuePointer(argv[1]));
    e->writeBytes(bytes->bytes(), uint32_t(integerPayload(argv[2])), uint32_t(integerPayload(argv[3])));
    return kUndefinedValue;
}
ScriptValue native_FileStream_writeBoolean(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The script value is reduced to true or false before the engine sees it.
    writable(env, argv)->writeBoolean(isTrueValue(argv[1]));
    return kUndefinedValue;
}
ScriptValue native_FileStream_writeByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    // With the synchronous engine a small write may only be gathered here, so a full disk can show
    // up in a later call or in close().
    writable(env, argv)->writeByte(int32_t(integerPayload(argv[1])));
    return kUndefinedValue;
}
ScriptValue native_FileStream_writeShort(MethodEnv* env, int32_t, ScriptValue* argv) {
    writable(env, argv)->writeShort(int32_t(integerPayload(argv[1])));
    return kUndefinedValue;
}
ScriptValue native_FileStream_writeInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    writable(env, argv)->writeInt(int32_t(integerPayload(argv[1])));
    return kUndefinedValue;
}
ScriptValue native_FileStream_writeUnsignedInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Signed and unsigned values share writeInt, as the 32 bits are the same: 4294967295 is passed
    // as -1 and stored as four bytes of 0xFF.
    writable(env, argv)->writeInt(int32_t(uint32_t(integerPayload(argv[1]))));
    return kUndefinedValue;
}
ScriptValue native_FileStream_writeFloat(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Narrowing to float drops precision, which writeDouble keeps.
    writable(env, argv)->writeFloat(float(numberOf(argv[1])));
    return kUndefinedValue;
}
ScriptValue native_FileStream_writeDouble(MethodEnv* env, int32_t, ScriptValue* argv) {
    writable(env, argv)->writeDouble(numberOf(argv[1]));
    return kUndefinedValue;
}
ScriptValue native_FileStream_writeMultiByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileStreamEngine* e = writable(env, argv);
    // Both strings are checked before anything is written, so a null charSet leaves no partial
    // output.
    if (isNull(argv[1]))
        env->toplevel()->raiseNullArgumentError("value");
    if (isNull(argv[2]))
        env->toplevel()->raiseNullArgumentError("charSet");
    e->writeMultiByte(stringOf(argv[1]), stringOf(argv[2]));
    return kUndefinedValue;
}
ScriptValue native_FileStream_writeUTF(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileStreamEngine* e = writable(env, argv);
    if (isNull(argv[1]))
        env->toplevel()->raiseNullArgumentError("value");
    // Writes a length in front of the text, which makes it the partner of readUTF.
    e->writeUTF(stringOf(argv[1]));
    return kUndefinedValue;
}
ScriptValue native_FileStream_writeUTFBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileStreamEngine* e = writable(env, argv);
    if (isNull(argv[1]))
        env->toplevel()->raiseNullArgumentError("value");
    // Writes the text without a length, so whoever reads it back with readUTFBytes has to know the
    // byte count.
    e->writeUTFBytes(stringOf(argv[1]));
    return kUndefinedValue;
}
ScriptValue native_FileStream_writeObject(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The value is handed on without a null check, unlike the strings above.
    writeObjectValue(env->toplevel(), *writable(env, argv), argv[1]);
    return kUndefinedValue;
}

}  // namespace tuvo
