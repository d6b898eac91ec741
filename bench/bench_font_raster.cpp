// Rasterizes every glyph of DejaVu Sans at 12, 24 and 96 pixels per em,
// hinted and unhinted, with the font engine and with FreeType doing the same
// work (FreeType is the reference only: it is linked into this benchmark,
// never into the engine). Items are glyphs; the "ratio" counter of an
// engine run is its time per glyph over FreeType's for the same case.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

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

void BM_FreeTypeRaster(benchmark::State& state) {
    int ppem = int(state.range(0));
    bool hinted = state.range(1) != 0;
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    FT_New_Memory_Face(library, fontBytes().data(), FT_Long(fontBytes().size()), 0, &face);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem));
    FT_Int32 flags = (hinted ? FT_LOAD_TARGET_NORMAL : FT_LOAD_NO_HINTING) | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER;
    // An untimed pass first: a face's first loads read its tables.
    for (FT_Long g = 0; g < face->num_glyphs; g++) FT_Load_Glyph(face, FT_UInt(g), flags);
    int64_t glyphs = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (FT_Long g = 0; g < face->num_glyphs; g++) {
            FT_Load_Glyph(face, FT_UInt(g), flags);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
        glyphs += face->num_glyphs;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    freeTypeTimes()[caseKey(ppem, hinted)] = seconds / double(glyphs);
    state.SetItemsProcessed(glyphs);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void BM_EngineRaster(benchmark::State& state) {
    int ppem = int(state.range(0));
    bool hinted = state.range(1) != 0;
    int32_t err = 0;
    MemoryFontSource* source = createMemoryFontSource(defaultEngineAllocator(), &err, fontBytes().data(),
                                                      fontBytes().size(), 0, nullptr);
    FontFile* font = openFontFile(defaultEngineAllocator(), &err, &source->base, 0);
    GlyphScaler* scaler = GlyphScaler::create(defaultEngineAllocator(), &err, font, defaultEngineAllocator(),
                                              kRenderGray, hinted ? kScaleHint : 0);
    GlyphBitmap bitmap = {};
    GlyphTransform t = {ppem << 16, 0, 0, ppem << 16, 0, 0};
    uint32_t count = GlyphScaler::glyphCount(scaler);
    for (uint32_t g = 0; g < count; g++) {
        err = 0;
        GlyphScaler::getBitmap(scaler, &err, g, t, &bitmap);
    }
    int64_t glyphs = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (uint32_t g = 0; g < count; g++) {
            err = 0;
            GlyphScaler::getBitmap(scaler, &err, g, t, &bitmap);
            benchmark::DoNotOptimize(bitmap.pixels);
        }
        glyphs += count;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(glyphs);
    auto reference = freeTypeTimes().find(caseKey(ppem, hinted));
    if (reference != freeTypeTimes().end() && glyphs > 0)
        state.counters["ratio"] = (seconds / double(glyphs)) / reference->second;
    std::free(bitmap.pixels);
    GlyphScaler::destroy(scaler);
    FontFile::close(font);
    source->base.destroy(&source->base);
}

}  // namespace

// Each case's FreeType run comes just before the engine's, so that the two
// share the machine's load of the moment and the engine's run can report
// its ratio.
int main(int argc, char** argv) {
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
