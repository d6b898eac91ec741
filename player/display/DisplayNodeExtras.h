// DisplayNodeExtras: the properties that most display nodes never change
// (mask, colour transform, scale-9 grid, clip depth, blend mode, morph ratio,
// tab index, focus-rectangle setting). Nodes read one shared default record
// until their first change; the first setter that stores a different value
// gives the node a record of its own with every other property at its
// default (copy-on-write; the shared record is never written).
#pragma once

#include <cstdint>

#include "player/display/ColorTransform.h"
#include "player/render/geom/SRECT.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class DisplayNode;
class GraphicsRecorder;

class DisplayNodeExtras : public GCFinalizedObject {
public:
    // extraFlags bits 0-1: the focus-rectangle setting (0 off, 1 on, 2 unset).
    static constexpr int32_t kFocusRectMask = 0x3;
    static constexpr int32_t kFocusRectUnset = 2;
    static constexpr int32_t kLegacySwitch = 0x8;

    // For a masked node its mask; for a mask the node it masks.
    GCMember<DisplayNode> maskLink;
    int32_t tabIndex = -1;  // -1: unset
    SCXFORM colorTransform;
    SRECT scale9Grid = SRECT::empty();
    uint16_t clipDepth = 0;  // non-zero: a clipping layer up to this depth
    uint8_t blendMode = 1;   // 1: normal
    uint16_t ratio = 0;      // morph ratio
    int32_t extraFlags = kFocusRectUnset;
    // What script drew into the node, owned; null until the first drawing.
    GraphicsRecorder* graphics = nullptr;

    DisplayNodeExtras() = default;
    ~DisplayNodeExtras() override;
    DisplayNodeExtras(const DisplayNodeExtras&) = delete;
    DisplayNodeExtras& operator=(const DisplayNodeExtras&) = delete;

    // The record every node reads until it owns one (never written).
    static const DisplayNodeExtras& sharedDefault();
};

}  // namespace tuvo
