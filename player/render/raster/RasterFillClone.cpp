// Per-thread clones of fills. A fill carries per-row state while a row is
// scanned (inside counter, stack links, the cached per-pixel colour, layer
// stack positions): when bands of one paint run on several threads, every
// band works on its own clone of every fill it meets, made on first use from
// the band's arena and dropped when the arena is rewound. The owner's thread
// paints with the fills themselves.
#include <atomic>
#include <cstring>
#include <new>

#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/RasterLayerStack.h"
#include "player/render/raster/RasterPools.h"
#include "player/render/raster/RasterTables.h"

namespace tuvo {

namespace {

template <typename T>
T* copyIntoArena(RasterArena& arena, const T* source) {
    auto* copy = static_cast<T*>(arena.allocate(sizeof(T), ArenaZero::No));
    if (copy)
        std::memcpy(static_cast<void*>(copy), source, sizeof(T));
    return copy;
}

RasterFill* makeThreadClone(RasterContext* band, RasterFill* source) {
    RasterArena& arena = *band->arena;
    void* memory = arena.allocate(sizeof(RasterFillClone), ArenaZero::Yes);
    if (!memory)
        return nullptr;
    auto* clone = new (memory) RasterFillClone();
    clone->owner = band;
    clone->nextFill = nullptr;
    clone->cacheKey = static_cast<int32_t>(0x80008000u);
    clone->clipChain = source->clipChain;
    if (source->clipChain > kEmptyClipChain) {
        auto* firstClip = reinterpret_cast<RasterFill*>(source->clipChain);
        RasterFill* clipClone = firstClip->cloneForThread(band);
        clone->clipChain = clipClone ? reinterpret_cast<uintptr_t>(clipClone) : kEmptyClipChain;
    }
    clone->kind = source->kind;
    clone->savedKind = source->savedKind;
    clone->kindData = source->kindData;
    switch (source->kind) {
    case kFillBitmap: {
        BitmapFillData* d = source->bitmapData();
        if (d && d->bitmap && d->bitmap->format() == kBitmapVideo) {
            BitmapFillData* copy = copyIntoArena(arena, d);
            if (copy)
                copy->context = band;
            clone->kindData = copy;
        }
        break;
    }
    case kFillGlyphsSubpixel:
    case kFillGlyphImages:
        if (source->glyphs())
            clone->kindData = source->glyphs()->makeThreadClone(arena, band);
        break;
    case kFillPerspective: {
        PerspectiveFillData* copy = copyIntoArena(arena, source->perspectiveData());
        if (copy) {
            copy->fill = clone;
            copy->context = band;
        }
        clone->kindData = copy;
        break;
    }
    default:
        break;
    }
    if (source->layers) {
        auto* stack = arena.allocateZeroed<RasterLayerStack>();
        if (stack)
            copyLayerStack(stack, source->layers, band);
        clone->layers = stack;
        clone->blend = kFillTranslucent;
    } else {
        clone->blend = source->blend;
        clone->shader = source->shader;
    }
    // Only a solid fill's colour is stable while the owner's thread paints.
    if (source->kind == kFillSolid) {
        clone->colour = source->colour;
        clone->solidWord = source->solidWord;
    }
    clone->flags = static_cast<uint8_t>(source->flags & RasterFill::kFillBuilt);
    clone->directWrite = source->directWrite;
    clone->spanSource = source->spanSource;
    clone->pixelColor = source->pixelColor;
    clone->depthKey = source->depthKey;
    clone->extra = 0;
    return clone;
}

}  // namespace

RasterFill* RasterFill::cloneForThread(RasterContext* context) {
    if (context->threadIndex < 0 || cloneFlag == kCloneOfFill)
        return this;
    int32_t i = context->threadIndex;
    int32_t n = paintThreadCount();
    if (cloneFlag == kOwnerWithoutSlots || i >= n || !context->arena)
        return nullptr;
    // The first band of the paint to meet the fill makes its slots; bands
    // racing for it keep the one published first (a loser's array stays
    // unused in its arena). Each band writes only its own slot.
    std::atomic_ref<RasterFill**> published(clones);
    RasterFill** slots = published.load(std::memory_order_acquire);
    if (!slots) {
        auto* made = static_cast<RasterFill**>(
            context->arena->allocate(static_cast<size_t>(n) * sizeof(RasterFill*), ArenaZero::Yes));
        if (!made)
            return nullptr;
        if (published.compare_exchange_strong(slots, made, std::memory_order_acq_rel, std::memory_order_acquire))
            slots = made;
    }
    if (!slots[i])
        slots[i] = makeThreadClone(context, this);
    return slots[i];
}

}  // namespace tuvo
