// A player's handle on one microphone device: the consumer the device hands
// its packets to, the script Microphone it speaks for (the most recent one
// getMicrophone made), the local consumers that play the packets back (a
// root that loops the microphone), the sound transform scripts give it, and
// what the capture thread observed for the main thread to dispatch
// ("activity", "Microphone.Unavailable", "sampleData"). Legacy content
// reaches it through a legacy Microphone object (made on its first
// Microphone.get), which hears "onActivity".
//
// The capture thread calls consumerCount, deliver and markActivityChanged
// (under the device's consumers lock); everything else runs on the main
// thread. The object is a root of the player's collector so that its
// script peer lives as long as it does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "player/sound/CoreSoundTransform.h"
#include "player/sound/MicrophoneDevice.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

class CorePlayer;
class MediaMessage;
class MicrophoneObject;
class Raz1Object;
class SecurityContext;

// What plays a microphone's packets back on a root (the root's stream
// sound player).
class MicrophoneLoopBack {
public:
    virtual ~MicrophoneLoopBack() = default;
    // One packet, stamped and with the microphone's sound transform
    // appended (capture thread).
    virtual void addBlock(std::unique_ptr<MediaMessage> message) = 0;
};

class CoreMicrophone final : public MicrophoneConsumer, public RootRegion {
public:
    // The stream id of a packet that carries the microphone's sound
    // transform after its payload.
    static constexpr uint32_t kTransformStreamId = 0xFFFFFF;

    CoreMicrophone(CorePlayer* player, MicrophoneDevice* device, bool isDefault, SecurityContext* context,
                   uint64_t serial);
    ~CoreMicrophone() override;

    MicrophoneDevice* device() const { return device_; }
    uint64_t serial() const { return serial_; }
    bool isDefault() const { return isDefault_; }
    SecurityContext* context() const { return context_; }
    bool unavailable() const { return unavailable_; }
    void markUnavailable() { unavailable_ = true; }

    MicrophoneObject* peer() const { return peer_; }
    // The new script Microphone; the previous one is let go.
    void setPeer(MicrophoneObject* peer);

    // The legacy Microphone object (null until legacy content asks); held
    // counted while the microphone lives.
    Raz1Object* legacyObject() const { return legacy_; }
    void setLegacyObject(Raz1Object* object);

    CoreSoundTransform transform() const;
    void setTransform(const CoreSoundTransform& t);

    // Capture runs while some consumer or listener needs it: callers pass
    // 1 just before one goes, 0 just after one comes.
    void consumersChanged(int32_t leaving);
    // A local consumer (the root of the caller's content) plays the
    // packets back through `loopBack`; `key` names it for removal.
    void addLocalConsumer(const void* key, std::shared_ptr<MicrophoneLoopBack> loopBack);
    void removeLocalConsumer(const void* key);
    bool hasLocalConsumer(const void* key) const;

    // Its users hear that the microphone went quiet: an empty packet
    // (the list marks it unavailable next).
    void sendEmpty();

    // The main thread's dispatches (MicrophoneList::service): "activity"
    // (then, once, "Microphone.Unavailable" when the microphone went) and
    // "sampleData".
    void dispatchActivity();
    void dispatchSampleData();
    // The sampleData listeners changed (the peer answers whether it has
    // one from now on).
    void setSampleDataListener(bool listening) { sampleListening_ = listening; }

    // MicrophoneConsumer (capture thread, but hasSampleDataListener).
    int32_t consumerCount() const override;
    void deliver(std::unique_ptr<MediaMessage> message) override;
    void markActivityChanged() override { activityChanged_ = true; }
    bool hasSampleDataListener() const override { return sampleListening_; }

private:
    // A "status" event "Microphone.Unavailable" to the script peer, for
    // content of SWF version 12 or later.
    void dispatchUnavailable();

    struct LocalConsumer {
        const void* key;
        std::shared_ptr<MicrophoneLoopBack> loopBack;
    };

    CorePlayer* player_;
    MicrophoneDevice* device_;
    bool isDefault_;
    SecurityContext* context_;
    uint64_t serial_;
    MicrophoneObject* peer_ = nullptr;
    Raz1Object* legacy_ = nullptr;
    std::atomic<bool> activityChanged_{false};
    std::atomic<bool> unavailable_{false};
    std::atomic<bool> unavailableSent_{false};
    std::atomic<bool> sampleListening_{false};
    mutable std::mutex lock_;
    CoreSoundTransform transform_;
    std::vector<LocalConsumer> locals_;
    std::atomic<int32_t> localCount_{0};
};

}  // namespace tuvo
