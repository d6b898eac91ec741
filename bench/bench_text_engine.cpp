// TextBlock.createTextLine from a compiled script on a launched player over
// the 100 KB corpus of Latin, Arabic and Devanagari paragraphs at a fixed
// width, beside HarfBuzz shaping plus ICU line breaking of the same text
// (TextLayoutCorpus.h). The "ratio" counter of the engine's run is its
// processor time over HarfBuzz + ICU's; its time includes loading the
// script's block (a few milliseconds).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/TextLayoutCorpus.h"
#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

double& baselineSeconds() {
    static double seconds = 0;
    return seconds;
}

void BM_HarfBuzzIcu(benchmark::State& state) {
    bench::HarfBuzzIcuLayout layout;
    int64_t lines = 0;
    double start = bench::cpuSeconds();
    for (auto _ : state)
        lines += layout.run();
    baselineSeconds() = (bench::cpuSeconds() - start) / double(state.iterations());
    state.counters["lines"] = double(lines) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * bench::layoutTotalUnits());
}

std::string quoted(const std::string& utf8) {
    std::string out = "'";
    for (char c : utf8) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// The script: every paragraph in its own block, cut into lines one after
// another; the line count is traced.
std::string layoutProgram() {
    std::string source = "import zarvel.text.engine.*;\nvar texts:Array = [";
    for (const bench::LayoutParagraph& p : bench::layoutParagraphs())
        source += quoted(p.utf8) + ",\n";
    source += "];\nvar scripts:Array = [";
    for (const bench::LayoutParagraph& p : bench::layoutParagraphs())
        source += std::to_string(p.script) + ",";
    source += "];\nvar formats:Array = [";
    for (const bench::LayoutScript& s : bench::kLayoutScripts)
        source += "new ElementFormat(new FontDescription(" + quoted(s.family) + "), " +
                  std::to_string(bench::kLayoutSize) + "),";
    source += "];\nvar lines:int = 0;\n"
              "for (var i:int = 0; i < texts.length; i++) {\n"
              "  var b:TextBlock = new TextBlock(new TextElement(texts[i], formats[scripts[i]]));\n"
              "  for (var l:TextLine = b.createTextLine(null, " + std::to_string(bench::kLayoutLineWidth) + ");\n"
              "       l != null; l = b.createTextLine(l, " + std::to_string(bench::kLayoutLineWidth) + ")) lines++;\n"
              "}\n"
              "trace(lines);\n";
    return source;
}

void BM_CreateTextLine(benchmark::State& state) {
    VirtualClock clock{1.7e12};
    setPlatformClock(&clock);
    testing::TempApplication app;
    AppRuntime* host = AppRuntime::instance();
    if (!host->launch(app.options()) || !host->createMovieSecurityContext("app:/main.swf")) {
        state.SkipWithError("the player did not launch");
        return;
    }
    std::unique_ptr<testing::CompiledProgram> program = testing::compileProgram(layoutProgram());
    if (!program->record) {
        state.SkipWithError(program->errors.c_str());
        return;
    }
    auto* player = static_cast<PlatformPlayer*>(host->player());
    double lines = 0;
    double seconds = 0;
    for (auto _ : state) {
        double start = bench::cpuSeconds();
        host->runBlock(program->record.get());
        seconds += bench::cpuSeconds() - start;
        std::vector<std::string> trace = player->linuxPlatform().takeTrace();
        lines = trace.empty() ? 0 : std::stod(trace.back());
    }
    seconds /= double(state.iterations());
    state.counters["lines"] = lines;
    if (baselineSeconds() > 0)
        state.counters["ratio"] = seconds / baselineSeconds();
    state.SetItemsProcessed(state.iterations() * bench::layoutTotalUnits());
    AppRuntime::destroyInstance();
    setPlatformClock(nullptr);
}

// HarfBuzz first, so that the engine's run can report its ratio.
BENCHMARK(BM_HarfBuzzIcu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateTextLine)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tuvo

BENCHMARK_MAIN();
