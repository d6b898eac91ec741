// A reflow measures each line's prefixes in one pass of the font engine
// (EngineFontRenderer::measurePrefixes); the same field measured prefix by
// prefix through measureText must break at the same characters and hold
// the same widths, on text where a one-pass sum could drift from a
// prefix's own: kerning pairs, letter spacing, several formats, tabs,
// Arabic from a fallback face, and surrogate pairs at every place.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/text/EngineFontRenderer.h"
#include "player/text/RichEdit.h"

namespace tuvo {
namespace {

// Measures through the engine's renderer with the base's prefix-by-prefix
// measurePrefixes.
class PrefixByPrefixRenderer final : public DeviceTextRenderer {
public:
    EngineFontRenderer engine;
    void selectFormat(const ECharFormat& format, uint32_t swfVersion) override {
        engine.selectFormat(format, swfVersion);
    }
    void computeMetrics(ECharFormat& format, uint32_t swfVersion) override {
        engine.computeMetrics(format, swfVersion);
    }
    double measureText(const char16_t* units, char16_t next, int32_t count, double x) override {
        return engine.measureText(units, next, count, x);
    }
};

std::u16string mixedText() {
    const std::u16string pieces[] = {
        u"AVAWAY To. ",                                              // kerning pairs
        u"\u0643\u062A\u0628 \u0627\u0644\u0637\u0627\u0644\u0628 ",  // Arabic
        u"tab\there ",
        u"\U0001F600\U0001F601x\U0001F602 ",                          // pairs, a pair before x
        u"fluffy office waffle ",
    };
    std::u16string text;
    for (int i = 0; text.size() < 3000; ++i)
        text += pieces[i % 5];
    return text;
}

struct Field {
    std::unique_ptr<DeviceTextRenderer> renderer;
    std::unique_ptr<RichEdit> edit;
};

Field makeField(std::unique_ptr<DeviceTextRenderer> renderer, EngineFontRenderer* engine, uint32_t version,
                uint32_t flags, int32_t letterSpacing) {
    Field f{std::move(renderer), nullptr};
    f.edit = std::make_unique<RichEdit>(f.renderer.get(), version);
    engine->attach(f.edit.get(), nullptr);
    f.edit->flags = kEditReadOnly | kEditWordWrap | kEditMultiline | flags;
    f.edit->charFormat.font.setName("Arial", 10);
    f.edit->charFormat.size = -280;
    f.edit->charFormat.flags |= kCharKerning;
    f.edit->charFormat.letterSpacing = letterSpacing;
    f.edit->setBounds({0, 333 * 20, 0, 400 * 20});
    std::u16string text = mixedText();
    f.edit->setPlainText(text.data(), int64_t(text.size()));
    for (int64_t at = 7; at < f.edit->length(); at += 97)
        f.edit->changeCharFormats(at, at + 31, [](ECharFormat& c) { c.flags |= kCharBold; c.size = -340; });
    return f;
}

TEST(LinePrefixes, OnePassBreaksWhereEveryPrefixMeasuredAloneDoes) {
    struct Case {
        const char* what;
        uint32_t version;
        uint32_t flags;
        int32_t letterSpacing;
    } cases[] = {
        {"SWF 10", 10, 0, 0},
        {"letter spacing", 10, 0, 3},
        {"negative letter spacing", 10, 0, -2},
        {"SWF 7 guesses from an average", 7, 0, 0},
        {"password", 10, kEditPassword, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto engine = std::make_unique<EngineFontRenderer>();
        EngineFontRenderer* fast = engine.get();
        Field one = makeField(std::move(engine), fast, c.version, c.flags, c.letterSpacing);
        auto slow = std::make_unique<PrefixByPrefixRenderer>();
        EngineFontRenderer* inner = &slow->engine;
        Field each = makeField(std::move(slow), inner, c.version, c.flags, c.letterSpacing);
        ASSERT_GT(one.edit->lineCount(), 10);
        ASSERT_EQ(one.edit->lineCount(), each.edit->lineCount());
        for (int32_t i = 0; i < one.edit->lineCount(); ++i)
            ASSERT_EQ(one.edit->lineText(i), each.edit->lineText(i)) << "line " << i;
        EXPECT_EQ(one.edit->textWidth(), each.edit->textWidth());
    }
}

// The contract itself, to the bit, on a face with kerning pairs and glyphs
// beyond the Basic Multilingual Plane, so that a prefix ending inside or
// just before a surrogate pair measures what it measures alone.
TEST(LinePrefixes, EachPrefixOfARunIsWhatMeasuringItAloneAnswers) {
    std::u16string text = mixedText().substr(0, 400);
    for (bool kerning : {false, true}) {
        for (int32_t letterSpacing : {0, 3}) {
            SCOPED_TRACE(std::string(kerning ? "kerning" : "no kerning") + ", spacing " +
                         std::to_string(letterSpacing));
            EngineFontRenderer renderer;
            ECharFormat format;
            format.font.setName("DejaVu Sans", 10);
            format.size = -300;
            format.letterSpacing = letterSpacing;
            if (kerning)
                format.flags |= kCharKerning;
            renderer.selectFormat(format, 10);
            std::vector<double> widths(text.size());
            int32_t count = int32_t(text.size());
            renderer.measurePrefixes(text.data(), u'A', count, 0, widths.data());
            for (int32_t m = 1; m <= count; ++m) {
                double alone = renderer.measureText(text.data(), m < count ? text[size_t(m)] : u'A', m, 0);
                ASSERT_EQ(widths[size_t(m) - 1], alone) << "prefix " << m;
            }
        }
    }
}

}  // namespace
}  // namespace tuvo
