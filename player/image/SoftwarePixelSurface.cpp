#include "player/image/SoftwarePixelSurface.h"

#include <cstdint>
#include <new>

#include "player/base/PixelCache.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// The system's memory, asked in the may-fail mode: a bitmap too large for
// the machine is an invalid BitmapData, not a stopped heap. The block is
// over-allocated by 15 bytes to align the pixels to 16.
class SystemBitmapMemory final : public BitmapMemory {
public:
    void* allocate(size_t bytes) override {
        if (bytes > SIZE_MAX - 32)
            return nullptr;
        void* block = systemMalloc(bytes + 16 + sizeof(void*), SystemZero | SystemMayFail);
        if (!block)
            return nullptr;
        uintptr_t start = (reinterpret_cast<uintptr_t>(block) + sizeof(void*) + 15) & ~uintptr_t(15);
        reinterpret_cast<void**>(start)[-1] = block;
        return reinterpret_cast<void*>(start);
    }
    void release(void* pixels, size_t) override {
        if (pixels)
            systemFree(reinterpret_cast<void**>(pixels)[-1]);
    }
};

// The largest pixel memory of one surface: its bytes must fit in 31 bits.
constexpr int64_t kLargestSurfaceBytes = int64_t(INT32_MAX);

}  // namespace

BitmapMemory* systemBitmapMemory() {
    // Never destroyed: a bitmap released by an exit handler (a static
    // that holds one, the runtime's teardown) still gives its pixels back
    // through it. The allocator holds no state, so nothing is lost.
    alignas(SystemBitmapMemory) static unsigned char storage[sizeof(SystemBitmapMemory)];
    static BitmapMemory* memory = new (storage) SystemBitmapMemory();
    return memory;
}

std::unique_ptr<SoftwarePixelSurface> SoftwarePixelSurface::construct(BitmapMemory* memory, int32_t width,
                                                                      int32_t height, int32_t format,
                                                                      uint32_t flags) {
    std::unique_ptr<SoftwarePixelSurface> surface(new SoftwarePixelSurface(memory, width, height, format, flags));
    if (format != kPixels32 && format != kPixels32Alpha)
        return surface;
    int64_t rowBytes = int64_t(width) * 4;
    int64_t bytes = rowBytes * int64_t(height);
    if (width <= 0 || height <= 0 || bytes > kLargestSurfaceBytes)
        return surface;
    auto* pixels = static_cast<uint8_t*>(memory->allocate(size_t(bytes)));
    if (!pixels)
        return surface;
    surface->block_.set(pixels);
    surface->blockBytes_ = size_t(bytes);
    surface->setPixelMemory(pixels, int32_t(rowBytes));
    return surface;
}

SoftwarePixelSurface::~SoftwarePixelSurface() {
    // The entry counts these bytes: it leaves the cache before they go.
    setCacheEntry(nullptr);
    if (uint8_t* pixels = block_.get())
        memory_->release(pixels, blockBytes_);
    block_.set(nullptr);
    setPixelMemory(nullptr, 0);
}

void registerSurfaceInCache(PixelCache* cache, PixelSurface* surface, int32_t kind) {
    if (!cache || !surface || !surface->isValid())
        return;
    auto entry = std::make_unique<AccountedMemoryEntry>(cache, kind, surface->byteSize());
    entry->attach();
    surface->setCacheEntry(std::move(entry));
}

}  // namespace tuvo
