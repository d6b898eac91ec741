// The stage's keyboard focus: the focused object and the tab focus, the
// focus-change events, Tab navigation, the press that moves the focus, and
// the key press stage (clipboard commands, focus keys, edits of the
// focused text field, "textInput" to other focused objects). The focus is
// held as a node, so that a legacy movie's text field, which has no script
// object, takes it, its keys and its input method's text like any field.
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
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/ZarvelKey.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/HitTest.h"
#include "player/display/NodeBounds.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/Raz1Value.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/stage/ButtonTracking.h"
#include "player/stage/StageHost.h"
#include "player/stage/TabOrder.h"
#include "player/text/EditCommands.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldContent.h"
#include "vm/core/String.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

GCWeakRef* weakOf(DisplayNode* n) { return n ? gcOf(n)->getWeakRef(n) : nullptr; }

DisplayNode* liveNode(GCWeakRef* ref) {
    auto* n = ref ? static_cast<DisplayNode*>(ref->get()) : nullptr;
    return n && !n->destroyed ? n : nullptr;
}

DisplayNode* nodeOf(DisplayObject* o) { return o ? o->node() : nullptr; }

TextFieldObject* asTextField(DisplayObject* o) {
    if (!o)
        return nullptr;
    auto* scope = static_cast<PlayerTopScope*>(o->toplevel());
    Traits* field = scope ? scope->playerClassTraits(kPlayerTextField) : nullptr;
    return field && o->traits()->isSubtypeOf(field) ? static_cast<TextFieldObject*>(o) : nullptr;
}

bool isTextFieldNode(DisplayNode* n) { return asTextField(DisplayObject::ofNode(n)) || StageHost::legacyFieldOf(n); }

enum class FieldFocus { Lost, Gained };

// A text field shows its caret and selection only while focused.
void showFieldFocus(DisplayNode* n, FieldFocus change) {
    const bool focused = change == FieldFocus::Gained;
    if (TextFieldContent* legacy = StageHost::legacyFieldOf(n)) {
        legacy->edit().setFocus(focused);
        StageHost::showLegacyFieldChange(n, legacy);
    } else if (n) {
        textFieldFocus(DisplayObject::ofNode(n), focused);
    }
}

}  // namespace

TextFieldContent* StageHost::legacyFieldOf(DisplayNode* n) {
    if (!n || n->destroyed || DisplayObject::ofNode(n) || !n->def || n->def->kind != kCharEditText || !n->content)
        return nullptr;
    return static_cast<TextFieldContent*>(n->content);
}

void StageHost::showLegacyFieldChange(DisplayNode* node, TextFieldContent* field) {
    field->changed(node);
    node->markDirty(DisplayNode::kDirty);
}

DisplayNode* StageHost::focusNode() const {
    DisplayNode* n = liveNode(focus_);
    return n && n->isOnStage() && n->getDisplayList() == list_ ? n : nullptr;
}

DisplayObject* StageHost::focus() const { return DisplayObject::ofNode(focusNode()); }

EventDispatcherObject* StageHost::keyTarget() const {
    if (DisplayObject* o = focus())
        return o;
    return stageLink();
}

void StageHost::changeFocus(DisplayNode* target, uint32_t keyCode) {
    DisplayNode* oldNode = focusNode();
    if (oldNode == target)
        return;
    DisplayObject* old = DisplayObject::ofNode(oldNode);
    DisplayObject* to = DisplayObject::ofNode(target);
    focus_ = weakOf(target);
    showFieldFocus(oldNode, FieldFocus::Lost);
    showFieldFocus(target, FieldFocus::Gained);
    // Legacy Selection listeners hear of every change; the focus values
    // are legacy clips, which no text field is, so both are null.
    Raz1Value values[2] = {Raz1Value::null(), Raz1Value::null()};
    broadcastLegacyEvent(player_, "Selection", "onSetFocus", 2, values);
    PlayerVMCore* core = player_->vmCore();
    if (!core)
        return;
    if (old) {
        FocusEventInput out;
        out.type = playerString(core, kPlayerStrFocusOut);
        out.relatedObject = to;
        dispatchFocusEvent(old, out);
    }
    if (to && focus() == to) {
        FocusEventInput in;
        in.type = playerString(core, kPlayerStrFocusIn);
        in.relatedObject = old;
        in.keyCode = keyCode;
        dispatchFocusEvent(to, in);
    }
}

DisplayNode* StageHost::focusButton() const {
    DisplayNode* held = list_ ? static_cast<DisplayNode*>(list_->focusTracker.object) : nullptr;
    return held && !held->destroyed ? held : nullptr;
}

void StageHost::driveFocusTracker(DisplayNode* node, FocusKey key) {
    if (!list_)
        return;
    // Only buttons and clips have button states; focus on anything else
    // leaves the tracker as it is.
    if (node && (node->destroyed || (node->kind != kCharButton && node->kind != kCharSprite &&
                                     node->kind != kCharEmptyClip)))
        return;
    DisplayNode* before = focusButton();
    updateButtonTracking(list_, node, key == FocusKey::Down, ButtonTrackerKind::Focus);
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

void StageHost::setTabFocus(DisplayObject* target, FocusChange kind) { setNodeFocus(nodeOf(target), kind); }

void StageHost::setNodeFocus(DisplayNode* node, FocusChange kind) {
    if (node && node->destroyed)
        node = nullptr;
    DisplayObject* target = DisplayObject::ofNode(node);
    // The focus tracker holds the button the keyboard moved to: it shows
    // "over" while focused and goes back up when the focus leaves it. A
    // press or script moving the focus only lets go of the one held.
    if (focusButton() && focusButton() != node)
        trackFocusButton(nullptr);
    if (kind == FocusChange::Keyboard && node && !focusButton())
        trackFocusButton(node);
    tabFocus_ = weakOf(node);
    tabFocusBounds_ = node ? stageBoundsOf(node) : SRECT::empty();
    // The focus rectangle marks what the keyboard moved to, unless the
    // object turned its own off (legacy content keeps it on); text fields
    // show their caret instead.
    if (list_) {
        SRECT marked = node ? getFocusBounds(node) : SRECT::empty();
        if (kind == FocusChange::Keyboard && node && !isTextFieldNode(node) && !marked.isEmpty() &&
            (!target || target->showsFocusRect(true)))
            list_->setFocus(node, marked);
        else
            list_->setFocus(nullptr, SRECT::empty());
    }
    changeFocus(node, kind == FocusChange::Keyboard ? kKeyCodeTab : 0);
}

bool StageHost::dispatchFocusChange(DisplayNode* targetNode, FocusChange kind) {
    if (kind == FocusChange::Script)
        return false;
    if (targetNode == focusNode() && kind != FocusChange::Keyboard)
        return false;
    DisplayObject* current = focus();
    DisplayObject* target = DisplayObject::ofNode(targetNode);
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
    if (DisplayNode* f = focusNode()) {
        tabFocus_ = weakOf(f);
        tabFocusBounds_ = stageBoundsOf(f);
    }
    DisplayNode* current = liveNode(tabFocus_);
    // Without a focus the search starts before every object, those at the
    // stage's top left corner included.
    int32_t aa = list_ ? list_->aaFactor : 1;
    int32_t key = -(10 * aa) / 3 - 20 * aa;
    int32_t currentIndex = current ? tabIndexOf(current) : -1;
    if (current)
        key = currentIndex != -1 ? currentIndex : automaticTabKey(tabFocusBounds_);
    std::vector<TabEntry> order = buildTabOrder(list_);
    for (const TabEntry& e : order)
        if (e.node == current && currentIndex != -1)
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
        if (chosen >= 0 && order[size_t(chosen)].node == current)
            chosen += 1;
        if (chosen < 0 || chosen >= n)
            chosen = 0;
    } else {
        for (int32_t i = n - 1; i >= 0 && chosen < 0; --i)
            if (order[size_t(i)].key < key)
                chosen = i;
        if (chosen >= 0 && order[size_t(chosen)].node == current)
            chosen -= 1;
        if (chosen < 0)
            chosen = n - 1;
    }
    DisplayNode* target = order[size_t(chosen)].node;
    if (dispatchFocusChange(target, FocusChange::Keyboard))
        return;
    setNodeFocus(target, FocusChange::Keyboard);
}

void StageHost::navigateArrow(ArrowDirection direction) {
    DisplayNode* current = liveNode(tabFocus_);
    if (!current || !list_)
        return;
    std::vector<TabEntry> candidates = buildTabOrder(list_);
    int32_t chosen = chooseArrowCandidate(tabFocusBounds_, candidates, direction);
    if (chosen < 0)
        return;
    DisplayNode* target = candidates[size_t(chosen)].node;
    if (player_->runningSwfVersion() >= 9 && dispatchFocusChange(target, FocusChange::Keyboard))
        return;
    setNodeFocus(target, FocusChange::Keyboard);
}

void StageHost::saveFocusOnDeactivate() {
    if (DisplayNode* f = focusNode()) {
        tabFocus_ = weakOf(f);
        tabFocusBounds_ = stageBoundsOf(f);
    }
    savedTabFocus_ = tabFocus_;
    savedTabFocusBounds_ = tabFocusBounds_;
    setNodeFocus(nullptr, FocusChange::Script);
}

bool StageHost::activateFocused() {
    DisplayNode* n = liveNode(tabFocus_);
    if (!n || n != focusNode())
        return false;
    // A legacy button or button-like clip (no script object) is pressed
    // and released all the same; only script hears "click".
    DisplayObject* o = DisplayObject::ofNode(n);
    bool button = o ? o->hasFlag(DisplayObject::kSimpleButton) || o->hasFlag(DisplayObject::kButtonMode)
                    : actsAsButton(n);
    if (!button)
        return false;
    // The key presses and releases the button as the focus tracker's; a
    // button the pointer focused is held only for the press.
    bool held = focusButton() && focusButton() == n;
    if (!held)
        trackFocusButton(n);
    pressFocusButton(n);
    trackFocusButton(n);
    if (!held)
        trackFocusButton(nullptr);
    if (!o || !sink_)
        return true;
    MouseEventRecord click;
    click.type = kPlayerStrClick;
    toStageTwips(lastX_, lastY_, &click.x, &click.y);
    sink_->deliverMouse(o, click);
    return true;
}

bool StageHost::handleFocusKey(const ZarvelKey& key) {
    if (key.isSpecial && key.key == kKeyTab) {
        // Tab with nothing focused goes on from the focus it last had.
        if (!liveNode(tabFocus_)) {
            tabFocus_ = savedTabFocus_;
            tabFocusBounds_ = savedTabFocusBounds_;
        }
        savedTabFocus_ = tabFocus_;
        savedTabFocusBounds_ = tabFocusBounds_;
        tabNext(key.shift);
        return focusNode() != nullptr;
    }
    if (!liveNode(tabFocus_) || isTextFieldNode(focusNode()))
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
            return focusNode() != nullptr;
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
    TelemetrySpan span(".player.key.press", player_->telemetry().session());
    DisplayObject* focused = focus();
    TextFieldObject* field = asTextField(focused);
    int32_t version = player_->runningSwfVersion();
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
            std::optional<PlayerInputState::ClipboardReadWindow> window;
            if (key.key == kKeyPaste)
                window.emplace(player_->inputState(), player_->platform().currentTimeMs());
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
    DisplayNode* focusedNode = focusNode();
    if (TextFieldContent* legacy = legacyFieldOf(focusedNode)) {
        RichEdit::KeyEdit edit = legacy->edit().userKey(editKeyOf(key));
        if (edit.textChanged || edit.selectionMoved)
            showLegacyFieldChange(focusedNode, legacy);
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
    DisplayNode* node = acceptsInput() ? focusNode() : nullptr;
    if (TextFieldContent* legacy = legacyFieldOf(node)) {
        legacy->edit().setComposition(text, selectionStart, selectionEnd);
        showLegacyFieldChange(node, legacy);
        return;
    }
    DisplayObject* focused = DisplayObject::ofNode(node);
    if (focused && player_->vmCore())
        focused->imeUpdateComposition(text, selectionStart, selectionEnd);
}

void StageHost::commitComposition(const std::u16string& text) {
    DisplayNode* node = acceptsInput() ? focusNode() : nullptr;
    // A legacy field's commit goes on to its bound variable.
    if (TextFieldContent* legacy = legacyFieldOf(node)) {
        legacy->edit().commitComposition(text);
        showLegacyFieldChange(node, legacy);
        return;
    }
    DisplayObject* focused = DisplayObject::ofNode(node);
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
    // A text field takes the press: a field of script, or a legacy field
    // (no script object) that is selectable.
    DisplayNode* fieldNode = asTextField(hit) ? hit->node() : nullptr;
    if (!fieldNode && list_) {
        DisplayNode* under = findNodeUnderPoint(list_, toDevicePixels(x, y));
        TextFieldContent* legacy = legacyFieldOf(under);
        if (legacy && !(legacy->edit().flags & kEditNoSelect))
            fieldNode = under;
    }
    if (fieldNode) {
        if (fieldNode != focusNode()) {
            if (dispatchFocusChange(fieldNode, FocusChange::Mouse))
                return false;
            setNodeFocus(fieldNode, FocusChange::Mouse);
        }
        pressedText_ = weakOf(fieldNode);
        textPointer(x, y, int32_t(PointerKind::Down), clickCount > 1 ? clickCount : countTextClick(fieldNode, x, y));
        return true;
    }
    if (hit && dispatchFocusChange(hit->node(), FocusChange::Mouse))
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
    DisplayNode* node = liveNode(pressedText_);
    double fx = 0, fy = 0;
    if (!node || !toNodeTwips(node, x, y, &fx, &fy))
        return;
    if (TextFieldObject* field = asTextField(DisplayObject::ofNode(node))) {
        field->pointer(fx, fy, PointerKind(pointerKind), clickCount);
    } else if (TextFieldContent* legacy = legacyFieldOf(node)) {
        bool moved = false;
        legacy->edit().pointerAtTwips(fx, fy, PointerKind(pointerKind), clickCount, &moved);
        if (moved)
            showLegacyFieldChange(node, legacy);
    }
}

}  // namespace tuvo
