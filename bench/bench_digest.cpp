// SHA-256 of 100 MB as Digest computes it (the native digest over the
// collected bytes) beside coreutils' sha256sum over the same bytes in a
// file (read from the page cache). Counters: processor seconds of both and
// their ratio (goal ≤ 1.1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ProcessRun.h"
#include "player/api/utils/DigestObject.h"

using namespace tuvo;

namespace {

constexpr size_t kBytes = 100u << 20;

const std::vector<uint8_t>& input() {
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kBytes);
        uint32_t seed = 1;
        for (uint8_t& x : b) {
            seed = seed * 1103515245u + 12345u;
            x = uint8_t(seed >> 16);
        }
        std::ofstream("/tmp/tuvo-bench-digest.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return b;
    }();
    return bytes;
}

void BM_Sha256BesideSha256sum(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = input();
    double ours = 0, theirs = 0, runs = 0;
    bool ok = true;
    uint8_t digest[64];
    for (auto _ : state) {
        double start = bench::threadCpuSeconds();
        ok = computeDigest(DigestAlgorithm::Sha256, bytes.data(), bytes.size(), digest) == 32 && ok;
        ours += bench::threadCpuSeconds() - start;
        bench::ProcessRun run = bench::runProcess({"/usr/bin/sha256sum", "/tmp/tuvo-bench-digest.bin"}, "/dev/null");
        ok = run.succeeded && ok;
        theirs += run.cpuSeconds;
        runs += 1;
    }
    if (!ok)
        state.SkipWithError("a digest failed");
    state.counters["ours_s"] = ours / runs;
    state.counters["sha256sum_s"] = theirs / runs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_Sha256BesideSha256sum)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
