// The sound of a NetStream: its audio messages become the blocks of a
// streamed mixer channel (the FLV sound header byte is the channel's format
// word, so the mixer's decoders and rate conversion serve as they serve a
// timeline's stream sound), and the frames the channel has played give the
// stream's audio clock. The messages stay here until the mixer has played
// past them: the channel reads their bytes in place.
//
// Main thread; what the mixer reads changes under the sound lock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "player/media/MediaMessage.h"
#include "player/sound/CoreSound.h"
#include "player/sound/CoreSoundTransform.h"

namespace tuvo {

class CorePlayer;
class MixerChannel;

class StreamAudioOutput {
public:
    // Blocks are queued this far ahead of what plays (44.1 kHz frames).
    static constexpr int64_t kLeadFrames44 = 44100;
    // Played blocks are kept this much longer (a decoder reads ahead).
    static constexpr int64_t kKeepFrames44 = 44100;

    explicit StreamAudioOutput(CorePlayer* player);
    ~StreamAudioOutput();
    StreamAudioOutput(const StreamAudioOutput&) = delete;
    StreamAudioOutput& operator=(const StreamAudioOutput&) = delete;

    // Whether the player can play this message's format (the FLV sound
    // header's format code); the reserved codes cannot, nor AAC where the
    // platform has no decoder of it.
    static bool playable(const MediaMessage& m);
    // The frames of one message's sound data at the format's rate (0 when
    // none can be told).
    static int32_t blockFrames(uint32_t format, const uint8_t* data, int32_t length);

    // Sound whose time lies kGapMs or more beyond the end of what was
    // queued before it (or beyond the start a playback set) comes after
    // as much silence: the channel's frames keep the sound's times, so
    // the audio clock runs on through a gap instead of jumping over it.
    static constexpr int64_t kGapMs = 51;

    // The format word of the channel a message's sound plays on (its FLV
    // sound header byte; AAC always decodes to 44.1 kHz 16-bit stereo).
    static uint32_t channelFormat(const MediaMessage& m);
    // Whether a message's sound plays on the open channel: true when none
    // is open. Sound of another format plays on a channel of its own once
    // this one has played out.
    uint32_t format() const { return descriptor_.format; }
    bool playsOnChannel(const MediaMessage& m) const {
        return !channel_ || m.length() == 0 || channelFormat(m) == descriptor_.format;
    }

    // Takes a message to play after those given before; false when its
    // format is not playable or the mixer refused the channel (the stream
    // then plays without sound).
    bool queue(std::unique_ptr<MediaMessage> message);
    // A playback (re)starts its clock at ms: the first sound queued after
    // is preceded by silence from there. Nothing changes while sound is
    // queued (the clock runs on what plays).
    void startAt(int64_t ms);
    // The time (ms) the sound queued so far reaches; -1 when none is.
    int64_t queuedUntilMs() const { return blocks_.empty() ? -1 : nextMs_; }
    // Each tick: hands the mixer blocks up to the lead, drops played ones.
    void service();
    // No more messages follow those queued.
    void endOfInput();
    bool inputEnded() const { return ended_; }
    bool open() const { return channel_ != nullptr; }
    // Whether scripts may read the sound (SoundMixer.computeSpectrum): its
    // mixer channel is sealed otherwise.
    void setReadable(bool readable);
    // The script's jitter-buffer choice (NetStream.useJitterBuffer): the
    // mixer's channel plays what it is handed either way.
    bool useJitterBuffer() const { return useJitterBuffer_; }
    void setUseJitterBuffer(bool on) { useJitterBuffer_ = on; }
    bool drained() const;
    // The audio clock: the time of the frame playing now (ms; -1 before
    // any was played).
    int64_t clockMs() const;
    // The newest timestamp queued (ms; -1 none).
    int64_t lastQueuedMs() const { return lastQueued_; }
    // Stops the channel and forgets every message (a seek, close).
    void closeSoundChannel();
    // Stops the channel and hands back the messages from fromMs on, oldest
    // first (a pause: they play again on resume).
    std::vector<std::unique_ptr<MediaMessage>> reclaim(int64_t fromMs);
    void setTransform(const CoreSoundTransform& t);
    // The bytes of the messages kept for the channel (queued, playing, or
    // played and kept for the decoder's read-ahead).
    size_t bufferedBytes() const { return bufferedBytes_; }
    // A stream catching up (bufferTimeMax): ms more of the sound not yet
    // handed to the mixer goes unheard, taken from the starts of the next
    // blocks queued; the clock moves past what was skipped.
    void skipAhead(int64_t ms);

    // The mixer's request for blocks.
    bool feed(MixerChannel* channel, int64_t leadFrames44);

private:
    bool readable_ = true;
    bool useJitterBuffer_ = false;
    struct Block {
        std::unique_ptr<MediaMessage> message;  // none: silence
        int64_t timeMs = 0;  // when its first heard frame plays
        int64_t start44 = 0;  // position in the channel's played frames
        int64_t frames44 = 0;  // heard
        int64_t drop44 = 0;    // decoded before them, not heard
        int64_t skip44 = 0;    // of those, skipped by a catch-up (after the message's time)
        bool handed = false;
    };
    bool openSoundChannel(uint32_t format);
    // The 44.1 kHz frames of an AAC message: none for a configuration (it
    // is kept), one frame's worth at the configured rate for a raw frame;
    // false when a raw frame comes before any configuration.
    bool aacBlockFrames(const MediaMessage& m, int64_t* frames44);
    // Queues the silence from nextMs_ to a message's time when that is a
    // gap (the channel is open).
    void fillGap(int64_t untilMs);

    CorePlayer* player_;
    MixerChannel* channel_ = nullptr;
    CoreSound descriptor_{};
    std::deque<Block> blocks_;
    size_t bufferedBytes_ = 0;
    int64_t queued44_ = 0;
    int64_t lastQueued_ = -1;
    // Where the next sound is expected (ms; -1 none): the end of the last
    // block, or the start a playback set before any.
    int64_t nextMs_ = -1;
    bool ended_ = false;
    // Catch-up still owed (44.1 kHz frames).
    int64_t owedSkip44_ = 0;
    CoreSoundTransform transform_{};
    bool hasTransform_ = false;
    // The stream's AAC configuration block (packet type and
    // AudioSpecificConfig), handed first to every channel opened for it:
    // after a seek or pause only frames follow.
    std::vector<uint8_t> aacConfig_;
    uint32_t aacRate_ = 0;
    int32_t aacFrameLength_ = 0;
    bool aacConfigHanded_ = false;
    // Samples at the configured rate queued on this channel.
    int64_t aacSamples_ = 0;
};

}  // namespace tuvo
