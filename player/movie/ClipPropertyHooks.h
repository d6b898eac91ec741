// A legacy clip's numbered properties (_x to _ymouse), which the movie's
// variables and clip members read and write by name and the debugger by
// index; the script classes answer them (set by player/api/display,
// LegacyClipProperties.h). Unset, no name is a property.
#pragma once

#include <cstdint>

#include "player/base/FloorHook.h"
#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;
class Raz1Object;

// The properties' indexes, the order the movie's code and the debugger
// number them in.
namespace clipproperties {
enum ClipProperty : int32_t {
    kX = 0,
    kY,
    kXScale,
    kYScale,
    kCurrentFrame,
    kTotalFrames,
    kAlpha,
    kVisible,
    kWidth,
    kHeight,
    kRotation,
    kTarget,
    kFramesLoaded,
    kName,
    kDropTarget,
    kUrl,
    kHighQuality,
    kFocusRect,
    kSoundBufTime,
    kQuality,
    kXMouse,
    kYMouse,
    kPropertyCount
};
}  // namespace clipproperties

// The index of a name (-1 for none).
inline FloorHook<int32_t(Raz1Value)> clipPropertyIndex;
// Reads the property (false without a clip of a movie) and writes it (1
// when something was stored).
inline FloorHook<bool(CorePlayer*, Raz1Object*, int32_t, Raz1Value*)> readClipProperty;
inline FloorHook<int32_t(CorePlayer*, Raz1Object*, int32_t, Raz1Value*)> writeClipProperty;
// A node's numeric property (pixels, percent, degrees) read and written
// without a clip object (the debugger's), and the stage quality's name
// (null for none).
inline FloorHook<double(CorePlayer*, DisplayNode*, int32_t)> readNodeProperty;
inline FloorHook<void(CorePlayer*, DisplayNode*, int32_t, double)> writeNodeProperty;
inline FloorHook<const char*(CorePlayer*)> stageQualityName;

// The index of a name when the script classes answer properties, else -1.
inline int32_t clipPropertyIndexOf(Raz1Value name) { return clipPropertyIndex ? clipPropertyIndex(name) : -1; }

}  // namespace tuvo
