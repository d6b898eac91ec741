/*
 * Keeps GPU geometry in a doubly linked list ordered by use, and owns it until the cost limit
 * pushes it out. Entries sum the bytes of their meshes or morph shapes in cost, and insert adds
 * that sum to the cache's total. Drawing an entry touches it, which moves it to the newest end. An
 * entry leaves by eviction, which runs its callback and deletes it, or by direct deletion, where
 * the destructor detaches it. Both ways subtract the cost the entry has at that moment, so parts
 * must be added before insert and cost must not change while the entry is cached.
 */
#include "player/render/gpu/RenderCache.h"

#include <algorithm>

#include "player/render/gpu/BitmapTextures.h"
#include "player/render/gpu/MorphShape.h"
#include "player/render/gpu/VectorMesh.h"

namespace tuvo {

RenderCacheEntry::~RenderCacheEntry() {
    // evict clears owner_ before it deletes, so an evicted entry is not unlinked or subtracted a
    // second time.
    if (owner_) {
        owner_->unlink(this);
        owner_->totalCost_ -= cost;
        owner_ = nullptr;
    }
}

void RenderCacheEntry::touch() {
    if (owner_)
        owner_->touch(this);
}

void RenderCache::unlink(RenderCacheEntry* e) {
    if (e->older_)
        e->older_->newer_ = e->newer_;
    else
        oldest_ = e->newer_;
    if (e->newer_)
        e->newer_->older_ = e->older_;
    else
        newest_ = e->older_;
    e->older_ = e->newer_ = nullptr;
}

void RenderCache::insert(RenderCacheEntry* entry) {
    entry->owner_ = this;
    entry->older_ = newest_;
    entry->newer_ = nullptr;
    if (newest_)
        newest_->newer_ = entry;
    else
        oldest_ = entry;
    newest_ = entry;
    totalCost_ += entry->cost;
    // An entry larger than the whole limit therefore stays, alone. With a limit of 1000000 and a
    // total of 900000, a new entry of 300000 makes old ones go until at least 200000 is freed.
    while (costLimit_ < totalCost_ && oldest_ && oldest_ != entry)
        evict(oldest_);
}

void RenderCache::touch(RenderCacheEntry* entry) {
    if (entry->owner_ != this)
        return;
    if (entry != newest_) {
        unlink(entry);
        entry->older_ = newest_;
        if (newest_)
            newest_->newer_ = entry;
        else
            oldest_ = entry;
        newest_ = entry;
    }
    entry->lastUse = useCounter_++;
}

void RenderCache::evict(RenderCacheEntry* entry) {
    unlink(entry);
    totalCost_ -= entry->cost;
    entry->owner_ = nullptr;
    // The entry has left the list and the total but is still alive, so the callback may read it
    // but must not delete it.
    if (entry->evictionCallback_)
        entry->evictionCallback_(entry->evictionArgument_, entry);
    delete entry;
}

void RenderCache::clear() {
    while (newest_)
        evict(newest_);
}

void GpuShape::keepBitmap(std::shared_ptr<BitmapTexture> bitmap) {
    if (std::find(bitmaps_.begin(), bitmaps_.end(), bitmap) == bitmaps_.end())
        bitmaps_.push_back(std::move(bitmap));
}

void GpuShape::refreshBitmaps() {
    for (const std::shared_ptr<BitmapTexture>& bitmap : bitmaps_)
        bitmap->refresh();
}

bool ShapeCacheEntry::drawShape(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid,
                                const GpuPaint* maskPaint, float) {
    refreshBitmaps();
    if (!maskPaint)
        return draw(renderer, state, grid);
    for (VectorMesh* m = first_; m; m = m->next)
        m->draw(renderer, state, nullptr, maskPaint);
    touch();
    return true;
}

bool MorphCacheEntry::drawShape(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid,
                                const GpuPaint*, float ratio) {
    refreshBitmaps();
    return draw(renderer, state, grid, ratio);
}

ShapeCacheEntry::~ShapeCacheEntry() {
    for (VectorMesh* m = first_; m;) {
        VectorMesh* next = m->next;
        delete m;
        m = next;
    }
}

void ShapeCacheEntry::addMesh(VectorMesh* mesh) {
    mesh->next = nullptr;
    if (last_)
        last_->next = mesh;
    else
        first_ = mesh;
    last_ = mesh;
    cost += static_cast<uint32_t>(mesh->memorySize());
}

bool ShapeCacheEntry::draw(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid) {
    bool ok = true;
    // The draw call stands before ok in the condition, so a failed mesh does not stop the ones
    // after it.
    for (VectorMesh* m = first_; m; m = m->next)
        ok = m->draw(renderer, state, grid, nullptr) != 0 && ok;
    touch();
    return ok;
}

MorphCacheEntry::~MorphCacheEntry() {
    for (MorphShape* s = first_; s;) {
        MorphShape* next = s->next;
        delete s;
        s = next;
    }
}

void MorphCacheEntry::addShape(MorphShape* shape) {
    shape->next = nullptr;
    if (last_)
        last_->next = shape;
    else
        first_ = shape;
    last_ = shape;
    cost += static_cast<uint32_t>(shape->memorySize());
}

bool MorphCacheEntry::draw(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid, float ratio) {
    bool ok = true;
    for (MorphShape* s = first_; s; s = s->next)
        ok = s->draw(renderer, state, grid, ratio) && ok;
    touch();
    return ok;
}

}  // namespace tuvo
