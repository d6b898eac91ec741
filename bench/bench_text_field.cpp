// Text field layout and drawing beside pango over cairo doing the same
// work with the same installed font family:
// - a guide screen's work: setting and measuring 1,000 short fields;
// - a full 1280x720 field of 200 wrapped lines in several formats laid out
//   and painted into pixels;
// - a paragraph of 6,100 UTF-16 units of English and Arabic sentences laid
//   out 600 px wide, beside HarfBuzz shaping the same sentences with their
//   fonts and ICU's line breaks with a greedy fit over the advances.
// Each pair runs pango first; the field's run reports "ratio", its
// processor time over pango's (goal: at most 1.0).
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/TextLayoutCorpus.h"
#include "player/text/DeviceFontTable.h"
#include "player/text/EngineFontRenderer.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldPainter.h"

namespace tuvo {
namespace {

// Counts the time of all threads of the process, not wall time; callers subtract two readings.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Processor seconds per iteration of the pango runs.
double& pangoShortFields() {
    // Zero means that the pango run has not taken place, for instance when a filter left it out;
    // the field's run then reports no ratio. The other two baselines work the same way.
    static double seconds = 0;
    return seconds;
}
double& pangoLongField() {
    static double seconds = 0;
    return seconds;
}
double& harfBuzzMixedParagraph() {
    static double seconds = 0;
    return seconds;
}

const char16_t kShortText[] = u"Check the RS-485 wiring";
// Sizes are in pixels. RichEdit takes twentieths of a pixel, so 35 becomes 700 there, while pango
// takes units of PANGO_SCALE.
constexpr int32_t kShortSizePx = 35;
constexpr int32_t kLongSizePx = 12;
constexpr int kLongLines = 200;
// Every 200 characters, 50 are bold and blue.
constexpr int kFormatEvery = 200, kFormatLength = 50;

// Each line has 63 characters with its newline, so the text is 12,600 units long and kFormatEvery
// splits it into 63 stretches.
std::u16string longText() {
    std::u16string text;
    for (int i = 0; i < kLongLines; ++i)
        text += u"Line of the advice text with several words to wrap and measure\n";
    return text;
}

// Writes one byte per unit, so a byte offset in the result equals the unit index in the source.
// The format ranges of the two long runs rely on this; a character above 0x7F would be cut to its
// low byte.
std::string utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out.push_back(char(c));  // the texts are ASCII
    return out;
}

// The family both sides draw with: the one the device-font table installs
// for the guide's face.
const char* family() { return installedFamilyFor("Lucida Sans"); }

// Bounds are given as left, right, top, bottom in twentieths of a pixel: 300 px wide becomes 6000.
// The renderer is passed as a plain pointer, and callers declare it before their fields so that it
// is destroyed after them.
std::unique_ptr<RichEdit> newField(EngineFontRenderer* renderer, int32_t widthPx, int32_t heightPx, uint32_t flags) {
    auto edit = std::make_unique<RichEdit>(renderer, 51);
    edit->flags = kEditReadOnly | flags;
    edit->charFormat.font.setName("Lucida Sans", 51);
    // The short text's size is the default, -700; runs with another size overwrite it before they
    // set the text.
    edit->charFormat.size = -kShortSizePx * 20;
    edit->setBounds({0, widthPx * 20, 0, heightPx * 20});
    return edit;
}

// The caller frees the result. An absolute size is in device units, so the 35 px do not depend on
// a resolution setting as points would.
PangoFontDescription* pangoFont(int32_t sizePx) {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, family());
    pango_font_description_set_absolute_size(font, sizePx * PANGO_SCALE);
    return font;
}

void BM_PangoSetTextAndMeasureThousandLayouts(benchmark::State& state) {
    // The default font map belongs to pango, so it is not released at the end; the context made
    // from it is.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* font = pangoFont(kShortSizePx);
    std::vector<PangoLayout*> layouts;
    for (int i = 0; i < 1000; ++i) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        // Four pixels less than the field's 300, just as the long run uses 1276 for a field of
        // 1280 and starts drawing at 2, 2.
        pango_layout_set_width(layout, 296 * PANGO_SCALE);
        layouts.push_back(layout);
    }
    std::string text = utf8(kShortText);
    double start = cpuSeconds();
    for (auto _ : state) {
        int64_t sum = 0;
        for (PangoLayout* layout : layouts) {
            pango_layout_set_text(layout, text.c_str(), int(text.size()));
            int w = 0, h = 0;
            // Pango lays out lazily: setting the text only drops the old layout, and asking for
            // the size is what does the work being timed.
            pango_layout_get_pixel_size(layout, &w, &h);
            sum += w + h;
        }
        // Uses the sum so that the measuring cannot be dropped as dead code.
        benchmark::DoNotOptimize(sum);
    }
    pangoShortFields() = (cpuSeconds() - start) / double(state.iterations());
    for (PangoLayout* layout : layouts)
        g_object_unref(layout);
    pango_font_description_free(font);
    g_object_unref(context);
}
BENCHMARK(BM_PangoSetTextAndMeasureThousandLayouts)->Unit(benchmark::kMillisecond);

void BM_SetTextAndMeasureThousandFields(benchmark::State& state) {
    EngineFontRenderer renderer;
    std::vector<std::unique_ptr<RichEdit>> fields;
    // The fields are made before the clock starts, like the pango layouts, so both runs time only
    // setting and measuring. Flags of 0 add neither word wrap nor multiline.
    for (int i = 0; i < 1000; ++i)
        fields.push_back(newField(&renderer, 300, 60, 0));
    std::u16string text = kShortText;
    double start = cpuSeconds();
    for (auto _ : state) {
        int64_t sum = 0;
        for (auto& f : fields) {
            f->setPlainText(text.data(), int64_t(text.size()));
            sum += f->textWidth() + f->textHeight();
        }
        benchmark::DoNotOptimize(sum);
    }
    double seconds = (cpuSeconds() - start) / double(state.iterations());
    if (pangoShortFields() > 0)
        state.counters["ratio"] = seconds / pangoShortFields();
}
BENCHMARK(BM_SetTextAndMeasureThousandFields)->Unit(benchmark::kMillisecond);

void BM_PangoLayoutAndPaintTwoHundredLines(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 720);
    cairo_t* cr = cairo_create(surface);
    PangoFontDescription* font = pangoFont(kLongSizePx);
    std::string text = utf8(longText());
    double start = cpuSeconds();
    for (auto _ : state) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        // CLEAR zeroes the surface, but left in force it would make the text erase instead of
        // paint, so OVER is restored before drawing.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        // The layout is made anew in each iteration, as the field is in the matching run, so
        // neither side reuses lines from the iteration before.
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, 1276 * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        pango_layout_set_text(layout, text.c_str(), int(text.size()));
        PangoAttrList* attributes = pango_attr_list_new();
        for (size_t at = 0; at < text.size(); at += kFormatEvery) {
            PangoAttribute* bold = pango_attr_weight_new(PANGO_WEIGHT_BOLD);
            // Pango's channels have 16 bits: 0x33 times 0x101 is 0x3333, so this is the same
            // colour as 0x336699 in the field's run.
            PangoAttribute* color = pango_attr_foreground_new(0x3333, 0x6666, 0x9999);
            // Pango counts these positions in bytes; they match the field's unit positions only
            // because the text is ASCII. The end is exclusive, so the first range is 0 to 50.
            bold->start_index = color->start_index = guint(at);
            bold->end_index = color->end_index = guint(at + kFormatLength);
            // The list takes ownership of both attributes, so they are not freed here. The layout
            // holds its own reference to the list, which allows the unref right after it is set.
            pango_attr_list_insert(attributes, bold);
            pango_attr_list_insert(attributes, color);
        }
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
        cairo_move_to(cr, 2, 2);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        // Cairo requires a flush before the pixels are read directly, so that pending drawing
        // reaches them.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    pangoLongField() = (cpuSeconds() - start) / double(state.iterations());
    pango_font_description_free(font);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_PangoLayoutAndPaintTwoHundredLines)->Unit(benchmark::kMillisecond);

void BM_LayoutAndPaintTwoHundredLines(benchmark::State& state) {
    EngineFontRenderer renderer;
    std::u16string text = longText();
    std::vector<uint32_t> pixels(size_t(1280) * 720);
    TextPixels target{pixels.data(), 1280, 720, 1280};
    double start = cpuSeconds();
    for (auto _ : state) {
        // The counterpart of the CLEAR paint in the pango run, timed as well.
        std::fill(pixels.begin(), pixels.end(), 0u);
        auto field = newField(&renderer, 1280, 720, kEditWordWrap | kEditMultiline);
        // Replaces the -700 from newField with -240 before the text is set.
        field->charFormat.size = -kLongSizePx * 20;
        field->setPlainText(text.data(), int64_t(text.size()));
        // The same ranges as pango's attributes: 50 units from every multiple of 200, the last
        // from 12,400 to 12,450, which still lies inside the text.
        for (int64_t at = 0; at < field->length(); at += kFormatEvery)
            field->changeCharFormats(at, at + kFormatLength, [](ECharFormat& f) {
                f.flags |= kCharBold;
                f.setColor(0x336699);
            });
        // Comes after the last format change, so that painting works on lines measured with the
        // bold ranges in place.
        field->relayout(0, 0);
        // The factor 1/20 turns the field's units into pixels: a width of 25,600 becomes 1280.
        paintTextField(*field, TextFieldColors{}, target, 0, 0, 1.0 / 20);
        benchmark::DoNotOptimize(pixels.data());
    }
    double seconds = (cpuSeconds() - start) / double(state.iterations());
    if (pangoLongField() > 0)
        state.counters["ratio"] = seconds / pangoLongField();
}
BENCHMARK(BM_LayoutAndPaintTwoHundredLines)->Unit(benchmark::kMillisecond);

// English and Arabic sentences in turn, one paragraph of 6,100 UTF-16 units.
constexpr size_t kMixedUnits = 6100;
constexpr int32_t kMixedWidthPx = 600;
constexpr int32_t kMixedSizePx = 12;

struct MixedSentence {
    int script;  // index into the corpus' scripts: 0 Latin, 1 Arabic
    std::u16string text;
};

// Built on the first call and kept, so both mixed runs get the same sentences. Even k takes the
// Latin sentence and odd k the Arabic one.
const std::vector<MixedSentence>& mixedSentences() {
    static std::vector<MixedSentence> list = [] {
        std::vector<MixedSentence> out;
        size_t units = 0;
        for (int k = 0; units < kMixedUnits; ++k) {
            int script = k % 2;
            std::u16string text = bench::layoutUtf16Of(bench::kLayoutScripts[script].sentence);
            // Cuts the last sentence so that the total is exactly kMixedUnits: with 6,050 units
            // taken, a sentence of 80 keeps 50. The loop ends only because the sentences are not
            // empty.
            text.resize(std::min(text.size(), kMixedUnits - units));
            units += text.size();
            out.push_back({script, std::move(text)});
        }
        return out;
    }();
    return list;
}

// Joins the sentences in list order with nothing between them; the running offset in the HarfBuzz
// run depends on that.
std::u16string mixedParagraph() {
    std::u16string text;
    for (const MixedSentence& s : mixedSentences())
        text += s.text;
    return text;
}

void BM_HarfBuzzMixedParagraph(benchmark::State& state) {
    // The blobs refer to these bytes without copying them, so the vectors must outlive the fonts.
    std::vector<uint8_t> data[2];
    hb_font_t* fonts[2];
    for (int s = 0; s < 2; ++s) {
        data[s] = bench::readLayoutFile(bench::kLayoutScripts[s].font);
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data[s].data()), unsigned(data[s].size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        fonts[s] = hb_font_create(face);
        // Advances come out in 1/2048 of a pixel, which keeps fractions in integers. The line
        // width passed to greedyLines has the same scale: 600 px is 1,228,800.
        hb_font_set_scale(fonts[s], kMixedSizePx * 2048, kMixedSizePx * 2048);
        // HarfBuzz counts references: the font holds the face and the face holds the blob, so both
        // local references can go now.
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    hb_buffer_t* buffer = hb_buffer_create();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaker(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    std::u16string paragraph = mixedParagraph();
    int64_t lines = 0;
    double start = cpuSeconds();
    for (auto _ : state) {
        // Each sentence is one run of one script, shaped with its font.
        std::vector<std::pair<uint32_t, int64_t>> clusters;
        // Start of the sentence within the paragraph. It shifts each sentence's clusters to
        // paragraph positions, the same positions that the break marks use.
        uint32_t offset = 0;
        for (const MixedSentence& s : mixedSentences()) {
            bench::appendShapedClusters(buffer, fonts[s.script], s.text, offset, clusters);
            offset += uint32_t(s.text.size());
        }
        // Breaks are found over the whole paragraph, not sentence by sentence, so that the places
        // where two sentences meet are judged in context.
        std::vector<uint8_t> breakBefore = bench::lineBreakMarks(breaker.get(), paragraph);
        lines += bench::greedyLines(clusters, breakBefore, int64_t(kMixedWidthPx) * 2048);
    }
    harfBuzzMixedParagraph() = (cpuSeconds() - start) / double(state.iterations());
    state.counters["lines"] = double(lines) / double(state.iterations());
    hb_buffer_destroy(buffer);
    for (hb_font_t* f : fonts)
        hb_font_destroy(f);
}
BENCHMARK(BM_HarfBuzzMixedParagraph)->Unit(benchmark::kMillisecond);

void BM_MixedParagraphField(benchmark::State& state) {
    EngineFontRenderer renderer;
    std::u16string text = mixedParagraph();
    int64_t lines = 0;
    double start = cpuSeconds();
    for (auto _ : state) {
        // A new field in each iteration carries no lines over from the last one. Its making is
        // timed too, while the HarfBuzz run loads its fonts before the clock starts.
        auto field = newField(&renderer, kMixedWidthPx, 400, kEditWordWrap | kEditMultiline);
        field->charFormat.size = -kMixedSizePx * 20;
        field->setPlainText(text.data(), int64_t(text.size()));
        lines += field->lineCount();
        benchmark::DoNotOptimize(field->textWidth());
    }
    double seconds = (cpuSeconds() - start) / double(state.iterations());
    // Lines per iteration, under the same name as in the HarfBuzz run, so the two can be compared
    // to see whether both sides broke the text alike.
    state.counters["lines"] = double(lines) / double(state.iterations());
    if (harfBuzzMixedParagraph() > 0)
        state.counters["ratio"] = seconds / harfBuzzMixedParagraph();
}
// Must stay registered after the HarfBuzz run: benchmarks run in order of registration, and this
// one reads the time stored there.
BENCHMARK(BM_MixedParagraphField)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tuvo

BENCHMARK_MAIN();
