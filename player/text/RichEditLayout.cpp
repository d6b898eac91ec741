// Line geometry of a RichEdit: where a line starts, its run list, the x of a
// character with alignment and justification, and the offset under an x.
#include <cmath>

#include "player/base/geom/FixedPoint.h"
#include "player/text/DeviceTextRenderer.h"
#include "player/text/RichEdit.h"

namespace tuvo {

namespace {

// Works out where a line's text sits horizontally, in layout units. lineFrame turns the paragraph
// format into a start x and an available width. lineRuns measures the line from there and keeps
// the widths on the line. charX adds up those runs to an offset and then applies the shift from
// alignmentOffset. findOffsetAtX searches charX for the offset under an x, and textWidth takes the
// widest line from it. Runs and text width are reused until runsValid or cachedTextWidth_ is
// reset, so a change to what they were measured from must reset them.
bool isSpaceUnit(uint16_t c) { return c == 0x20 || c == 0xA0; }

}  // namespace

// The twips are saturated before the conversion and the result is clamped after it, so products
// such as a tab stop times 20 come in as 64-bit values and leave within plus or minus
// kMaxLayoutLength.
int32_t RichEdit::layoutLength(int64_t twips, Axis axis) const {
    int32_t device = toDevice(saturateToInt32(twips), axis);
    return std::clamp(device, -kMaxLayoutLength, kMaxLayoutLength);
}

int32_t RichEdit::viewXmin() const { return isEmptyView() ? 0 : viewRect.xmin; }
int32_t RichEdit::viewXmax() const { return isEmptyView() ? 0 : viewRect.xmax; }

LineFrame RichEdit::lineFrame(int32_t index) {
    LineFrame frame;
    const EParaFormat& para = lineParaFormat(index);
    frame.para = &para;
    // Each length is bounded (layoutLength), so the offset's three parts
    // and the sums below fit; the view's edges may be anywhere in 32 bits,
    // so the sums are taken in 64.
    if (isFirstOfParagraph(index))
        frame.firstLineOffset += layoutLength(para.indent, Axis::Horizontal);
    // The block indent is stored unsigned: a negative one that a script gave
    // is read as the int32 it was.
    frame.firstLineOffset += layoutLength(int32_t(para.blockIndent), Axis::Horizontal);
    if (para.bullet)
        frame.firstLineOffset += layoutLength(720, Axis::Horizontal);
    frame.leftMargin = layoutLength(para.leftMargin, Axis::Horizontal);
    frame.rightMargin = layoutLength(para.rightMargin, Axis::Horizontal);
    // The extra margins are looked up by the same line index as the frame. They can only widen a
    // margin: a zero entry, or a list shorter than the index, leaves the paragraph's own margin.
    if (index >= 0 && size_t(index) < para.leftExtra.size() && para.leftExtra[size_t(index)])
        frame.leftMargin = std::max(frame.leftMargin, layoutLength(para.leftExtra[size_t(index)], Axis::Horizontal));
    if (index >= 0 && size_t(index) < para.rightExtra.size() && para.rightExtra[size_t(index)])
        frame.rightMargin = std::max(frame.rightMargin, layoutLength(para.rightExtra[size_t(index)], Axis::Horizontal));
    int64_t xmin = viewXmin();
    int64_t xmax = viewXmax();
    int64_t offset = int64_t(frame.firstLineOffset) + frame.leftMargin;
    // Up to version 7 a negative offset may start the line left of the view; later versions stop
    // it at the view's edge. With xmin 0 and an offset of -30, startX is -30 in the first case and
    // 0 in the second. Neither goes beyond xmax.
    if (swfVersion_ <= 7)
        frame.startX = saturateToInt32(std::min(xmin + offset, xmax));
    else
        frame.startX = saturateToInt32(std::min(xmin + std::max<int64_t>(offset, 0), xmax));
    // startX already holds the left margin and indents, so only the right margin is still to be
    // taken off: xmax 200, startX 30 and a right margin of 20 leave 150.
    frame.availableWidth = saturateToInt32(std::max<int64_t>(0, xmax - frame.startX - frame.rightMargin));
    return frame;
}

// The caller starts current at -1, which no 16-bit index equals, so the first stretch selects its
// format. Stretches of one format split by a tab then skip the renderer call.
void RichEdit::selectFormat(uint16_t index, int32_t* current) {
    if (*current == index)
        return;
    *current = index;
    if (renderer_)
        renderer_->selectFormat(measuredCharFormat(index), swfVersion_);
}

double RichEdit::tabEnd(const ELine& l, int32_t index, double x, const LineFrame& frame) {
    const EParaFormat& para = *frame.para;
    if (!para.tabStops.empty()) {
        // The first stop beyond x in list order wins, not the nearest, so the order of the list
        // matters. Stops count from the view's left edge plus the left margin.
        for (int32_t stop : para.tabStops) {
            double sx = double(viewXmin()) + frame.leftMargin + layoutLength(int64_t(stop) * 20, Axis::Horizontal);
            if (sx > x)
                return sx;
        }
        // Past the last stop a tab takes no width.
        return x;
    }
    const ECharFormat& format = measuredCharFormat(l.at(index).charFormat);
    double unit = 4.0 * format.tabUnit;
    if (unit <= 0)
        return x;
    // Without stops, tabs fall on a grid counted from x = 0, not from the line's start. With a
    // unit of 40, x = 50 goes to 80, and x = 80 moves on to 120.
    return unit * std::floor((x + unit) / unit);
}

// Walks first..end-1 from x: tabs (unless the field shows a password) jump
// to their stops, every other stretch of one format is measured in one call,
// its width truncated toward zero as the run list keeps it.
double RichEdit::measureStretch(const ELine& l, int32_t first, int32_t end, double x, const LineFrame& frame) {
    int32_t limit = l.visibleCount();
    end = std::min(end, limit);
    if (first >= end || !renderer_)
        return x;
    TextMeasureScope scope(renderer_);
    bool masked = password();
    int32_t current = -1;
    std::u16string buffer;
    for (int32_t i = first; i < end;) {
        const EChar& c = l.at(i);
        if (c.code == '\t' && !masked) {
            x = tabEnd(l, i, x, frame);
            ++i;
            continue;
        }
        int32_t j = i + 1;
        while (j < end && l.at(j).charFormat == c.charFormat && (masked || l.at(j).code != '\t'))
            ++j;
        buffer.clear();
        for (int32_t k = i; k < j; ++k)
            buffer.push_back(masked ? u'*' : char16_t(l.at(k).code));
        // The test is against limit, not end, so a stretch cut short at end still passes the unit
        // that really follows it. At the visible end the renderer gets 0.
        char16_t next = 0;
        if (j < limit)
            next = masked ? u'*' : char16_t(l.at(j).code);
        selectFormat(c.charFormat, &current);
        double width = renderer_->measureText(buffer.data(), next, j - i, x);
        x += std::trunc(width);
        i = j;
    }
    return x;
}

const std::vector<TextRun>& RichEdit::lineRuns(int32_t index) {
    ELine& l = line(index);
    if (l.runsValid)
        return l.runs;
    LineFrame frame = lineFrame(index);
    l.runs.clear();
    double x = frame.startX;
    int32_t n = l.visibleCount();
    bool masked = password();
    for (int32_t i = 0; i < n;) {
        int32_t j = i + 1;
        // Runs break where measureStretch breaks, at a tab or a change of format, so one run is
        // one renderer call. A tab is a run of its own, unless the field is masked.
        if (masked || l.at(i).code != '\t') {
            while (j < n && l.at(j).charFormat == l.at(i).charFormat && (masked || l.at(j).code != '\t'))
                ++j;
        }
        double end = measureStretch(l, i, j, x, frame);
        l.runs.push_back({j - i, truncToInt32Saturating(end - x)});
        x = end;
        i = j;
    }
    l.runsValid = true;
    return l.runs;
}

// The caller gives the starting x because a tab's width depends on where it begins.
double RichEdit::measureFrom(int32_t index, int32_t first, int32_t end, double x) {
    if (index < 0 || index >= lineCount())
        return x;
    LineFrame frame = lineFrame(index);
    return measureStretch(line(index), first, end, x, frame);
}

// Returns what to add to an unaligned x. From version 8 on, trailing spaces are left out of the
// line's end, so they don't push right or centred text.
double RichEdit::alignmentOffset(int32_t index, const LineFrame& frame, double end, double trailingWidth,
                                 int32_t trailingCount, int32_t spacesBefore, int32_t spacesTotal) {
    const EParaFormat& para = *frame.para;
    int64_t limit = int64_t(frame.startX) + frame.availableWidth;
    int64_t lineEnd = int64_t(end - (swfVersion_ >= 8 ? trailingWidth : 0));
    switch (para.align) {
    case kAlignRight: {
        // With a limit of 200 and a line end of 150 the shift is 49, one unit short of the limit.
        // A line too long for its room gets 0 and stays at its start.
        int64_t v = limit - 1 - lineEnd;
        return v < 1 ? 0 : double(v);
    }
    case kAlignCenter: {
        int64_t v = (limit - lineEnd) >> 1;
        return v < 1 ? 0 : double(v);
    }
    case kAlignJustify: {
        if (swfVersion_ < 8 || isLastOfParagraph(index))
            return 0;
        const ELine& l = line(index);
        int32_t spacing = 0;
        if (l.visibleCount() > 0)
            spacing = layoutLength(charFormats_[l.at(l.visibleCount() - 1).charFormat].letterSpacing, Axis::Horizontal);
        // Taking the last visible unit's letter spacing off the line's end adds it to the room
        // shared among the spaces.
        int64_t extra = limit - (int64_t(end - trailingWidth) - spacing);
        int32_t spaces = spacesTotal - trailingCount;
        if (spaces < 1)
            return 0;
        if (spacesBefore > spaces)
            return double(extra);
        // An offset gets the share of the spaces before it. With 30 units extra and 4 spaces,
        // offsets after 1, 2, 3 and 4 spaces move by 7, 15, 22 and 30, so rounding doesn't build
        // up.
        return double(int64_t(spacesBefore) * extra / spaces);
    }
    default:
        return 0;
    }
}

double RichEdit::charX(int32_t index, int32_t offset, double* lineEnd, Alignment alignment) {
    if (index < 0 || index >= lineCount()) {
        if (lineEnd)
            *lineEnd = viewXmin();
        return viewXmin();
    }
    TextMeasureScope scope(renderer_);
    LineFrame frame = lineFrame(index);
    const std::vector<TextRun>& runs = lineRuns(index);
    const ELine& l = line(index);
    int32_t n = l.visibleCount();
    offset = std::clamp(offset, 0, n);
    const EParaFormat& para = *frame.para;
    bool aligned = alignment == Alignment::Apply && para.align != kAlignLeft;

    double trailingWidth = 0;
    int32_t trailingCount = 0;
    if (aligned && swfVersion_ >= 7) {
        for (int32_t i = l.count() - 1; i >= 0; --i) {
            uint16_t c = l.at(i).code;
            if (isParagraphBreak(c))
                continue;
            if (!isSpaceUnit(c))
                break;
            trailingWidth += measureStretch(l, i, i + 1, 0, frame);
            ++trailingCount;
        }
    }

    double x = frame.startX;
    double end = frame.startX;
    int32_t at = 0;
    bool placed = false;
    double result = x;
    for (const TextRun& run : runs) {
        // The offset lies in the first run that ends beyond it. With runs of 5 and 3, offset 5 is
        // the second run's start and needs no measuring, offset 6 measures one unit, and offset 8
        // is left to the line's end.
        if (!placed && at + run.count > offset) {
            result = at < offset ? measureStretch(l, at, offset, x, frame) : x;
            placed = true;
        }
        x += run.width;
        at += run.count;
    }
    end = x;
    if (!placed)
        result = end;
    if (!aligned) {
        if (lineEnd)
            *lineEnd = end;
        return result;
    }
    int32_t spacesBefore = 0;
    int32_t spacesTotal = 0;
    if (para.align == kAlignJustify && swfVersion_ >= 8) {
        for (int32_t i = 0; i < n; ++i) {
            if (l.at(i).code == ' ') {
                ++spacesTotal;
                if (i < offset)
                    ++spacesBefore;
            }
        }
    }
    double shift = alignmentOffset(index, frame, end, trailingWidth, trailingCount, spacesBefore, spacesTotal);
    if (lineEnd) {
        // Justified text has its end moved by the full extra, since the spaces are all before it;
        // other alignments move start and end alike.
        double endShift = para.align == kAlignJustify
                              ? alignmentOffset(index, frame, end, trailingWidth, trailingCount, spacesTotal, spacesTotal)
                              : shift;
        *lineEnd = end + endShift;
    }
    return result + shift;
}

// An x beyond the text gives the line's count, and one at or before its start gives 0. With edges
// at 0, 10 and 20, x = 15 gives 2, so a caller that wants the character under x steps back by one.
int32_t RichEdit::findOffsetAtX(int32_t index, double x, Alignment alignment) {
    if (index < 0 || index >= lineCount())
        return 0;
    TextMeasureScope scope(renderer_);
    int32_t lo = 0;
    int32_t hi = line(index).count();
    // The first offset whose x is at or beyond x; x grows with the offset.
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (charX(index, mid, nullptr, alignment) >= x)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

int32_t RichEdit::textWidth() {
    // A negative value means not measured yet.
    if (cachedTextWidth_ >= 0)
        return cachedTextWidth_;
    TextMeasureScope scope(renderer_);
    double widest = 0;
    for (int32_t i = 0; i < lineCount(); ++i) {
        double end = 0;
        double start = charX(i, 0, &end, Alignment::Apply);
        // Before version 7 the width runs from the view's left edge, so indents and the alignment
        // shift count as part of it.
        double width = end - (swfVersion_ < 7 ? viewXmin() : start);
        widest = std::max(widest, width);
    }
    cachedTextWidth_ = truncToInt32Saturating(widest);
    return cachedTextWidth_;
}

}  // namespace tuvo
