// The legacy Stage object (native class 666) over the player's main stage:
// the scale mode and alignment (a change lays the view out again), the
// stage's size, the context-menu switch, the display state, the
// full-screen source rectangle and the extents of the platform view. Setters
// act only for content that may reach the root movie's.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlatformWindow.h"
#include "player/core/StageAccess.h"
#include "player/display/DisplayList.h"
#include "player/display/StageView.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"

namespace tuvo {

namespace {

enum LegacyStageMethod : uintptr_t {
    kStageScaleMode = 1,
    kStageSetScaleMode = 2,
    kStageAlign = 3,
    kStageSetAlign = 4,
    kStageWidth = 5,
    kStageHeight = 7,
    kStageShowMenu = 9,
    kStageSetShowMenu = 10,
    kStageDisplayState = 11,
    kStageSetDisplayState = 12,
    kStageFullScreenSource = 100,
    kStageSetFullScreenSource = 101,
    kStageViewHeight = 102,
    kStageViewWidth = 104,
};

// The scale modes by their number in the view flags.
const char* const kScaleModeNames[] = {"showAll", "noBorder", "exactFit", "noScale"};
constexpr uint32_t kAlignBits = kAlignLeft | kAlignRight | kAlignTop | kAlignBottom;

bool isSetter(uintptr_t method) {
    switch (method) {
    case kStageSetScaleMode:
    case kStageSetAlign:
    case 6:
    case 8:
    case kStageSetShowMenu:
    case kStageSetDisplayState:
    case 101:
    case 103:
    case 105:
    case 107:
        return true;
    default:
        return false;
    }
}

// The running content may change the stage when it may reach the root
// movie's content.
bool mayChangeStage(CorePlayer* player) {
    SecurityContext* running = player->contentContexts().currentContext();
    SecurityContext* root = player->contentContexts().rootContext();
    return running && root && (running == root || SecurityContext::canAccess(running, root, ViolationReport::Report));
}

void relayout(CorePlayer* player, DisplayList* list, uint32_t flags) {
    list->layoutStageView(flags, qualityAntiAliasShift(player->frameSettings().stageQuality()));
}

Raz1Value fullScreenSource(CorePlayer* player, DisplayList* list) {
    const SRECT& r = list->fullScreenSource;
    if (r.isEmpty())
        return Raz1Value::null();
    Raz1Object* o = player->raz1()->newObject();
    if (!o)
        return Raz1Value::undefined();
    o->setMemberNumber("xMin", r.xmin);
    o->setMemberNumber("xMax", r.xmax);
    o->setMemberNumber("yMin", r.ymin);
    o->setMemberNumber("yMax", r.ymax);
    return Raz1Value::fromObject(o);
}

// Read from the members "x", "y", "width" and "height" of an object; a
// rectangle without them, or not positive in size, clears it. Only outside
// full screen.
void setFullScreenSourceRect(CorePlayer* player, DisplayList* list, Raz1Value value) {
    StageAccess* stage = player->mainStage();
    if (stage && stage->displayState() != DisplayState::Normal)
        return;
    Raz1Object* o = player->raz1()->toObject(value);
    double side[4] = {NAN, NAN, NAN, NAN};
    const char* const kNames[4] = {"x", "y", "width", "height"};
    for (int i = 0; o && i < 4; ++i) {
        Raz1Value v;
        if (player->raz1()->getMemberByName(o, kNames[i], &v, 0, nullptr))
            side[i] = player->raz1()->toNumber(v);
    }
    list->setFullScreenSourceRect(side[0], side[1], side[2], side[3]);
}

enum class ViewExtent { Width, Height };

// One extent of the platform view in stage pixels: the view's bounds in
// device pixels through the stage's content scale. A window held in
// portrait has the larger extent across its height, one held in
// landscape across its width; a window held in neither has no answer.
Raz1Value viewExtent(CorePlayer* player, DisplayList* list, ViewExtent heightMode) {
    const bool height = heightMode == ViewExtent::Height;
    StageAccess* stage = player->mainStage();
    PlatformWindow* window = stage ? stage->platformWindow() : nullptr;
    if (!window)
        return Raz1Value::undefined();
    int32_t aspect = window->aspectSetting();
    if (aspect != 1 && aspect != 2)
        return Raz1Value::undefined();
    PixelRect bounds = window->viewBounds();
    double scale = window->screenScale();
    float content = list->contentScale > 0 ? list->contentScale : 1.0f;
    double w = std::lround(bounds.width * scale / content), h = std::lround(bounds.height * scale / content);
    bool larger = height == (aspect == 1);
    return player->raz1()->newNumber(larger ? std::max(w, h) : std::min(w, h));
}

}  // namespace

void raz1DispatchStage(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    DisplayList* list = player->displayList();
    uintptr_t method = call.methodNumber;
    if (!list || (isSetter(method) && (call.argc < 1 || !mayChangeStage(player))))
        return;
    switch (method) {
    case kStageScaleMode: {
        uint32_t mode = list->viewFlags & kScaleModeMask;
        call.result = player->raz1()->newString(mode < std::size(kScaleModeNames) ? kScaleModeNames[mode] : "");
        return;
    }
    case kStageSetScaleMode: {
        OwnedCString name(player->raz1()->toCString(call.args[0]));
        bool exact = player->raz1()->usesModernRules();
        uint32_t mode = kScaleShowAll;
        for (uint32_t i = 1; i < std::size(kScaleModeNames); ++i)
            if ((exact ? std::strcmp : strcasecmp)(name.get(), kScaleModeNames[i]) == 0)
                mode = i;
        if ((list->viewFlags & kScaleModeMask) != mode)
            relayout(player, list, (list->viewFlags & ~uint32_t(kScaleModeMask)) | mode);
        return;
    }
    case kStageAlign: {
        // The letters in the order L, T, R, B.
        char letters[5] = {};
        int32_t n = 0;
        const struct {
            uint32_t bit;
            char letter;
        } kOrder[] = {{kAlignLeft, 'L'}, {kAlignTop, 'T'}, {kAlignRight, 'R'}, {kAlignBottom, 'B'}};
        for (const auto& o : kOrder)
            if (list->viewFlags & o.bit)
                letters[n++] = o.letter;
        call.result = player->raz1()->newString(letters);
        return;
    }
    case kStageSetAlign: {
        OwnedCString text(player->raz1()->toCString(call.args[0]));
        uint32_t bits = 0;
        for (const char* p = text.get(); *p; ++p) {
            char c = *p >= 'a' && *p <= 'z' ? char(*p - 32) : *p;
            bits |= c == 'L' ? uint32_t(kAlignLeft)
                    : c == 'T' ? uint32_t(kAlignTop)
                    : c == 'R' ? uint32_t(kAlignRight)
                    : c == 'B' ? uint32_t(kAlignBottom)
                               : 0u;
        }
        if ((list->viewFlags & kAlignBits) != bits)
            relayout(player, list, (list->viewFlags & ~kAlignBits) | bits);
        return;
    }
    case kStageWidth: call.result = player->raz1()->newNumber(list->stageWidth); return;
    case kStageHeight: call.result = player->raz1()->newNumber(list->stageHeight); return;
    case kStageShowMenu:
        call.result = Raz1Value::fromBool(list->showContextMenu);
        return;
    case kStageSetShowMenu: {
        bool on = player->raz1()->toBoolean(call.args[0]);
        if (on != list->showContextMenu) {
            list->showContextMenu = on;
            player->platform().sendFsCommand("showmenu", on ? "true" : "false");
        }
        return;
    }
    case kStageDisplayState:
        if (StageAccess* stage = player->mainStage())
            call.result =
                player->raz1()->newString(stage->displayState() == DisplayState::Normal ? "normal" : "fullScreen");
        return;
    case kStageSetDisplayState: {
        StageAccess* stage = player->mainStage();
        if (!stage)
            return;
        OwnedCString state(player->raz1()->toCString(call.args[0]));
        if (std::strcmp(state.get(), "normal") == 0)
            stage->setDisplayState(DisplayState::Normal);
        else if (std::strcmp(state.get(), "fullScreen") == 0 && player->security().isFullScreenAllowed())
            stage->setDisplayState(DisplayState::FullScreen);
        return;
    }
    case kStageFullScreenSource: call.result = fullScreenSource(player, list); return;
    case kStageSetFullScreenSource: setFullScreenSourceRect(player, list, call.args[0]); return;
    case kStageViewHeight: call.result = viewExtent(player, list, ViewExtent::Height); return;
    case kStageViewWidth: call.result = viewExtent(player, list, ViewExtent::Width); return;
    default:
        return;
    }
}

}  // namespace tuvo
