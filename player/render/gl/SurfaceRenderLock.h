// The render lock of a display surface: the recursive lock over the surface's
// graphics context, with the record of what its holder is doing with it. The
// holder writes its activity, and the surface that holds the context for it
// (null when the holder is not a surface), each time it takes the lock to use
// the context; a later user reads the record to learn who used the context
// last (a present that follows a present keeps the GL state it left).
#pragma once

#include <cstdint>

#include "player/render/gl/GlStateLock.h"

namespace tuvo {

class DisplaySurface;

// Activities (they share their numbers with the GL claims).
enum SurfaceActivity : int32_t {
    kActivityPaint = kClaimRendererFrame,        // the display list renders its dirty area
    kActivityPresent = kClaimPresent,            // the surface presents
    kActivityNone = kClaimNobody,                // nothing yet (after construction)
    kActivityDisplayInfo = kClaimDescribeGpu,    // the display-context description is read
    kActivityVideoLayers = 20,                   // the host updates the video layers before a present
};

class SurfaceRenderLock : public GlStateLock {
public:
    explicit SurfaceRenderLock(const DisplaySurface* owner) : owner_(owner) {}

    // The surface that made the lock.
    const DisplaySurface* owner() const { return owner_; }
    // The last activity recorded and its holder.
    int32_t activity() const { return claimKind(); }
    const void* holder() const { return claimOwner(); }
    // Records an activity of the calling thread, which must hold the lock
    // (false and nothing recorded otherwise).
    bool record(int32_t activity, const DisplaySurface* holder) { return claim(activity, holder); }

private:
    const DisplaySurface* owner_;
};

// Holds a surface's render lock for a scope and records the activity,
// keeping the record that was there before (what the previous holder did).
class SurfaceRenderScope {
public:
    SurfaceRenderScope(SurfaceRenderLock& lock, int32_t activity, const DisplaySurface* holder)
        : lock_(lock) {
        lock_.lock();
        previousActivity_ = lock_.activity();
        previousHolder_ = lock_.holder();
        lock_.record(activity, holder);
    }
    ~SurfaceRenderScope() { lock_.unlock(); }
    SurfaceRenderScope(const SurfaceRenderScope&) = delete;
    SurfaceRenderScope& operator=(const SurfaceRenderScope&) = delete;

    int32_t previousActivity() const { return previousActivity_; }
    const void* previousHolder() const { return previousHolder_; }

private:
    SurfaceRenderLock& lock_;
    int32_t previousActivity_;
    const void* previousHolder_;
};

}  // namespace tuvo
