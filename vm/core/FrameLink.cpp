#include "vm/core/FrameLink.h"

#include "vm/core/VMCore.h"

namespace tuvo {

ScopedFrameLink::ScopedFrameLink(VMCore* core, FrameEnvironment* env)
    : FrameLink(core->frameTop(), reinterpret_cast<uintptr_t>(env)), core_(core) {
    core->setFrameTop(this);
}

ScopedFrameLink::ScopedFrameLink(VMCore* core, CodeContext* context)
    : FrameLink(core->frameTop(), reinterpret_cast<uintptr_t>(context) | kCodeContextBit), core_(core) {
    core->setFrameTop(this);
}

ScopedFrameLink::~ScopedFrameLink() {
    // A catch may already have cut the chain below this link.
    if (core_->frameTop() == this)
        core_->setFrameTop(previous());
}

}  // namespace tuvo
