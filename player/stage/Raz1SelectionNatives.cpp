// The legacy Selection object (native class 600) over the player's stage:
// the selection of the focused text field (begin, end and caret index; a
// new selection) and the focus itself, read as a target path and set from
// one. The stage keeps the focus and the fields their selection; this file
// only reads and sets them.
#include <algorithm>
#include <string>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/StageAccess.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/VariablePaths.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/Timeline.h"
#include "player/stage/ButtonTracking.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldContent.h"
#include "player/text/field/BoundTextFields.h"

namespace tuvo {

namespace {

enum SelectionMethod : uintptr_t {
    kBeginIndex = 0,
    kEndIndex = 1,
    kCaretIndex = 2,
    kGetFocus = 3,
    kSetFocus = 4,
    kSetSelection = 5,
};

uint32_t kindOf(const DisplayNode* node) { return node && node->def ? node->def->kind : 0; }

bool isSprite(const DisplayNode* node) { return kindOf(node) == kCharSprite || kindOf(node) == kCharEmptyClip; }

// The SWF version of the movie the node belongs to (its own timeline's or
// the nearest one above it).
int32_t versionOf(DisplayNode* node) { return GraphicsRecorder::contentVersion(node); }

// The player's focused text field, of script or legacy content, or null.
DisplayNode* focusedTextNode(StageAccess* stage) {
    DisplayNode* node = stage ? stage->focusNode() : nullptr;
    return node && kindOf(node) == kCharEditText && node->content ? node : nullptr;
}

TextFieldContent* focusedField(StageAccess* stage) {
    DisplayNode* node = focusedTextNode(stage);
    return node ? static_cast<TextFieldContent*>(node->content) : nullptr;
}

// The dot-syntax target path of a node as a string of its movie's version.
Raz1Value dotPath(CorePlayer* player, DisplayNode* node, const std::string& suffix = std::string()) {
    std::string path = targetPathOf(player, node, '.') + suffix;
    return player->raz1()->stringFromBytes(path.c_str(), versionOf(node));
}

// The focus as a target path: of a named object of SWF 6 content or later;
// else of a focused field's variable (its clip's path, "." and the name);
// with nothing focused, of the clip that holds the button the focus
// tracker follows. Null otherwise.
void getFocus(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    call.result = Raz1Value::null();
    StageAccess* stage = player->mainStage();
    if (!stage)
        return;
    if (DisplayNode* node = stage->focusNode()) {
        if (node->def && (node->flags & DisplayNode::kNamed) && versionOf(node) >= 6) {
            call.result = dotPath(player, node);
            return;
        }
        TextFieldContent* content = focusedField(stage);
        Raz1Object* holder = nullptr;
        std::string name;
        if (content && !content->variableName.empty() &&
            splitVariablePath(player, node, content->variableName, &holder, &name))
            if (DisplayNode* clip = holder->displayObject())
                call.result = dotPath(player, clip, "." + name);
        return;
    }
    DisplayList* list = player->displayList();
    DisplayNode* tracked = list ? static_cast<DisplayNode*>(list->focusTracker.object) : nullptr;
    if (!tracked || tracked->destroyed || list->focusTracker.state == kTrackIdle)
        return;
    for (DisplayNode* n = tracked; n && n->def; n = n->parent)
        if (isSprite(n)) {
            call.result = dotPath(player, n);
            return;
        }
}

void setFocus(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    StageAccess* stage = player->mainStage();
    call.result = Raz1Value::fromBool(false);
    if (!stage || call.argc != 1)
        return;
    if (call.args[0].isNullOrUndefined()) {
        stage->setNodeFocus(nullptr, FocusChange::Script);
        call.result = Raz1Value::fromBool(true);
        return;
    }
    OwnedCString path(player->raz1()->toCString(call.args[0]));
    auto* calling = static_cast<const Timeline*>(call.callingClip);
    DisplayNode* base = calling ? static_cast<DisplayNode*>(calling->node) : nullptr;
    DisplayNode* node = Raz1SelectionNatives::focusTarget(player, base, path.get());
    if (!node)
        return;
    stage->setNodeFocus(node, FocusChange::Script);
    call.result = Raz1Value::fromBool(stage->focusNode() == node);
}

}  // namespace

namespace Raz1SelectionNatives {

DisplayNode* firstButtonIn(DisplayNode* node) {
    // Depth first, children in order: a stack of the siblings still to
    // visit.
    std::vector<DisplayNode*> pending;
    for (DisplayNode* n = node; n || !pending.empty();) {
        if (!n) {
            n = pending.back();
            pending.pop_back();
        }
        if (kindOf(n) == kCharButton)
            return n;
        if (n != node && n->nextSibling)
            pending.push_back(n->nextSibling);
        n = static_cast<DisplayNode*>(n->firstChild);
    }
    return nullptr;
}

// The node a target path gives the focus to. In SWF 6 content and later a
// button or a text field takes it as it is, a clip only when it acts as a
// button or its "focusEnabled" is true; in older content anything but a
// text field passes the focus to its first button. A path that names no
// clip is read as a variable, and the field bound to it takes the focus.
DisplayNode* focusTarget(CorePlayer* player, DisplayNode* base, const char* path) {
    DisplayNode* found = findTarget(player, base, path);
    if (!found)
        return findTextVariable(player, variablePath(player, base, path).c_str());
    uint32_t kind = kindOf(found);
    if (versionOf(found) >= 6) {
        if (kind == kCharButton || kind == kCharEditText)
            return found;
        if (isSprite(found) && (actsAsButton(found) || getScriptBool(found, "focusEnabled", false)))
            return found;
        return nullptr;
    }
    return kind == kCharEditText ? found : firstButtonIn(found);
}

void dispatch(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    TextFieldContent* field = focusedField(player->mainStage());
    RichEdit* edit = field ? &field->edit() : nullptr;
    // Without a focused field every index is -1.
    int64_t caret = edit ? edit->selectionEnd : -1;
    int64_t anchor = edit ? edit->selectionStart : -1;
    switch (call.methodNumber) {
    case kBeginIndex: call.result = player->raz1()->newNumber(double(std::min(caret, anchor))); return;
    case kEndIndex: call.result = player->raz1()->newNumber(double(std::max(caret, anchor))); return;
    case kCaretIndex: call.result = player->raz1()->newNumber(double(caret)); return;
    case kGetFocus: getFocus(call); return;
    case kSetFocus: setFocus(call); return;
    case kSetSelection:
        if (call.argc == 2 && edit)
            edit->setSelection(player->raz1()->toInteger(call.args[0]), player->raz1()->toInteger(call.args[1]),
                               SelectionScroll::Scroll, CaretFormat::Take);
        return;
    default: return;
    }
}

}  // namespace Raz1SelectionNatives

}  // namespace tuvo
