// Typed kernels written once in ActionScript (bench/kernels/*.as) and once
// in C++ below. The ActionScript runs in tuvo-shell-bench, which carries the
// kernels compiled ahead of time: once compiled and once with --interpret
// (each a whole process). The C++ runs in this process. Times are CPU
// seconds (the machine may be busy), the best of the runs; a script run's
// time is its process's less the start-up, the process time of an empty
// program (Startup). Each C++ benchmark reports compiled / C++ and
// interpreted / C++ as counters.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench/ProcessTiming.h"

namespace {

using tuvo::bench::runSeconds;

// ---- the C++ kernels (same work and result as the ActionScript ones) ----

int64_t nbody() {
    // Five bodies of seven doubles each: position at offsets 0 to 2, velocity at 3 to 5, mass at
    // 6, so body i starts at i * 7. The array is local, so each call starts from the same state
    // and gives the same result.
    double b[35] = {0, 0, 0, 0, 0, 0, 39.47841760435743,
                    4.84143144246472090, -1.16032004402742839, -0.103622044471123109, 0.606326392995832,
                    2.81198684491626, -0.02521836165988763, 0.03769367487038949,
                    8.34336671824457987, 4.12479856412430479, -0.403523417114321381, -1.0107743461787924,
                    1.8256623712304119, 0.008415761376584154, 0.011286326131968767,
                    12.894369562139131, -15.111151401698631, -0.22330757889265573, 1.0827910064415354,
                    0.8687130181696082, -0.010832637401363636, 0.0017237240570597112,
                    15.379697114850917, -25.919314609987964, 0.17925877295037118, 0.979090732243898,
                    0.5946989986476762, -0.034755955504078104, 0.0020336868699246304};
    const int n = 5;
    const double dt = 0.01;
    for (int s = 0; s < 20000; ++s) {
        for (int i = 0; i < n; ++i) {
            int bi = i * 7;
            for (int j = i + 1; j < n; ++j) {
                int bj = j * 7;
                double dx = b[bi] - b[bj], dy = b[bi + 1] - b[bj + 1], dz = b[bi + 2] - b[bj + 2];
                double d2 = dx * dx + dy * dy + dz * dz;
                // The differences are not normalized, so dividing by the cube of the distance
                // covers both the inverse square and the direction. At distance 2, d2 is 4 and mag
                // is 0.01 / 8 = 0.00125.
                double mag = dt / (d2 * std::sqrt(d2));
                double mj = b[bj + 6] * mag, mi = b[bi + 6] * mag;
                b[bi + 3] -= dx * mj; b[bi + 4] -= dy * mj; b[bi + 5] -= dz * mj;
                b[bj + 3] += dx * mi; b[bj + 4] += dy * mi; b[bj + 5] += dz * mi;
            }
        }
        // Positions move only after every pair has updated its velocities; moving them inside the
        // pair loop would let later pairs see a half-made step and change the result.
        for (int k = 0; k < n; ++k) {
            int o = k * 7;
            b[o] += dt * b[o + 3]; b[o + 1] += dt * b[o + 4]; b[o + 2] += dt * b[o + 5];
        }
    }
    double e = 0;
    for (int i = 0; i < n; ++i) {
        int bi = i * 7;
        e += 0.5 * b[bi + 6] * (b[bi + 3] * b[bi + 3] + b[bi + 4] * b[bi + 4] + b[bi + 5] * b[bi + 5]);
        for (int j = i + 1; j < n; ++j) {
            int bj = j * 7;
            double dx = b[bi] - b[bj], dy = b[bi + 1] - b[bj + 1], dz = b[bi + 2] - b[bj + 2];
            e -= b[bi + 6] * b[bj + 6] / std::sqrt(dx * dx + dy * dy + dz * dz);
        }
    }
    // The cast cuts toward zero and keeps six decimals of the energy as an integer.
    return int64_t(e * 1e6);
}

int64_t sieve() {
    int64_t total = 0;
    for (int r = 0; r < 2; ++r) {
        const int n = 1000000;
        // One element more than n, so that index n itself is valid. The vector starts zeroed, and
        // its allocation is part of each round's work.
        std::vector<int32_t> flags(n + 1);
        int count = 0;
        for (int i = 2; i <= n; ++i)
            if (flags[i] == 0) {
                ++count;
                // Starting at i + i stays within 2,000,000; a start at i * i would overflow int
                // from i = 46341 on.
                for (int k = i + i; k <= n; k += i)
                    flags[k] = 1;
            }
        total += count;
    }
    return total;
}

int64_t strings() {
    int64_t total = 0;
    for (int r = 0; r < 10; ++r) {
        std::u16string t;
        for (int i = 0; i < 50000; ++i) {
            t += u"ab";
            t += char16_t(u'0' + i % 10);
        }
        total += int64_t(t.size());
    }
    return total;
}

struct TreeNode {
    TreeNode* left;
    TreeNode* right;
    int count() const { return 1 + (left ? left->count() : 0) + (right ? right->count() : 0); }
};

// Depth must not be negative, as the recursion stops only at 0. A depth of d makes 2^(d+1) - 1
// nodes, 32767 for 14, each also listed in all, children before their parent.
TreeNode* make(int depth, std::vector<TreeNode*>& all) {
    TreeNode* n = depth == 0 ? new TreeNode{nullptr, nullptr} : new TreeNode{make(depth - 1, all), make(depth - 1, all)};
    all.push_back(n);
    return n;
}

int64_t tree() {
    int64_t total = 0;
    for (int r = 0; r < 20; ++r) {
        // This list owns the nodes: TreeNode frees no children, so each is deleted once from here,
        // after count() has walked the tree.
        std::vector<TreeNode*> all;
        total += make(14, all)->count();
        for (TreeNode* n : all)
            delete n;
    }
    return total;
}

int64_t fannkuch() {
    const int n = 9;
    // perm1 is the current permutation, perm the copy that the flips destroy, and count[i] the
    // rotations left for the first i + 1 elements.
    std::vector<int32_t> perm(n), perm1(n), count(n);
    for (int i = 0; i < n; ++i)
        perm1[i] = i;
    int maxFlips = 0, checksum = 0, permCount = 0, r = n;
    for (;;) {
        while (r != 1) {
            count[r - 1] = r;
            --r;
        }
        perm = perm1;
        int flips = 0, k;
        while ((k = perm[0]) != 0) {
            // Reverses the first k + 1 elements. For k = 3, k2 is 2 and the swaps are 0 with 3 and
            // 1 with 2; for k = 4 the middle element stays.
            int k2 = (k + 1) >> 1;
            for (int b = 0; b < k2; ++b)
                std::swap(perm[b], perm[k - b]);
            ++flips;
        }
        if (flips > maxFlips)
            maxFlips = flips;
        checksum += permCount % 2 == 0 ? flips : -flips;
        // Steps to the next permutation by rotating the first r + 1 elements left by one. When
        // count[r] reaches 0 that prefix is back where it began, so the next longer one is
        // rotated; the outer loop then refills the counters below r. Reaching r == n means that
        // all 9! orders have been tried.
        for (;;) {
            if (r == n)
                return int64_t(maxFlips) * 100000 + checksum;
            int p0 = perm1[0];
            for (int c = 0; c < r; ++c)
                perm1[c] = perm1[c + 1];
            perm1[r] = p0;
            if (--count[r] > 0)
                break;
            ++r;
        }
        ++permCount;
    }
}

// One of two neighbouring integers is even, so the halving is exact. The matrix is not symmetric:
// a(0, 1) is 1/2 and a(1, 0) is 1/3.
double a(int i, int j) { return 1.0 / ((i + j) * (i + j + 1) / 2 + i + 1); }

int64_t spectral() {
    const int n = 200;
    std::vector<double> u(n, 1), v(n), tmp(n);
    // Multiplies by the matrix into tmp, then by its transpose (the swapped indices) into out. tmp
    // must be complete before the second pass, which reads all of it for each element.
    auto mulAtAv = [&](const std::vector<double>& in, std::vector<double>& out) {
        for (int i = 0; i < n; ++i) {
            double s = 0;
            for (int j = 0; j < n; ++j)
                s += a(i, j) * in[j];
            tmp[i] = s;
        }
        for (int i = 0; i < n; ++i) {
            double s = 0;
            for (int j = 0; j < n; ++j)
                s += a(j, i) * tmp[j];
            out[i] = s;
        }
    };
    for (int k = 0; k < 10; ++k) {
        mulAtAv(u, v);
        mulAtAv(v, u);
    }
    // After the last round u is the product for v, so u·v / v·v estimates the largest eigenvalue
    // without another multiplication; its root is the matrix's spectral norm.
    double vBv = 0, vv = 0;
    for (int m = 0; m < n; ++m) {
        vBv += u[m] * v[m];
        vv += v[m] * v[m];
    }
    return int64_t(std::sqrt(vBv / vv) * 1e9);
}

// The name is also the script's file name without .as and part of the key in seconds(), so all
// three must agree.
struct Kernel {
    const char* name;
    int64_t (*cpp)();
};

const Kernel kKernels[] = {{"nbody", nbody},       {"spectral", spectral}, {"fannkuch", fannkuch},
                           {"sieve", sieve},       {"strings", strings},   {"tree", tree}};

// BM_Script stores its best times here and BM_Cpp reads them for its ratios.
std::map<std::string, double>& seconds() {
    static std::map<std::string, double> s;
    return s;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The start-up of tuvo-shell-bench: an empty program, best of five runs.
double startupSeconds() {
    // The static initializer measures once, on the first call; later calls return the same value.
    // Failed runs are negative and skipped, and if all five fail the result is 0, so nothing is
    // subtracted.
    static double best = [] {
        std::string path = "/tmp/tuvo_bench_empty_" + std::to_string(getpid()) + ".as";
        if (FILE* f = std::fopen(path.c_str(), "w")) {
            std::fputs("// empty\n", f);
            std::fclose(f);
        }
        double b = -1;
        for (int i = 0; i < 5; ++i) {
            double s = runSeconds({TUVO_SHELL_BENCH, path}, true);
            if (s >= 0 && (b < 0 || s < b))
                b = s;
        }
        std::remove(path.c_str());
        return b < 0 ? 0 : b;
    }();
    return best;
}

void BM_Startup(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(startupSeconds());
    state.counters["startup_ms"] = startupSeconds() * 1e3;
}

void BM_Script(benchmark::State& state, const Kernel* k, bool compiled) {
    std::string path = TUVO_KERNELS "/";
    path.append(k->name).append(".as");
    double best = -1;
    for (auto _ : state) {
        double s = compiled ? runSeconds({TUVO_SHELL_BENCH, path}, true)
                            : runSeconds({TUVO_SHELL_BENCH, "--interpret", path}, true);
        if (s < 0) {
            state.SkipWithError("tuvo-shell-bench failed");
            return;
        }
        // Noise can make a short script seem quicker than the start-up; the floor of one
        // microsecond keeps the time positive. A run of 0.019 s against a start-up of 0.020 s
        // counts as 0.000001 s.
        s = std::max(s - startupSeconds(), 1e-6);
        state.SetIterationTime(s);
        if (best < 0 || s < best)
            best = s;
    }
    seconds()[std::string(compiled ? "compiled/" : "interpreted/") + k->name] = best < 0 ? 0 : best;
}

void BM_Cpp(benchmark::State& state, const Kernel* k) {
    double best = -1;
    int64_t result = 0;
    for (auto _ : state) {
        double start = threadCpuSeconds();
        result = k->cpp();
        benchmark::DoNotOptimize(result);
        double s = threadCpuSeconds() - start;
        state.SetIterationTime(s);
        if (best < 0 || s < best)
            best = s;
    }
    double cpp = best < 0 ? 0 : best;
    state.counters["result"] = double(result);
    // A script time that was not stored, after a failure or a filtered run, reads as 0 from the
    // map and gives a ratio of 0. With 0.030 s compiled and 0.020 s here the ratio is 1.5.
    if (cpp > 0) {
        state.counters["compiled_over_cpp"] = seconds()[std::string("compiled/") + k->name] / cpp;
        state.counters["interpreted_over_cpp"] = seconds()[std::string("interpreted/") + k->name] / cpp;
    }
}

int registerAll() {
    benchmark::RegisterBenchmark("Startup", BM_Startup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    // Both script runs are registered before the C++ one, which needs their times. The benchmarks
    // keep &k, so the kernels must stay in a static array.
    for (const Kernel& k : kKernels) {
        for (bool compiled : {true, false})
            benchmark::RegisterBenchmark((std::string(compiled ? "Compiled/" : "Interpreted/") + k.name).c_str(),
                                         BM_Script, &k, compiled)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2);
        benchmark::RegisterBenchmark((std::string("Cpp/") + k.name).c_str(), BM_Cpp, &k)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    return 0;
}

// Initializing this constant registers the benchmarks before main starts to run them.
const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
