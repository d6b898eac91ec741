// The process's microphone devices, one per input index of the platform's
// enumerator, shared by every player. The platform installs its enumerator
// at launch (the desktop's lists the sound server's capture devices); a
// process without one has the headless shell's single synthetic tone.
// Devices stay for the process: a refresh keeps them by name, and retires
// (index −1) those the platforms' inputs no longer list.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tuvo {

class MicrophoneDevice;
class MicrophoneInput;

// The platform's audio inputs.
class MicrophoneEnumerator {
public:
    virtual ~MicrophoneEnumerator() = default;
    virtual int32_t count() = 0;
    // The input the platform prefers, 0 .. count − 1 (0 when it has none).
    virtual int32_t defaultIndex() = 0;
    virtual std::string name(int32_t index) = 0;
    // A new input reading the index's device (null when it is gone).
    virtual std::unique_ptr<MicrophoneInput> makeInput(int32_t index) = 0;
};

// The headless shell's inputs: one synthetic tone paced by the platform's
// clock.
class SyntheticMicrophoneEnumerator final : public MicrophoneEnumerator {
public:
    static constexpr double kFrequency = 440;
    static constexpr int32_t kAmplitude = 8000;

    int32_t count() override { return 1; }
    int32_t defaultIndex() override { return 0; }
    std::string name(int32_t index) override;
    std::unique_ptr<MicrophoneInput> makeInput(int32_t index) override;
};

class MicrophoneDeviceRegistry {
public:
    static MicrophoneDeviceRegistry& instance();

    // Installs the platform's enumerator (null: the synthetic one). Only
    // while no device exists: devices read through the enumerator they
    // were made with.
    void setEnumerator(std::unique_ptr<MicrophoneEnumerator> enumerator);
    MicrophoneEnumerator& enumerator();

    MicrophoneDevice* find(int32_t index);
    // The index's device, made with the player's "gain" and
    // "echosuppression" settings when there is none; null for an index the
    // enumerator does not list.
    MicrophoneDevice* getOrCreate(int32_t index, double gainSetting, bool echoSetting);
    // Lists the enumerator's inputs again; devices keep their place by
    // name, and the ones no input matches are retired and handed back
    // (their users keep them).
    std::vector<MicrophoneDevice*> refresh();
    // Voice processing for every device, those made later included.
    void setVoiceProcessing(bool on);
    // Destroys every device and forgets the enumerator, while no player
    // uses them (a test starts afresh).
    void clear();

private:
    std::mutex lock_;
    std::unique_ptr<MicrophoneEnumerator> enumerator_;
    std::vector<std::unique_ptr<MicrophoneDevice>> devices_;
    std::vector<std::unique_ptr<MicrophoneDevice>> retired_;
    bool voiceProcessing_ = false;
};

}  // namespace tuvo
