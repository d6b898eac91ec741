// The scope every Stage3D operation on the display's GL context opens: it
// refuses GPU work while the application may not do any (in the
// background), holds the display's state lock, records the operation's
// claim on the GL state and lets the host make the context current and bind
// the back buffer, resetting the state when another user may have changed
// it. GL may be used only while the scope is usable.
#pragma once

#include <cstdint>

namespace tuvo {

class GlStateLock;
class GpuPlayerLink;

// What a scope needs of the object a Stage3D device draws through.
class Stage3DGlHost {
public:
    virtual ~Stage3DGlHost() = default;

    // Access to the GPU for one operation (granted unless overridden) and
    // its end.
    virtual bool beginAccess() { return true; }
    virtual void endAccess() {}
    virtual GlStateLock& stateLock() const = 0;
    // Makes the context current and the back buffer bound, resetting the
    // cached GL state when asked; true on success.
    virtual bool prepare(bool resetState) = 0;
    // Run when a scope that did not fail closes.
    virtual void finish() {}
    // The player whose rules apply (null: none).
    virtual GpuPlayerLink* gpuPlayer() const = 0;
};

class Stage3DGlScope {
public:
    // Claims (claimKind, claimOwner) unless claimKind is kClaimNone; a
    // current claim equal to (keptKind, keptOwner) stays instead, unless
    // keptKind is kClaimNotKept. The state is reset unless the previous
    // claim was this very claim; forceReset resets it then too.
    Stage3DGlScope(Stage3DGlHost* host, int32_t claimKind, const void* claimOwner, int32_t keptKind,
                   const void* keptOwner, bool forceReset);
    ~Stage3DGlScope();
    Stage3DGlScope(const Stage3DGlScope&) = delete;
    Stage3DGlScope& operator=(const Stage3DGlScope&) = delete;

    bool failed() const { return failed_; }
    bool acquired() const { return acquired_; }
    bool usable() const { return !failed_ && acquired_; }

private:
    Stage3DGlHost* host_ = nullptr;
    GlStateLock* lock_ = nullptr;
    bool failed_ = true;
    bool acquired_ = false;
};

}  // namespace tuvo
