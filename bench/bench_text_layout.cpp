// Shaping and line breaking of a 100 KB text of Latin, Arabic and
// Devanagari paragraphs into lines of a fixed width: the font engine's
// layout (analysis, break opportunities, shaping, the line breaker) against
// HarfBuzz shaping plus ICU line breaking (and a greedy fit over the
// advances) on the same paragraphs and fonts. The oracle
// libraries are linked here only. Items are UTF-16 units; the "ratio"
// counter of the engine's run is its processor time over HarfBuzz + ICU's
// (processor time, so that other work on the machine does not skew it).

#include <benchmark/benchmark.h>
#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/UnicodeProperties.h"
#include "player/fontengine/layout/LayoutPasses.h"
#include "player/fontengine/layout/LineBreakOpportunities.h"
#include "player/fontengine/layout/LineBreaker.h"
#include "player/fontengine/layout/TextShaper.h"

namespace {

using namespace tuvo;

struct Script {
    const char* font;
    const char* sentence;
};

const Script kScripts[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
     "The office staff waved at the fluffy affine AVA Tower, then walked on to the river. "},
    {"/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
     "\xD9\x83\xD8\xAA\xD8\xA8 \xD8\xA7\xD9\x84\xD8\xB7\xD8\xA7\xD9\x84\xD8\xA8 \xD8\xA7\xD9\x84\xD8\xAF\xD8\xB1\xD8\xB3 "
     "\xD9\x81\xD9\x8A \xD8\xA7\xD9\x84\xD9\x85\xD9\x83\xD8\xAA\xD8\xA8\xD8\xA9 \xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9. "},
    {"/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf",
     "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 \xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80 "
     "\xE0\xA4\xB5\xE0\xA4\xBF\xE0\xA4\xA6\xE0\xA5\x8D\xE0\xA4\xAF\xE0\xA4\xBE\xE0\xA4\xB2\xE0\xA4\xAF \xE0\xA4\xA7\xE0\xA4\xB0\xE0\xA5\x8D\xE0\xA4\xAE "
     "\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA5\x80\xE0\xA5\xA4 "},
};

constexpr int32_t kLineWidth = 400;  // pixels at 12 px
constexpr int32_t kSize = 12;

struct Paragraph {
    int script;
    std::string utf8;
    std::u16string utf16;
};

std::u16string utf16Of(const std::string& s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), size_t(u.length()));
}

// Paragraphs of eight sentences, the scripts in turn, up to 100 KB.
const std::vector<Paragraph>& paragraphs() {
    static std::vector<Paragraph> list = [] {
        std::vector<Paragraph> out;
        size_t bytes = 0;
        for (int k = 0; bytes < 100 * 1024; ++k) {
            Paragraph p;
            p.script = k % 3;
            for (int s = 0; s < 8; ++s) p.utf8 += kScripts[p.script].sentence;
            p.utf16 = utf16Of(p.utf8);
            bytes += p.utf8.size();
            out.push_back(std::move(p));
        }
        return out;
    }();
    return list;
}

int64_t totalUnits() {
    int64_t n = 0;
    for (const Paragraph& p : paragraphs()) n += int64_t(p.utf16.size());
    return n;
}

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Greedy lines over advances (in one unit) with break opportunities before
// the given UTF-16 positions.
int64_t greedyLines(const std::vector<std::pair<uint32_t, int64_t>>& clusters, const std::vector<uint8_t>& breakBefore,
                    int64_t width) {
    int64_t lines = 1, used = 0, sinceBreak = 0;
    for (const auto& [position, advance] : clusters) {
        if (position < breakBefore.size() && breakBefore[position]) sinceBreak = 0;
        used += advance;
        sinceBreak += advance;
        if (used > width && sinceBreak < used) {
            ++lines;
            used = sinceBreak;
        }
    }
    return lines;
}

double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double& harfBuzzSeconds() {
    static double seconds = 0;
    return seconds;
}

void BM_HarfBuzzIcu(benchmark::State& state) {
    hb_font_t* fonts[3];
    std::vector<uint8_t> data[3];
    for (int s = 0; s < 3; ++s) {
        data[s] = readFile(kScripts[s].font);
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data[s].data()), unsigned(data[s].size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        fonts[s] = hb_font_create(face);
        hb_font_set_scale(fonts[s], kSize * 2048, kSize * 2048);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::BreakIterator* breaker = icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status);
    hb_buffer_t* buffer = hb_buffer_create();
    int64_t lines = 0;
    double start = cpuSeconds();
    for (auto _ : state) {
        for (const Paragraph& p : paragraphs()) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(p.utf16.data()), int(p.utf16.size()), 0,
                                int(p.utf16.size()));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(fonts[p.script], buffer, nullptr, 0);
            unsigned count = 0;
            hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
            hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
            std::vector<std::pair<uint32_t, int64_t>> clusters(count);
            for (unsigned i = 0; i < count; ++i) clusters[i] = {info[i].cluster, pos[i].x_advance};
            icu::UnicodeString text(false, reinterpret_cast<const UChar*>(p.utf16.data()), int32_t(p.utf16.size()));
            breaker->setText(text);
            std::vector<uint8_t> breakBefore(p.utf16.size() + 1, 0);
            for (int32_t b = breaker->first(); b != icu::BreakIterator::DONE; b = breaker->next()) breakBefore[size_t(b)] = 1;
            lines += greedyLines(clusters, breakBefore, int64_t(kLineWidth) * 2048);
        }
    }
    harfBuzzSeconds() = (cpuSeconds() - start) /
                        double(state.iterations());
    state.counters["lines"] = double(lines) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * totalUnits());
    hb_buffer_destroy(buffer);
    delete breaker;
    for (hb_font_t* f : fonts) hb_font_destroy(f);
}

void BM_EngineLayout(benchmark::State& state) {
    std::vector<uint8_t> data[3];
    MemoryFontSource* sources[3];
    FontFile* fonts[3];
    for (int s = 0; s < 3; ++s) {
        int32_t err = 0;
        data[s] = readFile(kScripts[s].font);
        sources[s] = createMemoryFontSource(defaultEngineAllocator(), &err, data[s].data(), data[s].size(), 0, nullptr);
        fonts[s] = openFontFile(defaultEngineAllocator(), &err, &sources[s]->base, 0);
    }
    int32_t engineError = 0;
    JustifierEngine* engine = JustifierEngine::createSpace(defaultEngineAllocator(), &engineError, nullptr);
    engine->setLineJustification(kJustifyNone);
    int64_t lines = 0;
    double start = cpuSeconds();
    for (auto _ : state) {
        for (const Paragraph& p : paragraphs()) {
            int32_t err = 0;
            GlyphRun* run = GlyphRun::create(defaultEngineAllocator(), &err, -1);
            GlyphRun::appendText(run, reinterpret_cast<const uint16_t*>(p.utf16.data()), 0, int32_t(p.utf16.size()),
                                 nextCodePointUtf16, 0);
            for (uint32_t i = 0; i < run->count; ++i) {
                run->glyphs[i].slotB = fonts[p.script];
                run->glyphs[i].fontSize = kSize * 2048;
            }
            // The text engine's order: analysis, break opportunities,
            // shaping, then one line at a time.
            analyzeText(run, 0, run->count);
            assignBreakOpportunities(run, 0, run->count, engine);
            uint32_t end = shapeRun(run, 0, run->count, nullptr, 0);
            for (uint32_t first = 0; first < end;) {
                LineBreakResult r;
                end = breakLine(run, first, end, kLineWidth * 2048, 0, engine, nullptr, nullptr, nullptr, &r);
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
    state.SetItemsProcessed(state.iterations() * totalUnits());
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
