/*
 * Keeps the text, selection and composition of one field and changes them as typing and keys
 * arrive. beginEditing takes the focus slot shared with the player's other fields, and until then
 * type and pressKey change no text. Typed text is filtered, cut to length and put in by
 * replaceSelection, after which the listener hears of the change; setText skips all of that.
 * Disabling the field, making it uneditable or taking it off the stage ends the editing through
 * endEditing, which gives the slot back.
 */
#include "platform/linux/player/LinuxStageText.h"

#include <algorithm>
#include <utility>

#include "player/text/RestrictTable.h"

namespace tuvo {

namespace {

constexpr uint32_t kEnter = 13;
constexpr uint32_t kBackspace = 8;

}  // namespace

LinuxStageText::LinuxStageText(StageTextListener* listener, const StageTextInitOptions& options,
                               std::shared_ptr<StageTextFocus> focus)
    : StageTextPlatform(listener), focus_(std::move(focus)), multiline_(options.multiline) {}

LinuxStageText::~LinuxStageText() {
    if (focus_ && focus_->editing == this)
        focus_->editing = nullptr;
}

void LinuxStageText::setDisableInteraction(bool disabled) {
    disabled_ = disabled;
    if (disabled && editing_)
        endEditing();
}

bool LinuxStageText::drawViewPortToBitmapData(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes) {
    if (!pixels || width <= 0 || height <= 0 || rowBytes < width * 4)
        return false;
    // The field's box: its background (transparent without one) and a
    // border one pixel wide, as premultiplied 0xAARRGGBB words.
    auto premultiplied = [](uint32_t argb) {
        uint32_t a = argb >> 24;
        // Adding 127 before the division rounds to the nearest value: at alpha 0x80 a full channel
        // gives (255 * 128 + 127) / 255 = 128, so no channel exceeds its alpha.
        auto channel = [a](uint32_t c) { return (c * a + 127) / 255; };
        return a << 24 | channel(argb >> 16 & 0xff) << 16 | channel(argb >> 8 & 0xff) << 8 | channel(argb & 0xff);
    };
    uint32_t fill = hasBackground() ? premultiplied(getBackgroundColor()) : 0;
    uint32_t edge = premultiplied(getBorderColor());
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + int64_t(y) * rowBytes);
        for (int32_t x = 0; x < width; ++x) {
            bool onEdge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            row[x] = hasBorder() && onEdge ? edge : fill;
        }
    }
    return true;
}

void LinuxStageText::setText(const std::u16string& text) {
    text_ = text;
    composition_.clear();
    anchor_ = active_ = int32_t(text_.size());
}

void LinuxStageText::detachFromStage(StageAccess*) {
    if (editing_)
        endEditing();
    stage_ = nullptr;
}

void LinuxStageText::setViewPort(StageAccess* stage, const SRECT& rect) {
    viewPort_ = rect;
    if (stage && listener_)
        listener_->viewPortApplied();
}

void LinuxStageText::setEditable(bool on) {
    editable_ = on;
    if (!on && editing_)
        endEditing();
}

void LinuxStageText::beginEditing() {
    if (editing_ || !getEditable())
        return;
    if (focus_) {
        // The one that edited before ends first.
        if (focus_->editing && focus_->editing != this)
            focus_->editing->endEditing();
        // Taken only now, since endEditing above empties the slot of the field that held it and
        // runs that field's listener.
        focus_->editing = this;
    }
    editing_ = true;
    if (listener_)
        listener_->focusChanged(true);
}

void LinuxStageText::endEditing() {
    if (!editing_)
        return;
    // Cleared before the listener is told, so that a call back into endEditing from there returns
    // at once.
    editing_ = false;
    composition_.clear();
    if (focus_ && focus_->editing == this)
        focus_->editing = nullptr;
    if (listener_)
        listener_->focusChanged(false);
}

void LinuxStageText::selectRange(int32_t anchor, int32_t active) {
    int32_t n = int32_t(text_.size());
    anchor_ = std::clamp(anchor, 0, n);
    active_ = std::clamp(active, 0, n);
}

void LinuxStageText::replaceSelection(const std::u16string& with) {
    size_t from = size_t(std::min(anchor_, active_)), to = size_t(std::max(anchor_, active_));
    text_.replace(from, to - from, with);
    anchor_ = active_ = int32_t(from + with.size());
}

void LinuxStageText::type(const std::u16string& typed) {
    composition_.clear();
    if (!editing_)
        return;
    std::u16string admitted;
    std::vector<uint8_t> table;
    if (restrict_)
        buildRestrictTable(*restrict_, table);
    for (char16_t c : typed) {
        if (!multiline_ && (c == u'\n' || c == u'\r'))
            continue;
        if (restrict_ && !restrictTableAdmits(table, c))
            continue;
        admitted.push_back(c);
    }
    // maxChars counts the text as it will be, the selection replaced.
    int32_t selected = std::abs(active_ - anchor_);
    if (getMaxChars() > 0) {
        // With maxChars 5, four units in the field and two of them selected, room is 5 - (4 - 2) =
        // 3. It is negative when setText left more than the limit, and the clamp then admits
        // nothing.
        int64_t room = int64_t(getMaxChars()) - (int64_t(text_.size()) - selected);
        admitted.resize(size_t(std::clamp<int64_t>(room, 0, int64_t(admitted.size()))));
    }
    if (admitted.empty())
        return;
    replaceSelection(admitted);
    if (listener_)
        listener_->textChanged();
}

bool LinuxStageText::pressKey(uint32_t keyCode) {
    if (!editing_)
        return false;
    if (keyCode == kBackspace) {
        // Without a selection the anchor moves back one unit, which selects the unit before the
        // caret for removal; at 0 nothing is removed, yet the key counts as handled.
        if (anchor_ == active_ && anchor_ > 0)
            anchor_ -= 1;
        if (anchor_ == active_)
            return true;
        replaceSelection(std::u16string());
        if (listener_)
            listener_->textChanged();
        return true;
    }
    if (keyCode != kEnter)
        return false;
    bool prevented = listener_ && listener_->keyEvent(kEnter, kEnter, StageTextListener::KeyMotion::Down);
    // The call stands left of || so that the listener gets the key up even when the key down was
    // prevented.
    prevented = (listener_ && listener_->keyEvent(kEnter, kEnter, StageTextListener::KeyMotion::Up)) || prevented;
    if (prevented)
        return true;
    // The line break passes through restrict and maxChars like other typing, and is dropped if the
    // listener ended the editing meanwhile.
    if (multiline_)
        type(u"\n");
    else
        endEditing();
    return true;
}

}  // namespace tuvo
