#include "player/display/LegacyDisplayProperties.h"

#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/LegacyValueHelpers.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/movie/SwfMovie.h"
#include "player/movie/Timeline.h"

namespace tuvo {

namespace {

// Content from SWF 9 on (and nodes without a timeline) keep what script set
// against later placements.
void markScriptControlled(DisplayNode* node) {
    Timeline* t = node->timeline;
    if (!t || !t->root || t->root->swfVersion() >= 9)
        node->flags |= DisplayNode::kScriptControlled;
}

}  // namespace

void legacyGetBlendMode(DisplayNode* node, Raz1NativeCall& call) {
    if (const char* name = blendModeName(node->blendMode()))
        call.result = call.player->newString(name);
}

void legacySetBlendMode(DisplayNode* node, Raz1NativeCall& call) {
    if (call.argc < 1)
        return;
    uint8_t mode = 0;
    if (!blendModeOfValue(call.player, call.args[0], &mode) || mode == node->blendMode())
        return;
    node->setBlendMode(mode);
    node->markDirty(DisplayNode::kDirty);
    markScriptControlled(node);
}

void legacyGetCacheAsBitmap(DisplayNode* node, Raz1NativeCall& call) {
    call.result = Raz1Value::fromBool(node->cacheAsBitmap != 0);
}

void legacySetCacheAsBitmap(DisplayNode* node, Raz1NativeCall& call) {
    if (call.argc < 1)
        return;
    uint8_t on = call.player->toBoolean(call.args[0]) ? 1 : 0;
    if (node->cacheAsBitmap == on)
        return;
    node->cacheAsBitmap = on;
    node->markDirty(DisplayNode::kDirty);
    markScriptControlled(node);
}

}  // namespace tuvo
