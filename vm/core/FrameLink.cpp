#include "vm/core/FrameLink.h"

#include "vm/core/VMCore.h"

namespace tuvo {

FrameLink::FrameLink(VMCore* core, FrameEnvironment* env)
    : core_(core), previous_(core->frameTop()), word_(reinterpret_cast<uintptr_t>(env)) {
    core->setFrameTop(this);
}

FrameLink::FrameLink(VMCore* core, CodeContext* context)
    : core_(core), previous_(core->frameTop()), word_(reinterpret_cast<uintptr_t>(context) | kCodeContextBit) {
    core->setFrameTop(this);
}

FrameLink::~FrameLink() {
    // A catch may already have cut the chain below this link.
    if (core_->frameTop() == this)
        core_->setFrameTop(previous_);
}

}  // namespace tuvo
