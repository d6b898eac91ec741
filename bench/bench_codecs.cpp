// Decode throughput of the video and speech codecs against FFmpeg's
// decoders on the same streams: Sorenson Spark (an FFmpeg-encoded 640x480
// stream), VP6 (a synthetic 640x480 stream from the tests' writer) and
// Nellymoser (our encoder's packets). Each benchmark reports pictures (or
// packets) per second for both and their ratio (goal: 0.8 or more).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

#include "player/codecs/nellymoser/NellymoserCodec.h"
#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/codecs/spark/SparkDecoder.h"
#include "player/codecs/vp6/Vp6Decoder.h"
#include "player/codecs/vp6/tests/Vp6TestEncoder.h"

using namespace tuvo;

namespace {

using Clock = std::chrono::steady_clock;

// Wall time in fractional seconds. The steady clock never jumps when the system time is set, so an
// interval cannot come out negative.
double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Takes totals summed over the iterations, not one pass. Time over time gives the inverse ratio of
// the rates: 300 pictures in 2 s of ours and 1.5 s of theirs are 150 and 200 per second, ratio
// 0.75. Higher is better for us.
void report(benchmark::State& state, double count, double ours, double theirs)
{
    state.counters["ours_per_s"] = count / ours;
    state.counters["ffmpeg_per_s"] = count / theirs;
    state.counters["ratio"] = theirs / ours;
}

const FlvVideoStream& sparkStream()
{
    // Built by the first call and kept for the process, so the encoding runs once. The process id
    // in the path keeps two simultaneous runs from overwriting each other's file.
    static FlvVideoStream stream = [] {
        std::string path = "/tmp/tuvo_bench_spark_" + std::to_string(getpid()) + ".flv";
        // 4 s at 25 pictures per second make 100 pictures, with a key picture at least every 50.
        runCommand("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=640x480:rate=25 -t 4 -g 50 -qscale:v 4 "
                   "-an -c:v flv '" + path + "'");
        FlvVideoStream s;
        readFlvVideo(path, s);
        unlink(path.c_str());
        return s;
    }();
    return stream;
}

void BM_SparkDecode640x480(benchmark::State& state)
{
    const FlvVideoStream& stream = sparkStream();
    // Held around the whole loop, so that each decoder is created, used and destroyed before the
    // matching release.
    acquireClipTable();
    double ours = 0, theirs = 0, pictures = 0;
    for (auto _ : state) {
        // A new decoder for each pass: the stream starts over at its first picture, and no
        // reference picture of the previous pass may carry over. Creating and destroying it stay
        // outside the interval.
        VideoCodecHandle* h = createSorensonDecoder(640, 480);
        sorensonSetOption(h, SparkOption{kSparkOptionDeblocking, 1});
        auto start = Clock::now();
        for (const auto& p : stream.packets) {
            benchmark::DoNotOptimize(sorensonDecodeFrame(h, p.data(), static_cast<int>(p.size()), nullptr));
        }
        ours += seconds(start);
        destroySorensonDecoder(h);
        FfmpegVideoDecoder oracle("flv");
        OraclePicture picture;
        // Restarted only once the oracle exists, so opening FFmpeg's decoder is not counted
        // either.
        start = Clock::now();
        for (const auto& p : stream.packets) {
            benchmark::DoNotOptimize(oracle.decode(p.data(), static_cast<int>(p.size()), picture));
        }
        theirs += seconds(start);
        pictures += static_cast<double>(stream.packets.size());
    }
    releaseClipTable();
    report(state, pictures, ours, theirs);
}
// The time column covers both decoders and their setup; only the counters compare them.
BENCHMARK(BM_SparkDecode640x480)->Unit(benchmark::kMillisecond)->Iterations(3);

const std::vector<std::vector<uint8_t>>& vp6Stream()
{
    static std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> out;
        // 40 by 30 macroblocks of 16 pixels are the 640x480 picture.
        Vp6TestEncoder encoder(40, 30, 7);
        for (int f = 0; f < 40; f++) {
            Vp6FrameSettings s;
            // Frames 0 and 20 are key frames. The first has to be one, since a new decoder has
            // nothing to predict from.
            s.key = f % 20 == 0;
            s.quantizer = 30;
            s.coefficientDensity = 15;
            s.largeValues = 3;
            s.types = {0, 0, 0, 2, 3, 4, 5, 7};
            out.push_back(encoder.encodeFrame(s));
        }
        return out;
    }();
    return frames;
}

void BM_Vp6Decode640x480(benchmark::State& state)
{
    const auto& frames = vp6Stream();
    double ours = 0, theirs = 0, pictures = 0;
    for (auto _ : state) {
        VideoCodecHandle* h = createVp6Decoder(nullptr);
        auto start = Clock::now();
        for (const auto& f : frames) {
            vp6DecodeFrame(h, f.data(), static_cast<uint32_t>(f.size()));
            // Conversion to the output picture is timed together with the decoding.
            benchmark::DoNotOptimize(vp6ConvertFrame(h, nullptr, 640, 480, nullptr, nullptr));
        }
        ours += seconds(start);
        destroyVp6Decoder(h);
        FfmpegVideoDecoder oracle("vp6f", {0});
        OraclePicture picture;
        start = Clock::now();
        for (const auto& f : frames) {
            benchmark::DoNotOptimize(oracle.decode(f.data(), static_cast<int>(f.size()), picture));
        }
        theirs += seconds(start);
        pictures += static_cast<double>(frames.size());
    }
    report(state, pictures, ours, theirs);
}
BENCHMARK(BM_Vp6Decode640x480)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NellymoserDecode(benchmark::State& state)
{
    static std::vector<std::vector<uint8_t>> packets = [] {
        // 400 blocks of 256 samples, 12.8 s at 8000 Hz.
        std::vector<int16_t> input(256 * 400);
        for (size_t i = 0; i < input.size(); i++) {
            // A tone with a period of about 90 samples under a slow swell. The product of the
            // sines stays within -1 and 1, so the value never leaves -8000 to 8000 and fits 16
            // bits.
            input[i] = static_cast<int16_t>(8000 * std::sin(i * 0.07) * std::sin(i * 0.0011));
        }
        return ffmpegEncodeAudio("nellymoser", input, 8000);
    }();
    double ours = 0, theirs = 0, count = 0;
    for (auto _ : state) {
        NellymoserCodec* decoder = nullptr;
        NellymoserCodec::createDecoder(&decoder);
        int16_t samples[256];
        auto start = Clock::now();
        for (const auto& p : packets) {
            // The decoder gets a copy, so the static packets stay as encoded for FFmpeg and for
            // later passes. The copying counts in our time.
            std::vector<uint8_t> bytes = p;
            NellymoserPacket packet;
            packet.samples = samples;
            packet.data = bytes.data();
            // A Nellymoser block is 64 bytes and decodes to 256 samples, the length of the buffer
            // above. The size is not taken from the packet, which must therefore hold at least 64
            // bytes.
            packet.dataSize = 64;
            NellymoserCodec::decode(decoder, &packet);
            benchmark::DoNotOptimize(samples[0]);
        }
        ours += seconds(start);
        NellymoserCodec::destroyDecoder(&decoder);
        start = Clock::now();
        // One call takes all the packets, so their interval holds everything that call does.
        benchmark::DoNotOptimize(ffmpegDecodeAudio("nellymoser", packets, 8000));
        theirs += seconds(start);
        count += static_cast<double>(packets.size());
    }
    report(state, count, ours, theirs);
}
BENCHMARK(BM_NellymoserDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
