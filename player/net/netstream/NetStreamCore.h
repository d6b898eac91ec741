// The engine of one NetStream on a local (null) connection: what plays
// (a file or HTTP URL through the progressive file stream, or the bytes a
// script appends in data generation mode), the media buffer between the
// source and the decoders, the stream clock, and the commands play, pause,
// resume, seek and close with their "NetStream.*" status events.
//
// The clock: while sound plays, the frames the mixer has played (the audio
// clock drives the picture); without sound, the player's millisecond clock
// since the buffer became full. The playhead only moves on while playing,
// and never back except through a seek. Times are milliseconds.
//
// Main thread. The file stream's worker meets the engine only through the
// media buffer's lock and the host calls it documents. On a virtual clock
// the update waits for the worker to rest before it looks, so the same file
// gives the same messages at the same ticks in every run.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "player/media/MediaMessage.h"
#include "player/media/ProgressiveStreamHost.h"
#include "player/net/netstream/AppendBytesFeeder.h"
#include "player/net/netstream/NativeStreamPlayer.h"
#include "player/net/netstream/NetStreamDataFeeder.h"
#include "player/net/netstream/NetStreamDownload.h"
#include "player/net/netstream/StreamAudioOutput.h"
#include "player/net/netstream/StreamDecoderReports.h"
#include "player/net/netstream/StreamMediaBuffer.h"
#include "player/net/netstream/StreamPlayQueue.h"
#include "player/net/netstream/ReplayBackBuffer.h"
#include "player/net/netstream/StreamRateMeter.h"
#include "player/net/netstream/StreamTimeBase.h"
#include "player/net/netstream/decoder/StreamDecoder.h"
#include "player/net/netstream/decoder/StreamVideoOutput.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;
class ProgressiveFileStream;
class StreamSoundPlayer;
class StreamAudioDecoder;

// What the engine asks of the script side.
class NetStreamCoreClient {
public:
    virtual ~NetStreamCoreClient() = default;
    // A "netStatus" event (description, details: empty for none; the
    // info's "seekPoint" in seconds, none when negative); false when a
    // listener closed the stream.
    virtual bool postStatus(const char* code, const char* level, const std::string& description,
                              const std::string& details, double seekPoint) = 0;
    // The stream played to its end ("onPlayStatus" of the client).
    virtual void streamComplete() {}
    // A seek point of appended bytes (seconds, the tag's byte position).
    virtual void streamSeekPoint(double seconds, double position) {
        (void)seconds;
        (void)position;
    }
    // A data message whose time has come (AMF0 or AMF3 by its type).
    virtual void streamData(const MediaMessage& message) = 0;
    // A picture of the decoding pipeline whose time has come (its
    // getFrame's record): the displays show it and keep it until the next,
    // the record shown before going back to its decoder. The record is
    // taken (it comes back empty). The size shown, 0 x 0 when no display
    // showed it.
    virtual std::pair<int32_t, int32_t> streamPresentFrame(StreamDecoder* decoder, VideoFrameRecord& record) {
        if (decoder)
            decoder->releaseFrame(record);
        return {0, 0};
    }
    // The decoder or its video output goes: the record the displays show
    // goes back to it (they keep a copy of its picture).
    virtual void streamDetachFrames() {}
    // The deblocking setting of the Video that shows the stream (its level
    // in bits 1 to 3, the decoder's option); read when the decoder is set
    // up and passed on when it changes.
    virtual int32_t streamDeblocking() { return 0; }
    // The buffer time changed (the script set another, or the buffer ran
    // empty and rose to the rebuffer minimum): a server hears of it.
    virtual void streamBufferTimeChanged() {}
    // Once per player tick, after the update step, while a server's
    // stream plays or is paused.
    virtual void streamTicked() {}
    // A frame was shown in this tick: first the displays tell a new render
    // state, then the stream's "render" event; false when a listener
    // closed the stream.
    virtual void streamRenderState() {}
    virtual bool streamRendered() { return true; }
    // The stream's pictures go to a platform plane (a StageVideo shows
    // them) rather than into the display list.
    virtual bool streamAcceleratedOutput() { return false; }
    // The decoders need a key frame the buffer does not hold: the server
    // is asked to play again from ms (a script stream's own "seek", as the
    // script's seek sends it).
    virtual void streamSeekAtServer(int64_t ms) { (void)ms; }
};

// What NetStream.info reports: bytes, bytes a second, and seconds.
struct NetStreamStatistics {
    double currentBytesPerSecond = 0, byteCount = 0, maxBytesPerSecond = 0;
    double audioBytesPerSecond = 0, audioByteCount = 0;
    double videoBytesPerSecond = 0, videoByteCount = 0;
    double dataBytesPerSecond = 0, dataByteCount = 0;
    double playbackBytesPerSecond = 0, droppedFrames = 0;
    double audioBufferByteLength = 0, videoBufferByteLength = 0, dataBufferByteLength = 0;
    double audioBufferLength = 0, videoBufferLength = 0, dataBufferLength = 0;
    // The round trip (ms) and losses of the RTMFP flows that carry a
    // stream (the connection's); 0 on any other.
    double srtt = 0, audioLossRate = 0, videoLossRate = 0;

    // The info object's properties ("currentBytesPerSecond" ...
    // "videoLossRate"), in the order they are set, and their values.
    static constexpr int kFieldCount = 20;
    static const char* const kFieldNames[kFieldCount];
    std::array<double, kFieldCount> values() const;
};

class NetStreamCore final : public ProgressiveStreamHost,
                            private NetStreamDownload::Receiver,
                            private NativeStreamHost,
                            private NetStreamDataFeeder::DecoderInput {
public:
    // The buffer is kept at most this far ahead of the playhead (ms) beyond
    // the buffer time, so that the sound has its lead; but only while it
    // holds fewer bytes than kSecondBufferBytes: a large stream holds
    // little more than its buffer time of data.
    static constexpr uint32_t kSecondBufferLimitMs = 2000;
    static constexpr double kSecondBufferBytes = 256 * 1024;
    // Sound is handed to the mixer this far ahead of the playhead.
    static constexpr int64_t kAudioLeadMs = 1000;
    // Decoders that hold their pictures are fed at most this far ahead.
    static constexpr int64_t kVideoLeadMs = 1000;
    // The longest wait for the file stream's worker on a virtual clock.
    static constexpr uint32_t kWorkerSettleMs = 5000;
    // A file stream takes at most this many seeks from one frame to the
    // next; more fail.
    static constexpr uint32_t kSeeksPerFrame = 10;

    enum class Source { None, File, DataGeneration, Server, Native };

    NetStreamCore(CorePlayer* player, NetStreamCoreClient* client, int32_t swfVersion);
    ~NetStreamCore() override;
    NetStreamCore(const NetStreamCore&) = delete;
    NetStreamCore& operator=(const NetStreamCore&) = delete;

    // ---- commands ----
    // What the previous play loaded goes (its file stream or download, the
    // native player, what it buffered): the stream is idle. Every play
    // begins with it.
    void releasePreviousLoads() { close(); }
    // Plays the media a resolved URL names (file: or http(s):).
    void playUrl(const std::string& url);
    // Plays the bytes of a media file a script handed over (its
    // IDataInput's): all of them are there at once and they play as a
    // local file does, with the same events.
    void playBytes(const uint8_t* bytes, size_t count);
    // Reads only what a file carries before its media (its metadata: the
    // data messages before the first sound or picture after time 0) and
    // hands each to the client; nothing is decoded or played and the clock
    // stands. The load ends with the client's onPlayStatus of
    // "NetStream.Play.Complete", at that first media or at the file's end,
    // and the stream is idle again (the rest is not read). A file that
    // cannot be read reports "NetStream.Play.StreamNotFound" or
    // "NetStream.Play.FileStructureInvalid" and the load ends.
    void loadMetadata(const std::string& url);
    bool loadingMetadata() const { return metadataLoad_; }
    // The native video road: the platform's player plays the file of the
    // URL and shows it on the StageVideo it was made for; the engine
    // forwards the commands and reports what the player tells.
    void playNative(std::unique_ptr<NativeStreamPlayer> player, const std::string& url);
    // The platform's player of the native road (null: none plays).
    NativeStreamPlayer* nativePlayer() const { return native_.get(); }
    // Data generation mode: media comes only through appendBytes.
    void playDataGeneration();
    void appendBytes(const uint8_t* bytes, size_t count);
    // A stream a media server sends: its sound, pictures and data come
    // through receiveServerMessage in the order they arrive. With a buffer
    // time of 0 they are not buffered: they go to the play queue, the
    // pictures are decoded as they come and shown at the sound's time (at
    // once when there is no sound), the sound plays through the stream's
    // sound player (a live stream's jitter cushion and catch-up) and the
    // data is handed on at the next update.
    void playServer();
    void receiveServerMessage(std::unique_ptr<MediaMessage> message);
    // A message of a stream that does not buffer: the play queue becomes
    // active and takes it.
    void pushToPlayQueue(std::unique_ptr<MediaMessage> message);
    // The sound of such a stream while clips play it (a legacy clip's
    // attachAudio): sound the stream's sound player cannot play goes; the
    // rest goes to the play queue, played with the first clip's transform.
    void deliverToSoundTargets(std::unique_ptr<MediaMessage> message);
    bool playQueueActive() const { return playQueue_.active(); }
    // The stream plays a server's stream without a buffer (buffer time 0).
    bool zeroBuffer() const { return zeroBuffer_; }
    // What plays the sound of a stream that does not buffer (null: none;
    // the sound targets have no player of their own here).
    StreamSoundPlayer* soundPlayerFor() const { return soundPlayer_.get(); }
    // The server said the stream ended (or ran dry): what is buffered
    // plays out.
    void serverStreamEnded();
    // A status the server sent of the stream's play: its
    // "NetStream.Play.Start" starts it (again), a "NetStream.Play.Stop"
    // after a start ends it as serverStreamEnded does (a server need not
    // send the end of the stream besides). Other codes change nothing.
    void serverPlayStatus(const char* code);
    bool playStarted() const { return playStarted_; }
    bool stopAfterStart() const { return stopAfterStart_; }
    // The server's "NetStream.Play.Reset": it sends the stream anew (a
    // seek, a play list's next item). What the stream holds and plays of
    // before goes, and its clock starts afresh from what comes next.
    void onStreamReset();
    // The stream was flushed for a play the server starts again (a seek
    // sent to it): what arrives until it does ("NetStream.Play.Reset" or
    // "NetStream.Play.Start") was on its way before and goes, in the play
    // queue as in the media buffer.
    void holdUntilServerStart();
    bool holdsAfterFlush() const { return holdAfterFlush_; }
    // The transport cut the stream at timeMs (what follows comes anew):
    // a buffering stream that reads no file drops what it holds from
    // there on, with an H.264 end of sequence in its place when appendEnd
    // (StreamMediaBuffer::truncateFrom). Main thread, as the messages.
    void truncateBuffer(uint32_t timeMs, bool appendEnd);
    // "resetBegin", "resetSeek" or "endSequence"; false for another text.
    bool appendBytesAction(const std::string& action);
    // mode: 1 pause, 0 resume, -1 toggle. Nothing before a play.
    void pause(int mode);
    // What a resume does besides: unless decoders run and the clock does,
    // the data feeder is woken, and the native player plays on unless the
    // stream is paused or held.
    void resumeStep();
    // The player's hold (its own pause): a held stream stands where it is,
    // its unheard sound back in the buffer, and its update does nothing (no
    // picture, no status event) until it is woken; the script's pause and
    // its notices are not touched. The clock runs again from where it stood.
    // A held file stream lets its decoders go (their threads and what
    // they decoded ahead), and its wake rebuilds them from the key frame
    // before where it stood (seekToCurrentTime): it plays on from the
    // picture it showed.
    void hold();
    void wake();
    bool held() const { return held_; }
    // Whether the stream's decoders run (their threads were made for what
    // it plays and not let go since).
    bool decoding() const { return decoderConfigured_ || audio_.open(); }
    // The decoders were rebuilt and need a key frame: a file stream reads
    // again from the key frame at or before its time, quietly (no status
    // event of it), so that they decode from there and the picture of
    // that time shows again; sound and data go on from that time. A
    // server's stream that began playing has the server play again from
    // its time (as the script's seek does). Nothing for a stream of any
    // other source (its decoders wait for the next key frame).
    void seekToCurrentTime();
    // The display the pictures go to changed kind (a Video moved to a
    // StageVideo or back, into or out of a Stage3D video texture): the
    // decoders are built again for it at the next update and take the
    // pictures up at the next key frame (the displays keep the last
    // picture until then); what they had decoded ahead goes, the sound not
    // yet heard plays on from the buffer. Nothing happens without
    // decoders of a picture. A server's stream with no key frame buffered
    // asks the server for one (seekToCurrentTime).
    void restartAtKeyFrame();
    // Texture mode: where the decoders write the pictures of the Stage3D
    // video texture the stream feeds (its displays set it as they change;
    // the decode threads read it).
    const std::shared_ptr<StreamTextureTarget>& textureTarget() const { return textureTarget_; }
    // The player's graphics context went: the stream lets go of the
    // texture it fed (the frames of a lost context's texture), and its
    // pictures go into images until its displays name a texture again, at
    // the next picture shown (the script's new context's texture, or the
    // same one once its context is made again). The decoders hold nothing
    // of the GPU and decode on.
    void releaseVideoResources();
    // To a time rounded to the ms. "NetStream.SeekStart.Notify" (SWF 12
    // and later) for every seek taken; a file stream's seek to a negative
    // time, or beyond the frame's allowance, fails ("NetStream.Seek.Failed")
    // and appended bytes and the native player ignore a negative one.
    void seek(double ms);
    // Also the file stream's call when writing its bytes failed.
    void close() override;
    // Once per player tick.
    void update();
    // A display reads the size before the tick decoded a picture: the
    // update step runs now (status handlers may run), unless this stream
    // is inside its own update already.
    void refreshVideoSize();

    // ---- the time of a publishing stream ----
    // From the server's start of the publishing the stream's time is the
    // player time since then, as of the last delivery of its camera or
    // microphone (markClock); it stands when they deliver nothing, and
    // the end of the publishing (or a close) returns to the playhead.
    // Picture: a picture of the camera was sent, which the frame-rate
    // meter (currentFPS) counts.
    void startPublishClock();
    void stopPublishClock();
    enum class ClockMark : uint8_t { Delivery, Picture };
    void markClock(ClockMark mark);

    // ---- state ----
    Source source() const { return source_; }
    int32_t swfVersion() const { return swfVersion_; }
    // What the stream reports to (its script object's side: status, data,
    // the displays).
    NetStreamCoreClient* client() const { return client_; }
    bool paused() const { return paused_; }
    double timeMs();
    double bufferLengthMs();
    // What is buffered beyond the stream's time (ms): after a seek inside
    // the buffer, what it holds before the new time does not count.
    double bufferedAheadMs();
    uint32_t bufferTime() const { return buffer_.bufferTime(); }
    // A buffering stream whose buffer was full once since it was last
    // flushed: it plays, or paused, from what it holds.
    bool bufferStarted() const { return buffer_.bufferTime() > 0 && buffer_.started(); }
    // Nothing happens when ms is the buffer time already.
    void setBufferTime(uint32_t ms);
    // The buffer time goes to the media buffer; a server's stream that
    // plays stops buffering at 0 (what the media buffer holds, and the
    // sound the mixer has not played yet, move to the play queue) and
    // buffers again at any other time (what the play queue holds moves to
    // the media buffer, which fills to the time before it plays on).
    void applyBufferTime(uint32_t ms);
    // The sound player is there exactly while the stream does not buffer
    // (and the player is not closing).
    void syncSoundPlayer();
    // The player closes: the sound player (whose output is a channel of
    // the player's mixer) goes, and none is made again.
    void releaseSoundPlayer();
    // What a buffer that ran empty fills to before it plays again, at the
    // least (ms): 5 s the first time, 10 s every later time (a source that
    // could not keep up gets further ahead each time). Counts the asks.
    static constexpr uint32_t kFirstRebufferMs = 5000, kLaterRebufferMs = 10000;
    uint32_t raiseMinimumBufferTime();
    uint32_t rebufferCount() const { return rebufferCount_; }
    // The most a stream fed faster than it plays keeps buffered (ms; 0: no
    // limit): beyond it a stream without sound plays faster until it is
    // back within. Kept only while the buffer has a time and the data can
    // run ahead of the clock (appended bytes, a stream not yet started);
    // a file plays at its own pace.
    uint32_t bufferTimeMax() const { return bufferTimeMax_; }
    void setBufferTimeMax(uint32_t ms);
    // How many player ms pass for each ms the clock gains (16, 32 or 64,
    // the further beyond the limit the sooner); 0 while it does not.
    uint32_t catchUpInterval() const;

    // ---- seeking and stepping inside the buffer ----
    // A server stream keeps what it played (the last backBufferTime ms) and
    // seeks and steps inside what it holds without asking the server, when
    // the script asks for it (inBufferSeek), the server's connection allows
    // it and the stream buffers.
    void setInBufferSeek(bool on) { inBufferSeek_ = on; }
    void setServerAllowsStepping(bool allows) { serverSteps_ = allows; }
    bool inBufferSeekEligible() const;
    uint32_t backBufferTime() const { return backBufferTime_; }
    void setBackBufferTime(uint32_t ms) { backBufferTime_ = ms; }
    // The ms kept behind the playhead (0 unless in effect).
    double backBufferLengthMs() const;
    // A seek inside the buffer: true when it was done (nothing goes to the
    // server); "NetStream.Seek.Notify" and, at its frame, Seek.Complete.
    bool seekInBuffer(double ms);
    // Shows the picture `frames` pictures on (back when negative) from the
    // one shown, from what is buffered: "NetStream.Step.Notify", and
    // "NetStream.Step.Complete" once it shows. A paused stream stays paused
    // and shows it; a playing one plays on from there. Nothing happens when
    // the buffer does not hold that picture. Answers the picture's time
    // (ms), or -1.
    int64_t step(int32_t frames);
    double bytesLoaded() const;
    double bytesTotal() const;
    // Who decodes the pictures: 0 nobody (yet), 1 the player's own
    // decoders, 2 the platform's (its hardware decoder on a device: the
    // codecs the player has no decoder of its own for, such as H.264).
    uint32_t hardwareState() const;
    uint32_t audioCodec() const { return audioCodec_; }
    uint32_t videoCodec() const { return videoCodec_; }
    uint32_t decodedFrames() const { return native_ ? native_->decodedFrames() : decodedFrames_; }
    // Pictures decoded and never shown: another fell due in the same tick.
    uint32_t droppedFrames() const { return native_ ? native_->droppedFrames() : droppedFrames_; }
    // Frames shown a second over the last 16 (0 until 16 were shown).
    double currentFps() const { return currentFps_; }
    // The size an "onMetaData" announces (its "width" and "height" as
    // integers; nullopt for one it lacks), taken before its handler runs:
    // only while no size is known, and a negative side leaves both
    // unknown. A first picture of the announced size is no change of it.
    void sniffMetaData(std::optional<int32_t> width, std::optional<int32_t> height);
    int32_t videoWidth() const { return videoWidth_; }
    int32_t videoHeight() const { return videoHeight_; }
    // ---- meters (NetStreamMeters.cpp) ----
    // The stream's eight rate meters, in this order: the bytes of what
    // arrived per kind (video, sound, the rest) and in all, 100 units per
    // picture message, what was handed to the decoders (by timestamp), the
    // encoded sound (nothing adds to it: its readers see an empty meter),
    // and what was handed to the decoders by the player clock (only while
    // the video statistics are on).
    enum Meter : int32_t {
        kVideoBytesMeter, kAudioBytesMeter, kDataBytesMeter, kAllBytesMeter, kVideoCountMeter,
        kFedMediaMeter, kEncodedAudioMeter, kFedByClockMeter, kMeterCount
    };
    // What the video count meter adds per picture message.
    static constexpr uint64_t kVideoCountUnits = 100;
    // A message of `type` that arrived (8 sound, 9 pictures, any other
    // data): to its kind's meter and to the all-bytes meter.
    void countMessageBytes(uint64_t length, uint8_t type);
    // An event of the connection (31 and 32 open and close a pause) on
    // the all-bytes meter.
    void markConnectionEvent(uint16_t kind);
    // Rates (bytes a second) and totals by message kind: 0 all, 8 sound,
    // 9 pictures, 18 data, 51 the video count units; 0 for another kind.
    double totalAverageRate();
    double currentRate(uint32_t kind);
    double byteCount(uint32_t kind);
    // What the decoders take a second: the fed media's and the encoded
    // sound's played rates.
    double playbackRate();
    // What waits in the media buffer of a kind (bytes, or seconds from its
    // oldest to its newest), without what the decoders already hold.
    double bufferBytes(StreamKind kind);
    double bufferSeconds(StreamKind kind);
    // The losses the transport reports of sound (8) and pictures (9); any
    // other type is ignored, and reads 0.
    void setLossRate(uint32_t type, double value);
    double lossRate(uint32_t type) const;
    const StreamRateMeter& meter(Meter m) const { return meters_[m]; }
    // The meters of what arrived and was played, and what is buffered.
    NetStreamStatistics statistics();
    // The URI of the connection the stream belongs to (none for "null"):
    // the video statistics name it when no URL played.
    void setConnectionUri(const std::string& uri);
    // The line of video statistics a close writes to the "extvideo.txt"
    // log while file logging has its video category (bit 1) on: the
    // rates of what was fed (per message timestamp and per player clock),
    // the frame rate shown, the codec and the size, with the processor
    // time and memory read beside what was fed; empty when no frame rate
    // was counted.
    std::string formatVideoStatistics() const;
    // A URL as the statistics line names it: without the user and
    // password before its host, and without its query (and what follows),
    // where tokens travel.
    static std::string loggableUrl(const std::string& url);
    static bool videoStatisticsEnabled();
    // The bytes of every kind that wait in the media buffer, and those the
    // file stream read ahead and holds for it.
    double bufferedBytes() const { return buffer_.bytes() + (playQueue_.active() ? playQueue_.bytes() : 0); }
    double readAheadBytes() const;
    // The bytes of the sound handed on to its mixer channel and kept until
    // played past.
    double soundBufferBytes() const { return double(audio_.bufferedBytes()); }
    // The bytes kept for a decoder set up again: the stored AVC
    // configuration and key frame.
    double storedHeaderBytes() const {
        return (storedAvcConfig_ ? double(storedAvcConfig_->length()) : 0) +
               (storedKeyFrame_ ? double(storedKeyFrame_->length()) : 0);
    }
    void setSoundTransform(const CoreSoundTransform& t);

    // ---- sound targets (NetStreamSoundTargets.cpp) ----
    // The clips the stream's sound plays through (a legacy clip's
    // attachAudio of the stream): the first one's Sound object (its volume
    // and pan, the clip's own sound transform) applies to the sound after
    // the stream's transform, followed as the script changes it; with none,
    // or once the first clip's timeline is gone, the sound plays as the
    // player's default sound. The nodes are referenced, not kept alive:
    // whoever attaches one keeps it until it detaches it. Main thread.
    void attachSoundTarget(DisplayNode* node);
    void detachSoundTarget(DisplayNode* node);
    bool soundTargetOf(const DisplayNode* node) const;
    const std::vector<DisplayNode*>& soundTargets() const { return soundTargets_; }
    // Points the sound at the first target's transform (each update).
    void routeSoundTarget();

    // ---- settings a script reads back ----
    // How much a paused stream may buffer (ms); back to 600 s at every
    // close (each play starts with one).
    static constexpr uint32_t kDefaultMaxPauseBufferTimeMs = 600000;
    uint32_t maxPauseBufferTime() const { return maxPauseBufferTime_; }
    void setMaxPauseBufferTime(uint32_t ms) { maxPauseBufferTime_ = ms; }
    // Whether the pictures may be decoded by the platform's decoder: set
    // until the stream first plays, fixed from then on (the platform's
    // H.264 decoder is the only one this player has, so it chooses
    // nothing here).
    bool useHardwareDecoder() const { return useHardwareDecoder_; }
    bool hardwareDecoderSettable() const { return hardwareDecoderSettable_; }
    void setUseHardwareDecoder(bool on) { useHardwareDecoder_ = on; }
    // NetStream.checkPolicyFile, kept for the script.
    bool checkPolicyFile() const { return checkPolicyFile_; }
    void setCheckPolicyFile(bool on) { checkPolicyFile_ = on; }
    // The jitter-buffer choice of the stream's sound player (kept for the
    // one made later).
    bool useJitterBuffer() const { return audio_.useJitterBuffer(); }
    void setUseJitterBuffer(bool on);
    // Whether each kind is to travel reliably over peer-to-peer flows
    // (audioReliable, videoReliable, dataReliable), and whether the
    // script chose it on this stream. Sound starts as "automatic" (2:
    // reliable unless the flows decide otherwise), which reads as true.
    enum ReliableKind { kReliableAudio = 0, kReliableVideo = 1, kReliableData = 2 };
    static constexpr uint8_t kReliableAutomatic = 2;
    bool reliable(ReliableKind kind) const { return reliable_[kind] != 0; }
    uint8_t reliability(ReliableKind kind) const { return reliable_[kind]; }
    bool reliableSet(ReliableKind kind) const { return reliableSet_[kind]; }
    void setReliable(ReliableKind kind, bool on) {
        reliable_[kind] = on ? 1 : 0;
        reliableSet_[kind] = true;
    }
    // A publisher's choice reaching a subscriber's stream: taken unless
    // the subscriber's script chose for itself.
    void takeReliability(ReliableKind kind, uint8_t value) {
        if (!reliableSet_[kind])
            reliable_[kind] = value;
    }

    // ---- sample access ----
    // What a media server's "|RtmpSampleAccess" granted: whether scripts
    // may read the stream's sound (SoundMixer.computeSpectrum) and its
    // pictures (BitmapData.draw of a Video showing it). A server stream
    // grants nothing until the server says so; every other stream's
    // samples are as readable as its source (a close forgets the grants).
    void setSampleAccess(bool audio, bool video);
    bool audioSampleAccess() const { return audioSampleAccess_; }
    bool videoSampleAccess() const { return videoSampleAccess_; }
    bool soundReadable() const { return source_ != Source::Server || audioSampleAccess_; }
    bool picturesReadable() const { return source_ != Source::Server || videoSampleAccess_; }

    // ---- ProgressiveStreamHost ----
    bool dispatchStatus(const char* code, const char* level, const std::string& details) override;
    bool amf3DataMessages() override { return false; }
    uint32_t bufferTimeMs() override { return buffer_.bufferTime(); }
    uint32_t secondBufferLimitMs() override;
    void lockMediaBuffer() override { buffer_.lock().lock(); }
    void unlockMediaBuffer() override { buffer_.lock().unlock(); }
    int32_t bufferedMessages() override { return buffer_.count(); }
    uint32_t bufferedSpanMs() override { return std::max<uint32_t>(buffer_.span(), 1); }
    int64_t bufferLengthMs(LengthFrom from) override;
    bool buffering() override { return buffer_.buffering(); }
    void queueMedia(std::unique_ptr<MediaMessage> message) override;
    void queueData(std::unique_ptr<MediaMessage> message) override;
    void markEnd() override;
    void resume() override;
    void restartFileSource() override;
    bool playsNatively() override { return false; }
    void playNatively(const std::string&) override {}

    // ---- decoder set-up and format changes (NetStreamSetUp.cpp,
    // NetStreamFormatChange.cpp) ----
    // The sound header a decoder is set up with from what the buffer
    // holds: that of the first sound (past empty messages with one after
    // them), or kNoTrackCodec (2048) when there is none, it cannot be
    // played, or it begins kLateSoundMs or more after the first picture
    // (it is set up when it comes); kPlaceholderSound when the only sound
    // is empty and no picture comes before it. Sound at the head that
    // begins less than kLateSoundMs after the first picture is to follow
    // an audio gap from the picture's time (*gapAtMs; -1 none).
    static constexpr int64_t kLateSoundMs = 300;
    static constexpr int32_t kPlaceholderSound = 47;
    static int32_t chooseAudioFormat(StreamMediaBuffer& buffer, int64_t* gapAtMs);
    // The same over the heads a reader gives (a kind's message at index).
    using HeadReader = std::function<const MediaMessage*(StreamKind, size_t)>;
    static int32_t chooseAudioFormat(const HeadReader& head, int64_t* gapAtMs);
    // How far ahead of the playhead a decoder that paces itself may decode
    // (ms): 0 for a buffer time of 0, else the buffer time less 350 within
    // 100 to 2000. (This engine's pipeline is fed at most its leads,
    // kAudioLeadMs and kVideoLeadMs, and needs no limit of its own.)
    static uint32_t decodeAheadLimit(uint32_t bufferTimeMs);
    // Whether a decoder of these capabilities decodes the stream: the
    // video codec listed, and the sound format listed, or only the generic
    // entry (0, linear PCM) with video beside it: the sound then goes
    // through a separate sound decoder (*separateAudio set) that hands the
    // decoder PCM. Formats as the format record has them: codec ids, the
    // sound header masked with 0xf0, kNoTrackCodec for none.
    static bool codecsSupported(const StreamCapabilities& c, int32_t videoCodec, int32_t audioFormat,
                                bool* separateAudio);
    // A format change at the head of one kind (kKindAudio: audioHead,
    // kKindVideo: videoHead; the other head is the other kind's next
    // message, or null): 0 when it needs no change or was handled (a new
    // codec is the decoder's video format change, a new AVC configuration
    // is stored and goes on to the video stage), 1 when the message must
    // wait (the old sound plays out first; a change the decoder cannot
    // follow rebuilds it at the next update). Feeder side, under the media
    // buffer's lock.
    enum { kFormatHandled = 0, kFormatWait = 1 };
    int32_t handleFormatChange(const MediaMessage* audioHead, const MediaMessage* videoHead,
                               StreamKind kind) override;
    // Sound through the separate sound decoder (separateAudio): the sound
    // command is queued in it, and what it decodes comes out as linear PCM
    // sound commands (at most kSeparatePcmBytes of PCM each) at the end of
    // pending. Gaps and format changes go to pending as they are. True
    // when the decoder took the command (its reference with it); false
    // when it cannot (the caller keeps the command).
    static constexpr int32_t kSeparatePcmBytes = 4092;
    static bool feedSeparateAudio(StreamAudioDecoder& decoder, DecoderCommand* command,
                                  DecoderCommandList& pending);
    bool feedSeparateAudio(DecoderCommand* command, DecoderCommandList& pending);
    bool separateAudio() const { return separateAudio_; }

    // The sound header the stream plays (kNoTrackCodec none) and the codec
    // of its pictures (the first picture's, then the last change's).
    int32_t audioHeaderByte() const { return audioHeaderByte_; }
    int32_t videoCodecId() const { return videoCodecId_; }
    // The FLV sound header byte of linear PCM in a decoded format (-1 when
    // no header byte can tell it).
    static int32_t pcmHeaderByte(const StreamOutputFormat& f);

private:
    // A file stream's play begins: the stream plays what its new file
    // stream reads.
    void startFileStream();
    // The per-tick step of a metadata load.
    void serviceMetadataLoad();
    void endMetadataLoad();

    // ---- the native player's reports ----
    bool nativeStatus(const char* code, const char* level, const std::string& description) override;
    bool nativeEnded() override;
    void setNativeVideoSize(int32_t width, int32_t height) override;
    // The native road's update; false when the stream was closed.
    void updateNative();
    void runUpdate();
    // onMetaData of what the native player found: duration (s), width and
    // height.
    void deliverNativeMetaData();
    // The meters and "render" of what the native player read and showed in
    // its update; false when a listener closed the stream.
    bool reportNative();

    // ---- the download of an http(s) URL ----
    void downloadData(const uint8_t* bytes, int64_t length, int64_t total) override;
    void downloadGone(NetStreamDownload* download) override;

    // The player's millisecond clock: every time stamp of the meters and
    // the buffer events comes from it.
    uint32_t playerMilliseconds() const;
    int64_t currentTimeMs();
    // The clock of a stream that does not buffer: the sound the decoder
    // plays (AAC), else the sound player's time while it plays, else the
    // newest sound handed to it; without sound, the newest picture shown.
    int64_t zeroBufferClockMs();
    // Whether such a stream's sound plays: the decoder's sound track, or
    // sound handed to the sound player since it last stopped. Until it
    // does the pictures keep the clock.
    bool zeroBufferSoundPlays() const;
    // What a stream plays from next: the play queue's heads while it is
    // active, else the media buffer's (under their locks).
    const MediaMessage* queuedHead(StreamKind kind, size_t index = 0) const;
    bool queueEmpty() const;
    // Whether the stream waits for its buffer to fill (never while it does
    // not buffer).
    bool waitsForBuffer() const { return playQueue_.active() ? false : buffer_.buffering(); }
    // Sound of a stream that does not buffer which its sound player takes
    // (the formats its decoders play, and the empty message that tells the
    // sound stopped); playLegacySound hands it over.
    bool takesLegacySound(const MediaMessage& m) const override;
    void playLegacySound(std::unique_ptr<MediaMessage> m) override;
    // The buffer time went to 0 or from it while a server's stream plays.
    void stopBuffering();
    void startBuffering();
    void startClock(int64_t atMs);
    // The buffer is ready: the clock starts where the data feeder's start
    // rule puts it (with silence before a sound that begins later).
    void startPlayback();
    // Stops the clock at the playhead and takes back the sound not yet
    // heard (a pause or a hold).
    void standStill();
    // The clock of a stream without sound gains what the catch-up owes it.
    void catchUp();
    // The sound changes its format (codec, rate, size or channels): what
    // the old channel holds plays out first, and until it has, the feeder
    // feeds neither the new sound nor the pictures after the change
    // (handleFormatChange says so at its head).
    void holdBackFormatChange(int64_t nowMs);
    // What the feeder's passes feed (NetStreamDecoderInput.cpp): the sound
    // to the sound output, the pictures to the decoder's video track. A
    // message the stream cannot decode at all is refused, and the update
    // ends the playback after the pass (feedFailed_).
    bool offer(DecoderCommand* command, bool wait, DecoderCommandList& pending) override;
    void restartDecoder(int64_t atMs, DecoderCommandList& pending) override;
    bool hasSound() const override;
    void endOfInput(StreamKind kind) override;
    bool feedFailed_ = false;
    // The stream's time of the pass being fed (ms).
    int64_t feedNowMs_ = 0;
    // Where the silence before the first sound of a pass begins: the
    // stream's time, or the time of a gap command fed before it (a late
    // sound's, from the decoder's set-up).
    int64_t soundStartMs_ = 0;
    // The limits of a pass at nowMs (sound and pictures due by then).
    NetStreamDataFeeder::FeedLimits feedLimits(int64_t nowMs, bool picturesOnly);
    // A pass; false when the playback ended in it.
    bool feedPass(const NetStreamDataFeeder::FeedLimits& limits, NetStreamDataFeeder::PassReport* report);
    // The last pass found the sound stopped coming while pictures go on.
    bool soundStopped_ = false;
    void stopClock();
    // Nothing is left to play: the buffer fills again, to at least the
    // rebuffer minimum.
    void bufferRanEmpty();
    void resetPlayback(int64_t playheadMs);
    // Hands the decoders what is due at nowMs; pictures only: a paused
    // stream showing the picture of a step.
    void deliverDue(int64_t nowMs, bool picturesOnly = false);
    // The time up to which a paused stream shows the pictures of its
    // pending step or seek.
    int64_t pausedPictureTime();
    // How far into the video queue a paused seek looks for its first
    // picture (past configurations and info frames).
    static constexpr size_t kLandingLookAhead = 16;
    // Whether the player (or the platform) has a decoder for a video
    // message's codec; other messages count as decodable here.
    bool decodable(const MediaMessage& m);
    bool videoDecodable(uint8_t codec);
    // Playback ends with "NetStream.Play.Failed" and "NetStream.Play.Stop".
    void failDecoding();
    // The stream's decoder: made when it first feeds, set up for both
    // tracks from the first sound and picture the buffer holds
    // (prepareMediaFormat: videoCodecId_, audioHeaderByte_), set up again
    // after a close (chooseAudioFormat says with which sound). A stream
    // that holds neither sound nor pictures sets up none.
    void setUpDecoder();
    bool prepareMediaFormat();
    StreamTrackInfo trackInfo(int32_t videoCodec, int32_t audioHeader);
    void configureDecoder(int32_t videoCodec, int32_t audioHeader);
    // The decoding of a playback stops (a close, the background): the
    // feeder, the decoder's threads (the next playback sets the decoder up
    // again), the displays let go of the decoder's pictures, the sound
    // channel (releaseMediaSound) and the separate sound decoder.
    void tearDownDecoder();
    void releaseMediaSound();
    // The stored AVC configuration goes to the decoder before the next
    // video message (unless that is a configuration): a decoder set up
    // again decodes the pictures that follow; and, unless that message is
    // a key frame, the stored key frame at the playhead. Into the feeder's pending commands, or into
    // `into` (a feeder pass's own list: the pass holds the feeder's lock).
    void resendVideoHeaders(DecoderCommandList* into = nullptr);
    // The sound format the decoder is given (the format record's: the
    // header masked with 0xf0, 0 when the separate sound decoder decodes
    // it, kNoTrackCodec none).
    int32_t audioFormatOf() const;
    // Sound for the sound output, through the separate sound decoder when
    // there is one.
    void queueSound(std::unique_ptr<MediaMessage> message);
    // The stream's AAC configuration goes before the next sound (timeMs:
    // its time; negative: the time of the sound waiting).
    void resendAacConfig(int64_t timeMs);
    // The volume the stream's sound plays with (its sound transform's,
    // else its sound target's, else 100) is given to the sound's channel
    // again.
    void applyVolume();
    // The AVC configuration the pictures are decoded with (a copy of the
    // sequence header fed last), and whether a header is that one (true
    // when none is stored).
    void storeAvcConfig(const MediaMessage& m);
    bool isStoredAvcConfig(const MediaMessage& m) const;
    // A key frame fed becomes the stored one (a copy; none while the back
    // buffer keeps the pictures).
    void storeKeyFrame(const MediaMessage& m);
    // A picture of frame type 1 (not a header, not an end of sequence).
    static bool isPictureKeyFrame(const MediaMessage& m);
    // The pictures (NetStreamPictures.cpp): a video message goes to the
    // decoder's video thread, a new codec first as its format change (or,
    // when the decoder has no video track yet, as its late video track);
    // what is due at nowMs goes to the displays (the count of records
    // taken, the newest one's time and the size shown come back); the
    // stream moved (what the video track decoded goes, the displays keep
    // their picture); no more video follows.
    void feedPicture(std::unique_ptr<MediaMessage> message);
    bool changeVideoCodec(int32_t codec, int32_t timestampMs);
    struct DuePictures {
        int32_t count = 0;
        int64_t timeMs = -1;
        int32_t width = 0, height = 0;
    };
    DuePictures presentDuePictures(int64_t nowMs);
    // The pictures due at nowMs go to the displays: the frame meters count
    // them (shownThisTick: those of this tick so far, of which only the
    // last is seen), a step or seek whose target they reach completes, a
    // new size is a dimension change. Whether a picture was shown.
    bool renderFrame(int64_t nowMs, uint32_t& shownThisTick);
    void dimensionChanged(int32_t width, int32_t height);
    void restartPictures();
    void endPictures();
    // An in-buffer seek or step to a time: the back buffer replayed into
    // the media buffer before its pending messages; false, with nothing
    // changed, when the time lies outside both.
    bool replayFromBackBuffer(int64_t targetMs);
    void noteCodecs(const MediaMessage& m);
    // The media buffer's events of this tick (full, empty, flush, and the
    // seek and step notices); false when a listener closed the stream.
    bool dispatchEvents();
    // Hands the data messages due at dueMs to the client, at most
    // kDataDeliveriesPerTick in one tick (the rest wait for the next);
    // false when a handler closed the stream.
    static constexpr int32_t kDataDeliveriesPerTick = 17;
    bool serviceDataMessages(uint32_t dueMs, int64_t nowMs);
    // Seeks and steps return to idle: no target, no step, no completion
    // owed.
    void resetSeekState();
    // The engine's own status events (level "status"); false when a
    // listener closed or replayed the stream.
    bool sendStatus(const char* code, const std::string& description);
    // What a tick that fed the decoders reports: the picture's new size,
    // "render", the completion of a seek. False when a listener ended the
    // stream.
    bool reportShown();
    // Posts a status event for the next update.
    void post(const char* code, const std::string& description, double seekPoint = -1);
    // What was handed to the decoders (type 8 or 9): by its timestamp,
    // and by the player's clock while the video statistics are on.
    void countPlayed(uint64_t bytes, uint32_t timestampMs, uint8_t type);
    // Every meter and the frame-rate sums back to empty (a close).
    void resetMeters();
    // The frame-rate meter, once per update: whether a frame was shown.
    void countFrame(bool shown);
    // Whether this update's "not shown" counts: the picture should have
    // moved on and did not.
    bool pictureExpected();

    CorePlayer* player_;
    NetStreamCoreClient* client_;
    int32_t swfVersion_;
    Source source_ = Source::None;
    std::unique_ptr<ProgressiveFileStream> file_;
    // File streams closed while they reported (destroyed after).
    std::vector<std::unique_ptr<ProgressiveFileStream>> retired_;
    bool inFileService_ = false;
    // A metadata load runs: the file stream hands over only its data, and
    // what it hands over belongs to the load of generation loadGeneration_
    // (a listener may close the stream or start another load meanwhile).
    bool metadataLoad_ = false;
    uint64_t loadGeneration_ = 0;
    // The platform's player on the native road (and those closed while
    // one reported, destroyed after).
    std::unique_ptr<NativeStreamPlayer> native_;
    std::vector<std::unique_ptr<NativeStreamPlayer>> retiredNative_;
    bool inNativeUpdate_ = false;
    bool nativeMetaDataPending_ = false;
    // What the native player had shown and read at its last update.
    uint32_t nativeShown_ = 0;
    double nativeVideoBytes_ = 0, nativeSoundBytes_ = 0;
    // The script's sound transform, for a player made after it was set.
    CoreSoundTransform soundTransform_{};
    bool hasSoundTransform_ = false;
    std::vector<DisplayNode*> soundTargets_;
    NetStreamDownload* download_ = nullptr;
    AppendBytesFeeder feeder_;
    StreamMediaBuffer buffer_;
    // What the decoder reports from its threads (it outlives the decoder,
    // which the sound output and the displays release last), and the
    // decoder: the one pipeline the stream's sound and pictures are
    // decoded in, whether it is set up for this playback, and the tracks
    // it was set up from.
    StreamDecoderReports decoderReports_;
    StreamDecoder* decoder_ = nullptr;
    bool decoderConfigured_ = false;
    // How the decoder decodes: 1 the platform's decoder, 2 the software
    // pipeline, 4 a software pipeline that proves itself when configured
    // (it falls back to 2 when it refuses). The platform's decoder here
    // takes no stream: always software.
    uint32_t decodeMode_ = 2;
    int32_t videoCodecId_ = kNoTrackCodec;
    int32_t audioHeaderByte_ = kNoTrackCodec;
    // The sound goes through audioDecoder_, the decoder gets its PCM.
    bool separateAudio_ = false;
    std::unique_ptr<StreamAudioDecoder> audioDecoder_;
    // A change the decoder cannot follow: the next update sets it up
    // again.
    bool formatChanged_ = false;
    // The AVC configuration of the pictures (a copy of the last one fed):
    // a decoder built again mid-stream gets it before its first key frame.
    std::unique_ptr<MediaMessage> storedAvcConfig_;
    // A copy of the last key frame fed (only while the back buffer does
    // not keep the pictures): a decoder set up again at a restart whose
    // next picture is no key frame is given it first: the pictures after it
    // decode from it, and it shows the picture of where the stream stood.
    std::unique_ptr<MediaMessage> storedKeyFrame_;
    std::shared_ptr<StreamTextureTarget> textureTarget_ = std::make_shared<StreamTextureTarget>();
    // The stage host's software video display, in whose surfaces the
    // stream's 32-bit pictures are made (made with the first track).
    std::shared_ptr<SoftwareVideoDisplay> videoDisplay_;
    StreamAudioOutput audio_;
    // The codec the decoder's video track decodes (kNoTrackCodec: none),
    // the deblocking it was given, and whether it was told the end.
    int32_t pictureCodec_ = kNoTrackCodec;
    int32_t pictureOption_ = 0;
    bool picturesEnded_ = false;
    // The time of the picture taken last (0 after a restart, as the
    // pipeline's frame queue has it) and the pictures the pipeline
    // dropped so far.
    int64_t lastPictureMs_ = 0;
    // A picture was shown since the pipeline's video track (re)started.
    bool picturesSinceRestart_ = false;
    uint32_t pictureDropped_ = 0;
    // The messages of a server's stream that does not buffer, on their
    // way to the decoders.
    StreamPlayQueue playQueue_{[this] { return playerMilliseconds(); }};
    bool zeroBuffer_ = false;
    // What plays such a stream's sound, the timestamp of the newest sound
    // handed to it (ms, -1 none), and of the newest picture shown.
    std::unique_ptr<StreamSoundPlayer> soundPlayer_;
    bool soundPlayerReleased_ = false;
    int64_t audioClockMs_ = -1;
    int64_t lastShownVideoMs_ = -1;
    // Moves what is due from the buffer (or the play queue) to the
    // decoders (its thread runs from the first update that feeds to the
    // next close; it goes before the queues it reads).
    NetStreamDataFeeder dataFeeder_{buffer_, *this, &playQueue_};
    bool paused_ = false;
    bool held_ = false;
    // The hold let the decoders go: the wake rebuilds them, with a seek of
    // the engine's own (rebuilding_ until its picture shows).
    bool rebuildOnWake_ = false;
    // After restartAtKeyFrame found no key frame buffered: pictures are
    // dropped as they are fed until one comes.
    bool picturesAwaitKeyFrame_ = false;
    // The displays tell their render states at the next update, whether or
    // not a picture comes (set by restartAtKeyFrame).
    bool displaysToAnnounce_ = false;
    bool rebuilding_ = false;
    // The file's end, reached before, is reached again: its report too is
    // the rebuild's.
    bool rebuildFlush_ = false;
    // Where the rebuild plays on from (ms, -1 none): the sound and data
    // the file hands over before it were heard and handed on already.
    int64_t rebuildFromMs_ = -1;
    // A file's seek (ms, -1 none): the file reads again from the key frame
    // at or before it, and the sound before it is dropped as it comes (an
    // AAC configuration kept), so that the sound starts where the clock
    // does; the first sound at or after it opens the gate.
    int64_t audioSeekGateMs_ = -1;
    // Whether the gate drops a message the file hands over.
    bool seekGateDrops(MediaMessage& m);
    // A report of that seek, which the script does not hear (true: it
    // was one).
    bool rebuildReport(const char* code);
    // A message the file hands over again: from before the rebuild's
    // time (its sound and data are dropped, an AAC configuration kept).
    bool rebuildReadsAgain(const MediaMessage& m) const;
    static bool isAacConfiguration(const MediaMessage& m);
    // Of the sound and data read again from before fromMs only an AAC
    // configuration is kept (true), moved to fromMs: it goes with the
    // sound from there.
    static bool keepsOnlyConfiguration(MediaMessage& m, int64_t fromMs);
    // A key frame's picture (not an H.264 configuration, not an info
    // frame).
    static bool isKeyPicture(const MediaMessage& m);
    // The buffer's pictures before its first key frame go (the key frame
    // then shows when the buffered sound begins); false when it holds none.
    bool skipToKeyFrame();
    // The rebuild is over: the clock ran again (ClockRan: the end of the
    // file may still be reported again), or the stream moved (Moved).
    enum class RebuildEnd : uint8_t { ClockRan, Moved };
    void endRebuild(RebuildEnd end = RebuildEnd::Moved);
    bool audioSampleAccess_ = false, videoSampleAccess_ = false;
    // holdUntilServerStart's hold; and a reset's clock, which starts at the
    // first sound or picture that comes after it.
    bool holdAfterFlush_ = false;
    bool restartFromHeads_ = false;
    // Since the play began: the server's Play.Start came, and a Play.Stop
    // after it.
    bool playStarted_ = false, stopAfterStart_ = false;
    uint32_t maxPauseBufferTime_ = kDefaultMaxPauseBufferTimeMs;
    // Times the buffer ran empty while playing, over the stream's life.
    uint32_t rebufferCount_ = 0;
    bool useHardwareDecoder_ = true, hardwareDecoderSettable_ = true;
    bool checkPolicyFile_ = false;
    uint8_t reliable_[3] = {kReliableAutomatic, 1, 1};
    bool reliableSet_[3] = {false, false, false};
    // Counts closes: a dispatch that returns to another generation was
    // closed (or replayed) by a listener.
    uint64_t generation_ = 0;
    bool clockRunning_ = false;
    uint32_t clockStart_ = 0;  // player ms
    int64_t clockBase_ = 0;
    uint32_t bufferTimeMax_ = 0;
    bool inBufferSeek_ = false;
    bool serverSteps_ = false;
    uint32_t backBufferTime_ = 3000;
    // What was handed to the decoders, kept for in-buffer seeks and steps.
    ReplayBackBuffer backBuffer_;
    // A step waits for its picture (stepTarget_ holds its time); the base
    // of the next step: the last step's picture (-1 none).
    bool stepIsStep_ = false;
    int64_t stepBase_ = -1;
    bool stepCompleted_ = false;
    uint32_t lastCatchUp_ = 0;  // player ms
    int64_t playhead_ = 0;
    int64_t newestFed_ = -1;
    // Whether any sound came.
    bool audioSeen_ = false;
    uint32_t audioCodec_ = 0, videoCodec_ = 0;
    // Per video codec: 0 not asked yet, 1 a decoder exists, 2 none.
    uint8_t videoDecodable_[16] = {};
    uint32_t decodedFrames_ = 0;
    uint32_t droppedFrames_ = 0;
    uint32_t seeksThisFrame_ = 0;
    int32_t dataDeliveredThisTick_ = 0;
    // The publishing's time base (on the player's clock, which the
    // connection's times count from) and its time at the last mark.
    bool publishClock_ = false;
    StreamTimeBase streamTimeBase_{[this] { return playerMilliseconds(); }};
    int64_t publishedMs_ = 0;
    // A publisher's "onPlayStatus" of "NetStream.Play.Complete" that came
    // due is held until the sound and pictures before it played out
    // (completePending_); once it was handed on, later ones are not held
    // until the playback is reset.
    std::unique_ptr<MediaMessage> completePending_;
    bool completeDelivered_ = false;
    // The seek whose first frame at or after its target is still to come
    // (target in ms, -1 when none), and the target of the seek whose
    // "NetStream.Seek.Complete" is due.
    int64_t stepTarget_ = -1;
    int64_t completedTarget_ = -1;
    bool frameShown_ = false;
    // The size of the pictures shown (or, before the first, the one the
    // metadata announced), and whether it changed in this tick.
    int32_t videoWidth_ = 0, videoHeight_ = 0;
    bool dimensionChanged_ = false;
    // The player ms of the last 16 frames shown, by count mod 16.
    uint32_t ring_[16] = {};
    uint32_t ringCount_ = 0;
    uint32_t ringMin_ = 0, ringMax_ = 0;
    double currentFps_ = 0;
    double appended_ = 0;
    // The rate meters, kept under meterLock_ (the transport's and the
    // file stream's threads add what arrived). While the video statistics
    // are on: the shown frame rate's sum over the updates that measured one.
    mutable std::recursive_mutex meterLock_;
    StreamRateMeter meters_[kMeterCount];
    double audioLossRate_ = 0, videoLossRate_ = 0;
    double fpsSum_ = 0;
    uint32_t fpsSamples_ = 0;
    // What the statistics line names: the URL played, else the
    // connection's URI.
    std::string url_, connectionUri_;
    struct Posted {
        const char* code;
        std::string description;
        double seekPoint = -1;
    };
    std::vector<Posted> posted_;
    // Seek points found by one append, reported once it returned.
    std::vector<std::pair<double, double>> seekPoints_;
};

}  // namespace tuvo
