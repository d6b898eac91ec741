// Formatting a million numbers the way NumberFormatter.formatNumber does
// (the number format core over the platform's formatter, with its checks
// and digit substitution) beside ICU's unum_formatDouble called directly
// with the same locale. Counters: processor seconds of both and their ratio
// (goal ≤ 1.3), for a locale with Latin digits and one whose digits the
// core substitutes.
#include <benchmark/benchmark.h>

#include <unicode/unum.h>

#include <string>
#include <vector>

#include "bench/ProcessRun.h"
#include "player/api/globalization/NumberFormatCore.h"
#include "player/core/locale/LocaleStatus.h"

using namespace tuvo;

namespace {

constexpr int kValues = 1000000;

const std::vector<double>& values() {
    static std::vector<double> v = [] {
        std::vector<double> out(kValues);
        uint32_t seed = 7;
        for (double& x : out) {
            seed = seed * 1103515245u + 12345u;
            x = (double(seed >> 8) - 8388608.0) * 0.37;
        }
        return out;
    }();
    return v;
}

void measure(benchmark::State& state, const char* locale, bool substitute) {
    int32_t status = 0;
    std::unique_ptr<NumberFormatCore> core =
        NumberFormatCore::create(NumberFormatStyle::Number, *ParsedLocale::parse(locale), status);
    if (!core) {
        state.SkipWithError("no formatter");
        return;
    }
    if (substitute)
        core->setNumberAttribute(kAttrDigitsType, 0x0966, status);
    std::string icuId = locale;
    icuId[2] = '_';
    UErrorCode e = U_ZERO_ERROR;
    UNumberFormat* direct = unum_open(UNUM_DECIMAL, nullptr, 0, icuId.c_str(), nullptr, &e);
    double ours = 0, theirs = 0, runs = 0;
    size_t sink = 0;
    std::u16string out;
    for (auto _ : state) {
        double start = bench::threadCpuSeconds();
        for (double v : values()) {
            core->format(v, 0, true, CurrencyTextMode::IsoCode, out, status);
            sink += out.size();
        }
        ours += bench::threadCpuSeconds() - start;
        start = bench::threadCpuSeconds();
        UChar buffer[128];
        for (double v : values())
            sink += size_t(unum_formatDouble(direct, v, buffer, 128, nullptr, &e));
        theirs += bench::threadCpuSeconds() - start;
        runs += 1;
    }
    unum_close(direct);
    benchmark::DoNotOptimize(sink);
    state.counters["ours_s"] = ours / runs;
    state.counters["icu_s"] = theirs / runs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

void BM_FormatBesideIcu(benchmark::State& state) { measure(state, "en-US", false); }
BENCHMARK(BM_FormatBesideIcu)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FormatWithDevanagariDigitsBesideIcu(benchmark::State& state) { measure(state, "hi-IN", true); }
BENCHMARK(BM_FormatWithDevanagariDigitsBesideIcu)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
