// Dragging a display object with the pointer (Sprite.startDrag): the
// object's registration point keeps its offset from the pointer, or sits
// on it with lock-centre, inside an optional constraint rectangle of the
// parent's space; the drop target is what lies under the pointer beneath
// the dragged object.
#include <algorithm>
#include <cmath>

#include "player/api/display/DisplayObject.h"
#include "player/core/StageHost.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/HitTest.h"
#include "player/display/NodeBounds.h"
#include "player/render/geom/SMATRIX.h"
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

}  // namespace

void StageHost::startDrag(DisplayObject* object, DragAnchor anchor, const SRECT& bounds) {
    DisplayNode* node = object ? object->node() : nullptr;
    if (!node)
        return;
    dragged_ = gcOf(object)->getWeakRef(object);
    lastDragged_ = dragged_;
    dropTarget_ = nullptr;
    dragAnchor_ = anchor;
    dragBounds_ = bounds;
    if (!bounds.isEmpty()) {
        dragBounds_.xmin = std::min(bounds.xmin, bounds.xmax);
        dragBounds_.xmax = std::max(bounds.xmin, bounds.xmax);
        dragBounds_.ymin = std::min(bounds.ymin, bounds.ymax);
        dragBounds_.ymax = std::max(bounds.ymin, bounds.ymax);
    }
    dragX_ = lastX_;
    dragY_ = lastY_;
    node->flags |= DisplayNode::kScriptControlled;
    dragTo(lastX_, lastY_);
}

void StageHost::stopDrag() {
    if (!dragged_)
        return;
    updateDropTarget();
    dragged_ = nullptr;
}

DisplayObject* StageHost::draggedObject() const {
    return dragged_ ? static_cast<DisplayObject*>(dragged_->get()) : nullptr;
}

DisplayObject* StageHost::lastDragged() const {
    return lastDragged_ ? static_cast<DisplayObject*>(lastDragged_->get()) : nullptr;
}

DisplayObject* StageHost::dropTarget() const {
    return dropTarget_ ? static_cast<DisplayObject*>(dropTarget_->get()) : nullptr;
}

void StageHost::dragTo(double x, double y) {
    DisplayObject* object = draggedObject();
    DisplayNode* node = object ? object->node() : nullptr;
    // A dragged object that left the stage ends the drag.
    if (!node || node->destroyed || !list_ || node->findDisplayList() != list_) {
        dragged_ = nullptr;
        return;
    }
    SMATRIX toDevice = parentToDevice(node, list_), toParent;
    if (!toDevice.invert(toParent, PlayerRules::Swf8))
        return;
    int32_t aa = list_->aaFactor;
    FloatPoint p = toParent.transformPointF(FloatPoint{float(x * aa), float(y * aa)});
    double tx, ty;
    if (dragAnchor_ == DragAnchor::Centre) {
        tx = p.x;
        ty = p.y;
    } else {
        FloatPoint last = toParent.transformPointF(FloatPoint{float(dragX_ * aa), float(dragY_ * aa)});
        tx = node->matrix.tx + (double(p.x) - last.x);
        ty = node->matrix.ty + (double(p.y) - last.y);
    }
    double clampedX = tx, clampedY = ty;
    if (!dragBounds_.isEmpty()) {
        clampedX = std::clamp(tx, double(dragBounds_.xmin), double(dragBounds_.xmax));
        clampedY = std::clamp(ty, double(dragBounds_.ymin), double(dragBounds_.ymax));
    }
    // The pointer position kept for the next move: where the object's
    // clamped place puts the pointer, so that coming back inside the
    // rectangle moves the object from its edge, without a jump.
    double keptX = x, keptY = y;
    if (clampedX != tx || clampedY != ty) {
        FloatPoint back = toDevice.transformPointF(FloatPoint{float(p.x - (tx - clampedX)), float(p.y - (ty - clampedY))});
        keptX = double(back.x) / aa;
        keptY = double(back.y) / aa;
    }
    int32_t newX = clampTwips(clampedX), newY = clampTwips(clampedY);
    if (newX != node->matrix.tx || newY != node->matrix.ty) {
        node->matrix.tx = newX;
        node->matrix.ty = newY;
        node->flags |= DisplayNode::kScriptControlled;
        node->markDirty(DisplayNode::kDirty);
    }
    dragX_ = keptX;
    dragY_ = keptY;
    updateDropTarget();
}

void StageHost::updateDropTarget() {
    DisplayObject* object = draggedObject();
    DisplayNode* node = object ? object->node() : nullptr;
    if (!node || !list_)
        return;
    // What lies under the pointer with the dragged object out of the way.
    uint32_t visible = node->flags & DisplayNode::kVisible;
    node->flags &= ~DisplayNode::kVisible;
    DisplayNode* under = findNodeUnderPoint(list_, toDevicePixels(lastX_, lastY_));
    node->flags |= visible;
    DisplayObject* target = nullptr;
    for (DisplayNode* n = under; n && !target; n = n->parent)
        if (n != list_->root)
            target = DisplayObject::ofNode(n);
    dropTarget_ = target ? gcOf(target)->getWeakRef(target) : nullptr;
}

}  // namespace tuvo
