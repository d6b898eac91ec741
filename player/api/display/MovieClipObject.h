// The native half of MovieClip: playback control over the timeline that
// drives the clip's node, the scenes and labels of that timeline, and the
// frame scripts that compiled timelines register with addFrameScript.
//
// Script frame numbers start at 1 and count within the current scene; the
// timeline counts frames from 0 over all scenes. A goto made while one of
// the clip's own frame scripts runs waits until the script returns.
#pragma once

#include <cstdint>

#include "player/api/display/DisplayObject.h"

namespace tuvo {

class DisplayList;
class Timeline;

// Whether a goto leaves the timeline playing.
enum class GotoPlay : uint8_t { Stop, Play };

class MovieClipObject : public DisplayObject {
public:
    static void* create(void* classObject);
    MovieClipObject(DispatchTable* vt, ScriptObject* proto) : DisplayObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    // The timeline the clip's node drives, or null.
    Timeline* timeline() const;

    bool hasFrameScriptAt(int32_t frame) override;
    // Calls the frame's script; an error stops the clip and is reported as
    // uncaught, never passed on.
    void runFrameScript(int32_t frame) override;
    // The goto a frame script asked for, now that it returned.
    void applyPendingGoto() override;
    // Goes to a 0-based frame of the whole timeline (or asks for it when a
    // frame script runs), then lets the new frame's script work run.
    void gotoFrame(int32_t target, GotoPlay play);
    void play();
    void stop();
    // Plays from the first frame of the current scene.
    void playFromSceneStart();
    bool playing() const { return isPlaying_; }

private:
    friend ScriptValue native_MovieClip_addFrameScript(MethodEnv*, int32_t, ScriptValue*);
    // Runs the script work of the frame a goto reached when the movie asks
    // for it (content of version 10 and later).
    void runScriptWorkOfNewFrame();
    void setFrameScript(MethodEnv* env, int32_t frame, ScriptValue fn);

    ValueMember frameScripts_;  // an Array indexed by 0-based frame, or null
    int32_t pendingFrame_ = -1;
    bool isPlaying_ = false;
    bool pendingPlay_ = false;
    bool inFrameScript_ = false;
};

class MovieClipClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit MovieClipClass(DispatchTable* vt);
};

void nativeClass_MovieClipClass(NativeClassEntry& e);

}  // namespace tuvo
