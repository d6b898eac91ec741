// Scrolling, text size, line metrics in pixels, character boxes and point
// queries of a RichEdit.
#include <cmath>

#include "player/base/geom/FixedPoint.h"
#include "player/text/DeviceTextRenderer.h"
#include "player/text/RichEdit.h"

namespace tuvo {

namespace {

// Derives scroll limits, text size, character boxes and answers to point queries from line metrics
// and charX. scrollV is the index of the first line shown, counted from 0, and scrollH is a length
// in layout units. Vertical positions come from adding up line heights, and horizontal ones from
// charX less or plus scrollH. Points given in pixels go through point first, then lineAtY finds
// the line and findOffsetAtX the offset.
int32_t viewHeight(const SRECT& r) { return r.isEmpty() ? 0 : r.ymax - r.ymin; }
int32_t viewWidth(const SRECT& r) { return r.isEmpty() ? 0 : r.xmax - r.xmin; }
// Horizontal scroll step: a quarter of a wide view, else 16.
int32_t scrollStep(int32_t width) { return width > 67 ? width / 4 : 16; }
// 17 with a step of 16 becomes 32, and 32 stays 32. A step of zero or less leaves the value alone.
int64_t roundUpTo(int64_t value, int64_t step) { return step > 0 ? (value + step - 1) / step * step : value; }

}  // namespace

// Walks up from the bottom while lines still fit, so n ends as the first line of the last full
// page. Ten lines of 20 in a view of 100 give 5. If not even the bottom line fits, the result is
// held to the last line's index.
int32_t RichEdit::maxScrollV() {
    if (lineCount() < 2)
        return 0;
    TextMeasureScope scope(renderer_);
    int32_t n = lineCount();
    if ((readOnly() || hasStyleSheet) && line(n - 1).empty())
        --n;
    int64_t sum = 0;
    // Starting below zero cancels the leading added to needed for the bottom line, which therefore
    // has to fit with its ascent and descent only.
    if (swfVersion_ >= 8 && n >= 2)
        sum = -std::max(lineMetrics(n - 1).leading, 0);
    int32_t height = viewHeight(viewRect);
    for (int32_t a = n - 1; a >= 0; --a) {
        const ELine& m = lineMetrics(a);
        int64_t needed = sum + m.ascent + m.descent + (swfVersion_ >= 8 ? std::max(m.leading, 0) : 0);
        if (needed > height)
            break;
        sum += m.height;
        n = a;
    }
    return std::min(lineCount() - 1, n);
}

// Zero is valid in any field, so it skips maxScrollV and the measuring that takes.
void RichEdit::setScrollV(int32_t value) { scrollV = value == 0 ? 0 : std::clamp(value, 0, maxScrollV()); }

void RichEdit::scrollVBy(int32_t delta) { scrollV = std::max(0, std::min(maxScrollV(), scrollV + delta)); }

int32_t RichEdit::visibleLineCount() {
    TextMeasureScope scope(renderer_);
    int64_t top = viewRect.isEmpty() ? 0 : viewRect.ymin;
    int64_t bottom = viewRect.isEmpty() ? 0 : viewRect.ymax;
    int32_t count = 0;
    for (int32_t i = std::max(scrollV, 0); i < lineCount(); ++i) {
        const ELine& m = lineMetrics(i);
        // A line counts once its ascent and descent fit; its leading may hang below the view. The
        // result is at least 1, even when the first line is taller than the view.
        if (top + m.ascent + m.descent > bottom)
            break;
        ++count;
        top += m.height;
    }
    return std::max(count, 1);
}

int32_t RichEdit::heightAboveScroll() {
    int64_t sum = 0;
    for (int32_t i = 0; i < std::min(scrollV, lineCount()); ++i)
        sum += lineMetrics(i).height;
    return saturateToInt32(sum);
}

int32_t RichEdit::maxScrollH() {
    if (wordWrap())
        return 0;
    TextMeasureScope scope(renderer_);
    double widest = 0;
    for (int32_t i = 0; i < lineCount(); ++i) {
        double end = 0;
        charX(i, 0, &end, Alignment::Apply);
        widest = std::max(widest, end - viewXmin());
    }
    int64_t a = int64_t(widest);
    int32_t width = viewWidth(viewRect);
    // An editable field can scroll one step past its widest line, which leaves room at the end of
    // the text. With a widest line of 300 and a view of 200 the limit is 150, against 100 for a
    // read-only field.
    if (!readOnly() && !hasStyleSheet)
        a += scrollStep(width);
    return int32_t(std::max<int64_t>(0, a - width));
}

void RichEdit::setScrollH(int32_t x) {
    // The script flag overrides both bars, yet a wrapping field still ends at 0 because maxScrollH
    // is 0 there. A scroll that isn't allowed resets scrollH instead of keeping the old value.
    bool allowed = (!wordWrap() && !(flags & kEditNoSelect)) || (flags & kEditScrollHSetByScript);
    if (allowed && x != 0)
        scrollH = std::clamp(x, 0, maxScrollH());
    else
        scrollH = 0;
}

void RichEdit::scrollToCaret() {
    LinePosition p = positionToLine(selectionEnd);
    if (p.line >= lineCount())
        return;
    if (p.line < scrollV) {
        scrollV = p.line;
    } else {
        int32_t v = visibleLineCount();
        if (p.line - scrollV >= v)
            scrollV = v == p.line + 1 ? 0 : std::max(0, std::min(maxScrollV(), p.line - v + 1));
    }
    if (wordWrap())
        return;
    int32_t width = viewWidth(viewRect);
    // Text narrower than the view needs no horizontal scroll, so an earlier one is dropped.
    if (textWidth() < width) {
        scrollH = 0;
        return;
    }
    bool right = lineParaFormat(p.line).align == kAlignRight;
    int64_t x = int64_t(charX(p.line, p.offset, nullptr, Alignment::Apply)) - scrollH;
    int32_t step = scrollStep(width);
    int64_t rightEdge = viewXmax() - (right ? 1 : 4);
    if (swfVersion_ >= 9 && autoSize != AutoSizeMode::None)
        rightEdge = viewXmax();
    if (x >= rightEdge) {
        int64_t d = x - rightEdge;
        // Moving in whole steps keeps the view still for the next few characters. In a view from 0
        // to 200 the edge is 196, so a caret at 210 is 14 over and scrolls by 50. Right-aligned
        // text moves by the exact distance.
        if (!right)
            d = roundUpTo(d, step);
        setScrollH(int32_t(std::min<int64_t>(scrollH + d, INT32_MAX)));
    } else if (x < viewXmin()) {
        int64_t d = viewXmin() - x;
        if (!right)
            d = roundUpTo(d, step);
        setScrollH(int32_t(std::max<int64_t>(scrollH - d, INT32_MIN)));
    } else if (right) {
        // Right-aligned text keeps its caret at the edge even when it is already in view, so
        // scrollH also shrinks as the caret moves left.
        setScrollH(int32_t(scrollH + x - rightEdge));
    }
}

// With a single character format and a single paragraph format the first line's height stands for
// them all. Zero tells the caller to add the lines up.
int32_t RichEdit::uniformLineHeight() {
    if (charFormatCount() == 1 && paraFormatCount() == 1 && lineCount() >= 1)
        return lineMetrics(0).height;
    return 0;
}

int32_t RichEdit::textHeight() {
    TextMeasureScope scope(renderer_);
    int32_t n = lineCount();
    if (n > 0 && line(n - 1).empty() && (readOnly() || hasStyleSheet || htmlParagraphBehavior))
        --n;
    int32_t uniform = uniformLineHeight();
    if (uniform > 0) {
        int64_t h = int64_t(uniform) * n;
        // From version 8 on, the leading under the last line is not part of the text: three lines
        // of 20 with a leading of 2 give 58. A single line keeps its leading.
        if (swfVersion_ >= 8 && n > 1)
            h -= lineMetrics(0).leading;
        return saturateToInt32(h);
    }
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i)
        sum += lineMetrics(i).height;
    if (swfVersion_ >= 8 && n > 1)
        sum -= lineMetrics(n - 1).leading;
    return saturateToInt32(sum);
}

bool RichEdit::lineMetricsPixels(int32_t index, LineMetricsPixels* out) {
    if (index < 0 || index >= lineCount())
        return false;
    TextMeasureScope scope(renderer_);
    double end = 0;
    double x = charX(index, 0, &end, Alignment::Apply);
    const ELine& m = lineMetrics(index);
    out->x = toPixels(x);
    out->width = toPixels(end - x);
    out->ascent = toPixels(m.ascent);
    out->descent = toPixels(m.descent);
    out->height = toPixels(m.height);
    double leading = toPixels(m.leading);
    // Before version 10 a negative leading is reported without its sign, so -2 reads as 2.
    out->leading = (m.leading < 0 && swfVersion_ < 10) ? std::fabs(leading) : leading;
    return true;
}

bool RichEdit::charBoundaries(int64_t position, BoundsMode mode, TextBox* out) {
    bool caret = mode == BoundsMode::Caret;
    // The position at the text's end has no character, so only a caret may ask for it.
    if (position < 0 || position > length_ || (position == length_ && !caret))
        return false;
    TextMeasureScope scope(renderer_);
    LinePosition p = positionToLine(position);
    if (caret && p.offset == 0 && p.line > 0 && !line(p.line - 1).endsWithBreak() && p.line < lineCount()) {
        // A caret at a wrapped line's end stays on that line.
        p = {p.line - 1, line(p.line - 1).count()};
    }
    if (p.line >= lineCount())
        return false;
    // The line just after the last one that fits is let through, since part of it may show.
    if (p.line < scrollV || p.line - scrollV > visibleLineCount())
        return false;
    int64_t top = viewRect.isEmpty() ? 0 : viewRect.ymin;
    // From version 13 on, heights are added from the first line shown. Earlier versions add them
    // from the first line of the text, so their boxes don't move with the scroll.
    for (int32_t i = (swfVersion_ >= 13 ? scrollV : 0); i < p.line; ++i)
        top += lineMetrics(i).height;
    double left = charX(p.line, p.offset, nullptr, Alignment::Apply);
    double right = caret ? left : charX(p.line, p.offset + 1, nullptr, Alignment::Apply);
    // A character without width has no box, and out is left unwritten.
    if (!caret && left == right)
        return false;
    const ELine& m = lineMetrics(p.line);
    TextBox box{left, double(top), right, double(top + m.ascent + m.descent)};
    // Device-font text is laid out in device units and has to be mapped back to twips;
    // embedded-font layout is in twips already.
    if (!embedFonts()) {
        auto map = [this](double& x, double& y) {
            double nx = inverseMatrix.getA() * x + inverseMatrix.getC() * y + inverseMatrix.tx;
            double ny = inverseMatrix.getB() * x + inverseMatrix.getD() * y + inverseMatrix.ty;
            x = nx;
            y = ny;
        };
        map(box.left, box.top);
        map(box.right, box.bottom);
    }
    if (definedByTag && swfVersion_ >= 9) {
        box.left += 40;
        box.right += 40;
        box.top += 40;
        box.bottom += 40;
    }
    *out = box;
    return true;
}

// Takes pixels and gives device lengths measured from the view's corner, so callers add the view's
// minimum themselves. The shift comes before the factor of 20 twips a pixel: in the second branch,
// 10, 10 becomes 180, 160 twips.
void RichEdit::point(double x, double y, int32_t* X, int32_t* Y) const {
    if (definedByTag && swfVersion_ >= 9) {
        x += 1;
        y -= 1;
    } else {
        x -= 1;
        y -= 2;
    }
    *X = toDevice(rintToInt32(20 * x), Axis::Horizontal);
    *Y = toDevice(rintToInt32(20 * y), Axis::Vertical);
}

// Needs at least one line, which both callers check first. The walk starts at the first line shown
// and stops at the one that reaches the view's bottom, or at the last.
int32_t RichEdit::lineAtY(int32_t Y) {
    int64_t ymin = viewRect.isEmpty() ? 0 : viewRect.ymin;
    int64_t ymax = viewRect.isEmpty() ? 0 : viewRect.ymax;
    int64_t target = ymin + Y;
    int64_t top = ymin;
    int32_t i = std::clamp(scrollV, 0, lineCount() - 1);
    for (; i < lineCount() - 1; ++i) {
        int32_t h = lineMetrics(i).height;
        if (target >= top && target < top + h)
            break;
        if (top + h >= ymax)
            break;
        top += h;
    }
    return i;
}

int32_t RichEdit::lineIndexAtPoint(double x, double y) {
    if (lineCount() == 0)
        return -1;
    TextMeasureScope scope(renderer_);
    int32_t X, Y;
    point(x, y, &X, &Y);
    int64_t xmin = viewXmin();
    if (xmin + X < xmin || xmin + X > viewXmax() || Y < 0 || int64_t(viewRect.isEmpty() ? 0 : viewRect.ymin) + Y > (viewRect.isEmpty() ? 0 : viewRect.ymax))
        return -1;
    return lineAtY(Y);
}

int64_t RichEdit::charIndexAtPoint(double x, double y) {
    int32_t index = lineIndexAtPoint(x, y);
    if (index < 0)
        return -1;
    int32_t X, Y;
    point(x, y, &X, &Y);
    double at = double(viewXmin()) + X + scrollH;
    double end = 0;
    double start = charX(index, 0, &end, Alignment::Apply);
    // A point beside the line's text, in a margin or after its end, belongs to no character.
    if (at > end || at < start)
        return -1;
    int32_t t = findOffsetAtX(index, at, Alignment::Apply);
    // findOffsetAtX gives the offset after the character under the point, hence the step back; at
    // the line's very start it is already 0.
    return lineOffset(index) + (t > 0 ? t - 1 : 0);
}

int64_t RichEdit::insertionIndexAtPoint(double x, double y) {
    if (lineCount() == 0)
        return 0;
    TextMeasureScope scope(renderer_);
    int32_t X, Y;
    point(x, y, &X, &Y);
    int32_t index = lineAtY(Y);
    int64_t top = viewRect.isEmpty() ? 0 : viewRect.ymin;
    for (int32_t i = std::clamp(scrollV, 0, lineCount() - 1); i <= index; ++i)
        top += lineMetrics(i).height;
    int64_t offset = lineOffset(index);
    // top has by now passed the found line's own height, so this catches a point below it and
    // answers with that line's end, whatever its x.
    if (int64_t(viewRect.isEmpty() ? 0 : viewRect.ymin) + Y >= top)
        return offset + line(index).count();
    int32_t t = findOffsetAtX(index, double(viewXmin()) + X + scrollH, Alignment::Apply);
    return offset + (t > 0 ? t - 1 : 0);
}

}  // namespace tuvo
