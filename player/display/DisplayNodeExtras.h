// DisplayNodeExtras: the properties that most display nodes never change
// (mask, colour transform, scale-9 grid, clip depth, blend mode, morph ratio,
// tab index, focus-rectangle setting). Nodes read one shared default record
// until their first change; the first setter that stores a different value
// gives the node a record of its own with every other property at its
// default (copy-on-write; the shared record is never written).
#pragma once

#include <cstdint>
#include <memory>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"
#include "player/base/FilterRecord.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class RasterShader;
class DisplayNode;
class VideoDecoder;
class RefCountedObject;
struct TextSelection;
struct Transform3DRecord;
struct PerspectiveProjectionRecord;

class DisplayNodeExtras : public GCFinalizedObject {
public:
    // extraFlags bits 0-1: the focus-rectangle setting (0 off, 1 on, 2 unset).
    static constexpr int32_t kFocusRectMask = 0x3;
    static constexpr int32_t kFocusRectUnset = 2;
    static constexpr int32_t kLegacySwitch = 0x8;
    // The player draws the node in 3D to keep the chain of 3D nodes
    // unbroken (Node3D.h); script gave it no 3D transform.
    static constexpr int32_t kEnabled3D = 0x10;

    // For a masked node its mask; for a mask the node it masks.
    GCMember<DisplayNode> maskLink;
    int32_t tabIndex = -1;  // -1: unset
    SCXFORM colorTransform;
    SRECT scale9Grid = SRECT::empty();
    uint16_t clipDepth = 0;  // non-zero: a clipping layer up to this depth
    uint8_t blendMode = 1;   // 1: normal
    uint16_t ratio = 0;      // morph ratio
    int32_t extraFlags = kFocusRectUnset;
    // The characters a text snapshot selected in a static text, owned;
    // null until the first selection or colour (StaticText.h).
    TextSelection* textSelection = nullptr;
    // The decoder of a video node's frames (VideoDecoder.h), owned unless
    // borrowed; null for other nodes and for streams of a codec the player
    // lacks.
    VideoDecoder* mediaSource = nullptr;
    bool mediaSourceBorrowed = false;

    // Appearance that script sets (the display object's appearance
    // properties): which parts are set, the opaque background colour
    // (0xRRGGBB), the scroll rectangle (twips: origin and size), the matrix
    // a bitmap cache is drawn with, and the filters (owned; null without).
    enum AppearanceFlags : uint8_t {
        kOpaqueBackground = 0x04,
        kScrollRect = 0x08,
        kFilters = 0x10,
        kCacheMatrix = 0x40,
    };
    uint8_t appearanceFlags = 0;
    uint32_t opaqueBackground = 0;
    int32_t scrollRect[4] = {};  // x, y, width, height
    SMATRIX cacheMatrix{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    FilterList* filters = nullptr;
    // The program of the blend shader (the "shader" blend mode blends
    // through it; without one the mode only isolates the subtree).
    std::shared_ptr<RasterShader> blendShader;
    // The 3D transform (owned; null for a 2D node), the Matrix3D script
    // object bound to it and the node's own PerspectiveProjection object.
    Transform3DRecord* transform3D = nullptr;
    RCMember<RefCountedObject> boundMatrix3D;
    RCMember<RefCountedObject> projection;
    // The numbers of `projection` (inside that object, which the member
    // keeps alive): set and cleared with it, for the paint walk.
    const PerspectiveProjectionRecord* projectionRecord = nullptr;
    // The data object of the node's placement (PlaceObject4's AMF3 value):
    // the first metaData of its display object.
    RCMember<RefCountedObject> auxObject;

    DisplayNodeExtras() = default;
    ~DisplayNodeExtras() override;
    DisplayNodeExtras(const DisplayNodeExtras&) = delete;
    DisplayNodeExtras& operator=(const DisplayNodeExtras&) = delete;

    // The record every node reads until it owns one (never written).
    static const DisplayNodeExtras& sharedDefault();
};

// The shared default record, defined once (DisplayNode.cpp): reading it
// costs no call, every node that owns no record reads it.
extern const DisplayNodeExtras kSharedDefaultExtras;
inline const DisplayNodeExtras& DisplayNodeExtras::sharedDefault() { return kSharedDefaultExtras; }

}  // namespace tuvo
