// The native object of tuvo.media.MediaBuffer: what one of its factories
// wrapped (a byte array, a bitmap, or the raw bytes of a movie's symbol,
// which stay the movie's and keep it alive) and the properties
// dictionary, made on first use. The format and the string data are the
// script half's slots.
#pragma once

#include <cstdint>

#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class BitmapDataObject;
class MethodEnv;
class SwfMovie;
struct NativeClassEntry;

class TuvoMediaBufferObject : public ScriptObject {
public:
    static void* create(void* classObject);
    TuvoMediaBufferObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    ScriptObject* propertiesDictionary(MethodEnv* env);

    // A symbol's bytes: rawData points into rawOwner's data.
    uint32_t rawLength = 0;
    const uint8_t* rawData = nullptr;
    GCMember<SwfMovie> rawOwner;
    RCMember<ScriptObject> byteArray;
    RCMember<ScriptObject> properties;
    RCMember<BitmapDataObject> bitmapData;
};

class TuvoMediaBufferClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit TuvoMediaBufferClass(DispatchTable* vt);
};

void nativeClass_TuvoMediaBufferClass(NativeClassEntry& e);

ScriptValue native_MediaBuffer_createFromByteArray(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_MediaBuffer_createFromBitmapData(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_MediaBuffer_createFromResource(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_MediaBuffer_get_data(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_MediaBuffer_get_properties(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_MediaBuffer_dispose(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_MediaBuffer_get_dataLength(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
