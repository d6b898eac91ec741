#include "player/display/Node3D.h"

#include <atomic>

#include "player/display/DisplayNode.h"
#include "player/display/DisplayNodeExtras.h"

namespace tuvo {

namespace {

// Set once any node of any player is drawn in 3D: until then linking a
// child costs no walk up its ancestors.
std::atomic<bool> anyIn3D{false};

// The walks stop this deep, as the paint walk does.
constexpr int kMaxDepth = 2048;

// Masks and clip layers are never cached, so never drawn in 3D.
bool canBe3D(const DisplayNode* node) {
    return node->clipDepth() == 0 && !(node->flags & DisplayNode::kIsMask);
}

bool hasChildIn3D(const DisplayNode* node) {
    for (const DisplayNode* c = node->firstChild; c; c = c->nextSibling)
        if (drawnIn3D(c))
            return true;
    return false;
}

// A 3D node with a 3D child: every child is drawn through its own
// projection, in paint order.
void enableChildrenOf(DisplayNode* node) {
    if (!drawnIn3D(node) || !hasChildIn3D(node))
        return;
    for (DisplayNode* c = node->firstChild; c; c = c->nextSibling)
        enable3D(c);
}

bool spreadDown(DisplayNode* node, DisplayNode* nearest3D, int depth) {
    if (depth >= kMaxDepth)
        return false;
    bool self = drawnIn3D(node);
    DisplayNode* passed = self ? node : nearest3D;
    bool below = false;
    for (DisplayNode* c = node->firstChild; c; c = c->nextSibling)
        below = spreadDown(c, passed, depth + 1) || below;
    if (nearest3D && !self && below && canBe3D(node)) {
        enable3D(node);
        self = true;
    }
    if (self)
        enableChildrenOf(node);
    return self || below;
}

}  // namespace

bool drawnIn3D(const DisplayNode* node) {
    const DisplayNodeExtras& e = node->extras();
    return e.transform3D || (e.extraFlags & DisplayNodeExtras::kEnabled3D);
}

DisplayNode* enable3D(DisplayNode* node) {
    if (drawnIn3D(node) || !canBe3D(node))
        return node;
    node->ensureOwnExtras().extraFlags |= DisplayNodeExtras::kEnabled3D;
    anyIn3D.store(true, std::memory_order_relaxed);
    // Its picture is painted anew and drawn through its projection.
    node->markDirty(DisplayNode::kDirty);
    return node;
}

DisplayNode* find3DAncestor(const DisplayNode* node) {
    int depth = 0;
    for (DisplayNode* n = node->parent; n && depth < kMaxDepth; n = n->parent, ++depth)
        if (drawnIn3D(n))
            return n;
    return nullptr;
}

bool spread3DDown(DisplayNode* node, DisplayNode* nearest3D) { return spreadDown(node, nearest3D, 0); }

void spread3DUp(DisplayNode* node, DisplayNode* stop) {
    if (!drawnIn3D(node))
        return;
    int depth = 0;
    for (DisplayNode* p = node->parent; p && depth < kMaxDepth; p = p->parent, ++depth) {
        if (p != stop)
            enable3D(p);
        enableChildrenOf(p);
        if (p == stop)
            break;
    }
}

void onChildAdded3D(DisplayNode* child, DisplayNode* parent) {
    if (!child || !parent || !anyIn3D.load(std::memory_order_relaxed))
        return;
    DisplayNode* nearest = drawnIn3D(parent) ? parent : find3DAncestor(parent);
    if (!nearest)
        return;
    if (spread3DDown(child, nearest))
        spread3DUp(child, nearest);
    // A 2D child beside 3D siblings is drawn through its own projection
    // like them.
    enableChildrenOf(parent);
}

bool anyNodeDrawnIn3D() { return anyIn3D.load(std::memory_order_relaxed); }

void onBecame3D(DisplayNode* node) {
    anyIn3D.store(true, std::memory_order_relaxed);
    DisplayNode* nearest = find3DAncestor(node);
    spread3DDown(node, nearest);
    // A 3D node in a 2D tree needs no chain: its siblings stay 2D.
    if (nearest)
        spread3DUp(node, nearest);
}

}  // namespace tuvo
