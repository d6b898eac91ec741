/*
 * Keeps a field's text as display lines of character records and answers position, paragraph,
 * metric and text queries on it. A text position is an offset into the lines taken in order, so
 * conversions walk lines_ and add up counts, while length_ holds the total. Edits change the
 * records first, then move the inline objects and wrap the lines again in the way swfVersion_
 * calls for. Records refer to formats by index into charFormats_ and paraFormats_, and metrics are
 * measured only when asked for and kept until invalidated.
 */
#include "player/text/RichEdit.h"

#include <cmath>

#include "player/base/geom/FixedPoint.h"
#include "player/text/DeviceTextRenderer.h"
#include "player/text/LineBreakRules.h"
#include "vm/core/UtfConversions.h"

namespace tuvo {

// Version 0 is stored as 51, which takes the newest branch of the version tests here.
RichEdit::RichEdit(DeviceTextRenderer* renderer, uint32_t swfVersion)
    : renderer_(renderer), swfVersion_(swfVersion ? swfVersion : 51) {
    deviceMatrix.setIdentity(PlayerRules::Swf8);
    inverseMatrix.setIdentity(PlayerRules::Swf8);
    ensureOneLine();
}

RichEdit::~RichEdit() = default;

// Only the matrix and its inverse change here; metrics and lines measured under the old matrix
// stay until they are invalidated.
void RichEdit::setDeviceMatrix(const SMATRIX& matrix) {
    deviceMatrix = matrix;
    matrixInvertible = deviceMatrix.invert(inverseMatrix, playerRules);
}

void RichEdit::ensureOneLine() {
    if (lines_.empty())
        lines_.push_back(std::make_unique<ELine>(this));
}

// ---------------------------------------------------------------------------
// Line store

bool RichEdit::insertLine(int32_t index) {
    index = std::clamp(index, 0, lineCount());
    // Room grows by the present capacity, but by at least 8 and at most 256 lines: 32 full lines
    // make room for 64, 1024 for 1280.
    if (lines_.size() == lines_.capacity())
        lines_.reserve(lines_.size() + std::max<size_t>(8, std::min<size_t>(lines_.capacity(), 256)));
    lines_.insert(lines_.begin() + index, std::make_unique<ELine>(this));
    return true;
}

// Both ends are clamped, and an empty range changes nothing. Deleting every line leaves the store
// empty, so code that needs a line calls ensureOneLine.
void RichEdit::deleteLines(int32_t first, int32_t last) {
    first = std::max(first, 0);
    last = std::min(last, lineCount() - 1);
    if (last < first)
        return;
    // The counts must leave length_ before the lines that hold them are erased.
    for (int32_t i = first; i <= last; ++i)
        length_ -= lines_[size_t(i)]->count();
    lines_.erase(lines_.begin() + first, lines_.begin() + last + 1);
}

// Formats, caret format and lines go stale together, because line heights are built from format
// metrics. A cachedTextWidth_ of -1 means not measured.
void RichEdit::invalidateMetrics() {
    for (ECharFormat& format : charFormats_)
        format.invalidateMetrics();
    charFormat.invalidateMetrics();
    for (auto& l : lines_)
        l->invalidate();
    cachedTextWidth_ = -1;
    boundsValid_ = false;
}

// ---------------------------------------------------------------------------
// Positions

LinePosition RichEdit::positionToLine(int64_t position) const {
    if (lines_.empty())
        return {0, 0};
    position = std::max<int64_t>(position, 0);
    int64_t start = 0;
    for (int32_t i = 0; i < lineCount(); ++i) {
        int32_t n = lines_[size_t(i)]->count();
        if (position < start + n)
            return {i, int32_t(position - start)};
        start += n;
    }
    const ELine& last = *lines_.back();
    // The end of the text has two answers. With lines of 4 and 3 characters, position 7 is {1, 3},
    // but {2, 0} when the last line ends with a break. That line does not exist yet, so callers
    // must compare with lineCount() before they index.
    if (last.endsWithBreak())
        return {lineCount(), 0};
    return {lineCount() - 1, last.count()};
}

// A line past the last answers the sum of all counts. On a real line the offset is held to
// visibleCount.
int64_t RichEdit::lineToPosition(int32_t line, int32_t offset) const {
    if (line < 0)
        return 0;
    int64_t position = 0;
    int32_t n = std::min(line, lineCount());
    for (int32_t i = 0; i < n; ++i)
        position += lines_[size_t(i)]->count();
    if (line < lineCount())
        position += std::clamp(offset, 0, lines_[size_t(line)]->visibleCount());
    return position;
}

int64_t RichEdit::lineOffset(int32_t line) const {
    if (line < 0 || line >= lineCount())
        return -1;
    return lineToPosition(line, 0);
}

const EChar* RichEdit::charAt(int64_t position) const {
    if (position < 0 || position >= length_)
        return nullptr;
    LinePosition p = positionToLine(position);
    if (p.line >= lineCount())
        return nullptr;
    return &lines_[size_t(p.line)]->at(p.offset);
}

int32_t RichEdit::lineLength(int32_t line) const {
    // The caret may stand on the line after a final break, which is not in the store; the answer
    // is then -1 too.
    if (line == -1)
        line = positionToLine(selectionEnd).line;
    if (line < 0 || line >= lineCount())
        return -1;
    return lines_[size_t(line)]->count();
}

int32_t RichEdit::lineOfChar(int64_t position) const {
    if (position < 0 || position >= length_)
        return -1;
    return positionToLine(position).line;
}

int64_t RichEdit::paragraphStart(int64_t position) const {
    if (position < 0 || position > length_)
        return -1;
    int32_t line = positionToLine(position).line;
    if (line >= lineCount())
        return length_;
    // Wrapped lines carry no break, so the walk goes back until the line before ends with one.
    while (line > 0 && !lines_[size_t(line - 1)]->endsWithBreak())
        --line;
    return lineToPosition(line, 0);
}

// Answers the position of the break itself, or length_ for a paragraph without one. In "ab",
// break, "cd", position 0 gives 2 and position 4 gives 5.
int64_t RichEdit::paragraphEnd(int64_t position) const {
    if (position < 0 || position > length_)
        return -1;
    int32_t line = positionToLine(position).line;
    int64_t start = lineOffset(line);
    for (int32_t i = line; i < lineCount(); ++i) {
        const ELine& l = *lines_[size_t(i)];
        if (l.endsWithBreak())
            return start + l.count() - 1;
        start += l.count();
    }
    return length_;
}

int64_t RichEdit::paragraphLength(int64_t position) const {
    int64_t start = paragraphStart(position);
    if (start < 0)
        return -1;
    int64_t end = paragraphEnd(position);
    // The break counts as part of its paragraph: in the same text the first has length 3 and the
    // last 2.
    return (end < length_ ? end + 1 : length_) - start;
}

std::u16string RichEdit::lineText(int32_t line) const {
    std::u16string text;
    if (line < 0 || line >= lineCount())
        return text;
    const ELine& l = *lines_[size_t(line)];
    int32_t n = l.count();
    while (n > 0 && isParagraphBreak(l.at(n - 1).code))
        --n;
    for (int32_t i = 0; i < n; ++i)
        text.push_back(char16_t(l.at(i).code));
    if (n < l.count())
        text.push_back(u'\r');
    return text;
}

bool RichEdit::isFirstOfParagraph(int32_t line) const {
    // The line just past the last is accepted as well, since only the line before it is read.
    return line == 0 || (line <= lineCount() && lines_[size_t(line - 1)]->endsWithBreak());
}

bool RichEdit::isLastOfParagraph(int32_t line) const {
    return line >= lineCount() - 1 || lines_[size_t(line)]->endsWithBreak();
}

// ---------------------------------------------------------------------------
// Formats and metrics

ECharFormat& RichEdit::measuredCharFormat(uint16_t index) {
    ECharFormat& format = charFormats_[index];
    // Without a renderer the format is returned unmeasured and its valid flag stays off, so a
    // later call tries again.
    if (!format.metricsValid() && renderer_) {
        renderer_->computeMetrics(format, swfVersion_);
        format.flags |= kCharMetricsValid;
    }
    return format;
}

const EParaFormat& RichEdit::lineParaFormat(int32_t line) const {
    if (line < 0 || line >= lineCount() || lines_[size_t(line)]->empty())
        return paraFormat;
    return paraFormats_[lines_[size_t(line)]->at(0).paraFormat];
}

const ELine& RichEdit::lineMetrics(int32_t index) {
    ELine& l = *lines_[size_t(index)];
    if (l.metricsValid)
        return l;
    TextMeasureScope scope(renderer_);
    l.leading = layoutLength(lineParaFormat(index).leading, Axis::Vertical);
    int32_t ascent = 0;
    int32_t descent = 0;
    // An empty line has no characters to measure, so it takes its height from the caret format.
    if (l.empty()) {
        if (!charFormat.metricsValid() && renderer_) {
            renderer_->computeMetrics(charFormat, swfVersion_);
            charFormat.flags |= kCharMetricsValid;
        }
        ascent = charFormat.ascent;
        descent = charFormat.descent;
    } else {
        // No uint16_t index equals -1, so the first character is always measured; a run of one
        // format is then looked up once.
        int32_t previous = -1;
        for (int32_t i = 0; i < l.count(); ++i) {
            uint16_t f = l.at(i).charFormat;
            if (f == previous)
                continue;
            previous = f;
            const ECharFormat& format = measuredCharFormat(f);
            ascent = std::max(ascent, format.ascent);
            descent = std::max(descent, format.descent);
        }
    }
    l.ascent = ascent;
    l.descent = descent;
    l.height = ascent + descent + l.leading;
    // Negative leading can outweigh the glyphs: ascent 12, descent 3 and leading -20 give -5, kept
    // before SWF 8 and raised to 0 from then on.
    if (swfVersion_ >= 8)
        l.height = std::max(l.height, 0);
    l.metricsValid = true;
    return l;
}

int32_t RichEdit::toDevice(int32_t value, Axis axis) const {
    if (value == 0 || embedFonts())
        return value;
    SMATRIX m = deviceMatrix;
    // Zero has already returned, so negative values and those above 65534 take the float path in
    // every version.
    bool floatPath = (swfVersion_ >= 8 && playerRules == PlayerRules::Swf8) || value < 1 || value > 65534;
    if (floatPath) {
        if (!m.isFloat())
            m.toFloat();
        float scale = axis == Axis::Horizontal ? m.af() : m.df();
        return rintToInt32(scale * float(value));
    }
    if (m.isFloat())
        m.toFixed();
    int64_t scale = axis == Axis::Horizontal ? m.a : m.d;
    // The fixed scale has 16 fraction bits, and the division cuts toward zero: 3277 * 240 / 65536
    // gives 12. The float path rounds instead.
    int64_t product = (scale * value) / 65536;
    return saturateToInt32(product);
}

double RichEdit::toPixels(double length) const {
    // The inverse matrix may turn the length, so its size is taken from both components and the
    // sign put back. Without an inverse the length is read as twips, 20 to the pixel.
    if (!embedFonts() && matrixInvertible) {
        double a = inverseMatrix.getA() * length;
        double b = inverseMatrix.getB() * length;
        return std::copysign(std::sqrt(a * a + b * b), length) / 20.0;
    }
    return length / 20.0;
}

// ---------------------------------------------------------------------------
// Text

std::string RichEdit::getText(int64_t start, int64_t end, const char* separator) const {
    std::u16string units;
    start = std::max<int64_t>(start, 0);
    end = std::min(end, length_);
    int64_t position = 0;
    for (const auto& l : lines_) {
        for (int32_t i = 0; i < l->count(); ++i, ++position) {
            if (position < start || position >= end)
                continue;
            units.push_back(char16_t(l->at(i).code));
        }
    }
    std::string out;
    const char* sep = separator ? separator : "\r";
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t c = units[i];
        if (c == 10) {
            out += sep;
            continue;
        }
        if (c == 13)
            continue;
        if (swfVersion_ >= 6) {
            // A surrogate pair must be encoded as one character, and i then skips its second half.
            // A pair cut by end is passed on as a single unit.
            size_t n = (i + 1 < units.size() && isSurrogatePair(c, units[i + 1])) ? 2 : 1;
            uint8_t bytes[8];
            int64_t written = utf16ToUtf8(&units[i], n, bytes, sizeof bytes);
            out.append(reinterpret_cast<const char*>(bytes), size_t(std::max<int64_t>(written, 0)));
            i += n - 1;
        } else if (c < 256) {
            out.push_back(char(c));
        } else {
            // Before SWF 6 a unit above 255 becomes two bytes, the high one first: 0x82A0 gives
            // 0x82, 0xA0.
            out.push_back(char(c >> 8));
            out.push_back(char(c & 0xFF));
        }
    }
    return out;
}

std::u16string RichEdit::getTextUtf16(int64_t start, int64_t end) const {
    std::u16string out;
    start = std::max<int64_t>(start, 0);
    end = std::min(end, length_);
    int64_t position = 0;
    for (const auto& l : lines_) {
        int32_t n = l->count();
        // Lines that lie wholly before start are skipped by their count, without reading their
        // characters.
        if (position + n <= start) {
            position += n;
            continue;
        }
        for (int32_t i = 0; i < n && position < end; ++i, ++position) {
            if (position < start)
                continue;
            uint16_t c = l->at(i).code;
            out.push_back(c == 10 ? u'\r' : char16_t(c));
        }
        if (position >= end)
            break;
    }
    return out;
}

void RichEdit::setPlainText(const char16_t* units, int64_t count) {
    clearInlineObjects();
    lines_.clear();
    length_ = 0;
    // The tables are emptied before the caret formats are interned, so that cf and pf index the
    // new tables and no old record can still refer to them.
    charFormats_.clear();
    paraFormats_.clear();
    ensureOneLine();
    charFormat.invalidateMetrics();
    uint16_t cf = internCharFormat(charFormat);
    uint16_t pf = internParaFormat(paraFormat);
    std::vector<EChar> chars(size_t(std::max<int64_t>(count, 0)));
    for (int64_t i = 0; i < count; ++i)
        chars[size_t(i)] = {uint16_t(units[i] == 13 ? 10 : units[i]), cf, pf};
    if (count > INT32_MAX)
        count = INT32_MAX;
    lines_[0]->insertChars(0, chars.data(), int32_t(count), InsertMode::Insert);
    fullRelayout();
    // Selection and scroll still belong to the old text, and the scroll limits depend on the new
    // layout, so the clamping comes last.
    selectionStart = std::clamp<int64_t>(selectionStart, 0, length_);
    selectionEnd = std::clamp<int64_t>(selectionEnd, 0, length_);
    scrollV = std::clamp(scrollV, 0, maxScrollV());
    scrollH = std::clamp(scrollH, 0, maxScrollH());
}

void RichEdit::replaceText(int64_t start, int64_t end, const char16_t* units, int64_t count) {
    replaceRange(start, end, units, count, InsertMode::Insert);
}

void RichEdit::replaceRange(int64_t start, int64_t end, const char16_t* units, int64_t count, InsertMode mode) {
    start = std::clamp<int64_t>(start, 0, length_);
    end = std::clamp<int64_t>(end, start, length_);
    ensureOneLine();
    LinePosition a = positionToLine(start);
    // A start after a final break has no line in the store yet, so an empty one is added to take
    // the text.
    if (a.line >= lineCount()) {
        insertLine(lineCount());
        a = {lineCount() - 1, 0};
    }
    if (end > start) {
        LinePosition b = positionToLine(end);
        if (b.line == a.line) {
            line(a.line).deleteChars(a.offset, b.offset - a.offset);
        } else {
            // The head of the first line and the tail of the last are joined before the lines
            // between go. With lines of four, abcd, efgh and ijkl, deleting [2, 9) leaves abjkl on
            // the first and removes the other two.
            ELine& first = line(a.line);
            first.deleteChars(a.offset, first.count() - a.offset);
            // When end lies after a final break there is no last line and no tail to move.
            if (b.line < lineCount()) {
                ELine& last = line(b.line);
                last.deleteChars(0, b.offset);
                first.insertChars(first.count(), last.chars(), last.count(), InsertMode::Insert);
            }
            deleteLines(a.line + 1, std::min(b.line, lineCount() - 1));
        }
    }
    if (count > 0) {
        uint16_t cf = internCharFormat(charFormat);
        uint16_t pf = internParaFormat(paraFormat);
        std::vector<EChar> chars(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i)
            chars[size_t(i)] = {uint16_t(units[i] == 13 ? 10 : units[i]), cf, pf};
        // a is still right after the deletion, which removed nothing before it.
        line(a.line).insertChars(a.offset, chars.data(), int32_t(std::min<int64_t>(count, INT32_MAX)), mode);
    }
    cachedTextWidth_ = -1;
    shiftInlineObjects(start, end, std::max<int64_t>(count, 0));
    if (swfVersion_ >= 7) {
        // Wrapping starts one line early, because the edit may let that line take in text from the
        // next.
        relayout(std::max(a.line - 1, 0), 0);
    } else if (count > 0) {
        // Inserted text flows from its line on, the lines after it kept;
        // the line before may take some of it back.
        relayout(a.line, lineCount() - a.line - 1);
        rewrapLegacy(a.line - 1);
    } else {
        rewrapLegacy(a.line - 1);
        // Rewrapping the line before may have joined lines, so the index is held to those that
        // remain.
        rewrapLegacy(std::min(a.line, lineCount() - 1));
    }
}

// ---------------------------------------------------------------------------
// Word boundaries

bool RichEdit::breakTest(uint16_t a, uint16_t b, uint16_t charFormatOfA) const {
    if (swfVersion_ < 6) {
        // Only the first character's font decides here, whereas breakAllowedAfter looks at both
        // fonts.
        bool shiftJis = charFormatOfA < charFormats_.count() && (charFormats_[charFormatOfA].flags & kCharShiftJis);
        return breakAllowedLegacy(a, b, shiftJis ? ShiftJisFont::Yes : ShiftJisFont::No);
    }
    if (swfVersion_ < 8)
        return breakAllowed(a, b, fontLanguage);
    return breakAllowedSwf8(a, b, fontLanguage);
}

bool RichEdit::breakAllowedAfter(int64_t position) const {
    const EChar* c = charAt(position);
    if (!c)
        return false;
    const EChar* next = charAt(position + 1);
    // Before SWF 6 the last character is tested against 0 and may allow a break; later versions
    // answer false there.
    if (swfVersion_ < 6) {
        bool shiftJis = next && ((charFormats_[c->charFormat].flags | charFormats_[next->charFormat].flags) & kCharShiftJis);
        return breakAllowedLegacy(c->code, next ? next->code : 0, shiftJis ? ShiftJisFont::Yes : ShiftJisFont::No);
    }
    if (!next)
        return false;
    if (swfVersion_ < 10)
        return breakAllowed(c->code, next->code, fontLanguage);
    // From SWF 10 the following character only has to exist. The test runs against the letter a,
    // so the answer depends on the character at position alone.
    return breakAllowed(c->code, 'a', fontLanguage);
}

bool RichEdit::isWordBreakAt(int64_t position) const {
    const EChar* c = charAt(position);
    // A position outside the text counts as code 0.
    uint16_t code = c ? c->code : 0;
    if (isParagraphBreak(code) || breakAllowedAfter(position))
        return true;
    return code == '-' || code == ' ';
}

StyleSourceScope::StyleSourceScope(RichEdit& edit, TextStyleSource* source) : edit_(edit) {
    edit_.styleSource = source;
}

// The source is cleared, not put back to an earlier one, so a scope nested on the same field would
// end the outer one's source too.
StyleSourceScope::~StyleSourceScope() { edit_.styleSource = nullptr; }

}  // namespace tuvo
