// Rasterizes every glyph of DejaVu Sans at 12, 24 and 96 pixels per em,
// hinted and unhinted, with the font engine and with FreeType doing the same
// work (FreeType is the reference only: it is linked into this benchmark,
// never into the engine). Items are glyphs; the "ratio" counter of an
// engine run is its time per glyph over FreeType's for the same case.
//
// --instructions counts, under callgrind, the instructions of one pass over
// the font for each case and engine (after an untimed pass, which only the
// counted pass's function is not part of): unlike the times, a busy machine
// does not move them. --pass ENGINE PPEM HINTED (ENGINE "engine" or
// "freetype") runs that one pass, for callgrind or perf by hand.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ProcessRun.h"
#include "player/fontengine/GlyphScaler.h"

namespace {

using namespace tuvo;

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint8_t>& fontBytes() {
    static std::vector<uint8_t> bytes = [] {
        std::ifstream in(kFont, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// Seconds per glyph of the FreeType runs, by case, for the ratios.
std::map<int, double>& freeTypeTimes() {
    static std::map<int, double> times;
    return times;
}

int caseKey(int ppem, bool hinted) { return ppem * 2 + (hinted ? 1 : 0); }

// FreeType with the font at one size, after an untimed pass (a face's first
// loads read its tables).
struct FreeTypeCase {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Int32 flags = 0;

    FreeTypeCase(int ppem, bool hinted) {
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, fontBytes().data(), FT_Long(fontBytes().size()), 0, &face);
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem));
        flags = (hinted ? FT_LOAD_TARGET_NORMAL : FT_LOAD_NO_HINTING) | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER;
        pass();
    }
    ~FreeTypeCase() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    int64_t pass() {
        for (FT_Long g = 0; g < face->num_glyphs; g++) {
            FT_Load_Glyph(face, FT_UInt(g), flags);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
        return face->num_glyphs;
    }
};

// The engine with the font at one size, after an untimed pass.
struct EngineCase {
    MemoryFontSource* source = nullptr;
    FontFile* font = nullptr;
    GlyphScaler* scaler = nullptr;
    GlyphBitmap bitmap = {};
    GlyphTransform transform;

    EngineCase(int ppem, bool hinted) : transform{ppem << 16, 0, 0, ppem << 16, 0, 0} {
        int32_t err = 0;
        source = createMemoryFontSource(defaultEngineAllocator(), &err, fontBytes().data(), fontBytes().size(), 0,
                                        nullptr);
        font = openFontFile(defaultEngineAllocator(), &err, &source->base, 0);
        scaler = GlyphScaler::create(defaultEngineAllocator(), &err, font, defaultEngineAllocator(), kRenderGray,
                                     hinted ? kScaleHint : 0);
        pass();
    }
    ~EngineCase() {
        std::free(bitmap.pixels);
        GlyphScaler::destroy(scaler);
        FontFile::close(font);
        source->base.destroy(&source->base);
    }
    int64_t pass() {
        uint32_t count = GlyphScaler::glyphCount(scaler);
        for (uint32_t g = 0; g < count; g++) {
            int32_t err = 0;
            GlyphScaler::getBitmap(scaler, &err, g, transform, &bitmap);
            benchmark::DoNotOptimize(bitmap.pixels);
        }
        return count;
    }
};

// Runs a case's passes for the benchmark's iterations; the glyphs drawn
// and the wall seconds they took.
template <class Case>
std::pair<int64_t, double> timedPasses(benchmark::State& state) {
    Case run(int(state.range(0)), state.range(1) != 0);
    int64_t glyphs = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) glyphs += run.pass();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(glyphs);
    return {glyphs, seconds};
}

void BM_FreeTypeRaster(benchmark::State& state) {
    auto [glyphs, seconds] = timedPasses<FreeTypeCase>(state);
    freeTypeTimes()[caseKey(int(state.range(0)), state.range(1) != 0)] = seconds / double(glyphs);
}

void BM_EngineRaster(benchmark::State& state) {
    auto [glyphs, seconds] = timedPasses<EngineCase>(state);
    auto reference = freeTypeTimes().find(caseKey(int(state.range(0)), state.range(1) != 0));
    if (reference != freeTypeTimes().end() && glyphs > 0)
        state.counters["ratio"] = (seconds / double(glyphs)) / reference->second;
}

// The pass callgrind counts (its own name is what it toggles on).
template <typename Case>
__attribute__((noinline)) int64_t countedFontPass(Case& run) {
    return run.pass();
}

int runOnePass(const std::string& engine, int ppem, bool hinted) {
    if (engine == "engine") {
        EngineCase run(ppem, hinted);
        countedFontPass(run);
    } else if (engine == "freetype") {
        FreeTypeCase run(ppem, hinted);
        countedFontPass(run);
    } else {
        std::fprintf(stderr, "--pass: engine is \"engine\" or \"freetype\", not \"%s\"\n", engine.c_str());
        return 2;
    }
    return 0;
}

// The instructions of one counted pass (0 when valgrind is missing or the
// run failed): the total of callgrind's summary line "Collected : N".
uint64_t countInstructions(const char* engine, int ppem, bool hinted) {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 0;
    self[length] = 0;
    std::string out = "/tmp/bench_font_raster." + std::to_string(getpid()) + ".out";
    uint64_t count = tuvo::bench::callgrindInstructions(
        TUVO_VALGRIND_PATH, {self, "--pass", engine, std::to_string(ppem), hinted ? "1" : "0"},
        "*countedFontPass*", out);
    std::remove(out.c_str());
    return count;
}

int printInstructions() {
    std::printf("case   engine (M)  FreeType (M)  ratio\n");
    for (int hinted : {0, 1})
        for (int ppem : {12, 24, 96}) {
            double ours = double(countInstructions("engine", ppem, hinted)) / 1e6;
            double theirs = double(countInstructions("freetype", ppem, hinted)) / 1e6;
            std::printf("%2d/%d   %10.1f  %12.1f  %5.2f\n", ppem, hinted, ours, theirs,
                        theirs > 0 ? ours / theirs : 0.0);
        }
    return 0;
}

}  // namespace

// Each case's FreeType run comes just before the engine's, so that the two
// share the machine's load of the moment and the engine's run can report
// its ratio.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--instructions") == 0) return printInstructions();
    if (argc == 5 && std::strcmp(argv[1], "--pass") == 0)
        return runOnePass(argv[2], std::atoi(argv[3]), std::atoi(argv[4]) != 0);
    for (int hinted : {0, 1})
        for (int ppem : {12, 24, 96}) {
            benchmark::RegisterBenchmark("BM_FreeTypeRaster", BM_FreeTypeRaster)
                ->Args({ppem, hinted})
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_EngineRaster", BM_EngineRaster)
                ->Args({ppem, hinted})
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
