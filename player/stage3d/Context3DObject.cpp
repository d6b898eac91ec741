/*
 * Script calls on a Context3D end here: a native converts its arguments, checks them, calls the
 * context's device and raises a returned error as a script exception. The object owns one device
 * at a time, a null device until attachDevice installs a GL one and a null device again after
 * dispose, so device() can be called in all three states. Scripts name resources by numeric ids,
 * which are looked up in the device again at each call. When the player's telemetry reporter
 * captures Stage3D, many natives also write a record of the call, as a rule after the device
 * accepted it. Present hands the finished frame to the player's stage, and asynchronous uploads
 * are started by one native and collected later by another.
 */
#include "player/stage3d/Context3DObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "player/api/bitmap/BitmapDataObject.h"
#include "player/api/device/PermissionManagerObject.h"
#include "player/api/media/CameraObject.h"
#include "player/api/media/PlayerCamera.h"
#include "player/api/media/VideoObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/DevicePermissions.h"
#include "player/core/FrameContent.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/Stage3DCapture.h"
#include "player/core/TelemetryReporter.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/image/BitmapDataCore.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "platform/linux/port/PlatformClock.h"
#include "player/stage3d/CompressedTextureUpload.h"
#include "player/stage3d/gl/TextureFormatInfo.h"
#include "player/stage3d/gl/TexturePixels.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/ExclusiveByteArrayUse.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// argv[0] is the receiver, so a native's own arguments start at argv[1]. The cast is unchecked:
// these natives must be called on a Context3D instance.
Context3DObject* contextOf(ScriptValue* argv) { return static_cast<Context3DObject*>(valuePointer(argv[0])); }
PlayerVMCore* coreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }
int32_t intArg(MethodEnv* env, ScriptValue v) { return env->core()->valueToInt32(v); }
// Converts as a signed integer and keeps the bits, so -1 becomes 4294967295. As a byte offset that
// lies beyond the end of an array, and bytesOf answers it with a RangeError.
uint32_t uintArg(MethodEnv* env, ScriptValue v) { return uint32_t(env->core()->valueToInt32(v)); }
double numberArg(MethodEnv* env, ScriptValue v) { return env->core()->valueToNumber(v); }

// The API version of the running content's SWF version: 1 for SWF 9, 9 for
// 10, 11 for 11, two more a version up to 77 for SWF 44, 81 after.
int32_t contentApiVersion(CorePlayer* player) {
    // Without a player the version counts as 0 and gives 1. SWF 36 gives 11 + 2 * 25 = 61, the
    // level from which readBackNative takes a rectangle and a point; SWF 44 gives 77 and SWF 45
    // gives 81.
    int32_t swf = player ? player->runningSwfVersion() : 0;
    if (swf <= 9)
        return 1;
    if (swf == 10)
        return 9;
    return swf <= 44 ? 11 + 2 * (swf - 11) : 81;
}

// Ends the native by throwing: `cls` picks the builtin error class of the caller's toplevel, and
// `id` picks the message and becomes the error's id. At most four arguments reach the message, and
// the slots beyond `count` stay null. Nothing after the call runs, which is why callers use a
// pointer right after its null check without an else.
[[noreturn]] void raise(MethodEnv* env, uint32_t cls, int32_t id, const std::string* args = nullptr, int count = 0) {
    PlayerVMCore* core = coreOf(env);
    String* strings[4] = {};
    for (int i = 0; i < count && i < 4; ++i)
        strings[i] = core->newStringFromUTF8CString(args[i].c_str());
    String* message = core->formatPlayerMessage(id, strings, 4);
    core->throwValue(core->constructError(env->toplevel()->builtinClass(cls), message, id));
}

// Turns a device's error record into a script exception; an empty record returns normally. Natives
// call it before they write their capture record, so a refused call leaves none.
void raiseIf(MethodEnv* env, const Stage3DError& e) {
    if (!e)
        return;
    // Arguments are counted up to the first empty string, three at most. With "32", "" and "x" the
    // count is 1, and the third is not passed on.
    int count = 0;
    while (count < 3 && !e.args[count].empty())
        ++count;
    // A record marked as a range error becomes a RangeError whatever its id. Otherwise the listed
    // ids become an ArgumentError, and the rest a plain Error. A new device error that scripts
    // expect as an ArgumentError has to be added to this list.
    uint32_t cls = e.range ? kClassRangeError : (e.id == 3669 || e.id == 3670 || e.id == 3671 ||
                                                  (e.id >= 3681 && e.id <= 3683) || e.id == 3678 || e.id == 3705)
                                                     ? kClassArgumentError
                                                     : kClassError;
    raise(env, cls, e.id, e.args, count);
}

// A disposed context answers 3694 to the calls that need its device.
void requireLive(MethodEnv* env, Context3DObject* c) {
    if (c->disposed())
        raise(env, kClassError, 3694);
}

// The bytes of a ByteArray from an offset, with at least `needed` there.
const uint8_t* bytesOf(MethodEnv* env, ScriptValue v, uint32_t offset, uint64_t needed) {
    // The result points straight into the array's storage, not at a copy, so it holds only while
    // the array is neither resized nor written by a script. Callers compute `needed` in 64 bits,
    // so that a large count cannot wrap to a small one and pass.
    ByteArrayObject* array = byteArrayOf(env->toplevel(), v);
    if (!array)
        raise(env, kClassTypeError, 2007);
    uint32_t length = array->bytes().length();
    // The offset is compared first because length - offset is unsigned and would wrap for a larger
    // offset. With length 100 and offset 90 there are 10 bytes: needing 10 passes and needing 12
    // raises. An offset equal to the length passes when nothing is needed.
    if (offset > length || length - offset < needed)
        raise(env, kClassRangeError, 3669);
    return array->bytes().data() + offset;
}

// Looks up a resource of one kind by its id. A disposed context, an unknown id and an id of
// another kind all end in error 3694, so the result is not null.
template <class T>
T* resourceArg(MethodEnv* env, Context3DObject* c, ScriptValue id, ResourceKind kind) {
    requireLive(env, c);
    T* r = c->device().resourceOf<T>(uintArg(env, id), kind);
    if (!r)
        raise(env, kClassError, 3694);
    return r;
}

// Accepts the three kinds that take pixel uploads. The kind is tested before the cast, so a
// buffer, a program or a video texture under this id raises 3694 instead of being read as a
// texture base.
Context3DTextureBase* textureArg(MethodEnv* env, Context3DObject* c, ScriptValue id) {
    requireLive(env, c);
    Context3DResource* r = c->device().resource(uintArg(env, id));
    if (!r || (r->kind != kResourceTexture && r->kind != kResourceCubeTexture && r->kind != kResourceRectangleTexture))
        raise(env, kClassError, 3694);
    return static_cast<Context3DTextureBase*>(r);
}

// The reporter Stage3D calls are captured by, or null (nothing is built).
TelemetryReporter* captureOf(MethodEnv* env) {
    // Callers test the result before they list the values of a record, so without a capture a call
    // costs no more than this lookup.
    CorePlayer* player = coreOf(env)->player();
    TelemetryReporter* reporter = player ? player->telemetry().reporter() : nullptr;
    return reporter && reporter->capturesStage3D() ? reporter : nullptr;
}

// The list's values live only until the call ends, so the reporter has to be done with them when
// writeStage3DCapture returns.
void writeStage3DCapture(TelemetryReporter* reporter, Stage3DCall call,
                         std::initializer_list<Stage3DCaptureValue> values) {
    reporter->writeStage3DCapture(call, values.begin(), values.size());
}

// The record of a texture upload: by the texture's kind, with its level-0
// size and the source's rows.
void captureTextureUpload(MethodEnv* env, const Context3DTextureBase* t, int32_t side, int32_t level,
                          const uint8_t* rows, int32_t rowBytes, int32_t width, int32_t height, int32_t bytesPerTexel) {
    // Natives call this after the upload was accepted or queued, while the pointer to the source
    // rows still holds.
    TelemetryReporter* reporter = captureOf(env);
    if (!reporter)
        return;
    Stage3DTextureUploadCapture u;
    u.textureId = t->id;
    u.data = rows;
    u.rowBytes = rowBytes;
    u.sourceFormat = t->format;
    // The size of the level that was uploaded, which is also the size of the source.
    u.width = width, u.height = height;
    u.mipLevel = uint32_t(level);
    u.side = uint32_t(side);
    // These two hold the size of level 0, not of the uploaded level. For level 2 of a 256 x 128
    // texture, width and height are 64 and 32, while levelWidth and levelHeight are 256 and 128.
    u.levelWidth = t->width, u.levelHeight = t->height;
    u.bytesPerTexel = bytesPerTexel;
    Stage3DCall call = t->kind == kResourceCubeTexture        ? Stage3DCall::CubeTextureUpload
                       : t->kind == kResourceRectangleTexture ? Stage3DCall::RectangleTextureUpload
                                                              : Stage3DCall::TextureUpload;
    reporter->writeStage3DTextureUpload(call, u);
}

// A KGAL failure as the script sees it: Error with the record's message
// arguments.
[[noreturn]] void raiseKgalError(MethodEnv* env, const KgalErrorContext& kgal, int32_t id) {
    // `id` is used only when the record does not report a failure of its own; otherwise the
    // record's id and arguments make up the message. The array has room for the four arguments
    // raise can pass on.
    std::string args[4];
    int count = kgal.failed ? kgal.arguments(args) : 0;
    raise(env, kClassError, kgal.failed ? kgal.id : id, args, count);
}

}  // namespace

// The factory that the class closure calls for a new instance. The memory comes from the
// collector, sized by the traits of the instance table, and the object is built in place, so it
// must not be freed with delete.
void* Context3DObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) Context3DObject(it, c->prototype());
}

// A null device stands in until attachDevice succeeds. Getters that do not test for disposal can
// therefore dereference the device at once.
Context3DObject::Context3DObject(DispatchTable* vt, ScriptObject* proto)
    : EventDispatcherObject(vt, proto), device_(createNullContext3DDevice()) {}

Context3DObject::~Context3DObject() = default;

// Releases the video bindings, then swaps the device for a null one, which destroys the old device
// with what it owns. A second call finds no bindings and replaces one null device by another.
void Context3DObject::dispose() {
    releaseVideoTextures();
    // The flag lives in the device but is read and set by scripts as a property of the context,
    // even after disposal. It is carried over so that its value does not change when the device
    // goes.
    bool ignoreLimits = device_ && device_->ignoreResourceLimits;
    device_ = createNullContext3DDevice();
    device_->ignoreResourceLimits = ignoreLimits;
    disposed_ = true;
}

// The bindings sit in an ordinary C++ vector that the collector does not follow by itself, so they
// have to be traced here. They are traced at each call, whatever the cursor; the cursor matters to
// the base class only.
bool Context3DObject::gcTrace(GC* gc, size_t cursor) {
    for (const auto& binding : videoTextures_)
        binding->trace(gc);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// Makes the binding between a video texture's id, its script object and a display node that holds
// the video. The node gets a script-made video definition of 320 x 240 and no parent. The returned
// pointer is owned by this object and ends with releaseVideoTexture or dispose.
VideoTextureBinding* Context3DObject::bindVideoTexture(uint32_t id, EventDispatcherObject* texture) {
    // Bindings retired earlier are no longer on any call stack here.
    retiredVideoTextures_.clear();
    GC* gc = gcOf(this);
    auto* node = new (gc, AllocWithPointers) DisplayNode();
    node->flags |= DisplayNode::kNoParent | DisplayNode::kCreatedByScript;
    node->adoptDefinition(makeScriptVideoDefinition(320, 240));
    videoTextures_.push_back(std::make_unique<VideoTextureBinding>(this, id, texture, node));
    // The node is reachable only through this object's trace from now on.
    gc->barrierOnContainer(this);
    return videoTextures_.back().get();
}

// A linear search that returns null for an id without a binding. Look the binding up again after
// anything that can run script code, since a handler may have released it;
// native_Context3D_videoTextureSize does so.
VideoTextureBinding* Context3DObject::videoTexture(uint32_t id) const {
    for (const auto& binding : videoTextures_)
        if (binding->id() == id)
            return binding.get();
    return nullptr;
}

// Ends the binding of one texture; an id without one changes nothing, so disposeResource can call
// this for resources of other kinds too.
void Context3DObject::releaseVideoTexture(uint32_t id) {
    for (auto it = videoTextures_.begin(); it != videoTextures_.end(); ++it) {
        if ((*it)->id() != id)
            continue;
        (*it)->release();
        // The binding is kept, not destroyed, because a script handler called from one of its own
        // methods may be what disposes the texture. The next bindVideoTexture empties the retired
        // list.
        retiredVideoTextures_.push_back(std::move(*it));
        // erase invalidates the iterator, so the loop must be left at once.
        videoTextures_.erase(it);
        return;
    }
}

void Context3DObject::releaseVideoTextures() {
    for (auto& binding : videoTextures_) {
        binding->release();
        retiredVideoTextures_.push_back(std::move(binding));
    }
    // The moves above leave null pointers in the vector. Without this clear, gcTrace and
    // videoTexture would dereference them.
    videoTextures_.clear();
}

// Builds the class object itself in collector memory, as Context3DObject::create does for
// instances.
void* Context3DClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) Context3DClass(t);
}

// Passes the instance factory to the base class, so constructing the class from script ends in
// Context3DObject::create.
Context3DClass::Context3DClass(DispatchTable* vt) : ClassClosure(vt, &Context3DObject::create) { createPrototype(); }

// Tells the VM how to make the class object and how large the native parts are.
void nativeClass_Context3DClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&Context3DClass::createClass);
    // Size and slot offset are equal, so the slots of the script class begin right behind the C++
    // members. Both follow sizeof and need no edit when a field is added, but the values are 16
    // bits wide: an object must stay below 65536 bytes.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(Context3DClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(Context3DObject));
}

// ---- the context ----

ScriptValue native_Context3D_messageOf(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The message is built without arguments, since neither a list nor a count is passed.
    return stringToValue(coreOf(env)->formatPlayerMessage(intArg(env, argv[1]), nullptr, 0));
}

ScriptValue native_Context3D_captureRequest(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Only writes the capture record of the request; the device is made by attachDevice.
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::RequestContext3D, {uintArg(env, argv[1]), uintArg(env, argv[2])});
    return kUndefinedValue;
}

namespace {

// The GL display the main stage is drawn into, when its GPU renderer draws
// it (the device then draws on its context).
GlDisplaySurface* stageGlDisplay(CorePlayer* player) {
    // Null without a player, frame content or stage display, or when the display is of another
    // kind. The kind has to be tested before the cast, since only a display of the GL window kind
    // is a GlDisplaySurface.
    FrameContent* content = player ? player->frameContent() : nullptr;
    DisplaySurface* display = content ? content->stageDisplay() : nullptr;
    if (!display || display->kind() != kDisplayWindowGl)
        return nullptr;
    return static_cast<GlDisplaySurface*>(display);
}

}  // namespace

// Makes the device: the GL device when the stage draws on the GPU (render
// modes gpu and direct) and the request allows it (auto, opengl,
// opengles2), with the strongest accepted profile it supports.
ScriptValue native_Context3D_attachDevice(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    // Returns false instead of raising when no device suits. The context's device is replaced only
    // at the end, so a failed try leaves the old one in place and the caller can ask again with
    // other values.
    int32_t mode = intArg(env, argv[1]);
    int32_t profile = intArg(env, argv[2]);
    uint32_t accepted = uintArg(env, argv[3]);
    CorePlayer* player = coreOf(env)->player();
    int32_t hostMode = player ? player->renderMode() : kRenderAuto;
    // Mode 1 is not among the modes accepted below, so outside the gpu and direct render modes the
    // request ends in false. A missing player counts as automatic mode and ends the same way.
    if (hostMode != kRenderGpu && hostMode != kRenderDirect)
        mode = 1;
    if (mode != 0 && mode != 2 && mode != 4)
        return kFalseValue;
    // With a set of accepted profiles the device is asked for -1 rather than for a fixed profile,
    // and the choice is made from what it reports. Without a set, exactly `profile` is requested
    // and compared afterwards.
    std::unique_ptr<Context3DDevice> device = createGLContext3DDevice(accepted ? -1 : profile, stageGlDisplay(player));
    if (!device)
        return kFalseValue;
    if (accepted) {
        int32_t d = device->profile();
        // Bit n of `accepted` stands for profile n, and the mask keeps the bits 0 to d that the
        // device can serve. For d = 2 the mask is (2 << 2) - 1 = 7; accepted = 10 (bits 1 and 3)
        // leaves 2, so profile 1 is chosen. Values of d outside 0 to 6 give no profile.
        uint32_t m = d >= 0 && d <= 6 ? ((2u << d) - 1) & accepted : 0;
        if (!m)
            return kFalseValue;
        // The highest set bit is the strongest profile. The zero test above is needed because
        // __builtin_clz is undefined for 0.
        int32_t chosen = 31 - __builtin_clz(m);
        device->setProfile(chosen);
    } else if (device->profile() != profile) {
        return kFalseValue;
    }
    // Content of API version 77 runs without resource limits.
    device->ignoreResourceLimits = contentApiVersion(player) == 77;
    // Set before the context gets the device, so that no texture can be made on it without the
    // encoder that pixel uploads to block formats use.
    device->setTextureBlockEncoder(encodeTexturePixelBlocks);
    c->setDevice(std::move(device));
    return kTrueValue;
}

ScriptValue native_Context3D_get_profileCode(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(contextOf(argv)->device().profile());
}

ScriptValue native_Context3D_get_contextLost(MethodEnv*, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    // A disposed context does not count as lost: its null device is not asked.
    return !c->disposed() && c->device().isContextLost() ? kTrueValue : kFalseValue;
}

ScriptValue native_Context3D_get_disposed(MethodEnv*, int32_t, ScriptValue* argv) {
    return contextOf(argv)->disposed() ? kTrueValue : kFalseValue;
}

ScriptValue native_Context3D_get_deviceInfo(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    // After disposal the text is the fixed word "Disposed", and the null device's own description
    // stays hidden.
    std::string text = c->disposed() ? std::string("Disposed") : c->device().driverInfo();
    return stringToValue(coreOf(env)->newStringFromUTF8CString(text.c_str()));
}

ScriptValue native_Context3D_get_backBufferWidth(MethodEnv*, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    return intToValue(c->disposed() ? 0 : c->device().backBufferWidth());
}

ScriptValue native_Context3D_get_backBufferHeight(MethodEnv*, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    return intToValue(c->disposed() ? 0 : c->device().backBufferHeight());
}

ScriptValue native_Context3D_get_maxBackBufferWidth(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(contextOf(argv)->device().maxBackBufferWidth());
}

ScriptValue native_Context3D_get_maxBackBufferHeight(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(contextOf(argv)->device().maxBackBufferHeight());
}

namespace {

// A maximum side below the configured back buffer's is raised to it.
void setMaxBackBufferSide(MethodEnv* env, ScriptValue* argv, bool width) {
    Context3DObject* c = contextOf(argv);
    Context3DDevice& d = c->device();
    // Negative requests count as 0. With a back buffer 800 wide, asking for 500 stores 800 and
    // asking for 2000 stores 2000; before a back buffer is configured, or after disposal, the
    // request is stored as it is.
    int64_t side = std::max<int64_t>(intArg(env, argv[1]), 0);
    int32_t configured = width ? d.backBufferWidth() : d.backBufferHeight();
    if (!c->disposed() && configured > 0)
        side = std::max<int64_t>(side, configured);
    if (width)
        d.setMaxBackBufferWidth(side);
    else
        d.setMaxBackBufferHeight(side);
}

}  // namespace

ScriptValue native_Context3D_set_maxBackBufferWidth(MethodEnv* env, int32_t, ScriptValue* argv) {
    setMaxBackBufferSide(env, argv, true);
    return kUndefinedValue;
}

ScriptValue native_Context3D_set_maxBackBufferHeight(MethodEnv* env, int32_t, ScriptValue* argv) {
    setMaxBackBufferSide(env, argv, false);
    return kUndefinedValue;
}

ScriptValue native_Context3D_get_ignoreResourceLimits(MethodEnv*, int32_t, ScriptValue* argv) {
    return contextOf(argv)->device().ignoreResourceLimits ? kTrueValue : kFalseValue;
}

ScriptValue native_Context3D_set_ignoreResourceLimits(MethodEnv*, int32_t, ScriptValue* argv) {
    // Changes the current device only. attachDevice sets the flag anew on the device it installs,
    // so a value set before that is overwritten.
    contextOf(argv)->device().ignoreResourceLimits = booleanOf(argv[1]);
    return kUndefinedValue;
}

ScriptValue native_Context3D_get_totalGPUMemory(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(double(contextOf(argv)->device().totalGpuMemory()));
}

namespace {

// Whether a requested depthAndStencil may be configured: false only when
// the descriptor fixed it (render mode direct) to the other value and the
// calling code keeps to the descriptor (its compatibility record's first
// player flag, set from level 2 on; the core's default record is level 37).
bool checkDepthAndStencil(PlayerVMCore* core, bool requested) {
    // Content whose descriptor does not fix the value, or fixes it to the requested one, passes at
    // once.
    CorePlayer* player = core->player();
    if (!player || !player->fixesDepthAndStencil() || player->depthAndStencil() == requested)
        return true;
    // Code without a compatibility record, or with the core's default one, counts as keeping to
    // the descriptor and is refused.
    CompatibilityFlags* flags = core->currentCompatibilityFlags();
    if (!flags || flags == core->defaultCompatibilityFlags())
        return false;
    // Bit 0 of the player mask decides for code with a record of its own: clear means a level
    // below 2, and such code may differ from the descriptor.
    return (static_cast<PlayerCompatibilityFlags*>(flags)->playerMask & 1) == 0;
}

}  // namespace

ScriptValue native_Context3D_configureBackBuffer(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    // A descriptor that fixed depthAndStencil (render mode direct) must be
    // asked for the same, even of a disposed context.
    if (!checkDepthAndStencil(coreOf(env), booleanOf(argv[4])))
        raise(env, kClassError, 3709);
    requireLive(env, c);
    int32_t width = intArg(env, argv[1]), height = intArg(env, argv[2]);
    // The two numbers shown in the message, the smallest and the largest side. The second is
    // replaced before the height is checked, because the two maxima are set separately.
    std::string range[2] = {"32", std::to_string(c->device().maxBackBufferWidth())};
    if (!c->device().isBackBufferWidthAllowed(width))
        raise(env, kClassError, 3780, range, 2);
    range[1] = std::to_string(c->device().maxBackBufferHeight());
    if (!c->device().isBackBufferHeightAllowed(height))
        raise(env, kClassError, 3781, range, 2);
    // The sides have passed by now, so a false here means that the device could not set up the
    // buffer itself.
    if (!c->device().configureBackBuffer(width, height, intArg(env, argv[3]), booleanOf(argv[4])))
        raise(env, kClassError, 3669);
    // The size is read back from the device, so the record holds what was configured and not what
    // was asked for.
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::ConfigureBackBuffer,
                            {c->device().backBufferWidth(), c->device().backBufferHeight(), intArg(env, argv[3]),
                             booleanOf(argv[4])});
    return kUndefinedValue;
}

ScriptValue native_Context3D_clearNative(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    // With error checking off, a clear of a disposed context is silently skipped; with it on, it
    // raises 3694.
    bool checking = booleanOf(argv[8]);
    if (c->disposed()) {
        if (checking)
            raise(env, kClassError, 3694);
        return kUndefinedValue;
    }
    // The device gets colour and depth in single precision, while the capture record below keeps
    // the doubles.
    Stage3DError e = c->device().clear(float(numberArg(env, argv[1])), float(numberArg(env, argv[2])),
                                       float(numberArg(env, argv[3])), float(numberArg(env, argv[4])),
                                       float(numberArg(env, argv[5])), uintArg(env, argv[6]), uintArg(env, argv[7]));
    // A clear without a back buffer fails whatever the error checking.
    raiseIf(env, e);
    // The stencil value is capped at 255 in the record only: a script's 300 goes to the device as
    // 300 and is recorded as 255.
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::Clear,
                            {numberArg(env, argv[1]), numberArg(env, argv[2]), numberArg(env, argv[3]),
                             numberArg(env, argv[4]), numberArg(env, argv[5]), std::min(uintArg(env, argv[6]), 255u),
                             uintArg(env, argv[7])});
    return kUndefinedValue;
}

namespace {

// The frame's draw calls and the live resources by kind, each sent to the
// player's telemetry when it changed (the reporter's slots 20 to 38).
void reportResourceMetrics(TelemetryReporter* reporter, const Context3DDevice& d) {
    // The count is signed, and a negative one would turn into a huge number in the cast to 64
    // bits, so it is raised to 0 first.
    reporter->sendIfChanged(20, ".3d.resource.drawCalls", uint64_t(std::max(d.drawCalls(), 0)));
    // A slot belongs to one metric, since it is what a new value is compared under. Counts use 21
    // to 29 and byte totals 30 to 38, and a new row needs two numbers that are not in use.
    const struct {
        ResourceKind kind;
        bool compressed;
        uint32_t countSlot, bytesSlot;
        const char* countName;
        const char* bytesName;
    } rows[] = {
        {kResourceTexture, false, 21, 30, ".3d.resource.count.texture", ".3d.resource.mem.texture"},
        {kResourceCubeTexture, false, 24, 32, ".3d.resource.count.cubetexture", ".3d.resource.mem.cubetexture"},
        {kResourceProgram, false, 25, 34, ".3d.resource.count.program", ".3d.resource.mem.program"},
        {kResourceIndexBuffer, false, 26, 35, ".3d.resource.count.indexbuffer", ".3d.resource.mem.indexbuffer"},
        {kResourceVertexBuffer, false, 27, 36, ".3d.resource.count.vertexbuffer", ".3d.resource.mem.vertexbuffer"},
        {kResourceTexture, true, 22, 31, ".3d.resource.count.texture.compressed",
         ".3d.resource.mem.texture.compressed"},
        {kResourceCubeTexture, true, 23, 33, ".3d.resource.count.cubetexture.compressed",
         ".3d.resource.mem.cubetexture.compressed"},
        {kResourceRectangleTexture, false, 28, 37, ".3d.resource.count.rectangletexture",
         ".3d.resource.mem.rectangletexture"},
        {kResourceRectangleTexture, true, 29, 38, ".3d.resource.count.rectangletexture.compressed",
         ".3d.resource.mem.rectangletexture.compressed"},
    };
    for (const auto& row : rows) {
        Context3DDevice::ResourceTotals totals = d.resourceTotals(row.kind, row.compressed);
        reporter->sendIfChanged(row.countSlot, row.countName, totals.count);
        reporter->sendIfChanged(row.bytesSlot, row.bytesName, totals.bytes);
    }
}

}  // namespace

ScriptValue native_Context3D_presentNative(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    // As with clear, a present on a disposed context raises only when error checking is on.
    if (c->disposed()) {
        if (booleanOf(argv[1]))
            raise(env, kClassError, 3694);
        return kUndefinedValue;
    }
    // A width of 0 means that no back buffer has been configured. This raises whatever the error
    // checking.
    if (c->device().backBufferWidth() == 0)
        raise(env, kClassError, 3698);
    // Read before present(), so the draw count is that of the frame just drawn, whatever present()
    // does to the counter.
    if (CorePlayer* owner = coreOf(env)->player(); owner && owner->telemetry().reporter())
        reportResourceMetrics(owner->telemetry().reporter(), c->device());
    raiseIf(env, c->device().present(booleanOf(argv[1])));
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::Present, {});
    // The frame goes to the stage: a display that draws the stage on the
    // GPU draws it under the display list at its next frame.
    CorePlayer* player = coreOf(env)->player();
    Context3DDevice& d = c->device();
    // The frame reaches the stage only when the caller asks for it and there is a real device.
    // Otherwise present() has run, but the stage keeps what it showed.
    if (player && booleanOf(argv[2]) && !d.isNull()) {
        Stage3DFrame& shown = player->presentedStage3D();
        int32_t bw = d.backBufferWidth(), bh = d.backBufferHeight();
        shown.x = numberArg(env, argv[3]);
        shown.y = numberArg(env, argv[4]);
        shown.visible = booleanOf(argv[5]);
        // Counts up for each frame handed over, even when reading its pixels fails below, so that
        // a change can be told without comparing pixels.
        ++shown.serial;
        // The area is widened to whole pixels: with x = 10.4 and a width of 100, the columns run
        // from 10 to ceil(110.4) = 111. SRECT takes both x values first and then both y values,
        // not left, top, right, bottom.
        double x = std::floor(shown.x), y = std::floor(shown.y);
        SRECT area{int32_t(x), int32_t(std::ceil(shown.x + bw)), int32_t(y), int32_t(std::ceil(shown.y + bh))};
        if (d.presentsOnDisplay()) {
            // The display composites the back buffer's texture: its target
            // has the Stage3D's area of the stage drawn again.
            shown.pixels.clear();
            shown.onDisplay = d.presentToHost(area);
            // A size of 0 marks a frame that is not shown. disposeDevice tests the width to decide
            // whether there is a frame to take off the stage.
            shown.width = shown.onDisplay ? bw : 0;
            shown.height = shown.onDisplay ? bh : 0;
        } else {
            shown.onDisplay = false;
            // Without a shared display the frame is read back into memory, four bytes a pixel: 800
            // x 600 takes 1,920,000 bytes. The product starts in size_t so that it does not
            // overflow 32 bits.
            shown.pixels.resize(size_t(bw) * bh * 4);
            if (d.readBackBuffer(shown.pixels.data(), bw, bh, bw * 4)) {
                shown.width = bw;
                shown.height = bh;
            } else {
                shown.width = shown.height = 0;
            }
            // The display list does not know which part of the Stage3D picture changed, so the
            // whole stage is marked for drawing. This also happens after a failed read, so that
            // the old frame disappears.
            if (DisplayList* list = player->displayList())
                list->dirty.invalidateAll(list->aaFactor);
        }
    }
    return kUndefinedValue;
}

ScriptValue native_Context3D_disposeDevice(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    // A disposed context's frame leaves the stage.
    CorePlayer* player = coreOf(env)->player();
    // This has to run before dispose(), which marks the context disposed and swaps in a null
    // device; the test would then fail and the last frame would stay on the stage.
    if (player && !c->disposed() && !c->device().isNull() && player->presentedStage3D().width > 0) {
        player->presentedStage3D().width = player->presentedStage3D().height = 0;
        player->presentedStage3D().pixels.clear();
        player->presentedStage3D().onDisplay = false;
        if (DisplayList* list = player->displayList())
            list->dirty.invalidateAll(list->aaFactor);
    }
    c->dispose();
    return kUndefinedValue;
}

// ---- resources ----

ScriptValue native_Context3D_createResource(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    requireLive(env, c);
    auto kind = ResourceKind(intArg(env, argv[1]));
    // What the numbers mean depends on the kind. `extra` is instances per element for a vertex
    // buffer and the number of streamed levels for a texture, and argv[6] selects an instance
    // buffer or a texture to draw into.
    int32_t a = intArg(env, argv[2]), b = intArg(env, argv[3]), extra = intArg(env, argv[4]);
    int32_t format = intArg(env, argv[5]);
    Stage3DError e;
    Context3DResource* r = nullptr;
    switch (kind) {
    case kResourceVertexBuffer:
        // extra: instances per element (buffers for instances), 0 else.
        if (booleanOf(argv[6]) && (a < 0 || b < 0))
            raise(env, kClassError, 2004);
        if (booleanOf(argv[6]) && extra <= 0)
            raise(env, kClassError, 3784);
        r = c->device().createVertexBuffer(a, b, extra, e);
        break;
    case kResourceIndexBuffer:
        r = c->device().createIndexBuffer(a, e);
        break;
    case kResourceProgram:
        r = c->device().createProgram(e);
        break;
    case kResourceVideoTexture:
        r = c->device().createVideoTexture(e);
        break;
    case kResourceTexture:
    case kResourceCubeTexture:
    case kResourceRectangleTexture: {
        // Every format the profile allows; rectangle textures only those
        // that can be drawn into. A block format holds at least one block.
        const TextureFormatInfo& info = textureFormatInfo(format);
        if (!isValidTextureFormat(format) || info.minProfile > c->device().profile())
            raise(env, kClassArgumentError, 3759);
        if (kind == kResourceRectangleTexture && !info.renderable)
            raise(env, kClassArgumentError, 3762);
        // A DXT texture has blocks of 4 x 4 pixels, so with strict checks a side of 2 is refused.
        // With the checks off the size goes to the device unchecked.
        if (c->device().strictTextureChecks && (a < info.blockSize || b < info.blockSize))
            raise(env, kClassArgumentError, 3745);
        int32_t levels = 0;
        // Counts the bits of the longer side, which is the number of levels down to 1 x 1. For 256
        // x 64, 256 | 64 = 320 has 9 bits, so there are 9 levels (256, 128, ... 1).
        for (uint32_t sides = uint32_t(a) | uint32_t(b); sides; sides >>= 1)
            ++levels;
        if (extra < 0)
            raise(env, kClassError, 2004);
        // At least one level must remain that is not streamed: with 9 levels, 8 is accepted and 9
        // refused. Rectangle textures are not held to this limit.
        if (kind != kResourceRectangleTexture && extra > 0 && extra >= levels)
            raise(env, kClassArgumentError, 3711);
        // Only a texture that is not streamed and can be drawn into is made
        // for drawing into.
        bool forRendering = booleanOf(argv[6]) && extra == 0 && info.renderable;
        r = c->device().createTexture(kind, a, b, format, forRendering, extra, e);
        break;
    }
    default:
        break;
    }
    raiseIf(env, e);
    // Written after raiseIf and only for a resource that was made, since the record needs its id.
    // Textures are recorded with the flag the script passed, not with the narrowed forRendering.
    if (TelemetryReporter* s = r ? captureOf(env) : nullptr) {
        bool flag = booleanOf(argv[6]);
        switch (kind) {
        case kResourceVertexBuffer:
            if (flag)
                writeStage3DCapture(s, Stage3DCall::CreateVertexBufferForInstances, {a, b, extra, r->id});
            else
                writeStage3DCapture(s, Stage3DCall::CreateVertexBuffer, {a, b, r->id});
            break;
        case kResourceIndexBuffer: writeStage3DCapture(s, Stage3DCall::CreateIndexBuffer, {a, r->id}); break;
        case kResourceProgram: writeStage3DCapture(s, Stage3DCall::CreateProgram, {r->id}); break;
        case kResourceTexture:
            writeStage3DCapture(s, Stage3DCall::CreateTexture, {a, b, format, flag, uint32_t(extra), r->id});
            break;
        case kResourceCubeTexture:
            writeStage3DCapture(s, Stage3DCall::CreateCubeTexture, {a, format, flag, uint32_t(extra), r->id});
            break;
        case kResourceRectangleTexture:
            writeStage3DCapture(s, Stage3DCall::CreateRectangleTexture, {a, b, format, flag, r->id});
            break;
        default:
            // A video texture has no record.
            break;
        }
    }
    // An id of 0 means that nothing was made, as for a kind the switch does not know.
    return r ? uintToValue(r->id) : uintToValue(0);
}

ScriptValue native_Context3D_disposeResource(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    uint32_t id = uintArg(env, argv[1]);
    // Comes before the test for disposal and acts only on an id that has a binding, so it may run
    // for any kind of resource.
    c->releaseVideoTexture(id);
    if (c->disposed())
        return kUndefinedValue;
    // A running upload ends first; its outcome is still told (a parsed
    // compressed file not uploaded yet fails with 3677).
    c->device().finishAsyncWork(id, Context3DDevice::AsyncWorkEnd::Disposed);
    // The kind decides which record is written and can be read only while the resource exists, so
    // this stands before disposeResource.
    if (TelemetryReporter* s = captureOf(env)) {
        Context3DResource* r = c->device().resource(id);
        // Count serves as "no record": a video texture leaves it unchanged and nothing is written.
        Stage3DCall call = Stage3DCall::Count;
        switch (r ? r->kind : ResourceKind(0)) {
        case kResourceIndexBuffer: call = Stage3DCall::IndexBufferDispose; break;
        case kResourceVertexBuffer: call = Stage3DCall::VertexBufferDispose; break;
        case kResourceProgram: call = Stage3DCall::ProgramDispose; break;
        case kResourceTexture: call = Stage3DCall::TextureDispose; break;
        case kResourceCubeTexture: call = Stage3DCall::CubeTextureDispose; break;
        case kResourceRectangleTexture: call = Stage3DCall::RectangleTextureDispose; break;
        default: break;
        }
        // A script dispose: never the collector's.
        if (call != Stage3DCall::Count)
            writeStage3DCapture(s, call, {id, false});
    }
    c->device().disposeResource(id);
    return kUndefinedValue;
}

// ---- video textures ----

ScriptValue native_Context3D_bindVideoTexture(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    requireLive(env, c);
    // The id must name a video texture of this device and the second argument must be an object;
    // anything else raises 3684 and no binding is made.
    if (!isObjectValue(argv[2]) || !c->device().resourceOf<Context3DVideoTexture>(uintArg(env, argv[1]),
                                                                                   kResourceVideoTexture))
        raise(env, kClassError, 3684);
    c->bindVideoTexture(uintArg(env, argv[1]), static_cast<EventDispatcherObject*>(valuePointer(argv[2])));
    return kUndefinedValue;
}

// A NetStream, a Camera or null (the texture shows nothing more). A
// camera the player has none for, or a stream without pictures, changes
// nothing.
ScriptValue native_Context3D_attachVideoSource(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    bool camera = booleanOf(argv[3]);
    requireLive(env, c);
    // A video texture has a binding only after bindVideoTexture ran for its id, so attaching a
    // source before that raises 3694.
    VideoTextureBinding* binding = c->videoTexture(uintArg(env, argv[1]));
    if (!binding)
        raise(env, kClassError, 3694);
    VideoFrameOrigin origin = camera ? VideoFrameOrigin::Camera : VideoFrameOrigin::Stream;
    // The camera's pictures are the user's to give, as on a Video.
    if (camera && !isNullOrUndefined(argv[2]))
        requireDevicePermission(env, kPermissionCamera, "Camera", RequiredGrant::Always);
    // Null detaches the source, which needs no camera permission. This is a different case from a
    // source that cannot be found, which leaves the old one attached.
    if (isNullOrUndefined(argv[2])) {
        binding->attach(nullptr, origin);
        return kUndefinedValue;
    }
    VideoDisplaySource* source = camera ? static_cast<VideoDisplaySource*>(findPlayerCamera(argv[2]))
                                        : static_cast<EventDispatcherObject*>(valuePointer(argv[2]))->videoDisplaySource();
    if (source)
        binding->attach(source, origin);
    return kUndefinedValue;
}

ScriptValue native_Context3D_videoTextureSize(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    uint32_t id = uintArg(env, argv[1]);
    // There is no check for a disposed context: it has no bindings, so the size it reports is 0.
    VideoTextureBinding* binding = c->videoTexture(id);
    // The stream's handlers may dispose the texture.
    if (binding && binding->refreshVideoSize())
        binding = c->videoTexture(id);
    if (!binding)
        return intToValue(0);
    return intToValue(booleanOf(argv[2]) ? binding->videoHeight() : binding->videoWidth());
}

ScriptValue native_Context3D_uploadVertexBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    auto* b = resourceArg<Context3DVertexBuffer>(env, c, argv[1], kResourceVertexBuffer);
    int32_t start = intArg(env, argv[4]), count = intArg(env, argv[5]);
    // Checked before the count is cast to unsigned, where -1 would become an enormous number of
    // vertices.
    if (count < 0 || start < 0)
        raise(env, kClassRangeError, 3669);
    // Vertices are made of 32-bit words, so 3 vertices of 5 words need 3 * 5 * 4 = 60 bytes from
    // the offset.
    const uint8_t* bytes = bytesOf(env, argv[2], uintArg(env, argv[3]), uint64_t(count) * b->data32PerVertex * 4);
    raiseIf(env, c->device().uploadVertices(b, bytes, start, count));
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::VertexBufferUpload,
                            {b->id, Stage3DCaptureValue::ofBytes(bytes, uint32_t(count) * uint32_t(b->data32PerVertex) * 4),
                             uint32_t(b->data32PerVertex) * 4, uint32_t(start), uint32_t(count)});
    return kUndefinedValue;
}

// The numbers of a vector as they are: the device takes them in single
// precision, the capture record keeps the doubles.
ScriptValue native_Context3D_uploadVertexDoubles(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    auto* b = resourceArg<Context3DVertexBuffer>(env, c, argv[1], kResourceVertexBuffer);
    int32_t start = intArg(env, argv[3]), count = intArg(env, argv[4]);
    if (count < 0 || start < 0)
        raise(env, kClassRangeError, 3669);
    // Eight bytes a number: 4 vertices of 3 numbers take 96 bytes, which give 12 doubles. There is
    // no offset argument, and the array is read from its start.
    uint64_t size = uint64_t(count) * uint64_t(b->data32PerVertex) * 8;
    const uint8_t* bytes = bytesOf(env, argv[2], 0, size);
    // Copied out: the byte array's storage need not be aligned for doubles.
    std::vector<double> values(size_t(size / 8));
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (!values.empty())
        std::memcpy(values.data(), bytes, values.size() * 8);
    raiseIf(env, c->device().uploadDoubles(b, values.data(), start, count));
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::VertexBufferUploadDouble,
                            {b->id, Stage3DCaptureValue::ofBytes(bytes, uint32_t(size)), start, count});
    return kUndefinedValue;
}

ScriptValue native_Context3D_uploadIndexBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    auto* b = resourceArg<Context3DIndexBuffer>(env, c, argv[1], kResourceIndexBuffer);
    int32_t start = intArg(env, argv[4]), count = intArg(env, argv[5]);
    if (count < 0 || start < 0)
        raise(env, kClassRangeError, 3669);
    // Indices are 16 bits wide, so 36 of them need 72 bytes from the offset.
    const uint8_t* bytes = bytesOf(env, argv[2], uintArg(env, argv[3]), uint64_t(count) * 2);
    raiseIf(env, c->device().uploadIndices(b, bytes, start, count));
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::IndexBufferUpload16,
                            {b->id, Stage3DCaptureValue::ofBytes(bytes, uint32_t(count) * 2), uint32_t(start),
                             uint32_t(count)});
    return kUndefinedValue;
}

ScriptValue native_Context3D_uploadProgramBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    auto* p = resourceArg<Context3DProgram>(env, c, argv[1], kResourceProgram);
    ByteArrayObject* vertex = byteArrayOf(env->toplevel(), argv[2]);
    ByteArrayObject* fragment = byteArrayOf(env->toplevel(), argv[3]);
    // The parameter names go into the message, so that a script sees which of the two programs was
    // null.
    const std::string vertexName = "source_vertex", fragmentName = "source_fragment";
    if (!vertex)
        raise(env, kClassTypeError, 2007, &vertexName, 1);
    if (!fragment)
        raise(env, kClassTypeError, 2007, &fragmentName, 1);
    // Another worker must not change the programs while they are read.
    ExclusiveByteArrayUse vertexInUse(vertex->bytes());
    ExclusiveByteArrayUse fragmentInUse(fragment->bytes());
    if (vertex->bytes().length() == 0 || fragment->bytes().length() == 0)
        raise(env, kClassArgumentError, 3615);
    // The programs' words are read in little-endian order: an array set to
    // another order was written for another reader.
    if (vertex->bytes().byteOrder() != kLittleEndian || fragment->bytes().byteOrder() != kLittleEndian)
        raise(env, kClassArgumentError, 3612);
    // Copies: a listener cannot run during the upload, but the arrays'
    // storage may move when the collector runs.
    std::vector<uint8_t> v(vertex->bytes().data(), vertex->bytes().data() + vertex->bytes().length());
    std::vector<uint8_t> f(fragment->bytes().data(), fragment->bytes().data() + fragment->bytes().length());
    // An empty array is a program too short, not an absent one.
    v.reserve(1);
    f.reserve(1);
    // Unlike the other uploads this one is recorded before the device sees it, so a program that
    // is refused appears in the capture too.
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::ProgramUpload,
                            {p->id, Stage3DCaptureValue::ofBytes(v.data(), uint32_t(v.size())),
                             Stage3DCaptureValue::ofBytes(f.data(), uint32_t(f.size()))});
    KgalErrorContext kgal;
    Stage3DError e = c->device().uploadProgram(p, v.data(), v.size(), f.data(), f.size(), kgal);
    // A failure that the KGAL record describes is raised with that record's own id and arguments;
    // any other goes through raiseIf, which picks the class by id.
    if (e) {
        if (kgal.failed)
            raiseKgalError(env, kgal, e.id);
        raiseIf(env, e);
    }
    return kUndefinedValue;
}

ScriptValue native_Context3D_uploadTextureBitmap(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    Context3DTextureBase* t = textureArg(env, c, argv[1]);
    int32_t side = intArg(env, argv[2]), level = intArg(env, argv[3]);
    BitmapDataObject* source = bitmapDataOf(argv[4]);
    if (!source)
        raise(env, kClassTypeError, 2007);
    // A disposed bitmap raises here at once. The asynchronous upload reads core() instead, so that
    // it can report the same case by an event.
    BitmapDataCore* core = source->checkValid(env);
    // An asynchronous upload still running for this texture has to end first; otherwise its older
    // pixels could land after these and replace them.
    c->device().finishAsyncWork(t->id);
    if (!c->device().isUploadLevelAllowed(t, level))
        raise(env, kClassArgumentError, 3674);
    // The level is checked before it is used as a shift count. Sides halve and stop at 1: level 7
    // of a 256 x 64 texture is 2 x 1. The bitmap must match exactly, as it is not scaled.
    int32_t w = std::max(1, t->width >> level), h = std::max(1, t->height >> level);
    if (core->width() != w || core->height() != h)
        raise(env, kClassArgumentError, 3679);
    // `rows` must stay alive past the upload, because the capture record below reads its pixels
    // too.
    TopDownPixels rows(*core, TopDownPixels::Access::ReadOnly);
    raiseIf(env, c->device().uploadTextureLevel(t, side, level, rows.pixels(), int32_t(rows.rowBytes())));
    captureTextureUpload(env, t, side, level, rows.pixels(), int32_t(rows.rowBytes()), w, h, 4);
    return kUndefinedValue;
}

ScriptValue native_Context3D_uploadTextureBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    Context3DTextureBase* t = textureArg(env, c, argv[1]);
    int32_t side = intArg(env, argv[2]), level = intArg(env, argv[3]);
    c->device().finishAsyncWork(t->id);
    if (!c->device().isUploadLevelAllowed(t, level))
        raise(env, kClassArgumentError, 3674);
    int32_t w = std::max(1, t->width >> level), h = std::max(1, t->height >> level);
    // Bytes in the layout of the requested format; those of a block format
    // are "bgra" pixels.
    int32_t source = textureFormatInfo(t->requestedFormat).blockSize == 1 ? t->requestedFormat : kFormatBgra;
    int32_t bpp = textureBytesPerPixel(source);
    // The rows are read without padding, w * bpp bytes apart, so the size of the level is exactly
    // what must be present.
    const uint8_t* bytes = bytesOf(env, argv[4], uintArg(env, argv[5]), uint64_t(w) * h * uint64_t(bpp));
    raiseIf(env, c->device().uploadTextureLevel(t, side, level, bytes, w * bpp, source));
    captureTextureUpload(env, t, side, level, bytes, w * bpp, w, h, bpp);
    return kUndefinedValue;
}

// Level 0 of a 2D or rectangle texture from a BitmapData (`bytes` false)
// or a ByteArray from an offset, stored by the device's loader thread from
// a copy made now; its "textureReady" or "error" event comes at a frame
// after it finished. What the synchronous upload throws at once is thrown
// here too (3694, 3679, 3669), but a disposed BitmapData is told by the
// event (2015).
ScriptValue native_Context3D_uploadTextureAsync(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    Context3DTextureBase* t = textureArg(env, c, argv[1]);
    Context3DDevice& d = c->device();
    // Only level 0 is uploaded this way, so it is the one level tested.
    if (!d.isUploadLevelAllowed(t, 0))
        raise(env, kClassArgumentError, 3674);
    int32_t w = std::max(1, t->width), h = std::max(1, t->height);
    if (booleanOf(argv[4])) {
        int32_t source = textureFormatInfo(t->requestedFormat).blockSize == 1 ? t->requestedFormat : kFormatBgra;
        int32_t bpp = textureBytesPerPixel(source);
        const uint8_t* bytes = bytesOf(env, argv[2], uintArg(env, argv[3]), uint64_t(w) * h * uint64_t(bpp));
        // The device takes its copy during this call, so the script may change the array as soon
        // as the native returns.
        d.startAsyncUpload(t, bytes, w * bpp, source);
        captureTextureUpload(env, t, 0, 0, bytes, w * bpp, w, h, bpp);
        return kUndefinedValue;
    }
    BitmapDataObject* bitmap = bitmapDataOf(argv[2]);
    if (!bitmap)
        raise(env, kClassTypeError, 2007);
    BitmapDataCore* core = bitmap->core();
    if (!core || !core->isValid()) {
        // Starts a job without pixels that carries just the error, so that the event comes through
        // takeFinishedUploads like that of any other asynchronous upload.
        d.startAsyncUpload(t, nullptr, 0, kFormatBgra, kAsyncUploadInvalidBitmap);
        return kUndefinedValue;
    }
    if (core->width() != w || core->height() != h)
        raise(env, kClassArgumentError, 3679);
    TopDownPixels rows(*core, TopDownPixels::Access::ReadOnly);
    d.startAsyncUpload(t, rows.pixels(), int32_t(rows.rowBytes()));
    captureTextureUpload(env, t, 0, 0, rows.pixels(), int32_t(rows.rowBytes()), w, h, 4);
    return kUndefinedValue;
}

// The asynchronous uploads finished since the last frame, in the order they
// were asked for: the texture's id and the error id of its event (0:
// "textureReady") for each. On the virtual clock every upload still
// running finishes first, so that a run tells each at the same frame.
ScriptValue native_Context3D_takeFinishedUploads(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    // The result is flat, two entries an upload. [7, 0, 9, 3677] says that texture 7 is ready and
    // that texture 9 failed with 3677. Nothing finished, or a disposed context, gives an empty
    // array.
    ArrayObject* out = newArray(env->toplevel());
    if (c->disposed())
        return out->toValue();
    uint32_t at = 0;
    for (const Context3DDevice::FinishedUpload& u : c->device().takeFinishedUploads(platformClock()->isVirtual())) {
        out->set(at++, uintToValue(u.textureId));
        out->set(at++, intToValue(u.errorId));
    }
    return out->toValue();
}

// A KTF file from a ByteArray. The header's failures are raised at once;
// the rest are raised by a synchronous upload and told by the event of an
// asynchronous one (in its place among the other asynchronous uploads).
ScriptValue native_Context3D_uploadTextureCompressed(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    Context3DTextureBase* t = textureArg(env, c, argv[1]);
    ByteArrayObject* array = byteArrayOf(env->toplevel(), argv[2]);
    if (!array)
        raise(env, kClassTypeError, 2007);
    int32_t offset = intArg(env, argv[3]);
    bool async = booleanOf(argv[4]);
    // Both ways of uploading wait for the texture's earlier work first, so that files given to one
    // texture are applied in the order of the calls.
    c->device().finishAsyncWork(t->id);
    uint32_t length = array->bytes().length();
    // An offset equal to the length passes here and leaves 0 bytes available, which the header
    // check then answers with 3669.
    if (offset < 0 || uint32_t(offset) > length)
        raise(env, kClassRangeError, 3669);
    const uint8_t* data = array->bytes().data() + offset;
    size_t available = length - uint32_t(offset), fileLength = 0;
    int32_t apiVersion = contentApiVersion(coreOf(env)->player());
    // raiseIf is not used because its list lacks ids such as 3674, 3675, 3677 and 3679, which
    // would come out as a plain Error. Here whatever is not a range error is an ArgumentError.
    auto raiseCompressed = [&](const Stage3DError& e) {
        raise(env, e.range ? kClassRangeError : kClassArgumentError, e.id);
    };
    if (Stage3DError e = checkCompressedTextureHeader(data, available, apiVersion, fileLength))
        raiseCompressed(e);
    if (async) {
        // The loader thread parses a copy of the file (the decode may be
        // long); its levels go to the GPU when the main thread takes the
        // job back.
        auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + fileLength);
        auto pendingKtf = std::make_shared<ParsedKtf>();
        // Taken now, on the calling thread, and handed over by value, so that the loader thread
        // reads neither the texture nor the device.
        CompressedUploadTarget target = compressedUploadTargetOf(c->device(), t);
        // The first function runs on the loader thread and returns an error id, the second uploads
        // on the main thread. Both hold `bytes`, because the parsed file refers to that memory and
        // must not outlive it.
        c->device().startAsyncWork(
            t,
            [bytes, pendingKtf, target, apiVersion] {
                return parseCompressed(target, bytes->data(), bytes->size(), apiVersion, *pendingKtf).id;
            },
            [bytes, pendingKtf](Context3DDevice& device, Context3DTextureBase* texture) {
                return uploadParsedKtf(device, texture, *pendingKtf).id;
            });
        return kUndefinedValue;
    }
    // The bytes stay put while the upload runs: no script runs meanwhile.
    if (Stage3DError e = uploadCompressedTexture(c->device(), t, data, available, apiVersion))
        raiseCompressed(e);
    return kUndefinedValue;
}

// ---- render state ----

ScriptValue native_Context3D_setProgramId(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The id is stored without a check. On a disposed context this and the other plain state
    // setters write to the null device's state and do not raise.
    contextOf(argv)->device().state().program = uintArg(env, argv[1]);
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::SetProgram, {uintArg(env, argv[1])});
    return kUndefinedValue;
}

ScriptValue native_Context3D_setConstantsBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    int32_t type = intArg(env, argv[1]), first = intArg(env, argv[2]), registers = intArg(env, argv[5]);
    if (registers < 0)
        raise(env, kClassRangeError, 3669);
    // A register is four floats, 16 bytes: a 4 x 4 matrix takes 4 registers, 64 bytes, and gives
    // 16 floats. They are copied out because the offset may not be a multiple of four.
    const uint8_t* bytes = bytesOf(env, argv[3], uintArg(env, argv[4]), uint64_t(registers) * 16);
    std::vector<float> values(size_t(registers) * 4);
    if (!values.empty())
        std::memcpy(values.data(), bytes, values.size() * 4);
    raiseIf(env, c->device().setProgramConstantsFromFloats(type, values.data(), first, registers));
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::SetProgramConstants,
                            {type, uint32_t(first), Stage3DCaptureValue::ofBytes(bytes, uint32_t(registers) * 16),
                             uint32_t(registers)});
    return kUndefinedValue;
}

// Registers of four doubles each, set in single precision; the record
// keeps the doubles.
ScriptValue native_Context3D_setConstantsDoubles(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    int32_t type = intArg(env, argv[1]), first = intArg(env, argv[2]), registers = intArg(env, argv[4]);
    if (registers < 0)
        raise(env, kClassRangeError, 3669);
    // A register of four doubles takes 32 bytes, twice as many as in setConstantsBytes, and there
    // is no offset: 4 registers need 128 bytes.
    const uint8_t* bytes = bytesOf(env, argv[3], 0, uint64_t(registers) * 32);
    // Copied out: the byte array's storage need not be aligned for doubles.
    std::vector<double> values(size_t(registers) * 4);
    if (!values.empty())
        std::memcpy(values.data(), bytes, values.size() * 8);
    raiseIf(env, c->device().setProgramConstantsFromDoubles(type, values.data(), first, registers));
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::SetProgramConstantsDouble,
                            {type, uint32_t(first), Stage3DCaptureValue::ofBytes(bytes, uint32_t(registers) * 32),
                             uint32_t(registers)});
    return kUndefinedValue;
}

ScriptValue native_Context3D_setStream(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    // The record is written only when the device accepts the stream, since raiseIf leaves the
    // native otherwise.
    raiseIf(env, c->device().setVertexBufferAt(intArg(env, argv[1]), uintArg(env, argv[2]), intArg(env, argv[3]),
                                               intArg(env, argv[4])));
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::SetVertexBufferAt,
                            {intArg(env, argv[1]), uintArg(env, argv[2]), intArg(env, argv[3]), intArg(env, argv[4])});
    return kUndefinedValue;
}

ScriptValue native_Context3D_setTextureId(MethodEnv* env, int32_t, ScriptValue* argv) {
    raiseIf(env, contextOf(argv)->device().setTextureAt(intArg(env, argv[1]), uintArg(env, argv[2])));
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::SetTextureAt, {intArg(env, argv[1]), uintArg(env, argv[2])});
    return kUndefinedValue;
}

ScriptValue native_Context3D_setSamplerCodes(MethodEnv* env, int32_t, ScriptValue* argv) {
    raiseIf(env, contextOf(argv)->device().setSamplerStateAt(intArg(env, argv[1]), intArg(env, argv[2]),
                                                             intArg(env, argv[3]), intArg(env, argv[4])));
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::SetSamplerStateAt,
                            {intArg(env, argv[1]), intArg(env, argv[2]), intArg(env, argv[3]), intArg(env, argv[4])});
    return kUndefinedValue;
}

ScriptValue native_Context3D_setBlendCodes(MethodEnv* env, int32_t, ScriptValue* argv) {
    // `s` refers to the live state and is not a copy, so the assignments take effect at once and
    // the record reads the stored values.
    Context3DDrawState& s = contextOf(argv)->device().state();
    s.blendSource = intArg(env, argv[1]);
    s.blendDestination = intArg(env, argv[2]);
    if (TelemetryReporter* session = captureOf(env))
        writeStage3DCapture(session, Stage3DCall::SetBlendFactors, {s.blendSource, s.blendDestination});
    return kUndefinedValue;
}

ScriptValue native_Context3D_setColorMaskFlags(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DDrawState& s = contextOf(argv)->device().state();
    // The four flags come in argv[1] to argv[4] and are kept in that order, both in the state and
    // in the record.
    for (int i = 0; i < 4; ++i)
        s.colorMask[i] = booleanOf(argv[1 + i]);
    if (TelemetryReporter* session = captureOf(env))
        writeStage3DCapture(session, Stage3DCall::SetColorMask,
                            {s.colorMask[0], s.colorMask[1], s.colorMask[2], s.colorMask[3]});
    return kUndefinedValue;
}

ScriptValue native_Context3D_setCullingCode(MethodEnv* env, int32_t, ScriptValue* argv) {
    contextOf(argv)->device().state().culling = intArg(env, argv[1]);
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::SetCulling, {uintArg(env, argv[1])});
    return kUndefinedValue;
}

ScriptValue native_Context3D_setDepthCodes(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DDrawState& s = contextOf(argv)->device().state();
    s.depthMask = booleanOf(argv[1]);
    s.depthCompare = intArg(env, argv[2]);
    if (TelemetryReporter* session = captureOf(env))
        writeStage3DCapture(session, Stage3DCall::SetDepthTest, {s.depthMask, s.depthCompare});
    return kUndefinedValue;
}

ScriptValue native_Context3D_setStencilCodes(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DDrawState& s = contextOf(argv)->device().state();
    s.stencilFace = intArg(env, argv[1]);
    s.stencilCompare = intArg(env, argv[2]);
    s.stencilBothPass = intArg(env, argv[3]);
    s.stencilDepthFail = intArg(env, argv[4]);
    s.stencilDepthPassStencilFail = intArg(env, argv[5]);
    if (TelemetryReporter* session = captureOf(env))
        writeStage3DCapture(session, Stage3DCall::SetStencilActions,
                            {uint32_t(s.stencilFace), uint32_t(s.stencilCompare), uint32_t(s.stencilBothPass),
                             uint32_t(s.stencilDepthFail), uint32_t(s.stencilDepthPassStencilFail)});
    return kUndefinedValue;
}

ScriptValue native_Context3D_setStencilValues(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DDevice& d = contextOf(argv)->device();
    // The reference is recorded as the script gave it, while the two masks are read back from the
    // state after the device stored them.
    uint32_t reference = uintArg(env, argv[1]);
    d.setStencilReferenceValue(reference, uintArg(env, argv[2]), uintArg(env, argv[3]));
    if (TelemetryReporter* session = captureOf(env))
        writeStage3DCapture(session, Stage3DCall::SetStencilReferenceValue,
                            {reference, d.state().stencilReadMask, d.state().stencilWriteMask});
    return kUndefinedValue;
}

ScriptValue native_Context3D_setScissor(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DDrawState& s = contextOf(argv)->device().state();
    s.scissor = booleanOf(argv[1]);
    // Rounded to nearest, ties to even, within +-1073741823.
    auto rounded = [&](double v) {
        // Has to come before the clamp, which lets NaN through; converting NaN to an integer is
        // undefined.
        if (std::isnan(v))
            return 0.0;
        // The limit is 2^30 - 1, so the difference of two rounded edges is at most 2147483646 and
        // still fits in 32 bits.
        return std::nearbyint(std::clamp(v, -1073741823.0, 1073741823.0));
    };
    double x = rounded(numberArg(env, argv[2])), y = rounded(numberArg(env, argv[3]));
    // The right and bottom edges are rounded, not the size, so rectangles that touch still touch
    // afterwards. With x = 0.4 and width 1.4, x becomes 0 and the edge 1.8 becomes 2: a width of
    // 2, where rounding 1.4 alone would give 1.
    double right = rounded(numberArg(env, argv[2]) + numberArg(env, argv[4]));
    double bottom = rounded(numberArg(env, argv[3]) + numberArg(env, argv[5]));
    s.scissorRect[0] = int32_t(x);
    s.scissorRect[1] = int32_t(y);
    s.scissorRect[2] = int32_t(right - x);
    s.scissorRect[3] = int32_t(bottom - y);
    if (TelemetryReporter* session = captureOf(env))
        writeStage3DCapture(session, Stage3DCall::SetScissorRectangle,
                            {s.scissorRect[0], s.scissorRect[1], s.scissorRect[2], s.scissorRect[3]});
    return kUndefinedValue;
}

ScriptValue native_Context3D_setFillModeCode(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Fill mode has no capture record.
    contextOf(argv)->device().state().fillMode = intArg(env, argv[1]);
    return kUndefinedValue;
}

ScriptValue native_Context3D_setTarget(MethodEnv* env, int32_t, ScriptValue* argv) {
    // No error comes back from here, so the record is written whether or not the id names a
    // texture.
    contextOf(argv)->device().setRenderTarget(uintArg(env, argv[1]), booleanOf(argv[2]), intArg(env, argv[3]),
                                              intArg(env, argv[4]), intArg(env, argv[5]));
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::SetRenderToTexture,
                            {uintArg(env, argv[1]), booleanOf(argv[2]), uintArg(env, argv[3]), uintArg(env, argv[4]),
                             uintArg(env, argv[5])});
    return kUndefinedValue;
}

ScriptValue native_Context3D_drawNative(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    bool checking = booleanOf(argv[4]);
    int32_t instances = intArg(env, argv[5]);
    if (c->disposed()) {
        if (checking)
            raise(env, kClassError, 3694);
        return kUndefinedValue;
    }
    // The call is counted before the index buffer is looked up, so a draw that is refused
    // afterwards uses up one of the allowed calls too. Past the limit, 3690 is raised only with
    // error checking on.
    if (!c->device().countDrawCall()) {
        if (checking)
            raise(env, kClassError, 3690);
        return kUndefinedValue;
    }
    auto* indices = c->device().resourceOf<Context3DIndexBuffer>(uintArg(env, argv[1]), kResourceIndexBuffer);
    Stage3DError e = c->device().drawTriangles(indices, intArg(env, argv[2]), intArg(env, argv[3]), instances);
    // Without error checking a refused draw only draws nothing.
    if (checking)
        raiseIf(env, e);
    // With error checking off, a draw that the device refused is recorded like one that was drawn.
    if (TelemetryReporter* s = captureOf(env)) {
        uint32_t id = uintArg(env, argv[1]);
        // The number of instances selects the record: 0 or less is written as a plain
        // drawTriangles, without the number.
        if (instances > 0)
            writeStage3DCapture(s, Stage3DCall::DrawTrianglesInstanced,
                                {id, instances, intArg(env, argv[2]), intArg(env, argv[3])});
        else
            writeStage3DCapture(s, Stage3DCall::DrawTriangles, {id, intArg(env, argv[2]), intArg(env, argv[3])});
    }
    return kUndefinedValue;
}

namespace {

// Premultiplied colour never exceeds alpha: the alpha of every pixel of
// the area rises to its largest colour byte; opaque bitmaps keep 255.
void raiseAlphaToColour(BitmapDataCore* core, const SRECT& area) {
    // The area is read as half open, so ymax and xmax are not touched. Byte 3 of a pixel is its
    // alpha: bytes 10, 200, 30, 120 become 10, 200, 30, 200 in a transparent bitmap and end in 255
    // in an opaque one.
    bool opaque = !core->transparent();
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        auto* p = reinterpret_cast<uint8_t*>(core->row(y) + area.xmin);
        for (int32_t x = area.xmin; x < area.xmax; ++x, p += 4)
            p[3] = opaque ? 255 : std::max({p[3], p[0], p[1], p[2]});
    }
}

}  // namespace

ScriptValue native_Context3D_readBackNative(MethodEnv* env, int32_t, ScriptValue* argv) {
    Context3DObject* c = contextOf(argv);
    Context3DDevice& d = c->device();
    BitmapDataObject* destination = bitmapDataOf(argv[1]);
    if (!destination)
        raise(env, kClassTypeError, 2007);
    int32_t bw = d.backBufferWidth(), bh = d.backBufferHeight();
    bool hasRect = booleanOf(argv[2]), hasPoint = booleanOf(argv[7]);
    double rx = numberArg(env, argv[3]), ry = numberArg(env, argv[4]);
    double rw = numberArg(env, argv[5]), rh = numberArg(env, argv[6]);
    double px = numberArg(env, argv[8]), py = numberArg(env, argv[9]);
    // An origin outside the back buffer or NaN raises 3802, while an origin exactly on its far
    // edge passes and is handled below as an empty read. The comparisons alone would let NaN
    // through, hence the explicit tests.
    if (hasRect && (std::isnan(rx) || std::isnan(ry) || std::isnan(rw) || std::isnan(rh) || rx > bw || ry > bh ||
                    rx < 0 || ry < 0))
        raise(env, kClassArgumentError, 3802);
    // The point can be judged only against the destination's size, so the bitmap must be known to
    // be valid first.
    BitmapDataCore* core = destination->checkValid(env);
    int32_t dw = core->width(), dh = core->height();
    if (hasPoint && (std::isnan(px) || std::isnan(py) || px > dw || py > dh || px < 0 || py < 0))
        raise(env, kClassArgumentError, 3802);
    // Nothing to copy is not an error. This leaves before checkReadback, so an empty read neither
    // raises the device's errors nor resets the draw count.
    if ((hasRect && (rx == bw || ry == bh || rw <= 0 || rh <= 0)) || (hasPoint && (px == dw || py == dh)) ||
        bw == 0 || bh == 0)
        return kUndefinedValue;
    raiseIf(env, d.checkReadback());
    // Content before API level 61 always reads the whole frame to the
    // bitmap's origin.
    bool partial = contentApiVersion(coreOf(env)->player()) >= 61;
    // Width and height are capped because converting a larger double to int32_t is undefined. NaN
    // and sizes of 0 or less have been dealt with above.
    if (hasRect && partial)
        d.setReadbackSourceRect(int32_t(rx), int32_t(ry), int32_t(std::min<double>(rw, INT32_MAX)),
                                int32_t(std::min<double>(rh, INT32_MAX)));
    if (hasPoint && partial)
        d.setReadbackDestination(int32_t(px), int32_t(py));
    SRECT copied{};
    bool read = false;
    {
        // The block ends the view's life before the bitmap's own rows are used below. With
        // WriteBack access the pixels belong in the bitmap by then, and raiseAlphaToColour works
        // on them there.
        TopDownPixels rows(*core, TopDownPixels::Access::WriteBack);
        read = rows.pixels() && d.drawToBitmapData(rows.pixels(), dw, dh, int32_t(rows.rowBytes()), copied);
    }
    // Rectangle and point are kept by the device between calls. They are cleared even after a
    // failed read, so that the next read without them takes the whole frame to the origin.
    d.setReadbackSourceRect(0, 0, 0, 0);
    d.setReadbackDestination(0, 0);
    // Only the area the device reports as written is corrected and marked as changed; an empty one
    // leaves the bitmap alone.
    if (read && copied.xmax > copied.xmin && copied.ymax > copied.ymin) {
        raiseAlphaToColour(core, copied);
        core->invalidateRect(copied);
    }
    // Reading the frame back starts the count of draw calls anew, whether or not the read
    // succeeded.
    d.resetDrawCallCount();
    if (TelemetryReporter* s = captureOf(env))
        writeStage3DCapture(s, Stage3DCall::DrawToBitmapData, {});
    return kUndefinedValue;
}

}  // namespace tuvo
