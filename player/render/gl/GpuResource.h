// The GL side of the resource registry: objects that own GL names (textures,
// programs, buffers, framebuffers) are nodes of the resource list of the GL
// display or GPU renderer whose context made them, and follow the loss and
// re-creation of that context through it.
#pragma once

#include "player/render/gl/ResourceList.h"

namespace tuvo {

class GpuResourceHost;

class GpuResource : public ResourceListNode {
public:
    // Links this resource at the head of the host's list (a null host keeps
    // it unlinked).
    explicit GpuResource(GpuResourceHost* host);
};

class GpuResourceHost : public ResourceList {
public:
    // Every resource deletes or forgets its GL names (the context is still
    // current).
    void notifyRelease() { releaseAll(); }
    // Restores each resource in list order and stops at the first failure.
    bool notifyRestore() { return restoreAll(); }
};

inline GpuResource::GpuResource(GpuResourceHost* host) : ResourceListNode(host) {}

}  // namespace tuvo
