// The framebuffer targets render-to-texture draws into, kept across draws
// and frames: each target's storage (its framebuffer and depth-and-stencil
// buffer) is made for one size, anti-alias level, depth-and-stencil wish,
// format and optimize-for-rendering flag, so that switching between render
// textures of a few configurations makes no storage anew. At most 16 are
// kept; a 17th configuration takes the last one over. A present marks them
// for a sweep: the next bind deletes those not used since the sweep before.
//
// The cache also remembers what was attached last (the slots' textures
// and their settings), so that a draw into the same render textures as
// the one before binds nothing again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tuvo {

struct RenderTarget;

// What a target's storage is made for.
struct RenderTargetKey {
    int32_t width = 0, height = 0, antiAlias = 0;
    bool depthAndStencil = false;
    int32_t format = 0;
    bool optimized = false;
    bool operator==(const RenderTargetKey&) const = default;
};

// One target; the device that draws makes its storage.
class RenderTargetStorage {
public:
    virtual ~RenderTargetStorage() = default;
    // Makes the storage for `key` anew (what was there goes); false when
    // it cannot be completed.
    virtual bool configure(const RenderTargetKey& key) = 0;
    // Whether the storage is what `key` needs.
    bool matches(const RenderTargetKey& key) const { return configured_ && key_ == key; }
    // Storage made (or failed) for `key`.
    void setConfigured(const RenderTargetKey& key, bool configured) {
        key_ = key;
        configured_ = configured;
    }

private:
    RenderTargetKey key_;
    bool configured_ = false;
};

// A slot's texture as it was last attached (texture 0: none).
struct BoundRenderTexture {
    uint32_t texture = 0;
    uint32_t serial = 0;
    int32_t surface = 0;
    int32_t antiAlias = 0;
    bool depthAndStencil = false;
};

class RenderTargetCache {
public:
    static constexpr int32_t kCapacity = 16;
    using Factory = std::function<std::unique_ptr<RenderTargetStorage>()>;

    // What a bind does, from the slots of the draw state (the first
    // `slots` of them count) against what is attached:
    // - BackBuffer: no render texture, none attached;
    // - DetachThenBackBuffer: no render texture, but some are attached;
    // - Fresh: render textures, none attached;
    // - Reuse: the same textures with the same settings as attached;
    // - Rebind: other textures or settings.
    enum class Mode { BackBuffer, DetachThenBackBuffer, Fresh, Reuse, Rebind };
    // `serialOf` answers a texture id's content serial (0: no texture).
    Mode modeFor(const RenderTarget* state, int32_t slots, const std::function<uint32_t(uint32_t)>& serialOf) const;

    // What is attached; forgetting it (the textures were detached).
    const BoundRenderTexture& bound(int32_t slot) const { return bound_[slot]; }
    void setBound(int32_t slot, const BoundRenderTexture& b) { bound_[slot] = b; }
    void forgetBound();

    // The target for `key`: a kept one whose storage matches, else a new
    // one (the last one reconfigured when 16 are kept), after the sweep a
    // present asked for. It becomes current and used; null when its
    // storage cannot be made.
    RenderTargetStorage* acquire(const RenderTargetKey& key, const Factory& make);
    RenderTargetStorage* current() const { return current_ >= 0 ? entries_[size_t(current_)].target.get() : nullptr; }
    void leaveCurrent() { current_ = -1; }
    // A present: the next acquire deletes the targets unused since the
    // sweep before.
    void markSweep() { sweep_ = true; }
    int32_t size() const { return int32_t(entries_.size()); }
    // Deletes every target (their storage released by their destructors).
    void clear();
    // Forgets every target without releasing what they hold (the GL
    // context that held it is gone).
    void abandon(const std::function<void(RenderTargetStorage*)>& forget);

private:
    struct Entry {
        std::unique_ptr<RenderTargetStorage> target;
        bool used = false;
    };
    void sweep();

    std::vector<Entry> entries_;
    int32_t current_ = -1;
    bool sweep_ = false;
    BoundRenderTexture bound_[4];
};

}  // namespace tuvo
