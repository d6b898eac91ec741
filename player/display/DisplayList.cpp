#include "player/display/DisplayList.h"

#include <cmath>

#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/display/Placement.h"
#include "player/display/StageQuality.h"
#include "player/display/StageView.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// The first depth legacy scripts place at (attached and duplicated clips);
// timelines place below it.
constexpr int32_t kFirstScriptDepth = 16384;

bool keepsStateAcrossRebuild(const DisplayNode* n) {
    if (n->kind == kCharSprite)
        return true;
    return getSwfVersion(n) >= 6 && (n->kind == kCharButton || n->kind == kCharEditText || n->kind == kCharVideo);
}

}  // namespace

namespace {

// Without a surface the paint target covers 2000 by 2000 pixels.
constexpr int32_t kDefaultStageSide = 2000;

}  // namespace

DisplayList::DisplayList(CorePlayer* p, DisplayNode* rootNode) : player(p) {
    attachRootTimeline(rootNode);
    setStageSize(kDefaultStageSide, kDefaultStageSide);
}

void DisplayList::attachRootTimeline(DisplayNode* rootNode) {
    root.set(this, rootNode);
    if (rootNode) {
        rootNode->displayList.set(rootNode, this);
        rootNode->flags |= DisplayNode::kVisible;
    }
}

DisplayList::~DisplayList() = default;

void DisplayList::setBackgroundColor(uint32_t argb, int32_t priority) {
    if (priority != -1 && priority < backgroundPriority)
        return;
    if (argb != backgroundColor) {
        backgroundColor = argb;
        dirty.invalidateAll(aaFactor);
    }
    if (priority != -1)
        backgroundPriority = priority;
}

void DisplayList::setStageSize(int32_t widthPixels, int32_t heightPixels) {
    surfaceWidth = widthPixels;
    surfaceHeight = heightPixels;
    dirty.clear();
    dirty.area = {0, widthPixels * aaFactor, 0, heightPixels * aaFactor};
    dirty.invalidateAll(aaFactor);
    screenRects.clear();
    screenRects.area = {0, widthPixels, 0, heightPixels};
    needsCalc = true;
    clearInputNode();
}

void DisplayList::setFullScreenSourceRect(double x, double y, double width, double height) {
    auto pixels = [](double v) {
        return v == v ? int32_t(std::fmax(-1073741823.0, std::fmin(1073741823.0, std::trunc(v)))) : 0;
    };
    int32_t left = pixels(x), top = pixels(y), w = pixels(width), h = pixels(height);
    fullScreenSource = w > 0 && h > 0 ? SRECT{left, left + w, top, top + h} : SRECT::empty();
}

bool DisplayList::setView(const SRECT& movieRect, const SRECT& windowRect, int32_t aaShift, uint32_t flags) {
    viewFlags = flags;
    viewMovieRect = movieRect;
    viewWindowRect = windowRect;
    viewShift = aaShift;
    hasView = true;
    updateStageSize();
    refreshRasterQuality();
    const int32_t factor = 1 << (aaShift & 31);
    if (factorLocked && factor == aaFactor)
        return false;
    StageViewInput in;
    // A zoom shows its rectangle in place of the movie's.
    bool zoomed = !zoomRect.isEmpty() && (flags & kScaleModeMask) != kScaleNoScale;
    in.movieRect = zoomed ? zoomRect : movieRect;
    in.windowRect = windowRect;
    in.aaShift = aaShift;
    in.viewFlags = flags;
    in.zoom = zoom;
    in.contentScale = contentScale;
    in.rules = player && !player->raz1()->usesSwf8Rules() ? PlayerRules::BeforeSwf8 : PlayerRules::Swf8;
    StageViewResult view = computeStageView(in);
    const SMATRIX& m = view.matrix;
    bool same = view.factor == aaFactor && m.mode == stageMatrix.mode && m.a == stageMatrix.a &&
                m.b == stageMatrix.b && m.c == stageMatrix.c && m.d == stageMatrix.d && m.tx == stageMatrix.tx &&
                m.ty == stageMatrix.ty && view.letterboxScale == letterboxScale && view.letterboxX == letterboxX &&
                view.letterboxY == letterboxY;
    if (same)
        return false;
    aaFactor = view.factor;
    stageMatrix = m;
    letterboxScale = view.letterboxScale;
    letterboxX = view.letterboxX;
    letterboxY = view.letterboxY;
    // Every node's device bounds follow the stage matrix: all of them are
    // recomputed and the whole area repainted at the new factor.
    setStageSize(surfaceWidth, surfaceHeight);
    if (root)
        root->markDirty(DisplayNode::kDirty);
    return true;
}

bool DisplayList::layoutStageView(uint32_t flags, int32_t aaShift) {
    if (!hasView) {
        viewFlags = flags;
        refreshRasterQuality();
        return false;
    }
    return setView(viewMovieRect, viewWindowRect, aaShift, flags);
}

bool DisplayList::refreshRasterQuality() {
    StageRasterQuality now = stageRasterQuality(this);
    if (now == rasterQuality)
        return false;
    rasterQuality = now;
    dirty.invalidateAll(aaFactor);
    if (root)
        root->markDirty(DisplayNode::kDirty);
    return true;
}

void DisplayList::declareStageSize(int32_t width, int32_t height) {
    if (hasView)
        return;
    stageWidth = width;
    stageHeight = height;
}

void DisplayList::updateStageSize() {
    const SRECT& w = viewWindowRect;
    bool window = !w.isEmpty() && w.xmax > w.xmin && w.ymax > w.ymin;
    if ((viewFlags & kScaleModeMask) == kScaleNoScale && window) {
        float scale = contentScale > 0 ? contentScale : 1.0f;
        stageWidth = int32_t(std::lround((w.xmax - w.xmin) / scale));
        stageHeight = int32_t(std::lround((w.ymax - w.ymin) / scale));
    } else if (!viewMovieRect.isEmpty()) {
        stageWidth = (viewMovieRect.xmax - viewMovieRect.xmin) / 20;
        stageHeight = (viewMovieRect.ymax - viewMovieRect.ymin) / 20;
    }
}

void DisplayList::setFocus(DisplayNode* node, const SRECT& rect) {
    auto repaint = [this](const SRECT& r) {
        if (!r.isEmpty())
            dirty.invalidate(stageMatrix.transformRect(r), aaFactor, DirtyExpand::Yes);
    };
    repaint(focusRect);
    focusNode = node;
    focusRect = node ? rect : SRECT::empty();
    repaint(focusRect);
}

void DisplayList::forgetNode(DisplayNode* node) {
    if (inputNode == node)
        clearInputNode();
    // The trackers keep the node's identity and state: a button placed
    // again in its place takes them over (until the next tracking step
    // finds the tracker empty and idles it).
    if (mouseTracker.object == node)
        mouseTracker.object = nullptr;
    if (focusTracker.object == node)
        focusTracker.object = nullptr;
    if (focusNode == node)
        setFocus(nullptr, SRECT::empty());
}

void DisplayList::beginTimelineRebuild(DisplayNode* node, RebuildStack stack) {
    auto* r = new (gcOf(this), AllocWithPointers) Rebuild();
    if (node) {
        r->node.set(r, node);
        r->setAside.set(r, node->firstChild);
        node->firstChild.set(node, nullptr);
        node->invalidateChildIndex();
    }
    GCMember<Rebuild>& top = rebuilds_[stack == RebuildStack::Stage ? 1 : 0];
    r->next.set(r, top);
    top.set(this, r);
}

void DisplayList::finishTimelineRebuild(RebuildStack stack) {
    GCMember<Rebuild>& top = rebuilds_[stack == RebuildStack::Stage ? 1 : 0];
    Rebuild* r = top;
    if (!r)
        return;
    top.set(this, r->next);
    DisplayNode* node = r->node;
    if (!node)
        return;
    // Walk the set-aside children beside the new list: one placed again at
    // its depth with the same definition takes the new node's place
    // (keeping its state and taking the new transform); one not placed
    // again is removed unless a script placed it; the new nodes fill the
    // rest. `at` is the link after the last child merged, so that a child a
    // script added (which has no timeline depth to sort by) stays right
    // after the child it followed, or first, or last.
    GCMember<DisplayNode>* at = &node->firstChild;
    auto keepHere = [&](DisplayNode* kept) {
        kept->nextSibling.set(kept, *at);
        *at = kept;
        kept->parent.set(kept, node);
        kept->flags &= ~static_cast<uint32_t>(DisplayNode::kNoParent);
        at = &kept->nextSibling;
    };
    for (DisplayNode* old = r->setAside; old;) {
        DisplayNode* following = old->nextSibling;
        old->nextSibling.set(old, nullptr);
        if (old->depth <= 0) {
            keepHere(old);
            old = following;
            continue;
        }
        // New children below its depth were placed afresh.
        while (*at && (*at)->depth < old->depth)
            at = &(*at)->nextSibling;
        DisplayNode* fresh = *at && (*at)->depth == old->depth ? static_cast<DisplayNode*>(*at) : nullptr;
        bool sameObject = fresh && fresh->def == old->def && fresh->ratio() == old->ratio() &&
                          fresh->clipDepth() == old->clipDepth() &&
                          !((fresh->flags ^ old->flags) & DisplayNode::kCreatedByScript);
        // Only a placement that differs moves (and repaints) a kept node:
        // one placed again where it was stays as it is drawn.
        bool visibility = sameObject && (fresh->flags & DisplayNode::kVisibleSetByPlacement) &&
                          ((fresh->flags ^ old->flags) & DisplayNode::kVisible);
        bool differs = sameObject && (visibility || !placementEqual(old->matrix, fresh->matrix, old->colorTransform(),
                                                                    fresh->colorTransform()));
        // Clips keep their state across the jump, and so do the buttons,
        // text fields and videos of later content; any other object placed
        // elsewhere is the new placement's object.
        if (sameObject && differs && !keepsStateAcrossRebuild(old)) {
            retireNode(player, old);
        } else if (sameObject) {
            if (differs && !(old->flags & DisplayNode::kScriptControlled)) {
                if (visibility)
                    old->flags ^= DisplayNode::kVisible;
                old->matrix = fresh->matrix;
                old->updateTransformCache();
                old->setColorTransform(fresh->colorTransform());
                old->markDirty(DisplayNode::kDirty);
            }
            replaceChild(node, fresh, old);
            dropReplacedNode(player, fresh);
            at = &old->nextSibling;
        } else if (old->depth >= kFirstScriptDepth || (old->flags & DisplayNode::kScriptControlled)) {
            // A depth a legacy script gave, or a child a script moved.
            keepHere(old);
        } else {
            // Gone from the frame: its drawn area is repainted.
            retireNode(player, old);
        }
        old = following;
    }
    node->invalidateChildIndex();
    node->markDirty(DisplayNode::kChildChanged);
}

namespace {

void declareStageSizeOf(DisplayList* list, int32_t width, int32_t height) { list->declareStageSize(width, height); }

SRECT viewWindowOf(DisplayList* list) { return list->viewWindowRect; }

const FloorHookProvider provideMovieStageSize(declareMovieStageSize, &declareStageSizeOf);
const FloorHookProvider provideViewWindow(displayViewWindow, &viewWindowOf);

}  // namespace

}  // namespace tuvo
