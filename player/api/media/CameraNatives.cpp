/*
 * Connects the script class Camera to the player's cameras. For the statics argv[0] is the class
 * object, whose helper does the work; for the instance natives it is a CameraObject, which holds
 * only a serial and looks its PlayerCamera up in the player's list on each call. Device settings
 * live in the CoreCamera below that, while the last frame and the measured values come from the
 * PlayerCamera. Once the camera is gone the setters and pixel copies do nothing, and readSetting
 * answers 0.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/bitmap/BitmapDataObject.h"
#include "player/api/device/PermissionManagerObject.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/media/CameraList.h"
#include "player/api/media/CameraObject.h"
#include "player/api/media/PlayerCamera.h"
#include "player/core/CorePlayer.h"
#include "player/core/DevicePermissions.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/image/BitmapDataCore.h"
#include "player/display/PlatformCamera.h"
#include "player/display/CameraRegistry.h"
#include "player/display/CoreCamera.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// The numbers script passes to readSetting to pick a value. They are shared with the calling
// script code, so one cannot be changed here alone.
enum CameraSetting : int32_t {
    kCameraActivityLevel = 0,
    kCameraBandwidth = 1,
    kCameraCurrentFps = 2,
    kCameraFps = 3,
    kCameraHeight = 4,
    kCameraWidth = 5,
    kCameraKeyFrameInterval = 6,
    kCameraLoopback = 7,
    kCameraMotionLevel = 8,
    kCameraMotionTimeout = 9,
    kCameraQuality = 10,
    kCameraIndex = 11,
};

PlayerCamera* cameraOf(ScriptValue* argv) { return static_cast<CameraObject*>(valuePointer(argv[0]))->playerCamera(); }

CoreCamera* coreOf(ScriptValue* argv) { return static_cast<CameraObject*>(valuePointer(argv[0]))->coreCamera(); }

const CameraClassHelper& cameraHelperOf(ScriptValue* argv) {
    return static_cast<CameraClass*>(valuePointer(argv[0]))->helper();
}

int32_t cameraInt(MethodEnv* env, ScriptValue v) { return env->core()->valueToInt32(v); }

ScriptValue cameraText(MethodEnv* env, const std::string& text) {
    return stringToValue(env->core()->newStringFromUTF8CString(text.c_str()));
}

// The delivered frame's pixels of a rectangle, clipped to the frame; false
// when nothing is left.
bool clipToFrame(const SRECT& r, int32_t width, int32_t height, SRECT* out) {
    if (r.xmax <= r.xmin || r.ymax <= r.ymin)
        return false;
    out->xmin = std::max(r.xmin, 0);
    out->ymin = std::max(r.ymin, 0);
    out->xmax = std::min(r.xmax, width);
    out->ymax = std::min(r.ymax, height);
    // Also turns away a rectangle wholly outside the frame. With width 40, x from -10 to 50
    // becomes 0 to 40, but x from 50 to 60 becomes 50 to 40 and fails here.
    return out->xmax > out->xmin && out->ymax > out->ymin;
}

}  // namespace

// The instance maker that CameraClass hands to ClassClosure. Memory is allocated from the instance
// traits first, and the object is then constructed in place.
void* CameraObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) CameraObject(it, c->prototype());
}

PlayerCamera* CameraObject::playerCamera() const {
    CorePlayer* player = playerCore()->player();
    // Serial 0 means that no camera was set yet; the list numbers its cameras from 1, so 0 can
    // never match one.
    if (!player || serial_ == 0)
        return nullptr;
    return cameraListOf(player).find(serial_);
}

CoreCamera* CameraObject::coreCamera() const {
    PlayerCamera* c = playerCamera();
    return c ? c->core() : nullptr;
}

VideoDisplaySource* CameraObject::videoDisplaySource() { return playerCamera(); }

// The class is checked before the cast, so any script value may be passed in; a Camera whose
// serial is no longer listed also gives null.
PlayerCamera* findPlayerCamera(ScriptValue value) {
    if (!isObjectValue(value))
        return nullptr;
    auto* object = static_cast<ScriptObject*>(valuePointer(value));
    return isPlayerClassInstance(object, kPlayerCamera) ? static_cast<CameraObject*>(object)->playerCamera() : nullptr;
}

void* CameraClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) CameraClass(t);
}

// The helper receives the class object while it is still under construction, which works because
// the helper's constructor only stores the pointer.
CameraClass::CameraClass(DispatchTable* vt) : ClassClosure(vt, &CameraObject::create), helper_(this) {
    createPrototype();
}

void nativeClass_CameraClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&CameraClass::createClass);
    // Size and slot offset are the same number: the script slots start right after the native
    // part. Taking both from sizeof keeps them in step when a field is added to either class.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(CameraClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(CameraObject));
}

ScriptValue native_Camera_requireCameraAccess(MethodEnv* env, int32_t, ScriptValue*) {
    requireDevicePermission(env, kPermissionCamera, "Camera", RequiredGrant::Always);
    return kUndefinedValue;
}

ScriptValue native_Camera_get_isSupported(MethodEnv*, int32_t, ScriptValue* argv) {
    return cameraHelperOf(argv).isSupported() ? kTrueValue : kFalseValue;
}

ScriptValue native_Camera_getCamera(MethodEnv*, int32_t argc, ScriptValue* argv) {
    // A missing argument or one that is not a String is passed on as null and so selects the
    // default camera; nothing is converted to a String here.
    return cameraHelperOf(argv).getCamera(argc >= 1 && isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr);
}

ScriptValue native_Camera_get_names(MethodEnv*, int32_t, ScriptValue* argv) { return cameraHelperOf(argv).names(); }

ScriptValue native_Camera_get_permissionStatus(MethodEnv*, int32_t, ScriptValue* argv) {
    return stringToValue(cameraHelperOf(argv).permissionStatus());
}

ScriptValue native_Camera__scanHardware(MethodEnv*, int32_t, ScriptValue* argv) {
    // The microphone count that scanHardware returns is dropped; script gets undefined.
    cameraHelperOf(argv).scanHardware();
    return kUndefinedValue;
}

ScriptValue native_Camera_makePermissionManager(MethodEnv* env, int32_t, ScriptValue*) {
    return PermissionManagerObject::make(static_cast<PlayerTopScope*>(env->toplevel()), kPermissionCamera)->toValue();
}

// Activity level and current frame rate are read from this script's PlayerCamera, the other
// settings from the CoreCamera, which several PlayerCameras may share. An unknown setting number
// reads as 0.
ScriptValue native_Camera_readSetting(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerCamera* camera = cameraOf(argv);
    CoreCamera* c = camera ? camera->core() : nullptr;
    double v = 0;
    if (c) {
        switch (cameraInt(env, argv[1])) {
        case kCameraActivityLevel: v = camera->activityLevel(); break;
        case kCameraBandwidth: v = c->bandwidth(); break;
        case kCameraCurrentFps: v = camera->currentFps(); break;
        case kCameraFps: v = c->targetFps(); break;
        case kCameraHeight: v = c->height(); break;
        case kCameraWidth: v = c->width(); break;
        case kCameraKeyFrameInterval: v = c->keyFrameInterval(); break;
        case kCameraLoopback: v = c->loopback() ? 1 : 0; break;
        case kCameraMotionLevel: v = c->motionLevel(); break;
        case kCameraMotionTimeout: v = c->motionTimeout(); break;
        case kCameraQuality: v = c->quality(); break;
        case kCameraIndex: {
            // The name is the index's decimal text.
            const std::string& name = c->name();
            // The empty test is needed because all_of is true for an empty range and stod throws
            // on empty text. At most nine digits pass, so the index stays within int32_t: "12"
            // reads as 12, "front" as 0.
            bool digits = !name.empty() && name.size() < 10 &&
                          std::all_of(name.begin(), name.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
            v = digits ? std::stod(name) : 0;
            break;
        }
        default: break;
        }
    }
    return env->core()->doubleToValue(v);
}

ScriptValue native_Camera_deviceName(MethodEnv* env, int32_t, ScriptValue* argv) {
    CoreCamera* c = coreOf(argv);
    if (!c || !c->platform())
        return kNullObject;
    return cameraText(env, c->platform()->displayName());
}

ScriptValue native_Camera_keyFrames(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (CoreCamera* c = coreOf(argv))
        c->setKeyFrameInterval(cameraInt(env, argv[1]));
    return kUndefinedValue;
}

// Only the Boolean true turns loopback on; the value is compared, not converted, so a number 1
// would turn it off.
ScriptValue native_Camera_loop(MethodEnv*, int32_t, ScriptValue* argv) {
    if (CoreCamera* c = coreOf(argv))
        c->setLoopback(argv[1] == kTrueValue);
    return kUndefinedValue;
}

// The fourth script argument goes in ahead of the third, since setMode takes the flag before the
// number. The mode belongs to the CoreCamera, so other Camera objects over the same device read
// the new values too.
ScriptValue native_Camera_mode(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (CoreCamera* c = coreOf(argv))
        c->setMode(cameraInt(env, argv[1]), cameraInt(env, argv[2]), argv[4] == kTrueValue,
                   env->core()->valueToNumber(argv[3]));
    return kUndefinedValue;
}

ScriptValue native_Camera_motion(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (CoreCamera* c = coreOf(argv))
        c->setMotionLevel(cameraInt(env, argv[1]), cameraInt(env, argv[2]));
    return kUndefinedValue;
}

// Both values go through the one setQuality call, so script has to supply the two together.
ScriptValue native_Camera_setBandwidth(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (CoreCamera* c = coreOf(argv))
        c->setQuality(cameraInt(env, argv[1]), cameraInt(env, argv[2]));
    return kUndefinedValue;
}

ScriptValue native_Camera_draw(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerCamera* camera = cameraOf(argv);
    BitmapDataObject* bitmap = bitmapDataOf(argv[1]);
    if (!camera || !bitmap)
        return kUndefinedValue;
    const std::vector<uint32_t>& frame = camera->lastFrame();
    if (frame.empty())
        return kUndefinedValue;
    BitmapDataCore* core = bitmap->checkValid(env);
    // The frame's top-left part that fits the bitmap (a smaller bitmap is
    // not written past its edges).
    int32_t width = std::min(core->width(), camera->core()->width());
    int32_t height = std::min(core->height(), camera->core()->height());
    int32_t frameWidth = camera->core()->width();
    // Rows are copied one at a time because the two widths can differ: for a 160 x 120 frame and a
    // 100 x 200 bitmap, 100 pixels are copied in each of 120 rows, and the source moves on by 160
    // each time.
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(frame.data() + size_t(y) * size_t(frameWidth), width, core->row(y));
    // Both x edges come before the y edges in this initializer. Only the part written is marked as
    // changed.
    core->invalidateRect(SRECT{0, width, 0, height});
    return kUndefinedValue;
}

ScriptValue native_Camera_copyBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerCamera* camera = cameraOf(argv);
    if (!camera || camera->lastFrame().empty())
        return kUndefinedValue;
    int32_t width = camera->core()->width(), height = camera->core()->height();
    SRECT clipped;
    // A rectangle that misses the frame leaves the byte array and its position untouched.
    if (!clipToFrame(pixelRectOf(env, argv[1]), width, height, &clipped))
        return kUndefinedValue;
    ByteArrayCore& bytes = static_cast<ByteArrayObject*>(valuePointer(argv[2]))->bytes();
    uint64_t n = uint64_t(clipped.xmax - clipped.xmin) * uint64_t(clipped.ymax - clipped.ymin);
    // Summed in 64 bits so that the limit test sees the true end and not a wrapped one. Writing at
    // position 10 with a 20 x 5 rectangle ends at 10 + 4 * 100 = 410. The test comes before the
    // first write, so a copy that is too large writes nothing at all.
    uint64_t end = uint64_t(bytes.position()) + 4 * n;
    if (end > std::numeric_limits<uint32_t>::max())
        return kUndefinedValue;
    const std::vector<uint32_t>& frame = camera->lastFrame();
    // Pixels go out row by row from the top, left to right, starting at the array's current
    // position.
    for (int32_t y = clipped.ymin; y < clipped.ymax; ++y)
        for (int32_t x = clipped.xmin; x < clipped.xmax; ++x)
            bytes.writeInt(int32_t(frame[size_t(y) * size_t(width) + size_t(x)]));
    return kUndefinedValue;
}

}  // namespace tuvo
