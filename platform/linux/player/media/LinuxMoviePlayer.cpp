/*
 * Plays a movie on demand: the caller asks for the picture due at a time or for a number of sound
 * frames, and decoding goes about as far as that needs. open builds the demultiplexer over the
 * caller's source, the decoders and the resampler. Pictures and sound share that one
 * demultiplexer, so reading for one kind queues packets of the other on the way. nextFrame turns
 * queued packets into frames for advanceVideo and decodeSound, and readSound hands out the
 * converted samples. seek drops everything queued or half decoded and restarts the timing.
 */
#include "platform/linux/player/media/LinuxMoviePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include "platform/linux/player/media/FfmpegLibrary.h"

#include "player/media/MediaDataSource.h"

namespace tuvo {

namespace {

// The resampler's output rate, and also the rate behind the time sums in decodeSound and
// readSound, so these have to change together.
constexpr int32_t kRate = 44100;
constexpr int32_t kIoBufferBytes = 32768;
// Pictures beyond this are refused (as the player's decoders refuse them).
constexpr int32_t kMaxSide = 8192;

std::unique_ptr<PlatformMoviePlayer> makeLinuxMoviePlayer() {
    // Without the FFmpeg functions no player is made, since even the destructor calls through
    // them.
    if (!ffmpegFunctions())
        return nullptr;
    return std::make_unique<LinuxMoviePlayer>();
}

// The player asks the platform for its movie player (the native road).
const bool gMoviePlayerRegistered = (setPlatformMoviePlayerFactory(makeLinuxMoviePlayer), true);

}  // namespace

LinuxMoviePlayer::LinuxMoviePlayer() { (void)gMoviePlayerRegistered; }

LinuxMoviePlayer::~LinuxMoviePlayer() {
    clearQueues();
    // These free functions accept a pointer to null, so an open that stopped halfway is cleaned up
    // here too.
    ffmpeg().av_packet_free(&packet_);
    ffmpeg().av_frame_free(&shown_);
    ffmpeg().av_frame_free(&pending_);
    ffmpeg().av_frame_free(&soundFrame_);
    ffmpeg().avcodec_free_context(&video_);
    ffmpeg().avcodec_free_context(&sound_);
    ffmpeg().swr_free(&resampler_);
    // The format context still points at io_, so it is closed first; with custom I/O, closing it
    // leaves io_ to be freed below.
    ffmpeg().avformat_close_input(&format_);
    if (io_) {
        // The buffer is freed through io_ and not through the pointer open allocated, because
        // FFmpeg may have replaced it since. Freeing the context does not free its buffer.
        ffmpeg().av_freep(&io_->buffer);
        ffmpeg().avio_context_free(&io_);
    }
}

int LinuxMoviePlayer::readBytes(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<LinuxMoviePlayer*>(opaque);
    size_t read = 0;
    self->source_->lock(MediaLockPosition::Keep);
    bool ok = self->source_->read(buffer, size_t(std::max(size, 0)), &read);
    self->source_->unlock(MediaUnlockPosition::Keep);
    // FFmpeg wants an error code rather than 0 when nothing more comes, so a failed read looks the
    // same to it as the end of the file.
    if (!ok || read == 0)
        return AVERROR_EOF;
    return int(read);
}

int64_t LinuxMoviePlayer::seekBytes(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<LinuxMoviePlayer*>(opaque);
    MediaDataSource* s = self->source_;
    s->lock(MediaLockPosition::Keep);
    int64_t result = -1;
    // AVSEEK_FORCE is a flag that may be mixed into whence, so it is masked off before the cases
    // are compared. AVSEEK_SIZE asks for the length and moves nothing.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        result = s->currentSize();
        break;
    case SEEK_SET:
        result = s->seek(offset, kMediaSeekSet, &result) ? result : -1;
        break;
    case SEEK_CUR:
        result = s->seek(offset, kMediaSeekCurrent, &result) ? result : -1;
        break;
    case SEEK_END:
        result = s->seek(offset, kMediaSeekEnd, &result) ? result : -1;
        break;
    default:
        break;
    }
    s->unlock(MediaUnlockPosition::Keep);
    return result < 0 ? AVERROR(EIO) : result;
}

bool LinuxMoviePlayer::openDecoder(int32_t stream, AVCodecContext** out) {
    AVStream* st = format_->streams[stream];
    const AVCodec* codec = ffmpeg().avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return false;
    AVCodecContext* c = ffmpeg().avcodec_alloc_context3(codec);
    if (!c)
        return false;
    // One thread: the same frames come out at the same calls every run.
    c->thread_count = 1;
    // Tells the decoder the unit of the packets' timestamps. Like the thread count, it has to be
    // set before avcodec_open2.
    c->pkt_timebase = st->time_base;
    if (ffmpeg().avcodec_parameters_to_context(c, st->codecpar) < 0 || ffmpeg().avcodec_open2(c, codec, nullptr) < 0) {
        // out is written on success alone, so video_ or sound_ stays null after a failure, and
        // hasVideo and hasSound report just that.
        ffmpeg().avcodec_free_context(&c);
        return false;
    }
    *out = c;
    return true;
}

bool LinuxMoviePlayer::open(MediaDataSource* source, std::string* error) {
    source_ = source;
    // Failing leaves what was already allocated in the members, for the destructor to free.
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    if (!source || !source->seekTo(0))
        return fail("the file cannot be read");
    auto* buffer = static_cast<uint8_t*>(ffmpeg().av_malloc(kIoBufferBytes));
    if (!buffer)
        return fail("out of memory");
    io_ = ffmpeg().avio_alloc_context(buffer, kIoBufferBytes, 0, this, readBytes, nullptr, seekBytes);
    if (!io_) {
        // Until avio_alloc_context succeeds the buffer belongs to no context, so it is freed by
        // hand here.
        ffmpeg().av_free(buffer);
        return fail("out of memory");
    }
    format_ = ffmpeg().avformat_alloc_context();
    if (!format_)
        return fail("out of memory");
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only the MP4 family's demultiplexer, and nothing it names outside
    // the file is opened.
    format_->protocol_whitelist = ffmpeg().av_strdup("none");
    AVDictionary* options = nullptr;
    ffmpeg().av_dict_set(&options, "enable_drefs", "0", 0);
    const AVInputFormat* mov = ffmpeg().av_find_input_format("mov");
    int opened = mov ? ffmpeg().avformat_open_input(&format_, "", mov, &options) : -1;
    ffmpeg().av_dict_free(&options);
    if (opened < 0) {
        format_ = nullptr;  // freed by the failed open
        return fail("not a movie file");
    }
    const AVCodec* unused = nullptr;
    // Asking for the decoder as well makes FFmpeg pass over streams it has no decoder for, though
    // the pointer itself is not used.
    int v = ffmpeg().av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &unused, 0);
    int a = ffmpeg().av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &unused, 0);
    // A picture track that is of another codec, too large or refused by its decoder does not fail
    // the open: the movie can still play as sound alone.
    if (v >= 0 && format_->streams[v]->codecpar->codec_id == AV_CODEC_ID_H264) {
        AVCodecParameters* p = format_->streams[v]->codecpar;
        if (p->width > 0 && p->height > 0 && p->width <= kMaxSide && p->height <= kMaxSide && openDecoder(v, &video_)) {
            videoStream_ = v;
            width_ = p->width;
            height_ = p->height;
        }
    }
    if (a >= 0) {
        AVCodecID id = format_->streams[a]->codecpar->codec_id;
        if ((id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_MP3) && openDecoder(a, &sound_))
            soundStream_ = a;
    }
    if (!video_ && !sound_)
        return fail("no track this player decodes");
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (int32_t(i) != videoStream_ && int32_t(i) != soundStream_)
            format_->streams[i]->discard = AVDISCARD_ALL;
    // The duration is in microseconds: 2500000 gives 2500 ms. An unknown one is negative and
    // leaves durationMs_ at 0.
    if (format_->duration > 0)
        durationMs_ = ffmpeg().av_rescale(format_->duration, 1000, AV_TIME_BASE);
    packet_ = ffmpeg().av_packet_alloc();
    shown_ = ffmpeg().av_frame_alloc();
    pending_ = ffmpeg().av_frame_alloc();
    soundFrame_ = ffmpeg().av_frame_alloc();
    if (!packet_ || !shown_ || !pending_ || !soundFrame_)
        return fail("out of memory");
    if (sound_) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (ffmpeg().swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, kRate, &sound_->ch_layout,
                                sound_->sample_fmt, sound_->sample_rate, 0, nullptr) < 0 ||
            ffmpeg().swr_init(resampler_) < 0) {
            ffmpeg().avcodec_free_context(&sound_);
            // With the index back at -1, demuxFor finds no queue for this track's packets and
            // drops them as it reads.
            soundStream_ = -1;
            if (!video_)
                return fail("the sound cannot be converted");
        }
    }
    return true;
}

void LinuxMoviePlayer::clearQueues() {
    for (auto* queue : {&videoPackets_, &soundPackets_}) {
        for (AVPacket* p : *queue)
            ffmpeg().av_packet_free(&p);
        queue->clear();
    }
}

// nextFrame calls this when the wanted queue is empty, so the queue limit affects the other kind:
// once 4096 of its packets wait, further ones are counted in the bytes read and then dropped.
bool LinuxMoviePlayer::demuxFor(int32_t stream) {
    while (!demuxEnded_) {
        if (ffmpeg().av_read_frame(format_, packet_) < 0) {
            demuxEnded_ = true;
            return false;
        }
        std::deque<AVPacket*>* queue = packet_->stream_index == videoStream_   ? &videoPackets_
                                       : packet_->stream_index == soundStream_ ? &soundPackets_
                                                                               : nullptr;
        if (queue)
            (queue == &videoPackets_ ? videoBytesRead_ : soundBytesRead_) += std::max(packet_->size, 0);
        if (!queue || queue->size() >= kMaxQueuedPackets) {
            ffmpeg().av_packet_unref(packet_);
            continue;
        }
        AVPacket* kept = ffmpeg().av_packet_alloc();
        if (!kept) {
            ffmpeg().av_packet_unref(packet_);
            continue;
        }
        // Moves the data into the kept packet and leaves packet_ blank for the next read; the
        // queue now owns kept.
        ffmpeg().av_packet_move_ref(kept, packet_);
        queue->push_back(kept);
        if (kept->stream_index == stream)
            return true;
    }
    return false;
}

bool LinuxMoviePlayer::nextFrame(AVCodecContext* decoder, int32_t stream, std::deque<AVPacket*>& queue,
                                 bool& drained, AVFrame* out) {
    for (;;) {
        // Frames are taken before more input is given, as one packet may yield none or several.
        // Asking for more input (EAGAIN) also means the decoder has room for the next packet.
        int got = ffmpeg().avcodec_receive_frame(decoder, out);
        if (got == 0)
            return true;
        if (got != AVERROR(EAGAIN))
            return false;  // drained, or a decoding error ends it
        if (queue.empty() && !demuxFor(stream)) {
            if (drained)
                return false;
            // A null packet announces the end, after which the decoder gives up the frames it held
            // back for reordering. drained keeps this from being sent twice.
            ffmpeg().avcodec_send_packet(decoder, nullptr);
            drained = true;
            continue;
        }
        AVPacket* p = queue.front();
        queue.pop_front();
        // A packet the decoder refuses is skipped, as FFmpeg's own player
        // skips it.
        ffmpeg().avcodec_send_packet(decoder, p);
        ffmpeg().av_packet_free(&p);
    }
}

int64_t LinuxMoviePlayer::frameMs(const AVFrame* f, int32_t stream) const {
    int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (ts == AV_NOPTS_VALUE)
        return -1;
    // Rounds towards zero, so a frame is due no later than its true time: tick 1001 at 1/30000 s
    // is 33.37 ms and becomes 33. Both callers take a negative result as no time known.
    return ffmpeg().av_rescale_q_rnd(ts, format_->streams[stream]->time_base, AVRational{1, 1000},
                            AVRounding(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
}

// Steps through each frame due by ms and leaves the last one shown. At 25 pictures a second, a
// first call with 0 shows frame 0 and holds the one at 40; a call with 100 then passes 40 and 80
// and holds 120.
bool LinuxMoviePlayer::advanceVideo(int64_t ms) {
    if (!video_)
        return false;
    bool changed = false;
    for (;;) {
        if (!pendingValid_) {
            if (videoEnded_ || !nextFrame(video_, videoStream_, videoPackets_, videoDrained_, pending_)) {
                videoEnded_ = true;
                break;
            }
            // The size is checked again for each frame, because a stream can change it after the
            // header open looked at.
            if (pending_->width <= 0 || pending_->height <= 0 || pending_->width > kMaxSide ||
                pending_->height > kMaxSide) {
                ffmpeg().av_frame_unref(pending_);
                continue;
            }
            pendingValid_ = true;
            int64_t t = frameMs(pending_, videoStream_);
            // A frame without a time takes that of the picture shown, which makes it due at once.
            pendingMs_ = t >= 0 ? t : (shownValid_ ? picture_.timeMs : 0);
        }
        // The first picture shows before its time; the others when due.
        if (shownValid_ && pendingMs_ > ms)
            break;
        // The planes in picture_ may lie in shown_'s buffers, so that frame is kept while it is
        // shown, and the old one is released as the new one takes over.
        std::swap(shown_, pending_);
        ffmpeg().av_frame_unref(pending_);
        pendingValid_ = false;
        picture_.sequence += 1;
        if (!yuv_.take(shown_))
            continue;
        shownValid_ = true;
        changed = true;
        picture_.width = shown_->width;
        picture_.height = shown_->height;
        picture_.y = yuv_.luma;
        picture_.u = yuv_.cb;
        picture_.v = yuv_.cr;
        picture_.lumaStride = yuv_.lumaStride;
        picture_.chromaStride = yuv_.chromaStride;
        picture_.matrix = yuv_.matrix;
        picture_.fullRange = yuv_.fullRange;
        picture_.timeMs = pendingMs_;
    }
    if (changed) {
        width_ = picture_.width;
        height_ = picture_.height;
    }
    return changed;
}

bool LinuxMoviePlayer::decodeSound() {
    if (soundEnded_)
        return false;
    for (;;) {
        int64_t at = -1;
        int inSamples = 0;
        const uint8_t** in = nullptr;
        bool flushing = false;
        if (nextFrame(sound_, soundStream_, soundPackets_, soundDrained_, soundFrame_)) {
            at = frameMs(soundFrame_, soundStream_);
            inSamples = soundFrame_->nb_samples;
            in = const_cast<const uint8_t**>(soundFrame_->extended_data);
        } else if (!resamplerFlushed_) {
            // What the resampler still holds comes out last.
            resamplerFlushed_ = flushing = true;
        } else {
            soundEnded_ = true;
            return false;
        }
        // An upper bound that includes what the resampler holds back. The buffer grows by that
        // much, two samples a frame, and is cut to what was really made afterwards.
        int room = std::max(ffmpeg().swr_get_out_samples(resampler_, inSamples), 0);
        size_t base = pcm_.size();
        pcm_.resize(base + size_t(room) * 2);
        auto* target = reinterpret_cast<uint8_t*>(pcm_.data() + base);
        int made = room > 0 || inSamples > 0 ? ffmpeg().swr_convert(resampler_, &target, room, in, inSamples) : 0;
        if (!flushing)
            ffmpeg().av_frame_unref(soundFrame_);
        pcm_.resize(base + size_t(std::max(made, 0)) * 2);
        if (made <= 0)
            continue;
        if (pcmStartMs_ < 0) {
            pcmStartMs_ = at >= 0 ? at : soundFrom_;
            // After a seek the sound before its target goes.
            if (pcmStartMs_ < soundFrom_) {
                // For a target of 1000 ms and a frame at 990, 10 ms go: 441 frames, or 882
                // samples. If all the samples made lie before the target, the next frame sets the
                // start afresh.
                size_t drop = size_t(std::llround(double(soundFrom_ - pcmStartMs_) * kRate / 1000.0)) * 2;
                if (pcmRead_ + drop >= pcm_.size()) {
                    pcm_.clear();
                    pcmRead_ = 0;
                    pcmStartMs_ = -1;
                    continue;
                }
                pcmRead_ += drop;
                pcmStartMs_ = soundFrom_;
            }
        }
        return true;
    }
}

int32_t LinuxMoviePlayer::readSound(int16_t* out, int32_t maxFrames, int64_t* startMs) {
    if (!sound_ || maxFrames <= 0)
        return 0;
    while (pcm_.size() - pcmRead_ < size_t(maxFrames) * 2 && decodeSound()) {
    }
    size_t frames = std::min(size_t(maxFrames), (pcm_.size() - pcmRead_) / 2);
    if (frames == 0)
        return 0;
    if (startMs)
        *startMs = pcmStartMs_ + pcmFramesRead_ * 1000 / kRate;
    std::memcpy(out, pcm_.data() + pcmRead_, frames * 2 * sizeof(int16_t));
    pcmRead_ += frames * 2;
    pcmFramesRead_ += int64_t(frames);
    if (pcmRead_ == pcm_.size()) {
        pcm_.clear();
        pcmRead_ = 0;
    }
    return int32_t(frames);
}

bool LinuxMoviePlayer::seek(int64_t ms) {
    if (!format_)
        return false;
    ms = std::max<int64_t>(ms, 0);
    int32_t stream = video_ ? videoStream_ : soundStream_;
    int64_t ts = ffmpeg().av_rescale_q(ms, AVRational{1, 1000}, format_->streams[stream]->time_base);
    // Looks for a key frame at or before the target, then accepts any frame. If both fail, the
    // queues and decoders are left as they were.
    if (ffmpeg().av_seek_frame(format_, stream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        ffmpeg().av_seek_frame(format_, stream, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return false;
    clearQueues();
    demuxEnded_ = false;
    if (video_)
        ffmpeg().avcodec_flush_buffers(video_);
    if (sound_) {
        ffmpeg().avcodec_flush_buffers(sound_);
        // Initialising again empties the resampler, so no sound from before the seek leaks into
        // the new place.
        ffmpeg().swr_init(resampler_);
    }
    ffmpeg().av_frame_unref(pending_);
    pendingValid_ = false;
    // The shown picture stays until the one due at the target replaces it.
    shownValid_ = false;
    picture_.sequence = 0;
    videoDrained_ = videoEnded_ = false;
    soundDrained_ = soundEnded_ = resamplerFlushed_ = false;
    pcm_.clear();
    pcmRead_ = 0;
    pcmStartMs_ = -1;
    pcmFramesRead_ = 0;
    soundFrom_ = ms;
    return true;
}

}  // namespace tuvo
