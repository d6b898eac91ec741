// The platform's movie player on Linux: FFmpeg's MP4 demultiplexer
// (libavformat, reading through the caller's data source, never opening a
// file or URL of its own: external data references stay off) and its
// decoders for H.264 pictures and AAC or MP3 sound, with libswresample
// making the sound 44.1 kHz 16-bit stereo. Edit lists are followed as
// FFmpeg follows them: what an edit leaves out before the presentation is
// decoded, not shown nor heard.
//
// Everything runs on the calling thread, one decoder thread each: the same
// calls give the same pictures and sound in every run.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/linux/player/media/Yuv420Frame.h"
#include "player/media/PlatformMoviePlayer.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;

namespace tuvo {

class LinuxMoviePlayer final : public PlatformMoviePlayer {
public:
    // Packets read ahead of what decodes, per kind, before the reader
    // stops looking for the other kind (a file that never interleaves).
    static constexpr size_t kMaxQueuedPackets = 4096;

    LinuxMoviePlayer();
    ~LinuxMoviePlayer() override;

    bool open(MediaDataSource* source, std::string* error) override;
    bool hasVideo() const override { return video_ != nullptr; }
    bool hasSound() const override { return sound_ != nullptr; }
    int32_t videoWidth() const override { return width_; }
    int32_t videoHeight() const override { return height_; }
    int64_t durationMs() const override { return durationMs_; }
    bool advanceVideo(int64_t ms) override;
    const PlatformMoviePicture* picture() const override { return shownValid_ ? &picture_ : nullptr; }
    bool videoEnded() const override { return videoEnded_ && !pendingValid_; }
    int32_t readSound(int16_t* out, int32_t maxFrames, int64_t* startMs) override;
    bool seek(int64_t ms) override;
    int64_t videoBytesRead() const override { return videoBytesRead_; }
    int64_t soundBytesRead() const override { return soundBytesRead_; }

private:
    static int readBytes(void* opaque, uint8_t* buffer, int size);
    static int64_t seekBytes(void* opaque, int64_t offset, int whence);
    bool openDecoder(int32_t stream, AVCodecContext** out);
    // Reads packets until one of the stream is queued; false at the end.
    bool demuxFor(int32_t stream);
    // The next frame of a decoder (its packets fed from the queue, the
    // decoder drained at the end); false when none is left.
    bool nextFrame(AVCodecContext* decoder, int32_t stream, std::deque<AVPacket*>& queue, bool& drained,
                   AVFrame* out);
    int64_t frameMs(const AVFrame* f, int32_t stream) const;
    bool decodeSound();
    void clearQueues();

    MediaDataSource* source_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* sound_ = nullptr;
    int32_t videoStream_ = -1, soundStream_ = -1;
    std::deque<AVPacket*> videoPackets_, soundPackets_;
    int64_t videoBytesRead_ = 0, soundBytesRead_ = 0;
    AVPacket* packet_ = nullptr;
    bool demuxEnded_ = false;
    int32_t width_ = 0, height_ = 0;
    int64_t durationMs_ = 0;

    // The picture shown and the one decoded after it (not yet due).
    AVFrame* shown_ = nullptr;
    AVFrame* pending_ = nullptr;
    bool shownValid_ = false, pendingValid_ = false;
    int64_t pendingMs_ = 0;
    bool videoDrained_ = false, videoEnded_ = false;
    Yuv420Frame yuv_;
    PlatformMoviePicture picture_;

    AVFrame* soundFrame_ = nullptr;
    SwrContext* resampler_ = nullptr;
    bool soundDrained_ = false, soundEnded_ = false, resamplerFlushed_ = false;
    // Converted frames not yet read (interleaved), and the time of the
    // first (-1 until a frame gave it).
    std::vector<int16_t> pcm_;
    size_t pcmRead_ = 0;
    int64_t pcmStartMs_ = -1;
    int64_t pcmFramesRead_ = 0;
    // Sound before this time is dropped (a seek's target).
    int64_t soundFrom_ = 0;
};

}  // namespace tuvo
