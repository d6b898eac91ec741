// Dragging a display object with the pointer (Sprite.startDrag) or with a
// finger of the touch-point mode (Sprite.startTouchDrag): the object's
// registration point keeps its offset from the pointer, or sits on it with
// lock-centre, inside an optional constraint rectangle of the parent's
// space; the drop target is what lies under the pointer beneath the dragged
// object, and for legacy clips the target path of the named clip there.
// The pointer and every finger have a drag of their own; a drag holds the
// node, so that legacy clips, which have no script object, drag the same
// way.
#include <algorithm>
#include <cmath>

#include "player/api/display/DisplayObject.h"
#include "player/api/display/Transform3D.h"
#include "player/base/geom/SMATRIX.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/HitTest.h"
#include "player/display/NodeBounds.h"
#include "player/display/Transform3DRecord.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/moviemodel/Timeline.h"
#include "player/stage/StageHost.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo {

namespace {

// The matrix from the parent's space of a node to the stage's device
// pixels (supersampled).
SMATRIX parentToDevice(const DisplayNode* node, const DisplayList* list) {
    if (node->parent)
        return nodeToDeviceMatrix(node->parent);
    return list->stageMatrix;
}

int32_t clampTwips(double v) {
    if (!(v == v))
        return 0;
    return int32_t(std::lround(std::clamp(v, -2147483648.0, 2147483647.0)));
}

DisplayObject* objectOf(GCWeakRef* ref) { return ref ? static_cast<DisplayObject*>(ref->get()) : nullptr; }

DisplayNode* nodeOf(GCWeakRef* ref) { return ref ? static_cast<DisplayNode*>(ref->get()) : nullptr; }

// The legacy clip a node belongs to: the first node up from it that a
// legacy timeline drives, below the stage's root.
DisplayNode* legacyClipOf(DisplayNode* node, const DisplayList* list) {
    for (DisplayNode* n = node; n && n != list->root; n = n->parent) {
        auto* t = static_cast<Timeline*>(n->timeline);
        if (t && t->node == n && !(n->flags & DisplayNode::kAs3Timeline))
            return n;
    }
    return nullptr;
}

}  // namespace

void StageHost::beginDrag(DragState& drag, DisplayNode* node, DragAnchor anchor, const SRECT& bounds, double x,
                          double y) {
    drag.dragged = gcOf(node)->getWeakRef(node);
    drag.dropTarget = nullptr;
    drag.dropPath.clear();
    drag.anchor = anchor;
    drag.bounds = bounds;
    if (!bounds.isEmpty()) {
        drag.bounds.xmin = std::min(bounds.xmin, bounds.xmax);
        drag.bounds.xmax = std::max(bounds.xmin, bounds.xmax);
        drag.bounds.ymin = std::min(bounds.ymin, bounds.ymax);
        drag.bounds.ymax = std::max(bounds.ymin, bounds.ymax);
    }
    drag.x = x;
    drag.y = y;
    node->flags |= DisplayNode::kScriptControlled;
    dragTo(drag, x, y);
}

void StageHost::startDrag(DisplayObject* object, DragAnchor anchor, const SRECT& bounds) {
    if (object)
        startNodeDrag(object->node(), anchor, bounds);
}

void StageHost::startNodeDrag(DisplayNode* node, DragAnchor anchor, const SRECT& bounds) {
    if (!node || node->destroyed)
        return;
    beginDrag(drag_, node, anchor, bounds, lastX_, lastY_);
    lastDragged_ = drag_.dragged;
}

void StageHost::stopDrag() {
    if (!drag_.dragged)
        return;
    updateDropTarget(drag_, lastX_, lastY_);
    drag_.dragged = nullptr;
}

DisplayObject* StageHost::draggedObject() const { return DisplayObject::ofNode(nodeOf(drag_.dragged)); }

DisplayNode* StageHost::draggedNode() const { return nodeOf(drag_.dragged); }

DisplayObject* StageHost::lastDragged() const { return DisplayObject::ofNode(nodeOf(lastDragged_)); }

DisplayObject* StageHost::dropTarget() const { return objectOf(drag_.dropTarget); }

StageHost::TouchDrag* StageHost::touchDragOf(int32_t touchId) {
    for (TouchDrag& t : touchDrags_)
        if (t.id == touchId)
            return &t;
    return nullptr;
}

void StageHost::startTouchDrag(int32_t touchId, DisplayObject* object, DragAnchor anchor, const SRECT& bounds) {
    double x = 0, y = 0;
    if (!object || !object->node() || !touches_.position(touchId, &x, &y))
        return;
    TouchDrag* slot = touchDragOf(touchId);
    // A free slot; the one that dragged this object last when there is one.
    for (TouchDrag& t : touchDrags_)
        if (!slot && t.id < 0 && nodeOf(t.object) == object->node())
            slot = &t;
    for (TouchDrag& t : touchDrags_)
        if (!slot && t.id < 0)
            slot = &t;
    if (!slot)
        return;
    slot->id = touchId;
    beginDrag(slot->state, object->node(), anchor, bounds, x, y);
    slot->object = slot->state.dragged;
}

void StageHost::stopTouchDrag(int32_t touchId) {
    TouchDrag* t = touchDragOf(touchId);
    if (!t)
        return;
    double x = t->state.x, y = t->state.y;
    touches_.position(touchId, &x, &y);
    if (t->state.dragged)
        updateDropTarget(t->state, x, y);
    t->state.dragged = nullptr;
    t->id = -1;
}

bool StageHost::touchDragTo(int32_t touchId, double x, double y) {
    TouchDrag* t = touchDragOf(touchId);
    if (!t || !t->state.dragged)
        return false;
    dragTo(t->state, x, y);
    return t->state.dragged != nullptr;
}

DisplayObject* StageHost::dropTargetOf(const DisplayObject* object) const {
    if (!object || !object->node())
        return nullptr;
    if (nodeOf(lastDragged_) == object->node())
        return dropTarget();
    for (const TouchDrag& t : touchDrags_)
        if (nodeOf(t.object) == object->node())
            return objectOf(t.state.dropTarget);
    return nullptr;
}

std::string StageHost::dropTargetPathOf(const DisplayNode* node) const {
    if (!node)
        return std::string();
    if (nodeOf(lastDragged_) == node)
        return drag_.dropPath;
    for (const TouchDrag& t : touchDrags_)
        if (nodeOf(t.object) == node)
            return t.state.dropPath;
    return std::string();
}

void StageHost::dragTo(DragState& drag, double x, double y) {
    DisplayNode* node = nodeOf(drag.dragged);
    // A dragged object that left the stage ends the drag.
    if (!node || node->destroyed || !list_ || node->getDisplayList() != list_) {
        drag.dragged = nullptr;
        return;
    }
    SMATRIX toDevice = parentToDevice(node, list_), toParent;
    if (!toDevice.invert(toParent, PlayerRules::Swf8))
        return;
    int32_t aa = list_->aaFactor;
    FloatPoint p = toParent.transformPointF(FloatPoint{float(x * aa), float(y * aa)});
    double tx, ty;
    if (drag.anchor == DragAnchor::Centre) {
        tx = p.x;
        ty = p.y;
    } else {
        FloatPoint last = toParent.transformPointF(FloatPoint{float(drag.x * aa), float(drag.y * aa)});
        tx = node->matrix.tx + (double(p.x) - last.x);
        ty = node->matrix.ty + (double(p.y) - last.y);
    }
    double clampedX = tx, clampedY = ty;
    if (!drag.bounds.isEmpty()) {
        clampedX = std::clamp(tx, double(drag.bounds.xmin), double(drag.bounds.xmax));
        clampedY = std::clamp(ty, double(drag.bounds.ymin), double(drag.bounds.ymax));
    }
    // The pointer position kept for the next move: where the object's
    // clamped place puts the pointer, so that coming back inside the
    // rectangle moves the object from its edge, without a jump.
    double keptX = x, keptY = y;
    if (clampedX != tx || clampedY != ty) {
        FloatPoint back =
            toDevice.transformPointF(FloatPoint{float(p.x - (tx - clampedX)), float(p.y - (ty - clampedY))});
        keptX = double(back.x) / aa;
        keptY = double(back.y) / aa;
    }
    int32_t newX = clampTwips(clampedX), newY = clampTwips(clampedY);
    if (Transform3DRecord* record = transform3DOf(node)) {
        // A node with a 3D transform is placed by its record, which its 2D
        // matrix only follows: the drag moves the record's translation in
        // the parent's plane and keeps its depth.
        if (float(newX) != record->matrix.m[12] || float(newY) != record->matrix.m[13]) {
            record->matrix.m[12] = float(newX);
            record->matrix.m[13] = float(newY);
            transform3DChanged(node);
        }
    } else if (newX != node->matrix.tx || newY != node->matrix.ty) {
        node->matrix.tx = newX;
        node->matrix.ty = newY;
        node->flags |= DisplayNode::kScriptControlled;
        node->markDirty(DisplayNode::kDirty);
    }
    drag.x = keptX;
    drag.y = keptY;
    updateDropTarget(drag, x, y);
}

void StageHost::updateDropTarget(DragState& drag, double x, double y) {
    DisplayNode* node = nodeOf(drag.dragged);
    if (!node || !list_)
        return;
    // What lies under the pointer (or finger) with the dragged object out
    // of the way.
    uint32_t visible = node->flags & DisplayNode::kVisible;
    node->flags &= ~DisplayNode::kVisible;
    DisplayNode* under = findNodeUnderPoint(list_, toDevicePixels(x, y));
    node->flags |= visible;
    DisplayObject* target = nullptr;
    for (DisplayNode* n = under; n && !target; n = n->parent)
        if (n != list_->root)
            target = DisplayObject::ofNode(n);
    drag.dropTarget = target ? gcOf(target)->getWeakRef(target) : nullptr;
    // Legacy content sees the clip there when it has an instance name.
    DisplayNode* clip = legacyClipOf(under, list_);
    drag.dropPath = clip && (clip->flags & DisplayNode::kNamed) ? targetPathOf(player_, clip, '/') : std::string();
}

}  // namespace tuvo
