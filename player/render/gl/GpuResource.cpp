#include "player/render/gl/GpuResource.h"

namespace tuvo {

GpuResource::GpuResource(GpuResourceHost* host) {
    if (host)
        host->link(this);
}

GpuResource::~GpuResource() {
    if (host_)
        host_->unlink(this);
}

GpuResourceHost::~GpuResourceHost() {
    GpuResource* r = head_.load(std::memory_order_acquire);
    while (r) {
        GpuResource* next = r->next_;
        r->next_ = r->previous_ = nullptr;
        r->host_ = nullptr;
        r = next;
    }
    head_.store(nullptr, std::memory_order_release);
}

void GpuResourceHost::link(GpuResource* resource) {
    GpuResource* head = head_.load(std::memory_order_acquire);
    resource->host_ = this;
    resource->previous_ = nullptr;
    resource->next_ = head;
    if (head)
        head->previous_ = resource;
    head_.store(resource, std::memory_order_release);
}

void GpuResourceHost::unlink(GpuResource* resource) {
    if (resource->previous_)
        resource->previous_->next_ = resource->next_;
    else
        head_.store(resource->next_, std::memory_order_release);
    if (resource->next_)
        resource->next_->previous_ = resource->previous_;
    resource->next_ = resource->previous_ = nullptr;
    resource->host_ = nullptr;
}

void GpuResourceHost::notifyRelease() {
    for (GpuResource* r = head_.load(std::memory_order_acquire); r; r = r->next_)
        r->release();
}

bool GpuResourceHost::notifyRestore() {
    for (GpuResource* r = head_.load(std::memory_order_acquire); r; r = r->next_)
        if (!r->restore())
            return false;
    return true;
}

uint64_t GpuResourceHost::totalSize() const {
    uint64_t total = 0;
    for (GpuResource* r = head_.load(std::memory_order_acquire); r; r = r->next_)
        total += r->size();
    return total;
}

}  // namespace tuvo
