// DisplayList: one stage: the root node of its tree, the stage matrix (movie
// twips to supersampled device pixels) with its anti-alias factor, the
// background colour, the dirty region of the stage's paint target, the
// cached answer of the last pointer-target search, the registry of
// timelines the frame loop advances, and the open timeline rebuilds of frame
// navigation.
#pragma once

#include <cstdint>
#include <vector>

#include "player/base/geom/SMATRIX.h"
#include "player/display/ButtonTracker.h"
#include "player/display/DirtyRegion.h"
#include "player/display/StageQuality.h"
#include "player/display/TimelineRegistry.h"
#include "player/render/StageVideoPicture.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;
class Timeline;

// The tree events of the child-list operations, in the order they are
// dispatched; the script halves turn them into the script events of the same
// names ("added", "removed", "addedToStage", "removedFromStage").
enum class DisplayEvent : uint8_t { Added, Removed, AddedToStage, RemovedFromStage };

class DisplayEventSink {
public:
    virtual ~DisplayEventSink() = default;
    virtual void dispatch(DisplayNode* target, DisplayEvent event) = 0;
};

class DisplayList : public GCFinalizedObject {
public:
    // A list for the player whose tree is `rootNode` (attachRootTimeline);
    // none: a list without a tree yet.
    DisplayList(CorePlayer* player, DisplayNode* rootNode);
    ~DisplayList() override;

    // Makes `rootNode` the root of the list's tree: the node's list is this
    // one, and it is shown.
    void attachRootTimeline(DisplayNode* rootNode);

    CorePlayer* player;
    GCMember<DisplayNode> root;
    uint32_t backgroundColor = 0xffffffff;
    int32_t backgroundPriority = 0;
    bool showsDeviceFontText = false;
    // Movie twips to supersampled device pixels; identity at construction.
    SMATRIX stageMatrix{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    int32_t aaFactor = 1;
    int32_t getAaFactor() const { return aaFactor; }
    // The sampling the stage was last laid out for (stageRasterQuality);
    // the paint reads the player's quality afresh, this only tells when a
    // change must repaint the whole stage.
    StageRasterQuality rasterQuality;
    // The StageVideo pictures the paint draws under the tree (the stage
    // fills them in just before a paint and empties them after it).
    std::vector<StageVideoPicture> videoPictures;
    // The scale mode and alignment of the stage view (StageViewFlags), the
    // extra stage zoom, the content scale, and the full-screen letterbox
    // of the last view (scale 1 and no offsets when it does not apply).
    uint32_t viewFlags = 0;
    float zoom = 1.0f;
    float contentScale = 1.0f;
    float letterboxScale = 1.0f;
    int32_t letterboxX = 0;
    int32_t letterboxY = 0;
    // While set, a view whose anti-alias factor is unchanged is not
    // recomputed.
    bool factorLocked = false;
    // The paint target's surface in device pixels (2000 by 2000 without one).
    int32_t surfaceWidth = 0;
    int32_t surfaceHeight = 0;
    // The last render went to a display the GPU renderer draws (video is
    // then drawn from its planes whatever its size).
    bool gpuDisplay = false;
    // What the last view was laid out from: the movie's frame rectangle
    // (twips), the window (device pixels) and log2 of the anti-alias factor.
    SRECT viewMovieRect = SRECT::empty();
    SRECT viewWindowRect = SRECT::empty();
    int32_t viewShift = 0;
    bool hasView = false;
    // The stage's size in pixels as scripts see it: the window's in the
    // no-scale mode (divided by the content scale), else the movie's.
    int32_t stageWidth = 0;
    int32_t stageHeight = 0;
    // The part of the stage a full screen shows (stage pixels; empty: all).
    SRECT fullScreenSource = SRECT::empty();
    // The part of the movie a zoomed view shows (movie twips; empty: no
    // zoom). It replaces the movie's rectangle in the view unless the scale
    // mode is no-scale.
    SRECT zoomRect = SRECT::empty();
    // The script switches of the stage's context menu.
    bool showContextMenu = true;
    // The dirty region of the stage's paint target, in supersampled pixels.
    DirtyRegion dirty;
    // What the render passes since the last clear changed on the screen,
    // in device pixels: at most four rectangles (three after a merge).
    DirtyRegion screenRects;
    // The stage's background is transparent: never filled, erased instead.
    bool transparentBackground = false;
    // The node with keyboard focus whose focus rectangle the render pass
    // draws over everything (opaque yellow, three device pixels wide), the
    // rectangle in stage twips (empty: none), and the stage's switch for it.
    GCMember<DisplayNode> focusNode;
    SRECT focusRect = SRECT::empty();
    bool showFocusRect = true;
    // Set whenever a node of this list changes or leaves; cleared by the
    // calculation pass.
    bool needsCalc = true;
    // The cached answer of the last pointer-target search: valid for exactly
    // one supersampled point, dropped by every change of the tree.
    bool inputNodeValid = false;
    GCMember<DisplayNode> inputNode;
    SPOINT inputPoint{0, 0};
    // Receives the tree events of insertions and removals (none: no events).
    DisplayEventSink* events = nullptr;
    // The script objects listening for the frame broadcasts (the event
    // core's FrameBroadcastLists), made with the first registration.
    GCMember<GCTraceableObject> scriptBroadcasts;
    // The stage's own mouseChildren switch.
    bool mouseChildren = true;
    // Pointer input is withheld from the stage (a mouse lock).
    bool mouseLocked = false;
    // The button trackers: the mouse's (content after SWF 8) and the
    // keyboard focus's (older content's mouse too).
    ButtonTracker mouseTracker;
    ButtonTracker focusTracker;
    // Legacy clips wait at their unload depths for their unload handlers;
    // the next calculation pass takes them down (finishUnloads).
    bool clipsAwaitingUnload = false;

    // The background colour with a priority: a lower priority does not
    // replace a higher one; -1 always applies.
    void setBackgroundColor(uint32_t argb, int32_t priority);
    void markDeviceFontText() { showsDeviceFontText = true; }

    // The paint target's area: the surface's device pixels times the
    // anti-alias factor; everything is repainted.
    void setStageSize(int32_t widthPixels, int32_t heightPixels);
    // The full-screen source from a rectangle's members in pixels (each
    // truncated, within +-1073741823; NaN is 0); one without a positive
    // width and height clears it.
    void setFullScreenSourceRect(double x, double y, double width, double height);
    // Maps the movie's frame rectangle (twips) onto the window (device
    // pixels; empty: the movie's own size) for the scale mode and alignment
    // of flags at the anti-alias factor 1 << aaShift. When the matrix, the
    // factor or the letterbox changed, the whole stage is recomputed and
    // repainted; returns whether it did.
    bool setView(const SRECT& movieRect, const SRECT& windowRect, int32_t aaShift, uint32_t flags);
    // The last view laid out again with new view flags or anti-alias shift
    // (nothing before the first view).
    bool layoutStageView(uint32_t flags, int32_t aaShift);
    // Takes the player's quality into the stage's sampling; a change
    // repaints everything (cached pictures included, whose sampling
    // follows the stage's). True when it changed.
    bool refreshRasterQuality();
    // The size the root movie declares (pixels), known from its header on:
    // scripts see it until the stage is first laid out in a window (the
    // first frame runs before the first draw).
    void declareStageSize(int32_t width, int32_t height);
    // Zoom of the view (for a debugger's commands). Nothing happens before
    // the first view or while the player closes; each leaves the no-scale
    // mode for show-all (zoomToFullView may enter it) and lays the view out
    // again.
    // Shows at least a width by height rectangle (twips; never smaller than
    // the view's pixels taken as twips) centred on (centerX, centerY) and
    // moved inside the movie; one that covers the movie resets the zoom.
    void zoomToRect(int32_t width, int32_t height, int32_t centerX, int32_t centerY);
    void resetZoom();
    // Scales what the view shows by factor (16.16: 0x8000 halves the
    // shown size, a zoom in), around a view point (device pixels) or, with
    // null, the middle of the view.
    void zoomBy(int32_t factor, const SPOINT* viewPoint);
    // The 100 percent view: the whole view area at one twip per twentieth
    // of a pixel with kFullViewIsViewArea, else the movie unscaled.
    void zoomToFullView();
    void markNeedsCalc() { needsCalc = true; }
    // The calculation pass (NodeBounds.cpp): for every node with a change
    // (or under a changed ancestor) the old drawn area is invalidated, the
    // device bounds recomputed and, when the node is visible, invalidated;
    // unchanged subtrees are not visited. Clears needsCalc.
    void calculate();
    void clearInputNode() {
        inputNodeValid = false;
        inputNode = nullptr;
    }
    // Shows the focus rectangle (stage twips; empty or no node: none) and
    // repaints the areas of the old and the new one.
    void setFocus(DisplayNode* node, const SRECT& rect);
    // Drops the cached pointer target and the focus when they are the node.
    void forgetNode(DisplayNode* node);

    // Timeline rebuilds: the node's children are put aside, the placement
    // records of the frames are replayed into its empty child list, and the
    // merge keeps the set-aside children that the new placements place
    // again (same depth and definition), with the new placement's transform.
    // A list keeps two stacks of open rebuilds: the main one, and one for
    // the stage's own rebuilds; each finish pops the stack its begin pushed.
    enum class RebuildStack : uint8_t { Main, Stage };
    void beginTimelineRebuild(DisplayNode* node, RebuildStack stack);
    void finishTimelineRebuild(RebuildStack stack);

    // The timelines the frame loop advances, in registration order.
    void registerTimeline(Timeline* t) { registry.add(t); }
    void forgetTimeline(Timeline* t) { registry.remove(t); }
    // A snapshot of the registered timelines in registration order.
    std::vector<Timeline*> timelines() const { return registry.snapshot(); }
    TimelineRegistry registry;

private:
    void updateStageSize();

    // The open rebuilds, innermost first; collected records, so that the
    // set-aside children stay reachable while the frames are replayed.
    class Rebuild : public GCFinalizedObject {
    public:
        GCMember<DisplayNode> node;
        GCMember<DisplayNode> setAside;
        GCMember<Rebuild> next;
    };
    GCMember<Rebuild> rebuilds_[2];
};

}  // namespace tuvo
