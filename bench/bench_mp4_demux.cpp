// Demultiplexing a 100 MB MP4 (720p H.264 and AAC) from its file: the MP4
// box parser reads the index, then every sample's bytes are read in decode
// order, against `ffprobe -show_packets` on the same file (which reads
// every packet too). Reports both CPU times and their ratio, ours over
// ffprobe's (goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "bench/ProcessRun.h"
#include "platform/linux/player/LinuxFileSystem.h"
#include "player/media/FileDataSource.h"
#include "player/media/Mp4BoxParser.h"

using namespace tuvo;

namespace {

// The lambda runs once per process, so every later call gets the same path without encoding again.
// An empty string means that ffmpeg ended with a nonzero status, and the caller must check for it.
const std::string& mp4File() {
    static std::string path = [] {
        std::string p = "/tmp/tuvo_bench_demux_" + std::to_string(getpid()) + ".mp4";
        std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25 "
                              "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 58 -c:v libx264 -preset ultrafast "
                              "-b:v 21M -maxrate 21M -bufsize 4M -c:a aac -b:a 128k -shortest '" + p + "'";
        return std::system(command.c_str()) == 0 ? p : std::string();
    }();
    return path;
}

void BM_Mp4Demux100MB(benchmark::State& state) {
    const std::string& path = mp4File();
    if (path.empty()) {
        state.SkipWithError("ffmpeg made no file");
        return;
    }
    LinuxFileSystem files("/tmp", "/tmp", "bench-demux");
    double ours = 0, theirs = 0;
    int64_t samples = 0, bytes = 0;
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        // The clock starts before the open, so opening the file and parsing the index count
        // towards our time along with the sample reads.
        double start = bench::threadCpuSeconds();
        FileDataSource source(path, &files);
        if (!source.open()) {
            state.SkipWithError("the file does not open");
            return;
        }
        Mp4BoxParser parser;
        if (!parser.parse(&source, nullptr, source.currentSize())) {
            state.SkipWithError("the file does not parse");
            return;
        }
        Mp4SampleRecord r;
        // Reset for each iteration, so these two describe a single pass, while ours and theirs add
        // up over all of them.
        samples = bytes = 0;
        while (parser.nextSample(r)) {
            if (r.size == 0)
                continue;
            // The buffer outlives the loops and keeps its capacity, so it allocates only when a
            // sample is larger than any before it.
            buffer.resize(r.size);
            size_t got = 0;
            if (!source.seekTo(int64_t(r.offset)) || !source.read(buffer.data(), r.size, &got))
                break;
            ++samples;
            // Adds what the read delivered, not r.size, so a short read shows up as fewer
            // megabytes.
            bytes += int64_t(got);
        }
        ours += bench::threadCpuSeconds() - start;
        bench::ProcessRun probe = bench::runProcess(
            {"/usr/bin/ffprobe", "-v", "error", "-show_packets", path}, "/tmp/tuvo_bench_demux_packets_" + std::to_string(getpid()));
        theirs += probe.cpuSeconds;
    }
    unlink(("/tmp/tuvo_bench_demux_packets_" + std::to_string(getpid())).c_str());
    unlink(path.c_str());
    state.counters["samples"] = double(samples);
    state.counters["megabytes"] = double(bytes) / 1e6;
    // The times are means per iteration: a sum of 0.6 s over 3 iterations reports 0.2. The ratio
    // below needs no division, as the count cancels out.
    state.counters["ours_cpu_s"] = ours / double(state.iterations());
    state.counters["ffprobe_cpu_s"] = theirs / double(state.iterations());
    state.counters["ratio"] = ours / theirs;
}
// The fixed count spares the trial runs that would otherwise choose one. That matters because the
// function deletes the movie at its end and mp4File() does not make it twice.
BENCHMARK(BM_Mp4Demux100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
