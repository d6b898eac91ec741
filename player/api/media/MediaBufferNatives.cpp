// The native half of tuvo.media.MediaBuffer: the three factories (a byte
// array, a bitmap, a symbol of the movie), the lazily made data byte array
// and properties dictionary, and the length the media elements count.
#include "player/api/media/MediaBufferObject.h"

#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/bitmap/BitmapDataObject.h"
#include "player/api/bitmap/LibraryBitmaps.h"
#include "player/core/PlayerTopScope.h"
#include "player/image/BitmapDataCore.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/CharacterPixels.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GC.h"

namespace tuvo {

namespace {

// These strings are passed to the script constructor as the buffer's format, so script sees them
// exactly as written here.
constexpr const char* kByteArrayFormat = "as3/zarvel.utils.ByteArray";
constexpr const char* kBitmapDataFormat = "as3/zarvel.display.BitmapData";
constexpr const char* kRawFormat = "unknown/raw";

// The cast is unchecked: the value must hold a MediaBuffer, as the receiver of its natives does.
TuvoMediaBufferObject* bufferOf(ScriptValue v) { return static_cast<TuvoMediaBufferObject*>(valuePointer(v)); }

// A new MediaBuffer made as script makes one, with its format.
TuvoMediaBufferObject* newBuffer(MethodEnv* env, const char* format) {
    ClassClosure* c = static_cast<PlayerTopScope*>(env->toplevel())->playerClass(kPlayerMediaBuffer);
    // The first entry is the class itself, as receiver, and is not counted: one format argument
    // makes two entries but a count of 1.
    ScriptValue args[2] = {c->toValue(), stringToValue(env->core()->internStringLatin1(format))};
    return bufferOf(c->construct(1, args));
}

// Makes a builtin object through its class's constructor with no arguments, so the array holds
// just the receiver and the count is 0.
ScriptObject* newBuiltin(MethodEnv* env, uint32_t classNumber) {
    ClassClosure* c = env->toplevel()->builtinClass(classNumber);
    ScriptValue args[1] = {c->toValue()};
    return static_cast<ScriptObject*>(valuePointer(c->construct(0, args)));
}

ScriptValue bufferOfBitmap(MethodEnv* env, BitmapDataObject* bitmap) {
    // A disposed bitmap has no size to give (ArgumentError 2015).
    BitmapDataCore* core = bitmap->core();
    if (!core || !core->isValid())
        raiseInvalidBitmapData(env);
    // The core was checked first, so a bitmap without a valid one leaves no half-made buffer
    // behind.
    TuvoMediaBufferObject* made = newBuffer(env, kBitmapDataFormat);
    made->bitmapData.set(made, bitmap);
    Toplevel* top = env->toplevel();
    // The size is written as plain dictionary entries at creation: a 320 by 240 bitmap gives width
    // 320 and height 240. They are copies of the numbers, while the bitmap itself is shared.
    ScriptObject* properties = made->propertiesDictionary(env);
    top->setPublicProperty(properties->toValue(), env->core()->internStringLatin1("width"), intToValue(core->width()));
    top->setPublicProperty(properties->toValue(), env->core()->internStringLatin1("height"), intToValue(core->height()));
    return made->toValue();
}

}  // namespace

// Handed to the class as its instance maker. The storage comes from the collector, sized with the
// help of the traits, and the object is then constructed in place, so it must not be freed with
// delete.
void* TuvoMediaBufferObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) TuvoMediaBufferObject(it, c->prototype());
}

// Each collected member has to be marked here, and a new one needs its own line. rawData is a
// plain pointer the collector does not see: its bytes stay valid because rawOwner is marked.
bool TuvoMediaBufferObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(byteArray.get());
    gc->markObject(properties.get());
    gc->markObject(bitmapData.get());
    gc->markObject(rawOwner.get());
    return ScriptObject::gcTrace(gc, cursor);
}

// Makes the dictionary on the first call and returns the same one afterwards, so the entries
// bufferOfBitmap writes are the ones script later reads.
ScriptObject* TuvoMediaBufferObject::propertiesDictionary(MethodEnv* env) {
    if (!properties.get())
        properties.set(this, newBuiltin(env, kClassDictionary));
    return properties.get();
}

void* TuvoMediaBufferClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) TuvoMediaBufferClass(t);
}

// Passing create to the base makes each constructed instance a TuvoMediaBufferObject, which the
// casts in bufferOf and newBuffer rely on.
TuvoMediaBufferClass::TuvoMediaBufferClass(DispatchTable* vt) : ClassClosure(vt, &TuvoMediaBufferObject::create) {
    createPrototype();
}

void nativeClass_TuvoMediaBufferClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&TuvoMediaBufferClass::createClass);
    // The slot offset equals the native size, so the script half's slots begin right behind the
    // native fields. Taking both from sizeof keeps them right when a field is added.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(TuvoMediaBufferClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(TuvoMediaBufferObject));
}

// ---- natives ----

ScriptValue native_MediaBuffer_createFromByteArray(MethodEnv* env, int32_t, ScriptValue* argv) {
    TuvoMediaBufferObject* made = newBuffer(env, kByteArrayFormat);
    // The array is shared, not copied: later changes to it show in the buffer. With null the
    // member stays empty, and the data getter makes an array when first asked.
    if (!isNullOrUndefined(argv[1]))
        made->byteArray.set(made, static_cast<ScriptObject*>(valuePointer(argv[1])));
    return made->toValue();
}

ScriptValue native_MediaBuffer_createFromBitmapData(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Null has to be caught before bitmapDataOf and bufferOfBitmap, which uses the bitmap at once.
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("bitmap");
    return bufferOfBitmap(env, bitmapDataOf(argv[1]));
}

ScriptValue native_MediaBuffer_createFromResource(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        return kNullObject;
    auto* cls = static_cast<ClassClosure*>(valuePointer(argv[1]));
    // The symbol is looked up by the traits of the class's instances, not those of the class. A
    // class tied to no symbol gives null, not an error.
    Traits* traits = cls->instanceTraits();
    CharacterDef* symbol = traits ? findSymbolCharacter(env, traits) : nullptr;
    if (!symbol)
        return kNullObject;
    if (symbol->kind == kCharBitmap) {
        BitmapDataCore* core = coreFromLibraryBitmap(symbol);
        if (!core)
            raiseInvalidBitmapData(env);
        ClassClosure* c = static_cast<PlayerTopScope*>(env->toplevel())->playerClass(kPlayerBitmapData);
        // Created natively, without running the script constructor, so it has no pixels until
        // attachCore. That has to come before bufferOfBitmap, which refuses a bitmap without a
        // valid core.
        auto* bitmap = static_cast<BitmapDataObject*>(BitmapDataObject::create(c));
        bitmap->attachCore(core);
        return bufferOfBitmap(env, bitmap);
    }
    TuvoMediaBufferObject* made = newBuffer(env, kRawFormat);
    // The bytes stay the movie's: the buffer keeps the movie.
    made->rawOwner.set(made, symbol->owner);
    made->rawData = symbol->data;
    // An unknown length becomes 0, so the marker value never reaches script as a size.
    made->rawLength = symbol->dataLength == CharacterDef::kLengthUnknown ? 0 : uint32_t(symbol->dataLength);
    return made->toValue();
}

ScriptValue native_MediaBuffer_get_data(MethodEnv* env, int32_t, ScriptValue* argv) {
    TuvoMediaBufferObject* self = bufferOf(argv[0]);
    // A buffer made from a bitmap or a symbol has no array yet: it gets an empty one here, and
    // later reads return that same object.
    if (!self->byteArray.get())
        self->byteArray.set(self, newBuiltin(env, kClassByteArray));
    return self->byteArray.get()->toValue();
}

ScriptValue native_MediaBuffer_get_properties(MethodEnv* env, int32_t, ScriptValue* argv) {
    return bufferOf(argv[0])->propertiesDictionary(env)->toValue();
}

ScriptValue native_MediaBuffer_dispose(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }

ScriptValue native_MediaBuffer_get_dataLength(MethodEnv* env, int32_t, ScriptValue* argv) {
    TuvoMediaBufferObject* self = bufferOf(argv[0]);
    // The byte array's current length goes first, so it follows what script writes to it.
    // rawLength counts while there is no array, and is 0 for a buffer made from a bitmap.
    if (ScriptObject* bytes = self->byteArray.get())
        return env->core()->doubleToValue(static_cast<ByteArrayObject*>(bytes)->bytes().length());
    return env->core()->doubleToValue(self->rawLength);
}

}  // namespace tuvo
