// The legacy Selection object (native class 600) over the player's stage:
// the selection of the focused text field (begin, end and caret index; a
// new selection) and the focus itself, read as a target path and set from
// one. The stage keeps the focus and the fields their selection; this file
// only reads and sets them.
#include <algorithm>
#include <string>

#include "player/api/display/DisplayObject.h"
#include "player/api/text/TextFieldObject.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/StageAccess.h"
#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/SwfMovie.h"
#include "player/movie/Timeline.h"
#include "player/text/RichEdit.h"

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

StageAccess* stageOf(CorePlayer* player) { return player->mainStage(); }

// The focused text field's engine, or null.
RichEdit* focusedEdit(CorePlayer* player) {
    StageAccess* stage = stageOf(player);
    TextFieldObject* field = stage ? textFieldOf(stage->focus()) : nullptr;
    return field ? &field->richEdit() : nullptr;
}

// The SWF version of the movie the node belongs to (its own timeline's or
// the nearest one above it).
int32_t versionOf(DisplayNode* node) { return GraphicsRecorder::contentVersion(node); }

// The focus as a dot-syntax target path: of a named object of SWF 6
// content or later that a path can name (one a movie defines); null
// otherwise.
void getFocus(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    call.result = Raz1Value::null();
    StageAccess* stage = stageOf(player);
    DisplayObject* focused = stage ? stage->focus() : nullptr;
    DisplayNode* node = focused ? focused->node() : nullptr;
    if (!node || !node->def || !(node->flags & DisplayNode::kNamed) || versionOf(node) < 6)
        return;
    std::string path = targetPathOf(player, node, '.');
    if (!path.empty())
        call.result = player->stringFromBytes(path.c_str(), versionOf(node));
}

// Whether the node may take the focus: a button or a text field, or a
// clip whose "focusEnabled" member is true.
bool focusable(CorePlayer* player, DisplayNode* node) {
    CharacterDef* def = node->def;
    if (!def)
        return false;
    if (def->kind == kCharButton || def->kind == kCharEditText)
        return true;
    Timeline* t = static_cast<Timeline*>(node->timeline);
    Raz1Object* clip = t && t->node == node ? t->raz1Object() : nullptr;
    Raz1Value enabled;
    return (def->kind == kCharSprite || def->kind == kCharEmptyClip) && clip &&
           player->getMemberByName(clip, "focusEnabled", &enabled, 0, nullptr) && player->toBoolean(enabled);
}

void setFocus(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    StageAccess* stage = stageOf(player);
    call.result = Raz1Value::fromBool(false);
    if (!stage || call.argc != 1)
        return;
    if (call.args[0].isNullOrUndefined()) {
        stage->setTabFocus(nullptr, FocusChange::Script);
        call.result = Raz1Value::fromBool(true);
        return;
    }
    OwnedCString path(player->toCString(call.args[0]));
    auto* calling = static_cast<const Timeline*>(call.callingClip);
    DisplayNode* base = calling ? static_cast<DisplayNode*>(calling->node) : nullptr;
    DisplayNode* node = findTarget(player, base, path.get());
    DisplayObject* object = node ? DisplayObject::ofNode(node) : nullptr;
    if (!object || !(textFieldOf(object) || focusable(player, node)))
        return;
    stage->setTabFocus(object, FocusChange::Script);
    call.result = Raz1Value::fromBool(stage->focus() == object);
}

}  // namespace

namespace Raz1SelectionNatives {

void dispatch(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    RichEdit* edit = focusedEdit(player);
    // Without a focused field every index is -1.
    int64_t caret = edit ? edit->selectionEnd : -1;
    int64_t anchor = edit ? edit->selectionStart : -1;
    switch (call.methodNumber) {
    case kBeginIndex: call.result = player->newNumber(double(std::min(caret, anchor))); return;
    case kEndIndex: call.result = player->newNumber(double(std::max(caret, anchor))); return;
    case kCaretIndex: call.result = player->newNumber(double(caret)); return;
    case kGetFocus: getFocus(call); return;
    case kSetFocus: setFocus(call); return;
    case kSetSelection:
        if (call.argc == 2 && edit)
            edit->setSelection(player->toInteger(call.args[0]), player->toInteger(call.args[1]),
                               SelectionScroll::Scroll, CaretFormat::Take);
        return;
    default: return;
    }
}

}  // namespace Raz1SelectionNatives

}  // namespace tuvo
