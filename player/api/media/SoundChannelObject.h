// The native half of SoundChannel: the transform it keeps, its last
// position, the Sound whose play made it, and the mixer channel that plays
// it (one reference of its own). While the mixer channel plays, it holds
// the object through a rooted link, so that "soundComplete" reaches the
// object whatever else drops it; destroying the object stops the channel.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/sound/CoreSoundTransform.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class MixerChannel;
class SecurityContext;
class SoundObject;
struct NativeClassEntry;

class SoundChannelObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    SoundChannelObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) { captureCreationStack(); }
    ~SoundChannelObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;
    // With what the heap gave its mixer channel when it was made (counted
    // while a profiler's allocation traces run).
    size_t bytesUsed() override;

    // Starts a mixer channel for the sound: false when the mixer refuses
    // it (the object then plays nothing). startTimeMs: the in point.
    // version and movie: the SWF version and the root movie of the content
    // that plays it.
    bool start(SoundObject* sound, bool pending, int32_t loops, SecurityContext* dataContext, double startTimeMs,
               int32_t version, const void* movie);
    // Milliseconds from the sound's start; after the channel ends, where it
    // ended.
    double position();
    // 0 to 1; the first read asks the mixer to measure from the next
    // buffer on.
    enum class Side { Left, Right };
    double peak(Side side);
    CoreSoundTransform transform();
    void setTransform(const CoreSoundTransform& t);
    // Stops the mixer channel; no "soundComplete" follows.
    void stopChannel();
    // The mixer channel played to its end: "soundComplete".
    void completed();
    // A generated sound's channel asks its handlers for frames.
    void refillGenerated();
    MixerChannel* mixerChannel() const { return channel_; }
    SoundObject* sound() const { return sound_.get(); }
    // The link of a channel that went without its object.
    void linkGone() { linked_ = false; }

private:
    void detachChannel();

    CoreSoundTransform transform_;
    double position_ = 0;
    RCMember<SoundObject> sound_;
    MixerChannel* channel_ = nullptr;
    bool linked_ = false;
    size_t channelBytes_ = 0;
};

class SoundChannelClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit SoundChannelClass(DispatchTable* vt);
};

void nativeClass_SoundChannelClass(NativeClassEntry& e);

ScriptValue native_SoundChannel_get_position(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SoundChannel_get_leftPeak(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SoundChannel_get_rightPeak(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SoundChannel_get_soundTransform(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SoundChannel_set_soundTransform(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SoundChannel_stop(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
