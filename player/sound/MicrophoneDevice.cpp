/*
 * Turns the 16-bit sample packets of one input into encoded audio messages and hands them to the
 * attached consumers. updateConsumers starts a thread that runs beginCapture, then capturePacket
 * until it answers false or a stop is requested, then endCapture. A change of codec, rate or frame
 * count only leaves a header in pendingHeader_; the capture thread takes it up between packets by
 * closing and reopening the input. A packet passes through echo cancelling, gain, level
 * measurement, stamping and the silence test before it is encoded and delivered. The mutexes are
 * not recursive, so a method that locks one must release it before calling another that takes the
 * same one.
 */
#include "player/sound/MicrophoneDevice.h"

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

#include "platform/linux/port/PlatformClock.h"
#include "platform/linux/shell/TSafeThread.h"
#include "player/codecs/g711/G711Companding.h"
#include "player/codecs/nellymoser/NellymoserCodec.h"
#include "player/media/MediaMessage.h"
#include "player/sound/EchoCanceller.h"
#include "player/sound/EchoReference.h"
#include "player/sound/MicrophoneInput.h"
#include "player/sound/StreamSoundPlayerRegistry.h"

namespace tuvo {

namespace {

constexpr uint8_t kHeaderSpeex = 0xB2;
constexpr uint8_t kHeaderAlaw = 0x72;
constexpr uint8_t kHeaderUlaw = 0x82;

// A 32-bit integer hash of the timer: the comfort noise differs from run
// to run but needs no random source.
int32_t comfortHash(uint32_t t) {
    // Unsigned arithmetic wraps on overflow, which keeps these shifts and products well defined
    // for any timer value.
    uint32_t x = (t ^ (t << 13)) - (t >> 21);
    uint32_t y = ((x * x * 15731u + 789221u) * x + 1376312589u) & 0x7fffffffu;
    uint32_t z = y + x;
    return int32_t((z ^ (z << 13)) - (z >> 21));
}

}  // namespace

// The Speex encoder, its bit writer and the preprocessor that suppresses
// noise before it, made for one sampling rate.
struct SpeexEncoderState {
    void* encoder = nullptr;
    SpeexBits bits;
    SpeexPreprocessState* preprocess = nullptr;
    // Both numbers stay 0 when no encoder could be made; createSpeexEncoder tests the frame size
    // to detect that.
    int32_t frameSize = 0;
    int32_t samplingRate = 0;

    SpeexEncoderState(bool wideband, int32_t noiseSuppressionDb) {
        encoder = speex_encoder_init(speex_lib_get_mode(wideband ? SPEEX_MODEID_WB : SPEEX_MODEID_NB));
        speex_bits_init(&bits);
        if (encoder) {
            speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frameSize);
            speex_encoder_ctl(encoder, SPEEX_GET_SAMPLING_RATE, &samplingRate);
        }
        // The preprocessor must work on the same frame size and rate as the encoder, so it is made
        // only after the encoder has reported both.
        if (frameSize > 0 && samplingRate > 0) {
            preprocess = speex_preprocess_state_init(frameSize, samplingRate);
            spx_int32_t on = 1;
            speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_DENOISE, &on);
            speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_DEREVERB, &on);
            setNoiseSuppression(noiseSuppressionDb);
        }
    }
    ~SpeexEncoderState() {
        if (preprocess)
            speex_preprocess_state_destroy(preprocess);
        speex_bits_destroy(&bits);
        if (encoder)
            speex_encoder_destroy(encoder);
    }
    // dB, 0 or less: the most the noise is attenuated by.
    void setNoiseSuppression(int32_t dB) {
        spx_int32_t level = dB;
        if (preprocess)
            speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &level);
    }
    // The destructor frees raw Speex handles, so a copy would free them twice.
    SpeexEncoderState(const SpeexEncoderState&) = delete;
    SpeexEncoderState& operator=(const SpeexEncoderState&) = delete;
};

// The two setRate calls prepare two formats: with the default codec, 11 stores 0x66 as the
// fallback for reopen, then 8 leaves 0x52 pending as the first format to try. The comfort noise
// lies between -2 and 2, because the hash can be negative and the remainder keeps its sign.
MicrophoneDevice::MicrophoneDevice(int32_t index, std::string name, std::unique_ptr<MicrophoneInput> input,
                                   double gainSetting, bool echoSetting, uint32_t nowMs)
    : index_(index), name_(std::move(name)), input_(std::move(input)) {
    resetCoreSound(format_);
    for (int i = 0; i < 320; ++i)
        comfortNoise_[i] = int16_t(comfortHash(nowMs + uint32_t(i)) % 3);
    setGain(gainSetting > 0 ? gainSetting : 0);
    setUseEchoSuppression(echoSetting, false);
    setRate(11);
    lastGoodHeader_ = pendingHeader_;
    setRate(8);
    initFormat(pendingHeader_);
}

MicrophoneDevice::~MicrophoneDevice() {
    if (thread_)
        thread_->stop(2000);
    thread_.reset();
    // The capture loop normally ends with this call itself; a second one is harmless because
    // closeInput closes the input only while inputOpen_ is set.
    endCapture();
    if (nelly_)
        NellymoserCodec::destroyEncoder(&nelly_);
}

void MicrophoneDevice::initFormat(int32_t header) {
    setStreamFormat(format_, uint8_t(header), 0, true, framesPerPacket_, rateKHz_);
}

// Takes the first row whose limit is not below kHz: 12 selects the 16 row, 0 the 5 row, and 30
// finds none and keeps the 44 default. Speex and the two G.711 codecs fix their own rate, so for
// Speex only the row's rate bits count: 11 gives 0xB2 | 0x04 = 0xB6 at 16 kHz.
void MicrophoneDevice::setRate(int32_t kHz) {
    struct Row {
        int32_t upTo, rate;
        uint8_t nelly, rateBits;
    };
    static constexpr Row kRows[] = {
        {5, 5, 0x62, 0x00}, {8, 8, 0x52, 0x00}, {11, 11, 0x66, 0x04}, {16, 16, 0x42, 0x00}, {22, 22, 0x6A, 0x08},
    };
    Row row{0, 44, 0x6E, 0x0C};
    for (const Row& r : kRows) {
        if (kHz <= r.upTo) {
            row = r;
            break;
        }
    }
    {
        // Waits for a packet being encoded, since encodeNellymoser holds this lock throughout. It
        // is released before the settings lock is taken, so the two are never held together here.
        std::lock_guard<std::mutex> hold(nellyLock_);
        if (nelly_)
            NellymoserCodec::destroyEncoder(&nelly_);
    }
    std::lock_guard<std::mutex> hold(settingsLock_);
    if (codec_ == "speex") {
        rateKHz_ = 16;
        pendingHeader_ = kHeaderSpeex | row.rateBits;
    } else if (codec_ == "pcmu" || codec_ == "pcma") {
        rateKHz_ = 8;
        pendingHeader_ = codec_ == "pcmu" ? kHeaderUlaw : kHeaderAlaw;
    } else {
        rateKHz_ = row.rate;
        pendingHeader_ = row.nelly;
    }
}

int32_t MicrophoneDevice::setCodec(const std::string& name) {
    std::string lower = name;
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower != "speex" && lower != "nellymoser" && lower != "pcma" && lower != "pcmu")
        return 1;
    {
        // The scope ends before setRate, which takes the same lock and would otherwise deadlock.
        std::lock_guard<std::mutex> hold(settingsLock_);
        if (lower == codec_)
            return 0;
        codec_ = lower;
    }
    // Recomputes the rate and header for the new codec from the current rate: Nellymoser at 11
    // becomes Speex at 16, and going back from there gives Nellymoser at 16, not 11.
    setRate(rateKHz_);
    return 0;
}

void MicrophoneDevice::setFramesPerPacket(int32_t frames) {
    std::lock_guard<std::mutex> hold(settingsLock_);
    if (codec_ == "nellymoser")
        return;
    // The packet size depends on this count, so a header is made pending even if the count is
    // unchanged, and the input is reopened.
    framesPerPacket_ = std::clamp(frames, 1, 8);
    pendingHeader_ = codec_ == "speex" ? kHeaderSpeex : codec_ == "pcma" ? kHeaderAlaw : kHeaderUlaw;
}

void MicrophoneDevice::setEncodeQuality(int32_t quality) {
    std::lock_guard<std::mutex> hold(settingsLock_);
    // No reopening is needed, as encodeSpeex passes the value to the encoder at every packet.
    if (codec_ == "speex")
        encodeQuality_ = std::clamp(quality, 0, 10);
}

void MicrophoneDevice::setNoiseSuppressionLevel(int32_t dB) {
    std::lock_guard<std::mutex> hold(settingsLock_);
    // Positive values become 0, and at 0 encodeSpeex skips the preprocessor altogether.
    if (codec_ == "speex")
        noiseSuppression_ = std::min(dB, 0);
}

void MicrophoneDevice::setEnableVAD(bool enabled) {
    std::lock_guard<std::mutex> hold(settingsLock_);
    if (codec_ == "speex")
        enableVAD_ = enabled ? 1 : 0;
}

// The negated comparison also sends NaN to the mute branch. Mute needs its own case because the
// formula never reaches zero: a gain near 0 still gives a factor of about 0.1, while 100 gives 10.
void MicrophoneDevice::setGain(double gain) {
    if (!(gain >= 0.001)) {
        gain_ = 0;
        gainFactor_ = 0;
        return;
    }
    gain_ = std::min(gain, 100.0);
    // 50 leaves the level as it is; each 50 more multiplies it by ten.
    gainFactor_ = float(std::pow(10.0, gain_ / 50 - 1));
}

void MicrophoneDevice::setSilenceLevel(double level, int32_t timeoutMs) {
    silenceLevel_ = std::clamp(level, 0.0, 100.0);
    // Only -1 selects the default; other negative timeouts become 0.
    silenceTimeout_ = timeoutMs == -1 ? 2000 : std::max(timeoutMs, 0);
}

// Once script has chosen a value, later changes of the stored setting no longer have an effect.
void MicrophoneDevice::setUseEchoSuppression(bool value, bool byScript) {
    if (byScript) {
        echoSuppression_ = value;
        echoFollowsSetting_ = false;
    } else if (echoFollowsSetting_) {
        echoSuppression_ = value;
    }
}

// The mean level as a percentage of the input's reference, capped at 100: with a reference of
// 4096, a mean of 1024 gives 25.
int32_t MicrophoneDevice::activityLevel() const {
    if (activity_ < 0)
        return -1;
    int32_t reference = input_ ? input_->silenceReference() : 4096;
    return int32_t(std::min(100.0f, activity_ * 100 / float(reference)));
}

// Depends on rateKHz_ for the voice codecs, so openInput must settle that field before it calls
// this.
uint32_t MicrophoneDevice::captureRate() const {
    switch (format_.code()) {
    case kSoundNelly16k:
    case kSoundNelly8k:
    case kSoundAlaw:
    case kSoundUlaw:
    case kSoundSpeex:
        return rateKHz_ < 9 ? 8000 : 16000;
    default:
        return soundRate(format_.format);
    }
}

int32_t MicrophoneDevice::pendingHeader() const {
    std::lock_guard<std::mutex> hold(settingsLock_);
    return pendingHeader_;
}

void MicrophoneDevice::attach(MicrophoneConsumer* consumer) {
    std::lock_guard<std::mutex> hold(consumersLock_);
    // A consumer is listed once even if attached twice, so it does not get the same message twice.
    // The pointers are not owned.
    if (std::find(consumers_.begin(), consumers_.end(), consumer) == consumers_.end())
        consumers_.push_back(consumer);
}

// Consumers are called with this lock held, so once detach returns no further call reaches the
// consumer. For the same reason a consumer must not attach or detach from within deliver or
// markActivityChanged.
void MicrophoneDevice::detach(MicrophoneConsumer* consumer) {
    std::lock_guard<std::mutex> hold(consumersLock_);
    std::erase(consumers_, consumer);
}

// A sample listener counts as one more user. With one stream and `leaving` 1, 1 > 1 is false and
// capture stops; with a listener as well, 2 > 1 keeps it running.
void MicrophoneDevice::updateConsumers(int32_t leaving) {
    int32_t users = 0;
    bool sampling = false;
    {
        // Held only for the count: the capture thread takes this lock too, and stopping that
        // thread while holding it could block both.
        std::lock_guard<std::mutex> hold(consumersLock_);
        for (MicrophoneConsumer* c : consumers_) {
            users += c->consumerCount();
            sampling = sampling || c->hasSampleDataListener();
        }
    }
    if (sampling != samplingEnabled_) {
        std::lock_guard<std::mutex> hold(sampleLock_);
        samplingEnabled_ = sampling;
        sampleData_.clear();
        totalSamples_ = 0;
    }
    if (sampling)
        ++users;
    if (users > leaving) {
        if (thread_ && thread_->isRunning())
            return;
        // The thread may have ended by itself, for example when the input stopped; it is joined
        // before a new one replaces it.
        if (thread_)
            thread_->join();
        {
            std::lock_guard<std::mutex> hold(settleLock_);
            // Set before the thread starts, so that it cannot overwrite a time the thread has
            // already published.
            handledDue_ = -1;
        }
        thread_ = std::make_unique<TSafeThread>("Microphone consumer", [this] { captureLoop(); });
        if (!thread_->start()) {
            thread_.reset();
            std::lock_guard<std::mutex> hold(settleLock_);
            // No thread will publish a time, so this value lets settle return at once.
            handledDue_ = INT64_MAX;
        }
    } else if (thread_) {
        thread_->stop(2000);
        thread_.reset();
    }
}

bool MicrophoneDevice::capturing() const { return thread_ && thread_->isRunning(); }

void MicrophoneDevice::setSoundPlayingProbe(std::function<bool()> probe) {
    std::lock_guard<std::mutex> hold(consumersLock_);
    soundPlaying_ = std::move(probe);
}

// Publishes the next due time only after a packet is fully handled, so a return from settle on
// that time means its messages were delivered. If the input does not open, the loop is skipped but
// the closing steps still run, and the last publication releases a waiter.
void MicrophoneDevice::captureLoop() {
    auto handled = [this](int64_t due) {
        {
            std::lock_guard<std::mutex> hold(settleLock_);
            // An input the platform's clock does not pace is never waited for.
            handledDue_ = due < 0 ? INT64_MAX : due;
        }
        settled_.notify_all();
    };
    if (beginCapture()) {
        handled(input_->nextPacketDueMs());
        while (!thread_->isStopRequested()) {
            bool playing = false;
            {
                // The probe runs under the consumers lock and must not call back into methods that
                // take it.
                std::lock_guard<std::mutex> hold(consumersLock_);
                playing = soundPlaying_ && soundPlaying_();
            }
            // A stream sound player with sound (a loop-back, a stream's
            // audio) plays beside the mixer's sounds.
            playing = playing || !StreamSoundPlayerRegistry::instance().allIdle();
            if (!capturePacket(getMillisecondTimer(), playing))
                break;
            handled(input_->nextPacketDueMs());
        }
    }
    endCapture();
    handled(INT64_MAX);
}

void MicrophoneDevice::settle(uint64_t nowMs) {
    if (!platformClock()->isVirtual() || !thread_)
        return;
    // The thread answers within a packet's work; the bound only keeps a
    // wedged input from hanging the player.
    std::unique_lock<std::mutex> hold(settleLock_);
    // The sign test must come first: -1 cast to unsigned would be huge and look like a due time
    // far ahead. With nowMs 130, a due time of 120 keeps waiting and 140 returns.
    settled_.wait_for(hold, std::chrono::seconds(5), [&] {
        return handledDue_ >= 0 && uint64_t(handledDue_) > nowMs;
    });
}

void MicrophoneDevice::takeSampleData(std::vector<int16_t>* samples, int64_t* totalSamples) {
    std::lock_guard<std::mutex> hold(sampleLock_);
    // Hands the buffer over without copying; the clear then discards whatever the caller's vector
    // held. The total is not reset, so it keeps growing from take to take.
    samples->swap(sampleData_);
    sampleData_.clear();
    *totalSamples = totalSamples_;
}

void MicrophoneDevice::appendSampleData(bool silent, int32_t samples) {
    if (!samplingEnabled_)
        return;
    std::lock_guard<std::mutex> hold(sampleLock_);
    // Counted before the limit is tested, so the total includes packets that are not kept. A
    // packet that would pass the limit is dropped whole.
    totalSamples_ += samples;
    // Script that never reads its samples loses the newest, never memory.
    constexpr size_t kMaxKeptSamples = 1024000;
    if (!silent && sampleData_.size() + size_t(samples) <= kMaxKeptSamples)
        sampleData_.insert(sampleData_.end(), packet_.begin(), packet_.begin() + samples);
}

bool MicrophoneDevice::openInput() {
    if (!input_)
        return false;
    // At least one sample, because capturePacket divides by the packet's length.
    int32_t samples = std::max(format_.sampleCount, 1);
    packet_.assign(size_t(samples), 0);
    // Brings rateKHz_ in line with the format being opened. This matters when reopen falls back to
    // the last good header, as setRate has by then stored the rate of the rejected one.
    switch (format_.code()) {
    case kSoundNelly16k:
        rateKHz_ = 16;
        break;
    case kSoundNelly8k:
    case kSoundAlaw:
    case kSoundUlaw:
        rateKHz_ = 8;
        break;
    case kSoundSpeex:
        rateKHz_ = rateKHz_ > 8 ? 16 : 8;
        break;
    default:
        rateKHz_ = int32_t(soundRate(format_.format) / 1000);
        break;
    }
    if (!input_->open(samples * soundBytesPerFrame(format_.format), captureRate())) {
        // inputOpen_ is not yet set, so this only frees the packet buffer and does not close the
        // input.
        closeInput();
        return false;
    }
    inputOpen_ = true;
    // An input the platform processes for voice needs none of ours.
    if (voiceProcessing_ && !input_->usesVoiceProcessing())
        canceller_ = std::make_unique<EchoCanceller>(EchoReference::instance(), samples, captureRate(), noiseSuppression_);
    return true;
}

void MicrophoneDevice::closeInput() {
    if (input_ && inputOpen_)
        input_->close();
    inputOpen_ = false;
    canceller_.reset();
    packet_.clear();
    packet_.shrink_to_fit();
}

// Called with the settings lock held.
bool MicrophoneDevice::reopen() {
    // With nothing pending, the current format is opened again, as when capture restarts after a
    // stop.
    if (pendingHeader_ >= 0)
        initFormat(pendingHeader_);
    bool opened = openInput();
    if (opened) {
        if (pendingHeader_ >= 0)
            lastGoodHeader_ = pendingHeader_;
    } else {
        initFormat(lastGoodHeader_);
        opened = openInput();
    }
    // Cleared even on failure: a header left pending would make capturePacket reopen the input at
    // each packet and the G.711 and Speex encoders refuse their work.
    pendingHeader_ = -1;
    return opened;
}

bool MicrophoneDevice::beginCapture() {
    std::lock_guard<std::mutex> hold(settingsLock_);
    // Starting silent makes the first loud packet report a change of activity. packetStamp_ is
    // deliberately absent from the resets here: it carries over, so stamps do not run backwards
    // across a restart.
    silent_ = true;
    stampBase_ = 0;
    quietSince_ = 0;
    return reopen();
}

void MicrophoneDevice::endCapture() {
    std::lock_guard<std::mutex> hold(settingsLock_);
    closeInput();
    activity_ = -1;
}

bool MicrophoneDevice::capturePacket(uint32_t nowMs, bool soundPlaying) {
    if (!inputOpen_)
        return false;
    int32_t n = int32_t(packet_.size());
    MicrophoneInput::Read read = input_->readPacket(packet_.data(), n);
    if (read == MicrophoneInput::Read::kStop)
        return false;
    if (read == MicrophoneInput::Read::kNone)
        return true;
    {
        // Released before encoding, because encodeG711 and encodeSpeex take this lock themselves.
        std::lock_guard<std::mutex> hold(settingsLock_);
        if (pendingHeader_ >= 0) {
            // A new format: this packet was read in the old one.
            closeInput();
            return reopen();
        }
    }
    if (canceller_)
        canceller_->process(packet_.data());
    bool processed = canceller_ || input_->usesVoiceProcessing();
    // Halving is the simple substitute for real echo processing, so it applies only when neither
    // the canceller nor the platform does that work.
    float echo = echoSuppression_ && !processed && soundPlaying ? 0.5f : 1.0f;
    float factor = echo * gainFactor_;
    double sum = 0;
    for (int16_t& s : packet_) {
        float scaled = std::trunc(factor * float(s));
        // Clamping precedes the cast because converting an out-of-range float to an integer is
        // undefined: 20000 at factor 10 becomes 32767.
        s = int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
        sum += std::abs(int32_t(s));
    }
    double mean = sum / n;
    // Dividing by echo undoes the halving for the reported level, while the silence test below
    // uses the halved mean. Input averaging 600 at factor 1 reports 600 but is tested as 300.
    activity_ = float(mean / echo);

    // Stamps follow the samples captured since the base, so packets read
    // in a burst stay evenly spaced; a late packet moves the base.
    packetStamp_ = std::max(packetStamp_, nowMs);
    if (stampBase_ != 0) {
        // With base 1000 and 800 samples since at 8000 a second, 1100 is expected: a packet at
        // 1040 is stamped 1100, one at 1130 keeps its time and becomes the new base. The 64-bit
        // product avoids overflow after about 2.1 million samples.
        uint32_t expected = stampBase_ + uint32_t(int64_t(samplesSinceBase_) * 1000 / soundCodecRate(format_.format));
        if (packetStamp_ < expected) {
            packetStamp_ = expected;
        } else {
            stampBase_ = packetStamp_;
            samplesSinceBase_ = 0;
        }
    } else {
        stampBase_ = packetStamp_;
        samplesSinceBase_ = 0;
    }
    samplesSinceBase_ += n;

    // A silence level of 10 with a reference of 4096 puts the threshold at 409.6.
    double level = silenceLevel_ * input_->silenceReference() / 100;
    if (mean >= level) {
        if (silent_) {
            silent_ = false;
            markActivityChanged();
        }
        quietSince_ = 0;
    } else if (!silent_) {
        // Zero means no quiet run has begun. The first quiet packet only notes the time, and
        // packets are still encoded until the timeout: with 2000, quiet from 5000 ends at the
        // first quiet packet at 7000 or later.
        if (quietSince_ == 0) {
            quietSince_ = nowMs;
        } else if (int64_t(nowMs) - int64_t(quietSince_) >= silenceTimeout_) {
            silent_ = true;
            markActivityChanged();
            // One message without payload is delivered at the change to silence; later silent
            // packets send nothing.
            auto empty = std::make_unique<MediaMessage>(kMessageAudio);
            empty->setTimestamp(packetStamp_);
            deliverPacket(std::move(empty));
        }
    }

    int32_t bytes = format_.dataLength;
    if (bytes < 1 || format_.code() == 0)
        bytes = n * soundBytesPerFrame(format_.format);
    // Must precede encoding, since encodeSpeex alters the packet in place and listeners would get
    // the altered samples.
    appendSampleData(silent_, n);
    // Dropping the base makes the first packet after the silence take its stamp from the clock
    // instead of from a sample count that stood still.
    if (silent_)
        stampBase_ = 0;
    else
        encodePacket(packetStamp_, bytes);
    return true;
}

void MicrophoneDevice::encodePacket(uint32_t stamp, int32_t bytes) {
    auto message = std::make_unique<MediaMessage>(kMessageAudio);
    message->setTimestamp(stamp);
    switch (format_.code()) {
    case kSoundNelly16k:
    case kSoundNelly8k:
    case kSoundNelly:
        encodeNellymoser(*message, bytes);
        break;
    case kSoundAlaw:
    case kSoundUlaw:
        if (!encodeG711(*message))
            return;
        break;
    case kSoundSpeex:
        if (!encodeSpeex(*message))
            return;
        break;
    default:
        return;
    }
    deliverPacket(std::move(message));
}

void MicrophoneDevice::encodeNellymoser(MediaMessage& message, int32_t bytes) {
    std::lock_guard<std::mutex> hold(nellyLock_);
    if (!nelly_ && NellymoserCodec::createEncoder(&nelly_) != NellymoserCodec::kOk)
        return;
    int32_t blocks = int32_t(packet_.size()) / NellymoserCodec::kSamplesPerPacket;
    // The encoded size is taken as an eighth of `bytes`, which bounds the blocks a second time.
    // Samples that do not fill a block are left out.
    blocks = std::min(blocks, bytes / 8 / NellymoserCodec::kPacketBytes);
    message.setLength(1 + uint32_t(blocks) * NellymoserCodec::kPacketBytes);
    uint8_t* out = message.payload();
    // The payload starts with the format byte, hence the extra 1 in the length and in the block
    // offsets.
    out[0] = uint8_t(format_.format);
    for (int32_t b = 0; b < blocks; ++b) {
        NellymoserPacket p;
        p.samples = packet_.data() + b * NellymoserCodec::kSamplesPerPacket;
        p.data = out + 1 + b * NellymoserCodec::kPacketBytes;
        p.dataSize = NellymoserCodec::kPacketBytes;
        NellymoserCodec::encode(nelly_, &p);
    }
}

bool MicrophoneDevice::encodeG711(MediaMessage& message) {
    std::lock_guard<std::mutex> hold(settingsLock_);
    // A pending header means rateKHz_ and framesPerPacket_ may already belong to the next format,
    // so this packet is dropped.
    if (pendingHeader_ >= 0)
        return false;
    // A frame is 80 samples, 10 ms at 8 kHz: two frames make 160 samples and a message of 161
    // bytes.
    int32_t n = std::min(framesPerPacket_ * 80, int32_t(packet_.size()));
    message.setLength(1 + uint32_t(n));
    uint8_t* out = message.payload();
    out[0] = uint8_t(format_.format);
    bool alaw = format_.code() == kSoundAlaw;
    for (int32_t i = 0; i < n; ++i)
        out[1 + i] = alaw ? linearToAlaw(packet_[size_t(i)]) : linearToUlaw(packet_[size_t(i)]);
    return true;
}

bool MicrophoneDevice::createSpeexEncoder() {
    speex_ = std::make_unique<SpeexEncoderState>(rateKHz_ > 8, noiseSuppression_);
    if (!speex_->encoder || speex_->frameSize <= 0) {
        // Leaves no half-made state behind, so the next packet tries again.
        speex_.reset();
        return false;
    }
    return true;
}

bool MicrophoneDevice::encodeSpeex(MediaMessage& message) {
    std::lock_guard<std::mutex> hold(settingsLock_);
    if (pendingHeader_ >= 0)
        return false;
    // Encoder and preprocessor are fixed to one rate, so a change from 8 to 16 kHz needs new ones.
    if (speex_ && speex_->samplingRate != rateKHz_ * 1000)
        speex_.reset();
    if (!speex_ && !createSpeexEncoder())
        return false;
    spx_int32_t quality = encodeQuality_, vad = enableVAD_;
    speex_encoder_ctl(speex_->encoder, SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(speex_->encoder, SPEEX_SET_VAD, &vad);
    speex_->setNoiseSuppression(noiseSuppression_);
    // The frames of one packet share a single bit stream, so it is emptied once here and not per
    // frame.
    speex_bits_reset(&speex_->bits);
    int32_t frame = speex_->frameSize;
    // Stops early if the packet holds fewer whole frames than asked for: with 320-sample frames,
    // 640 samples allow two.
    for (int32_t f = 0; f < framesPerPacket_ && (f + 1) * frame <= int32_t(packet_.size()); ++f) {
        int16_t* samples = packet_.data() + f * frame;
        if (noiseSuppression_ < 0 && speex_->preprocess)
            speex_preprocess_run(speex_->preprocess, samples);
        // Measured after noise suppression, which may itself leave near silence. The limit is a
        // mean square of 3: samples all at 1 give 1 and are replaced, samples all at 2 give 4 and
        // are kept.
        double energy = 0;
        for (int32_t i = 0; i < frame; ++i)
            energy += double(samples[i]) * samples[i];
        // A frame of near silence is replaced by faint noise: the encoder
        // spends too many bits on pure digital zero.
        if (energy / frame < 3)
            std::copy_n(comfortNoise_, std::min(frame, 320), samples);
        speex_encode_int(speex_->encoder, samples, &speex_->bits);
    }
    int32_t written = speex_bits_nbytes(&speex_->bits);
    if (!message.setLength(1 + uint32_t(written)))
        return false;
    message.payload()[0] = uint8_t(format_.format);
    speex_bits_write(&speex_->bits, reinterpret_cast<char*>(message.payload() + 1), written);
    return true;
}

// The loop stays one consumer behind, so all but the last receive a clone and the last takes the
// original; a single consumer costs no copy. Without users the message is simply freed.
void MicrophoneDevice::deliverPacket(std::unique_ptr<MediaMessage> message) {
    std::lock_guard<std::mutex> hold(consumersLock_);
    MicrophoneConsumer* last = nullptr;
    for (MicrophoneConsumer* c : consumers_) {
        if (c->consumerCount() < 1)
            continue;
        if (last)
            last->deliver(message->clone());
        last = c;
    }
    if (last)
        last->deliver(std::move(message));
}

// Unlike deliverPacket, this also tells consumers that have no users.
void MicrophoneDevice::markActivityChanged() {
    std::lock_guard<std::mutex> hold(consumersLock_);
    for (MicrophoneConsumer* c : consumers_)
        c->markActivityChanged();
}

}  // namespace tuvo
