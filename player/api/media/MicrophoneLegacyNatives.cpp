// The legacy Microphone object (native class 2104, object kind 13): the
// face legacy content has on a player's CoreMicrophone. Its native data is
// the microphone's serial, so an object whose microphone went (made
// unavailable, the player closing) finds none and answers nothing. The
// properties are read-only natives on the class's prototype (on the object
// itself when the content's class library defines no Microphone class);
// the methods and the statics get and names are the class library's
// ASnative functions.
#include <algorithm>
#include <cmath>
#include <string>

#include "player/api/events/ErrorDelivery.h"
#include "player/api/media/CoreMicrophone.h"
#include "player/api/media/LegacyNativeProperties.h"
#include "player/api/media/MicrophoneList.h"
#include "player/api/media/MicrophoneObject.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/sound/MicrophoneDevice.h"

namespace tuvo {

// Named, not anonymous: the unity build puts this file beside the other
// media natives.
namespace legacymicrophone {

enum MicrophoneMethod : uintptr_t {
    kSetSilenceLevel = 0,
    kSetRate = 1,
    kSetGain = 2,
    kSetUseEchoSuppression = 3,
    kSetCodec = 4,
    kSetFramesPerPacket = 5,
    kSetEncodeQuality = 6,
    kIndex = 100,
    kActivityLevel = 101,
    kName = 102,
    kSilenceLevel = 103,
    kSilenceTimeout = 104,
    kRate = 105,
    kGain = 106,
    kUseEchoSuppression = 107,
    kMuted = 108,
    kCodec = 109,
    kFramesPerPacket = 110,
    kEncodeQuality = 111,
    kGet = 200,
    kNames = 201,
};

// The properties by id from 100; the codec settings came with version 10
// and are not there for older root movies.
const LegacyNativeProperty kProperties[] = {
    {"index", kIndex, 0},
    {"activityLevel", kActivityLevel, 0},
    {"name", kName, 0},
    {"silenceLevel", kSilenceLevel, 0},
    {"silenceTimeout", kSilenceTimeout, 0},
    {"rate", kRate, 0},
    {"gain", kGain, 0},
    {"useEchoSuppression", kUseEchoSuppression, 0},
    {"muted", kMuted, 0},
    {"codec", kCodec, 10},
    {"framesPerPacket", kFramesPerPacket, 10},
    {"encodeQuality", kEncodeQuality, 10},
};

// The legacy object of a microphone, made on first use in the
// microphone's context.
Raz1Object* legacyObjectOf(CorePlayer* player, CoreMicrophone* m) {
    if (Raz1Object* made = m->legacyObject())
        return made;
    SecurityContextScope scope(player, m->context() ? m->context() : player->contentContexts().currentContext());
    Raz1Object* o = player->raz1()->newObject();
    if (!o)
        return nullptr;
    o->setKind(kRaz1KindMicrophone);
    o->setNativeData(uintptr_t(m->serial()));
    installLegacyNativeProperties(player, o, "Microphone", kProperties, std::size(kProperties), &raz1DispatchMicrophone);
    m->setLegacyObject(o);
    return o;
}

// Microphone.get(index): an absent or undefined index asks for the
// default device.
Raz1Value get(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    int32_t index = call.argc >= 1 && !call.args[0].isUndefined() ? player->raz1()->toInteger(call.args[0]) : -1;
    CoreMicrophone* m = microphoneListOf(player).getCoreMicrophone(index, player->contentContexts().currentOrRootContext());
    Raz1Object* o = m ? legacyObjectOf(player, m) : nullptr;
    return o ? Raz1Value::fromObject(o) : Raz1Value::null();
}

Raz1Value names(CorePlayer* player) {
    Raz1Object* list = player->raz1()->newArray();
    if (!list)
        return Raz1Value::undefined();
    for (const std::string& n : microphoneListOf(player).names())
        list->push(player->raz1()->newString(n.c_str()), 0);
    return Raz1Value::fromObject(list);
}

// A codec name the device does not know is answered by an "error" event
// on the script Microphone of the same microphone, when there is one.
void reportUnknownCodec(CorePlayer* player, CoreMicrophone* m) {
    MicrophoneObject* peer = m->peer();
    PlayerVMCore* core = player->vmCore();
    if (!peer || !core)
        return;
    EventKind error{core->internStringLatin1("error"), false, false};
    dispatchErrorEvent(peer, error, core->internStringLatin1("The codec string was unknown."), 0);
}

Raz1Value property(CorePlayer* player, CoreMicrophone* m, uintptr_t id) {
    MicrophoneDevice* d = m->device();
    switch (id) {
    case kIndex: return player->raz1()->newNumber(d->index());
    // Never muted on this platform: the level is the device's.
    case kActivityLevel: return player->raz1()->newNumber(d->activityLevel());
    case kName: return player->raz1()->newString(microphoneListOf(player).deviceName(d->index()).c_str());
    case kSilenceLevel: return player->raz1()->newNumber(d->silenceLevel());
    case kSilenceTimeout: return player->raz1()->newNumber(d->silenceTimeout());
    case kRate: return player->raz1()->newNumber(d->rateKHz());
    case kGain: return player->raz1()->newNumber(d->gain());
    case kUseEchoSuppression: return player->raz1()->newNumber(d->useEchoSuppression() ? 1 : 0);
    case kMuted: return Raz1Value::fromBool(false);
    case kCodec: return player->raz1()->newString(d->codec().c_str());
    case kFramesPerPacket: return player->raz1()->newNumber(d->framesPerPacket());
    case kEncodeQuality: return player->raz1()->newNumber(d->encodeQuality());
    default: return Raz1Value::undefined();
    }
}

// A number argument made a 32-bit integer (NaN: 0).
int32_t wholeNumber(double v) {
    if (!std::isfinite(v))
        return 0;
    return int32_t(int64_t(std::fmod(std::trunc(v), 4294967296.0)));
}

void method(Raz1NativeCall& call, CoreMicrophone* m) {
    CorePlayer* player = call.player;
    MicrophoneDevice* d = m->device();
    if (call.argc < 1)
        return;
    // The numeric methods take an object argument as its number.
    auto number = [&](int32_t i) { return player->raz1()->toNumber(call.args[i]); };
    switch (call.methodNumber) {
    case kSetSilenceLevel: {
        double level = number(0);
        int32_t timeout = call.argc >= 2 && !call.args[1].isUndefined() ? wholeNumber(number(1)) : -1;
        d->setSilenceLevel(std::isnan(level) ? 0 : level, timeout);
        return;
    }
    case kSetRate: d->setRate(wholeNumber(number(0))); return;
    case kSetGain: {
        double gain = number(0);
        d->setGain(std::isnan(gain) ? 0 : gain);
        return;
    }
    case kSetUseEchoSuppression: d->setUseEchoSuppression(player->raz1()->toBoolean(call.args[0]), true); return;
    case kSetCodec: {
        if (!call.args[0].isString())
            return;
        OwnedCString name(player->raz1()->toCString(call.args[0]));
        if (d->setCodec(name.get()) != 0)
            reportUnknownCodec(player, m);
        return;
    }
    case kSetFramesPerPacket: d->setFramesPerPacket(wholeNumber(number(0))); return;
    case kSetEncodeQuality: d->setEncodeQuality(wholeNumber(number(0))); return;
    default: return;
    }
}

}  // namespace legacymicrophone

CoreMicrophone* findCoreMicrophone(CorePlayer* player, Raz1Value value) {
    Raz1Object* o = value.isObject() ? value.object() : nullptr;
    if (!o || o->kind() != kRaz1KindMicrophone)
        return nullptr;
    CoreMicrophone* m = microphoneListOf(player).find(uint64_t(o->nativeData()));
    return m && m->legacyObject() == o ? m : nullptr;
}

void raz1DispatchMicrophone(Raz1NativeCall& call) {
    using namespace legacymicrophone;
    CorePlayer* player = call.player;
    switch (call.methodNumber) {
    case kGet: call.result = get(call); return;
    case kNames: call.result = names(player); return;
    default: break;
    }
    CoreMicrophone* m = findCoreMicrophone(player, call.thisValue);
    if (!m)
        return;
    if (call.methodNumber >= kIndex && call.methodNumber <= kEncodeQuality)
        call.result = property(player, m, call.methodNumber);
    else if (call.methodNumber <= kSetEncodeQuality)
        method(call, m);
}

}  // namespace tuvo
