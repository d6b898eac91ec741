// Sound of timelines: the mixer interface the movie code plays through (the
// sound subsystem's mixer implements it; until then a null mixer takes the
// channels and plays nothing), its channels, and the stream-sound record of
// a timeline.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/CharacterDef.h"
#include "player/movie/swf/SwfReader.h"

namespace tuvo {

class CorePlayer;
class Timeline;

// One playing sound: an event sound (a DefineSound definition) or a
// timeline's stream. Counted: the mixer and the owner each hold it.
class MixerChannel {
public:
    const SoundDescriptor* sound = nullptr;
    const CharacterDef* definition = nullptr;
    Timeline* owner = nullptr;
    uint64_t startOffset = 0;  // in 44.1 kHz samples
    int32_t loops = 0;
    SoundInfo info;
    bool stopped = false;
    // Stream channels pull their next block from their timeline.
    Timeline* pullTimeline = nullptr;
    uint32_t blockSamples = 0;  // samples of the current block
    int32_t seekSamples = 0;
    // An MP3 block's frame waits for the decoder; the samples it drops
    // first (the latency seek after a restart).
    bool mp3FramePending = false;
    uint32_t dropSamples = 0;
    uint32_t decodePosition = 0;

    void retain() { ++count_; }
    void release() {
        if (--count_ <= 0)
            delete this;
    }
    void stop() { stopped = true; }

private:
    int32_t count_ = 1;
};

// One block of audio fed to a clip from outside its tag stream (a network
// stream, the microphone).
struct FedSoundBlock {
    const uint8_t* data;
    int32_t length;
    uint32_t format;   // the SoundFormat byte of the block
    uint32_t samples;  // 44.1 kHz samples it holds
};

// The sound subsystem's player of fed audio for one source on one clip.
class StreamSoundPlayer {
public:
    virtual ~StreamSoundPlayer() = default;
    virtual void feed(const FedSoundBlock& block, Timeline* timeline) = 0;
};

class SoundMixer {
public:
    static constexpr int kMaxChannels = 32;
    virtual ~SoundMixer() = default;
    // Starts the channel (the mixer retains it); false when refused.
    virtual bool addChannel(MixerChannel* channel, int swfVersion) = 0;
    // Marks every channel of the sound stopped and lets them go.
    virtual void stopChannelsOf(const CharacterDef* sound) = 0;
    // A player of audio fed from `source` (null: this mixer plays none).
    virtual StreamSoundPlayer* createStreamPlayer(const void* source) {
        (void)source;
        return nullptr;
    }
};

// The mixer of a player without audio: it keeps the channels it is given
// (up to the mixer's limit) and plays nothing.
class NullMixer : public SoundMixer {
public:
    ~NullMixer() override;
    bool addChannel(MixerChannel* channel, int swfVersion) override;
    void stopChannelsOf(const CharacterDef* sound) override;
    // Lets the stopped channels go.
    void reap();
    const std::vector<MixerChannel*>& channels() const { return channels_; }

private:
    std::vector<MixerChannel*> channels_;
};

// The mixer the player's sounds play through (its null mixer until the
// sound subsystem installs one).
SoundMixer* mixerOf(CorePlayer* player);

// The stream-sound record of a timeline.
struct StreamSoundState {
    bool waitingForData = false;
    bool ended = false;
    uint32_t playbackFormat = 11;  // 22 kHz, 16-bit, stereo
    SoundDescriptor descriptor{};
    uint32_t blockSamples = 0;
    uint32_t unsynced = 0;
    uint32_t limit = 0x7fffffff;
    MixerChannel* channel = nullptr;
    int32_t aheadFrame = 0;
    int32_t aheadPosition = 0;
    double lastUnderrunMs = 0;
    int32_t transform[5] = {100, 100, 0, 0, 100};
};

}  // namespace tuvo
