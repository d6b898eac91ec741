#include "vm/core/StackPositionTracker.h"

#include "vm/core/FrameLink.h"
#include "vm/core/VMCore.h"

namespace tuvo {

StackPositionTracker::~StackPositionTracker() {
    while (first_) {
        Node* n = first_;
        first_ = n->next;
        systemFree(n);
    }
}

StackPositionTracker::Node* StackPositionTracker::update() {
    FrameLink* top = core_->frameTop();
    auto push = [&] {
        auto* n = static_cast<Node*>(systemMalloc(sizeof(Node), SystemZero));
        n->frame = top;
        n->file = nullptr;
        n->line = 0;
        n->next = first_;
        first_ = n;
    };
    if (!first_) {
        push();
        return first_;
    }
    if (first_->frame == top)
        return first_;
    // The newest node of the current frame, or of the frame it was entered
    // from: the nodes in front of it belong to frames that returned. A frame
    // entered from the newest node's frame costs one step, whatever the
    // depth (a search of the whole list per new frame would make deep
    // recursion quadratic).
    FrameLink* caller = top ? top->previous() : nullptr;
    Node* found = nullptr;
    for (Node* n = first_; n; n = n->next)
        if (n->frame == top || (caller && n->frame == caller)) {
            found = n;
            break;
        }
    if (found) {
        while (first_ != found) {
            Node* n = first_;
            first_ = n->next;
            systemFree(n);
        }
        if (found->frame == top)
            return first_;
    }
    push();
    return first_;
}

void StackPositionTracker::setFile(String* file) {
    update()->file = file;
}

void StackPositionTracker::setLine(int32_t line) {
    update()->line = line;
}

uint32_t StackPositionTracker::nodeCount() const {
    uint32_t n = 0;
    for (Node* node = first_; node; node = node->next)
        n++;
    return n;
}

}  // namespace tuvo
