/*
 * Puts display nodes on two frame queues of the core without duplicates: the construction queue
 * relies on a flag kept in the node, the frame-script queue is searched before each add.
 */
#include "player/movie/TimelineQueues.h"

#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayNode.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

void enqueueForConstruction(PlayerVMCore* core, DisplayNode* node) {
    if (!node || node->scriptObject || (node->flags & DisplayNode::kConstructionPending))
        return;
    node->flags |= DisplayNode::kConstructionPending;
    core->frameQueue(FrameQueue::Construct).add(node);
}

void enqueueForFrameScript(PlayerVMCore* core, DisplayNode* node) {
    TracedPointerList& queue = core->frameQueue(FrameQueue::FrameScripts);
    if (node && queue.indexOf(node) < 0)
        queue.add(node);
}

void timelineEnteredFrame(PlayerVMCore* core, Timeline* timeline) {
    // Only the clip the timeline drives as its own (not a node it shows).
    DisplayNode* n = timeline->node;
    // The hook itself is tested before the call, because it stays empty until a provider sets it.
    if (n && n->timeline == timeline && frameScriptForCurrentFrame && frameScriptForCurrentFrame(n))
        enqueueForFrameScript(core, n);
}

}  // namespace tuvo
