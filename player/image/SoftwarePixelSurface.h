// The pixel surface that keeps its pixels in ordinary memory: the store of a
// BitmapData when no other surface is made for it. 32-bit formats only; a
// surface of any other format gets no memory and reports itself invalid, so
// its users fall back or skip.
//
// Also the surfaces' side of the pixel cache: registerSurfaceInCache makes
// the entry that counts a surface's bytes under a kind (never purged) and
// hands it to the surface, which deletes it with itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "player/render/gl/PixelSurface.h"

namespace tuvo {

class PixelCache;

// Where pixel memory comes from. The default takes it from the system in
// the may-fail mode; tests give their own to check the sizes asked for
// without touching gigabytes.
class BitmapMemory {
public:
    virtual ~BitmapMemory() = default;
    // bytes of zeroed memory aligned to 16, or null.
    virtual void* allocate(size_t bytes) = 0;
    virtual void release(void* block, size_t bytes) = 0;
};
BitmapMemory* systemBitmapMemory();

class SoftwarePixelSurface final : public PixelSurface {
public:
    // A width x height surface of format (kPixels32 or kPixels32Alpha) whose
    // rows are width x 4 bytes, top-down. Without memory (format 0, an
    // empty size, more than 2^31 - 1 bytes, or memory refused) the surface
    // is made all the same and isValid answers false.
    static std::unique_ptr<SoftwarePixelSurface> construct(BitmapMemory* memory, int32_t width, int32_t height,
                                                           int32_t format, uint32_t flags);
    ~SoftwarePixelSurface() override;

    bool isValid() const override { return block_.get() != nullptr; }

private:
    SoftwarePixelSurface(BitmapMemory* memory, int32_t width, int32_t height, int32_t format, uint32_t flags)
        : PixelSurface(nullptr, width, height, format, flags), memory_(memory), block_(nullptr) {}

    BitmapMemory* memory_;
    Guarded<uint8_t*> block_;
    size_t blockBytes_ = 0;
};

// Counts surface's bytes in cache under kind (3 a BitmapData's pixels, 7 a
// clone's, 6 a scaled copy's, 8 a texture copy's): an AccountedMemoryEntry,
// linked at once and owned by the surface. Nothing without a cache or for an
// invalid surface.
void registerSurfaceInCache(PixelCache* cache, PixelSurface* surface, int32_t kind);

}  // namespace tuvo
