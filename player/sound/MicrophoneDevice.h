// One audio input of the platform as scripts see a microphone: the
// settings scripts give it (codec, rate, gain, silence level and timeout,
// echo suppression, Speex options) and the capture pipeline that turns its
// input's packets into audio messages: gain, activity and silence
// measurement, time stamps, and encoding as Nellymoser, A-law, mu-law or
// Speex. Encoded messages go to the attached consumers (the player's
// microphones), which fan them out to publishing streams and loop-back.
//
// Settings are written on the main thread; the capture steps run on the
// capture thread. The header and the Speex options are read under the
// settings lock, the consumer list under its own lock; gain and silence
// settings are plain values a packet may see one step late.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/sound/CoreSound.h"

namespace tuvo {

class MediaMessage;
class MicrophoneInput;
class NellymoserCodec;
class TSafeThread;
struct SpeexEncoderState;
class EchoCanceller;

// What a device hands its packets to.
class MicrophoneConsumer {
public:
    virtual ~MicrophoneConsumer() = default;
    // Publishing streams and loop-back objects using this consumer; a
    // consumer with none receives nothing.
    virtual int32_t consumerCount() const = 0;
    virtual void deliver(std::unique_ptr<MediaMessage> message) = 0;
    // The device went from silent to active or back.
    virtual void markActivityChanged() = 0;
    // Whether script listens to the consumer's samples ("sampleData"):
    // capture runs for them too, and the device keeps what it captures
    // for them. Asked on the main thread.
    virtual bool hasSampleDataListener() const { return false; }
};

class MicrophoneDevice {
public:
    // gainSetting: the stored "gain" setting (0 or less: no gain);
    // echoSetting: the stored "echosuppression" setting. nowMs seeds the
    // comfort noise.
    MicrophoneDevice(int32_t index, std::string name, std::unique_ptr<MicrophoneInput> input, double gainSetting,
                     bool echoSetting, uint32_t nowMs);
    ~MicrophoneDevice();
    MicrophoneDevice(const MicrophoneDevice&) = delete;
    MicrophoneDevice& operator=(const MicrophoneDevice&) = delete;

    // The input's index in the platform's list; −1 once the list no longer
    // has it.
    int32_t index() const { return index_; }
    void setIndex(int32_t index) { index_ = index; }
    const std::string& name() const { return name_; }

    // Main-thread settings.
    void setRate(int32_t kHz);
    // 0 when accepted (or unchanged), 1 for an unknown codec name.
    int32_t setCodec(const std::string& name);
    void setFramesPerPacket(int32_t frames);
    void setEncodeQuality(int32_t quality);
    void setNoiseSuppressionLevel(int32_t dB);
    void setEnableVAD(bool enabled);
    void setGain(double gain);
    // level 0..100; timeoutMs −1 for the default 2000.
    void setSilenceLevel(double level, int32_t timeoutMs);
    void setUseEchoSuppression(bool value, bool byScript);
    // Voice processing (an enhanced microphone): from the next opening of
    // the input on, the echo of what the mixer plays is cancelled from
    // each packet and the residual echo and noise suppressed.
    void setVoiceProcessing(bool on) { voiceProcessing_ = on; }
    bool voiceProcessing() const { return voiceProcessing_; }

    int32_t rateKHz() const { return rateKHz_; }
    const std::string& codec() const { return codec_; }
    int32_t framesPerPacket() const { return framesPerPacket_; }
    int32_t encodeQuality() const { return encodeQuality_; }
    int32_t noiseSuppressionLevel() const { return noiseSuppression_; }
    bool enableVAD() const { return enableVAD_ != 0; }
    double gain() const { return gain_; }
    float gainFactor() const { return gainFactor_; }
    double silenceLevel() const { return silenceLevel_; }
    int32_t silenceTimeout() const { return silenceTimeout_; }
    bool useEchoSuppression() const { return echoSuppression_; }
    bool silent() const { return silent_; }
    // −1 while not capturing, else 0..100.
    int32_t activityLevel() const;
    // The rate packets are captured at, in Hz.
    uint32_t captureRate() const;
    // The header of the next format, −1 when none is pending. The format
    // and the capture rate are the capture thread's: read them while no
    // thread captures.
    int32_t pendingHeader() const;
    const CoreSound& format() const { return format_; }

    void attach(MicrophoneConsumer* consumer);
    void detach(MicrophoneConsumer* consumer);
    // Starts the capture thread ("Microphone consumer") when the attached
    // consumers have more users than `leaving`, and stops it otherwise:
    // callers pass 1 just before a user goes and 0 just after one comes.
    void updateConsumers(int32_t leaving);
    bool capturing() const;
    // Whether the player's sound output is busy (for echo suppression);
    // asked by the capture thread at every packet, which also counts a
    // stream sound player with sound as busy. None: only those count.
    void setSoundPlayingProbe(std::function<bool()> probe);
    // On a virtual clock, waits (bounded) until the capture thread has
    // handled every packet its input had ready by nowMs, so that what a
    // tick dispatches is the same in every run. Nothing while no thread
    // captures or when the input is not paced by the platform's clock.
    void settle(uint64_t nowMs);

    // The samples kept for "sampleData" listeners since the last take
    // (mono 16-bit at the capture rate), and the count of samples captured
    // since sampling began (silent packets count, but are not kept).
    // Main thread.
    bool samplingEnabled() const { return samplingEnabled_; }
    void takeSampleData(std::vector<int16_t>* samples, int64_t* totalSamples);

    // The capture thread's steps: begin opens the input in the pending
    // format (falling back to the last good one) and answers false when
    // none opens; capturePacket reads and handles one packet at nowMs (the
    // millisecond timer) and answers false when capture must end;
    // soundPlaying tells whether the player's sound output is busy, which
    // halves the captured level under echo suppression; end closes the
    // input.
    bool beginCapture();
    bool capturePacket(uint32_t nowMs, bool soundPlaying);
    void endCapture();

private:
    void captureLoop();
    void initFormat(int32_t header);
    bool openInput();
    void closeInput();
    bool reopen();
    void encodePacket(uint32_t stamp, int32_t bytes);
    void encodeNellymoser(MediaMessage& message, int32_t bytes);
    bool encodeG711(MediaMessage& message);
    bool encodeSpeex(MediaMessage& message);
    // Under the settings lock: narrowband at 8 kHz, wideband above, with
    // the noise-suppressing preprocessor for its frame size and rate;
    // false when the codec gives none.
    bool createSpeexEncoder();
    void deliverPacket(std::unique_ptr<MediaMessage> message);
    void markActivityChanged();
    void appendSampleData(bool silent, int32_t samples);

    int32_t index_;
    std::string name_;
    std::unique_ptr<MicrophoneInput> input_;
    bool inputOpen_ = false;

    mutable std::mutex consumersLock_;
    std::vector<MicrophoneConsumer*> consumers_;

    mutable std::mutex settingsLock_;
    std::atomic<bool> silent_{true};
    std::atomic<double> silenceLevel_{10.0};
    std::atomic<int32_t> silenceTimeout_{2000};
    std::atomic<int32_t> rateKHz_{8};
    std::atomic<double> gain_{50};
    std::atomic<float> gainFactor_{1.0f};
    std::atomic<bool> echoSuppression_{false};
    bool echoFollowsSetting_ = true;
    std::string codec_ = "nellymoser";
    int32_t framesPerPacket_ = 2;
    int16_t comfortNoise_[320];
    int32_t noiseSuppression_ = -30;
    int32_t enableVAD_ = 1;
    int32_t encodeQuality_ = 6;
    int32_t pendingHeader_ = -1;
    int32_t lastGoodHeader_ = -1;

    std::mutex nellyLock_;
    NellymoserCodec* nelly_ = nullptr;
    std::unique_ptr<SpeexEncoderState> speex_;
    std::atomic<bool> voiceProcessing_{false};
    // While the input is open with voice processing.
    std::unique_ptr<EchoCanceller> canceller_;
    std::unique_ptr<TSafeThread> thread_;
    std::function<bool()> soundPlaying_;

    // The platform-clock time of the next packet the input will have once
    // the capture thread has handled the ones before it; −1 while the
    // thread has not opened its input, INT64_MAX once it ended.
    std::mutex settleLock_;
    std::condition_variable settled_;
    int64_t handledDue_ = INT64_MAX;

    std::mutex sampleLock_;
    std::atomic<bool> samplingEnabled_{false};
    std::vector<int16_t> sampleData_;
    int64_t totalSamples_ = 0;

    CoreSound format_;
    std::atomic<float> activity_{-1};
    std::vector<int16_t> packet_;
    uint32_t packetStamp_ = 0;
    uint32_t stampBase_ = 0;
    int32_t samplesSinceBase_ = 0;
    uint32_t quietSince_ = 0;
};

}  // namespace tuvo
