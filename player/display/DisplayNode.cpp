/*
 * Keeps one stage object's resources, change marks and place in the tree. Rarely used properties
 * are written through ensureOwnExtras, which gives the node its own record, and the setters
 * compare first so that an unchanged value makes none. Replacing the drawing or the decoder, or
 * clearing the text selection, frees the render cache and calls markDirty, which alerts the
 * display list and walks upward. Questions about the tree's top go through top(), whose remembered
 * answers hold until treeCuts_ moves; script indexes come from a cache rebuilt on demand.
 * destroy() depends on its order, since later steps cut the links that earlier ones read.
 */
#include "player/display/DisplayNode.h"
#include "player/display/BitmapNode.h"

#include "player/display/DisplayList.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/NodeContent.h"
#include "player/display/NodePaintData.h"
#include "player/display/NodeRenderData.h"
#include "player/display/PaintTarget.h"
#include "player/display/StaticText.h"
#include "player/display/Transform3DRecord.h"
#include "player/display/VideoDecoder.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

const DisplayNodeExtras kSharedDefaultExtras;

DisplayNodeExtras::~DisplayNodeExtras() {
    delete textSelection;
    delete filters;
    delete transform3D;
    // A borrowed decoder stays with its lender, so mediaSourceBorrowed must match the pointer
    // whenever this runs.
    if (!mediaSourceBorrowed)
        delete mediaSource;
}

DisplayNode::DisplayNode() = default;

// Only makes the recorder: the render cache stays and the node is not marked, so a caller that
// draws into it has to do both.
GraphicsRecorder& DisplayNode::ensureGraphics() {
    if (!graphics_)
        graphics_ = new GraphicsRecorder();
    return *graphics_;
}

// Takes over the recorder. The equality test comes first because the delete below would otherwise
// free the very recorder being installed.
void DisplayNode::setGraphics(GraphicsRecorder* recorder) {
    if (graphics_ == recorder)
        return;
    delete graphics_;
    graphics_ = recorder;
    freeRenderCache();
    markDirty(kDirty);
}

void DisplayNode::setMediaSource(VideoDecoder* source, MediaSourceOwner owner) {
    if (mediaSource() == source) {
        // The same decoder again: only who owns it may change.
        if (source)
            ensureOwnExtras().mediaSourceBorrowed = owner == MediaSourceOwner::Caller;
        return;
    }
    DisplayNodeExtras& own = ensureOwnExtras();
    // Still the old decoder's ownership flag here; it must be read before the lines below
    // overwrite it for the new one.
    if (!own.mediaSourceBorrowed)
        delete own.mediaSource;
    own.mediaSource = source;
    // A null source is never recorded as borrowed, whatever owner says.
    own.mediaSourceBorrowed = source && owner == MediaSourceOwner::Caller;
    freeRenderCache();
    markDirty(kDirty);
}

void DisplayNode::clearTextSelection() {
    // Tested on the shared view first, so that a node without a selection is not given an extras
    // record just to clear nothing.
    if (!hasOwnExtras() || !extras().textSelection)
        return;
    DisplayNodeExtras& own = ensureOwnExtras();
    delete own.textSelection;
    own.textSelection = nullptr;
    // The highlight goes with it.
    freeRenderCache();
    markDirty(kDirty);
}

// Nodes that die in a collection die with their neighbours; the teardown
// that touches other objects is destroy(), run while the tree is alive.
// Only what the node owns outside the heap is freed here.
DisplayNode::~DisplayNode() {
    setBitmapCache(nullptr);
    freeRenderCache();
    delete graphics_;
    // destroy() leaves the content in place, so it is freed here whether or not destroy() ran.
    delete content;
    content = nullptr;
    // Nothing paints the node after this: its own definition goes too.
    if (flags & kOwnsDefinition)
        destroyPrivateDefinition(def);
    def = nullptr;
}

void DisplayNode::setBitmapCache(PaintTarget* cache) {
    if (cache == bitmapCache)
        return;
    // The new reference is taken before the old one is dropped, so tearing the old cache down
    // cannot take the new one with it.
    if (cache)
        cache->retain();
    if (bitmapCache)
        bitmapCache->release();
    bitmapCache = cache;
}

// Both pointers are nulled after the delete, so repeated calls, as from destroy() and then the
// destructor, do no harm.
void DisplayNode::freeRenderCache() {
    delete renderData;
    renderData = nullptr;
    delete paintData;
    paintData = nullptr;
}

DisplayNodeExtras& DisplayNode::ensureOwnExtras() {
    if (!ownExtras_) {
        auto* record = new (gcOf(this), AllocWithPointers) DisplayNodeExtras();
        ownExtras_.set(this, record);
    }
    return *ownExtras_;
}

void DisplayNode::setMaskLink(DisplayNode* node) {
    if (mask() != node)
        ensureOwnExtras().maskLink.set(ownExtras_.get(), node);
}

void DisplayNode::setClipDepth(uint16_t value) {
    if (clipDepth() != value)
        ensureOwnExtras().clipDepth = value;
}

void DisplayNode::setRatio(uint16_t value) {
    if (ratio() != value)
        ensureOwnExtras().ratio = value;
}

void DisplayNode::setBlendMode(uint8_t mode) {
    if (blendMode() != mode)
        ensureOwnExtras().blendMode = mode;
}

void DisplayNode::setTabIndex(int32_t index) {
    if (tabIndex() != index)
        ensureOwnExtras().tabIndex = index;
}

void DisplayNode::setColorTransform(const SCXFORM& cx) {
    if (!(colorTransform() == cx))
        ensureOwnExtras().colorTransform = cx;
}

void DisplayNode::setScale9Grid(const SRECT& grid) {
    if (!(scale9Grid() == grid))
        ensureOwnExtras().scale9Grid = grid;
}

void DisplayNode::setFocusRect(int32_t value) {
    int32_t stored = value == -1 ? DisplayNodeExtras::kFocusRectUnset : (value & DisplayNodeExtras::kFocusRectMask);
    const DisplayNodeExtras& current = extras();
    if ((current.extraFlags & DisplayNodeExtras::kFocusRectMask) == stored)
        return;
    DisplayNodeExtras& own = ensureOwnExtras();
    // Only the focus bits are replaced; the other bits of extraFlags keep their values.
    own.extraFlags = (own.extraFlags & ~DisplayNodeExtras::kFocusRectMask) | stored;
}

void DisplayNode::markDirty(uint32_t bits) {
    // A node in a tree without a display list skips this but still sets its own bits and its
    // ancestors' marks.
    if (DisplayList* list = getDisplayList()) {
        list->markNeedsCalc();
        list->clearInputNode();
    }
    flags |= bits;
    propagateChange();
}

void DisplayNode::propagateChange() {
    // Iterative: trees may be deep, and a mask chain hands the walk over to
    // the masked node's ancestors. Each hand-over marks a node dirty that was
    // not before, so the walk ends.
    DisplayNode* n = this;
    while (n) {
        if ((n->flags & kIsMask) && n->mask() && !(n->mask()->flags & kDirty)) {
            DisplayNode* masked = n->mask();
            masked->flags |= kDirty;
            n = masked;
            continue;
        }
        DisplayNode* p = n->parent;
        // Stopping at a marked ancestor relies on everything above it having been marked by the
        // walk that marked it, so many changes under one parent cost one long walk.
        if (!p || (p->flags & kChildChanged))
            return;
        p->flags |= kChildChanged;
        n = p;
    }
}

void DisplayNode::setDefinition(CharacterDef* d) {
    // Setting the same definition again frees nothing but still drops ownership below;
    // adoptDefinition then sets the flag again.
    if (d != def && (flags & kOwnsDefinition))
        destroyPrivateDefinition(def);
    flags &= ~static_cast<uint32_t>(kOwnsDefinition);
    def = d;
    kind = d ? static_cast<int32_t>(d->kind) : -1;
}

void DisplayNode::adoptDefinition(CharacterDef* d) {
    setDefinition(d);
    if (d)
        flags |= kOwnsDefinition;
}

void DisplayNode::setTimeline(Timeline* t) {
    timeline.set(this, t);
    // A null timeline leaves kAs3Timeline as it was.
    if (t) {
        SwfMovie* movie = t->root;
        if (movie && movie->isActionScript3)
            flags |= kAs3Timeline;
        else
            flags &= ~static_cast<uint32_t>(kAs3Timeline);
    }
}

namespace {

// Looks one level up only: a parent without a timeline gives null even when a node further up has
// one.
Timeline* timelineOfParent(DisplayNode* n) {
    DisplayNode* parent = n->parent;
    return parent ? parent->timeline.get() : nullptr;
}

const FloorHookProvider provideParentTimeline(parentTimelineOf, &timelineOfParent);

}  // namespace

DisplayNode* DisplayNode::childAtOrAfter(int32_t d) const {
    for (DisplayNode* c = firstChild; c; c = c->nextSibling) {
        if (c->depth >= d)
            return c;
    }
    return nullptr;
}

DisplayNode* DisplayNode::childAtDepth(int32_t d) const {
    // Script-added children (depths below 1) may stand anywhere; timeline
    // depths are looked up exactly.
    for (DisplayNode* c = firstChild; c; c = c->nextSibling) {
        if (c->depth == d)
            return c;
        // With timeline depths 1, 5 and 9, a search for 3 ends at 5. For d below 1 the whole list
        // is searched.
        if (d >= 1 && c->depth > d)
            return nullptr;
    }
    return nullptr;
}

int32_t DisplayNode::childCount() const {
    // Scripts ask for the count before every index and every append.
    if (childIndexValid())
        return childIndex_->linked;
    int32_t n = 0;
    for (DisplayNode* c = firstChild; c; c = c->nextSibling)
        ++n;
    return n;
}

DisplayNode* DisplayNode::childNamed(const char* n) const {
    for (DisplayNode* c = firstChild; c; c = c->nextSibling) {
        // An instance name may be empty, so the flag, not the text, tells a named child from an
        // unnamed one.
        if ((c->flags & kNamed) && c->name == n)
            return c;
    }
    return nullptr;
}

bool DisplayNode::isAncestorOf(const DisplayNode* other) const {
    // A node that never had a child can only match itself, which saves the walk up from other.
    if (!(flags & kHadChildren))
        return this == other;
    for (const DisplayNode* n = other; n; n = n->parent) {
        if (n == this)
            return true;
    }
    return false;
}

DisplayList* DisplayNode::getDisplayList() const { return top()->displayList; }

bool DisplayNode::isOnStage() const {
    const DisplayNode* t = top();
    return t->displayList && t->displayList->root == t;
}

// Starts at 1 so that a new node, whose topHintCuts_ is 0, does not appear to hold a valid hint.
std::atomic<uint64_t> DisplayNode::treeCuts_{1};

DisplayNode* DisplayNode::top() const {
    const uint64_t cuts = treeCuts_.load(std::memory_order_relaxed);
    // The next node up: the remembered top while it holds and is another
    // node, else the parent.
    auto up = [cuts](const DisplayNode* n) -> const DisplayNode* {
        // Giving a parentless top a parent is no cut: hints to it stay valid, and the walk goes on
        // from it through its parent.
        if (n->topHintCuts_ == cuts) {
            auto* hint = reinterpret_cast<const DisplayNode*>(~n->topHint_);
            if (hint != n)
                return hint;
        }
        return n->parent;
    };
    const DisplayNode* t = this;
    while (t->parent)
        t = up(t);
    // Every node on the way remembers the top found.
    for (const DisplayNode* n = this; n != t;) {
        // Read before the hint is overwritten; afterwards up(n) would jump straight to t and the
        // nodes between would keep their old hints.
        const DisplayNode* next = up(n);
        n->topHint_ = ~reinterpret_cast<uintptr_t>(t);
        // Stores the count read at the start, so a cut counted meanwhile leaves this hint unused
        // rather than seemingly fresh.
        n->topHintCuts_ = cuts;
        n = next;
    }
    return const_cast<DisplayNode*>(t);
}

bool DisplayNode::indexesChild(const DisplayNode* child) const {
    if (!child->def || child->def->kind != kCharVideo || !(child->def->payload.video.videoFlags & 0x40))
        return true;
    Timeline* own = timeline;
    // Such a video is indexed under a movie of version 12 but not 13; a timeline without a root
    // movie counts as older.
    return own && !(own->root && own->root->swfVersion() > 12);
}

void DisplayNode::rebuildChildIndex() {
    // A count of 0 means unknown: rebuilt (cheap for an empty list).
    if (childIndexValid())
        return;
    if (!childIndex_)
        childIndex_ = std::make_unique<ChildIndexCache>();
    std::vector<DisplayNode*>& nodes = childIndex_->nodes;
    nodes.clear();
    int32_t linked = 0;
    for (DisplayNode* c = firstChild; c; c = c->nextSibling) {
        ++linked;
        if (indexesChild(c))
            nodes.push_back(c);
    }
    // If all of three children are left out, known is 0 and linked is 3: the index still counts as
    // unknown, so each look-up rebuilds it and childCount walks the list.
    childIndex_->known = static_cast<int32_t>(nodes.size());
    childIndex_->linked = linked;
    flags &= ~static_cast<uint32_t>(kChildIndexStale);
}

// Positions skip the children left out of the index: with the second of three left out, index 1
// gives the third child and index 2 gives null, though childCount is 3.
DisplayNode* DisplayNode::childAtIndex(int32_t index) {
    rebuildChildIndex();
    const std::vector<DisplayNode*>& nodes = childIndex_->nodes;
    if (index < 0 || static_cast<size_t>(index) >= nodes.size())
        return nullptr;
    return nodes[static_cast<size_t>(index)];
}

int32_t DisplayNode::indexOfChild(const DisplayNode* child) {
    rebuildChildIndex();
    const std::vector<DisplayNode*>& nodes = childIndex_->nodes;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i] == child)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void DisplayNode::destroy() {
    if (destroyed)
        return;
    destroyed = true;
    if (DisplayNode* partner = mask()) {
        // Undo the pairing on the other side too.
        if (partner->mask() == this && !partner->destroyed) {
            partner->setMaskLink(nullptr);
            partner->flags &= ~static_cast<uint32_t>(kIsMask);
        }
        setMaskLink(nullptr);
    }
    // Must come before the parent link is cut, because the list is found through the top of the
    // tree.
    if (DisplayList* list = getDisplayList())
        list->forgetNode(this);
    childIndex_.reset();
    freeRenderCache();
    // A node taken down draws nothing: its drawing goes now.
    delete graphics_;
    graphics_ = nullptr;
    setBitmapCache(nullptr);
    // The decoder and its frame buffers go now, not when the collector
    // finds the extras.
    if (mediaSource()) {
        DisplayNodeExtras& own = ensureOwnExtras();
        if (!own.mediaSourceBorrowed)
            delete own.mediaSource;
        // Cleared because the record outlives this call until it is collected, and its destructor
        // would delete an owned decoder a second time.
        own.mediaSource = nullptr;
        own.mediaSourceBorrowed = false;
    }
    ownExtras_.set(this, nullptr);
    // Goes through ParentLink, which counts a cut when there was a parent, so tops remembered
    // through this node are no longer used.
    parent.set(this, nullptr);
    nextSibling.set(this, nullptr);
    flags |= kNoParent;
}

}  // namespace tuvo
