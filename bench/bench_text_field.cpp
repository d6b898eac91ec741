// Text field layout and drawing: a guide screen's work (setting and
// measuring many short fields) and a full 1280x720 field of 200
// multi-format lines laid out and painted.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "player/text/EngineFontRenderer.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldPainter.h"

namespace tuvo {
namespace {

std::unique_ptr<RichEdit> newField(EngineFontRenderer* renderer, int32_t widthPx, int32_t heightPx, uint32_t flags) {
    auto edit = std::make_unique<RichEdit>(renderer, 51);
    edit->flags = kEditReadOnly | flags;
    edit->charFormat.font.name = "Lucida Sans";
    edit->charFormat.size = -35 * 20;
    edit->setBounds({0, widthPx * 20, 0, heightPx * 20});
    return edit;
}

void BM_SetTextAndMeasureThousandFields(benchmark::State& state) {
    EngineFontRenderer renderer;
    std::vector<std::unique_ptr<RichEdit>> fields;
    for (int i = 0; i < 1000; ++i)
        fields.push_back(newField(&renderer, 300, 60, 0));
    std::u16string text = u"Check the RS-485 wiring";
    for (auto _ : state) {
        int64_t sum = 0;
        for (auto& f : fields) {
            f->setPlainText(text.data(), int64_t(text.size()));
            sum += f->textWidth() + f->textHeight();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SetTextAndMeasureThousandFields)->Unit(benchmark::kMillisecond);

void BM_LayoutAndPaintTwoHundredLines(benchmark::State& state) {
    EngineFontRenderer renderer;
    std::u16string text;
    for (int i = 0; i < 200; ++i)
        text += u"Line of the advice text with several words to wrap and measure\n";
    std::vector<uint32_t> pixels(size_t(1280) * 720);
    TextPixels target{pixels.data(), 1280, 720, 1280};
    for (auto _ : state) {
        auto field = newField(&renderer, 1280, 720, kEditWordWrap | kEditMultiline);
        field->charFormat.size = -12 * 20;
        field->setPlainText(text.data(), int64_t(text.size()));
        for (int64_t at = 0; at < field->length(); at += 200)
            field->changeCharFormats(at, at + 50, [](ECharFormat& f) {
                f.flags |= kCharBold;
                f.setColor(0x336699);
            });
        field->relayout(0, 0);
        paintTextField(*field, TextFieldColors{}, target, 0, 0, 1.0 / 20);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_LayoutAndPaintTwoHundredLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tuvo

BENCHMARK_MAIN();
