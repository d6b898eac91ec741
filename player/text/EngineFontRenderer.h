// The renderer of text fields on Linux. Device fonts: faces are found
// through fontconfig (by the installed family the device-font table names)
// and measured from their own tables by the project's font engine, so that
// layouts are the same on every machine. A field that uses embedded fonts
// measures with the movie's classic font definitions instead (their code
// tables, advances and kerning pairs). Lengths are the field's layout
// units: device pixels for device fonts (the owner's device scale), twips
// for embedded ones.
#pragma once

#include <cstdint>

#include "player/text/DeviceTextRenderer.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFormatRecords.h"

namespace tuvo {

class EmbeddedFontSource;
class RichEdit;
struct FontFile;

class EngineFontRenderer final : public DeviceTextRenderer {
public:
    void selectFormat(const ECharFormat& format, uint32_t swfVersion) override;
    void computeMetrics(ECharFormat& format, uint32_t swfVersion) override;
    double measureText(const char16_t* units, char16_t next, int32_t count, double x) override;
    void measurePrefixes(const char16_t* units, char16_t next, int32_t count, double x, double* widths) override;
    EmbeddedFont* embeddedFontOf(const ECharFormat& format) override;

    // The field measured for and where its embedded fonts are found; a
    // renderer without an owner measures device fonts only.
    void attach(const RichEdit* owner, EmbeddedFontSource* fonts) {
        owner_ = owner;
        fonts_ = fonts;
    }

    // The face of a format (null when not even the default family opens).
    static FontFile* faceFor(const ECharFormat& format);
    // The face a code point of a format is measured and drawn with: the
    // format's own when it has a glyph for it, else the first fallback
    // family that has one (the format's own when none has).
    static FontFile* faceForCodePoint(FontFile* face, const ECharFormat& format, uint32_t codePoint);
    // Advance of a code point in twips at a size in twips (0 without a glyph).
    static double advanceTwips(FontFile* face, uint32_t codePoint, double sizeTwips);
    // Whether a format's text is kerned: its kerning flag, from version 8.
    static bool kerns(const ECharFormat& format, uint32_t swfVersion);
    // The kerning of a pair of code points in twips (the face's kerning
    // table; 0 without one or without a pair).
    static double kerningTwips(FontFile* face, uint32_t left, uint32_t right, double sizeTwips);
    // The advance in twips of a unit of an embedded font followed by next
    // (0 at a run's end): the glyph's advance (with the pair's kerning from
    // version 8) × size / em in integers, plus letter spacing from version
    // 8, rounded up to whole pixels for small-text fonts from version 7. A
    // unit without a glyph has no advance. Measuring and drawing both step
    // by it, so a caret never drifts from the glyphs.
    static int32_t embeddedAdvance(const EmbeddedFont& font, uint32_t unit, uint32_t next, const ECharFormat& format,
                                   uint32_t swfVersion);
    // Whether pen positions of an embedded font snap to whole pixels.
    static bool embeddedSnaps(const EmbeddedFont& font, uint32_t swfVersion);

private:
    bool embedded() const;
    // Device pixels per twip of the owner's layout (1 without an owner).
    double deviceScale(Axis axis) const;
    // The advance in twips of the code point at *at (with its letter
    // spacing and its kerning toward the one after it, or next at the end),
    // moving *at past it.
    double codePointAdvance(const char16_t* units, int32_t* at, int32_t count, char16_t next);

    const RichEdit* owner_ = nullptr;
    EmbeddedFontSource* fonts_ = nullptr;
    ECharFormat metricsOnly_;  // the size, flags and letter spacing selected
    EmbeddedFont* embeddedFont_ = nullptr;
    uint32_t swfVersion_ = 51;
    FontFile* face_ = nullptr;
    double sizeTwips_ = 240;
    double letterSpacing_ = 0;
    bool kerning_ = false;
};

}  // namespace tuvo
