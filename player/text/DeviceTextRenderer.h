// What the text field engine asks of the renderer that measures (and later
// draws) its runs: a base with one implementation per font kind (embedded
// outlines, device fonts through the font engine; tests use a fixed-advance
// font). All widths and metrics are in the field's layout units.
#pragma once

#include <cstdint>

namespace tuvo {

class EmbeddedFont;
struct ECharFormat;

class DeviceTextRenderer {
public:
    virtual ~DeviceTextRenderer() = default;

    // Measuring and drawing are bracketed; begins nest, and only the
    // outermost one acquires what the renderer needs.
    void begin() {
        if (depth_++ == 0)
            acquire();
    }
    void end() {
        if (--depth_ == 0)
            releaseContext();
    }

    // Makes a character format current for the following measures.
    virtual void selectFormat(const ECharFormat& format, uint32_t swfVersion) = 0;
    // Fills the format's ascent, descent and tab unit (layout units).
    virtual void computeMetrics(ECharFormat& format, uint32_t swfVersion) = 0;
    // Width of count units starting at x, kerning with next (0 at a line's
    // end) and letter spacing included; units with the current format.
    virtual double measureText(const char16_t* units, char16_t next, int32_t count, double x) = 0;
    // The widths of every prefix of count units in one call: widths[m - 1]
    // is what measureText(units, m < count ? units[m] : next, m, x)
    // answers, for m from 1 to count, to the bit. A renderer that can
    // measure a run once overrides the prefix-by-prefix default.
    virtual void measurePrefixes(const char16_t* units, char16_t next, int32_t count, double x, double* widths) {
        for (int32_t m = 1; m <= count; ++m)
            widths[m - 1] = measureText(units, m < count ? units[m] : next, m, x);
    }

    // The embedded font a format draws with in a field that uses embedded
    // fonts; null when there is none (its text then neither measures nor
    // draws).
    virtual EmbeddedFont* embeddedFontOf(const ECharFormat&) { return nullptr; }

    double averageAdvance(const char16_t* units, int32_t count, double x) {
        return count > 0 ? measureText(units, 0, count, x) / count : 0;
    }

protected:
    virtual void acquire() {}
    virtual void releaseContext() {}

private:
    int32_t depth_ = 0;
};

// Holds a renderer's begin for a scope.
class TextMeasureScope {
public:
    explicit TextMeasureScope(DeviceTextRenderer* renderer) : renderer_(renderer) {
        if (renderer_)
            renderer_->begin();
    }
    ~TextMeasureScope() {
        if (renderer_)
            renderer_->end();
    }
    TextMeasureScope(const TextMeasureScope&) = delete;
    TextMeasureScope& operator=(const TextMeasureScope&) = delete;

private:
    DeviceTextRenderer* renderer_;
};

}  // namespace tuvo
