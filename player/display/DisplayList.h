// DisplayList: one stage's tree of display nodes under its root node, with
// the stage's background colour, the registry of timelines the frame loop
// advances, and the open timeline rebuilds of frame navigation.
//
// This holds what timelines need today; the display-list core grows it
// (stage view, dirty regions, focus, passes) behind the same names.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;
class Timeline;

class DisplayList : public GCFinalizedObject {
public:
    DisplayList(CorePlayer* player, DisplayNode* rootNode);
    ~DisplayList() override;

    CorePlayer* player;
    GCMember<DisplayNode> root;
    uint32_t backgroundColor = 0xffffffff;
    int32_t backgroundPriority = 0;
    bool showsDeviceFontText = false;

    // The background colour with a priority: a lower priority does not
    // replace a higher one.
    void setBackgroundColor(uint32_t argb, int32_t priority);
    void markDeviceFontText() { showsDeviceFontText = true; }

    // Timeline rebuilds: the node's children are put aside, the placement
    // records of the frames are replayed into its empty child list, and the
    // merge keeps the set-aside children that the new placements place
    // again (same depth and definition), with the new placement's transform.
    void beginTimelineRebuild(DisplayNode* node, bool useStage);
    void finishTimelineRebuild(bool useStage);

    // The timelines the frame loop advances, in registration order.
    void registerTimeline(Timeline* t);
    void forgetTimeline(Timeline* t);
    const std::vector<Timeline*>& timelines() const { return timelines_; }

private:
    struct Rebuild {
        DisplayNode* node;
        DisplayNode* setAside;
    };
    std::vector<Rebuild> rebuilds_[2];
    std::vector<Timeline*> timelines_;
};

}  // namespace tuvo
