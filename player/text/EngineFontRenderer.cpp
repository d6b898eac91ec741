/*
 * Measures the text of a field in one of two ways, chosen by whether its owner uses embedded
 * fonts. selectFormat resolves a format into a face or an embedded font plus size, spacing and
 * kerning, and measureText and measurePrefixes read that state, so it has to run before them.
 * Device text is summed in twips by code point, with fallback faces for missing characters, and
 * scaled to device pixels; embedded text is summed in integer twips by UTF-16 unit. computeMetrics
 * looks its font up from the format passed in and leaves the selected state alone. Opened fonts,
 * fallback choices and kerning are shared by all renderers through one process-wide DeviceFonts.
 */
#include "player/text/EngineFontRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>

#include "player/fontengine/EngineBase.h"
#include "player/fontengine/FontContext.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/FontDataSource.h"
#include "player/fontengine/layout/GlyphRun.h"
#include "player/fontengine/layout/LookupDriver.h"
#include "player/text/DeviceFontTable.h"
#include "player/text/EmbeddedFont.h"
#include "player/text/LineBreakRules.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFormatRecords.h"

namespace tuvo {

namespace {

// The fonts opened for device text, kept for the life of the process and
// released at its exit.
class DeviceFonts {
public:
    static DeviceFonts& instance() {
        static DeviceFonts fonts;
        return fonts;
    }
    FontFile* open(const char* family, bool bold, bool italic) {
        // If the context could not be created, every open returns null, and callers have to cope
        // with having no face.
        if (!context_)
            return nullptr;
        std::u16string name(family, family + std::char_traits<char>::length(family));
        // The request points into name's buffer, so name has to outlive the openFont call.
        FontRequest request{reinterpret_cast<const uint16_t*>(name.data()), int32_t(name.size()), bold ? 1 : 0,
                            italic ? 1 : 0};
        int32_t err = 0;
        return FontContext::openFont(&err, context_, request);
    }
    // The face of a missing character, remembered per face, style and code
    // point.
    FontFile* fallbackFor(FontFile* face, bool bold, bool italic, uint32_t codePoint) {
        // The style takes the two low bits and the code point the bits above: U+0041 in bold
        // italic is 0x41 << 2 | 3 = 0x107.
        uint64_t key = uint64_t(codePoint) << 2 | (bold ? 1 : 0) | (italic ? 2 : 0);
        auto& perFace = fallbacks_[face];
        auto found = perFace.find(key);
        if (found != perFace.end())
            return found->second;
        // Starting from the face itself means that a search without a result is remembered too,
        // and the families are not tried again for that character.
        FontFile* chosen = face;
        for (const char* const* family = kFallbackFamilies; *family; ++family) {
            FontFile* candidate = open(*family, bold, italic);
            int32_t err = 0;
            // Glyph 0 counts as missing. The face itself is skipped, since the caller has already
            // found no glyph in it, and err is read after the lookup that may set it.
            if (candidate && candidate != face && FontFile::glyphForChar(&err, candidate, codePoint) != 0 && !err) {
                chosen = candidate;
                break;
            }
        }
        perFace.emplace(key, chosen);
        return chosen;
    }
    // The GPOS kerning of a glyph pair in font units (the font's "kern"
    // feature over the two glyphs alone), remembered per face.
    int32_t positioningKerning(FontFile* face, uint32_t left, uint32_t right) {
        auto& pairs = gposPairs_[face];
        // The left glyph fills the high half of the key, so that the pairs (a, b) and (b, a) have
        // separate entries.
        uint64_t key = uint64_t(left) << 32 | right;
        auto found = pairs.find(key);
        if (found != pairs.end())
            return found->second;
        int32_t adjustment = 0;
        int32_t err = 0;
        const uint32_t feature = fontTag('k', 'e', 'r', 'n');
        uint32_t script = 0;
        // Latin is tried before the default script. When neither has the feature, script stays 0,
        // no run is built and an adjustment of 0 is remembered.
        for (uint32_t candidate : {fontTag('l', 'a', 't', 'n'), fontTag('D', 'F', 'L', 'T')}) {
            if (layoutHasLookupsFor(face, &err, kGposTag, candidate, 0, &feature, 1)) {
                script = candidate;
                break;
            }
            // An error left by one probe must not reach the next one or the check on the final
            // result.
            err = 0;
        }
        GlyphRun* run = script ? GlyphRun::create(defaultEngineAllocator(), &err, 0) : nullptr;
        if (run && GlyphRun::appendRecord(run, left, kGlyphMapped, 0) >= 0 &&
            GlyphRun::appendRecord(run, right, kGlyphMapped, 1) >= 0 && run->count == 2) {
            int32_t before = FontFile::advanceWidth(&err, face, left);
            run->glyphs[0].advance = before;
            run->glyphs[1].advance = FontFile::advanceWidth(&err, face, right);
            // The lookups change the run in place. The pair's kerning shows as the change in the
            // first glyph's advance: 1139 before and 1102 after give -37. The count is checked
            // again afterwards, because a result with other than two glyphs could not be read this
            // way.
            applyLayoutFeatures(face, kGposTag, script, 0, &feature, 1, run, 0, 2, 0, 2, nullptr);
            if (!err && !run->err && run->count == 2)
                adjustment = run->glyphs[0].advance - before;
        }
        if (run)
            GlyphRun::destroy(run);
        // A face keeps at most 65536 pairs. Later ones are worked out on each call, with the same
        // result but more slowly.
        if (pairs.size() < 65536)
            pairs.emplace(key, adjustment);
        return adjustment;
    }
    // The face's kerning table, read on first use (null when it has none).
    KernTable* kerningOf(FontFile* face) {
        // The null entry goes in before the table is read, so a face without a table, or one whose
        // reading gives null, is examined just once.
        auto [it, added] = kerning_.emplace(face, nullptr);
        if (added && FontFile::hasKernTable(face)) {
            int32_t err = 0;
            it->second = readKernTable(defaultEngineAllocator(), &err, face->kern);
        }
        return it->second;
    }

private:
    DeviceFonts() {
        int32_t err = 0;
        context_ = FontContext::create(defaultEngineAllocator(), &err);
    }
    // The kerning tables belong to this object and are destroyed one by one. The faces used as map
    // keys are not.
    ~DeviceFonts() {
        for (auto& [face, table] : kerning_)
            KernTable::destroy(table);
        if (context_)
            FontContext::destroy(context_);
    }
    FontContext* context_ = nullptr;
    std::map<FontFile*, KernTable*> kerning_;
    std::map<FontFile*, std::unordered_map<uint64_t, int32_t>> gposPairs_;
    std::map<FontFile*, std::unordered_map<uint64_t, FontFile*>> fallbacks_;
};

// The next code point of units from i (a surrogate pair joined), and its
// length in units.
uint32_t codePointAt(const char16_t* units, int32_t i, int32_t count, int32_t* length) {
    uint32_t c = units[i];
    *length = 1;
    // A lone surrogate, or a pair cut in two by count, comes back unchanged with length 1. A
    // joined example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (i + 1 < count && isSurrogatePair(c, units[i + 1])) {
        *length = 2;
        return 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
    }
    return c;
}

// The stored size may be negative; its magnitude is what text is measured with.
double sizeOf(const ECharFormat& format) { return std::fabs(double(format.size)); }

}  // namespace

FontFile* EngineFontRenderer::faceFor(const ECharFormat& format) {
    bool bold = format.flags & kCharBold;
    bool italic = format.flags & kCharItalic;
    const char* family = installedFamilyFor(format.font.faceName().c_str());
    FontFile* face = DeviceFonts::instance().open(family, bold, italic);
    // The second try keeps the requested style and changes just the family.
    if (!face)
        face = DeviceFonts::instance().open(installedFamilyFor(nullptr), bold, italic);
    return face;
}

FontFile* EngineFontRenderer::faceForCodePoint(FontFile* face, const ECharFormat& format, uint32_t codePoint) {
    if (!face)
        return face;
    int32_t err = 0;
    // Controls and line ends have no glyph in any face.
    if (codePoint < 0x20 || FontFile::glyphForChar(&err, face, codePoint) != 0)
        return face;
    return DeviceFonts::instance().fallbackFor(face, format.flags & kCharBold, format.flags & kCharItalic, codePoint);
}

double EngineFontRenderer::advanceTwips(FontFile* face, uint32_t codePoint, double sizeTwips) {
    uint32_t upem = FontFile::unitsPerEm(face);
    if (!face || upem == 0)
        return 0;
    int32_t err = 0;
    uint32_t glyph = FontFile::glyphForChar(&err, face, codePoint);
    if (err || glyph == 0)
        return 0;
    int32_t advance = FontFile::advanceWidth(&err, face, glyph);
    // Font units are scaled by size over em: 1024 units in an em of 2048 at 240 twips give 120
    // twips.
    return err ? 0 : double(advance) * sizeTwips / upem;
}

bool EngineFontRenderer::kerns(const ECharFormat& format, uint32_t swfVersion) {
    return swfVersion >= 8 && (format.flags & kCharKerning);
}

double EngineFontRenderer::kerningTwips(FontFile* face, uint32_t left, uint32_t right, double sizeTwips) {
    uint32_t upem = FontFile::unitsPerEm(face);
    // A code point of 0 means that there is no neighbour, as at the end of a run.
    if (!face || upem == 0 || left == 0 || right == 0)
        return 0;
    int32_t err = 0;
    uint32_t a = FontFile::glyphForChar(&err, face, left);
    uint32_t b = FontFile::glyphForChar(&err, face, right);
    if (err || a == 0 || b == 0)
        return 0;
    // The kerning table when the face has one, else its positioning table's
    // kerning feature.
    KernTable* table = DeviceFonts::instance().kerningOf(face);
    // Once a face has a kerning table, the positioning table is not consulted, even for pairs that
    // the kerning table lacks.
    if (!table)
        return double(DeviceFonts::instance().positioningKerning(face, a, b)) * sizeTwips / upem;
    int32_t x = 0, y = 0;
    // Just the horizontal part is used; y is there to satisfy the call.
    KernTable::pairAdjustment(table, &err, a, b, &x, &y);
    return err ? 0 : double(x) * sizeTwips / upem;
}

bool EngineFontRenderer::embedded() const { return owner_ && owner_->embedFonts(); }

EmbeddedFont* EngineFontRenderer::embeddedFontOf(const ECharFormat& format) {
    if (!fonts_)
        return nullptr;
    // Bold is bit 0 and italic bit 1, so bold italic asks for style 3.
    uint32_t style = (format.flags & kCharBold ? 1u : 0u) | (format.flags & kCharItalic ? 2u : 0u);
    return fonts_->find(format.font.faceName(), style);
}

bool EngineFontRenderer::embeddedSnaps(const EmbeddedFont& font, uint32_t swfVersion) {
    return swfVersion >= 7 && font.snapsToPixels();
}

int32_t EngineFontRenderer::embeddedAdvance(const EmbeddedFont& font, uint32_t unit, uint32_t next,
                                            const ECharFormat& format, uint32_t swfVersion) {
    int32_t glyph = font.glyphOf(unit);
    // Returning here also leaves out letter spacing, so a unit without a glyph takes no room at
    // all.
    if (glyph < 0)
        return 0;
    int64_t advance = font.advanceOf(glyph);
    if (swfVersion >= 8 && (format.flags & kCharKerning))
        advance += font.kerningOf(unit, next);
    int64_t size = std::llabs(int64_t(format.size));
    // The product is formed in 64 bits and the division drops the fraction: an advance of 600 in
    // an em of 1024 at 240 twips is 140. Letter spacing comes after the division, because it is
    // already in twips, and before the snapping, so that the sum ends on a whole pixel: 140 + 10 =
    // 150 becomes 160.
    int64_t twips = advance * size / font.emSquare();
    if (swfVersion >= 8)
        twips += format.letterSpacing;
    if (embeddedSnaps(font, swfVersion))
        twips = (twips + 19) / 20 * 20;
    // Half the 32-bit range makes the cast lossless and lets two advances be added without
    // overflow.
    return int32_t(std::clamp<int64_t>(twips, INT32_MIN / 2, INT32_MAX / 2));
}

void EngineFontRenderer::selectFormat(const ECharFormat& format, uint32_t swfVersion) {
    // The face name is not copied. The measuring calls need just the size, flags and letter
    // spacing from here, as the font itself is resolved below.
    metricsOnly_.size = format.size;
    metricsOnly_.flags = format.flags;
    metricsOnly_.letterSpacing = format.letterSpacing;
    swfVersion_ = swfVersion;
    // At most one of embeddedFont_ and face_ is set. The measuring methods ask embedded() again,
    // so the format has to be selected anew after the owner or its use of embedded fonts changes.
    embeddedFont_ = embedded() ? embeddedFontOf(format) : nullptr;
    face_ = embedded() ? nullptr : faceFor(format);
    sizeTwips_ = sizeOf(format);
    letterSpacing_ = format.letterSpacing;
    kerning_ = kerns(format, swfVersion);
}

void EngineFontRenderer::computeMetrics(ECharFormat& format, uint32_t) {
    if (embedded()) {
        // Integer arithmetic on the layout's values; no font, no metrics.
        EmbeddedFont* font = embeddedFontOf(format);
        int64_t size = std::llabs(int64_t(format.size));
        format.ascent = font ? int32_t(size * font->ascent() / font->emSquare()) : 0;
        format.descent = font ? int32_t(size * font->descent() / font->emSquare()) : 0;
        format.tabUnit = font ? (format.ascent + format.descent + 1) / 2 : 0;
        return;
    }
    FontFile* face = faceFor(format);
    uint32_t upem = FontFile::unitsPerEm(face);
    if (!face || upem == 0) {
        format.ascent = format.descent = format.tabUnit = 0;
        return;
    }
    // Whole device pixels at the size the text is shown at.
    double size = sizeOf(format) * deviceScale(Axis::Vertical);
    // Both values are rounded to the nearest pixel, and the descender loses its sign. At 16 pixels
    // in an em of 2048, an ascender of 1900 gives 15 and a descender of -500 gives 4; the tab unit
    // is half their sum, rounded up, here 10.
    format.ascent = int32_t(std::lround(face->ascender * size / upem));
    format.descent = int32_t(std::lround(std::fabs(double(face->descender)) * size / upem));
    format.tabUnit = (format.ascent + format.descent + 1) / 2;
}

double EngineFontRenderer::measureText(const char16_t* units, char16_t next, int32_t count, double) {
    if (embedded()) {
        if (!embeddedFont_)
            return 0;
        // Classic fonts map UTF-16 units, one glyph each.
        int64_t width = 0;
        // Each unit is kerned toward the one after it, and the last toward next.
        for (int32_t i = 0; i < count; ++i)
            width += embeddedAdvance(*embeddedFont_, units[i], i + 1 < count ? units[i + 1] : next, metricsOnly_,
                                     swfVersion_);
        return double(width);
    }
    double width = 0;
    // codePointAdvance moves i past the code point, by one unit or two.
    for (int32_t i = 0; i < count;)
        width += codePointAdvance(units, &i, count, next);
    // Advances are linear in the size: the twips at the device's scale.
    return width * deviceScale(Axis::Horizontal);
}

// One pass of measureText's sum, read after each code point. The sum of a
// prefix differs from the whole run's only where the prefix ends inside a
// surrogate pair or just before one (its last kerning then sees a lone
// unit): those few prefixes are measured on their own.
void EngineFontRenderer::measurePrefixes(const char16_t* units, char16_t next, int32_t count, double x,
                                         double* widths) {
    if (embedded()) {
        int64_t width = 0;
        for (int32_t i = 0; i < count; ++i) {
            // Without a font the entries are still written, as 0, so the caller can read all count
            // of them.
            if (embeddedFont_)
                width += embeddedAdvance(*embeddedFont_, units[i], i + 1 < count ? units[i + 1] : next, metricsOnly_,
                                         swfVersion_);
            widths[i] = double(width);
        }
        return;
    }
    double scale = deviceScale(Axis::Horizontal);
    double width = 0;
    for (int32_t i = 0; i < count;) {
        int32_t start = i;
        width += codePointAdvance(units, &i, count, next);
        // Fills the entry for a prefix that ends between the two halves of a pair. With a pair at
        // units 4 and 5, start is 4, i is 6, and m = 5 fills widths[4].
        for (int32_t m = start + 1; m < i; ++m)
            widths[m - 1] = measureText(units, units[m], m, x);
        // The running sum has kerned toward the joined code point, while a prefix measured alone
        // is kerned toward the high surrogate. Measuring again keeps the entry equal to what
        // measureText returns for that prefix; the running sum itself goes on unchanged.
        bool beforePair = i + 1 < count && isSurrogatePair(units[i], units[i + 1]);
        widths[i - 1] = beforePair ? measureText(units, units[i], i, x) : width * scale;
    }
}

double EngineFontRenderer::codePointAdvance(const char16_t* units, int32_t* at, int32_t count, char16_t next) {
    int32_t length = 0;
    uint32_t c = codePointAt(units, *at, count, &length);
    *at += length;
    FontFile* face = faceForCodePoint(face_, metricsOnly_, c);
    // Letter spacing is added even when the code point has no glyph and its own advance is 0.
    double advance = advanceTwips(face, c, sizeTwips_) + letterSpacing_;
    // Kerning relates two glyphs of one face, so a character from a fallback face gets none. When
    // it is the following character that the selected face lacks, kerningTwips finds no glyph for
    // it and adds 0.
    if (kerning_ && face == face_) {
        int32_t unused = 0;
        uint32_t following = *at < count ? codePointAt(units, *at, count, &unused) : next;
        advance += kerningTwips(face_, c, following, sizeTwips_);
    }
    return advance;
}

double EngineFontRenderer::deviceScale(Axis axis) const { return owner_ ? owner_->layoutScale(axis) : 1; }

}  // namespace tuvo
