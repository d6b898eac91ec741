/*
 * Runs FFmpeg's libavcodec as a reference for the codec tests and supplies what a comparison
 * needs: packets cut out of FLV files, a PSNR measure and a shell runner. The video decoder is an
 * object that keeps its context between packets, while each audio call opens a context, runs the
 * whole input through it and frees it again. Failures to open a codec or file don't throw: they
 * show as an invalid decoder, an empty vector or a false result, which callers must check.
 */
#include "player/codecs/oracle/FfmpegOracle.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

namespace tuvo {

// On any failure context_ ends up null, which is what valid() and decode test. The frame and
// packet are then never allocated, and the destructor's free calls accept their null pointers.
FfmpegVideoDecoder::FfmpegVideoDecoder(const char* codecName, const std::vector<uint8_t>& extradata, int width,
                                       int height)
{
    const AVCodec* codec = avcodec_find_decoder_by_name(codecName);
    if (!codec) {
        return;
    }
    context_ = avcodec_alloc_context3(codec);
    // Frame threading would hand pictures out several packets late, whereas decode expects a
    // packet's picture right after sending it.
    context_->thread_count = 1;
    context_->width = width;
    context_->height = height;
    if (!extradata.empty()) {
        // libavcodec requires zeroed padding after the extradata, because its bit readers may read
        // past the end. The buffer must come from FFmpeg's allocator, as the context owns it and
        // frees it.
        context_->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(context_->extradata, extradata.data(), extradata.size());
        context_->extradata_size = static_cast<int>(extradata.size());
    }
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        // Also sets context_ to null, so valid() turns false.
        avcodec_free_context(&context_);
        return;
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
}

FfmpegVideoDecoder::~FfmpegVideoDecoder()
{
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
}

bool FfmpegVideoDecoder::decode(const uint8_t* data, int size, OraclePicture& out)
{
    if (!context_) {
        return false;
    }
    // The packet is reused across calls and still holds the previous call's buffer; this releases
    // it before a new one is attached.
    av_packet_unref(packet_);
    // Allocates size bytes plus the padding decoders need, which the caller's buffer may lack;
    // hence the copy.
    if (av_new_packet(packet_, size) < 0) {
        return false;
    }
    std::memcpy(packet_->data, data, static_cast<size_t>(size));
    if (avcodec_send_packet(context_, packet_) < 0) {
        return false;
    }
    // Takes at most one picture per packet. When there is none, out keeps its old content.
    if (avcodec_receive_frame(context_, frame_) < 0) {
        return false;
    }
    out.width = frame_->width;
    out.height = frame_->height;
    // Chroma planes round up for odd sizes: a width of 5 gives 3 chroma columns.
    int cw = (out.width + 1) / 2, ch = (out.height + 1) / 2;
    // FFmpeg's rows are usually padded to a stride wider than the picture, so the plane is packed
    // row by row instead of in one copy.
    auto copy = [](std::vector<uint8_t>& to, const uint8_t* from, int stride, int w, int h) {
        to.resize(static_cast<size_t>(w) * h);
        for (int r = 0; r < h; r++) {
            std::memcpy(&to[static_cast<size_t>(r) * w], from + static_cast<ptrdiff_t>(r) * stride, w);
        }
    };
    copy(out.y, frame_->data[0], frame_->linesize[0], out.width, out.height);
    copy(out.u, frame_->data[1], frame_->linesize[1], cw, ch);
    copy(out.v, frame_->data[2], frame_->linesize[2], cw, ch);
    if (frame_->format == AV_PIX_FMT_YUVA420P) {
        copy(out.a, frame_->data[3], frame_->linesize[3], out.width, out.height);
    } else {
        // A caller may reuse the same picture, so alpha from an earlier one must not linger.
        out.a.clear();
    }
    return true;
}

bool readFlvVideo(const std::string& path, FlvVideoStream& out)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), {});
    // 13 bytes are the 9-byte file header and the 4-byte size field before the first tag. A file
    // that can't be opened reads as empty and fails here too.
    if (d.size() < 13 || d[0] != 'F' || d[1] != 'L' || d[2] != 'V') {
        return false;
    }
    // The header states its own length, big-endian, in bytes 5 to 8. With the usual 9 the first
    // tag starts at 9 + 4 = 13.
    size_t pos = (static_cast<size_t>(d[5]) << 24 | d[6] << 16 | d[7] << 8 | d[8]) + 4;
    while (pos + 11 <= d.size()) {
        int type = d[pos];
        size_t size = static_cast<size_t>(d[pos + 1]) << 16 | d[pos + 2] << 8 | d[pos + 3];
        size_t body = pos + 11;
        // A tag cut off by the end of the file ends the walk; the packets found so far are kept
        // and the call still answers true.
        if (body + size > d.size()) {
            break;
        }
        if (type == 9 && size >= 1) {
            // The first body byte holds the frame type in its high half and the codec in its low
            // half: 0x12 is a key frame of codec 2.
            int frameType = d[body] >> 4;
            int codec = d[body] & 15;
            size_t skip = codec == 2 ? 1 : 2;
            if (codec == 5) {
                skip = 2;
            }
            // Tags with nothing after their header are left out. The three vectors grow together,
            // so one index fits them all, and codec ends up as that of the last tag kept.
            if (size > skip) {
                out.codec = codec;
                out.packets.emplace_back(d.begin() + static_cast<ptrdiff_t>(body + skip),
                                         d.begin() + static_cast<ptrdiff_t>(body + size));
                out.keyFrames.push_back(frameType == 1);
                out.tagFrameTypes.push_back(frameType);
            }
        }
        // Steps over the body and the 4-byte size that follows each tag: a tag at 13 with 100 body
        // bytes puts the next at 13 + 11 + 100 + 4 = 128.
        pos = body + size + 4;
    }
    return true;
}

bool readFlvAudio(const std::string& path, FlvAudioStream& out)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), {});
    if (d.size() < 13 || d[0] != 'F' || d[1] != 'L' || d[2] != 'V') {
        return false;
    }
    size_t pos = (static_cast<size_t>(d[5]) << 24 | d[6] << 16 | d[7] << 8 | d[8]) + 4;
    while (pos + 11 <= d.size()) {
        int type = d[pos];
        size_t size = static_cast<size_t>(d[pos + 1]) << 16 | d[pos + 2] << 8 | d[pos + 3];
        size_t body = pos + 11;
        if (body + size > d.size()) {
            break;
        }
        // Type 8 is audio. The walk is the same as in readFlvVideo, but the header is one byte for
        // any format, and header keeps the value of the last tag kept.
        if (type == 8 && size > 1) {
            out.header = d[body];
            out.packets.emplace_back(d.begin() + static_cast<ptrdiff_t>(body + 1),
                                     d.begin() + static_cast<ptrdiff_t>(body + size));
        }
        pos = body + size + 4;
    }
    return true;
}

double planePsnr(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int width, int height)
{
    double sum = 0;
    for (int r = 0; r < height; r++) {
        for (int c = 0; c < width; c++) {
            // Offsets are computed as signed ptrdiff_t, so a plane stored bottom-up can be passed
            // with a negative stride.
            double diff = static_cast<double>(a[static_cast<ptrdiff_t>(r) * aStride + c]) -
                          b[static_cast<ptrdiff_t>(r) * bStride + c];
            sum += diff * diff;
        }
    }
    if (sum == 0) {
        return std::numeric_limits<double>::infinity();
    }
    double mse = sum / (static_cast<double>(width) * height);
    // With all samples off by 1 the mean square error is 1 and the result is 10 * log10(65025),
    // about 48.1 dB.
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::vector<std::vector<uint8_t>> ffmpegEncodeAudio(const char* codecName, const std::vector<int16_t>& samples,
                                                    int sampleRate)
{
    std::vector<std::vector<uint8_t>> packets;
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName);
    if (!codec) {
        return packets;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = sampleRate;
    // Takes the first format the encoder lists, or 16-bit when it lists none. The fill loop below
    // writes either floats or 16-bit integers accordingly.
    AVSampleFormat format = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    ctx->sample_fmt = format;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return packets;
    }
    // Encoders without a fixed frame size, such as the PCM ones, report 0; the whole input then
    // goes in as one frame.
    int frameSize = ctx->frame_size > 0 ? ctx->frame_size : static_cast<int>(samples.size());
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // One frame sent may yield no packet or several, so this receives until the encoder has no
    // more to give.
    auto drain = [&]() {
        while (avcodec_receive_packet(ctx, packet) == 0) {
            packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    for (size_t at = 0; at + static_cast<size_t>(frameSize) <= samples.size(); at += static_cast<size_t>(frameSize)) {
        frame->nb_samples = frameSize;
        frame->format = format;
        frame->sample_rate = sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        // Sizes the buffer from the sample count, format and channel layout, so those must be set
        // first. The unref at the end of each pass resets them, which is why they are set every
        // time.
        av_frame_get_buffer(frame, 0);
        for (int i = 0; i < frameSize; i++) {
            int16_t v = samples[at + static_cast<size_t>(i)];
            if (format == AV_SAMPLE_FMT_FLT) {
                reinterpret_cast<float*>(frame->data[0])[i] = v / 32768.0f;
            } else {
                reinterpret_cast<int16_t*>(frame->data[0])[i] = v;
            }
        }
        avcodec_send_frame(ctx, frame);
        av_frame_unref(frame);
        drain();
    }
    // A null frame marks the end of input and makes the encoder release the packets it was holding
    // back.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return packets;
}

std::vector<int16_t> ffmpegDecodeAudio(const char* codecName, const std::vector<std::vector<uint8_t>>& packets,
                                       int sampleRate)
{
    std::vector<int16_t> out;
    const AVCodec* codec = avcodec_find_decoder_by_name(codecName);
    if (!codec) {
        return out;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = sampleRate;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (const auto& data : packets) {
        av_new_packet(packet, static_cast<int>(data.size()));
        std::memcpy(packet->data, data.data(), data.size());
        // A packet the decoder refuses adds no samples, so the output may be shorter than the
        // packet count suggests.
        if (avcodec_send_packet(ctx, packet) == 0) {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                for (int i = 0; i < frame->nb_samples; i++) {
                    // With one channel, planar and interleaved floats have the same layout in
                    // data[0].
                    if (frame->format == AV_SAMPLE_FMT_FLT || frame->format == AV_SAMPLE_FMT_FLTP) {
                        float v = reinterpret_cast<float*>(frame->data[0])[i] * 32768.0f;
                        // Full scale maps to 32768, one more than 16 bits can hold, so the value
                        // is clipped before the cast.
                        out.push_back(static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v));
                    } else {
                        out.push_back(reinterpret_cast<int16_t*>(frame->data[0])[i]);
                    }
                }
                av_frame_unref(frame);
            }
        }
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return out;
}

bool runCommand(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

}  // namespace tuvo
