/*
 * Reads a button definition's records and brings the button's children in line with a new state.
 * setButtonState goes through the records twice with fresh readers, first removing what only the
 * old state shows, then placing what only the new one shows; children shown in both are left
 * untouched. The new state is stored last, so malformed records leave the old one in place.
 */
#include "player/display/ButtonStates.h"

#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/display/DisplayNode.h"
#include "player/display/PlaceInfo.h"
#include "player/display/Placement.h"
#include "player/display/SwfFilterList.h"
#include "player/movie/swf/SwfReader.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"

namespace tuvo {

namespace {

// The record bit of a state: 1 up, 2 and 4 over, 3 down.
uint32_t stateBit(int32_t state) {
    // States 2 and 4 share a bit, so going between them changes no children. An unknown state
    // gives 0 and shows nothing, and the hit test bit is never returned, so records with that bit
    // alone are never placed.
    switch (state) {
        case 1: return 0x1;
        case 2:
        case 4: return 0x2;
        case 3: return 0x4;
        default: return 0;
    }
}

}  // namespace

ButtonRecords::ButtonRecords(const CharacterDef* def) {
    reader_.init(def->data, 0, def->dataLength);
    twoForm_ = def->tagCode == kTagDefineButton2;
    // A definition without an owner is read as version 51, which lets next read filters and blend
    // modes.
    version_ = def->owner ? def->owner->swfVersion() : 51;
    if (twoForm_)
        reader_.readU16();  // the offset of the actions
    if (!twoForm_ && def->payload.button.cxformData) {
        SwfReader cx;
        cx.init(def->payload.button.cxformData, 0, static_cast<int32_t>(def->payload.button.cxformLength));
        cx.readColorTransform(oldFormTransform_, Alpha::Without);
        // An unreadable transform falls back to the default one; the error stays in cx and does
        // not make failed true.
        if (cx.error)
            oldFormTransform_ = SCXFORM();
    }
}

bool ButtonRecords::next(ButtonRecord& out) {
    if (reader_.error)
        return false;
    uint32_t flags = reader_.readU8();
    // A zero flags byte ends the list. A read error also answers false, and only failed tells the
    // two apart.
    if (flags == 0 || reader_.error)
        return false;
    out.states = flags & 0x0f;
    out.id = static_cast<uint16_t>(reader_.readU16());
    out.depth = static_cast<uint16_t>(reader_.readU16());
    reader_.readMatrix(out.matrix);
    out.colorTransform = oldFormTransform_;
    if (twoForm_)
        reader_.readColorTransform(out.colorTransform, Alpha::With);
    // Callers reuse one record for the whole loop, so the previous record's filters must go.
    out.filters.clear();
    // Flags of 0x13 mean up and over with a filter list. Below version 8 the filter and blend bits
    // are ignored and no bytes are read for them.
    out.hasFilters = (flags & 0x10) && version_ >= 8;
    if (out.hasFilters)
        readFromSwf(reader_, &out.filters);
    out.blendMode = (flags & 0x20) && version_ >= 8 ? static_cast<uint8_t>(reader_.readU8()) : 1;
    return !reader_.error;
}

void setButtonState(CorePlayer* player, DisplayNode* button, int32_t state, ButtonStateChange change) {
    CharacterDef* def = button ? button->def : nullptr;
    if (!def || def->kind != kCharButton || (def->owner && def->owner->isActionScript3))
        return;
    int32_t old = button->buttonState();
    if (old == state && change == ButtonStateChange::IfDifferent)
        return;
    // Without readable records there are no children to change, so only the state is stored.
    if (!def->data || def->dataLength <= 0 || def->dataLength == CharacterDef::kLengthUnknown) {
        button->setButtonState(state);
        return;
    }
    uint32_t oldBit = stateBit(old), newBit = stateBit(state);
    // Children of the old state that the new one does not show go first.
    ButtonRecords leaving(def);
    ButtonRecord r;
    while (leaving.next(r)) {
        // Going from up to over, a record with states 1 is removed, while one with states 3 keeps
        // its node.
        if ((r.states & oldBit) && !(r.states & newBit)) {
            // Record depths count from the button's own depth; the same sum is used when placing,
            // so the child is found again.
            if (DisplayNode* gone = removeObjectAtDepth(player, button, r.depth + button->depth, nullptr))
                retireNode(player, gone);
        }
    }
    if (leaving.failed()) {
        player->contentError().raise(playerErrorReport(kErrorInvalidSwf, def->owner ? def->owner->url.c_str() : ""));
        return;
    }
    ButtonRecords arriving(def);
    while (arriving.next(r) && !player->contentError().isRaised()) {
        if (!(r.states & newBit) || (r.states & oldBit))
            continue;
        CharacterDef* character = def->owner ? def->owner->findCharacter(r.id) : nullptr;
        // Unknown characters are skipped, and so is the button itself, which would otherwise be
        // placed inside itself.
        if (!character || character == def)
            continue;
        PlaceInfo info;
        info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix | PlaceInfo::kHasColorTransform;
        info.def = character;
        info.matrix = r.matrix;
        info.colorTransform = r.colorTransform;
        info.blendMode = r.blendMode;
        info.depth = r.depth + button->depth;
        placeObject(player, button, info);
    }
    if (arriving.failed()) {
        player->contentError().raise(playerErrorReport(kErrorInvalidSwf, def->owner ? def->owner->url.c_str() : ""));
        return;
    }
    button->setButtonState(state);
}

}  // namespace tuvo
