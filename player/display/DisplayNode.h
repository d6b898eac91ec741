// DisplayNode: the player's record of one object on a stage, whatever its
// kind: its place in the tree (parent, children in paint order, depth), its
// transform, its cached device bounds, the definition it was made from, the
// timeline it drives, and the rarely changed properties in a shared
// copy-on-write extras record.
//
// Change marking: every mutator ends with markDirty; setters compare first
// and do nothing when the value is unchanged. markDirty tells the ancestors
// (kChildChanged up to the first that already has it), passes kDirty from a
// mask to the node it masks, and drops the display list's cached pointer
// target.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/base/ColorTransform.h"
#include "player/base/geom/PlayerRules.h"
#include "player/base/geom/SMATRIX.h"
#include "player/display/DisplayNodeExtras.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class DisplayList;
class VideoDecoder;
class GraphicsRecorder;

// Who deletes a video node's decoder: the node, or the one who lent it.
enum class MediaSourceOwner : uint8_t { Node, Caller };
class Timeline;
struct CharacterDef;
class NodeContent;
class PaintTarget;
struct NodePaintData;
struct NodeRenderData;

// A node's link to its parent. Setting it keeps two facts the upward walks
// of the tree rely on (DisplayNode::top and isAncestorOf): a node given a
// child is marked as one that has had children, and a link that is cut or
// moved counts as a cut of the tree.
class ParentLink {
public:
    ParentLink() = default;
    ParentLink(const ParentLink&) = delete;
    ParentLink& operator=(const ParentLink&) = delete;
    inline void set(DisplayNode* self, DisplayNode* parent);
    DisplayNode* get() const { return link_.get(); }
    operator DisplayNode*() const { return link_.get(); }
    DisplayNode* operator->() const { return link_.get(); }

private:
    GCMember<DisplayNode> link_;
};

// A node's children by script index, valid while the node's
// kChildIndexStale flag is clear; the nodes are held by the child list
// itself.
struct ChildIndexCache {
    std::vector<DisplayNode*> nodes;
    int32_t known = 0;  // 0: unknown
    // Every node of the child list, those the index leaves out included.
    int32_t linked = 0;
};

class DisplayNode : public GCFinalizedObject {
public:
    enum Flags : uint32_t {
        kDirty = 0x1,
        kChildChanged = 0x2,
        kScriptControlled = 0x4,
        kDrawn = 0x8,
        kVisible = 0x10,
        kConstructed = 0x20,
        kRemoving = 0x40,
        // The clip is the root of what it holds: "_root" and a path from
        // "/" stop at it (legacy content of SWF 7 and later).
        kRootLock = 0x80,
        // The node has an instance name (which may be empty): one placed
        // with a name, named by the player, or named by script.
        kNamed = 0x100,
        kIsMask = 0x200,
        kCreatedByScript = 0x400,
        kChildIndexStale = 0x800,
        kVisibleSetByPlacement = 0x1000,
        kButtonStateMask = 0xe000,
        kNoParent = 0x20000,
        kAddedByScript = 0x40000,
        kGeneratedName = 0x80000,
        kTextRefreshGate = 0x100000,
        kOwnsDefinition = 0x200000,
        kLoadedMovieRoot = 0x400000,
        kHitTestEdgesOnly = 0x1000000,
        // While a telemetry session is active: the node had changes of its
        // own when the display list was last brought up to date (the
        // profiler's "modified"; its report clears it).
        kTelemetryModified = 0x2000000,
        // The node was once given a child. One that never was is nobody's
        // ancestor, whatever lists a timeline rebuild sets aside.
        kHadChildren = 0x4000000,
        kBitmapPixelsChanged = 0x8000000,
        kRemoveGuard = 0x10000000,
        kMaskChanged = 0x20000000,
        kConstructionPending = 0x40000000,
        kAs3Timeline = 0x80000000,
    };
    static constexpr int kButtonStateShift = 13;
    // The depth of children added by ActionScript 3.
    static constexpr int32_t kScriptDepth = -61440;

    DisplayNode();
    ~DisplayNode() override;

private:
    // First, beside what the walks over siblings read of every node (the
    // flags, links, definition, bounds and extras): a walk over thousands
    // of children then touches one cache line per child.
    GCMember<DisplayNodeExtras> ownExtras_;

public:
    uint32_t flags = 0;
    int16_t kind = -1;
    bool destroyed = false;
    uint8_t cacheAsBitmap = 0;
    GCMember<DisplayNode> nextSibling;
    GCMember<DisplayNode> firstChild;
    CharacterDef* def = nullptr;
    // Device bounds (supersampled pixels) from the last calculation pass;
    // empty until computed.
    SRECT bounds = SRECT::empty();
    int32_t depth = 0;
    uint32_t backgroundColor = 0;
    ParentLink parent;

private:
    // What script drew into the node (the drawing API), owned; null until
    // the first drawing. Kept here rather than in the extras: a drawn Shape
    // changes nothing else, and would otherwise carry a whole record.
    GraphicsRecorder* graphics_ = nullptr;

public:
    std::string name;  // the instance name (UTF-8); empty without kNamed
    SMATRIX matrix{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    // Legacy transform cache: _rotation, the axis angles (16.16 degrees) and
    // _xscale/_yscale.
    int32_t xAxisAngle = 0;
    int32_t yAxisAngle = 0;
    // The interaction switches of the node's script peer (mouseEnabled,
    // mouseChildren, a Sprite's hitArea, a button's hit state) and whether
    // the node is an interactive object at all; the script halves keep them
    // here so that the player's searches need no script call.
    bool interactive = false;
    bool mouseEnabled = true;
    bool mouseChildren = true;
    double rotationDegrees = 0;
    double xScalePercent = 100.0;
    double yScalePercent = 100.0;

private:
    // The children by script index, made by the first look-up by index (or
    // append) on a node with children; leaves never have one.
    std::unique_ptr<ChildIndexCache> childIndex_;

public:
    GCMember<Timeline> timeline;
    GCMember<DisplayList> displayList;
    // Render data (edges and strokes) built for painting and hit testing;
    // owned, freed when the node changes.
    NodeRenderData* renderData = nullptr;
    // What the software rasterizer draws of the node (edges and fills);
    // owned, freed with the render data.
    NodePaintData* paintData = nullptr;
    // Content that lays itself out (a text field), or null; owned, see
    // NodeContent.
    NodeContent* content = nullptr;
    // The node's bitmap cache (PaintTarget.h), or null; the node holds one
    // reference. Kept by the calculation pass (BitmapCache.h).
    PaintTarget* bitmapCache = nullptr;
    // Stores a counted reference (null releases the held one).
    void setBitmapCache(PaintTarget* cache);

    GCMember<DisplayNode> hitArea;
    // The node's script peer (a display object), counted: the tree keeps the
    // objects of its nodes alive. Null for a node no script has reached.
    RCMember<RefCountedObject> scriptObject;
    // The legacy script object of a node no timeline drives (a text field
    // of legacy content), made on first use and counted like scriptObject;
    // it refers to the node weakly.
    RCMember<RefCountedObject> legacyObject;

    // ---- extras ----
    const DisplayNodeExtras& extras() const { return ownExtras_ ? *ownExtras_ : DisplayNodeExtras::sharedDefault(); }
    bool hasOwnExtras() const { return ownExtras_ != nullptr; }
    // Gives the node a record of its own (all defaults) on first use.
    DisplayNodeExtras& ensureOwnExtras();

    DisplayNode* mask() const { return extras().maskLink; }
    // The node has a 3D transform (and is drawn through its projection).
    bool hasMatrix3D() const { return extras().transform3D != nullptr; }
    uint16_t clipDepth() const { return extras().clipDepth; }
    uint16_t ratio() const { return extras().ratio; }
    uint8_t blendMode() const { return extras().blendMode; }
    int32_t tabIndex() const { return extras().tabIndex; }
    const SCXFORM& colorTransform() const { return extras().colorTransform; }
    const SRECT& scale9Grid() const { return extras().scale9Grid; }
    // -1 unset, else 0 or 1.
    int32_t focusRect() const {
        int32_t v = extras().extraFlags & DisplayNodeExtras::kFocusRectMask;
        return v == DisplayNodeExtras::kFocusRectUnset ? -1 : v;
    }

    // Extras setters: no record is made and nothing is marked when the value
    // is the current one. They store only; the callers mark the node.
    void setMaskLink(DisplayNode* node);
    void setClipDepth(uint16_t depth);
    void setRatio(uint16_t ratio);
    void setBlendMode(uint8_t mode);
    void setTabIndex(int32_t index);
    void clearTabIndex() { setTabIndex(-1); }
    void setColorTransform(const SCXFORM& cx);
    void setScale9Grid(const SRECT& grid);
    // -1 stores "unset", else the low two bits.
    void setFocusRect(int32_t value);
    // The drawing-API content, or null.
    GraphicsRecorder* graphics() const { return graphics_; }
    // The recorder, made (empty) on first use.
    GraphicsRecorder& ensureGraphics();
    // Installs a recorder (null: none), deleting the old one.
    void setGraphics(GraphicsRecorder* recorder);
    // The decoder of a video node, or null.
    VideoDecoder* mediaSource() const { return extras().mediaSource; }
    // Installs a video node's decoder (null: none), deleting the old one
    // when the node owned it. A decoder the node owns goes with the node; a
    // borrowed one (a stream's, which several Videos may show) stays its
    // owner's, who takes it off every node before it goes.
    void setMediaSource(VideoDecoder* source, MediaSourceOwner owner = MediaSourceOwner::Node);
    // Drops the static-text selection record, when there is one.
    void clearTextSelection();

    // ---- legacy transform cache ----
    // The legacy transform properties, numbered as the legacy property
    // table numbers them.
    enum TransformProperty : int32_t {
        kPropXScale = 2,
        kPropYScale = 3,
        kPropWidth = 8,
        kPropHeight = 9,
        kPropRotation = 10,
    };
    // The number rules of the node's player (SWF 8 rules keep matrices in
    // floats); the older rules for a node without a player.
    PlayerRules rules() const;
    // Recomputes the scales, rotation and axis angles from `matrix`;
    // returns rotationDegrees.
    double updateTransformCache();
    // Stores a legacy property (other numbers only rebuild the matrix from
    // the cache) and rebuilds `matrix` from the cache; marks the node dirty
    // when its matrix or, for the sizes, its size changed.
    void setTransformProperty(int32_t property, double value);
    // A matrix given by script: stored, and for content after SWF 8 the
    // cache is recomputed from it exactly (no fixed-point angles for the
    // plain scales).
    void setMatrixFromScript(const SMATRIX& m);
    // Makes `mask` the node's mask (null: none), releasing the node's old
    // mask and whatever `mask` masked before; a mask is no clipping layer.
    // False when nothing changed (the node as its own mask).
    bool assignMask(DisplayNode* mask);

    // ---- change marking ----
    void markDirty(uint32_t bits);
    // kChildChanged on every ancestor up to the first that has it; a mask
    // on the way passes kDirty to the node it masks and the walk goes on
    // from there.
    void propagateChange();

    // ---- tree ----
    // A definition of a dictionary (or of another owner): the node does not
    // free it.
    void setDefinition(CharacterDef* d);
    // A private definition the node owns from now on (a bitmap wrapper, a
    // duplicated or replacement clip's copy; kOwnsDefinition): it is freed
    // with the node, or when the node adopts another.
    void adoptDefinition(CharacterDef* d);
    void setTimeline(Timeline* t);
    int buttonState() const { return static_cast<int>((flags & kButtonStateMask) >> kButtonStateShift); }
    void setButtonState(int state) {
        flags = (flags & ~static_cast<uint32_t>(kButtonStateMask)) | ((static_cast<uint32_t>(state) & 7u) << kButtonStateShift);
    }
    // The legacy depth swap: the child of parentA at depthA goes to depthB
    // of parentB, exchanging places with the child there when there is
    // one. Both become script-controlled and added by script (a timeline
    // no longer moves them), their timelines' depths follow, and both
    // parents' child indexes are invalidated. Nothing happens when a
    // parent is null, the depths are equal or no child sits at depthA.
    static void swapDepths(DisplayNode* parentA, int32_t depthA, DisplayNode* parentB, int32_t depthB);
    // The first child whose depth is at least `depth`, or null.
    DisplayNode* childAtOrAfter(int32_t depth) const;
    DisplayNode* childAtDepth(int32_t depth) const;
    int32_t childCount() const;
    // The child with this instance name, or null.
    DisplayNode* childNamed(const char* name) const;
    // Whether this node is `other` or one of its ancestors.
    bool isAncestorOf(const DisplayNode* other) const;
    // The display list of the node's tree: its top's (only the root of a
    // display list has one, and that root has no parent).
    DisplayList* getDisplayList() const;
    // Whether the node is in the tree under a display list's root.
    bool isOnStage() const;
    // The top of the node's tree (itself when it has no parent). Each node
    // remembers the top it last found: while no link of any tree has been
    // cut since, that top is still an ancestor and the walk goes on from
    // there, so building a deep chain asks the top of each new node in
    // constant time.
    DisplayNode* top() const;

    // ---- child index cache ----
    // Sets kChildIndexStale and forgets the count.
    void invalidateChildIndex() {
        flags |= kChildIndexStale;
        if (childIndex_)
            childIndex_->known = 0;
    }
    // Whether the index (and linkedChildCount) describe the list as it is.
    bool childIndexValid() const {
        return !(flags & kChildIndexStale) && childIndex_ && childIndex_->known != 0 &&
               childIndex_->known == static_cast<int64_t>(childIndex_->nodes.size());
    }
    // The children the index holds, in order; empty without an index. Valid
    // while childIndexValid().
    const std::vector<DisplayNode*>& indexedChildren() const {
        static const std::vector<DisplayNode*> none;
        return childIndex_ ? childIndex_->nodes : none;
    }
    // Every node of the child list, those the index leaves out included;
    // valid with the index.
    int32_t linkedChildCount() const { return childIndex_ ? childIndex_->linked : 0; }
    // Keeps a valid index valid across an append of `child` to the end of
    // the list.
    void noteChildAppended(DisplayNode* child) {
        if (indexesChild(child)) {
            childIndex_->nodes.push_back(child);
            ++childIndex_->known;
        }
        ++childIndex_->linked;
    }
    // Whether `child`, one of this node's children, has a script index: a
    // video made at run time has none in content after SWF 12, nor in a
    // container without a timeline.
    bool indexesChild(const DisplayNode* child) const;
    // Rebuilds the index when it is stale; the child list stays the truth.
    void rebuildChildIndex();
    // The child at a script index, or null outside 0 .. count - 1.
    DisplayNode* childAtIndex(int32_t index);
    // The script index of a child, or -1.
    int32_t indexOfChild(const DisplayNode* child);

    // Frees the render data of the node.
    void freeRenderCache();

    // Teardown: unlinks the mask pairing, drops extras and links. Runs once.
    void destroy();

private:
    friend class ParentLink;
    // Counts every cut or moved parent link of any tree (of any thread's
    // players: a count that moves for another only makes hints go unused).
    static void noteTreeCut() { treeCuts_.fetch_add(1, std::memory_order_relaxed); }
    // The top this node last found, and the cut count then. The pointer is
    // kept complemented so that the conservative scan of the node does not
    // take it for a reference: a stale hint must not keep an old tree alive
    // (a hint taken since the last cut points at an ancestor, which the
    // parent links keep alive anyway).
    mutable uintptr_t topHint_ = 0;
    mutable uint64_t topHintCuts_ = 0;
    static std::atomic<uint64_t> treeCuts_;
};

inline void ParentLink::set(DisplayNode* self, DisplayNode* parent) {
    if (link_.get() && link_.get() != parent)
        DisplayNode::noteTreeCut();
    if (parent)
        parent->flags |= DisplayNode::kHadChildren;
    link_.set(self, parent);
}

}  // namespace tuvo
