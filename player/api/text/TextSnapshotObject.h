// The native halves of TextSnapshot (a snapshot of a container's static
// text, made only by the runtime from a container's textSnapshot) and of
// StaticText's text.
#pragma once

#include <memory>

#include "player/display/TextSnapshotCore.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class DisplayNode;
class MethodEnv;
struct NativeClassEntry;

class TextSnapshotObject : public ScriptObject {
public:
    static void* create(void* classObject);
    TextSnapshotObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    // Holds the snapshot and the root its path starts from.
    void attach(std::unique_ptr<TextSnapshotCore> core, DisplayNode* root);
    // Null for an object scripts made themselves (it answers as empty).
    TextSnapshotCore* core() const { return core_.get(); }
    DisplayNode* root() const { return root_; }

private:
    // The selections are left to the next snapshot of the container: a
    // finalizer may not reach other collected objects, which may die in the
    // same sweep.
    std::unique_ptr<TextSnapshotCore> core_;
    GCMember<DisplayNode> root_;
};

class TextSnapshotClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit TextSnapshotClass(DispatchTable* vt);
};

void nativeClass_TextSnapshotClass(NativeClassEntry& e);

ScriptValue native_TextSnapshot_get_charCount(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextSnapshot_findText(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextSnapshot_getSelected(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextSnapshot_setSelected(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextSnapshot_getText(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextSnapshot_getSelectedText(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextSnapshot_hitTestTextNearPos(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextSnapshot_setSelectColor(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextSnapshot_getTextRunInfo(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_StaticText_get_text(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObjectContainer_get_textSnapshot(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
