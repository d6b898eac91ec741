// Small helpers of the legacy natives: clip-event bits and the mask of
// events delivered once per frame, number-text tests and radix parsing,
// trailing-whitespace trimming, and blend-mode names.
#pragma once

#include <cstdint>

#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;

// Clip-event bits as a placement's clip actions carry them (16 bits before
// SWF 6, 32 from SWF 6 with the same low bits).
enum ClipEventBits : uint32_t {
    kClipEventLoad = 0x1,
    kClipEventEnterFrame = 0x2,
    kClipEventUnload = 0x4,
    kClipEventMouseMove = 0x8,
    kClipEventMouseDown = 0x10,
    kClipEventMouseUp = 0x20,
    kClipEventKeyDown = 0x40,
    kClipEventKeyUp = 0x80,
    kClipEventData = 0x100,
    kClipEventInitialize = 0x200,
    kClipEventPress = 0x400,
    kClipEventRelease = 0x800,
    kClipEventReleaseOutside = 0x1000,
    kClipEventRollOver = 0x2000,
    kClipEventRollOut = 0x4000,
    kClipEventDragOver = 0x8000,
    kClipEventDragOut = 0x10000,
    kClipEventKeyPress = 0x20000,
    kClipEventConstruct = 0x40000,
    // Events a clip receives at most once between two enterFrames.
    kClipEventsDeliveredOnce = 0x40307,
};

// The index of a single event bit (bit n gives n, for n below 22); -1 for
// anything else.
int32_t clipEventIndex(uint32_t event);

// The once-only events a timeline received since its last enterFrame.
class ClipEventMask {
public:
    // An event of 0 counts as delivered; a once-only event counts when it
    // shares a bit with the mask; other events never do.
    static bool alreadyDelivered(uint32_t mask, uint32_t event);
    static void record(uint32_t* mask, uint32_t event) { *mask |= event; }
};

// After an optional sign: "0x" or "0X". No white space is skipped.
bool isHexNumberString(const char* text);
// After an optional sign: "0" and then only the digits 0 to 7.
bool isOctalNumberString(const char* text);
// Leading tabs, line feeds, carriage returns and blanks, then a sign, then
// digits of the radix (2..36, letters of either case); the digits before
// the first character that is none give the value; NaN when there are
// none or the radix is out of range.
double parseIntegerInRadix(const char* text, int32_t radix);
// Overwrites trailing tabs, line feeds, carriage returns and blanks with
// NUL.
void trimTrailingWhitespace(char* text);

// The blend-mode names by index, "opaque" (0) to "hardlight" (14); null
// out of range.
const char* blendModeName(int32_t index);
constexpr int32_t kBlendModeNameCount = 15;
// A blend mode given as a legacy value: undefined is "normal" (1); a number
// its integer part when that is 1 to 15; a string the index of its name.
// False for anything else.
bool blendModeOfValue(CorePlayer* player, Raz1Value value, uint8_t* index);

}  // namespace tuvo
