// The native half of tuvo.media's MediaElement and of the elements made
// from it (FileSource, AudioOutput, and any a script derives): the worker
// shared with the element's thread and, for an AudioOutput, the file it
// plays. Natives in TuvoMediaElementNatives.cpp.
#pragma once

#include <memory>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/api/media/MediaElementWorker.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MediaFilePlayback;
struct NativeClassEntry;

class TuvoMediaElementObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    TuvoMediaElementObject(DispatchTable* vt, ScriptObject* proto);
    ~TuvoMediaElementObject() override;

    MediaElementWorker& worker() { return *worker_; }
    // An AudioOutput's playback, made on first use.
    MediaFilePlayback& playback();
    void stopPlayback();
    int32_t volume() const { return volume_; }
    void setVolume(int32_t v) { volume_ = v; }

private:
    std::unique_ptr<MediaElementWorker> worker_;
    std::unique_ptr<MediaFilePlayback> playback_;
    int32_t volume_ = 100;
};

class TuvoMediaElementClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit TuvoMediaElementClass(DispatchTable* vt);
};

void nativeClass_TuvoMediaElementClass(NativeClassEntry& e);

}  // namespace tuvo
