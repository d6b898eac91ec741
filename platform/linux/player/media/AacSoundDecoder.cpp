#include "platform/linux/player/media/AacSoundDecoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/linux/player/media/FfmpegLibrary.h"

#include "platform/linux/player/media/CodecExtradata.h"

namespace tuvo {

namespace {

SoundDecoder* makeAacDecoder(uint32_t formatCode16) {
    if (formatCode16 != AacSoundDecoder::kFormatCode16 || !ffmpegFunctions())
        return nullptr;
    return new AacSoundDecoder();
}

// The player asks the platform for the sound codecs it has no decoder of.
const bool gAacRegistered = (setPlatformSoundDecoderFactory(makeAacDecoder), true);

}  // namespace

AacSoundDecoder::AacSoundDecoder() { (void)gAacRegistered; }

AacSoundDecoder::~AacSoundDecoder() { closeCodec(); }

void AacSoundDecoder::closeCodec() {
    ffmpeg().avcodec_free_context(&context_);
    ffmpeg().av_frame_free(&frame_);
    ffmpeg().av_packet_free(&packet_);
    ffmpeg().swr_free(&resampler_);
    inputRate_ = inputChannels_ = 0;
    inputFormat_ = -1;
}

bool AacSoundDecoder::configure(const uint8_t* config, int32_t length) {
    if (context_ && config_.size() == size_t(length) && std::equal(config, config + length, config_.begin()))
        return true;  // the same configuration again (a seek, a new channel)
    closeCodec();
    config_.assign(config, config + length);
    const AVCodec* codec = ffmpeg().avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (!codec || length <= 0)
        return false;
    context_ = ffmpeg().avcodec_alloc_context3(codec);
    frame_ = ffmpeg().av_frame_alloc();
    packet_ = ffmpeg().av_packet_alloc();
    if (!context_ || !frame_ || !packet_ || !setCodecExtradata(context_, config, uint32_t(length))) {
        closeCodec();
        return false;
    }
    if (ffmpeg().avcodec_open2(context_, codec, nullptr) < 0) {
        closeCodec();
        return false;
    }
    return true;
}

void AacSoundDecoder::resetCodec(const CoreSound* sound, uint32_t options) {
    (void)sound;
    (void)options;
    pcm_.clear();
    read_ = 0;
    if (context_)
        ffmpeg().avcodec_flush_buffers(context_);
    ffmpeg().swr_free(&resampler_);
    inputRate_ = inputChannels_ = 0;
    inputFormat_ = -1;
}

void AacSoundDecoder::queueBlock(const uint8_t* data, int32_t length) {
    if (!data || length < 1)
        return;  // a gap: the mixer plays silence for it
    if (data[0] == kSequenceHeader) {
        configure(data + 1, length - 1);
        return;
    }
    if (data[0] == kRawFrame && context_ && length > 1)
        decodeFrame(data + 1, length - 1);
}

void AacSoundDecoder::decodeFrame(const uint8_t* data, int32_t length) {
    // The codec reads past the end of a packet: the bytes get padding.
    packetBytes_.assign(data, data + length);
    packetBytes_.resize(size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet_->data = packetBytes_.data();
    packet_->size = length;
    int sent = ffmpeg().avcodec_send_packet(context_, packet_);
    ffmpeg().av_packet_unref(packet_);
    if (sent < 0)
        return;  // a damaged frame: no samples
    // One packet gives at most one frame; bounded anyway.
    for (int i = 0; i < 8 && ffmpeg().avcodec_receive_frame(context_, frame_) == 0; ++i) {
        takeFrame();
        ffmpeg().av_frame_unref(frame_);
    }
}

void AacSoundDecoder::takeFrame() {
    int channels = frame_->ch_layout.nb_channels;
    if (frame_->nb_samples <= 0 || channels <= 0 || frame_->sample_rate <= 0)
        return;
    if (!resampler_ || inputRate_ != frame_->sample_rate || inputFormat_ != frame_->format ||
        inputChannels_ != channels) {
        ffmpeg().swr_free(&resampler_);
        // Mono stays mono here and goes to both channels at its level
        // (libswresample would spread its centre channel at -3 dB).
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (ffmpeg().swr_alloc_set_opts2(&resampler_, channels == 1 ? &mono : &stereo, AV_SAMPLE_FMT_S16, int(kOutputRate), &frame_->ch_layout,
                                AVSampleFormat(frame_->format), frame_->sample_rate, 0, nullptr) < 0 ||
            ffmpeg().swr_init(resampler_) < 0) {
            ffmpeg().swr_free(&resampler_);
            return;
        }
        inputRate_ = frame_->sample_rate;
        inputFormat_ = frame_->format;
        inputChannels_ = channels;
    }
    int room = ffmpeg().swr_get_out_samples(resampler_, frame_->nb_samples);
    if (room <= 0)
        return;
    // Keep the queue from growing by the samples already played.
    if (read_ > 0 && read_ * 2 >= pcm_.size()) {
        pcm_.erase(pcm_.begin(), pcm_.begin() + ptrdiff_t(read_));
        read_ = 0;
    }
    size_t at = pcm_.size();
    pcm_.resize(at + size_t(room) * 2);
    auto* out = reinterpret_cast<uint8_t*>(pcm_.data() + at);
    int made = ffmpeg().swr_convert(resampler_, &out, room, const_cast<const uint8_t**>(frame_->extended_data),
                           frame_->nb_samples);
    made = std::max(made, 0);
    if (channels == 1) {
        // From the end: each mono sample becomes a pair at or after it.
        for (size_t i = size_t(made); i-- > 0;)
            pcm_[at + 2 * i] = pcm_[at + 2 * i + 1] = pcm_[at + i];
    }
    pcm_.resize(at + size_t(made) * 2);
}

int32_t AacSoundDecoder::decompress(void* destination, int32_t frames) {
    int32_t n = std::clamp(frames, 0, pendingFrames());
    if (destination && n > 0)
        std::memcpy(destination, pcm_.data() + read_, size_t(n) * 4);
    read_ += size_t(n) * 2;
    return n;
}

}  // namespace tuvo
