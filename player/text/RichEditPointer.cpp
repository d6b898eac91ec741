// The pointer on a field: a press places the caret (or, inside a
// selection, waits for the release), a drag selects by the unit the press
// chose (characters, words on a double press, paragraphs on a triple one),
// a release without a drag collapses a selection it was pressed in, and a
// release near the press opens the link under it. Points are in layout
// units.
#include <algorithm>
#include <cmath>

#include "player/text/DeviceTextRenderer.h"
#include "player/text/RichEdit.h"

namespace tuvo {

// Turns presses, drags and releases into carets, selections and opened links. hitTest finds the
// line and offset under a point, and indexAtPoint makes a text position of them. pointerEvent
// keeps the gesture in pointer_: a press fills it, moves update it, and a release or cancel clears
// it, so a move or release without a press does nothing. Selections go through selectByUnit, which
// widens both ends to the chosen unit, or straight to setSelection. pointerAtTwips is the entry
// for callers that work in twips.
int64_t RichEdit::indexAtPoint(double x, double y) {
    LinePosition p = hitTest(x, y, HitRounding::Nearest, HitArea::Anywhere);
    return p.line < 0 ? 0 : lineToPosition(p.line, p.offset);
}

// Strict answers line -1 for a point off the view or below the text, while Anywhere pulls the
// point into the view and settles for the nearest line reached. A field without lines gives 0, 0
// in both modes.
LinePosition RichEdit::hitTest(double x, double y, HitRounding rounding, HitArea area) {
    if (lineCount() == 0)
        return {0, 0};
    TextMeasureScope scope(renderer_);
    double xmin = viewRect.isEmpty() ? 0 : viewRect.xmin, xmax = viewRect.isEmpty() ? 0 : viewRect.xmax;
    double ymin = viewRect.isEmpty() ? 0 : viewRect.ymin, ymax = viewRect.isEmpty() ? 0 : viewRect.ymax;
    if (area == HitArea::Strict && (x < xmin || x > xmax || y < ymin || y > ymax))
        return {-1, -1};
    x = std::clamp(x, xmin, xmax);
    y = std::clamp(y, ymin, ymax);
    double top = ymin;
    int32_t l = std::clamp(scrollV, 0, lineCount() - 1);
    for (;; ++l) {
        double h = lineMetrics(l).height;
        if (y < top + h)
            break;
        // The walk ends at the last line or at the one that reaches the view's bottom, so lines
        // scrolled out below are not hit.
        if (l == lineCount() - 1 || top + h >= ymax) {
            if (area == HitArea::Strict)
                return {-1, -1};
            break;
        }
        top += h;
    }
    int32_t n = lineLength(l);
    // charX knows nothing of scrolling, so scrollH is added here and taken off again from the
    // edges below.
    int32_t offset = findOffsetAtX(l, x + scrollH, Alignment::Apply);
    if (offset > 0 && offset <= n) {
        if (rounding == HitRounding::Down) {
            --offset;
        } else {
            double left = charX(l, offset - 1, nullptr, Alignment::Apply) - scrollH;
            double right = charX(l, offset, nullptr, Alignment::Apply) - scrollH;
            // The offset found lies after the character under x, and Nearest picks the closer
            // edge. For a character from 10 to 20, x = 14 gives the offset before it and x = 15
            // the one after.
            if (x < (left + right) / 2)
                --offset;
        }
    }
    return {l, std::clamp(offset, 0, n)};
}

bool RichEdit::linkAtPoint(double x, double y, std::string* url, std::string* target) {
    if (!(flags & kEditHtml))
        return false;
    // An image's link, whatever the text under it links to.
    if (const InlineObject* o = objectAtPoint(x, y); o && !o->linkUrl.empty()) {
        *url = o->linkUrl;
        *target = o->linkTarget;
        return true;
    }
    // Down is used so that the right half of a character still answers with that character's link.
    // url and target are written only when the result is true.
    LinePosition p = hitTest(x, y, HitRounding::Down, HitArea::Strict);
    // The offset can equal the line's count, where there is no character to read a format from.
    if (p.line < 0 || p.offset >= line(p.line).count())
        return false;
    const ECharFormat& f = charFormatAt(line(p.line).at(p.offset).charFormat);
    if (f.url.empty())
        return false;
    *url = f.url;
    *target = f.target;
    return true;
}

void RichEdit::selectWordAt(double x, double y) {
    // The unit is set before the selection, so a drag that follows the double press goes on by
    // words.
    pointer_.unit = 1;
    if (password()) {
        setSelection(0, length_, SelectionScroll::Scroll, CaretFormat::Take);
        return;
    }
    int64_t e = keepPairForward(indexAtPoint(x, y));
    selectByUnit(1, e, e);
}

// Both ends are widened, so one position passed twice selects its whole word or paragraph. A
// negative paragraph bound falls back to the text's start or end, and an unknown unit changes
// nothing.
void RichEdit::selectByUnit(int32_t unit, int64_t start, int64_t end) {
    if (unit == 2) {
        int64_t a = paragraphStart(start), b = paragraphEnd(end);
        start = a < 0 ? 0 : a;
        end = b < 0 ? length_ : b;
    } else if (unit == 1) {
        start = wordStart(start);
        end = std::min(wordEnd(end), length_);
    } else if (unit != 0) {
        return;
    }
    setSelection(start, end, unit == 0 ? SelectionScroll::Quiet : SelectionScroll::Scroll, CaretFormat::Take);
}

bool RichEdit::pointerEvent(double x, double y, PointerKind kind, int32_t clickCount) {
    bool selectable = isSelectable();
    switch (kind) {
        case PointerKind::Cancel:
            pointer_ = {};
            return false;
        case PointerKind::Down: {
            pointer_ = {};
            pointer_.down = true;
            pointer_.downX = pointer_.x = x;
            pointer_.downY = pointer_.y = y;
            std::string url, target;
            bool link = linkAtPoint(x, y, &url, &target);
            // A field that can't be selected still records the press, so that its release can open
            // a link; the press itself counts as handled only over one.
            if (!selectable)
                return link;
            int64_t e = keepPairForward(indexAtPoint(x, y));
            int64_t a = std::min(selectionStart, selectionEnd), b = std::max(selectionStart, selectionEnd);
            if (clickCount >= 3) {
                pointer_.unit = 2;
                pointer_.anchor = e;
                selectByUnit(2, e, e);
            } else if (clickCount == 2) {
                pointer_.anchor = e;
                selectWordAt(x, y);
            } else if (a < b && e > a && e < b) {
                // A press strictly between the ends leaves the selection as it is until the
                // release. A press on either end starts a new caret.
                pointer_.inSelection = true;
            } else {
                pointer_.anchor = e;
                selectByUnit(0, e, e);
            }
            return true;
        }
        case PointerKind::Move: {
            if (!pointer_.down || !selectable)
                return false;
            pointer_.x = x;
            pointer_.y = y;
            // The press counts as a drag once it leaves the slop on either axis. From then on
            // dragged stays set, so coming back near the press point doesn't undo it.
            if (!pointer_.dragged && std::fabs(x - pointer_.downX) <= kPointerSlop * layoutScale(Axis::Horizontal) &&
                std::fabs(y - pointer_.downY) <= kPointerSlop * layoutScale(Axis::Vertical))
                return true;
            pointer_.dragged = true;
            if (pointer_.inSelection) {
                // A drag that began inside the selection starts no new one.
                return true;
            }
            selecting = true;
            int64_t at = indexAtPoint(x, y);
            at = at < pointer_.anchor ? keepPairBackward(at) : keepPairForward(at);
            // The anchor's own unit stays selected in both directions. If the anchor is in a word
            // at 4 to 9 and the pointer in one at 11 to 15, the selection is 4 to 15.
            selectByUnit(pointer_.unit, std::min(pointer_.anchor, at), std::max(pointer_.anchor, at));
            // selectByUnit takes its ends in ascending order, so a backward drag by characters is
            // set again with the anchor as start and the pointer as end.
            if (at < pointer_.anchor && pointer_.unit == 0)
                setSelection(pointer_.anchor, at, SelectionScroll::Quiet, CaretFormat::Take);
            return true;
        }
        case PointerKind::Up: {
            if (!pointer_.down)
                return false;
            // The gesture is copied and cleared before onLink runs, so a callback that comes back
            // into this field finds no press in progress.
            Pointer was = pointer_;
            pointer_ = {};
            selecting = false;
            std::string url, target;
            if (!was.dragged && linkAtPoint(x, y, &url, &target) && onLink)
                onLink(url, target);
            if (was.inSelection && !was.dragged && selectable) {
                int64_t e = keepPairForward(indexAtPoint(x, y));
                setSelection(e, e, SelectionScroll::Scroll, CaretFormat::Take);
            }
            return true;
        }
    }
    return false;
}

bool RichEdit::pointerAtTwips(double x, double y, PointerKind kind, int32_t clickCount, bool* selectionMoved) {
    // Movement is judged by comparing the ends before and after, so an event that sets the same
    // selection again reports none.
    int64_t start = selectionStart, end = selectionEnd;
    bool handled = pointerEvent(twipsToLayout(x, Axis::Horizontal), twipsToLayout(y, Axis::Vertical), kind, clickCount);
    *selectionMoved = start != selectionStart || end != selectionEnd;
    return handled;
}

}  // namespace tuvo
