// The least-recently-used cache of per-character GPU render data (a
// shape's meshes, a morph shape's recorded form). Each entry costs its
// byte size; inserting past the budget evicts from the least recently used
// end, never the entry just inserted. An entry's eviction callback tells
// its character to forget it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tuvo {

class BitmapTexture;
class GpuPaint;
class GpuRenderer;
class MorphShape;
class RenderCache;
class VectorMesh;
struct RenderState;
struct Scale9Grid;

class RenderCacheEntry {
public:
    using EvictionCallback = void (*)(void* argument, RenderCacheEntry* entry);

    RenderCacheEntry() = default;
    // Unlinks from the cache without calling the eviction callback.
    virtual ~RenderCacheEntry();
    RenderCacheEntry(const RenderCacheEntry&) = delete;
    RenderCacheEntry& operator=(const RenderCacheEntry&) = delete;

    void touch();
    void setEvictionCallback(EvictionCallback callback, void* argument) {
        evictionCallback_ = callback;
        evictionArgument_ = argument;
    }
    RenderCache* owner() const { return owner_; }
    uint32_t cost = 0;
    int32_t lastUse = 0;

private:
    friend class RenderCache;
    RenderCache* owner_ = nullptr;
    RenderCacheEntry* older_ = nullptr;
    RenderCacheEntry* newer_ = nullptr;
    EvictionCallback evictionCallback_ = nullptr;
    void* evictionArgument_ = nullptr;
};

class RenderCache {
public:
    static constexpr uint32_t kRendererBudget = 20u << 20;

    RenderCache() = default;
    ~RenderCache() { clear(); }
    RenderCache(const RenderCache&) = delete;
    RenderCache& operator=(const RenderCache&) = delete;

    void insert(RenderCacheEntry* entry);
    void touch(RenderCacheEntry* entry);
    // Evicts everything (callbacks called).
    void clear();
    void setCostLimit(uint32_t limit) { costLimit_ = limit; }
    uint32_t costLimit() const { return costLimit_; }
    uint32_t totalCost() const { return totalCost_; }
    RenderCacheEntry* mostRecent() const { return newest_; }
    RenderCacheEntry* leastRecent() const { return oldest_; }

private:
    friend class RenderCacheEntry;
    void unlink(RenderCacheEntry* entry);
    void evict(RenderCacheEntry* entry);

    RenderCacheEntry* newest_ = nullptr;
    RenderCacheEntry* oldest_ = nullptr;
    uint32_t totalCost_ = 0;
    uint32_t costLimit_ = 1000000;
    int32_t useCounter_ = 0;
};

// An entry that draws: the meshes of a shape or morph shape definition, or
// of a node's drawing-API content.
class GpuShape : public RenderCacheEntry {
public:
    enum class Kind : uint8_t { Definition, Drawing };
    explicit GpuShape(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    // Draws under `state` through the grid (null for none); with a mask
    // paint, the fills only, in it (as masks write the stencil). `ratio`
    // (0 to 1) places a morph shape. The bitmaps the fills sample go up
    // first when their pixels changed (an upload rebinds texture units).
    // False when a part failed.
    virtual bool drawShape(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid,
                           const GpuPaint* maskPaint, float ratio) = 0;
    // Keeps the texture of a bitmap the fills sample while the shape lives.
    void keepBitmap(std::shared_ptr<BitmapTexture> bitmap);
    // What its keeper (GpuShapeCache) keeps it for.
    const void* key = nullptr;

protected:
    // Uploads what changed of the kept bitmaps.
    void refreshBitmaps();

private:
    Kind kind_;
    std::vector<std::shared_ptr<BitmapTexture>> bitmaps_;
};

// The meshes of a shape, one per style group.
class ShapeCacheEntry final : public GpuShape {
public:
    ShapeCacheEntry() : GpuShape(Kind::Definition) {}
    ~ShapeCacheEntry() override;
    void addMesh(VectorMesh* mesh);
    // Draws every mesh; false when one failed.
    bool draw(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid);
    bool drawShape(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid, const GpuPaint* maskPaint,
                   float ratio) override;
    VectorMesh* first() const { return first_; }

private:
    VectorMesh* first_ = nullptr;
    VectorMesh* last_ = nullptr;
};

class MorphCacheEntry final : public GpuShape {
public:
    MorphCacheEntry() : GpuShape(Kind::Definition) {}
    ~MorphCacheEntry() override;
    void addShape(MorphShape* shape);
    // ratio: 0.0 to 1.0.
    bool draw(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid, float ratio);
    // A morph shape writes a mask with its own paints.
    bool drawShape(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid, const GpuPaint* maskPaint,
                   float ratio) override;
    MorphShape* first() const { return first_; }

private:
    MorphShape* first_ = nullptr;
    MorphShape* last_ = nullptr;
};

}  // namespace tuvo
