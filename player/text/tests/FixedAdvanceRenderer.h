// A renderer for layout tests: every code unit advances by a fixed width
// (a format's letter spacing added), ascent and descent are fixed, and the
// tab unit is settable. Counts its outermost begins.
#pragma once

#include "player/text/DeviceTextRenderer.h"
#include "player/text/TextFormatRecords.h"

namespace tuvo::testing {

class FixedAdvanceRenderer : public DeviceTextRenderer {
public:
    explicit FixedAdvanceRenderer(int32_t advance = 100) : advance_(advance) {}

    int32_t advance_;
    int32_t ascent = 160;
    int32_t descent = 40;
    int32_t tabUnit = 10;
    int32_t acquired = 0;
    int32_t spacing_ = 0;
    // The font every format draws with, when the field embeds fonts.
    EmbeddedFont* embeddedFont = nullptr;
    EmbeddedFont* embeddedFontOf(const ECharFormat&) override { return embeddedFont; }

    void selectFormat(const ECharFormat& format, uint32_t) override { spacing_ = format.letterSpacing; }
    void computeMetrics(ECharFormat& format, uint32_t) override {
        format.ascent = ascent;
        format.descent = descent;
        format.tabUnit = tabUnit;
    }
    double measureText(const char16_t*, char16_t, int32_t count, double) override {
        return double(count) * (double(advance_) + spacing_);
    }

protected:
    void acquire() override { ++acquired; }
};

}  // namespace tuvo::testing
