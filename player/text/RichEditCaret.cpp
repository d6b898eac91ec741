// Moving the caret by character, word, line, page, paragraph and document
// (with or without extending the selection), deleting by character and by
// word, and the word boundaries these and double clicks use. The caret
// never rests between the two halves of a surrogate pair.
#include <algorithm>

#include "player/text/LineBreakRules.h"
#include "player/text/RichEdit.h"

namespace tuvo {

namespace {

// Caret commands work out a target position in UTF-16 units and pass it to setSelection, where
// selectionStart is the anchor and selectionEnd the end that moves. The word scans, the pair
// helpers and the line/position conversions supply the targets. kEditNoSelect stops the moves and
// editable() gates the deletions, both before any state is touched. Deletions work out their range
// first, remove it, then collapse the selection at its lower end.
bool isHigh(uint16_t c) { return (c & 0xFC00) == 0xD800; }
bool isLow(uint16_t c) { return (c & 0xFC00) == 0xDC00; }
bool isSpaceOrHyphen(uint16_t c) { return c == ' ' || c == '-'; }
bool isWhite(uint16_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

// Yields 0 where charAt has no character. Zero is neither a surrogate half nor a space, so callers
// can probe a neighbouring position and simply fail the test.
uint16_t RichEdit::unitAt(int64_t position) const {
    const EChar* c = charAt(position);
    return c ? c->code : 0;
}

// For a pair at 3 and 4, position 4 becomes 5 here and 3 in keepPairBackward; other positions come
// back unchanged.
int64_t RichEdit::keepPairForward(int64_t p) const {
    if (p > 0 && p < length_ && isHigh(unitAt(p - 1)) && isLow(unitAt(p)))
        return p + 1;
    return p;
}

int64_t RichEdit::keepPairBackward(int64_t p) const {
    if (p > 0 && p < length_ && isHigh(unitAt(p - 1)) && isLow(unitAt(p)))
        return p - 1;
    return p;
}

// False outside the text, so a loop that runs while this is false needs its own bound on p.
bool RichEdit::isSeparatorAt(int64_t p) const { return p >= 0 && p < length_ && isWordBreakAt(p); }

int64_t RichEdit::wordStartBefore(int64_t p) const {
    while (p > 0 && isSeparatorAt(p - 1) && isSpaceOrHyphen(unitAt(p - 1)))
        --p;
    // One break that is not a space or hyphen is stepped over, so a scan starting just after it
    // still reaches the word before.
    if (p > 0 && isSeparatorAt(p - 1))
        --p;
    while (p > 0 && !isSeparatorAt(p - 1))
        --p;
    return keepPairBackward(p);
}

// The result can be length_ + 1, because the last step also runs at the end of the text; callers
// clamp it.
int64_t RichEdit::wordEndAfter(int64_t p) const {
    while (p < length_ && isSeparatorAt(p) && isSpaceOrHyphen(unitAt(p)))
        ++p;
    while (p < length_ && !isSeparatorAt(p))
        ++p;
    // A space or hyphen after the word is left out, while another kind of break is taken with it.
    // In "ab cd" with a break at the space, 0 gives 2.
    if (!(p < length_ && isSpaceOrHyphen(unitAt(p))))
        ++p;
    return keepPairForward(p);
}

// Unlike wordStartBefore, this skips no separators first: directly after one, p is already the
// start.
int64_t RichEdit::wordStart(int64_t p) const {
    while (p > 0 && !isSeparatorAt(p - 1))
        --p;
    return keepPairBackward(p);
}

// Like wordEndAfter without the leading skip, and it too can return length_ + 1.
int64_t RichEdit::wordEnd(int64_t p) const {
    while (p < length_ && !isSeparatorAt(p))
        ++p;
    if (!(p < length_ && isSpaceOrHyphen(unitAt(p))))
        ++p;
    return keepPairForward(p);
}

void RichEdit::moveTo(int64_t end, Extend extend) {
    setSelection(extend == Extend::Yes ? selectionStart : end, end, SelectionScroll::Scroll, CaretFormat::Take);
}

void RichEdit::moveLeft(MoveUnit unit, Extend extend) {
    if (flags & kEditNoSelect)
        return;
    bool extending = extend == Extend::Yes || interactionMode == 1;
    if (unit == MoveUnit::Word) {
        moveTo(wordStartBefore(selectionEnd), extending ? Extend::Yes : Extend::No);
        return;
    }
    // A plain move with a range selected only collapses it to its lower edge; the caret steps a
    // character only when there is no range or it is extending.
    if (selectionStart == selectionEnd || extending) {
        moveTo(keepPairBackward(std::max<int64_t>(selectionEnd - 1, 0)), extending ? Extend::Yes : Extend::No);
        return;
    }
    moveTo(std::min(selectionStart, selectionEnd), Extend::No);
}

void RichEdit::moveRight(MoveUnit unit, Extend extend) {
    if (flags & kEditNoSelect)
        return;
    bool extending = extend == Extend::Yes || interactionMode == 1;
    if (unit == MoveUnit::Word) {
        int64_t p = std::min(wordEndAfter(selectionEnd), length_);
        // Carries the caret on to the next word: in "ab cd" the scan stops at 2 and this moves it
        // to 3.
        while (p < length_ && isWhite(unitAt(p)))
            ++p;
        moveTo(p, extending ? Extend::Yes : Extend::No);
        return;
    }
    if (selectionStart == selectionEnd || extending) {
        moveTo(keepPairForward(std::min<int64_t>(selectionEnd + 1, length_)), extending ? Extend::Yes : Extend::No);
        return;
    }
    moveTo(std::max(selectionStart, selectionEnd), Extend::No);
}

// Binary search over character boundaries, which relies on charX not decreasing along the line. An
// x beyond the last boundary gives the line length.
int32_t RichEdit::nearestOffsetAtX(int32_t line, double x) {
    if (line < 0 || line >= lineCount())
        return 0;
    int32_t n = lineLength(line);
    int32_t lo = 0, hi = n;
    // The first boundary at or right of x.
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (charX(line, mid, nullptr, Alignment::Apply) < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo > 0 && lo <= n) {
        double right = charX(line, lo, nullptr, Alignment::Apply);
        double left = charX(line, lo - 1, nullptr, Alignment::Apply);
        // Picks the closer of the two boundaries around x, a tie going right. With boundaries at
        // 0, 10 and 20, x = 14 finds 20 first, and 6 > 5 steps back to offset 1; x = 15 stays at
        // 2.
        if (right != x && right - x > (right - left) / 2)
            --lo;
    }
    return std::min(lo, n);
}

void RichEdit::moveVertically(int32_t direction, Extend extend) {
    if (flags & kEditNoSelect)
        return;
    bool extending = extend == Extend::Yes || interactionMode == 1;
    LinePosition p = positionToLine(selectionEnd);
    int32_t target = p.line + direction;
    // Past the first or last line the caret stays put, but without extending a selected range
    // still collapses to selectionEnd.
    if (target < 0 || target >= lineCount()) {
        moveTo(selectionEnd, extending ? Extend::Yes : Extend::No);
        scrollToCaret();
        return;
    }
    // The column is saved before moveTo and written back after it, so repeated moves through short
    // lines keep aiming at the same x.
    double x = caretX;
    keepCaretX = true;
    int64_t position = keepPairForward(lineToPosition(target, nearestOffsetAtX(target, x)));
    moveTo(position, extending ? Extend::Yes : Extend::No);
    caretX = x;
    scrollToCaret();
}

void RichEdit::moveByPage(int32_t direction, Extend extend) {
    if (flags & kEditNoSelect)
        return;
    LinePosition p = positionToLine(selectionEnd);
    int32_t visible = visibleLineCount();
    scrollV = std::max(0, std::min(maxScrollV(), scrollV + direction * visible));
    int64_t position;
    if (direction < 0) {
        // Counted again because scrollV has just changed and a different number of lines may now
        // fit.
        int32_t after = visibleLineCount();
        int32_t target = std::max(0, p.line - after);
        position = lineToPosition(target, p.line < after ? 0 : std::min(p.offset, lineLength(target)));
    } else {
        int32_t target = p.line + visible;
        if (target >= lineCount())
            position = length_;
        else
            position = lineToPosition(target, std::min(p.offset, lineLength(target)));
    }
    moveTo(keepPairForward(position), extend);
    scrollToCaret();
}

void RichEdit::moveToLineEdge(Edge edge, Extend extend) {
    bool end = edge == Edge::End;
    if (flags & kEditNoSelect)
        return;
    LinePosition p = positionToLine(selectionEnd);
    if (p.line >= lineCount())
        return moveTo(selectionEnd, extend);
    moveTo(lineToPosition(p.line, end ? lineLength(p.line) : 0), extend);
}

void RichEdit::moveToParagraphEdge(Edge edge, Extend extend) {
    bool end = edge == Edge::End;
    if (flags & kEditNoSelect)
        return;
    int64_t at = end ? paragraphEnd(selectionEnd) : paragraphStart(selectionStart);
    // A negative result means no paragraph edge was found, so the document edge is used.
    if (at < 0)
        at = end ? length_ : 0;
    // Extending widens the side asked for and keeps the other. With 5 to 8 selected in a paragraph
    // spanning 0 to 20, Start gives 0 to 8 and End gives 5 to 20.
    if (extend == Extend::Yes)
        setSelection(end ? selectionStart : at, end ? at : selectionEnd, SelectionScroll::Scroll, CaretFormat::Take);
    else
        setSelection(at, at, SelectionScroll::Scroll, CaretFormat::Take);
    scrollToCaret();
}

void RichEdit::moveToDocumentEdge(Edge edge, Extend extend) {
    bool end = edge == Edge::End;
    if (flags & kEditNoSelect)
        return;
    int64_t at = end ? length_ : 0;
    if (extend == Extend::Yes)
        setSelection(selectionStart, at, SelectionScroll::Scroll, CaretFormat::Take);
    else
        setSelection(at, at, SelectionScroll::Scroll, CaretFormat::Take);
    scrollToCaret();
}

void RichEdit::selectAll() {
    if (flags & kEditNoSelect)
        return;
    setSelection(0, length_, SelectionScroll::Scroll, CaretFormat::Take);
    // Must follow setSelection, whose scroll to the caret at the end of the text could move the
    // view sideways.
    scrollH = 0;
}

bool RichEdit::editable() const { return !readOnly() && !hasStyleSheet; }

void RichEdit::deleteForward() {
    if (!editable())
        return;
    if (selectionStart != selectionEnd) {
        deleteSelection();
    } else {
        int64_t p = selectionEnd;
        int64_t q = p + (isHigh(unitAt(p)) && isLow(unitAt(p + 1)) ? 2 : 1);
        // At the end of the text q is clamped to p, leaving an empty range.
        deleteRange(p, std::min(q, length_));
        setSelection(p, p, SelectionScroll::Quiet, CaretFormat::Take);
    }
    scrollToCaret();
}

void RichEdit::deleteBackward() {
    if (!editable())
        return;
    if (selectionStart != selectionEnd) {
        deleteSelection();
    } else if (selectionEnd > 0) {
        int64_t p = selectionEnd;
        // Takes both halves of a pair: with the caret at 5 and a pair at 3 and 4, q is 3. The p >=
        // 2 test keeps the probe inside the text.
        int64_t q = p - (p >= 2 && isLow(unitAt(p - 1)) && isHigh(unitAt(p - 2)) ? 2 : 1);
        deleteRange(q, p);
        setSelection(q, q, SelectionScroll::Quiet, CaretFormat::Take);
    }
    scrollToCaret();
}

void RichEdit::deleteWordBackward() {
    if (!editable())
        return;
    // With a range selected, the deletion covers it and also the word before its lower edge.
    int64_t q = wordStartBefore(std::min(selectionStart, selectionEnd));
    deleteRange(q, std::max(selectionStart, selectionEnd));
    setSelection(q, q, SelectionScroll::Quiet, CaretFormat::Take);
    scrollToCaret();
}

void RichEdit::deleteWordForward() {
    if (!editable())
        return;
    int64_t a = std::min(selectionStart, selectionEnd);
    // Whitespace after the word stays, unlike in moveRight: from 0 in "ab cd" only "ab" goes. The
    // clamp is needed because wordEndAfter can pass length_.
    int64_t q = std::min(wordEndAfter(std::max(selectionStart, selectionEnd)), length_);
    deleteRange(a, q);
    setSelection(a, a, SelectionScroll::Quiet, CaretFormat::Take);
    scrollToCaret();
}

}  // namespace tuvo
