/*
 * Decides how a draw binds its render textures and hands out framebuffer storage that fits them.
 * modeFor weighs the draw state against bound_, a record the caller keeps through setBound and
 * forgetBound. acquire works apart from it: it finds, makes or reconfigures storage for a key and
 * keeps its index in current_. A pending sweep reorders entries_, so it runs before that search
 * and resets the index.
 */
#include "player/stage3d/gl/RenderTargetCache.h"

#include "player/stage3d/gl/Context3DDevice.h"

namespace tuvo {

RenderTargetCache::Mode RenderTargetCache::modeFor(const RenderTarget* state, int32_t slots,
                                                   const std::function<uint32_t(uint32_t)>& serialOf) const {
    bool anyBound = false;
    for (int32_t i = 0; i < slots; ++i)
        anyBound = anyBound || bound_[i].texture != 0;
    if (!state[0].texture)
        return anyBound ? Mode::DetachThenBackBuffer : Mode::BackBuffer;
    if (!anyBound)
        return Mode::Fresh;
    for (int32_t i = 0; i < slots; ++i) {
        const BoundRenderTexture& b = bound_[i];
        const RenderTarget& s = state[i];
        if (b.texture != s.texture)
            return Mode::Rebind;
        if (!b.texture)
            continue;
        // The same texture id can hold other content after its storage is made anew; the serial
        // tells the two apart.
        if (b.serial != serialOf(s.texture) || b.depthAndStencil != s.depthAndStencil ||
            b.antiAlias != s.antiAlias || b.surface != s.surface)
            return Mode::Rebind;
    }
    return Mode::Reuse;
}

void RenderTargetCache::forgetBound() {
    for (BoundRenderTexture& b : bound_)
        b = BoundRenderTexture{};
    current_ = -1;
}

void RenderTargetCache::sweep() {
    sweep_ = false;
    // Walking down from the end means the entry moved into a gap has already been checked and
    // kept.
    for (size_t i = entries_.size(); i-- > 0;) {
        if (!entries_[i].used) {
            entries_[i] = std::move(entries_.back());
            entries_.pop_back();
        }
    }
    for (Entry& e : entries_)
        e.used = false;
    current_ = -1;
}

RenderTargetStorage* RenderTargetCache::acquire(const RenderTargetKey& key, const Factory& make) {
    if (sweep_)
        sweep();
    int32_t found = -1;
    for (size_t i = 0; i < entries_.size() && found < 0; ++i)
        if (entries_[i].target->matches(key))
            found = int32_t(i);
    if (found < 0) {
        if (int32_t(entries_.size()) < kCapacity) {
            std::unique_ptr<RenderTargetStorage> made = make();
            if (!made)
                return nullptr;
            entries_.push_back(Entry{std::move(made), false});
        }
        // Either the entry just added or, with 16 kept, index 15, whose old storage is replaced.
        found = int32_t(entries_.size()) - 1;
        RenderTargetStorage* t = entries_[size_t(found)].target.get();
        bool ok = t->configure(key);
        // A failure is recorded too, so matches() refuses this entry until a later configure
        // succeeds.
        t->setConfigured(key, ok);
        if (!ok) {
            current_ = -1;
            return nullptr;
        }
    }
    current_ = found;
    entries_[size_t(found)].used = true;
    return entries_[size_t(found)].target.get();
}

void RenderTargetCache::clear() {
    entries_.clear();
    forgetBound();
    sweep_ = false;
}

void RenderTargetCache::abandon(const std::function<void(RenderTargetStorage*)>& forget) {
    // The callback needs the targets alive, so it runs before clear() destroys them.
    for (Entry& e : entries_)
        forget(e.target.get());
    clear();
}

}  // namespace tuvo
