// The mixer's cost. BM_Mix32Mp3Channels: 32 channels of a 60-second MP3
// mixed into 60 s of output by the clocked output (the work the desktop's
// decode thread does), beside ffmpeg decoding the same 32 inputs and mixing
// them with amix into 16-bit stereo (its process time, one thread); the
// ratio ours / ffmpeg is the figure (goal: 1.0 or less).
// BM_NarrationDecodeShare: one MP3 channel (a narration's: 44.1 kHz mono,
// 64 kbit/s) mixed for 60 s: the processor time per second of sound is the
// decode thread's share of one core (goal: 2 % or less).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CpuClock.h"
#include "ProcessRun.h"
#include "platform/linux/port/PlatformClock.h"
#include "player/sound/ClockedAudioOutput.h"
#include "player/sound/CoreSound.h"
#include "player/sound/MixerChannel.h"

using namespace tuvo;

namespace {

constexpr uint64_t kSoundMs = 60000;

struct Mp3File {
    std::string path;
    std::vector<uint8_t> bytes;
};

// A minute of a chord with some noise, made by ffmpeg and lame.
const Mp3File& mp3(const char* kind) {
    static Mp3File stereo, mono;
    bool isMono = std::string(kind) == "mono";
    Mp3File& f = isMono ? mono : stereo;
    if (!f.bytes.empty())
        return f;
    f.path = "/tmp/tuvo_bench_sound_" + std::to_string(getpid()) + "_" + kind + ".mp3";
    std::string source = "aevalsrc=0.2*sin(2*PI*220*t)+0.1*sin(2*PI*331*t)+0.02*(random(0)-0.5)";
    std::string layout = isMono ? "-ac 1 -b:a 64k" : "-ac 2 -b:a 128k";
    std::string command = "ffmpeg -loglevel error -y -f lavfi -i \"" + source + ":s=44100:d=60\" -c:a libmp3lame " +
                          layout + " '" + f.path + "'";
    if (std::system(command.c_str()) != 0)
        return f;
    std::ifstream in(f.path, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), {});
    return f;
}

// Processor milliseconds to mix kSoundMs of `channels` channels of the MP3.
double mixMillis(const Mp3File& file, int channels) {
    VirtualClock clock(0);
    setPlatformClock(&clock);
    double cpu = 0;
    {
        CoreSound sound;
        resetCoreSound(sound);
        sound.format = file.path.find("mono") != std::string::npos ? 0x2e : uint32_t(kFormatMp344Stereo16);
        sound.data = file.bytes.data();
        sound.dataLength = int32_t(file.bytes.size());
        ClockedAudioOutput output(nullptr, nullptr);
        std::vector<MixerChannel*> list;
        for (int i = 0; i < channels; ++i) {
            auto* c = new MixerChannel(nullptr, nullptr);
            c->sound = &sound;
            c->scriptChannel = true;
            output.addChannel(c, 10);
            list.push_back(c);
        }
        double start = bench::processCpuMillis();
        clock.set(kSoundMs);
        output.advanceTo(kSoundMs);
        cpu = bench::processCpuMillis() - start;
        output.stopAllChannels();
        for (MixerChannel* c : list)
            c->release();
    }
    setPlatformClock(nullptr);
    return cpu;
}

void BM_Mix32Mp3Channels(benchmark::State& state) {
    const Mp3File& file = mp3("stereo");
    if (file.bytes.empty()) {
        state.SkipWithError("no MP3 could be made (ffmpeg with libmp3lame)");
        return;
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        ours = mixMillis(file, 32);
        std::vector<std::string> args = {"/usr/bin/ffmpeg", "-loglevel", "error", "-threads", "1", "-nostdin"};
        for (int i = 0; i < 32; ++i) {
            args.push_back("-i");
            args.push_back(file.path);
        }
        args.insert(args.end(), {"-filter_complex", "amix=inputs=32:normalize=0", "-ar", "44100", "-ac", "2", "-f",
                                 "s16le", "-"});
        bench::ProcessRun run = bench::runProcess(args, "/dev/null");
        if (!run.succeeded) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        theirs = run.cpuSeconds * 1000;
    }
    state.counters["ours_ms"] = ours;
    state.counters["ffmpeg_ms"] = theirs;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_Mix32Mp3Channels)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_NarrationDecodeShare(benchmark::State& state) {
    const Mp3File& file = mp3("mono");
    if (file.bytes.empty()) {
        state.SkipWithError("no MP3 could be made (ffmpeg with libmp3lame)");
        return;
    }
    double cpu = 0;
    for (auto _ : state)
        cpu = mixMillis(file, 1);
    state.counters["cpu_ms_per_s_of_sound"] = cpu / (kSoundMs / 1000.0);
    state.counters["share_of_a_core_percent"] = 100 * cpu / double(kSoundMs);
}
BENCHMARK(BM_NarrationDecodeShare)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

struct RemoveFixtures {
    ~RemoveFixtures() {
        for (const char* kind : {"stereo", "mono"})
            std::remove(("/tmp/tuvo_bench_sound_" + std::to_string(getpid()) + "_" + kind + ".mp3").c_str());
    }
} removeFixtures;

}  // namespace

BENCHMARK_MAIN();
