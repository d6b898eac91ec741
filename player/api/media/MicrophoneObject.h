// The native half of Microphone: the serial of the player's CoreMicrophone
// it stands for (found again through the player's MicrophoneList, so that a
// microphone that went answers nothing), and the ByteArray every
// "sampleData" event reuses.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/api/media/MicrophoneClassHelper.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ByteArrayObject;
class CoreMicrophone;
struct NativeClassEntry;

class MicrophoneObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    MicrophoneObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    // The player's microphone this object stands for, null when there is
    // none (any more).
    CoreMicrophone* coreMicrophone() const;
    void setSerial(uint64_t serial) { serial_ = serial; }
    // The array of "sampleData" events, made on first use.
    ByteArrayObject* sampleBytes();

protected:
    void onListenerAdded(String* type) override;
    void onListenerRemoved(String* type) override;

private:
    void sampleListenersChanged(String* type);

    uint64_t serial_ = 0;
    RCMember<ByteArrayObject> sampleBytes_;
};

class MicrophoneClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit MicrophoneClass(DispatchTable* vt);
    // The statics' helper, made with the class.
    const MicrophoneClassHelper& helper() const { return helper_; }

private:
    MicrophoneClassHelper helper_;
};

void nativeClass_MicrophoneClass(NativeClassEntry& e);

}  // namespace tuvo
