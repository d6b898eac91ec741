// The native half of Graphics: the drawing calls of a Shape's or Sprite's
// script, checked and converted (pixels to twips, alphas to percent, style
// names to flag bits) and appended to the owner node's GraphicsRecorder.
// A Graphics without an owner (made by script itself) draws nothing.
#pragma once

#include <cstdint>

#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class DisplayNode;
class DisplayObject;
class MethodEnv;
struct NativeClassEntry;

class GraphicsObject : public ScriptObject {
public:
    static void* create(void* classObject);
    GraphicsObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    DisplayObject* owner() const { return owner_; }
    void setOwner(DisplayObject* owner);
    // The owner's node, or null.
    DisplayNode* node() const;

private:
    GCMember<DisplayObject> owner_;
};

class GraphicsClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit GraphicsClass(DispatchTable* vt);
};

void nativeClass_GraphicsClass(NativeClassEntry& e);

#define TUVO_GRAPHICS_NATIVE(name) ScriptValue native_Graphics_##name(MethodEnv* env, int32_t argc, ScriptValue* argv);
TUVO_GRAPHICS_NATIVE(forOwner)
TUVO_GRAPHICS_NATIVE(clear)
TUVO_GRAPHICS_NATIVE(beginFill)
TUVO_GRAPHICS_NATIVE(beginGradientFill)
TUVO_GRAPHICS_NATIVE(beginShaderFill)
TUVO_GRAPHICS_NATIVE(lineGradientStyle)
TUVO_GRAPHICS_NATIVE(lineStyle)
TUVO_GRAPHICS_NATIVE(drawRect)
TUVO_GRAPHICS_NATIVE(drawRoundRect)
TUVO_GRAPHICS_NATIVE(drawRoundRectComplex)
TUVO_GRAPHICS_NATIVE(moveTo)
TUVO_GRAPHICS_NATIVE(lineTo)
TUVO_GRAPHICS_NATIVE(curveTo)
TUVO_GRAPHICS_NATIVE(cubicCurveTo)
TUVO_GRAPHICS_NATIVE(endFill)
TUVO_GRAPHICS_NATIVE(copyFrom)
TUVO_GRAPHICS_NATIVE(lineShaderStyle)
TUVO_GRAPHICS_NATIVE(beginBitmapFill)
TUVO_GRAPHICS_NATIVE(lineBitmapStyle)
TUVO_GRAPHICS_NATIVE(drawPath)
TUVO_GRAPHICS_NATIVE(drawTriangles)
TUVO_GRAPHICS_NATIVE(readRecordedPaths)
#undef TUVO_GRAPHICS_NATIVE

}  // namespace tuvo
