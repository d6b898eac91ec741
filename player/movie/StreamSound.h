// Sound of timelines: event sounds started by their records, and the
// stream-sound record of a timeline, whose blocks a mixer channel plays
// (player/sound): the channel asks the timeline for them on the main thread,
// which reads ahead in the tag stream.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "player/movie/swf/SwfReader.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/sound/MixerChannel.h"

namespace tuvo {

class CorePlayer;
class Timeline;

// One block of audio fed to a clip from outside its tag stream (a network
// stream, the microphone).
struct FedSoundBlock {
    const uint8_t* data;
    int32_t length;
    uint32_t format;   // the SoundFormat byte of the block
    uint32_t samples;  // 44.1 kHz samples it holds
};

// The player of fed audio for one source on one clip, made by the
// player's factory; a class of its own, not the sound subsystem's
// StreamSoundPlayer.
class FedSoundPlayer {
public:
    virtual ~FedSoundPlayer() = default;
    virtual void feed(const FedSoundBlock& block, Timeline* timeline) = 0;
};

// Makes the player of audio fed from `source` (a network stream, the
// microphone): the stream sound player's (null: such audio is dropped).
using FedSoundPlayerFactory = std::function<FedSoundPlayer*(const void* source)>;

// A channel for an event sound of a definition with its SOUNDINFO (not yet
// added to the mixer; the caller holds its one reference). A timeline that
// starts it (clip) gives it its clips' sound transforms.
MixerChannel* newEventSoundChannel(CorePlayer* player, CharacterDef* sound, const SoundInfo& info, const void* owner,
                                   Timeline* clip = nullptr);

// The sound transforms of the clip of a timeline and of every parent clip
// that has one (a stream-sound record), composed nearest first: what a
// sound the timeline started is shaped by before the global transform.
CoreSoundTransform clipSoundTransform(const Timeline* timeline);

// The stream-sound record of a timeline.
struct StreamSoundState {
    bool waitingForData = false;
    bool ended = false;
    // A new stream's: 22 kHz, 16-bit, stereo.
    static constexpr uint32_t kNewStreamFormat = 11;
    uint32_t playbackFormat = kNewStreamFormat;
    CoreSound descriptor{};
    uint32_t blockSamples = 0;
    uint32_t unsynced = 0;
    uint32_t limit = 0x7fffffff;
    MixerChannel* channel = nullptr;
    int32_t aheadFrame = 0;
    // The frame of the timeline the channel's first block belongs to.
    int32_t firstBlockFrame = 0;
    int32_t aheadPosition = 0;
    double lastUnderrunMs = 0;
    int32_t transform[5] = {100, 100, 0, 0, 100};
    // While the read-ahead starts the event sounds it meets: the 44.1 kHz
    // frames queued before the frame being read, which they wait so that
    // they are heard with it (-1 otherwise).
    int64_t readAheadDelay44 = -1;
};

// The stream sound a player's frames follow on this tick (null *sync when
// none): the first of its stream-sound timelines whose sound plays, is fed
// and goes with its timeline; pace gets the frames due to reach the frame
// whose block is heard.
struct StreamSoundPace;
bool streamSoundPace(CorePlayer* player, StreamSoundPace& pace, Timeline** sync);

// The stream-sound record of the timeline, made on first use.
StreamSoundState* streamSoundState(Timeline& t);
void stopStreamSound(Timeline& t);
// Whether the frames of this tick leave the timeline where it is: its own
// stream sound (not the one the frames follow, sync) has not reached its
// frame yet. While the system sleeps nothing waits for a sound.
bool heldByStreamSound(const Timeline& t, const Timeline* sync);
// Reads one frame ahead in the tag stream for the stream channel: its
// block (or a block's silence) is queued on the channel; true when a frame
// (or the end of the stream) was reached; false when the read-ahead waits
// for data (or nothing more comes).
bool pullStreamBlock(Timeline& t);
// Audio from a network stream or the microphone shown on this clip: the
// block goes to the player made for its source (a new source replaces the
// player); without a player for it the block is dropped.
void feedStreamPlayer(Timeline& t, const FedSoundBlock& block, const void* source);
void releaseStreamPlayer(Timeline& t);
// The first MP3 block after a restart skips its latency samples.
void adjustMp3Seek(Timeline& t, StreamBlock& block, int32_t seekSamples);

}  // namespace tuvo
