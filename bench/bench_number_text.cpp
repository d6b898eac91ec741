// Number to text and text to number against the C++ library on the same
// values: shortest doubleToString against std::to_chars, and parseDecimal
// against strtod. Ends with the two ratios (ours / library, per value).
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
        benchmark::DoNotOptimize(tuvo::parseDecimal(tuvo::TextSpan::narrow(s.data(), s.size()), value, true));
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
BENCHMARK(BM_ParseStrtod);

// Keeps each run's time per value so that main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations > 0) nanosPerValue[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanosPerValue;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    values();
    texts();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&reporter](const char* ours, const char* theirs) {
        auto a = reporter.nanosPerValue.find(ours);
        auto b = reporter.nanosPerValue.find(theirs);
        if (a == reporter.nanosPerValue.end() || b == reporter.nanosPerValue.end() || b->second <= 0) return -1.0;
        return a->second / b->second;
    };
    std::printf("ratio shortest number to text, doubleToString / std::to_chars: %.2f\n",
                ratio("BM_ShortestTuvo", "BM_ShortestToChars"));
    std::printf("ratio text to number, parseDecimal / strtod: %.2f\n", ratio("BM_ParseTuvo", "BM_ParseStrtod"));
    benchmark::Shutdown();
    return 0;
}
