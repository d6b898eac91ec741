/*
 * Collects path segments into a VectorMesh. Each segment is held back until the next one arrives
 * or its subpath ends, because only then are its cap flags settled. Style changes, moveTo and
 * finish flush the held segment. The region and stroke pointers come from the current mesh, so
 * begin has to precede the style calls.
 */
#include "player/render/gpu/MeshBuilder.h"

namespace tuvo {

void MeshBuilder::begin(uint32_t fillCount, uint32_t lineCount) {
    fill0_ = fill1_ = line_ = 0;
    fill0Region_ = fill1Region_ = nullptr;
    stroke_ = nullptr;
    pen_ = {0, 0};
    noPending_ = true;
    pendingFlags_ = kEdgeStartCap;
    // Drops a mesh that was begun but not finished; a finished one has already left mesh_ and is
    // the caller's.
    delete mesh_;
    mesh_ = new VectorMesh();
    mesh_->initStyles(fillCount, lineCount);
    if (clientArrays_)
        mesh_->setClientArrays(true);
}

VectorMesh* MeshBuilder::finish() {
    if (!mesh_)
        return nullptr;
    // The held segment must reach the mesh before the trapezoids are built.
    finishSubpath();
    mesh_->buildTrapezoids();
    mesh_->compact();
    VectorMesh* out = mesh_;
    mesh_ = nullptr;
    return out;
}

FillRegion* MeshBuilder::regionFor(uint32_t index, EvenOdd rule, FillRegion* current) {
    if (index == 0)
        return nullptr;
    if (current && current->fillIndex == index)
        return current;
    return mesh_->getFillRegion(index, rule == EvenOdd::Yes ? 1 : 0);
}

void MeshBuilder::setFill0(uint32_t index, EvenOdd rule) {
    if (singleFill_ && index != 0) {
        index = 1;
        if (fillOverride_)
            rule = overrideEvenOdd_;
    }
    // Flushed before the region changes, since emit() reads the regions and the held segment
    // belongs to the old fill. The pen then starts a new subpath, against which closing is tested.
    finishSubpath();
    subpathStart_ = pen_;
    fill0_ = index;
    fill0Region_ = regionFor(index, rule, fill0Region_);
}

void MeshBuilder::setFill1(uint32_t index, EvenOdd rule) {
    if (singleFill_ && index != 0) {
        index = 1;
        if (fillOverride_)
            rule = overrideEvenOdd_;
    }
    finishSubpath();
    subpathStart_ = pen_;
    fill1_ = index;
    fill1Region_ = regionFor(index, rule, fill1Region_);
}

void MeshBuilder::setLine(uint32_t index) {
    if (singleFill_ && index != 0)
        return;
    finishSubpath();
    subpathStart_ = pen_;
    line_ = index;
    stroke_ = index == 0 ? nullptr : mesh_->getStrokeSet(index);
}

void MeshBuilder::moveTo(int32_t x, int32_t y) {
    finishSubpath();
    pen_ = subpathStart_ = {x, y};
    pendingFlags_ = kEdgeStartCap;
    noPending_ = true;
}

void MeshBuilder::pushJoin(Point a, Point b, Point c) {
    if (stroke_)
        stroke_->joins.push_back({a.x, a.y, b.x, b.y, c.x, c.y});
}

void MeshBuilder::lineTo(int32_t x, int32_t y) {
    Point to{x, y};
    if (to == pen_)
        return;
    // Must run before pen_ moves, because emit() takes pen_ as the end of the held segment.
    // noPending_ stays false after it, which tells the code below that there is a segment to join.
    emitPending();
    if (noPending_)
        firstSegmentEnd_ = to;
    else
        pushJoin(pendingControl_, pen_, to);
    // A line stores its start where a curve stores its control point, so the next join finds its
    // incoming direction in one place. Lines (0,0) to (10,0) to (10,10) push the join (0,0),
    // (10,0), (10,10).
    pendingControl_ = pen_;
    pen_ = to;
    pendingIsLine_ = true;
    noPending_ = false;
}

void MeshBuilder::curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
    Point control{cx, cy}, to{x, y};
    // With the control point on an end, a join there would get two equal points and no direction.
    if (control == pen_ || control == to) {
        lineTo(x, y);
        return;
    }
    emitPending();
    if (noPending_)
        firstSegmentEnd_ = control;
    else
        pushJoin(pendingControl_, pen_, control);
    pendingStart_ = pen_;
    pendingControl_ = control;
    pen_ = to;
    pendingIsLine_ = false;
    noPending_ = false;
}

void MeshBuilder::emit() {
    MeshEdge e{};
    if (pendingIsLine_) {
        e.x0 = pendingControl_.x, e.y0 = pendingControl_.y;
        e.cx = e.x0, e.cy = e.y0;
        e.flags = static_cast<uint16_t>(pendingFlags_ | kEdgeStraight);
    } else {
        e.x0 = pendingStart_.x, e.y0 = pendingStart_.y;
        e.cx = pendingControl_.x, e.cy = pendingControl_.y;
        e.flags = pendingFlags_;
    }
    e.x1 = pen_.x, e.y1 = pen_.y;
    mesh_->addEdge(e, fill0Region_, VectorMesh::FirstRegion::Fill0, fill1Region_, stroke_,
                   large_ ? VectorMesh::LargeCoordinates::Yes : VectorMesh::LargeCoordinates::No);
}

void MeshBuilder::emitPending() {
    if (noPending_)
        return;
    emit();
    // Only the first segment of a subpath carries the start cap.
    pendingFlags_ = 0;
}

void MeshBuilder::finishSubpath() {
    if (noPending_ || !mesh_)
        return;
    if (stroke_) {
        if (pen_ == subpathStart_) {
            // Closed: no caps, a join where it started.
            pendingFlags_ = 0;
            mesh_->clearStartCapOfLastEdge(stroke_);
            pushJoin(pendingControl_, pen_, firstSegmentEnd_);
        } else {
            pendingFlags_ |= kEdgeEndCap;
        }
    }
    emit();
    pendingFlags_ = kEdgeStartCap;
    noPending_ = true;
}

}  // namespace tuvo
