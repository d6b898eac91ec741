// What a field does between edits: input-method composition, gaining and
// losing focus, the link styles of a style sheet under the pointer, the
// scrolling of a drag held outside the view, and noticing that the scroll
// position changed.
#include <algorithm>

#include "player/text/RichEdit.h"
#include "player/text/TextFormatRecord.h"

namespace tuvo {

// ---------------------------------------------------------------------------
// Composition

void RichEdit::setComposition(const std::u16string& text, int32_t selectionFrom, int32_t selectionTo) {
    if (!editable())
        return;
    composing = true;
    selectComposition();
    replaceSel(text.data(), int64_t(text.size()), TextInput::Script);
    compositionEnd = selectionEnd;
    compositionStart = std::max<int64_t>(0, compositionEnd - int64_t(text.size()));
    setSelection(compositionStart + selectionFrom, compositionStart + selectionTo, SelectionScroll::Scroll,
                 CaretFormat::Take);
    composing = false;
}

// A composition being made replaces itself; a new one starts at the
// selection.
void RichEdit::selectComposition() {
    if (compositionStart < compositionEnd)
        setSelection(compositionStart, compositionEnd, SelectionScroll::Quiet, CaretFormat::Take);
}

// The committed text replaces the composition (or, without one, the
// selection) and the caret follows it: the selection the input method kept
// inside the composition means nothing once it is gone.
void RichEdit::commitComposition(const std::u16string& text) {
    composing = true;
    selectComposition();
    replaceSel(text.data(), int64_t(text.size()), TextInput::Typed);
    updateBoundVariable();
    compositionStart = compositionEnd = 0;
    composing = false;
}

// ---------------------------------------------------------------------------
// Focus

void RichEdit::setFocus(bool focused) {
    if (!focused) {
        saveSelection();
        if (!alwaysShowSelection)
            setSelection(0, 0, SelectionScroll::Quiet, CaretFormat::Keep);
    }
    interactionMode = 0;
}

void RichEdit::setInteractionMode(int32_t mode) {
    if (!onInteractionModeChange || mode == interactionMode)
        return;
    interactionMode = mode;
    onInteractionModeChange();
    selecting = mode == 1;
}

void RichEdit::saveSelection() {
    lastSelectionStart = selectionStart;
    lastSelectionEnd = selectionEnd;
}

void RichEdit::restoreSelection() {
    if (lastSelectionStart < 0 && lastSelectionEnd < 0)
        setSelection(0, length_, SelectionScroll::Quiet, CaretFormat::Take);
    else
        setSelection(lastSelectionStart, lastSelectionEnd, SelectionScroll::Quiet, CaretFormat::Take);
}

// ---------------------------------------------------------------------------
// Link styles under the pointer

void RichEdit::resetLinkHover() { link_ = LinkState(); }

// The saved records go back over the characters from `start`.
void RichEdit::restoreCharRecords(int64_t start, const std::vector<EChar>& records) {
    for (size_t i = 0; i < records.size() && start + int64_t(i) < length_; ++i) {
        LinePosition p = positionToLine(start + int64_t(i));
        if (p.line >= lineCount())
            break;
        line(p.line).setCharFormat(p.offset, p.offset + 1, records[i].charFormat);
    }
}

bool RichEdit::updateLinkHover(double x, double y, LinkPress press) {
    LinkState next;
    std::string url, target;
    if (!viewRect.isEmpty() && x >= viewRect.xmin && x < viewRect.xmax && y >= viewRect.ymin && y < viewRect.ymax &&
        linkAtPoint(x, y, &url, &target)) {
        LinePosition p = hitTest(x, y, HitRounding::Down, HitArea::Strict);
        int64_t at = p.line < 0 ? -1 : lineToPosition(p.line, p.offset);
        if (at >= 0 && at < length_) {
            // The link runs over every neighbour with the same URL, whatever
            // its other formats.
            auto sameUrl = [&](int64_t position) {
                const EChar* c = charAt(position);
                return c && charFormatAt(c->charFormat).url == url;
            };
            next.start = at;
            next.end = at + 1;
            while (next.start > 0 && sameUrl(next.start - 1))
                --next.start;
            while (next.end < length_ && sameUrl(next.end))
                ++next.end;
            next.kind = press == LinkPress::Down ? LinkHover::Active : LinkHover::Hover;
        }
    }
    if (next.kind == link_.kind && next.start == link_.start && next.end == link_.end)
        return false;
    if (!link_.saved.empty()) {
        restoreCharRecords(link_.start, link_.saved);
        invalidateMetrics();
        fullRelayout();
    }
    link_ = std::move(next);
    if (link_.kind != LinkHover::None) {
        for (int64_t i = link_.start; i < link_.end; ++i)
            link_.saved.push_back(*charAt(i));
        TextFormatRecord style;
        const char* name = link_.kind == LinkHover::Active ? "a:active" : "a:hover";
        if (hasStyleSheet && styleSource && styleSource->findStyle(name, &style))
            style.applyToRange(*this, link_.start, link_.end,
                               swfVersion_ >= 12 ? FontSizeCap::Uncapped : FontSizeCap::Cap127);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Scrolling while a drag is held outside the view

bool RichEdit::dragAutoScroll(int64_t nowMs) {
    if (!pointer_.down || (flags & kEditNoSelect) || viewRect.isEmpty())
        return false;
    double x = pointer_.x, y = pointer_.y;
    bool above = y < viewRect.ymin, below = y >= viewRect.ymax;
    bool left = x < viewRect.xmin, right = x >= viewRect.xmax;
    if (!above && !below && !left && !right)
        return false;
    // At most one step every 100 ms.
    if (nowMs - lastAutoScrollMs_ <= 99)
        return false;
    lastAutoScrollMs_ = nowMs;
    bool moved = false;
    if (above && scrollV > 0) {
        setScrollV(scrollV - 1);
        moved = true;
    } else if (below && scrollV < maxScrollV()) {
        setScrollV(scrollV + 1);
        moved = true;
    }
    if (!wordWrap() && (left || right)) {
        int32_t width = viewRect.xmax - viewRect.xmin;
        int32_t step = width / 4 > 67 ? width / 4 : 16;
        int32_t before = scrollH;
        if (right)
            setScrollH(scrollH + step);
        else
            setScrollH(scrollH - step);
        moved |= scrollH != before;
    }
    if (!moved)
        return false;
    pointerEvent(x, y, PointerKind::Move, 1);
    return true;
}

// ---------------------------------------------------------------------------
// Scroll notices

bool RichEdit::takeScrollChange() {
    int32_t now[4] = {scrollV, maxScrollV(), scrollH, maxScrollH()};
    if (std::equal(now, now + 4, reportedScroll_))
        return false;
    std::copy(now, now + 4, reportedScroll_);
    return true;
}

}  // namespace tuvo
