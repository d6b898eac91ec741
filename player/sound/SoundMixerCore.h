// SoundMixerCore: all the sound the player makes, mixed in software into
// one 44.1 kHz 16-bit stereo output. It keeps the list of playing channels,
// starts and stops the platform output (a subclass: the clocked output of
// the headless shell, the desktop's audio device) and fills the output's
// buffers: every channel decoded into a scratch buffer, converted to the
// output's format, shaped by its envelope and transform, its peaks
// measured, and all summed with saturation. One per process
// (CoreGlobals::audioOutput).
//
// The sound lock (lock()) guards the list, the channels' state and the
// mixing; list operations take it themselves. The thread that mixes marks
// channels stopped and asks for a reap; a reap runs on a player's thread
// (every player of the process shares the mixer, a worker's on its own
// thread). It unlists every stopped channel, but lets go of (which touches
// script objects) and counts the stop of only those of its own player:
// another player's it keeps, naming that player, until the player takes
// them back on its own thread (takeEndedChannels).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "player/sound/CoreSoundTransform.h"
#include "player/sound/MixerChannel.h"

namespace tuvo {

class CoreGlobals;
class CorePlayer;

class SoundMixerCore {
public:
    static constexpr int32_t kMaxChannels = 32;
    // The most channels content of version 7 or lower plays.
    static constexpr int32_t kMaxOldContentChannels = 8;
    static constexpr int32_t kMaxBuffers = 8;
    static constexpr int32_t kMaxFramesPerBuffer = 4096;
    // Idle mixing of this many 44.1 kHz frames (10 s) asks the output
    // whether it stops.
    static constexpr int64_t kIdleStopFrames = 441000;

    using Lock = std::lock_guard<SoundMixerCore>;

    // A channel unlisted by a reap and kept for its player: whether the
    // reap counted its stop (a reap on the player's own thread does).
    // Whether it played to its end is the channel's `completion`.
    struct EndedChannel {
        MixerChannel* channel;
        bool stopCounted;
    };

    explicit SoundMixerCore(CoreGlobals* globals);
    virtual ~SoundMixerCore();
    SoundMixerCore(const SoundMixerCore&) = delete;
    SoundMixerCore& operator=(const SoundMixerCore&) = delete;

    // Asks the output for its format; the subclass's constructor calls it.
    void initialiseFormat();

    // The sound lock (recursive: list operations nest).
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    // The lock for a thread that must not block on it (an output's thread
    // that is asked to stop while another holds the lock to stop it).
    bool tryLockFor(std::chrono::milliseconds wait);

    // ---- the channel list (main thread) ----
    // Starts the channel; false when refused (no decoder, the channel
    // limits, a do-not-start-if-playing sound that plays, no output).
    bool addChannel(MixerChannel* channel, int32_t contentVersion);
    bool startChannelDecoder(MixerChannel* channel);
    // Starts the channel's decoder again at its play position (a loop).
    void restartChannelDecoder(MixerChannel* channel);
    void stopChannelsOf(const CoreSound* sound);
    void stopChannelsOfSoundOwner(const void* ownerKey);
    // The channels a clip or movie started (a legacy Sound's stop).
    void stopChannelsOfLegacyOwner(const void* owner);
    void stopChannelsOfPlayer(CorePlayer* player);
    // Channels a movie's content started (a loaded movie that is unloaded
    // and stopped).
    void stopChannelsOfMovie(const void* movie);
    // Channels of the player whose starter context passes `accessible`.
    void stopAccessibleChannels(CorePlayer* player, const std::function<bool(const void* starterContext)>& accessible);
    void stopAllChannels();
    bool isPlaying(const CoreSound* sound);
    // The block of a streamed sound now heard, counted from its first: the
    // frames played (to the sound's rate) and, unless the stream finished,
    // the time since its last buffer was heard (at most 63 ms), to the
    // nearest block. 0 for a channel not listed or of no block size.
    int32_t streamFrame(const MixerChannel* channel);
    bool hasInaccessibleChannel(const std::function<bool(const void* starterContext)>& accessible);
    // Unlists the stopped channels. `caller` is the player whose thread
    // reaps (null: none, as when the mixer itself stops everything): its
    // channels' stops are counted at once, and those that did not play to
    // their end let go; every other channel of a player is kept for it.
    // A channel of no player is let go at once.
    void reapStoppedChannels(CorePlayer* caller);
    void requestReap() { reapNeeded_ = true; }
    // Moves the channels kept for the player to `out`, in the order they
    // ended (the player's thread: it then lets go of them).
    void takeEndedChannels(CorePlayer* player, std::vector<EndedChannel>& out);
    // Calls fn for every listed channel (under the lock).
    void forEachChannel(const std::function<void(MixerChannel*)>& fn);
    int32_t channelCount();
    // The frame-loop work of one player: pending starts, the generated
    // sources' refills (by `refill`), stream feeding, the transforms.
    // A channel with a transform of its own takes the global transform,
    // then its own; one a timeline started takes its clips' chain
    // (clipChain: the clip's transform, then its parents', nearest first),
    // then the global one; any other the global one alone.
    void serviceChannels(CorePlayer* player, const CoreSoundTransform& global,
                         const std::function<void(MixerChannel*)>& refill,
                         const std::function<CoreSoundTransform(const void* timeline)>& clipChain = nullptr);
    // A timeline goes: the channels it owns (and whose transforms it
    // shaped) pass to the parent timeline (null: to none). Compares the
    // pointers only (the timeline may be half gone).
    void clearTimelineOwner(const void* owner, const void* parent);

    // ---- the output ----
    bool outputStarted() const { return outputStarted_; }
    void startOutput();
    void stopOutput();
    // The player paused or resumed: the output stops while only its
    // channels play, and starts again with a fade-in.
    void pauseOutputFor(CorePlayer* player);
    void resumeOutputFor(CorePlayer* player);
    // Fills buffer `index` (by mixing, or with silence) and submits it.
    enum class BufferFill { Mixed, Silence };
    void fillOutputBuffer(int32_t index, BufferFill fill);
    void markBufferFree(int32_t index, uint32_t latencyMs);
    // Adds the frames each channel put into a handed-over buffer to its
    // played count.
    void accountBuffer(int32_t index);
    void destroy();

    int32_t framesPerBuffer() const { return framesPerBuffer_; }
    int32_t bufferCount() const { return bufferCount_; }
    int32_t bytesPerBuffer() const { return bytesPerBuffer_; }
    uint32_t outputFormat() const { return outputFormat_; }
    const int16_t* bufferData(int32_t index) const { return records_[index].data; }
    bool bufferReady(int32_t index) const { return records_[index].ready; }

    // The first 512 frames of the last buffer: 512 left samples, then 512
    // right ones (under the lock).
    void copySnapshot(int16_t out[1024]);
    bool spectrumEnabled() const { return spectrumEnabled_; }

    int32_t playbackMode() const { return playbackMode_; }
    void setPlaybackMode(int32_t mode);
    virtual void setUseSpeakerphone(bool on) { useSpeakerphone_ = on; }
    virtual bool useSpeakerphone() const { return useSpeakerphone_; }

    // ---- the platform output (subclasses) ----
    // The frame pump's call on every tick (main thread): a clocked output
    // advances its presentation by the clock.
    virtual void presentationTick(uint64_t nowMs) { (void)nowMs; }
    // 44.1 kHz frames the output mixes ahead of the frame pump: a stream
    // keeps that many queued.
    virtual int64_t streamLeadFrames();
    virtual void close() {}

protected:
    struct BufferRecord {
        bool ready = false;
        int16_t* data = nullptr;
        int32_t bytes = 0;
        int32_t index = 0;
    };
    // The output's format word, buffer count and buffer size in bytes.
    virtual void queryFormat(uint32_t& format, int32_t& count, int32_t& bytes);
    virtual bool start(uint32_t format) = 0;
    virtual void stop() = 0;
    virtual void submit(BufferRecord& record) = 0;
    virtual void beforeFill() {}
    virtual bool acceptIdleStop() { return false; }
    virtual void applySessionCategory() {}

    CoreGlobals* globals_;

private:
    bool allocateBuffers();
    void freeBuffers();
    void idleCheck();
    void mix(int32_t index);
    // One channel's frames of one buffer: decoded, converted to 16-bit
    // stereo at 44.1 kHz into `out` (null: advanced without output).
    void mixChannel(MixerChannel* c, int32_t index, int16_t* out);
    int32_t produceFrames(MixerChannel* c, int32_t index, uint8_t* raw, int32_t need, uint32_t shift,
                          int32_t bytesPerFrame);
    int32_t produceStreamed(MixerChannel* c, int32_t index, uint8_t* raw, int32_t need, uint32_t shift,
                            int32_t bytesPerFrame);
    // Stops the matching channels and reaps for `caller` (see
    // reapStoppedChannels).
    void stopMatching(const std::function<bool(MixerChannel*)>& match, CorePlayer* caller);
    // Stops the channels of one owner (a sound, a definition, a clip, a
    // movie): an owner is one player's and goes on that player's thread,
    // so the reap is that player's.
    void stopOwnedBy(const std::function<bool(MixerChannel*)>& match);
    // Lets go of the channels kept for players (the mixer closes: none
    // takes them back any more).
    void releaseEndedChannels();
    void stopChannelsOfSoundLocked(const CoreSound* sound);
    static uint64_t nowMs();

    std::recursive_timed_mutex mutex_;
    MixerChannel* channels_ = nullptr;
    int64_t idleBuffers_ = 0;
    int32_t framesPerBuffer_ = 1024;  // 44.1 kHz frames
    int32_t bufferCount_ = 8;
    int32_t bytesPerBuffer_ = 4096;
    uint32_t outputFormat_ = kFormatPcm44Stereo16;
    bool outputStarted_ = false;
    BufferRecord records_[kMaxBuffers];
    std::unique_ptr<int16_t[]> bufferMemory_;
    uint64_t handOver_[kMaxBuffers] = {};
    bool handedOver_[kMaxBuffers] = {};
    // Per round: each mixed channel's 16-bit stereo frames.
    std::unique_ptr<int16_t[]> scratch_[kMaxChannels];
    std::unique_ptr<int32_t[]> accumulator_;
    bool spectrumEnabled_ = false;
    int16_t snapshot_[1024] = {};
    bool reapNeeded_ = false;
    // Channels a reap unlisted and keeps for their players.
    std::vector<EndedChannel> ended_;
    int32_t playbackMode_ = 0;
    bool useSpeakerphone_ = false;
};

// The process's mixer, when one was made (null otherwise).
SoundMixerCore* existingAudioOutput();
// Runs fn under the process's sound lock when there is a mixer (without one
// nothing reads the data fn changes).
template <class Fn>
void withSoundLock(Fn&& fn) {
    if (SoundMixerCore* m = existingAudioOutput()) {
        SoundMixerCore::Lock hold(*m);
        fn();
    } else {
        fn();
    }
}

// Stops every channel whose sound belongs to the owner (a definition that
// goes away): no thread reads its data afterwards.
void stopSoundsOfOwner(const void* ownerKey);

}  // namespace tuvo
