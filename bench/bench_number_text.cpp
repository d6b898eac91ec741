// Number to text and text to number against the C++ library on the same
// values: shortest doubleToString against std::to_chars, and parseDecimal
// against std::from_chars and strtod. Before timing anything, every value's
// results are checked against the library: the shortest digits must be
// std::to_chars's (where the value is not an exact tie between two shortest
// strings, which this VM rounds up and the library to even), the default
// text must read back as the value with std::from_chars wherever its layout
// keeps every digit, and parseDecimal must give std::from_chars's double
// bit for bit. A disagreement fails the program. Ends with the ratios (ours /
// library, CPU time per value, of runs that alternate).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vm/core/NumberToText.h"
#include "vm/core/TextToNumber.h"

namespace {

constexpr size_t kValues = 1000000;

// A million doubles: three in four are random finite bit patterns (every
// exponent alike), one in four a short decimal.
const std::vector<double>& values() {
    static const std::vector<double> v = [] {
        std::vector<double> out;
        out.reserve(kValues);
        std::mt19937_64 random(42);
        while (out.size() < kValues) {
            uint64_t bits = random();
            double x;
            if (bits % 4 == 0) {
                x = static_cast<double>(random() % 1000000) / std::pow(10.0, static_cast<double>(random() % 12));
            } else {
                std::memcpy(&x, &bits, sizeof x);
                if (!std::isfinite(x)) continue;
            }
            out.push_back(x);
        }
        return out;
    }();
    return v;
}

// Their shortest texts, NUL-terminated for strtod.
const std::vector<std::string>& texts() {
    static const std::vector<std::string> t = [] {
        std::vector<std::string> out;
        out.reserve(kValues);
        for (double x : values()) {
            char buffer[64];
            auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
            out.emplace_back(buffer, result.ptr);
        }
        return out;
    }();
    return t;
}

void BM_ShortestTuvo(benchmark::State& state) {
    const auto& v = values();
    char out[tuvo::kNumberTextCapacity];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tuvo::doubleToString(tuvo::kDoubleShortest, 15, v[i], out));
        if (++i == v.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ShortestToChars(benchmark::State& state) {
    const auto& v = values();
    char out[64];
    size_t i = 0;
    for (auto _ : state) {
        auto result = std::to_chars(out, out + sizeof out, v[i]);
        benchmark::DoNotOptimize(result.ptr);
        if (++i == v.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ParseTuvo(benchmark::State& state) {
    const auto& t = texts();
    size_t i = 0;
    double value;
    for (auto _ : state) {
        const std::string& s = t[i];
        benchmark::DoNotOptimize(tuvo::parseDecimal(tuvo::TextSpan::narrow(s.data(), s.size()), value, tuvo::ParseExtent::WholeText));
        benchmark::DoNotOptimize(value);
        if (++i == t.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ParseFromChars(benchmark::State& state) {
    const auto& t = texts();
    size_t i = 0;
    double value;
    for (auto _ : state) {
        const std::string& s = t[i];
        benchmark::DoNotOptimize(std::from_chars(s.data(), s.data() + s.size(), value).ptr);
        benchmark::DoNotOptimize(value);
        if (++i == t.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ParseStrtod(benchmark::State& state) {
    const auto& t = texts();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strtod(t[i].c_str(), nullptr));
        if (++i == t.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ShortestTuvo);
BENCHMARK(BM_ShortestToChars);
BENCHMARK(BM_ParseTuvo);
BENCHMARK(BM_ParseFromChars);
BENCHMARK(BM_ParseStrtod);

uint64_t bitsOf(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// The checks described at the top; returns the number of disagreements
// (printing the first few).
int checkAgainstLibrary() {
    int failures = 0;
    auto fail = [&failures](const std::string& message) {
        if (++failures <= 10) std::fprintf(stderr, "mismatch: %s\n", message.c_str());
    };
    const auto& v = values();
    const auto& t = texts();
    for (size_t i = 0; i < v.size(); ++i) {
        const double x = v[i];
        const double magnitude = std::fabs(x);
        char out[tuvo::kNumberTextCapacity];
        const int length = tuvo::doubleToString(tuvo::kDoubleShortest, 15, x, out);
        if (magnitude >= 2.2250738585072014e-308) {
            char digits[40];
            int k;
            const int count = tuvo::shortestDigits(magnitude, digits, &k);
            char library[64];
            auto result = std::to_chars(library, library + sizeof library, magnitude, std::chars_format::scientific);
            std::string lib(library, result.ptr);
            std::string libDigits = lib.substr(0, lib.find('e'));
            libDigits.erase(std::remove(libDigits.begin(), libDigits.end(), '.'), libDigits.end());
            const int libK = std::atoi(lib.c_str() + lib.find('e') + 1) + 1;
            const std::string ours(digits, count);
            if (libDigits != ours || libK != k) {
                const bool tie = libDigits.size() == ours.size() && libK == k &&
                                 std::strtoull(libDigits.c_str(), nullptr, 10) + 1 ==
                                     std::strtoull(ours.c_str(), nullptr, 10);
                if (!tie) fail("digits of " + lib + ": " + ours + " e" + std::to_string(k));
            }
        }
        if (magnitude < 1e21) {
            double back = 0;
            auto parsed = std::from_chars(out, out + length, back);
            if (parsed.ec != std::errc() || parsed.ptr != out + length || bitsOf(back) != bitsOf(x))
                fail(std::string("default text does not read back: ") + out);
        }
        const std::string& s = t[i];
        double ours = 0, library = 0;
        const bool ok = tuvo::parseDecimal(tuvo::TextSpan::narrow(s.data(), s.size()), ours, tuvo::ParseExtent::WholeText);
        std::from_chars(s.data(), s.data() + s.size(), library);
        if (!ok || bitsOf(ours) != bitsOf(library)) fail("parse of " + s);
    }
    return failures;
}

// Keeps each repetition's time per value so that main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                nanosPerValue[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> nanosPerValue;
};

}  // namespace

// Without arguments of its own, each benchmark runs nine times, the runs of
// all of them shuffled together, so that ours and the library's alternate
// under the same load; the ratios are of the medians, with the smallest and
// largest of the runs' ratios paired in order.
int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=9";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    bool timingGiven = false;
    for (int i = 1; i < argc; i++)
        timingGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!timingGiven) {
        arguments.push_back(repetitions);
        arguments.push_back(interleaving);
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (int failures = checkAgainstLibrary()) {
        std::fprintf(stderr, "%d results disagree with the C++ library\n", failures);
        return 1;
    }
    std::printf("checked %zu values against std::to_chars and std::from_chars: all agree\n", values().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&reporter](const char* what, const char* ours, const char* theirs) {
        auto a = reporter.nanosPerValue.find(ours);
        auto b = reporter.nanosPerValue.find(theirs);
        if (a == reporter.nanosPerValue.end() || b == reporter.nanosPerValue.end())
            return;
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const size_t n = std::min(a->second.size(), b->second.size());
        double low = HUGE_VAL, high = 0;
        for (size_t i = 0; i < n; i++) {
            low = std::min(low, a->second[i] / b->second[i]);
            high = std::max(high, a->second[i] / b->second[i]);
        }
        std::printf("ratio %s: median %.2f (runs %.2f to %.2f, %zu each)\n", what,
                    median(a->second) / median(b->second), low, high, n);
    };
    ratio("shortest number to text, doubleToString / std::to_chars", "BM_ShortestTuvo", "BM_ShortestToChars");
    ratio("text to number, parseDecimal / std::from_chars", "BM_ParseTuvo", "BM_ParseFromChars");
    ratio("text to number, parseDecimal / strtod", "BM_ParseTuvo", "BM_ParseStrtod");
    benchmark::Shutdown();
    return 0;
}
