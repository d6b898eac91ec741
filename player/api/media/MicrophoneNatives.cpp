/*
 * Implements the natives behind the script class Microphone. Instance natives turn the receiver's
 * serial into a CoreMicrophone through the player's MicrophoneList on each call, and from there
 * reach its device; when the microphone has gone they fall back to a neutral answer instead of
 * failing. Static natives pass through the helper held by the class object. Most device settings
 * share one read and one write native, selected by number, and listener changes for "sampleData"
 * are reported to the CoreMicrophone.
 */
#include <cmath>
#include <string>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/device/PermissionManagerObject.h"
#include "player/api/media/CoreMicrophone.h"
#include "player/api/media/MicrophoneList.h"
#include "player/api/media/MicrophoneObject.h"
#include "player/api/media/SoundTransformObject.h"
#include "player/api/media/StreamSoundLoopBack.h"
#include "player/core/CorePlayer.h"
#include "player/core/DevicePermissions.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/sound/MicrophoneDevice.h"
#include "player/sound/MicrophoneState.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// The device settings the script half names by number.
enum MicrophoneSetting : int32_t {
    // The numbers are a contract with the script half and must not be reordered. readSetting
    // answers all of them; writeSetting ignores the silence level, silence timeout, activity level
    // and index, the first two being set together by setSilenceLevel.
    kSettingGain = 0,
    kSettingRate = 1,
    kSettingFramesPerPacket = 2,
    kSettingEncodeQuality = 3,
    kSettingNoiseSuppression = 4,
    kSettingSilenceLevel = 5,
    kSettingSilenceTimeout = 6,
    kSettingActivityLevel = 7,
    kSettingIndex = 8,
    kSettingEnableVAD = 9,
    kSettingEchoSuppression = 10,
};

CorePlayer* microphonePlayer(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core())->player(); }

// argv[0] is the receiver and the cast is unchecked, so this fits instance natives only; for
// static natives argv[0] is the class object, as microphoneHelperOf() expects.
MicrophoneObject* microphoneOf(ScriptValue* argv) { return static_cast<MicrophoneObject*>(valuePointer(argv[0])); }

MicrophoneDevice* deviceOf(ScriptValue* argv) {
    CoreMicrophone* m = microphoneOf(argv)->coreMicrophone();
    return m ? m->device() : nullptr;
}

String* microphoneText(MethodEnv* env, const std::string& text) {
    return env->core()->newStringFromUTF8CString(text.c_str());
}

int32_t intArgument(MethodEnv* env, ScriptValue v) { return env->core()->valueToInt32(v); }

const MicrophoneClassHelper& microphoneHelperOf(ScriptValue* argv) {
    return static_cast<MicrophoneClass*>(valuePointer(argv[0]))->helper();
}

// A number made a 32-bit integer the way int parameters are (NaN: 0).
int32_t wholeNumber(double v) {
    // Infinities give 0 as well as NaN. The fraction is cut off, then fmod keeps the value within
    // 32 bits of magnitude, so the int64 conversion is in range and the last cast wraps:
    // 4294967301.7 becomes 5, 3000000000 becomes -1294967296, and -1.5 becomes -1.
    if (!std::isfinite(v))
        return 0;
    return int32_t(int64_t(std::fmod(std::trunc(v), 4294967296.0)));
}

}  // namespace

void* MicrophoneObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) MicrophoneObject(it, c->prototype());
}

bool MicrophoneObject::gcTrace(GC* gc, size_t cursor) {
    // The base class doesn't know this field, so it is marked here before the base traces its own;
    // any further collected member needs the same.
    gc->markObject(sampleBytes_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// Looked up on every call, because tick() or clear() may delete the microphone in between. Keep
// the object or its serial across calls into script, not the returned pointer.
CoreMicrophone* MicrophoneObject::coreMicrophone() const {
    CorePlayer* player = playerCore()->player();
    if (!player || serial_ == 0)
        return nullptr;
    return microphoneListOf(player).find(serial_);
}

ByteArrayObject* MicrophoneObject::sampleBytes() {
    if (!sampleBytes_.get()) {
        ClassClosure* c = toplevel()->builtinClass(kClassByteArray);
        // Slot 0 carries the receiver and isn't counted, hence an array of one with an argument
        // count of 0. The natives below follow the same layout: with argc 1 the argument is
        // argv[1].
        ScriptValue none[1] = {c->toValue()};
        sampleBytes_.set(this, static_cast<ByteArrayObject*>(valuePointer(c->construct(0, none))));
    }
    return sampleBytes_.get();
}

void MicrophoneObject::onListenerAdded(String* type) { sampleListenersChanged(type); }

void MicrophoneObject::onListenerRemoved(String* type) { sampleListenersChanged(type); }

// Adding and removing both come here and ask again whether any listener is left, rather than
// counting. Removing one of two listeners therefore leaves the flag set.
void MicrophoneObject::sampleListenersChanged(String* type) {
    PlayerVMCore* core = playerCore();
    // Compared by pointer, which relies on the type being the core's own constant string.
    if (type != core->constantString(kPlayerStrSampleData))
        return;
    CoreMicrophone* m = coreMicrophone();
    // Just the object that is the microphone's peer may set its flag; another object with the same
    // serial would otherwise overwrite it with its own listener state.
    if (!m || m->peer() != this)
        return;
    // Set before consumersChanged(), so the flag is already current when that runs.
    m->setSampleDataListener(hasListenerFor(type, OwnerCheck::Off));
    m->consumersChanged(0);
}

void* MicrophoneClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) MicrophoneClass(t);
}

// The helper gets the class pointer while the class is still being constructed, before
// createPrototype() has run.
MicrophoneClass::MicrophoneClass(DispatchTable* vt) : ClassClosure(vt, &MicrophoneObject::create), helper_(this) {
    createPrototype();
}

void nativeClass_MicrophoneClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&MicrophoneClass::createClass);
    // Size and slot offset are the same number, so script slots begin right after the C++ fields.
    // Both are cut to 16 bits, so neither type may grow past 65535 bytes.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(MicrophoneClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(MicrophoneObject));
}

ScriptValue native_Microphone_requireMicrophoneAccess(MethodEnv* env, int32_t, ScriptValue*) {
    requireDevicePermission(env, kPermissionMicrophone, "Microphone", RequiredGrant::Always);
    return kUndefinedValue;
}

ScriptValue native_Microphone_get_isSupported(MethodEnv*, int32_t, ScriptValue* argv) {
    return microphoneHelperOf(argv).isSupported() ? kTrueValue : kFalseValue;
}

ScriptValue native_Microphone_getMicrophone(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    // Without an argument the index is -1, which getCoreMicrophone() takes as the default device.
    return microphoneHelperOf(argv).getMicrophone(argc >= 1 ? intArgument(env, argv[1]) : -1);
}

ScriptValue native_Microphone_getEnhancedMicrophone(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return microphoneHelperOf(argv).getEnhancedMicrophone(argc >= 1 ? intArgument(env, argv[1]) : -1);
}

ScriptValue native_Microphone_get_names(MethodEnv*, int32_t, ScriptValue* argv) { return microphoneHelperOf(argv).names(); }

ScriptValue native_Microphone_get_permissionStatus(MethodEnv*, int32_t, ScriptValue* argv) {
    return stringToValue(microphoneHelperOf(argv).permissionStatus());
}

ScriptValue native_Microphone_makePermissionManager(MethodEnv* env, int32_t, ScriptValue*) {
    return PermissionManagerObject::make(static_cast<PlayerTopScope*>(env->toplevel()), kPermissionMicrophone)
        ->toValue();
}

ScriptValue native_Microphone_get_name(MethodEnv* env, int32_t, ScriptValue* argv) {
    MicrophoneDevice* d = deviceOf(argv);
    CorePlayer* player = microphonePlayer(env);
    if (!d || !player)
        return kNullObject;
    // The name comes from the current enumeration by the device's index. An index beyond the list
    // gives an empty string, while a microphone that has gone gives null above.
    return stringToValue(microphoneText(env, microphoneListOf(player).deviceName(d->index())));
}

ScriptValue native_Microphone_setSilenceLevel(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    if (MicrophoneDevice* d = deviceOf(argv))
        d->setSilenceLevel(env->core()->valueToNumber(argv[1]), argc >= 2 ? intArgument(env, argv[2]) : -1);
    return kUndefinedValue;
}

ScriptValue native_Microphone_readSetting(MethodEnv* env, int32_t, ScriptValue* argv) {
    MicrophoneDevice* d = deviceOf(argv);
    // Every setting travels as a double, flags as 1 or 0. An unknown number and a microphone that
    // has gone both leave 0, so the caller can't tell them from a real zero.
    double v = 0;
    if (d) {
        switch (intArgument(env, argv[1])) {
        case kSettingGain: v = d->gain(); break;
        case kSettingRate: v = d->rateKHz(); break;
        case kSettingFramesPerPacket: v = d->framesPerPacket(); break;
        case kSettingEncodeQuality: v = d->encodeQuality(); break;
        case kSettingNoiseSuppression: v = d->noiseSuppressionLevel(); break;
        case kSettingSilenceLevel: v = d->silenceLevel(); break;
        case kSettingSilenceTimeout: v = d->silenceTimeout(); break;
        case kSettingActivityLevel: v = d->activityLevel(); break;
        case kSettingIndex: v = d->index(); break;
        case kSettingEnableVAD: v = d->enableVAD() ? 1 : 0; break;
        case kSettingEchoSuppression: v = d->useEchoSuppression() ? 1 : 0; break;
        default: break;
        }
    }
    return env->core()->doubleToValue(v);
}

ScriptValue native_Microphone_writeSetting(MethodEnv* env, int32_t, ScriptValue* argv) {
    MicrophoneDevice* d = deviceOf(argv);
    if (!d)
        return kUndefinedValue;
    double v = env->core()->valueToNumber(argv[2]);
    switch (intArgument(env, argv[1])) {
    // NaN becomes a gain of 0. The gain keeps its fraction, while the integer settings below go
    // through wholeNumber().
    case kSettingGain: d->setGain(std::isnan(v) ? 0 : v); break;
    case kSettingRate: d->setRate(wholeNumber(v)); break;
    case kSettingFramesPerPacket: d->setFramesPerPacket(wholeNumber(v)); break;
    case kSettingEncodeQuality: d->setEncodeQuality(wholeNumber(v)); break;
    case kSettingNoiseSuppression: d->setNoiseSuppressionLevel(wholeNumber(v)); break;
    // Just the exact value 1 switches a flag on; 2, 0.5 or NaN switch it off.
    case kSettingEnableVAD: d->setEnableVAD(v == 1); break;
    case kSettingEchoSuppression: d->setUseEchoSuppression(v == 1, true); break;
    default: break;
    }
    return kUndefinedValue;
}

ScriptValue native_Microphone_codecName(MethodEnv* env, int32_t, ScriptValue* argv) {
    MicrophoneDevice* d = deviceOf(argv);
    return d ? stringToValue(microphoneText(env, d->codec())) : kNullObject;
}

ScriptValue native_Microphone_setCodecName(MethodEnv* env, int32_t, ScriptValue* argv) {
    MicrophoneDevice* d = deviceOf(argv);
    // A microphone that has gone reports success, so the script half sees no failed codec change.
    if (!d)
        return kTrueValue;
    // The local copy keeps the UTF-8 text alive for the whole setCodec() call.
    StringUtf8Copy name(env->core()->valueToString(argv[1]));
    return d->setCodec(name.c_str()) == 0 ? kTrueValue : kFalseValue;
}

ScriptValue native_Microphone_readTransform(MethodEnv* env, int32_t, ScriptValue* argv) {
    CoreMicrophone* m = microphoneOf(argv)->coreMicrophone();
    if (!m)
        return kNullObject;
    return newSoundTransform(env->toplevel(), m->transform());
}

ScriptValue native_Microphone_writeTransform(MethodEnv*, int32_t, ScriptValue* argv) {
    CoreMicrophone* m = microphoneOf(argv)->coreMicrophone();
    // The check proves an object, not its class: the cast relies on the script declaration passing
    // a SoundTransform. With anything else than an object the transform stays as it is.
    auto* t = isObjectValue(argv[1]) ? static_cast<SoundTransformObject*>(valuePointer(argv[1])) : nullptr;
    if (m && t)
        m->setTransform(t->toCoreTransform());
    return kUndefinedValue;
}

// A root loops back one microphone at a time. If it plays serial 3 and calls this with true on
// serial 5, microphone 3 loses the root as consumer, the list records 5, and microphone 5 gets a
// new loopback stream.
ScriptValue native_Microphone_loopBack(MethodEnv* env, int32_t, ScriptValue* argv) {
    CoreMicrophone* m = microphoneOf(argv)->coreMicrophone();
    CorePlayer* player = microphonePlayer(env);
    if (!m || !player)
        return kUndefinedValue;
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    // The caller's root plays the microphone: it is named by its movie.
    const void* root = scope->callerRootObject();
    // The fallback still gives a stable key. Here it is used as an address to compare, not as an
    // object.
    if (!root)
        root = scope->callerSecurityContext();
    MicrophoneList& list = microphoneListOf(player);
    if (argv[1] != kTrueValue) {
        // The record is cleared only if it names this microphone. Turning off serial 3 while the
        // root plays 5 must leave the entry for 5 alone.
        if (list.loopBackSource(root) == m->serial())
            list.setLoopBackSource(root, 0);
        m->removeLocalConsumer(root);
        return kUndefinedValue;
    }
    // Asking again while already playing keeps the running stream instead of replacing it.
    if (m->hasLocalConsumer(root))
        return kUndefinedValue;
    // With no earlier source the lookup is for serial 0, which no microphone has, so nothing is
    // removed.
    if (CoreMicrophone* before = list.find(list.loopBackSource(root)))
        before->removeLocalConsumer(root);
    list.setLoopBackSource(root, m->serial());
    m->addLocalConsumer(root, std::make_shared<StreamSoundLoopBack>(player));
    return kUndefinedValue;
}

}  // namespace tuvo
