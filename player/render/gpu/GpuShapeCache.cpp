/*
 * Keeps built meshes and library bitmap textures by key and hands them back while they still match
 * what they were made from. The render cache owns the shapes and may evict them; shapes_ is an
 * index of raw pointers into it, which the eviction callback keeps in step. A null from find is
 * the caller's cue to build a shape and pass it to keep.
 */
#include "player/render/gpu/GpuShapeCache.h"

#include "player/render/gpu/BitmapTextures.h"
#include "player/render/gpu/MeshBuilder.h"
#include "player/render/gpu/RenderCache.h"

namespace tuvo {

GpuShapeCache::GpuShapeCache(GpuRenderer* renderer)
    : cache_(std::make_unique<RenderCache>()),
      shapeBuilder_(std::make_unique<MeshBuilder>()),
      drawingBuilder_(std::make_unique<MeshBuilder>()),
      bitmaps_(std::make_unique<BitmapTextures>(renderer)) {
    cache_->setCostLimit(RenderCache::kRendererBudget);
    // Drawings are in twips of any size.
    drawingBuilder_->setLargeCoordinates(true);
}

GpuShapeCache::~GpuShapeCache() {
    // The index goes first: the entries' eviction finds nothing to forget.
    shapes_.clear();
    cache_->clear();
    textures_.clear();
}

void GpuShapeCache::forgetEvicted(void* index, RenderCacheEntry* entry) {
    auto* shapes = static_cast<std::unordered_map<const void*, Kept>*>(index);
    auto found = shapes->find(static_cast<GpuShape*>(entry)->key);
    // The key may by now lead to a newer shape, since keep overwrites the index slot. Comparing
    // the entry stops an old shape's eviction from removing its successor.
    if (found != shapes->end() && found->second.entry == entry)
        shapes->erase(found);
}

GpuShape* GpuShapeCache::find(const void* key, const void* identity, uint32_t revision) {
    auto found = shapes_.find(key);
    if (found == shapes_.end())
        return nullptr;
    if (found->second.identity == identity && found->second.revision == revision)
        return static_cast<GpuShape*>(found->second.entry);
    RenderCacheEntry* stale = found->second.entry;
    // Out of the index before the delete, so no eviction callback can meet the freed pointer
    // there.
    shapes_.erase(found);
    delete stale;
    return nullptr;
}

GpuShape* GpuShapeCache::keep(const void* key, const void* identity, uint32_t revision,
                              std::unique_ptr<GpuShape> shape) {
    GpuShape* kept = shape.release();
    kept->key = key;
    shapes_[key] = Kept{kept, identity, revision};
    // The slot and the callback are set before insert, so a later eviction finds the index
    // complete.
    kept->setEvictionCallback(&GpuShapeCache::forgetEvicted, &shapes_);
    cache_->insert(kept);
    return kept;
}

std::shared_ptr<BitmapTexture> GpuShapeCache::texture(const void* key, const void* identity) const {
    auto found = textures_.find(key);
    if (found == textures_.end() || found->second.identity != identity)
        return nullptr;
    return found->second.texture;
}

void GpuShapeCache::keepTexture(const void* key, const void* identity, std::shared_ptr<BitmapTexture> texture) {
    if (!texture)
        textures_.erase(key);
    else
        textures_[key] = KeptTexture{identity, std::move(texture)};
}

void GpuShapeCache::clear(GlNameRelease names) {
    bitmaps_->releaseGl(names);
    shapes_.clear();
    textures_.clear();
    cache_->clear();
}

}  // namespace tuvo
