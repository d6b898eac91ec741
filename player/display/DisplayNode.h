// DisplayNode: the player's record of one object on a stage: its place in
// the tree (parent, children in paint order, depth), its transform, the
// definition it was made from and the timeline it drives.
//
// This holds what placement by timelines needs today; the display-list core
// grows it (extras, bounds, render caches, script peers) behind the same
// names.
#pragma once

#include <cstdint>
#include <string>

#include "player/display/ColorTransform.h"
#include "player/render/geom/SMATRIX.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class DisplayList;
class Timeline;
struct CharacterDef;

class DisplayNode : public GCFinalizedObject {
public:
    enum Flags : uint32_t {
        kDirty = 0x1,
        kChildChanged = 0x2,
        kScriptControlled = 0x4,
        kVisible = 0x10,
        kRemoving = 0x40,
        kCreatedByScript = 0x400,
        kVisibleSetByPlacement = 0x1000,
        kNoParent = 0x20000,
        kAddedByScript = 0x40000,
        kGeneratedName = 0x80000,
        kOwnsDefinition = 0x200000,
        kLoadedMovieRoot = 0x400000,
        kConstructionPending = 0x40000000,
        kAs3Timeline = 0x80000000,
    };
    // The depth of children added by ActionScript 3.
    static constexpr int32_t kScriptDepth = -61440;

    DisplayNode();
    ~DisplayNode() override;

    bool destroyed = false;
    int32_t kind = -1;
    GCMember<DisplayNode> parent;
    GCMember<DisplayNode> nextSibling;
    GCMember<DisplayNode> firstChild;
    std::string name;  // the instance name (UTF-8), empty when none
    CharacterDef* def = nullptr;
    int32_t depth = 0;
    uint32_t flags = 0;
    SMATRIX matrix{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    SCXFORM colorTransform;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    uint8_t blendMode = 1;
    uint8_t cacheAsBitmap = 0;
    uint32_t backgroundColor = 0;
    int32_t filterCount = 0;  // filters of the last placement
    int32_t tabIndex = -1;
    uint16_t buttonState = 0;
    GCMember<Timeline> timeline;
    GCMember<DisplayList> displayList;

    void setDefinition(CharacterDef* d);
    void setTimeline(Timeline* t);
    void setTabIndex(int32_t index) { tabIndex = index; }
    void markDirty(uint32_t bits) { flags |= bits; }
    // The first child whose depth is at least `depth`, or null.
    DisplayNode* childAtOrAfter(int32_t depth) const;
    DisplayNode* childAtDepth(int32_t depth) const;
    int32_t childCount() const;
    // The child with this instance name, or null.
    DisplayNode* childNamed(const char* name) const;
};

}  // namespace tuvo
