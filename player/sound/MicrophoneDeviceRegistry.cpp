/*
 * Owns the devices and hands out raw pointers to them. A device is made on the first request for
 * its index; a refresh matches devices to the current inputs by name and moves unmatched ones to a
 * retired list, so pointers already handed out stay valid until clear(). One mutex guards the
 * lists, the enumerator and the voice processing flag.
 */
#include "player/sound/MicrophoneDeviceRegistry.h"

#include "platform/linux/port/PlatformClock.h"
#include "player/sound/MicrophoneDevice.h"
#include "player/sound/SyntheticMicrophoneInput.h"

namespace tuvo {

std::string SyntheticMicrophoneEnumerator::name(int32_t index) {
    return index == 0 ? "Synthetic microphone" : std::string();
}

std::unique_ptr<MicrophoneInput> SyntheticMicrophoneEnumerator::makeInput(int32_t index) {
    if (index != 0)
        return nullptr;
    return std::make_unique<SyntheticMicrophoneInput>(kFrequency, kAmplitude, true);
}

MicrophoneDeviceRegistry& MicrophoneDeviceRegistry::instance() {
    // Never destroyed: capture threads may outlive static destruction.
    static auto* registry = new MicrophoneDeviceRegistry();
    return *registry;
}

void MicrophoneDeviceRegistry::setEnumerator(std::unique_ptr<MicrophoneEnumerator> enumerator) {
    std::lock_guard<std::mutex> hold(lock_);
    // Retired devices count too, so once a device exists only clear() lets another enumerator in;
    // until then the one passed is dropped.
    if (!devices_.empty() || !retired_.empty())
        return;
    enumerator_ = std::move(enumerator);
}

MicrophoneEnumerator& MicrophoneDeviceRegistry::enumerator() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!enumerator_)
        enumerator_ = std::make_unique<SyntheticMicrophoneEnumerator>();
    return *enumerator_;
}

MicrophoneDevice* MicrophoneDeviceRegistry::find(int32_t index) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& d : devices_)
        if (d->index() == index)
            return d.get();
    return nullptr;
}

MicrophoneDevice* MicrophoneDeviceRegistry::getOrCreate(int32_t index, double gainSetting, bool echoSetting) {
    if (MicrophoneDevice* d = find(index))
        return d;
    // find() and enumerator() each take the non-recursive lock, so the device is built without
    // holding it.
    MicrophoneEnumerator& e = enumerator();
    if (index < 0 || index >= e.count())
        return nullptr;
    std::unique_ptr<MicrophoneInput> input = e.makeInput(index);
    if (!input)
        return nullptr;
    auto device = std::make_unique<MicrophoneDevice>(index, e.name(index), std::move(input), gainSetting, echoSetting,
                                                     getMillisecondTimer());
    std::lock_guard<std::mutex> hold(lock_);
    // Another thread may have added this index meanwhile: its device wins, and the one built here
    // is destroyed after the lock is released.
    for (auto& d : devices_)
        if (d->index() == index)
            return d.get();
    device->setVoiceProcessing(voiceProcessing_);
    devices_.push_back(std::move(device));
    return devices_.back().get();
}

void MicrophoneDeviceRegistry::setVoiceProcessing(bool on) {
    std::lock_guard<std::mutex> hold(lock_);
    voiceProcessing_ = on;
    for (auto& d : devices_)
        d->setVoiceProcessing(on);
}

std::vector<MicrophoneDevice*> MicrophoneDeviceRegistry::refresh() {
    MicrophoneEnumerator& e = enumerator();
    int32_t count = e.count();
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i)
        names.push_back(e.name(i));
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::unique_ptr<MicrophoneDevice>> kept;
    std::vector<MicrophoneDevice*> gone;
    // With A at 0 and B at 1, and only B still listed, A gets −1 and retires while B moves to 0.
    for (auto& d : devices_) {
        int32_t at = -1;
        for (int32_t i = 0; i < count && at < 0; ++i)
            if (names[size_t(i)] == d->name())
                at = i;
        bool taken = false;
        // A second device of the same name finds the same index already taken and is retired.
        for (auto& k : kept)
            taken = taken || k->index() == at;
        if (at >= 0 && !taken) {
            d->setIndex(at);
            kept.push_back(std::move(d));
        } else {
            d->setIndex(-1);
            gone.push_back(d.get());
            retired_.push_back(std::move(d));
        }
    }
    devices_ = std::move(kept);
    return gone;
}

void MicrophoneDeviceRegistry::clear() {
    // Declared outside the locked block so that the devices are destroyed after the lock is
    // released.
    std::vector<std::unique_ptr<MicrophoneDevice>> devices, retired;
    {
        std::lock_guard<std::mutex> hold(lock_);
        devices.swap(devices_);
        retired.swap(retired_);
        enumerator_.reset();
    }
}

}  // namespace tuvo
