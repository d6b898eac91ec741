// Plays one continuous stream of compressed audio blocks that arrive over
// time (a microphone looped back to a root, a network stream's audio) on an
// output of its own, not through the mixer's channels of sounds.
//
// Blocks of PCM, ADPCM, MP3, Nellymoser and AAC are decoded as they arrive
// and queued (a block's length comes from its header byte and size, from
// the MP3 frame headers it holds, or from the AAC configuration's frame
// length); the player measures how their arrival scatters
// (ArrivalJitterEstimator), keeps the output silent while it rebuilds a
// cushion of that size, throws incoming audio away when far too much is
// queued and plays faster (CatchUpProcessor) when moderately too much is.
// Voice blocks (A-law, mu-law, Speex, or any block once a stream asks for
// the jitter buffer) go into speexdsp's jitter buffer instead, and the
// output pulls them decoded in real time, concealing up to five lost
// requests in a row. Once the output has failed to open, voice blocks are
// converted to PCM (VoiceBlockConverter) and take the decoded path.
//
// Every player is listed in the StreamSoundPlayerRegistry while it lives,
// which replaces the outputs of all of them at once when the microphones'
// voice-processing mode changes.
//
// addBlock and reset run on the main thread; render runs on the output's
// thread. Lock order: the registry's lock, the block lock, then the state
// lock; the jitter lock is taken alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "player/media/AacAudioConfig.h"
#include "player/sound/ArrivalJitterEstimator.h"
#include "player/sound/CoreSound.h"
#include "player/sound/CoreSoundTransform.h"
#include "player/sound/VoiceBlockConverter.h"

struct JitterBuffer_;

namespace tuvo {

class CatchUpProcessor;
class MediaMessage;
class SoundDecoder;
class StreamSoundPlayer;

// What a stream player's sound plays through: once open, the output asks
// the player for frames (StreamSoundPlayer::render) at the player's rate
// and in its channels, from a thread of its own, until it is closed.
class StreamSoundOutput {
public:
    virtual ~StreamSoundOutput() = default;
    // True when it plays (already open in that layout included).
    virtual bool open(StreamSoundPlayer* player, uint32_t rate, int32_t channels) = 0;
    virtual void close() = 0;
};

// One block of decoded 16-bit PCM queued on the output: its samples
// (interleaved), how many of them were played, and the stream time at its
// end with its length, in ms.
struct StreamAudioBuffer {
    std::vector<int16_t> samples;
    size_t read = 0;
    uint32_t endStamp = 0;
    int32_t durationMs = 0;
};

class StreamSoundPlayer {
public:
    // Makes the output a player plays on (again after the registry
    // replaced the outputs); null: the player has none and drops blocks.
    using OutputFactory = std::function<std::unique_ptr<StreamSoundOutput>()>;

    // The stream id of a block that carries a sound transform in the last
    // 20 bytes of its payload (a microphone's loop-back).
    static constexpr uint32_t kTransformStreamId = 0xFFFFFF;
    // Requests concealed in a row before the voice output falls silent.
    static constexpr int32_t kMaxConcealed = 5;

    // globalTransform: the player-wide transform applied after the
    // block's own (null: none).
    StreamSoundPlayer(OutputFactory createOutput, const CoreSoundTransform* globalTransform);
    ~StreamSoundPlayer();
    StreamSoundPlayer(const StreamSoundPlayer&) = delete;
    StreamSoundPlayer& operator=(const StreamSoundPlayer&) = delete;

    // One block: its payload is the audio header byte and the codec's data,
    // its timestamp its stream time in ms; nowMs is the millisecond timer.
    // explicitTransform: a stream's own transform (null: the one the block
    // carries, if any). Answers the milliseconds decoded from it (0 for a
    // voice block; the block's length in 44.1 kHz frames when nothing was
    // decoded; the block's own length in ms while the registry replaces the
    // outputs, when the block is dropped).
    uint32_t addBlock(std::unique_ptr<MediaMessage> block, uint32_t nowMs,
                      const CoreSoundTransform* explicitTransform = nullptr);
    // Forgets the stream's format state and the decoded sound; the blocks
    // queued for playing go too unless they are Kept.
    enum class QueuedBlocks { Dropped, Kept };
    void reset(QueuedBlocks queued);
    // The stream time playing now, ms.
    int32_t currentTime(uint32_t nowMs);
    bool isPlaying() const;
    bool usesJitterBuffer() const;
    void setUseJitterBuffer(bool use);

    int32_t queuedMs() const;
    bool starving() const;
    bool empty() const;
    int32_t targetDelay() const;
    const CoreSound& format() const { return format_; }
    uint32_t outputRate() const { return soundCodecRate(format_.format); }
    // A mono stream that a stream's own transform (explicitTransform) plays
    // plays in stereo: the transform may pan it.
    int32_t outputChannels() const { return soundIsStereo(format_.format) || (widened_ && !isVoiceFormat()) ? 2 : 1; }

    // The output's side: fills `frames` frames (silence where there is
    // nothing to play); nowMs is the millisecond timer.
    void render(int16_t* out, int32_t frames, uint32_t nowMs);
    // One request of voice audio decoded from the jitter buffer into out
    // (room for `capacity` frames): the frames written, −1 without room or
    // decoder, 0 without jitter buffer.
    int32_t pullVoiceBuffer(int16_t* out, int32_t capacity, uint32_t* endStamp);

private:
    friend class StreamSoundPlayerRegistry;

    std::unique_ptr<StreamSoundOutput> createOutput() const;
    bool isVoiceFormat() const;
    // Describes a block of the header byte and payload (the bytes after
    // the header) in s (reinit: as a new format): its sample count is the
    // block's frames at the output's rate. MP3 and AAC are streamed
    // formats whose codec reads on across the blocks.
    void describeBlock(CoreSound& s, uint8_t header, const uint8_t* payload, int32_t bytes, bool reinit) const;
    int32_t blockFrames(uint8_t header, const uint8_t* payload, int32_t bytes) const;
    int32_t blockDuration(const MediaMessage& block) const;
    // An AAC configuration block (packet type 0) is kept: every decoder
    // made for the stream, and the voice decoder, get it first.
    bool takeAacConfig(const MediaMessage& block);
    int32_t decodeBuffer(const MediaMessage& block, const CoreSoundTransform& transform, int32_t queuedSnapshot);
    // The block's transform (a stream's own, or the one a loop-back block
    // carried), then the player-wide one, applied to a decoded buffer.
    void applySoundTransforms(const CoreSoundTransform& blockTransform, StreamAudioBuffer& buffer, int32_t frames,
                              int32_t channels) const;
    void putVoicePacket(const MediaMessage& block, uint32_t length);
    void bufferPlayed(const StreamAudioBuffer& b, uint32_t nowMs);
    void makeJitterBuffer(int32_t step);
    void resetLocked(QueuedBlocks queued);
    // Frames and ms of one voice request of the current format.
    int32_t requestFrames() const;
    int32_t requestMs() const;

    OutputFactory outputFactory_;
    std::unique_ptr<StreamSoundOutput> output_;
    const CoreSoundTransform* globalTransform_;
    // False while the registry replaces the outputs (under the block lock).
    bool active_ = true;

    std::mutex blockLock_;
    mutable std::mutex stateLock_;
    std::mutex jitterLock_;

    CoreSound format_{};
    bool formatKnown_ = false;
    bool widened_ = false;
    std::unique_ptr<SoundDecoder> decoder_;
    bool decoderStarted_ = false;
    // The blocks a codec that reads across blocks (MP3) may still read:
    // kept until it waits for more input, at most kHeldBlocks of them
    // (past that the codec starts afresh).
    static constexpr size_t kHeldBlocks = 8;
    std::deque<std::unique_ptr<MediaMessage>> heldBlocks_;
    // The stream's AAC configuration (its packet type byte first) and
    // what it says.
    std::vector<uint8_t> aacConfig_;
    AacAudioConfig aacFormat_{};
    int32_t holdMs_ = 0;

    int32_t queuedMs_ = 0;
    bool starving_ = true;
    bool empty_ = true;
    bool paused_ = false;
    ArrivalJitterEstimator estimator_;
    std::deque<StreamAudioBuffer> queue_;
    uint32_t lastEndStamp_ = 0;
    uint32_t playheadStamp_ = 0;
    uint32_t lastPlayedClock_ = 0;
    std::unique_ptr<CatchUpProcessor> catchUp_;

    bool useJitterBuffer_ = false;
    // Voice blocks reach the jitter buffer as they are until the output
    // fails to open; from then on, for good, they are converted to PCM.
    bool passVoiceBlocks_ = true;
    VoiceBlockConverter voiceConverter_;
    // What the output renders, fixed when it opens (the blocks' format may
    // be rewritten meanwhile on the thread that adds them).
    std::atomic<bool> voiceOutput_{false};
    std::atomic<int32_t> renderChannels_{1};
    JitterBuffer_* jitter_ = nullptr;
    // The voice pull's state (output thread, but for reset).
    std::unique_ptr<SoundDecoder> voiceDecoder_;
    CoreSound voiceSound_{};
    std::vector<uint8_t> voicePacket_;
    // The request the output plays (its ms are in queuedMs_ until it is
    // played).
    StreamAudioBuffer voiceBuffer_;
    int32_t voiceFramesLeft_ = 0;  // of the last packet (G.711's count; unbounded for the others)
    uint32_t lastPacketStamp_ = 0;
    int32_t packetSpan_ = 40;
    int32_t nextStamp_ = 0;
    int32_t pendingSpanMs_ = 0;
    int32_t concealCount_ = 0;
    uint32_t concealStamp_ = 0;
};

}  // namespace tuvo
