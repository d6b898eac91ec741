/*
 * Implements a frame label as an event dispatcher whose "frameLabel" listeners are served from the
 * player's display list. A label gets its name and frame from the constructor and, separately, its
 * clip and scene offset from bindClip. Registering a listener enters the label in the broadcast
 * list, and acceptsBroadcast then compares the clip's current frame with the label's.
 */
#include "player/api/display/FrameLabelObject.h"

#include <new>

#include "player/api/display/MovieClipObject.h"
#include "player/api/events/dispatch/FrameBroadcasts.h"
#include "player/api/events/dispatch/ListenerRegistry.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/moviemodel/Timeline.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo {

// The instance size comes from the class's traits, so the memory also covers what the traits add
// to the native fields.
void* FrameLabelObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) FrameLabelObject(it, c->prototype());
}

// Marks the weak reference object, not the clip behind it, so the clip can still be collected. The
// base class must trace its own members too, and its result drives the cursor.
bool FrameLabelObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(clip_.get());
    gc->markObject(name_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void FrameLabelObject::construct(String* name, int32_t frame) {
    name_.set(this, name);
    frame_ = frame;
}

// A null clip clears the reference, but the offset is stored either way.
void FrameLabelObject::bindClip(MovieClipObject* clip, int32_t sceneOffset) {
    clip_.set(this, clip ? gcOf(clip)->getWeakRef(clip) : nullptr);
    sceneOffset_ = sceneOffset;
}

bool FrameLabelObject::clipIsOnFrame() const {
    int32_t current = 0;
    if (GCWeakRef* ref = clip_.get()) {
        if (auto* clip = static_cast<MovieClipObject*>(ref->get())) {
            Timeline* t = clip->timeline();
            current = t && t->currentFrame > 0 ? t->currentFrame : 0;
        }
    }
    // The label counts from 1 and the timeline from 0. Frame 3 in a scene starting at 10 matches
    // when currentFrame is 12: 3 + 10 == 12 + 1. The sums are 64-bit because a script may give any
    // int as the frame.
    return int64_t(frame_) + sceneOffset_ == int64_t(current) + 1;
}

bool FrameLabelObject::acceptsBroadcast(EventDispatcherObject* o, void*) {
    return static_cast<FrameLabelObject*>(o)->clipIsOnFrame();
}

// Only the frame label type is handled here; other types must reach the base class or their
// registrations would be lost.
void FrameLabelObject::broadcastRegistration(CountedType type, ListenerCount change) {
    if (frameBroadcastOf(type) != FrameBroadcast::FrameLabel) {
        EventDispatcherObject::broadcastRegistration(type, change);
        return;
    }
    CorePlayer* player = playerCore()->player();
    FrameBroadcastLists::follow(player ? player->displayList() : nullptr, FrameBroadcast::FrameLabel, this, change);
}

void* FrameLabelClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) FrameLabelClass(t);
}

FrameLabelClass::FrameLabelClass(DispatchTable* vt) : ClassClosure(vt, &FrameLabelObject::create) {
    createPrototype();
}

// Sizes come from sizeof, so new native fields are counted without an edit; slots begin right
// after them.
void nativeClass_FrameLabelClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&FrameLabelClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(FrameLabelClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(FrameLabelObject));
}

ScriptValue native_FrameLabel_get_name(MethodEnv*, int32_t, ScriptValue* argv) {
    String* name = static_cast<FrameLabelObject*>(valuePointer(argv[0]))->name();
    return name ? stringToValue(name) : kNullObject;
}

ScriptValue native_FrameLabel_get_frame(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(static_cast<FrameLabelObject*>(valuePointer(argv[0]))->frame());
}

// The arguments arrive coerced to String (or null) and int.
ScriptValue native_FrameLabel_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Null becomes a null pointer, which the name getter turns back into null.
    String* name = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    static_cast<FrameLabelObject*>(valuePointer(argv[0]))->construct(name, env->core()->valueToInt32(argv[2]));
    return kUndefinedValue;
}

}  // namespace tuvo
