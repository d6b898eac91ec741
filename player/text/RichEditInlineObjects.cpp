// Inline objects of img elements: their records live with the text (an
// anchor at the placeholder character), the lines beside them get extra
// margins while they are wrapped, and their display objects are placed at
// the left or right edge below the line that holds the placeholder.
//
// Units: an object's y is in layout units below the top of the text; its
// sizes and spaces are pixels; extra margins are twips.
#include <algorithm>
#include <cmath>

#include "player/text/RichEdit.h"

namespace tuvo {

int32_t RichEdit::objectBlockHeight(const InlineObject& o) const {
    int64_t twips = int64_t(o.height) * 20 + int64_t(o.vspace) * 40;
    return toDevice(int32_t(std::min<int64_t>(twips, INT32_MAX)), Axis::Vertical);
}

void RichEdit::retireObject(std::unique_ptr<InlineObject> object) {
    if (placingObjects_ > 0)
        retiredObjects_.push_back(std::move(object));
}

void RichEdit::clearInlineObjects() {
    std::vector<std::unique_ptr<InlineObject>> old;
    old.swap(inlineObjects_);
    for (auto& o : old) {
        if (objectHost && (o->clip || o->mask))
            objectHost->remove(*o);
        retireObject(std::move(o));
    }
}

// Before line `index` is wrapped: every object anchored on an earlier line
// (or before any text) is placed below the line that holds it, from SWF 9
// below earlier objects of its side; a line whose top lies beside an
// object's block (its height and two vertical spaces) takes the object's
// width, two horizontal spaces and the paragraph's margin as extra margin.
void RichEdit::applyObjectMargins(int32_t index) {
    if (inlineObjects_.empty() || index < 0 || index >= lineCount() || line(index).empty())
        return;
    // The lines before `index` are final: their tops and starts extend the
    // pass's table by one line at a time (from scratch when the pass went
    // back).
    if (passTops_.size() > size_t(index) + 1 || passTops_.empty()) {
        passTops_.assign(1, 0);
        passStarts_.assign(1, 0);
    }
    while (passTops_.size() <= size_t(index)) {
        int32_t i = int32_t(passTops_.size()) - 1;
        passTops_.push_back(passTops_.back() + lineMetrics(i).height);
        passStarts_.push_back(passStarts_.back() + line(i).count());
    }
    int64_t top = passTops_[size_t(index)], start = passStarts_[size_t(index)];
    int32_t left = 0, right = 0;  // extra margins, twips
    int64_t stack[2] = {0, 0};    // the bottom of the last placed block of each side
    for (auto& owned : inlineObjects_) {
        InlineObject& o = *owned;
        if (!o.atStart && o.anchor >= start) {
            o.placed = false;
            continue;
        }
        // Below the line that holds the placeholder: the top of the first
        // line that starts after it.
        auto after = std::upper_bound(passStarts_.begin(), passStarts_.begin() + index + 1, o.anchor);
        int64_t y = o.atStart ? 0 : passTops_[size_t(std::min<ptrdiff_t>(after - passStarts_.begin(), index))];
        int32_t side = o.align == 1 ? 1 : 0;
        if (swfVersion_ >= 9)
            y = std::max(y, stack[side]);
        o.y = int32_t(std::min<int64_t>(y, INT32_MAX));
        o.placed = true;
        int64_t block = objectBlockHeight(o);
        stack[side] = std::max(stack[side], y + block);
        if (o.height > 0 && top >= y && top < y + block) {
            int64_t twips = 20 * (int64_t(o.width) + 2 * int64_t(o.hspace) + o.offset);
            int32_t margin = int32_t(std::clamp<int64_t>(twips, 0, 0xFFFF));
            (side == 1 ? right : left) = std::max(side == 1 ? right : left, margin);
        }
    }
    EParaFormat& para = paraFormats_[line(index).at(0).paraFormat];
    auto set = [&](std::vector<uint16_t>& extras, int32_t value) {
        if (value == 0 && size_t(index) >= extras.size())
            return;
        if (size_t(index) >= extras.size())
            extras.resize(size_t(index) + 10, 0);
        extras[size_t(index)] = uint16_t(value);
    };
    set(para.leftExtra, left);
    set(para.rightExtra, right);
}

void RichEdit::shiftInlineObjects(int64_t start, int64_t end, int64_t inserted) {
    if (inlineObjects_.empty())
        return;
    // Objects anchored in the replaced range go; later ones move with the
    // text.
    for (auto it = inlineObjects_.begin(); it != inlineObjects_.end();) {
        InlineObject& o = **it;
        if (o.anchor >= start && o.anchor < end) {
            std::unique_ptr<InlineObject> gone = std::move(*it);
            it = inlineObjects_.erase(it);
            if (objectHost && (gone->clip || gone->mask))
                objectHost->remove(*gone);
            retireObject(std::move(gone));
            continue;
        }
        if (o.anchor >= end)
            o.anchor += inserted - (end - start);
        ++it;
    }
}

void RichEdit::inlineObjectPosition(const InlineObject& o, double* x, double* y) {
    double boundsWidth = bounds.isEmpty() ? 0 : (bounds.xmax - bounds.xmin) / 20.0;
    double left = bounds.isEmpty() ? 0 : bounds.xmin / 20.0;
    if (o.align == 1)
        *x = boundsWidth - o.width - o.hspace - o.offset + (swfVersion_ >= 9 ? left : -4);
    else
        *x = o.hspace + o.offset + (swfVersion_ >= 9 ? left + 2 : 0);
    int32_t probe = toDevice(2000, Axis::Vertical);
    double k = probe == 0 ? 1 : 100.0 / probe;
    *y = k * o.y + o.vspace - std::trunc(k * heightAboveScroll());
    if (swfVersion_ >= 9) {
        double top = bounds.isEmpty() ? 0 : bounds.ymin / 20.0;
        *y += 2 + (top != 0 ? top - 2 : 0);
    }
}

void RichEdit::placeInlineObjects() {
    // The host's load may run script that sets new text and places again:
    // the inner call does the work, the outer one stops.
    if (inlineObjects_.empty() || !objectHost || placingObjects_ > 0)
        return;
    ++placingObjects_;
    // Objects after the last wrapped line stand below all the text.
    int64_t total = 0;
    for (int32_t i = 0; i < lineCount(); ++i)
        total += lineMetrics(i).height;
    int64_t stack[2] = {0, 0};
    for (size_t i = 0; i < inlineObjects_.size(); ++i) {
        InlineObject& o = *inlineObjects_[i];
        int32_t side = o.align == 1 ? 1 : 0;
        if (!o.placed) {
            int64_t y = total;
            if (swfVersion_ >= 9)
                y = std::max(y, stack[side]);
            o.y = int32_t(std::min<int64_t>(y, INT32_MAX));
            o.placed = true;
        }
        stack[side] = std::max<int64_t>(stack[side], int64_t(o.y) + objectBlockHeight(o));
        if (!o.clip)
            objectHost->load(o);
        // The record stays alive (retired at worst) but may have left the
        // list: then the list changed under us and the rest waits.
        if (i >= inlineObjects_.size() || inlineObjects_[i].get() != &o)
            break;
        double x = 0, y = 0;
        inlineObjectPosition(o, &x, &y);
        if (o.clip)
            objectHost->place(o, x, y);
    }
    if (--placingObjects_ == 0)
        retiredObjects_.clear();
}

void RichEdit::inlineObjectLoaded(void* clip, int32_t naturalWidth, int32_t naturalHeight) {
    for (auto& owned : inlineObjects_) {
        InlineObject& o = *owned;
        if (o.clip != clip)
            continue;
        o.loaded = true;
        if (o.width > 0 && o.height > 0)
            return;
        // The sizes not given are the natural ones; a natural size of 0
        // divides nothing: the object just stays empty.
        if (o.width <= 0)
            o.width = std::clamp(naturalWidth, 0, 8192);
        if (o.height <= 0)
            o.height = std::clamp(naturalHeight, 0, 8192);
        fullRelayout();
        placeInlineObjects();
        return;
    }
}

const InlineObject* RichEdit::objectAtPoint(double x, double y) {
    double above = heightAboveScroll();
    for (auto& owned : inlineObjects_) {
        const InlineObject& o = *owned;
        double w = toDevice(int32_t(std::min<int64_t>(int64_t(o.width) * 20 + int64_t(o.hspace) * 40, INT32_MAX)),
                            Axis::Horizontal);
        double h = objectBlockHeight(o);
        double left = o.align == 1 ? viewRect.xmax - w : viewRect.xmin;
        double top = viewRect.ymin + o.y - above;
        if (x > left && x < left + w && y > top && y < top + h)
            return &o;
    }
    return nullptr;
}

const InlineObject* RichEdit::inlineObjectById(const std::u16string& id) const {
    for (const auto& owned : inlineObjects_)
        if (owned->id == id)
            return owned.get();
    return nullptr;
}

}  // namespace tuvo
