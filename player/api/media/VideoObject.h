// The native half of Video: a display object whose node carries a video
// definition (its own, made for the object, or the one a timeline placed it
// with) and shows what is attached to it: a NetStream or a camera, held in
// the object's source slot. The definition's flags hold smoothing (bit 0)
// and the deblocking level (bits 1 to 3), as a SWF video stream's do.
#pragma once

#include <cstdint>

#include "player/api/display/DisplayObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class VideoDisplaySource;
struct CharacterDef;
struct NativeClassEntry;

// A video definition of a script's making (Video objects, StageVideo
// placeholders): width x height pixels, no frames of its own.
CharacterDef* makeScriptVideoDefinition(int32_t width, int32_t height);

class VideoObject : public DisplayObject {
public:
    static void* create(void* classObject);
    VideoObject(DispatchTable* vt, ScriptObject* proto) : DisplayObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    // The node's video definition (null without one).
    CharacterDef* definition() const;
    // Attaches the node to a new source (null: none), detaching it from the
    // one it had.
    enum class SourceKind { Other, NetStream };
    void attachSource(VideoDisplaySource* source, SourceKind kind);
    VideoDisplaySource* source() const { return source_; }
    bool sourceIsNetStream() const { return netStream_; }
    void setSourceObject(ScriptValue v) { sourceObject_.set(this, v); }

private:
    ValueMember sourceObject_;
    VideoDisplaySource* source_ = nullptr;
    bool netStream_ = false;
    friend ScriptValue native_Video_ctor(MethodEnv* env, int32_t argc, ScriptValue* argv);
};

class VideoClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit VideoClass(DispatchTable* vt);
};

void nativeClass_VideoClass(NativeClassEntry& e);

ScriptValue native_Video_ctor(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Video_get_deblocking(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Video_set_deblocking(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Video_get_smoothing(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Video_set_smoothing(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Video_get_videoWidth(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Video_get_videoHeight(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Video_clear(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Video_attachNetStream(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Video_attachCamera(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
