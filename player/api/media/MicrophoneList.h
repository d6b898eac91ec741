// The microphones of one player: the CoreMicrophones scripts obtained, the
// device names and the default device, and the per-tick service that
// dispatches what capture observed. Main thread, but for the list's lock;
// the process's lists are known to the voice-processing switch
// (MicrophoneState), which makes all their microphones unavailable.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/core/FrameLoop.h"

namespace tuvo {

class CoreMicrophone;
class CorePlayer;
class Raz1Value;
class SecurityContext;

class MicrophoneList final : public FrameLoopService {
public:
    explicit MicrophoneList(CorePlayer* player);
    ~MicrophoneList() override;
    MicrophoneList(const MicrophoneList&) = delete;
    MicrophoneList& operator=(const MicrophoneList&) = delete;

    // The microphone of a device index (−1: the default device) for code
    // of `context`: the listed one made for the same index and context,
    // else a new one; null for an index no device has.
    CoreMicrophone* getCoreMicrophone(int32_t index, SecurityContext* context);
    // The listed microphone of a serial (null once it is gone).
    CoreMicrophone* find(uint64_t serial) const;
    // The names of the platform's inputs, listed afresh.
    std::vector<std::string> names();
    // The platform lists its inputs again: devices keep their place by
    // name, those it no longer lists stay retired with their users.
    // Answers the count of inputs.
    int32_t refreshDevices();
    // A device's name; −1 means the default device.
    std::string deviceName(int32_t index);
    // The "defaultmicrophone" setting's device when it names one, else the
    // platform's default.
    int32_t defaultIndex();
    // Every microphone sends its users an empty packet and will report
    // "Microphone.Unavailable" and go at the next service.
    void markAllUnavailable();
    // Destroys every microphone.
    void clear();

    // The microphone a root loops back (0: none); roots are named by the
    // root movie of their content, legacy clips that play a microphone
    // (attachAudio) by their node.
    uint64_t loopBackSource(const void* root) const;
    void setLoopBackSource(const void* root, uint64_t serial);

    // Every tick: activity, sample data, the unavailable ones removed.
    void tick() override;

private:
    CorePlayer* player_;
    mutable std::mutex lock_;
    std::vector<CoreMicrophone*> microphones_;
    std::map<const void*, uint64_t> loopBackSources_;
    uint64_t nextSerial_ = 1;
};

// The player's list, made (and its service registered) on first use.
MicrophoneList& microphoneListOf(CorePlayer* player);
// The player closes: its microphones and cameras go while its VM is still
// there.
void forgetCaptureDevices(CorePlayer* player);
// The microphone behind a legacy Microphone object of this player, else
// null (MicrophoneLegacyNatives.cpp).
CoreMicrophone* findCoreMicrophone(CorePlayer* player, Raz1Value value);

}  // namespace tuvo
