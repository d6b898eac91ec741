// Objects that own GL names (textures, programs, buffers, framebuffers) and
// must follow the loss and re-creation of the GL context. Each registers with
// a GpuResourceHost (a display, or the GPU renderer) when it is built and
// leaves it when destroyed; the host tells every one to release its names
// while the context is still current, and to restore them on a new context.
#pragma once

#include <atomic>
#include <cstdint>

namespace tuvo {

class GpuResourceHost;

class GpuResource {
public:
    // Links this resource at the head of the host's list (a null host keeps
    // it unlinked).
    explicit GpuResource(GpuResourceHost* host);
    virtual ~GpuResource();
    GpuResource(const GpuResource&) = delete;
    GpuResource& operator=(const GpuResource&) = delete;

    // Delete or forget the GL names; the context is still current.
    virtual void release() = 0;
    // Re-create after a new context; false when that failed.
    virtual bool restore() = 0;
    // Bytes of GPU memory held.
    virtual uint64_t size() const { return 0; }

    GpuResourceHost* host() const { return host_; }

private:
    friend class GpuResourceHost;
    GpuResource* next_ = nullptr;
    GpuResource* previous_ = nullptr;
    GpuResourceHost* host_ = nullptr;
};

class GpuResourceHost {
public:
    GpuResourceHost() = default;
    // Detaches every remaining resource (its links cleared) without calling
    // it: a resource may outlive its host.
    virtual ~GpuResourceHost();
    GpuResourceHost(const GpuResourceHost&) = delete;
    GpuResourceHost& operator=(const GpuResourceHost&) = delete;

    void notifyRelease();
    // Restores each resource in list order and stops at the first failure.
    bool notifyRestore();
    uint64_t totalSize() const;

private:
    friend class GpuResource;
    void link(GpuResource* resource);
    void unlink(GpuResource* resource);

    // The list is read with acquire and written with release order, so a
    // thread that asks a display for a surface sees resources whole.
    std::atomic<GpuResource*> head_{nullptr};
};

}  // namespace tuvo
