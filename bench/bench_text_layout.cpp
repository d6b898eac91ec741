// Shaping and line breaking of a 100 KB text of Latin, Arabic and
// Devanagari paragraphs into lines of a fixed width: the font engine's
// layout (analysis, break opportunities, shaping, the line breaker) against
// HarfBuzz shaping plus ICU line breaking (and a greedy fit over the
// advances) on the same paragraphs and fonts. The oracle
// libraries are linked here only. Items are UTF-16 units; the "ratio"
// counter of the engine's run is its processor time over HarfBuzz + ICU's
// (processor time, so that other work on the machine does not skew it).

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/TextLayoutCorpus.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/UnicodeProperties.h"
#include "player/fontengine/layout/LayoutPasses.h"
#include "player/fontengine/layout/LineBreakOpportunities.h"
#include "player/fontengine/layout/LineBreaker.h"
#include "player/fontengine/layout/TextShaper.h"

namespace {

using namespace tuvo;
using bench::cpuSeconds;
using bench::kLayoutLineWidth;
using bench::kLayoutScripts;
using bench::kLayoutSize;
using bench::LayoutParagraph;

double& harfBuzzSeconds() {
    static double seconds = 0;
    return seconds;
}

void BM_HarfBuzzIcu(benchmark::State& state) {
    bench::HarfBuzzIcuLayout layout;
    int64_t lines = 0;
    double start = cpuSeconds();
    for (auto _ : state)
        lines += layout.run();
    harfBuzzSeconds() = (cpuSeconds() - start) / double(state.iterations());
    state.counters["lines"] = double(lines) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * bench::layoutTotalUnits());
}

void BM_EngineLayout(benchmark::State& state) {
    std::vector<uint8_t> data[3];
    MemoryFontSource* sources[3];
    FontFile* fonts[3];
    for (int s = 0; s < 3; ++s) {
        int32_t err = 0;
        data[s] = bench::readLayoutFile(kLayoutScripts[s].font);
        sources[s] = createMemoryFontSource(defaultEngineAllocator(), &err, data[s].data(), data[s].size(), 0, nullptr);
        fonts[s] = openFontFile(defaultEngineAllocator(), &err, &sources[s]->base, 0);
    }
    int32_t engineError = 0;
    JustifierEngine* engine = JustifierEngine::createSpace(defaultEngineAllocator(), &engineError, nullptr);
    engine->setLineJustification(kJustifyNone);
    int64_t lines = 0;
    double start = cpuSeconds();
    for (auto _ : state) {
        for (const LayoutParagraph& p : bench::layoutParagraphs()) {
            int32_t err = 0;
            GlyphRun* run = GlyphRun::create(defaultEngineAllocator(), &err, -1);
            GlyphRun::appendText(run, reinterpret_cast<const uint16_t*>(p.utf16.data()), 0, int32_t(p.utf16.size()),
                                 nextCodePointUtf16, 0);
            for (uint32_t i = 0; i < run->count; ++i) {
                run->glyphs[i].slotB = fonts[p.script];
                run->glyphs[i].fontSize = kLayoutSize * 2048;
            }
            // The text engine's order: analysis, break opportunities,
            // shaping, then one line at a time.
            analyzeText(run, 0, run->count);
            assignBreakOpportunities(run, 0, run->count, engine);
            uint32_t end = shapeRun(run, 0, run->count, nullptr, 0);
            for (uint32_t first = 0; first < end;) {
                LineBreakResult r;
                end = breakLine(run, first, end, kLayoutLineWidth * 2048, 0, engine, nullptr, nullptr, nullptr, &r);
                if (r.lineEnd <= first) break;
                first = r.lineEnd;
                ++lines;
            }
            GlyphRun::destroy(run);
        }
    }
    double seconds = (cpuSeconds() - start) /
                     double(state.iterations());
    state.counters["lines"] = double(lines) / double(state.iterations());
    if (harfBuzzSeconds() > 0) state.counters["ratio"] = seconds / harfBuzzSeconds();
    state.SetItemsProcessed(state.iterations() * bench::layoutTotalUnits());
    JustifierEngine::destroy(engine);
    for (int s = 0; s < 3; ++s) {
        FontFile::close(fonts[s]);
        sources[s]->base.destroy(&sources[s]->base);
    }
}

// HarfBuzz first, so that the engine's run can report its ratio.
BENCHMARK(BM_HarfBuzzIcu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineLayout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
