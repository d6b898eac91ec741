// The visible state of a button: the records of its definition name a
// character and depth per state (up, over, down, hit test); switching the
// state removes the children of the old state that the new one lacks and
// places those the new one adds.
#pragma once

#include <cstdint>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/FilterRecord.h"
#include "player/movie/swf/SwfReader.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;
struct CharacterDef;

// One record: the states it shows in (bits 1 up, 2 over, 4 down, 8 hit
// test), its character and depth, matrix, colour transform, blend mode and
// filters (when the record has a filter list).
struct ButtonRecord {
    uint32_t states;
    uint16_t id;
    uint16_t depth;
    SMATRIX matrix;
    SCXFORM colorTransform;
    uint8_t blendMode;
    bool hasFilters = false;
    FilterList filters;
};

// Reads a button character's records one by one (DefineButton2 records
// after their actions offset; DefineButton records with the character's
// separate colour transform); next is false at the end or on an error,
// which failed tells.
class ButtonRecords {
public:
    explicit ButtonRecords(const CharacterDef* def);
    bool next(ButtonRecord& out);
    bool failed() const { return reader_.error != 0; }

private:
    SwfReader reader_;
    bool twoForm_ = false;
    int32_t version_ = 51;
    SCXFORM oldFormTransform_;
};

// Button states: 1 idle (up), 2 over, 3 down, 4 out and down (shows over).
enum class ButtonStateChange : uint8_t { IfDifferent, Always };

// Switches a button node (a definition of kind button in content without
// ActionScript 3) to `state`; other nodes and an unchanged state (unless
// Always) do nothing. Malformed records fail the content.
void setButtonState(CorePlayer* player, DisplayNode* button, int32_t state, ButtonStateChange change);

}  // namespace tuvo
