// The native half of FrameLabel: a label of a clip's timeline that scripts
// may listen to for "frameLabel". The label knows its name, its frame within its
// scene (counted from 1), the first frame of that scene on the whole
// timeline, and, for labels a clip handed out, the clip, held weakly: a
// label never keeps its clip alive.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class GCWeakRef;
class MethodEnv;
class MovieClipObject;
struct NativeClassEntry;

class FrameLabelObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    FrameLabelObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    String* name() const { return name_.get(); }
    int32_t frame() const { return frame_; }
    // The script constructor's native part: the name (null kept as null)
    // and the frame as given.
    void construct(String* name, int32_t frame);
    // The clip whose timeline holds the label, and the first frame (from 0)
    // of the label's scene on that timeline.
    void bindClip(MovieClipObject* clip, int32_t sceneOffset);
    // Whether the clip stands on the label's frame now. A label without a
    // live clip, or whose clip has no timeline, reads its clip as standing
    // on the first frame.
    bool clipIsOnFrame() const;
    // Accept function of the frame broadcast lists: whether a listener on
    // the "frameLabel" list gets the broadcast now.
    static bool acceptsBroadcast(EventDispatcherObject* o, void* data);

    // "frameLabel" listeners put the label on the player's main stage list:
    // labels are no display objects and belong to no stage of their own.
    void broadcastRegistration(CountedType type, ListenerCount change) override;

private:
    GCMember<GCWeakRef> clip_;
    RCMember<String> name_;
    int32_t frame_ = 0;
    int32_t sceneOffset_ = 0;
};

class FrameLabelClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit FrameLabelClass(DispatchTable* vt);
};

void nativeClass_FrameLabelClass(NativeClassEntry& e);

ScriptValue native_FrameLabel_get_name(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_FrameLabel_get_frame(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_FrameLabel_ctor(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
