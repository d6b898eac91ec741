// The sound of a NetStream: its audio messages go to the stream's decoder
// (the pipeline's "Audio decode thread" decodes them into PCM), and the PCM
// it hands back becomes the blocks of a streamed mixer channel, each block
// stamped with the time of its first frame; the frames the channel has
// played give the stream's audio clock. The messages stay here, as they
// were fed, until the clock has passed them: a pause takes back those not
// yet heard.
//
// A gap in the sound is the decoder's audio-gap command (silence until the
// next sound, so the clock runs on through it), a change of format its
// format-change command once the old sound has played out.
//
// Main thread; what the mixer reads changes under the sound lock. On a
// virtual clock the output waits for the decoder's threads before it reads
// their PCM, so every run hears the same at the same ticks.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "player/media/MediaMessage.h"
#include "player/net/netstream/StreamDecoderReports.h"
#include "player/net/netstream/StreamSampleClock.h"
#include "player/sound/CoreSound.h"
#include "player/sound/CoreSoundTransform.h"

namespace tuvo {

class CorePlayer;
class DecoderCommand;
class MixerChannel;
class StreamDecoder;

class StreamAudioOutput {
public:
    // Decoded sound is queued this far ahead of what plays (44.1 kHz
    // frames).
    static constexpr int64_t kLeadFrames44 = 44100;
    // Messages are kept this long after they were heard (ms), as they
    // were while the mixer read them in place: what a stream holds of its
    // sound counts them till then.
    static constexpr int64_t kKeepMs = 1000;
    // One read of decoded sound (bytes).
    static constexpr int32_t kReadBytes = 4096;
    // The longest wait for the decoder's threads on a virtual clock (ms).
    static constexpr uint32_t kDecoderSettleMs = 5000;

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

    // What a message's sound needs of its channel: its FLV sound header
    // byte (AAC always decodes to 44.1 kHz 16-bit stereo, whatever the
    // byte says); sound of another one plays on a channel of its own.
    static uint32_t channelFormat(const MediaMessage& m);
    // Whether a message's sound plays on the open channel: true when none
    // is open. Sound of another format plays on a channel of its own once
    // this one has played out.
    uint32_t format() const { return format_; }
    bool playsOnChannel(const MediaMessage& m) const {
        return !open_ || m.length() == 0 || channelFormat(m) == format_;
    }

    // The decoder the sound goes through and the listener it reports to
    // (the stream's; both outlive this output's use of them). Without
    // one the output makes its own at the first sound. An attached
    // decoder is shared with the stream's pictures: the output never
    // configures it (the stream does, decoderConfigured), it changes the
    // sound's format through the decoder's format-change command and
    // restarts and ends the sound's track alone.
    void attachDecoder(StreamDecoder* decoder, StreamDecoderReports* reports);
    // The stream configured the attached decoder's sound track for sound
    // of this FLV header byte (kNoSoundTrack: none).
    static constexpr int32_t kNoSoundTrack = -1;
    void decoderConfigured(int32_t header);
    int32_t configuredHeader() const { return configured_ ? configuredHeader_ : kNoSoundTrack; }
    // The decoder's threads stop and what it holds goes; the next sound
    // sets it up again (a close).
    void releaseDecoder();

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
    // Each tick: reads the decoded sound up to the lead, hands the mixer
    // its blocks, drops played ones.
    void service();
    // No more messages follow those queued.
    void endOfInput();
    bool inputEnded() const { return ended_; }
    // A channel is open: sound of its format was queued since the last
    // close (the mixer's channel itself comes with the first PCM).
    bool open() const { return open_; }
    // Whether scripts may read the sound (SoundMixer.computeSpectrum): its
    // mixer channel is sealed otherwise.
    void setReadable(bool readable);
    // The script's jitter-buffer choice (NetStream.useJitterBuffer): the
    // mixer's channel plays what it is handed either way.
    bool useJitterBuffer() const { return useJitterBuffer_; }
    void setUseJitterBuffer(bool on) { useJitterBuffer_ = on; }
    bool drained() const;
    // The audio clock: the time of the frame playing now (ms; -1 before
    // any was played), as the last pull of the mixer's played frames
    // left it (pullAudio).
    int64_t clockMs() const;
    // The mixer's played frames since the last pull move the played-sample
    // counter (StreamSampleClock), each pull stamped with the time of its
    // first frame; the clock's time after it, -1 before any was played.
    int64_t pullAudio() const;
    const StreamSampleClock& sampleClock() const { return sampleClock_; }
    // The newest timestamp queued (ms; -1 none).
    int64_t lastQueuedMs() const { return lastQueued_; }
    // Stops the channel and forgets every message (a seek, close).
    void closeSoundChannel();
    // Stops the channel and hands back the messages from fromMs on, oldest
    // first (a pause: they play again on resume).
    std::vector<std::unique_ptr<MediaMessage>> reclaim(int64_t fromMs);
    void setTransform(const CoreSoundTransform& t);
    // The transform of the clip the sound plays through (a legacy clip's
    // attachAudio: its Sound object's volume and pan), applied after the
    // stream's own; none: the sound plays as the player's default sound.
    void setTargetTransform(const std::optional<CoreSoundTransform>& t);
    // The stream's transform, then the sound target's: what the channel
    // plays with.
    CoreSoundTransform channelTransform() const;
    // The bytes of the messages kept (fed to the decoder and not yet
    // heard).
    size_t bufferedBytes() const { return bufferedBytes_; }
    // A stream catching up (bufferTimeMax): ms more of the sound not yet
    // handed to the mixer goes unheard, taken from the starts of the next
    // decoded blocks; the clock moves past what was skipped.
    void skipAhead(int64_t ms);

    // The stream's AAC configuration goes to the decoder again, stamped
    // timeMs (head's time when negative), before the sound at head: after
    // a seek, pause or format change only frames follow. Nothing goes when
    // head is itself a configuration, when none is kept, or without head
    // and a time.
    void resendAacConfig(const MediaMessage* head, int64_t timeMs);

    // The mixer's request for blocks.
    bool feed(MixerChannel* channel, int64_t leadFrames44);

private:
    bool readable_ = true;
    bool useJitterBuffer_ = false;
    // A block of decoded sound on the channel.
    struct Block {
        std::vector<uint8_t> pcm;
        int64_t timeMs = 0;   // when its first heard frame plays
        int64_t start44 = 0;  // position in the channel's played frames
        int64_t frames44 = 0;  // heard
        int64_t skip44 = 0;    // skipped by a catch-up before them (after the block's time)
        bool handed = false;
    };
    // A message fed to the decoder, kept until the clock passed it.
    struct Fed {
        std::unique_ptr<MediaMessage> message;
        int64_t endMs = 0;
    };
    // The decoder for a sound session of a message's format: configured
    // the first time, told of a change of format after.
    bool openSession(const MediaMessage& first);
    void ensureDecoder();
    void enqueue(DecoderCommand* command);
    // The mixer's channel for the decoded sound's layout.
    bool openMixerChannel();
    void closeMixerChannel();
    // Reads decoded sound into blocks up to the lead (waiting for the
    // decoder on a virtual clock); one read, whether it got anything.
    void pullDecoded();
    bool readOnce();
    // The layout the decoder told, when it told one.
    bool takeFormat();
    void addBlock(const uint8_t* pcm, int32_t bytes, int64_t timestampMs);
    int64_t playedFrames44() const;
    // The time a block stamps the frame at a position of the channel's
    // played frames (44.1 kHz).
    int64_t stampedMs(int64_t played44) const;
    // The played-sample clock, started at the first pull of a channel, and
    // how far (44.1 kHz frames) it has pulled.
    mutable StreamSampleClock sampleClock_;
    mutable bool clockStarted_ = false;
    mutable int64_t pulled44_ = 0;
    // The 44.1 kHz frames of an AAC message: none for a configuration (it
    // is kept), one frame's worth at the configured rate for a raw frame;
    // false when a raw frame comes before any configuration.
    bool aacBlockFrames(const MediaMessage& m, int64_t* frames44);

    CorePlayer* player_;
    StreamDecoder* decoder_ = nullptr;
    StreamDecoderReports* reports_ = nullptr;
    std::unique_ptr<StreamDecoderReports> ownReports_;
    // The decoder is set up, for sound of this FLV header byte (or
    // kNoSoundTrack), and it is the stream's (attached).
    bool configured_ = false;
    int32_t configuredHeader_ = kNoSoundTrack;
    bool shared_ = false;
    bool open_ = false;
    uint32_t format_ = 0;
    MixerChannel* channel_ = nullptr;
    // The channel's format word: 16-bit little-endian PCM (or 8-bit) at
    // the decoded sound's rate and channels (0 before the decoder told, or
    // for a rate the channel does not play).
    uint32_t pcmWord_ = 0;
    CoreSound descriptor_{};
    std::deque<Block> blocks_;
    std::deque<Fed> fed_;
    size_t bufferedBytes_ = 0;
    int64_t queued44_ = 0;
    int64_t lastQueued_ = -1;
    // Where the next sound is expected (ms; -1 none): the end of the last
    // message, or the start a playback set before any.
    int64_t nextMs_ = -1;
    bool ended_ = false;
    // The decoder gave its last sound after the end of the input.
    bool exhausted_ = false;
    // Catch-up still owed (44.1 kHz frames).
    int64_t owedSkip44_ = 0;
    CoreSoundTransform transform_{};
    bool hasTransform_ = false;
    std::optional<CoreSoundTransform> targetTransform_;
    void applyTransform();
    // The stream's AAC configuration, sent first to every session opened
    // for it: after a seek or pause only frames follow.
    std::unique_ptr<MediaMessage> aacConfig_;
    uint32_t aacRate_ = 0;
    int32_t aacFrameLength_ = 0;
    // Samples at the configured rate queued in this session.
    int64_t aacSamples_ = 0;
};

}  // namespace tuvo
