// The stage's keyboard focus: the focused object and the tab focus, the
// focus-change events, Tab navigation, the press that moves the focus, and
// the key press stage (clipboard commands, focus keys, edits of the
// focused text field, "textInput" to other focused objects).
#include <optional>
#include <string>

#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/display/SimpleButtonObject.h"
#include "player/api/display/TabFocus.h"
#include "player/api/events/InputDelivery.h"
#include "player/api/text/TextFieldObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/KeyCodes.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/ZarvelKey.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/legacy/Raz1Value.h"
#include "player/movie/CharacterDef.h"
#include "player/stage/ButtonTracking.h"
#include "player/stage/StageHost.h"
#include "player/stage/TabOrder.h"
#include "player/text/RichEdit.h"
#include "vm/core/String.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

GCWeakRef* weakOf(DisplayObject* o) { return o ? gcOf(o)->getWeakRef(o) : nullptr; }

DisplayObject* liveObject(GCWeakRef* ref) { return ref ? static_cast<DisplayObject*>(ref->get()) : nullptr; }

TextFieldObject* asTextField(DisplayObject* o) {
    if (!o)
        return nullptr;
    auto* scope = static_cast<PlayerTopScope*>(o->toplevel());
    Traits* field = scope ? scope->playerClassTraits(kPlayerTextField) : nullptr;
    return field && o->traits()->isSubtypeOf(field) ? static_cast<TextFieldObject*>(o) : nullptr;
}

}  // namespace

DisplayObject* StageHost::focus() const {
    DisplayObject* o = liveObject(focus_);
    DisplayNode* n = o ? o->node() : nullptr;
    return n && !n->destroyed && n->isOnStage() && n->getDisplayList() == list_ ? o : nullptr;
}

EventDispatcherObject* StageHost::keyTarget() const {
    if (DisplayObject* o = focus())
        return o;
    return stageLink();
}

void StageHost::changeFocus(DisplayObject* target, uint32_t keyCode) {
    DisplayObject* old = focus();
    if (old == target)
        return;
    focus_ = weakOf(target);
    // A text field shows its caret and selection only while focused.
    textFieldFocus(old, false);
    textFieldFocus(target, true);
    // Legacy Selection listeners hear of every change; script objects are
    // no legacy clips, so both focus values are null.
    Raz1Value values[2] = {Raz1Value::null(), Raz1Value::null()};
    player_->broadcastLegacyEvent("Selection", "onSetFocus", 2, values);
    PlayerVMCore* core = player_->vmCore();
    if (!core)
        return;
    if (old) {
        FocusEventInput out;
        out.type = playerString(core, kPlayerStrFocusOut);
        out.relatedObject = target;
        dispatchFocusEvent(old, out);
    }
    if (target && focus() == target) {
        FocusEventInput in;
        in.type = playerString(core, kPlayerStrFocusIn);
        in.relatedObject = old;
        in.keyCode = keyCode;
        dispatchFocusEvent(target, in);
    }
}

DisplayNode* StageHost::focusButton() const {
    DisplayNode* held = list_ ? static_cast<DisplayNode*>(list_->focusTracker.object) : nullptr;
    return held && !held->destroyed ? held : nullptr;
}

void StageHost::trackFocusButton(DisplayObject* target, bool down) {
    if (!list_)
        return;
    DisplayNode* node = target ? target->node() : nullptr;
    // Only buttons and clips have button states; focus on anything else
    // leaves the tracker as it is.
    if (node && (node->destroyed || (node->kind != kCharButton && node->kind != kCharSprite &&
                                     node->kind != kCharEmptyClip)))
        return;
    DisplayNode* before = focusButton();
    updateButtonTracking(list_, node, down, ButtonTrackerKind::Focus);
    showFocusState(before);
    if (node != before)
        showFocusState(node);
}

void StageHost::showFocusState(DisplayNode* node) {
    // A script button's look follows the pointer's events; the focus
    // tracker shows its state only while the pointer is not on it.
    DisplayObject* o = node && !node->destroyed ? DisplayObject::ofNode(node) : nullptr;
    if (!o || !o->hasFlag(DisplayObject::kSimpleButton) || o->hasFlag(DisplayObject::kDisabled) ||
        list_->mouseTracker.object == node)
        return;
    int32_t state = focusButton() == node ? list_->focusTracker.state : int32_t(SimpleButtonObject::kUp);
    static_cast<SimpleButtonObject*>(o)->showState(state, ButtonShow::IfDifferent);
}

void StageHost::setTabFocus(DisplayObject* target, FocusChange kind) {
    DisplayNode* node = target ? target->node() : nullptr;
    // The focus tracker holds the button the keyboard moved to: it shows
    // "over" while focused and goes back up when the focus leaves it. A
    // press or script moving the focus only lets go of the one held.
    if (focusButton() && focusButton() != node)
        trackFocusButton(nullptr, false);
    if (kind == FocusChange::Keyboard && target && !focusButton())
        trackFocusButton(target, false);
    tabFocus_ = weakOf(target);
    tabFocusBounds_ = node ? stageBoundsOf(node) : SRECT::empty();
    // The focus rectangle marks what the keyboard moved to, unless the
    // object turned its own off; text fields show their caret instead.
    if (list_) {
        SRECT marked = node ? getFocusBounds(node) : SRECT::empty();
        if (kind == FocusChange::Keyboard && node && !asTextField(target) && !marked.isEmpty() &&
            target->showsFocusRect(true))
            list_->setFocus(node, marked);
        else
            list_->setFocus(nullptr, SRECT::empty());
    }
    changeFocus(target, kind == FocusChange::Keyboard ? kKeyCodeTab : 0);
}

bool StageHost::dispatchFocusChange(DisplayObject* target, FocusChange kind) {
    if (kind == FocusChange::Script)
        return false;
    DisplayObject* current = focus();
    if (target == current && kind != FocusChange::Keyboard)
        return false;
    EventDispatcherObject* to = current ? static_cast<EventDispatcherObject*>(current) : stageLink();
    PlayerVMCore* core = player_->vmCore();
    if (!to || !core)
        return false;
    FocusEventInput ask;
    ask.type =
        core->constantString(kind == FocusChange::Keyboard ? kPlayerStrKeyFocusChange : kPlayerStrMouseFocusChange);
    ask.cancelable = true;
    ask.relatedObject = target;
    ask.keyCode = kind == FocusChange::Keyboard ? kKeyCodeTab : 0;
    return dispatchFocusEvent(to, ask);
}

void StageHost::tabNext(bool backward) {
    if (DisplayObject* f = focus()) {
        tabFocus_ = weakOf(f);
        tabFocusBounds_ = stageBoundsOf(f->node());
    }
    DisplayObject* current = liveObject(tabFocus_);
    // Without a focus the search starts before every object, those at the
    // stage's top left corner included.
    int32_t aa = list_ ? list_->aaFactor : 1;
    int32_t key = -(10 * aa) / 3 - 20 * aa;
    if (current)
        key = current->tabIndex != -1 ? current->tabIndex : automaticTabKey(tabFocusBounds_);
    std::vector<TabEntry> order = buildTabOrder(list_);
    for (const TabEntry& e : order)
        if (e.object == current && current->tabIndex != -1)
            key = e.key;
    if (order.empty()) {
        tabFocus_ = nullptr;
        tabFocusBounds_ = SRECT::empty();
        return;
    }
    int32_t n = int32_t(order.size());
    int32_t chosen = -1;
    if (!backward) {
        for (int32_t i = 0; i < n && chosen < 0; ++i)
            if (order[size_t(i)].key > key)
                chosen = i;
        if (chosen >= 0 && order[size_t(chosen)].object == current)
            chosen += 1;
        if (chosen < 0 || chosen >= n)
            chosen = 0;
    } else {
        for (int32_t i = n - 1; i >= 0 && chosen < 0; --i)
            if (order[size_t(i)].key < key)
                chosen = i;
        if (chosen >= 0 && order[size_t(chosen)].object == current)
            chosen -= 1;
        if (chosen < 0)
            chosen = n - 1;
    }
    DisplayObject* target = order[size_t(chosen)].object;
    if (dispatchFocusChange(target, FocusChange::Keyboard))
        return;
    setTabFocus(target, FocusChange::Keyboard);
}

void StageHost::navigateArrow(ArrowDirection direction) {
    DisplayObject* current = liveObject(tabFocus_);
    if (!current || !list_)
        return;
    std::vector<TabEntry> candidates = buildTabOrder(list_);
    int32_t chosen = chooseArrowCandidate(tabFocusBounds_, candidates, direction);
    if (chosen < 0)
        return;
    DisplayObject* target = candidates[size_t(chosen)].object;
    if (player_->currentSwfVersion() >= 9 && dispatchFocusChange(target, FocusChange::Keyboard))
        return;
    setTabFocus(target, FocusChange::Keyboard);
}

void StageHost::saveFocusOnDeactivate() {
    if (DisplayObject* f = focus()) {
        tabFocus_ = weakOf(f);
        tabFocusBounds_ = stageBoundsOf(f->node());
    }
    savedTabFocus_ = tabFocus_;
    savedTabFocusBounds_ = tabFocusBounds_;
    setTabFocus(nullptr, FocusChange::Script);
}

bool StageHost::activateFocused() {
    DisplayObject* o = liveObject(tabFocus_);
    if (!o || o != focus() || !sink_)
        return false;
    if (!o->hasFlag(DisplayObject::kSimpleButton) && !o->hasFlag(DisplayObject::kButtonMode))
        return false;
    // The key presses and releases the button as the focus tracker's; a
    // button the pointer focused is held only for the press.
    bool held = focusButton() && focusButton() == o->node();
    if (!held)
        trackFocusButton(o, false);
    trackFocusButton(o, true);
    trackFocusButton(o, false);
    if (!held)
        trackFocusButton(nullptr, false);
    MouseEventRecord click;
    click.type = kPlayerStrClick;
    toStageTwips(lastX_, lastY_, &click.x, &click.y);
    sink_->deliverMouse(o, click);
    return true;
}

bool StageHost::handleFocusKey(const ZarvelKey& key) {
    if (key.isSpecial && key.key == kKeyTab) {
        // Tab with nothing focused goes on from the focus it last had.
        if (!liveObject(tabFocus_)) {
            tabFocus_ = savedTabFocus_;
            tabFocusBounds_ = savedTabFocusBounds_;
        }
        savedTabFocus_ = tabFocus_;
        savedTabFocusBounds_ = tabFocusBounds_;
        tabNext(key.shift);
        return focus() != nullptr;
    }
    DisplayObject* current = liveObject(tabFocus_);
    if (!current || asTextField(focus()))
        return false;
    if (key.isSpecial) {
        ArrowDirection direction;
        bool arrow = true;
        switch (key.key) {
        case kKeyUp: direction = ArrowDirection::Up; break;
        case kKeyDown: direction = ArrowDirection::Down; break;
        case kKeyRight: direction = ArrowDirection::Right; break;
        case kKeyLeft: direction = ArrowDirection::Left; break;
        default: arrow = false; break;
        }
        // Arrows move a focus the keyboard gave (it shows its rectangle).
        if (arrow) {
            if (!list_ || !list_->focusNode)
                return false;
            savedTabFocus_ = tabFocus_;
            savedTabFocusBounds_ = tabFocusBounds_;
            navigateArrow(direction);
            return focus() != nullptr;
        }
    }
    bool activates = (key.isSpecial && key.key == kKeyEnter) || (!key.isSpecial && key.key == ' ');
    return activates && activateFocused();
}

bool StageHost::keyPress(const ZarvelKey& key, KeySource source) {
    if (keyDownPrevented_) {
        keyDownPrevented_ = false;
        if (source != KeySource::Command)
            return false;
    }
    // Escape takes the window out of full screen and goes no further.
    if (key.isSpecial && key.key == kKeyEscape && isFullScreen()) {
        setDisplayState(DisplayState::Normal);
        return true;
    }
    if (!acceptsInput())
        return false;
    PlayerVMCore* core = player_->vmCore();
    if (!core)
        return false;
    TelemetrySpan span(".player.key.press", player_->telemetry());
    DisplayObject* focused = focus();
    TextFieldObject* field = asTextField(focused);
    int32_t version = player_->currentSwfVersion();
    // Clipboard commands go to a focused object that is no text field (a
    // text field runs them as edits).
    bool commandSent = false;
    if (focused && !field && version >= 10 && key.isSpecial) {
        PlayerStringIndex command = kPlayerStrEmpty;
        for (const EditCommandKey& c : kEditCommandKeys)
            if (c.key == key.key)
                command = c.type;
        if (command != kPlayerStrEmpty) {
            commandSent = true;
            // A paste may read the clipboard while its listeners run.
            std::optional<CorePlayer::ClipboardReadWindow> window;
            if (key.key == kKeyPaste)
                window.emplace(player_);
            if (focused->dispatchSimpleEvent(core->constantString(command), EventBubbles::Yes, EventCancelable::Yes))
                return true;
        }
    }
    if (!commandSent && handleFocusKey(key))
        return true;
    // The focus keys may have moved the focus.
    focused = focus();
    field = asTextField(focused);
    if (field) {
        textFieldKeyPress(field, key);
        return true;
    }
    if (!focused)
        return false;
    if (version <= 9 || commandSent)
        return false;
    int32_t character = 0;
    if (key.isSpecial && key.key == kKeyEnter)
        character = '\r';
    else if (!key.isSpecial && !key.command)
        character = key.key;
    if (character == 0) {
        if (key.isSpecial)
            return !key.command && key.key != kKeyMenu && key.key != kKeyBack;
        return false;
    }
    std::u16string text;
    if (character > 0xffff) {
        text.push_back(char16_t(0xd800 + ((character - 0x10000) >> 10)));
        text.push_back(char16_t(0xdc00 + ((character - 0x10000) & 0x3ff)));
    } else {
        text.push_back(char16_t(character));
    }
    TextEventInput input;
    input.type = playerString(core, kPlayerStrTextInput);
    input.text = core->newStringUTF16(text.data(), int32_t(text.size()));
    input.key = &key;
    return dispatchTextEvent(focused, input);
}

// The input method's text goes to the focused object whatever its kind:
// a text field shows the composition in its own text, another object hands
// it to the script client its listeners supply.
void StageHost::composeText(const std::u16string& text, int32_t selectionStart, int32_t selectionEnd) {
    DisplayObject* focused = acceptsInput() ? focus() : nullptr;
    if (focused && player_->vmCore())
        focused->imeUpdateComposition(text, selectionStart, selectionEnd);
}

void StageHost::commitComposition(const std::u16string& text) {
    DisplayObject* focused = acceptsInput() ? focus() : nullptr;
    if (!focused || !player_->vmCore())
        return;
    // An object no client composed for gets the text as typed text, as
    // it would have without an input method.
    if (!asTextField(focused) && !imeClient_) {
        focused->deliverTextInput(text);
        return;
    }
    focused->imeConfirmComposition(text, false);
}

bool StageHost::pressFocus(double x, double y, int32_t clickCount) {
    DisplayObject* hit = static_cast<DisplayObject*>(objectUnderPoint(x, y));
    pressedText_ = nullptr;
    if (TextFieldObject* field = asTextField(hit)) {
        if (field != focus()) {
            if (dispatchFocusChange(field, FocusChange::Mouse))
                return false;
            setTabFocus(field, FocusChange::Mouse);
        }
        pressedText_ = weakOf(field);
        textPointer(x, y, int32_t(PointerKind::Down), clickCount > 1 ? clickCount : countTextClick(field, x, y));
        return true;
    }
    if (hit && dispatchFocusChange(hit, FocusChange::Mouse))
        return false;
    // The hit object takes the focus unless an ancestor keeps the focus
    // from its children.
    bool reachable = hit != nullptr;
    for (DisplayNode* n = hit ? static_cast<DisplayNode*>(hit->node()->parent) : nullptr; n && reachable; n = n->parent)
        if (DisplayObject* o = DisplayObject::ofNode(n); o && o->hasFlag(DisplayObject::kTabChildrenOff))
            reachable = false;
    setTabFocus(reachable && takesTabFocus(hit) ? hit : nullptr, FocusChange::Mouse);
    return true;
}

void StageHost::textPointer(double x, double y, int32_t pointerKind, int32_t clickCount) {
    auto* field = static_cast<TextFieldObject*>(liveObject(pressedText_));
    DisplayNode* node = field ? field->node() : nullptr;
    if (!node || node->destroyed)
        return;
    double fx = 0, fy = 0;
    if (toNodeTwips(node, x, y, &fx, &fy))
        field->pointer(fx, fy, PointerKind(pointerKind), clickCount);
}

}  // namespace tuvo
