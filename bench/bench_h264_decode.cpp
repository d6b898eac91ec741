// 1080p H.264 decode and conversion to the stage's 32-bit pixels through
// the player's video decoder (FFmpeg's libavcodec under the platform's
// decoder, the conversion in bands on the background threads) against
// FFmpeg decoding the same messages and converting each picture to BGRA
// with libswscale. Both decode on one thread. Reports pictures per second
// for both and their ratio (goal: 0.8 or more).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "platform/linux/player/media/H264VideoDecoder.h"
#include "platform/linux/shell/ShellHeap.h"
#include "player/base/BackgroundThreadPool.h"
#include "player/display/VideoDecoder.h"
#include "player/media/MediaMessage.h"
#include "player/media/tests/MediaTestSupport.h"
#include "vm/gc/SpinLock.h"

using namespace tuvo;

namespace {

using Clock = std::chrono::steady_clock;

// Times two decoders over one generated clip, which stream() makes once with the ffmpeg tool and
// keeps in memory as messages. In each iteration BM_H264Decode1080p runs the player's decoder over
// all messages and flushes it, then ffmpegDecode does the same work with libavcodec and
// libswscale. Both return or add up wall-clock seconds, which the counters turn into rates and a
// ratio.
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

const std::vector<std::unique_ptr<MediaMessage>>& stream() {
    static std::vector<std::unique_ptr<MediaMessage>> messages = [] {
        std::string path = "/tmp/tuvo_bench_h264_" + std::to_string(getpid()) + ".flv";
        // Four seconds at 25 frames make 100 pictures, with a key picture at least every 50.
        std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 4 "
                              "-c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p -an '" + path + "'";
        std::vector<std::unique_ptr<MediaMessage>> out;
        if (std::system(command.c_str()) == 0)
            out = test::readFlvMessages(path);
        // Removed whether or not ffmpeg succeeded. On failure the list stays empty, and the
        // benchmark reports that instead of running.
        unlink(path.c_str());
        return out;
    }();
    return messages;
}

// FFmpeg alone: the same messages' NAL units decoded, each picture scaled
// to BGRA.
double ffmpegDecode(const std::vector<std::unique_ptr<MediaMessage>>& messages, int* pictures) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* sws = nullptr;
    // Holds exactly one 1920 x 1080 picture of 4 bytes a pixel, 8,294,400 bytes. sws_scale writes
    // by the frame's own size, so this must grow with the size in stream()'s command.
    std::vector<uint8_t> bgra(size_t(1920) * 1080 * 4), data;
    c->thread_count = 1;
    bool open = false;
    *pictures = 0;
    auto start = Clock::now();
    auto take = [&] {
        // A packet may yield no picture or several, because the decoder holds pictures back to put
        // them in display order; hence a loop until nothing more comes.
        while (avcodec_receive_frame(c, frame) == 0) {
            // Returns the same context as long as size and format stay the same, so the scaler is
            // set up once and not for each picture.
            sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            uint8_t* dest[4] = {bgra.data(), nullptr, nullptr, nullptr};
            int strides[4] = {frame->width * 4, 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dest, strides);
            ++*pictures;
        }
    };
    for (const auto& m : messages) {
        // The first 5 bytes are a header; the length check keeps p[1] and the later length - 5 in
        // range.
        if (!m->isVideo() || m->length() < 5)
            continue;
        const uint8_t* p = m->payload();
        if (p[1] == 0 && !open) {
            // Allocated with FFmpeg's allocator because avcodec_free_context frees it. The zeroed
            // padding is there because the decoder may read past the end of the data.
            c->extradata = static_cast<uint8_t*>(av_mallocz(m->length() - 5 + AV_INPUT_BUFFER_PADDING_SIZE));
            std::memcpy(c->extradata, p + 5, m->length() - 5);
            c->extradata_size = int(m->length() - 5);
            open = avcodec_open2(c, codec, nullptr) == 0;
            continue;
        }
        if (p[1] != 1 || !open)
            continue;
        data.assign(p + 5, p + m->length());
        // The padding is added to the buffer but not to the packet size: a message of 1,000 bytes
        // gives a packet of 995.
        data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = data.data();
        packet->size = int(m->length() - 5);
        avcodec_send_packet(c, packet);
        take();
    }
    // A null packet tells the decoder that the stream has ended, so that the pictures it still
    // holds come out and are counted.
    avcodec_send_packet(c, nullptr);
    take();
    double elapsed = seconds(start);
    sws_freeContext(sws);
    packet->data = nullptr;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return elapsed;
}

void BM_H264Decode1080p(benchmark::State& state) {
    const auto& messages = stream();
    if (messages.empty()) {
        state.SkipWithError("ffmpeg made no stream");
        return;
    }
    launchShellHeap();
    SpinLock claims;
    BackgroundThreadPool pool(&claims, false);
    double ours = 0, theirs = 0;
    int pictures = 0, theirPictures = 0;
    for (auto _ : state) {
        std::unique_ptr<VideoDecoder> decoder = VideoDecoder::create(kVideoCodecH264);
        if (!decoder) {
            // Leaves by break and not by return, so that shutdownShellHeap below still runs.
            state.SkipWithError("no H.264 decoder");
            break;
        }
        decoder->setThreadPool(&pool);
        auto start = Clock::now();
        for (const auto& m : messages) {
            if (m->isVideo() && decoder->decodeMessage(nullptr, *m, VideoSurfaceUse::No, VideoOutput::Paint))
                ++pictures;
        }
        // Valid because the decoder was created for kVideoCodecH264; flush hands out one held
        // picture a call until none is left.
        auto* h264 = static_cast<H264VideoDecoder*>(decoder.get());
        while (h264->flush(nullptr, VideoSurfaceUse::No, VideoOutput::Paint))
            ++pictures;
        ours += seconds(start);
        theirs += ffmpegDecode(messages, &theirPictures);
    }
    shutdownShellHeap();
    state.counters["ours_per_s"] = pictures / ours;
    // pictures adds up over all iterations, but ffmpegDecode starts its count anew on each call,
    // so that one is multiplied. With 3 iterations of 100 pictures, both rates divide 300 by their
    // total time.
    state.counters["ffmpeg_per_s"] = theirPictures * double(state.iterations()) / theirs;
    state.counters["ratio"] = (pictures / ours) / (theirPictures * double(state.iterations()) / theirs);
}
BENCHMARK(BM_H264Decode1080p)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
