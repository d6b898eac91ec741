#include "player/api/media/CoreMicrophone.h"

#include <algorithm>
#include <cstring>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/media/MicrophoneObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/media/MediaMessage.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

CoreMicrophone::CoreMicrophone(CorePlayer* player, MicrophoneDevice* device, bool isDefault,
                               SecurityContext* context, uint64_t serial)
    : RootRegion(player->collector()),
      player_(player),
      device_(device),
      isDefault_(isDefault),
      context_(context),
      serial_(serial) {
    device_->attach(this);
}

CoreMicrophone::~CoreMicrophone() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        locals_.clear();
        localCount_ = 0;
    }
    sampleListening_ = false;
    // Detached first: the capture thread delivers under the device's
    // consumers lock, so nothing reaches this object once detach returns.
    device_->detach(this);
    device_->updateConsumers(0);
    setPeer(nullptr);
    setLegacyObject(nullptr);
}

void CoreMicrophone::setLegacyObject(Raz1Object* object) {
    barrier_detail::storeCounted(&legacy_, object);
}

void CoreMicrophone::setPeer(MicrophoneObject* peer) {
    if (peer)
        peer->incrementRef();
    MicrophoneObject* old = peer_;
    peer_ = peer;
    if (old)
        old->decrementRef();
}

CoreSoundTransform CoreMicrophone::transform() const {
    std::lock_guard<std::mutex> hold(lock_);
    return transform_;
}

void CoreMicrophone::setTransform(const CoreSoundTransform& t) {
    std::lock_guard<std::mutex> hold(lock_);
    transform_ = t;
}

void CoreMicrophone::consumersChanged(int32_t leaving) { device_->updateConsumers(leaving); }

void CoreMicrophone::addLocalConsumer(const void* key, std::shared_ptr<MicrophoneLoopBack> loopBack) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const LocalConsumer& c : locals_)
            if (c.key == key)
                return;
        locals_.push_back({key, std::move(loopBack)});
        localCount_ = int32_t(locals_.size());
    }
    device_->updateConsumers(0);
}

void CoreMicrophone::removeLocalConsumer(const void* key) {
    if (!hasLocalConsumer(key))
        return;
    device_->updateConsumers(1);
    std::lock_guard<std::mutex> hold(lock_);
    std::erase_if(locals_, [&](const LocalConsumer& c) { return c.key == key; });
    localCount_ = int32_t(locals_.size());
}

bool CoreMicrophone::hasLocalConsumer(const void* key) const {
    std::lock_guard<std::mutex> hold(lock_);
    return std::any_of(locals_.begin(), locals_.end(), [&](const LocalConsumer& c) { return c.key == key; });
}

int32_t CoreMicrophone::consumerCount() const {
    // Publishing streams would count here too; the player publishes none.
    int32_t locals = localCount_;
    return locals == 0 ? 0 : locals == 1 ? 1 : 2;
}

void CoreMicrophone::deliver(std::unique_ptr<MediaMessage> message) {
    if (unavailable_)
        return;
    std::vector<std::shared_ptr<MicrophoneLoopBack>> receivers;
    {
        std::lock_guard<std::mutex> hold(lock_);
        message->setType(kMessageAudio);
        // The transform travels with the packet: the player that plays it
        // back applies the one in force when it was captured.
        message->setStreamId(kTransformStreamId);
        int32_t parts[5] = {transform_.volume, transform_.leftToLeft, transform_.rightToLeft, transform_.leftToRight,
                            transform_.rightToRight};
        uint32_t at = message->length();
        if (!message->setLength(at + sizeof(parts)))
            return;
        std::memcpy(message->payload() + at, parts, sizeof(parts));
        for (const LocalConsumer& c : locals_)
            receivers.push_back(c.loopBack);
    }
    for (size_t i = 0; i < receivers.size(); ++i)
        receivers[i]->addBlock(i + 1 < receivers.size() ? message->clone() : std::move(message));
}

void CoreMicrophone::sendEmpty() { deliver(std::make_unique<MediaMessage>(kMessageAudio)); }

void CoreMicrophone::dispatchActivity() {
    PlayerVMCore* core = player_->vmCore();
    bool changed = activityChanged_.exchange(false);
    if (changed && legacy_ && !(context_ && context_->isAs3())) {
        // Legacy content hears the change through its own method, and the
        // actions the handler queued run at once.
        SecurityContextScope scope(player_, legacy_->securityContext());
        Raz1Value activating = Raz1Value::fromBool(!device_->silent());
        Raz1Value result;
        if (player_->raz1()->callMethodByName(legacy_, player_->raz1()->newString("onActivity"), 1, &activating,
                                              &result))
            player_->raz1()->processActionQueues(0);
    }
    if (changed && peer_ && core) {
        bool activating = !device_->silent();
        String* type = core->constantString(kPlayerStrActivity);
        deliverGuarded(peer_, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
            ScriptValue args[5] = {kNullObject, stringToValue(t), kFalseValue, kFalseValue,
                                   activating ? kTrueValue : kFalseValue};
            return constructPlayerEvent(peer_, kPlayerActivityEvent, args, 4);
        });
    }
    if (unavailable_ && !unavailableSent_.exchange(true))
        dispatchUnavailable();
}

void CoreMicrophone::dispatchUnavailable() {
    PlayerVMCore* core = player_->vmCore();
    if (peer_ && core && player_->runningSwfVersion() > 11) {
        String* type = core->constantString(kPlayerStrStatus);
        deliverGuarded(peer_, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
            ScriptValue args[6] = {kNullObject, stringToValue(t), kFalseValue, kFalseValue,
                                   stringToValue(core->internStringLatin1("Microphone.Unavailable")),
                                   stringToValue(core->constantString(kPlayerStrStatus))};
            return constructPlayerEvent(peer_, kPlayerStatusEvent, args, 5);
        });
    }
}

void CoreMicrophone::dispatchSampleData() {
    PlayerVMCore* core = player_->vmCore();
    if (!peer_ || !core || !device_->samplingEnabled() || !sampleListening_)
        return;
    std::vector<int16_t> samples;
    int64_t total = 0;
    device_->takeSampleData(&samples, &total);
    if (samples.empty())
        return;
    MicrophoneObject* peer = peer_;
    String* type = core->constantString(kPlayerStrSampleData);
    deliverGuarded(peer, type, DeliveryForm::WithPath, nullptr, [&](String* t) -> EventObject* {
        ByteArrayObject* data = peer->sampleBytes();
        if (!data)
            return nullptr;
        ByteArrayCore& bytes = data->bytes();
        bytes.clear();
        bytes.setPosition(0);
        for (int16_t s : samples)
            bytes.writeFloat(float(s) * (1.0f / 32768.0f));
        bytes.setPosition(0);
        double position = double(total - int64_t(samples.size()));
        ScriptValue args[6] = {kNullObject, stringToValue(t), kFalseValue, kFalseValue, core->doubleToValue(position),
                               data->toValue()};
        return constructPlayerEvent(peer, kPlayerSampleDataEvent, args, 5);
    });
}

}  // namespace tuvo
