/*
 * Places a new clip under a parent for legacy script, either from an exported symbol or from an
 * empty one-frame definition. The arguments are read and checked first, then the definition is
 * found, and only after that is the display tree touched, so a refused call leaves the child at
 * that depth alone. Script depths are shifted by kScriptDepthBase to become node depths. The new
 * clip receives the initialisation object's members before it is handed back as the result.
 */
#include "player/api/display/Raz1MovieClipNatives.h"

#include <string>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/display/PlaceInfo.h"
#include "player/display/Placement.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

// Named, not anonymous: the unity build puts this file beside the other
// legacy clip natives, whose helpers have the same names.
namespace legacyattach {

constexpr int32_t kScriptDepthBase = 16384;
// Adding kScriptDepthBase to this limit gives 2130706428, which still fits in 32 signed bits, so
// the shift at placement cannot overflow.
constexpr int32_t kMaxScriptDepth = 2130690044;
// The character id of the player's reserved empty clip definition.
constexpr uint16_t kEmptyClipId = 0xFFFA;
// Its body: one frame (ShowFrame), then End.
constexpr uint8_t kEmptyClipBody[] = {0x40, 0x00, 0x00, 0x00};

Timeline* timelineOf(DisplayNode* node) {
    Timeline* t = node ? static_cast<Timeline*>(node->timeline) : nullptr;
    return t && t->node == node ? t : nullptr;
}

// The movie's reserved empty clip definition, made on first use; null when
// the id holds another kind of definition.
CharacterDef* emptyClipDefinition(SwfMovie* movie) {
    // The definition stays registered under its id, so each later empty clip of the same movie
    // shares it.
    CharacterDef* def = movie->findCharacter(kEmptyClipId);
    if (!def) {
        def = movie->newCharacter(kEmptyClipId);
        if (!def)
            return nullptr;
        def->kind = kCharSprite;
        // Points at the static array instead of a copy; the array lasts as long as the program.
        def->data = kEmptyClipBody;
        def->dataLength = int32_t(sizeof kEmptyClipBody);
        def->payload.sprite.frameCount = 1;
        def->payload.sprite.bodyLength = uint32_t(sizeof kEmptyClipBody);
        return def;
    }
    // A movie may define the reserved id itself; anything but a sprite there cannot serve as a
    // clip.
    return def->kind == kCharSprite ? def : nullptr;
}

// The initialisation object's own members, given to the new clip's object.
void initialise(CorePlayer* player, DisplayNode* placed, Raz1Object* init) {
    Timeline* t = timelineOf(placed);
    Raz1Object* clip = t ? t->raz1Object() : nullptr;
    if (!clip || !init)
        return;
    // Count and table are read anew on each pass, so the loop follows a table that changes while
    // members are being set.
    for (uint32_t i = 0; i < init->count(); ++i) {
        Raz1Property& p = init->properties()[i];
        if (p.name())
            clip->setMember(Raz1Value::fromString(p.name()), p.value(), 0);
    }
}

}  // namespace legacyattach

namespace Raz1MovieClipNatives {

void attachOrCreateClip(Raz1NativeCall& call, ClipPlacement form, DisplayNode* parent) {
    CorePlayer* player = call.player;
    bool attach = form == ClipPlacement::Attach;
    // Attach takes symbol, name, depth and an optional initialisation object; the other form takes
    // name and depth, hence the shifted indexes below.
    if (call.argc < (attach ? 3 : 2))
        return;
    std::string symbol;
    if (attach) {
        OwnedCString text(player->raz1()->toCString(call.args[0]));
        symbol = text.get();
    }
    Raz1Value name = player->raz1()->toStringValue(call.args[attach ? 1 : 0]);
    int32_t depth = player->raz1()->toInteger(call.args[attach ? 2 : 1]);
    Raz1Object* init = attach && call.argc >= 4 && call.args[3].isObject() ? call.args[3].object() : nullptr;
    int32_t running = player->runningSwfVersion();
    Timeline* parentTimeline = legacyattach::timelineOf(parent);
    if (!name.isString() || !parentTimeline || !parentTimeline->root || depth > legacyattach::kMaxScriptDepth)
        return;
    // Script depth -16384 is node depth 0, and lower ones are refused. The exception is a named
    // symbol attached while version 1 to 5 content runs: there -16385 passes and gives node depth
    // -1.
    if (depth < -legacyattach::kScriptDepthBase && !(running > 0 && running <= 5 && !symbol.empty()))
        return;
    SwfMovie* movie = parentTimeline->root;
    CharacterDef* def = nullptr;
    if (attach) {
        def = movie->findExport(symbol.c_str());
        // An imported symbol stands for the exporting movie's definition.
        for (int32_t hops = 0; def && def->kind == kCharAlias && running >= 6 && hops < 64; ++hops)
            def = def->aliasTarget();
        // Still an alias after the loop, by version or by hop limit, so there is nothing to place.
        if (def && def->kind == kCharAlias)
            def = nullptr;
    } else {
        def = legacyattach::emptyClipDefinition(movie);
    }
    if (!def)
        return;
    PlaceInfo info;
    info.def = def;
    info.depth = depth + legacyattach::kScriptDepthBase;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasName | PlaceInfo::kCreatedByScriptPlace;
    info.hasName = true;
    // Must live until placeObject returns, since info.name points into its buffer.
    OwnedCString utf8(name.string()->toUtf8Copy());
    info.name = utf8.get();
    info.placingTimeline = parentTimeline;
    info.swfVersion = movie->swfVersion();
    // The depth is emptied before placing. If placeObject then fails, the former child is gone all
    // the same.
    removeObjectAtDepth(player, parent, info.depth, nullptr);
    DisplayNode* placed = placeObject(player, parent, info);
    if (!placed)
        return;
    legacyattach::initialise(player, placed, init);
    // Content of versions 1 to 5 gets the clip placed but no result; a version of 0 or below is
    // treated like the newer ones.
    if (running >= 6 || running <= 0)
        call.result = clipValueOfNode(placed);
}

}  // namespace Raz1MovieClipNatives

}  // namespace tuvo
