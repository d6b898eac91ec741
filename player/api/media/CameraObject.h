// The native half of Camera: the serial of the player's PlayerCamera it
// stands for (found again through the player's camera list, so that a
// camera that went answers nothing). Video.attachCamera reaches the
// camera's display through it.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/api/media/CameraClassHelper.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class CoreCamera;
class PlayerCamera;
struct NativeClassEntry;

class CameraObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    CameraObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}

    PlayerCamera* playerCamera() const;
    // The camera device of that PlayerCamera (null without one).
    CoreCamera* coreCamera() const;
    void setSerial(uint64_t serial) { serial_ = serial; }
    VideoDisplaySource* videoDisplaySource() override;

private:
    uint64_t serial_ = 0;
};

class CameraClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit CameraClass(DispatchTable* vt);
    // The statics' helper, made with the class.
    const CameraClassHelper& helper() const { return helper_; }

private:
    CameraClassHelper helper_;
};

void nativeClass_CameraClass(NativeClassEntry& e);

// The PlayerCamera behind a script value: a Camera whose camera is still in
// its player's list, else null.
PlayerCamera* findPlayerCamera(ScriptValue camera);

}  // namespace tuvo
