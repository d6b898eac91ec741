// The legacy Button class (native class 105) over the script object of a
// button clip (kind 3 with a display node): its tab index, depth, scale-9
// grid (buttons of SWF 8 and later), filter list, bitmap caching and blend
// mode.
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/LegacyDisplayProperties.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {

namespace {

enum ButtonMethod : uintptr_t {
    kButtonConstructor = 0,
    kButtonTabIndex = 1,
    kButtonSetTabIndex = 2,
    kButtonDepth = 3,
    kButtonScale9Grid = 4,
    kButtonSetScale9Grid = 5,
    kButtonFilters = 6,
    kButtonSetFilters = 7,
    kButtonCacheAsBitmap = 8,
    kButtonSetCacheAsBitmap = 9,
    kButtonBlendMode = 10,
    kButtonSetBlendMode = 11,
};

// Depths of placed objects count from this internal depth.
constexpr int32_t kFirstPlacedDepth = 16384;

}  // namespace

void raz1DispatchButton(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.object();
    if (call.methodNumber == kButtonConstructor) {
        if (!call.isConstruct || !isPlainNativeReceiver(self))
            return;
        self->setKind(kRaz1KindButton);
        // On the prototype, once.
        self->addNativeProperties("tabIndex\0", &raz1DispatchButton, kButtonTabIndex);
        return;
    }
    DisplayNode* node = self && self->kind() == kRaz1KindButton ? self->displayObject() : nullptr;
    if (!node)
        return;
    switch (call.methodNumber) {
    case kButtonTabIndex:
        if (node->tabIndex() != -1)
            call.result = player->raz1()->newNumber(node->tabIndex());
        return;
    case kButtonSetTabIndex:
        if (call.argc >= 1)
            node->setTabIndex(call.args[0].isNullOrUndefined() ? -1 : player->raz1()->toInteger(call.args[0]));
        return;
    case kButtonDepth: call.result = player->raz1()->newNumber(double(node->depth) - kFirstPlacedDepth); return;
    case kButtonScale9Grid:
        if (GraphicsRecorder::contentVersion(node) >= 8)
            legacyGetScale9Grid(node, call);
        return;
    case kButtonSetScale9Grid:
        if (GraphicsRecorder::contentVersion(node) >= 8)
            legacySetScale9Grid(node, call);
        return;
    case kButtonFilters:
        legacyGetFilters(node, call);
        return;
    case kButtonSetFilters:
        legacySetFilters(node, call);
        return;
    case kButtonCacheAsBitmap:
        legacyGetCacheAsBitmap(node, call);
        return;
    case kButtonSetCacheAsBitmap:
        legacySetCacheAsBitmap(node, call);
        return;
    case kButtonBlendMode:
        legacyGetBlendMode(node, call);
        return;
    case kButtonSetBlendMode:
        legacySetBlendMode(node, call);
        return;
    default:
        return;
    }
}

}  // namespace tuvo
