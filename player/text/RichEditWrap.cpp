// Word wrap and relayout of a RichEdit. The lines are reflowed in place:
// characters that do not fit move to the front of a new next line, and a
// line that does not end with a paragraph break pulls up the next line's
// characters and is wrapped again.
#include "player/base/geom/FixedPoint.h"
#include "player/text/DeviceTextRenderer.h"
#include "player/text/LineBreakRules.h"
#include "player/text/LinePrefixes.h"
#include "player/text/RichEdit.h"

namespace tuvo {

namespace {

bool isSpaceUnit(uint16_t c) { return c == 0x20 || c == 0xA0; }

// The index of a line's first paragraph break, or its count.
int32_t contentEndOf(const ELine& l) {
    int32_t count = l.count();
    for (int32_t i = 0; i < count; ++i)
        if (isParagraphBreak(l.at(i).code))
            return i;
    return count;
}

}  // namespace

void RichEdit::moveTailToNewLine(int32_t index, int32_t from) {
    insertLine(index + 1);
    ELine& source = line(index);
    ELine& target = line(index + 1);
    target.insertChars(0, source.chars() + from, source.count() - from, InsertMode::Insert);
    source.deleteChars(from, source.count() - from);
}

// How many characters of the line stay on it in content of SWF 8 and later
// when it is wrapped between the limits left and right (layout units): the
// longest prefix that ends at a break opportunity and fits, else a
// character break, then the spaces after it and one paragraph break.
int32_t RichEdit::chooseBreak(int32_t index, int32_t estimate, int32_t left, int32_t right) {
    const ELine& l = line(index);
    int32_t count = l.count();
    int32_t contentEnd = contentEndOf(l);
    LineFrame frame = lineFrame(index);
    LinePrefixes xs(*this, l, frame);
    auto opportunity = [&](int32_t i) {
        uint16_t next = i + 1 < count ? l.at(i + 1).code : 0;
        return breakTest(l.at(i).code, next, l.at(i).charFormat);
    };
    auto keepPairs = [&](int32_t k) {
        if (k > 0 && k < count && isSurrogatePair(l.at(k - 1).code, l.at(k).code))
            return k > 1 ? k - 1 : k + 1;
        return k;
    };

    int32_t kept;
    // The longest prefix that fits ends before the first that does not.
    int32_t beyond = contentEnd == 0 ? 1 : xs.firstBeyond(right, contentEnd);
    if (beyond > contentEnd) {
        kept = contentEnd;
    } else {
        int32_t longest = beyond - 1;
        kept = 0;
        for (int32_t i = longest - 1; i >= 0; --i) {
            if (opportunity(i)) {
                kept = i + 1;
                break;
            }
        }
        if (kept == 0) {
            bool anyOpportunity = false;
            for (int32_t i = 0; i < contentEnd && !anyOpportunity; ++i)
                anyOpportunity = opportunity(i);
            kept = std::max(longest, 1);
            if (!anyOpportunity && swfVersion_ == 8 && estimate >= 1) {
                // SWF 8 breaks a word without opportunities after its
                // estimated position when that already fits.
                int32_t v = int32_t(std::min<int64_t>((int64_t(right) - left) / estimate, contentEnd));
                v = v < 1 ? contentEnd - 1 : (v == 1 ? 1 : v - 1);
                if (v >= contentEnd)
                    v = contentEnd - 1;
                if (v + 1 <= longest)
                    kept = std::max(v + 1, 1);
            }
            kept = keepPairs(kept);
        }
    }
    while (kept < count && isSpaceUnit(l.at(kept).code))
        ++kept;
    if (kept < count && isParagraphBreak(l.at(kept).code))
        ++kept;
    return kept;
}

// How many characters of the line stay on it in content of SWF 7 and
// earlier, which wrap from a guess: the characters an average one (the
// estimate) fits in, back to the last opportunity at or before the guess
// (or, on a line without one before it, the guess itself), back further
// while that does not fit, then on word by word while each whole word
// still fits; the word reaching the line's end counts the space or
// paragraph break that ends the line. One space or paragraph break after
// the break stays on the line; a break that falls where the break test
// refuses one moves back to the last opportunity.
int32_t RichEdit::chooseBreakLegacy(int32_t index, int32_t estimate, int32_t left, int32_t right) {
    const ELine& l = line(index);
    int32_t count = l.count();
    int32_t contentEnd = contentEndOf(l);
    auto staysAfter = [&](int32_t k) {
        return k < count && (l.at(k).code == ' ' || isParagraphBreak(l.at(k).code)) ? k + 1 : k;
    };
    if (contentEnd == 0)
        return staysAfter(0);
    LineFrame frame = lineFrame(index);
    LinePrefixes xs(*this, l, frame);
    auto fits = [&](int32_t k) { return xs.at(k) <= right; };
    auto opportunityAfter = [&](int32_t i) {
        uint16_t next = i + 1 < count ? l.at(i + 1).code : 0;
        return breakTest(l.at(i).code, next, l.at(i).charFormat);
    };
    // The guess: the index of the last character taken. The code that runs
    // here is the application's, of SWF 28 or later, whose guess does not
    // stop just before a space.
    const int32_t last = contentEnd - 1;
    int32_t v = last;
    if (estimate >= 1) {
        int64_t g = (int64_t(right) - left) / estimate;
        v = g < 1 ? last : g == 1 ? 1 : int32_t(std::min<int64_t>(g - 1, last));
    }
    v = std::min(v, last);
    if (v < last && l.at(v).code != ' ' && l.at(v + 1).code == ' ')
        ++v;
    int32_t o = v;
    while (o >= 0 && !opportunityAfter(o))
        --o;
    bool opportunities = o >= 0;
    if (opportunities)
        v = o;
    // Back while it does not fit: to earlier opportunities, or by
    // characters on a line without them; nothing fitting keeps the last
    // candidate.
    if (!fits(v + 1)) {
        if (opportunities) {
            for (int32_t j = v - 1; j >= 0; --j) {
                if (!opportunityAfter(j))
                    continue;
                v = j;
                if (fits(v + 1))
                    break;
            }
        } else {
            while (v > 0 && !fits(v + 1))
                --v;
        }
    }
    // On, word by word.
    while (v < last && fits(v + 1)) {
        int32_t j = v + 1;
        while (j < last && !opportunityAfter(j))
            ++j;
        int32_t measured = j + 1;
        if (j == last)
            measured = staysAfter(measured);
        if (!fits(measured))
            break;
        v = j;
    }
    int32_t kept = v + 1;
    if (staysAfter(kept) > kept)
        return staysAfter(kept);
    if (kept < count && !opportunityAfter(v)) {
        int32_t k = v - 1;
        while (k >= 0 && !opportunityAfter(k))
            --k;
        if (k >= 0)
            kept = k + 1;
    }
    if (kept > 0 && kept < count && isSurrogatePair(l.at(kept - 1).code, l.at(kept).code))
        kept = kept > 1 ? kept - 1 : kept + 1;
    return kept;
}

int32_t RichEdit::wrapFrom(int32_t index, int32_t estimate) { return wrapLines(index, estimate, &RichEdit::chooseBreak); }

int32_t RichEdit::wrapLineLegacy(int32_t index, int32_t estimate) {
    return wrapLines(index, estimate, &RichEdit::chooseBreakLegacy);
}

int32_t RichEdit::wrapLines(int32_t index, int32_t estimate, BreakChooser choose) {
    for (;;) {
        ELine& l = line(index);
        applyObjectMargins(index);
        if (!l.empty()) {
            if (wordWrap() && !isEmptyView()) {
                LineFrame frame = lineFrame(index);
                // A view may span more than 31 bits.
                int64_t xmin = viewRect.xmin;
                int64_t xmax = viewRect.xmax;
                int64_t width = xmax - xmin;
                int32_t left = saturateToInt32(std::min(xmin + std::min<int64_t>(frame.leftMargin, width), xmax));
                int32_t right =
                    saturateToInt32(std::max({xmax - std::min<int64_t>(frame.rightMargin, width), xmin, int64_t(left)}));
                int32_t kept = (this->*choose)(index, estimate, left, right);
                if (kept < l.count()) {
                    moveTailToNewLine(index, kept);
                    ++index;
                    continue;
                }
            }
        }
        if (finishLine(index))
            return index;
    }
}

bool RichEdit::finishLine(int32_t& index) {
    ELine& l = line(index);
    for (int32_t i = 0; i + 1 < l.count(); ++i) {
        if (isParagraphBreak(l.at(i).code)) {
            moveTailToNewLine(index, i + 1);
            ++index;
            return false;
        }
    }
    if (l.endsWithBreak()) {
        if (index == lineCount() - 1)
            insertLine(index + 1);
        return true;
    }
    if (index + 1 >= lineCount())
        return true;
    ELine& next = line(index + 1);
    l.insertChars(l.count(), next.chars(), next.count(), InsertMode::Insert);
    deleteLines(index + 1, index + 1);
    return false;
}

void RichEdit::forgetLineGeometry() {
    cachedTextWidth_ = -1;
    boundsValid_ = false;
    passTops_.clear();
    passStarts_.clear();
}

void RichEdit::rewrapLegacy(int32_t index) {
    ensureOneLine();
    if (index < 0 || index >= lineCount())
        return;
    TextMeasureScope scope(renderer_);
    forgetLineGeometry();
    for (;;) {
        ELine& l = line(index);
        int32_t count = l.count();
        if (count > 0 && wordWrap() && !isEmptyView()) {
            LineFrame frame = lineFrame(index);
            double limit = double(std::max<int64_t>(viewRect.xmin, int64_t(viewRect.xmax) - frame.rightMargin));
            LinePrefixes leftEdges(*this, l, frame);
            // The width up to the first paragraph break decides; the
            // break itself is split off by finishLine.
            int32_t contentEnd = 0;
            while (contentEnd < count && !isParagraphBreak(l.at(contentEnd).code))
                ++contentEnd;
            // The first left edge at or past the limit, if the content's end
            // reaches it (widths only grow along a line).
            int32_t reaching = contentEnd > 0 ? leftEdges.firstReaching(limit, contentEnd) : contentEnd + 1;
            if (reaching <= contentEnd) {
                // h: the characters whose left edges lie left of the limit
                // (the first always stays).
                const int32_t h = std::max(reaching, 1);
                int32_t split = count;
                if (h < contentEnd) {
                    // The last opportunity at or before h, else a character
                    // break at h that keeps a surrogate pair together.
                    int32_t i = h;
                    while (i > 0 && !breakTest(l.at(i - 1).code, l.at(i).code, l.at(i - 1).charFormat))
                        --i;
                    split = i > 0 ? i : h;
                    if (i == 0 && isSurrogatePair(l.at(h - 1).code, l.at(h).code))
                        split = h > 1 ? h - 1 : h + 1;
                }
                if (split < count) {
                    moveTailToNewLine(index, split);
                    ++index;
                    continue;
                }
            }
        }
        if (finishLine(index))
            return;
    }
}

void RichEdit::relayout(int32_t fromLine, int32_t keepTail) {
    ensureOneLine();
    fromLine = std::max(fromLine, 0);
    if (!inlineObjects_.empty() && (fromLine > 0 || keepTail > 0)) {
        // Margins beside images depend on every line above: all lines flow
        // again.
        for (EParaFormat& para : paraFormats_) {
            para.leftExtra.clear();
            para.rightExtra.clear();
        }
        fromLine = 0;
        keepTail = 0;
    }
    if (fromLine > lineCount() - keepTail || fromLine >= lineCount())
        return;
    TextMeasureScope scope(renderer_);
    forgetLineGeometry();
    int32_t estimate = 0;
    const ELine& first = line(fromLine);
    if (wordWrap() && !first.empty()) {
        int32_t n = swfVersion_ >= 8 ? std::min(first.count(), 100) : first.count();
        LineFrame frame = lineFrame(fromLine);
        double width = measureStretch(first, 0, n, frame.startX, frame) - frame.startX;
        estimate = std::max(1, truncToInt32Saturating(width) / n);
    }
    int32_t index = fromLine;
    while (index < lineCount() - keepTail)
        index = (swfVersion_ >= 8 ? wrapFrom(index, estimate) : wrapLineLegacy(index, estimate)) + 1;
}

void RichEdit::fullRelayout() {
    invalidateMetrics();
    for (EParaFormat& para : paraFormats_) {
        para.leftExtra.clear();
        para.rightExtra.clear();
    }
    relayout(0, 0);
    if (autoSize != AutoSizeMode::None)
        autoSizePending = true;
}

bool RichEdit::setViewRect(const SRECT& given) {
    // Edges within +-2^30 twips (what a movie's rectangle can hold), so that
    // every width and height of the view fits 32 bits.
    SRECT rect = given;
    if (!rect.isEmpty()) {
        auto bound = [](int32_t v) { return std::clamp(v, -(1 << 30), (1 << 30) - 1); };
        rect = {bound(rect.xmin), bound(rect.xmax), bound(rect.ymin), bound(rect.ymax)};
    }
    auto width = [](const SRECT& r) { return r.isEmpty() ? 0 : r.xmax - r.xmin; };
    auto height = [](const SRECT& r) { return r.isEmpty() ? 0 : r.ymax - r.ymin; };
    bool sameOrigin = rect.xmin == viewRect.xmin && rect.ymin == viewRect.ymin;
    bool sameSize = width(rect) == width(viewRect) && height(rect) == height(viewRect) &&
                    rect.isEmpty() == viewRect.isEmpty();
    if (sameOrigin && sameSize && wordWrap() == wordWrapAtLayout)
        return false;
    bool reflow = !sameSize || wordWrap() != wordWrapAtLayout || swfVersion_ <= 7;
    viewRect = rect;
    wordWrapAtLayout = wordWrap();
    if (reflow)
        fullRelayout();
    else
        invalidateMetrics();  // x positions and tab stops follow the origin
    scrollV = std::clamp(scrollV, 0, maxScrollV());
    setScrollH(scrollH);
    return reflow;
}

}  // namespace tuvo
