/*
 * Moves formatting between a TextFormatRecord, which marks its set fields in setMask, and the
 * formats of a RichEdit, which keep most lengths in twips, 20 to the pixel. Reading goes from
 * mergeRange or readDefault through mergeChar and mergePara into mergeField, which decides whether
 * a field stays set. Writing goes from applyToRange or applyAsDefault through applyToCharFormat
 * and applyToParaFormat, which leave fields the record has not set alone. Only applyToRange lays
 * the field out again.
 */
#include "player/text/TextFormatRecord.h"

#include <algorithm>
#include <cmath>

#include "player/text/RichEdit.h"
#include "vm/core/UtfConversions.h"

namespace tuvo {

namespace {

std::u16string fromUtf8(const std::string& s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    int64_t n = utf8ToUtf16(bytes, s.size(), nullptr, 0, TextDecoding::Lenient);
    std::u16string out(size_t(std::max<int64_t>(n, 0)), u'\0');
    if (n > 0)
        utf8ToUtf16(bytes, s.size(), out.data(), out.size(), TextDecoding::Lenient);
    return out;
}

std::string toUtf8(const std::u16string& s) {
    int64_t n = utf16ToUtf8(s.data(), s.size(), nullptr, 0);
    std::string out(size_t(std::max<int64_t>(n, 0)), '\0');
    if (n > 0)
        utf16ToUtf8(s.data(), s.size(), reinterpret_cast<uint8_t*>(out.data()), out.size());
    return out;
}

// Stores v into a field, or drops the field when the range disagrees.
template <typename T>
void mergeField(TextFormatRecord& r, uint32_t& differing, uint32_t field, T& slot, const T& value) {
    // Once two runs have disagreed, the field must stay unset. For bold, plain, bold the first run
    // sets the field and the second clears it; without this check the third would set it again.
    if (differing & field)
        return;
    if (!r.has(field)) {
        slot = value;
        r.mark(field);
    } else if (!(slot == value)) {
        r.clear(field);
        differing |= field;
    }
}

// Negative sizes are twips, positive ones are divided by 10: -240 and 120 both read as 12.
// applyToCharFormat stores the negative form.
int32_t pointsOf(int32_t size) { return size < 0 ? -size / 20 : size / 10; }

// Values are converted to the record's units before they are compared, so sizes of -240 and -250
// both read as 12 and count as agreeing.
void mergeChar(TextFormatRecord& r, uint32_t& d, const ECharFormat& f) {
    mergeField(r, d, kFormatFont, r.font, f.fontNameUnits());
    mergeField(r, d, kFormatUrl, r.url, fromUtf8(f.url));
    mergeField(r, d, kFormatTarget, r.target, fromUtf8(f.target));
    mergeField(r, d, kFormatBold, r.bold, uint8_t((f.flags & kCharBold) ? 1 : 0));
    mergeField(r, d, kFormatItalic, r.italic, uint8_t((f.flags & kCharItalic) ? 1 : 0));
    mergeField(r, d, kFormatUnderline, r.underline, uint8_t((f.flags & kCharUnderline) ? 1 : 0));
    mergeField(r, d, kFormatKerning, r.kerning, uint8_t((f.flags & kCharKerning) ? 1 : 0));
    mergeField(r, d, kFormatLetterSpacing, r.letterSpacing, f.letterSpacing / 20.0);
    mergeField(r, d, kFormatSize, r.size, pointsOf(f.size));
    mergeField(r, d, kFormatColor, r.color, int32_t(f.color & 0xFFFFFF));
}

void mergePara(TextFormatRecord& r, uint32_t& d, const EParaFormat& p) {
    mergeField(r, d, kFormatAlign, r.align, p.align);
    mergeField(r, d, kFormatLeftMargin, r.leftMargin, p.leftMargin / 20);
    mergeField(r, d, kFormatRightMargin, r.rightMargin, p.rightMargin / 20);
    mergeField(r, d, kFormatIndent, r.indent, p.indent / 20);
    mergeField(r, d, kFormatLeading, r.leading, p.leading / 20);
    // blockIndent is stored unsigned; the cast brings its sign back before the division, so -100
    // twips read as -5 and not as a huge number.
    mergeField(r, d, kFormatBlockIndent, r.blockIndent, int32_t(p.blockIndent) / 20);
    mergeField(r, d, kFormatBullet, r.bullet, p.bullet);
    // Tab stops are copied without the division by 20, and applyToParaFormat writes them back the
    // same way.
    mergeField(r, d, kFormatTabStops, r.tabStops, p.tabStops);
}

}  // namespace

int32_t pixelsToTwipsSaturated(int32_t pixels) {
    int64_t twips = int64_t(pixels) * 20;
    return int32_t(std::clamp<int64_t>(twips, INT32_MIN, INT32_MAX));
}

void TextFormatRecord::setFont(const char16_t* name, size_t length) {
    size_t n = 0;
    while (n < length && n < 64) {
        char16_t c = name[n];
        if (c < 32 || c == 127 || c == u'"' || c == u'<' || c == u'>' || c == u'\\')
            break;
        ++n;
    }
    font.assign(name, n);
    // The field is marked even when no character was accepted; applyToCharFormat then skips the
    // empty name and keeps the target's face.
    mark(kFormatFont);
}

void TextFormatRecord::setAlignFromName(const char16_t* name, size_t length) {
    // The index into kTextAlignNames is itself the stored code, so the order of that table
    // matters: CENTER matches entry 2 and sets align to 2.
    for (int32_t code = 0; code < 4; ++code) {
        const char* want = kPlayerStringTexts[kTextAlignNames[code]];
        size_t n = std::char_traits<char>::length(want);
        if (n != length)
            continue;
        size_t i = 0;
        for (; i < n; ++i) {
            char16_t c = name[i];
            if ((c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c) != char16_t(want[i]))
                break;
        }
        if (i == n) {
            align = code;
            mark(kFormatAlign);
            return;
        }
    }
}

void TextFormatRecord::mergeRange(RichEdit& edit, int64_t begin, int64_t end) {
    // setMask is not reset here: fields already set on the record take part like an earlier run,
    // so a caller who wants the range alone starts with an empty mask.
    begin = std::clamp<int64_t>(begin, 0, edit.length());
    end = std::clamp<int64_t>(end, 0, edit.length());
    if (begin >= end)
        return;
    uint32_t differing = 0;
    int32_t lastChar = -1;
    int32_t lastPara = -1;
    int64_t position = 0;
    for (int32_t i = 0; i < edit.lineCount() && position < end; ++i) {
        const ELine& l = edit.line(i);
        for (int32_t k = 0; k < l.count() && position < end; ++k, ++position) {
            if (position < begin)
                continue;
            const EChar& c = l.at(k);
            if (c.charFormat >= edit.charFormatCount() || c.paraFormat >= edit.paraFormatCount())
                return;
            if (c.charFormat != lastChar) {
                lastChar = c.charFormat;
                mergeChar(*this, differing, edit.charFormatAt(c.charFormat));
            }
            if (c.paraFormat != lastPara) {
                lastPara = c.paraFormat;
                mergePara(*this, differing, edit.paraFormatAt(c.paraFormat));
            }
        }
    }
}

void TextFormatRecord::applyToCharFormat(ECharFormat& f, FontSizeCap cap, uint32_t swfVersion) const {
    if (has(kFormatFont) && !font.empty())
        f.setFontName(font, int32_t(swfVersion));
    if (has(kFormatSize)) {
        // Saturated in pixels first, so that the product in twips cannot wrap.
        int32_t pixels = std::clamp(size, 0, kMaxFontSizePixels);
        int32_t twips = pixels * 20;
        // Twips are multiples of 20 here, so 126 pixels (2520) pass unchanged, and 127 or more end
        // at 2540, which is 127 pixels.
        if (cap == FontSizeCap::Cap127 && twips >= 2537)
            twips = 2540;
        // Sizes below one pixel, zero and negatives included, become 20 twips, and the result is
        // stored negative: 12 pixels become -240.
        f.size = -std::max(twips, 20);
    }
    auto setFlag = [&](uint32_t field, uint8_t value, uint32_t bit) {
        if (has(field))
            f.flags = value ? (f.flags | bit) : (f.flags & ~bit);
    };
    setFlag(kFormatBold, bold, kCharBold);
    setFlag(kFormatItalic, italic, kCharItalic);
    setFlag(kFormatUnderline, underline, kCharUnderline);
    setFlag(kFormatKerning, kerning, kCharKerning);
    if (has(kFormatLetterSpacing)) {
        double twips = letterSpacing * 20;
        // A double outside the int32 range must not be cast, so NaN becomes 0 and the rest is
        // clamped first. 0.33 pixels give 6.6, stored as 7 twips and read back as 0.35.
        f.letterSpacing = std::isnan(twips) ? 0 : int32_t(std::clamp(std::nearbyint(twips), -2147483648.0, 2147483647.0));
    }
    if (has(kFormatColor))
        f.setColor(uint32_t(color) & 0xFFFFFF);
    if (has(kFormatUrl))
        f.url = toUtf8(url);
    if (has(kFormatTarget))
        f.setTarget(toUtf8(target).c_str());
    f.invalidateMetrics();
}

void TextFormatRecord::applyToParaFormat(EParaFormat& p) const {
    if (has(kFormatAlign))
        p.align = align;
    if (has(kFormatLeftMargin))
        p.leftMargin = pixelsToTwipsSaturated(leftMargin);
    if (has(kFormatRightMargin))
        p.rightMargin = pixelsToTwipsSaturated(rightMargin);
    if (has(kFormatIndent))
        p.indent = pixelsToTwipsSaturated(indent);
    if (has(kFormatLeading))
        p.leading = pixelsToTwipsSaturated(leading);
    if (has(kFormatBlockIndent))
        p.blockIndent = uint32_t(pixelsToTwipsSaturated(blockIndent));
    if (has(kFormatTabStops))
        p.tabStops = tabStops;
    if (has(kFormatBullet))
        p.bullet = bullet;
}

void TextFormatRecord::applyToRange(RichEdit& edit, int64_t begin, int64_t end, FontSizeCap cap) const {
    begin = std::clamp<int64_t>(begin, 0, edit.length());
    end = std::clamp<int64_t>(end, 0, edit.length());
    if (begin >= end)
        return;
    if (setMask & kFormatCharacterFields)
        edit.changeCharFormats(begin, end, [&](ECharFormat& f) { applyToCharFormat(f, cap, edit.swfVersion()); });
    if (setMask & kFormatParagraphFields)
        edit.changeParaFormats(begin, end, [&](EParaFormat& p) { applyToParaFormat(p); });
    int32_t line = edit.positionToLine(edit.paragraphStart(begin)).line;
    edit.relayout(std::max(line - 1, 0), 0);
}

void TextFormatRecord::readDefault(RichEdit& edit) {
    // With an empty mask and each field merged once, nothing can disagree, so every character and
    // paragraph field ends up set.
    setMask = 0;
    uint32_t none = 0;
    mergeChar(*this, none, edit.charFormat);
    mergePara(*this, none, edit.paraFormat);
}

void TextFormatRecord::applyAsDefault(RichEdit& edit, FontSizeCap cap) const {
    applyToCharFormat(edit.charFormat, cap, edit.swfVersion());
    applyToParaFormat(edit.paraFormat);
}

}  // namespace tuvo
