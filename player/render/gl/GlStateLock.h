// The lock every display surface owns over the GL state of its one context,
// with the current claim on that state. Code that touches GL state holds the
// lock and stores its claim; code that later finds another claim than its own
// must assume the state (program, buffers, textures, blend, depth, stencil,
// scissor, viewport) was changed behind its back.
//
// The lock is recursive. While held on a thread inside the heap it is
// registered with the thread's entry frame, so an out-of-memory abort that
// unwinds past the holder unlocks it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

// Claim kinds (the numbers are what the Stage3D device passes).
enum GlClaimKind : int32_t {
    kClaimRebuild = 0,        // tearing down or rebuilding framebuffers and context objects
    kClaimRendererFrame = 1,  // a frame of the GPU renderer
    kClaimPresent = 4,        // presenting a frame (2D: owner the display; Stage3D: none)
    kClaimStage3DPrimary = 5,
    kClaimStage3DSecondary = 6,
    kClaimNobody = 9,             // the initial claim
    kClaimStage3DCreate = 10,
    kClaimDescribeGpu = 14,
    kClaimScratchTexture = 16,
    kClaimNone = 21,      // scope argument only: make no claim
    kClaimNotKept = 22,   // scope argument only: no claim is to be kept
};

class GlStateLock {
public:
    GlStateLock() = default;
    ~GlStateLock();
    GlStateLock(const GlStateLock&) = delete;
    GlStateLock& operator=(const GlStateLock&) = delete;

    void lock();
    void unlock();

    // Whether the calling thread holds the lock.
    bool heldByThisThread() const {
        return holderThread_.load(std::memory_order_acquire) == std::this_thread::get_id();
    }

    // Records the claim of the thread that holds the lock; false (the claim
    // unchanged) when the calling thread does not hold it, as the claim
    // describes the holder's use of the state.
    bool claim(int32_t kind, const void* owner) {
        if (!heldByThisThread())
            return false;
        claimKind_ = kind;
        claimOwner_ = owner;
        return true;
    }
    bool isClaimedBy(int32_t kind, const void* owner) const { return claimKind_ == kind && claimOwner_ == owner; }
    int32_t claimKind() const { return claimKind_; }
    const void* claimOwner() const { return claimOwner_; }
    // Nesting of the holding thread (0 when free); read by that thread.
    int depth() const { return depth_; }

private:
    int32_t claimKind_ = kClaimNobody;
    const void* claimOwner_ = nullptr;

    // Unlocks the lock fully when an abort unwinds past its holder.
    class AbortRelease final : public AbortUnwindObject {
    public:
        explicit AbortRelease(GlStateLock* lock) : lock_(lock) {}
        // Unregistering from the frame cannot fail.
        ~AbortRelease() noexcept override = default;
        void unwind() override;

    private:
        GlStateLock* lock_;
    };

    std::recursive_mutex mutex_;
    int depth_ = 0;  // nesting on the holding thread
    AbortRelease abortRelease_{this};
    bool registered_ = false;
    std::atomic<std::thread::id> holderThread_{};
    // After an abort released the lock, the holders' scopes still unlock on
    // their way out: that many unlocks of the aborted thread are ignored.
    std::atomic<int> abandonedUnlocks_{0};
    std::atomic<std::thread::id> abandonedBy_{};
};

// Holds a lock for a scope.
class GlStateLocker {
public:
    explicit GlStateLocker(GlStateLock& lock) : lock_(lock) { lock_.lock(); }
    ~GlStateLocker() { lock_.unlock(); }
    GlStateLocker(const GlStateLocker&) = delete;
    GlStateLocker& operator=(const GlStateLocker&) = delete;

private:
    GlStateLock& lock_;
};

}  // namespace tuvo
