// Where the GPU paint device keeps the meshes of what it draws: shapes and
// morph shapes by their definition, drawing-API content by its recording,
// in the renderer's budget (a render cache: the least recently drawn go
// first), and the textures of the library bitmaps shape fills sample. The
// paint walk's sources find their meshes here and make them with the
// builders and bitmap textures the cache lends them.
//
// A key is kept with an identity (a definition freed and another made at
// its address is told apart by its data) and a revision (a recording moves
// its revision with every change); a kept entry that does not match them
// is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "player/render/gl/GlNameRelease.h"

namespace tuvo {

class BitmapTexture;
class BitmapTextures;
class GpuRenderer;
class GpuShape;
class MeshBuilder;
class RenderCache;
class RenderCacheEntry;

class GpuShapeCache {
public:
    explicit GpuShapeCache(GpuRenderer* renderer);
    ~GpuShapeCache();
    GpuShapeCache(const GpuShapeCache&) = delete;
    GpuShapeCache& operator=(const GpuShapeCache&) = delete;

    // The shape kept for the key, or null (what was kept under another
    // identity or revision goes).
    GpuShape* find(const void* key, const void* identity, uint32_t revision);
    // Keeps a shape for the key in the render cache, which owns it from now
    // on and may evict it.
    GpuShape* keep(const void* key, const void* identity, uint32_t revision, std::unique_ptr<GpuShape> shape);

    // The texture of a library bitmap kept for the key under its identity,
    // or null; keepTexture keeps one (a null texture forgets the key).
    std::shared_ptr<BitmapTexture> texture(const void* key, const void* identity) const;
    void keepTexture(const void* key, const void* identity, std::shared_ptr<BitmapTexture> texture);

    // Shapes and morph shapes are read through one builder, which morph
    // shapes rebuild their meshes through (it lives as long as the cache);
    // drawings through another, for twips of any size.
    MeshBuilder& shapeBuilder() { return *shapeBuilder_; }
    MeshBuilder& drawingBuilder() { return *drawingBuilder_; }
    BitmapTextures& bitmaps() { return *bitmaps_; }
    RenderCache& cache() { return *cache_; }

    // Drops every mesh and texture (context loss, teardown).
    void clear(GlNameRelease names);

private:
    struct Kept {
        RenderCacheEntry* entry;
        const void* identity;
        uint32_t revision;
    };
    struct KeptTexture {
        const void* identity;
        std::shared_ptr<BitmapTexture> texture;
    };
    static void forgetEvicted(void* index, RenderCacheEntry* entry);

    std::unique_ptr<RenderCache> cache_;
    std::unordered_map<const void*, Kept> shapes_;
    std::unordered_map<const void*, KeptTexture> textures_;
    std::unique_ptr<MeshBuilder> shapeBuilder_;
    std::unique_ptr<MeshBuilder> drawingBuilder_;
    std::unique_ptr<BitmapTextures> bitmaps_;
};

}  // namespace tuvo
