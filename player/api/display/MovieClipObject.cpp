/*
 * Keeps the scripts a movie clip runs on its frames and carries out the timeline moves they ask
 * for. Registration fills a table keyed by frame, and every lookup goes through frameScript, which
 * answers one null value for a frame without a script. runFrameScript raises inFrameScript_ for
 * the length of the call; a goto asked for meanwhile is held in pendingFrame_ and pendingPlay_.
 * runFrameScript does not carry out that goto itself, so applyPendingGoto has to be called after
 * it returns.
 */
#include "player/api/display/MovieClipObject.h"

#include <new>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayNode.h"
#include "player/movie/Timeline.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

// The clip's own timeline (not the one of an ancestor it is placed by).
Timeline* ownTimeline(DisplayNode* n) {
    Timeline* t = n ? static_cast<Timeline*>(n->timeline) : nullptr;
    return t && t->node == n ? t : nullptr;
}

}  // namespace

void* MovieClipObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    auto* o = ::new (ScriptObject::allocate(gcOf(c), it->traits())) MovieClipObject(it, c->prototype());
    // The node is attached once the constructor has finished, because the attachment works on the
    // complete object.
    attachScriptNode(o, classObject);
    return o;
}

bool MovieClipObject::gcTrace(GC* gc, size_t cursor) {
    // The table hangs on this member, so it has to be marked here; the base class marks the rest
    // and its result decides the return value.
    gc->markValue(frameScripts_.word());
    return DisplayObject::gcTrace(gc, cursor);
}

void MovieClipObject::setFrameScript(MethodEnv* env, int32_t frame, ScriptValue fn) {
    if (frame < 0)
        return;  // a negative frame is never entered
    // The table is made on the first registration, so a clip without frame scripts holds none.
    if (!isObjectValue(frameScripts_.word())) {
        ScriptObject* table = env->newObject(nullptr, 0);
        frameScripts_.set(this, objectToValue(table));
    }
    auto* table = static_cast<ScriptObject*>(valuePointer(frameScripts_.word()));
    // A value that is no object is stored as null, which is how a script is taken off its frame
    // again.
    table->setIndexProperty(uint32_t(frame), isObjectValue(fn) ? fn : kNullObject);
}

ScriptValue MovieClipObject::frameScript(int32_t frame) {
    if (frame < 0 || !isObjectValue(frameScripts_.word()))
        return kNullObject;
    auto* table = static_cast<ScriptObject*>(valuePointer(frameScripts_.word()));
    ScriptValue fn = table->getIndexProperty(uint32_t(frame));
    // The pointer is tested as well as the type, since an object value may still hold a null
    // pointer; the caller can then call the result without another check.
    return isObjectValue(fn) && valuePointer(fn) ? fn : kNullObject;
}

bool MovieClipObject::hasFrameScriptAt(int32_t frame) { return frameScript(frame) != kNullObject; }

// An error of the script never leaves here: it stops the clip and is
// reported as uncaught.
void MovieClipObject::runFrameScript(int32_t frame) {
    PlayerVMCore* core = playerCore();
    TelemetrySpan span(".as.runframescripts", core->player() ? core->player()->telemetry() : nullptr);
    ScriptValue fn = frameScript(frame);
    if (fn == kNullObject)
        return;
    inFrameScript_ = true;
    CatchFrame catcher(core);
    try {
        // The argument count is 0, yet slot 0 must exist: it carries the receiver, here the clip
        // itself.
        ScriptValue receiver[1] = {objectToValue(this)};
        static_cast<ScriptObject*>(valuePointer(fn))->call(0, receiver);
    } catch (ScriptThrow& thrown) {
        catcher.beginCatch(thrown);
        if (Timeline* t = ownTimeline(node()))
            t->stop();
        core->reportScriptError(catcher.exception());
    }
    // Reached after a normal return and after a caught script error alike, so an error does not
    // leave later gotos waiting.
    inFrameScript_ = false;
}

void MovieClipObject::applyPendingGoto() {
    Timeline* t = ownTimeline(node());
    // Frame 0 is a valid target, so -1 stands for no request. Without an own timeline the request
    // stays pending.
    if (pendingFrame_ < 0 || !t)
        return;
    int32_t frame = pendingFrame_;
    // Cleared before the move, so that a request recorded during the move is not wiped out
    // afterwards.
    pendingFrame_ = -1;
    t->gotoFrame(frame);
    if (pendingPlay_)
        t->play(true);
}

void* MovieClipClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) MovieClipClass(t);
}

MovieClipClass::MovieClipClass(DispatchTable* vt) : ClassClosure(vt, &MovieClipObject::create) {
    createPrototype();
}

void nativeClass_MovieClipClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&MovieClipClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(MovieClipClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(MovieClipObject));
}

// Pairs of (frame, function): a later pair for a frame replaces an earlier
// one. When the clip stands on a frame that now has a script, the script
// runs in this frame's queued work.
ScriptValue native_MovieClip_addFrameScript(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    auto* clip = static_cast<MovieClipObject*>(valuePointer(argv[0]));
    if (argc < 2 || argc % 2 != 0)
        static_cast<PlayerTopScope*>(env->toplevel())->checkArgumentCount(argc, argc + 1);
    // argc leaves out the receiver in argv[0], so arguments run from argv[1] to argv[argc]. With
    // argc 4 the pairs are (1, 2) and (3, 4).
    for (int32_t i = 1; i + 1 <= argc; i += 2)
        clip->setFrameScript(env, env->core()->valueToInt32(argv[i]), argv[i + 1]);
    if (DisplayNode* n = clip->node(); n && clip->hasFrameScriptForCurrentFrame())
        clip->playerCore()->queueFrameScript(n);
    return kUndefinedValue;
}

}  // namespace tuvo
