/*
 * Walks the bytes of a text field's record for two callers: readEditTextRecord gathers limits,
 * layout, variable name and initial text, while applyEditTextDefaults turns font, colour and
 * layout into caret formats. Both start with the flags word, which decides which optional fields
 * follow. Those fields carry no offsets, so every field present has to be consumed in order, even
 * when its value is not wanted. RecordReader keeps the position and notes a short read, and
 * nothing is kept between calls.
 */
#include "player/text/EditTextDefaults.h"

#include "player/text/DeviceFontTable.h"
#include "player/text/TextFormatRecords.h"

namespace tuvo {

namespace {

// Little-endian reads bounded by the record; a short read yields 0 and
// leaves the cursor at the end.
class RecordReader {
public:
    RecordReader(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(bytes ? length : 0) {}
    // Set only by a read that wanted more than was left: a record used up exactly to its last byte
    // is not exhausted.
    bool exhausted() const { return short_; }
    uint32_t u8() {
        if (at_ + 1 > length_) {
            short_ = true;
            at_ = length_;
            return 0;
        }
        return bytes_[at_++];
    }
    uint32_t u16() {
        if (at_ + 2 > length_) {
            short_ = true;
            at_ = length_;
            return 0;
        }
        uint32_t v = uint32_t(bytes_[at_]) | (uint32_t(bytes_[at_ + 1]) << 8);
        at_ += 2;
        return v;
    }
    // The terminating zero is consumed but not returned. Text that lacks it is returned as far as
    // it goes, and the record then counts as exhausted.
    std::string cString() {
        std::string s;
        while (at_ < length_ && bytes_[at_] != 0)
            s.push_back(char(bytes_[at_++]));
        if (at_ < length_)
            ++at_;
        else
            short_ = true;
        return s;
    }

private:
    const uint8_t* bytes_;
    size_t length_;
    size_t at_ = 0;
    bool short_ = false;
};

constexpr uint32_t kHasFont = kEditRecordHasFont;
constexpr uint32_t kHasMaxLength = kEditRecordHasMaxLength;
constexpr uint32_t kHasTextColor = kEditRecordHasTextColor;
constexpr uint32_t kHasLayout = kEditRecordHasLayout;
constexpr uint32_t kHasFontClass = kEditRecordHasFontClass;

}  // namespace

EditTextRecord readEditTextRecord(const uint8_t* bytes, size_t length, bool secondGenerationScript) {
    EditTextRecord out;
    // Null bytes give the reader a length of 0, so the flags read as 0, no optional field is
    // looked for and complete ends up false.
    RecordReader r(bytes, length);
    out.flags = r.u16();
    if (out.flags & kHasFont) {
        // Font id and height are stepped over here; applyEditTextDefaults is the one that uses
        // them.
        r.u16();
        r.u16();
    } else if ((out.flags & kHasFontClass) && secondGenerationScript) {
        r.cString();
        r.u16();
    }
    if (out.flags & kHasTextColor)
        r.u16(), r.u16();
    if (out.flags & kHasMaxLength)
        out.maxLength = int32_t(r.u16());
    if (out.flags & kHasLayout) {
        out.hasLayout = true;
        out.align = int32_t(r.u8());
        out.leftMargin = int32_t(r.u16());
        out.rightMargin = int32_t(r.u16());
        // Indent and leading are signed, the margins are not: 0xFFEC is -20 here but would be
        // 65516 as a margin.
        out.indent = int32_t(int16_t(r.u16()));
        out.leading = int32_t(int16_t(r.u16()));
    }
    out.variableName = r.cString();
    if (out.flags & kEditRecordHasText) {
        out.hasText = true;
        out.text = r.cString();
    }
    out.complete = !r.exhausted();
    return out;
}

void applyEditTextDefaults(const uint8_t* bytes, size_t length, uint32_t swfVersion, TextMarkup markup,
                           const EditTextFontSource& fonts, ECharFormat& f, EParaFormat* para) {
    f.url.clear();
    f.setTarget(nullptr);
    uint32_t color = 0xFF000000;
    uint16_t fontId = 0;
    std::string fontClass;
    bool useClass = false;
    if (bytes) {
        RecordReader r(bytes, length);
        uint32_t flags = r.u16();
        useClass = (flags & kHasFontClass) && fonts.secondGenerationScript;
        if (flags & kHasFont) {
            fontId = uint16_t(r.u16());
            f.size = -int32_t(r.u16());
            f.invalidateMetrics();
            // A font id wins over a class name: with both flags set no name is read and the font
            // is looked up by id.
            useClass = false;
        } else if (useClass) {
            fontClass = r.cString();
            f.size = -int32_t(r.u16());
            f.invalidateMetrics();
        }
        if (flags & kHasTextColor) {
            uint32_t red = r.u8(), green = r.u8(), blue = r.u8(), alpha = r.u8();
            color = (alpha << 24) | (red << 16) | (green << 8) | blue;
        }
        // Below version 8 the layout is ignored and para keeps its values. From 8 on the maximum
        // length is read only to bring the reader to the layout behind it.
        if (swfVersion >= 8) {
            if (flags & kHasMaxLength)
                r.u16();
            if ((flags & kHasLayout) && para) {
                para->align = int32_t(r.u8());
                para->leftMargin = int32_t(r.u16());
                para->rightMargin = int32_t(r.u16());
                para->indent = int32_t(int16_t(r.u16()));
                para->leading = int32_t(int16_t(r.u16()));
                // A layout cut short drops the alignment and margins, including those that were
                // read before the data ran out.
                if (r.exhausted()) {
                    para->align = 0;
                    para->leftMargin = 0;
                    para->rightMargin = 0;
                }
            }
        }
    }
    f.color = color;
    // This also catches a record whose font flag is set with id 0; the height read from it is then
    // replaced by -240.
    if (fontId == 0 && !useClass) {
        f.setFontName(kDefaultFieldFontName, int32_t(swfVersion));
        f.font.fontId = 0;
        f.size = -240;
        f.flags &= kCharMetricsValid;
        f.invalidateMetrics();
        return;
    }
    EditTextFont font;
    if (useClass) {
        if (fonts.byClass)
            font = fonts.byClass(fontClass);
    } else if (fonts.byId) {
        font = fonts.byId(fontId);
    }
    // Without a usable font the name, font id and style flags stay as the caller passed them, but
    // colour, link, target and any height read are already replaced.
    if (font.kind == EditTextFont::Kind::Missing || font.kind == EditTextFont::Kind::Compact)
        return;
    f.setFontName(font.name, int32_t(swfVersion));
    f.font.fontId = fontId;
    uint32_t style = 0;
    if (font.kind == EditTextFont::Kind::Outline) {
        // HTML fields take no bold or italic from the font: flags of 0x41 give 0x40 for HTML and
        // 0x41 otherwise.
        style = font.flags & (markup == TextMarkup::Html ? 0x40u : 0x43u);
        // The flags byte has bold in bit 0 and italic in bit 1, as the
        // character format does; bit 6 is Shift-JIS in both.
    } else {
        if (markup == TextMarkup::Plain) {
            if (font.flags & 0x2)
                style |= kCharBold;
            if (font.flags & 0x4)
                style |= kCharItalic;
        }
        // The range means bit 5 set with bits 4, 6 and 7 clear: 0x22 qualifies, 0x32 does not.
        if (font.flags >= 32 && font.flags <= 47)
            style |= kCharShiftJis;
    }
    f.flags = style;
    f.invalidateMetrics();
}

}  // namespace tuvo
