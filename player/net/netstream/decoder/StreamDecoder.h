// The decoder interface a playing NetStream drives: the stream hands it its
// sound and video commands in decode order (enqueue), and two consumers
// pull on their own clocks: the stream's sound channel reads PCM
// (readAudio), the renderer asks for the picture of the current playback
// time (getFrame, given back with releaseFrame).
//
// The software pipeline decodes on an "Audio decode thread" and a "Video
// decode thread" ahead of both consumers, so that neither the player's
// frame loop nor the sound callback decodes; NullStreamDecoder accepts
// nothing and stands in when the platform plays the media itself.
//
// Codec ids are the FLV header's: video 2 Sorenson, 3 Screen Video, 4 VP6,
// 5 VP6 with alpha, 6 Screen Video 2, 7 H.264; audio the FLV sound format
// shifted left by 4 (0 PCM, 16 ADPCM, 32 MP3, 48 PCM little-endian, 64/80/96
// Nellymoser, 112/128 G.711, 160 AAC, 176 Speex, 224 MP3 8 kHz). 2048 means
// no such track. Times are milliseconds.
//
// Threads: configure, enqueue, getFrame, releaseFrame, restartAt, stop and
// statistics come from the player's thread, readAudio from the sound
// output's; the reference count is atomic.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tuvo {

class CorePlayer;
class DecoderCommand;
class StreamTextureTarget;
class StreamVideoOutput;
class StreamVideoDecoder;
class VideoFramePlanes;
class VideoTextureProvider;
class YuvFrameImage;
class SoftwareVideoDisplay;
class VideoFrameSurface;

constexpr int32_t kNoTrackCodec = 2048;

// The stream's receiver of what the decoder reports, called from the
// decode threads (an implementation only stores and signals).
class DecoderListener {
public:
    virtual ~DecoderListener() = default;
    // The picture's size (a zero side keeps the side known before).
    virtual void reportSize(int32_t width, int32_t height) {
        (void)width;
        (void)height;
    }
    // A stage or the sound's format changed: the stream looks again at the
    // size and the sound format (the output format's values).
    virtual void reportRestart(const uint8_t audioFormat[8], int32_t value) {
        (void)audioFormat;
        (void)value;
    }
    // A video stage failed on a message (kind 9) with a code.
    virtual void reportError(int32_t code) { (void)code; }
    // The sound of the stream has played out at the channel: the format
    // the channel reads from timestampMs on (rate, channels, bytes per
    // sample as the output format gives them).
    virtual void reportAudioFormat(int64_t timestampMs, int32_t sampleRate, int32_t channels,
                                   int32_t bytesPerSample) {
        (void)timestampMs;
        (void)sampleRate;
        (void)channels;
        (void)bytesPerSample;
    }
    // Everything queued for a kind (8 sound, 9 video) was decoded after
    // the end of the stream.
    virtual void reportDry(int32_t kind) { (void)kind; }
    // The decoded-frame queue was emptied (a stage dropped its pictures).
    virtual void reportState(int32_t state) { (void)state; }
};

// What the stream says of its tracks; configure copies it.
struct StreamTrackInfo {
    int32_t videoCodec = kNoTrackCodec;
    int32_t audioCodec = kNoTrackCodec;
    // The FLV sound header byte of the first sound (its rate, size and
    // channel bits; the format nibble repeats audioCodec).
    uint8_t audioHeader = 0;
    // Coded picture size when the container gave one (0: unknown).
    int32_t width = 0, height = 0;
    // How many ms of commands each queue may hold (0: no limit).
    int32_t queueLimitMs = 0;
    DecoderListener* sink = nullptr;
    // Where the video stages draw (pooled images, surfaces, the platform
    // H.264 decoder); null: the stages make their own.
    StreamVideoOutput* videoOutput = nullptr;
    // The video display whose surfaces the stages' 32-bit pictures are
    // made in (the stage host's for the stream; null: one of their own).
    std::shared_ptr<SoftwareVideoDisplay> videoDisplay;
    // Where the stages write pictures in texture mode (the stream's, null:
    // never).
    std::shared_ptr<StreamTextureTarget> textureTarget;
    // 1 platform decoding (refused here); 2 decoding in this pipeline.
    int32_t mode = 2;
    // Bit 0: refuse a video stage whose description holds "Broadcom".
    int32_t flags = 0;
    // The deblocking setting of the Video that shows the stream: its level
    // (Video.deblocking) in bits 1 to 3, as its definition's flags hold it.
    int32_t decoderOption = 0;
    // Do not ask for the platform's H.264 decoder (useHardwareDecoder off).
    bool skipPlatformAvc = false;
};

// What the decoder gives back: the PCM it will produce and the pictures.
struct StreamOutputFormat {
    int32_t sampleRate = 44100;
    uint8_t channels = 2;
    uint8_t bytesPerSample = 2;
    int32_t videoWidth = 0, videoHeight = 0;
    // Bit 0: the renderer takes pictures straight from the video stage
    // instead of the decoded-frame queue.
    int32_t frameFlags = 0;
    int32_t bytesPerSecond() const { return sampleRate * channels * bytesPerSample; }
};

// One decoded picture on its way from a stage to the display. A record
// holds a frame when image, surface or texture is set; copying a record
// moves the references it holds (give it back once, through releaseFrame).
struct VideoFrameRecord {
    int32_t time = 0;
    YuvFrameImage* image = nullptr;        // planar pictures (Sorenson, VP6, H.264)
    // 32-bit pictures (Screen Video): a surface of the output's video
    // display, written and finished.
    VideoFrameSurface* surface = nullptr;
    // A planar picture written into a frame of a Stage3D video texture
    // (texture mode), of textureWidth x textureHeight; the provider is
    // kept while the record holds its frame.
    VideoFramePlanes* texture = nullptr;
    std::shared_ptr<VideoTextureProvider> textureProvider;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t colourMatrix = 0;
    bool fullRange = false;
    int32_t width = 0, height = 0;
    // The stage that made it (holds a reference until the record is given
    // back) and what it draws into.
    StreamVideoDecoder* stage = nullptr;
    bool holdsFrame() const { return image != nullptr || surface != nullptr || texture != nullptr; }
};

// The codecs a decoder takes, cut to the lists' capacities.
struct StreamCapabilities {
    std::vector<int32_t> audio, video;
    size_t audioCapacity = 16, videoCapacity = 16;
    // Bit 0: platform decoding; bit 2: configure proves the decoder.
    uint32_t flags = 0;
};

struct StreamDecoderStatistics {
    uint32_t audioQueueBytes = 0, videoQueueBytes = 0;
    uint32_t droppedFrames = 0;
    uint32_t decodedFrames = 0;
};

// A read of PCM: up to wantedBytes into destination; producedBytes and the
// timestamp of the first byte come back.
struct AudioReadRequest {
    uint8_t* destination = nullptr;
    int32_t wantedBytes = 0;
    int32_t producedBytes = 0;
    int64_t timestampMs = -1;
    // A gap's silence is read only once the sound that ends it is there
    // (else it goes on until sound comes).
    bool silenceNeedsEnd = false;
};

class StreamDecoder {
public:
    // The largest int: getFrame with no clock yet.
    static constexpr int32_t kNoClock = INT_MAX;

    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // The software pipeline, with the player as its owner (reference
    // count 1: release it).
    static StreamDecoder* create(CorePlayer* owner);

    void addRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the decoder.
    void release();

    virtual bool capabilities(StreamCapabilities& out) = 0;
    // Sets the decoder up for a track (stopping what ran); the output
    // format comes back filled. False: the track cannot be decoded.
    virtual bool configure(const StreamTrackInfo& track, StreamOutputFormat& output) = 0;
    // Takes the caller's reference on success; false when the queue is
    // full (the caller keeps the command and tries later).
    virtual bool enqueue(DecoderCommand* command) = 0;
    virtual void statistics(StreamDecoderStatistics& out) = 0;
    // No more commands follow: what is queued is decoded to the end.
    virtual void endOfStream() = 0;
    // The same for one track (kind 8 sound, 9 video), the other going on:
    // the sound of a stream ends before it changes its format, its pictures
    // do not. A restart of the track takes the end back.
    virtual void endOfTrack(int32_t kind) {
        (void)kind;
        endOfStream();
    }
    virtual void setQueueLimit(int32_t ms) = 0;
    // A track that gained video after configure; false for AAC sound.
    virtual bool setVideoTrack(const StreamTrackInfo& track) = 0;
    virtual bool setDecoderOption(int32_t option) = 0;
    // A seek: decoding starts again at ms (the queued format changes kept).
    virtual void restartAt(int32_t ms) = 0;
    // One track starts again (kind 8 sound, 9 video at ms), what the other
    // queued and decoded left as it is: the sound is taken back at a pause
    // while the pictures keep their reference frames.
    virtual void restartTrack(int32_t kind, int32_t ms) {
        (void)kind;
        restartAt(ms);
    }
    // Bit 0 of flags clear: the threads stop and the sound stage goes.
    virtual bool stop(uint32_t flags) = 0;
    // The picture due at nowMs (kNoClock: any); Next hands out the next
    // one whatever its time.
    enum class FrameTake : uint8_t { Due, Next };
    virtual bool getFrame(int32_t nowMs, VideoFrameRecord& frame, FrameTake take) = 0;
    virtual void releaseFrame(VideoFrameRecord& frame) = 0;
    // The time of the decoded picture waiting for getFrame (-1: none), so
    // that a stream can feed a codec with reordered pictures until it has
    // one that is not yet due.
    virtual int32_t nextFrameTime() { return -1; }
    virtual bool readAudio(AudioReadRequest& request) = 0;
    virtual bool describeVideoDecoder(std::string& out) = 0;
    // Waits, at most limitMs, until the decoder has done all it can with
    // what it was given (a player on a virtual clock waits before it reads,
    // so that what it gets never depends on how fast threads ran); false
    // when the limit passed first. A decoder without threads is always done.
    virtual bool waitForDecoders(uint32_t limitMs) {
        (void)limitMs;
        return true;
    }

protected:
    StreamDecoder() = default;
    virtual ~StreamDecoder() = default;

private:
    std::atomic<int32_t> refCount_{1};
};

// The decoder of a stream the platform plays: configure fails, every other
// operation does nothing or answers nothing.
class NullStreamDecoder final : public StreamDecoder {
public:
    NullStreamDecoder() = default;
    bool capabilities(StreamCapabilities& out) override {
        out.audio.clear();
        out.video.clear();
        out.flags = 0;
        return true;
    }
    bool configure(const StreamTrackInfo&, StreamOutputFormat&) override { return false; }
    bool enqueue(DecoderCommand* command) override;
    void statistics(StreamDecoderStatistics& out) override { out = {}; }
    void endOfStream() override {}
    void setQueueLimit(int32_t) override {}
    bool setVideoTrack(const StreamTrackInfo&) override { return false; }
    bool setDecoderOption(int32_t) override { return true; }
    void restartAt(int32_t) override {}
    bool stop(uint32_t) override { return true; }
    bool getFrame(int32_t, VideoFrameRecord&, FrameTake) override { return false; }
    void releaseFrame(VideoFrameRecord&) override {}
    bool readAudio(AudioReadRequest& request) override {
        request.producedBytes = 0;
        return false;
    }
    bool describeVideoDecoder(std::string&) override { return false; }
};

}  // namespace tuvo
