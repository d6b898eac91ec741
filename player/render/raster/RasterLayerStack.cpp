/*
 * Composes the blend layers a fill sits in, for a run of pixels or for one pixel, and keeps the
 * stacks of layer ids, modes, colour transforms and shaders that drive this. The compose functions
 * take a list of fills from its end, recurse where neighbouring fills share a layer, and otherwise
 * blend a fill straight into the destination. Transforms become lookup tables on first use, stored
 * in the stack's entry. The stack's current index and the fill's blend and shader are scratch
 * state set just before a fill paints, so a stack or fill must not be painted by two threads at
 * once.
 */
#include "player/render/raster/RasterLayerStack.h"

#include <algorithm>
#include <cstring>

#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/RasterPools.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// A null context counts as the owner's thread, so its memory is heap memory. Allocation and
// release both ask this test; a block taken under one answer and released under the other would
// hand arena memory to the heap, or leak.
bool onBand(const RasterContext* band) { return band && band->threadIndex >= 0 && band->arena; }

// Owner-thread entries and tables come from the heap, a band's from its
// arena (dropped when the arena is rewound). Null when the arena cannot
// grow.
void* layerMemory(RasterContext* context, size_t bytes) {
    // Both branches ask for zeroed memory. A new entry therefore starts with a null table, which
    // dropTable and tableOf test before anything has set it.
    if (onBand(context))
        return context->arena->allocate(bytes, ArenaZero::Yes);
    return systemMalloc(bytes, SystemZero);
}

// Releases the table before the entry that points to it. The caller's slot keeps its old pointer,
// so every caller nulls it afterwards.
void freeEntry(LayerColorEntry* entry, RasterContext* context) {
    if (!entry || onBand(context))
        return;
    if (entry->table)
        systemFree(entry->table);
    systemFree(entry);
}

// Must run before an entry's transform changes: tableOf returns an existing table without
// comparing it to the transform, so a kept one would go on applying the old colours.
void dropTable(LayerColorEntry* entry, RasterContext* context) {
    if (entry->table && !onBand(context))
        systemFree(entry->table);
    entry->table = nullptr;
}

// The table of entry i, built on first use; null for a missing or identity
// transform.
const ColorTransformTables* tableOf(RasterLayerStack* stack, int32_t i, RasterContext* context) {
    LayerColorEntry* entry = stack->transforms[i];
    if (!entry || entry->transform.isIdentity())
        return nullptr;
    if (entry->table)
        return entry->table;
    auto* t = static_cast<ColorTransformTables*>(layerMemory(context, sizeof(ColorTransformTables)));
    // Without memory the layer is painted as if it had no transform, and the next call tries again
    // because entry->table is still null.
    if (!t)
        return nullptr;
    const SCXFORM& x = entry->transform;
    // A transform that only fades alpha needs just its multiplier, so the costlier table fill is
    // skipped.
    if (x.isAlphaFadeOnly()) {
        t->mode = ColorTransformTables::kAlphaFade;
        t->alphaMultiplier = x.alphaMultiplier;
    } else {
        fillColorTransformTables(x, t);
        t->mode = ColorTransformTables::kPremultiplied;
    }
    entry->table = t;
    return t;
}

// Divides by 255 with shifts, for products of two 8-bit values: 255 * 128 = 32640 gives (32640 +
// 127 + 1) >> 8 = 128, and 65025 gives 255.
inline int32_t div255(int32_t x) { return (x + (x >> 8) + 1) >> 8; }
inline int32_t hl(int32_t g) { return (g + ((g + 255) >> 8) + 256) >> 8; }

// Coverage of source over destination. With sa 128 and da 64, 64 * 127 = 8128 divides to 31,
// giving 159. An opaque destination stays opaque, so the division is skipped.
inline int32_t overAlpha(int32_t sa, int32_t da) { return da == 255 ? 255 : sa + div255(da * (255 - sa)); }

// Overlay and hardlight share this formula and differ only in what the caller passes as upper. In
// the lower half with both alphas 255, sc 100 and dc 50 give 100 * 100 / 255 = 39, a doubled
// multiply.
int32_t overlayChannel(int32_t sc, int32_t dc, int32_t sa, int32_t da, bool upper) {
    if (upper)
        return dc + sc - hl((sa - sc) * da + dc * (2 * sc - sa));
    return div255((255 - sa) * dc + (2 * dc - da + 255) * sc);
}

// One pixel of a separable blend (modes 3 to 14, and normal for the rest).
uint64_t blendLanes(uint64_t s, uint64_t d, uint8_t mode) {
    // Each pixel is spread over four 16-bit lanes, alpha in the top one. The formulas expect
    // colours already multiplied by their alpha, so sc and dc should not exceed sa and da.
    int32_t sa = static_cast<int32_t>(s >> 48) & 0xff, da = static_cast<int32_t>(d >> 48) & 0xff;
    int32_t sc[3] = {static_cast<int32_t>(s & 0xff), static_cast<int32_t>((s >> 16) & 0xff),
                     static_cast<int32_t>((s >> 32) & 0xff)};
    int32_t dc[3] = {static_cast<int32_t>(d & 0xff), static_cast<int32_t>((d >> 16) & 0xff),
                     static_cast<int32_t>((d >> 32) & 0xff)};
    int32_t out[3];
    int32_t alpha = overAlpha(sa, da);
    switch (mode) {
    // The part of each colour outside the other's coverage passes through. Half-covering white (sc
    // and sa 128) over an opaque 200 gives (127 * 200 + 200 * 128) / 255 = 200, unchanged.
    case kBlendMultiply:
        for (int k = 0; k < 3; ++k)
            out[k] = div255((255 - sa) * dc[k] + (dc[k] - da + 255) * sc[k]);
        break;
    case kBlendScreen:
        for (int k = 0; k < 3; ++k)
            out[k] = div255(255 * sc[k] - dc[k] * (sc[k] - 255));
        break;
    // p is source over destination and q is destination over source; picking between these two
    // composites keeps partly transparent pixels right, where comparing sc with dc would not.
    case kBlendLighten:
    case kBlendDarken:
        for (int k = 0; k < 3; ++k) {
            int32_t p = sc[k] + div255(dc[k] * (255 - sa));
            int32_t q = dc[k] + div255(sc[k] * (255 - da));
            out[k] = mode == kBlendLighten ? std::max(p, q) : std::min(p, q);
        }
        break;
    // With both alphas 255, sc 200 and dc 50 give (255 * 250 - 2 * 50 * 255) / 255 = 150.
    case kBlendDifference:
        for (int k = 0; k < 3; ++k)
            out[k] = div255(255 * (dc[k] + sc[k]) - 2 * std::min(sc[k] * da, dc[k] * sa));
        break;
    case kBlendAdd:
        for (int k = 0; k < 3; ++k)
            out[k] = std::min(dc[k] + sc[k], 255);
        alpha = std::min(da + sa, 255);
        break;
    case kBlendSubtract:
        for (int k = 0; k < 3; ++k)
            out[k] = std::max(dc[k] - sc[k], 0);
        alpha = std::min(da + sa, 255);
        break;
    // The source colour is ignored and only its alpha counts: at sa 255 a dc of 40 becomes 215, at
    // sa 0 it stays 40.
    case kBlendInvert:
        for (int k = 0; k < 3; ++k)
            out[k] = div255(255 * (dc[k] + sa) - 2 * sa * dc[k]);
        break;
    // Alpha and erase draw nothing of the source. They scale the destination, its alpha included,
    // by sa or by 255 - sa.
    case kBlendAlpha:
        for (int k = 0; k < 3; ++k)
            out[k] = div255(dc[k] * sa);
        alpha = div255(da * sa);
        break;
    case kBlendErase:
        for (int k = 0; k < 3; ++k)
            out[k] = div255(dc[k] * (255 - sa));
        alpha = div255(da * (255 - sa));
        break;
    // Overlay picks the half by the destination, hardlight by the source, each against half of its
    // own alpha because the colours are premultiplied.
    case kBlendOverlay:
        for (int k = 0; k < 3; ++k)
            out[k] = overlayChannel(sc[k], dc[k], sa, da, (da >> 1) < dc[k]);
        break;
    case kBlendHardlight:
        for (int k = 0; k < 3; ++k)
            out[k] = overlayChannel(sc[k], dc[k], sa, da, (sa >> 1) < sc[k]);
        break;
    default:
        return overLanes(s, d);
    }
    // The clamp also protects the neighbours: a negative or oversized value shifted into place
    // would spill into the lanes above it.
    auto lane = [](int32_t v) { return static_cast<uint64_t>(std::clamp(v, 0, 255)); };
    return lane(out[0]) | lane(out[1]) << 16 | lane(out[2]) << 32 | lane(alpha) << 48;
}

// Relies on the enum keeping these modes contiguous. A mode outside the range is blended as normal
// by blendSpan.
bool isSeparable(uint8_t mode) { return mode >= kBlendMultiply && mode <= kBlendHardlight; }

// Runs the shader in place, output being the destination, in rows of four and then one short row:
// a count of 10 becomes run(8, 4) and run(2, 2). The pointers live in the instance, so threads
// cannot share one.
void runShaderBlend(const SpanPixel* source, SpanPixel* destination, int32_t count, RasterShaderInstance* shader) {
    int32_t blocks = count & ~3;
    if (blocks > 0) {
        shader->source = source;
        shader->destination = destination;
        shader->output = destination;
        shader->run(blocks, 4);
    }
    int32_t rest = count - blocks;
    if (rest > 0) {
        shader->source = source + blocks;
        shader->destination = destination + blocks;
        shader->output = destination + blocks;
        shader->run(rest, rest);
    }
}

}  // namespace

// Gives dst its own entries, since tableOf writes into an entry while painting. Tables are not
// copied but rebuilt on demand; shaders are shared by pointer, and layerShader picks the instance
// for the thread.
void copyLayerStack(RasterLayerStack* dst, const RasterLayerStack* src, RasterContext* band) {
    int32_t m = src ? src->count : 0;
    if (m == 0) {
        dst->count = 0;
        return;
    }
    int32_t n = std::min(m, RasterLayerStack::kMaxEntries);
    // Slots from the old count upwards are treated as unset and nulled, because the loop below
    // reuses or frees whatever pointer it finds.
    for (int32_t i = dst->count; i < n; ++i) {
        dst->transforms[i] = nullptr;
        dst->shaders[i] = nullptr;
    }
    dst->count = static_cast<uint8_t>(n);
    dst->current = src->current;
    std::memcpy(dst->ids, src->ids, sizeof(uint16_t) * n);
    std::memcpy(dst->modes, src->modes, n);
    for (int32_t i = 0; i < n; ++i) {
        const LayerColorEntry* from = src->transforms[i];
        if (from) {
            LayerColorEntry* to = dst->transforms[i];
            if (!to) {
                to = static_cast<LayerColorEntry*>(layerMemory(band, sizeof(LayerColorEntry)));
                dst->transforms[i] = to;
            }
            if (to) {
                dropTable(to, band);
                to->transform = from->transform;
            }
        } else if (dst->transforms[i]) {
            freeEntry(dst->transforms[i], band);
            dst->transforms[i] = nullptr;
        }
        dst->shaders[i] = src->shaders[i];
    }
}

void setLayerTransform(RasterLayerStack* stack, int32_t index, const SCXFORM* transform, RasterContext* band) {
    if (index < 0 || index >= RasterLayerStack::kMaxEntries)
        return;
    if (!transform) {
        clearLayerEntry(stack, index);
        return;
    }
    LayerColorEntry* entry = stack->transforms[index];
    if (!entry) {
        entry = static_cast<LayerColorEntry*>(layerMemory(band, sizeof(LayerColorEntry)));
        if (!entry)
            return;
        stack->transforms[index] = entry;
    }
    dropTable(entry, band);
    entry->transform = *transform;
}

// Releases with a null context, which means heap memory, so the entry must not come from a band's
// arena. The same holds for freeLayerEntries.
void clearLayerEntry(RasterLayerStack* stack, int32_t index) {
    if (index < 0 || index >= RasterLayerStack::kMaxEntries)
        return;
    freeEntry(stack->transforms[index], nullptr);
    stack->transforms[index] = nullptr;
}

void freeLayerEntries(RasterLayerStack* stack) {
    for (int32_t i = 0; i < RasterLayerStack::kMaxEntries; ++i) {
        freeEntry(stack->transforms[i], nullptr);
        stack->transforms[i] = nullptr;
    }
}

// Steps through the tables that apply, with position counted from the current index and starting
// at 0. With current 1, count 4 and an identity at entry 2, calls return entry 1 (position 1),
// entry 3 (position 3), then null. Without kApplyFollowing only the current entry is offered.
const ColorTransformTables* nextLayerTable(RasterLayerStack* stack, RasterContext* context, int32_t* position) {
    if (!stack || stack->count == 0)
        return nullptr;
    int32_t current = stack->current & 0x7f;
    if (position && (stack->current & RasterLayerStack::kApplyFollowing)) {
        for (int32_t i = current + *position; i < stack->count; ++i) {
            if (const ColorTransformTables* t = tableOf(stack, i, context)) {
                *position = i - current + 1;
                return t;
            }
        }
        *position = stack->count - current;
        return nullptr;
    }
    if (position) {
        // Only the current entry's, once.
        if (*position > 0)
            return nullptr;
        *position = 1;
    }
    // The current index can equal the count, when no layer below the depth has a special mode.
    return current < stack->count ? tableOf(stack, current, context) : nullptr;
}

void blendSpan(const SpanPixel* source, SpanPixel* destination, int32_t count, uint8_t mode, SourceRun run,
               RasterShaderInstance* shader) {
    if (count <= 0)
        return;
    if (mode == kBlendShader) {
        if (shader) {
            // The shader reads a whole run of source pixels, so a single colour is first repeated
            // into a buffer, one chunk at a time.
            if (run == SourceRun::OnePixel) {
                SpanPixel repeated[kSpanChunk];
                for (int32_t done = 0; done < count; done += kSpanChunk) {
                    int32_t n = std::min(count - done, kSpanChunk);
                    std::fill(repeated, repeated + n, source[0]);
                    runShaderBlend(repeated, destination + done, n, shader);
                }
            } else {
                runShaderBlend(source, destination, count, shader);
            }
            return;
        }
        mode = kBlendNormal;
    }
    if (!isSeparable(mode)) {
        if (run == SourceRun::OnePixel) {
            uint64_t s = lanesOf(source[0]);
            for (int32_t i = 0; i < count; ++i)
                destination[i] = pixelOfLanes(overLanes(s, lanesOf(destination[i])));
        } else {
            compositeSpanOver(source, destination, count);
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        uint64_t s = lanesOf(run == SourceRun::OnePixel ? source[0] : source[i]);
        destination[i] = pixelOfLanes(blendLanes(s, lanesOf(destination[i]), mode));
    }
}

void blendPixel(const SpanPixel& source, SpanPixel* destination, uint8_t mode, RasterShaderInstance* shader) {
    if (mode == kBlendShader) {
        if (!shader) {
            *destination = spanPixel(255, 255, 0, 0);
            return;
        }
        runShaderBlend(&source, destination, 1, shader);
        return;
    }
    *destination = pixelOfLanes(blendLanes(lanesOf(source), lanesOf(*destination), mode));
}

// Applies the transforms to source in place, so the caller's buffer no longer holds the raw
// colours afterwards. They come before the blend, which must see the final source.
void blendIntoLayer(RasterFill* fill, SpanPixel* source, SpanPixel* destination, int32_t count, SourceRun run) {
    int32_t n = run == SourceRun::OnePixel ? 1 : count;
    int32_t position = 0;
    while (const ColorTransformTables* t = nextLayerTable(fill->layers, fill->owner, &position))
        applyColorTables(t, source, n);
    blendSpan(source, destination, count, fill->blend, run, fill->shader);
}

namespace {

// The mode of the layer the fill enters below depth d, and its entry index.
int32_t enteredLayer(const RasterLayerStack* s, int32_t depth, uint8_t* mode) {
    // Normal layers need no buffer of their own and are skipped. With modes normal, multiply and
    // depth -1 the result is 1; if only normal ones remain it is the count, so callers check the
    // index before using it.
    int32_t i = depth + 1;
    while (i < s->count && s->modes[i] == kBlendNormal)
        ++i;
    *mode = i < s->count ? s->modes[i] : static_cast<uint8_t>(kBlendNormal);
    return i;
}

RasterShaderInstance* layerShader(const RasterFill* fill, int32_t i, uint8_t mode) {
    if (mode != kBlendShader || i >= fill->layers->count || !fill->layers->shaders[i])
        return nullptr;
    // Slot 0 serves the owner's thread, whose index is -1, and band 0 takes slot 1.
    int32_t index = fill->owner ? fill->owner->threadIndex + 1 : 0;
    return fill->layers->shaders[i]->threadInstance(index);
}

// Alpha and erase layers only take effect where the context applies layer
// alpha (not at the top of a stage target).
bool leftOut(const RasterFill* fill, int32_t i) {
    if (fill->owner && fill->owner->layerAlphaApplies)
        return false;
    for (int32_t k = i; k < fill->layers->count; ++k)
        if (fill->layers->modes[k] == kBlendAlpha || fill->layers->modes[k] == kBlendErase)
            return true;
    return false;
}

bool inGroup(const RasterFill* fill, int32_t depth, uint16_t id) {
    // Depth -1, outside all layers, and depth 0 both compare the outermost id.
    int32_t k = std::max(depth, 0);
    return fill->layers && fill->layers->count > k && fill->layers->ids[k] == id;
}

}  // namespace

// Returns how many fills are left, so the caller resumes at fills[n - 1]; an unchanged n means the
// last fill has no layers to compose. The span must fit in kSpanChunk pixels, the size of the
// layer buffer.
int32_t composeLayersOverSpan(RasterContext* context, RasterFill* const* fills, int32_t n, int32_t x0, int32_t x1,
                              SpanPixel* destination, int32_t depth) {
    if (n < 1)
        return n;
    RasterFill* first = fills[n - 1];
    if (!first->layers)
        return n;
    uint16_t id = first->layers->ids[std::max(depth, 0)];
    while (n >= 1 && inGroup(fills[n - 1], depth, id)) {
        RasterFill* f = fills[n - 1];
        uint8_t mode;
        int32_t i = enteredLayer(f->layers, depth, &mode);
        RasterShaderInstance* instance = layerShader(f, i, mode);
        if (depth == -1 && leftOut(f, i)) {
            --n;
            continue;
        }
        RasterFill* above = n > 1 ? fills[n - 2] : nullptr;
        // The next fill is in the same layer, so both must be combined before the layer's mode is
        // applied once. The recursion consumes at least f, which keeps the loop advancing.
        if (above && above->layers && above->layers->count > i && i < f->layers->count &&
            above->layers->ids[i] == f->layers->ids[i]) {
            SpanPixel layer[kSpanChunk];
            int32_t count = x1 - x0;
            std::memset(layer, 0, sizeof(SpanPixel) * static_cast<size_t>(count));
            n = composeLayersOverSpan(context, fills, n, x0, x1, layer, i);
            f->layers->current = static_cast<uint8_t>(i);
            if (i < f->layers->count)
                if (const ColorTransformTables* t = tableOf(f->layers, i, f->owner))
                    applyColorTables(t, layer, count);
            blendSpan(layer, destination, count, mode, SourceRun::Span, instance);
        } else {
            // A fill alone in its layer needs no buffer: its mode is lent to the fill for this
            // call, and kApplyFollowing makes the entry's own and all deeper transforms apply. The
            // fill's own blend is put back afterwards.
            uint8_t savedBlend = f->blend;
            f->blend = mode;
            f->shader = instance;
            f->layers->current = static_cast<uint8_t>(i | RasterLayerStack::kApplyFollowing);
            f->spanSource(f, x0, x1, destination);
            f->blend = savedBlend;
            f->shader = nullptr;
            --n;
        }
    }
    return n;
}

namespace {

// A fill's colour at one pixel, cached under the key.
SpanPixel fillColourAt(RasterFill* fill, int32_t x, int32_t key) {
    // pixelColor leaves its result in fill->colour, so the key must change with every pixel or a
    // stale colour is returned. Solid fills have theirs set already.
    if (fill->kind != kFillSolid && fill->cacheKey != key) {
        fill->pixelColor(fill, x);
        fill->cacheKey = key;
    }
    return fill->colour;
}

}  // namespace

// The single-pixel twin of composeLayersOverSpan; grouping, skipping and the returned count must
// stay in step with it.
int32_t composeLayersForPixel(RasterFill* const* fills, int32_t n, int32_t x, int32_t key, SpanPixel* destination,
                              int32_t depth) {
    if (n < 1)
        return n;
    RasterFill* first = fills[n - 1];
    if (!first->layers)
        return n;
    uint16_t id = first->layers->ids[std::max(depth, 0)];
    while (n >= 1 && inGroup(fills[n - 1], depth, id)) {
        RasterFill* f = fills[n - 1];
        uint8_t mode;
        int32_t i = enteredLayer(f->layers, depth, &mode);
        RasterShaderInstance* instance = layerShader(f, i, mode);
        if (depth == -1 && leftOut(f, i)) {
            --n;
            continue;
        }
        RasterFill* above = n > 1 ? fills[n - 2] : nullptr;
        if (above && above->layers && above->layers->count > i && i < f->layers->count &&
            above->layers->ids[i] == f->layers->ids[i]) {
            SpanPixel layer = spanPixel(0, 0, 0, 0);
            n = composeLayersForPixel(fills, n, x, key, &layer, i);
            f->layers->current = static_cast<uint8_t>(i);
            if (i < f->layers->count)
                if (const ColorTransformTables* t = tableOf(f->layers, i, f->owner))
                    applyColorTables(t, &layer, 1);
            blendPixel(layer, destination, mode, instance);
        } else {
            // A copy, so the transforms below do not alter the colour cached in the fill.
            SpanPixel c = fillColourAt(f, x, key);
            f->layers->current = static_cast<uint8_t>(i | RasterLayerStack::kApplyFollowing);
            int32_t position = 0;
            while (const ColorTransformTables* t = nextLayerTable(f->layers, f->owner, &position))
                applyColorTables(t, &c, 1);
            blendPixel(c, destination, mode, instance);
            --n;
        }
    }
    return n;
}

}  // namespace tuvo
