// The native half of Bitmap: a display object whose node shows a
// BitmapData through a private bitmap wrapper definition (see
// player/display/BitmapNode.h). The object owns that definition; the node
// keeps the object alive, so the definition outlives every paint of it.
#pragma once

#include <cstdint>

#include "player/api/display/DisplayObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class BitmapDataCore;
class BitmapDataRef;
class MethodEnv;
struct CharacterDef;
struct NativeClassEntry;

class BitmapObject : public DisplayObject {
public:
    static void* create(void* classObject);
    BitmapObject(DispatchTable* vt, ScriptObject* proto) : DisplayObject(vt, proto) {}
    ~BitmapObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    ScriptValue bitmapData() const { return bitmapData_.word(); }
    // Shows value (a BitmapData or null) with the default settings.
    void setBitmapData(MethodEnv* env, ScriptValue value);
    // A node a timeline placed shows its bitmap's pixels already: the object
    // takes over that wrapper and gives script a BitmapData over the same
    // pixels. False when the node shows no placed bitmap.
    bool adoptPlacedBitmap(MethodEnv* env);
    BitmapDataRef* source() const;

private:
    ValueMember bitmapData_;
    // The node shows a wrapper this object made or took over (the node owns
    // it).
    bool hasWrapper_ = false;
    bool constructedNatively_ = false;
    friend ScriptValue native_Bitmap_ctor(MethodEnv* env, int32_t argc, ScriptValue* argv);
};

class BitmapClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit BitmapClass(DispatchTable* vt);
};

void nativeClass_BitmapClass(NativeClassEntry& e);

ScriptValue native_Bitmap_ctor(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Bitmap_get_bitmapData(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Bitmap_set_bitmapData(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Bitmap_get_pixelSnapping(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Bitmap_set_pixelSnapping(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Bitmap_get_smoothing(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Bitmap_set_smoothing(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
