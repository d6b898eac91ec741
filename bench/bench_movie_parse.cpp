// Parse of a large compressed movie in the player (decompression, the tag
// dispatcher and every shape definition entered in the dictionary) beside
// zlib inflating the same body. The movie holds 10,000 shapes of about 600
// bytes each (about 6 MB of records), written by moviec as CWS. Counters:
// MB of records per second for both and their ratio (goal: parse at most
// twice the inflate time). A load writes its bytes into memory it has just
// been given, so the inflate it is measured against does too (a new buffer
// each time); the inflate into a buffer already written once is reported
// beside it, to show what the first touch of fresh pages costs here.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <ctime>
#include <cstdint>
#include <sys/mman.h>
#include <string>
#include <vector>

#include "player/movie/tests/MoviePlayerSupport.h"

using namespace tuvo;

namespace {

constexpr int kShapes = 10000;
constexpr int kSegments = 110;

// The thread's processor time: the machine may be busy with other work,
// and both sides run on this thread.
double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Shapes with random straight and curved edges, so that the body does not
// compress to nothing.
std::string description() {
    std::string text = "movie width=550 height=400 rate=24 version=10 compress=zlib\n";
    uint32_t seed = 12345;
    auto next = [&](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
    };
    for (int s = 0; s < kShapes; ++s) {
        text += "shape s" + std::to_string(s) + "\n  fill f solid #" + std::to_string(100000 + next(800000)) +
                "\n  line l width=" + std::to_string(1 + next(4)) + " color=#000000\n  path fill=f line=l \"M " +
                std::to_string(next(500)) + " " + std::to_string(next(400));
        for (int i = 0; i < kSegments; ++i) {
            if (next(3) == 0)
                text += " Q " + std::to_string(next(500)) + " " + std::to_string(next(400)) + " ";
            else
                text += " L ";
            text += std::to_string(next(500)) + "." + std::to_string(next(10)) + " " + std::to_string(next(400));
        }
        text += " Z\"\nend\n";
    }
    text += "frame\n";
    return text;
}

const std::vector<uint8_t>& movieBytes() {
    static std::vector<uint8_t> bytes = test::compileDescription(description());
    return bytes;
}

uint32_t declaredLength(const std::vector<uint8_t>& bytes) {
    return bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
}

void BM_MovieParseBesideInflate(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = movieBytes();
    uint32_t length = declaredLength(bytes);
    std::vector<uint8_t> warm(length);
    double ours = 0, theirs = 0, theirsWarm = 0, runs = 0;
    bool complete = true;
    for (auto _ : state) {
        {
            test::MoviePlayer player;
            double start = cpuSeconds();
            player.load(bytes);
            ours += cpuSeconds() - start;
            player.enter([&] { complete = complete && player.root()->findCharacter(kShapes) != nullptr; });
        }
        for (int pass = 0; pass < 2; ++pass) {
            // New pages from the system each time (malloc would hand back
            // the pages of the last run).
            void* fresh = pass == 0 ? mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                    : nullptr;
            uint8_t* out = pass == 0 ? static_cast<uint8_t*>(fresh) : warm.data();
            double start = cpuSeconds();
            uLongf outLength = length - 8;
            int rc = fresh == MAP_FAILED ? Z_MEM_ERROR : uncompress(out, &outLength, bytes.data() + 8, bytes.size() - 8);
            (pass == 0 ? theirs : theirsWarm) += cpuSeconds() - start;
            if (fresh && fresh != MAP_FAILED)
                munmap(fresh, length);
            complete = complete && rc == Z_OK && outLength == length - 8;
        }
        runs += 1;
    }
    if (!complete)
        state.SkipWithError("the movie was not parsed whole");
    double megabytes = length / 1e6;
    state.counters["movie_MB"] = megabytes;
    state.counters["parse_MB_per_s"] = megabytes * runs / ours;
    state.counters["inflate_MB_per_s"] = megabytes * runs / theirs;
    state.counters["inflate_warm_MB_per_s"] = megabytes * runs / theirsWarm;
    state.counters["parse_over_inflate"] = ours / theirs;
}
BENCHMARK(BM_MovieParseBesideInflate)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
