/*
 * Packs glyph coverage into one texture and batches the quads that draw from it. place gives a
 * slot a rectangle, addQuad appends to the vertex and index arrays, and flush brings the texture
 * up to date before drawBatch draws and empties them. The slot's dirty flag links these steps:
 * placing a glyph or allocating the texture sets it, and a successful upload clears it. Slots are
 * borrowed pointers, so their owner must keep them alive while they are listed here.
 */
#include "player/render/gpu/GlyphAtlas.h"

#include <algorithm>

#include "player/base/RenderState.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/base/GlyphImage.h"

namespace tuvo {

namespace {

// Tallest first, then widest.
bool packsBefore(const GlyphSlot* a, const GlyphSlot* b) {
    if (a->image->height != b->image->height)
        return a->image->height > b->image->height;
    return a->image->width > b->image->width;
}

}  // namespace

GlyphAtlas::GlyphAtlas() = default;

GlyphAtlas::~GlyphAtlas() {
    if (texture_)
        texture_->release(renderer_, releaseFor(renderer_));
}

bool GlyphAtlas::hasTexture() const { return texture_ && texture_->isValid(); }

void GlyphAtlas::insertSorted(GlyphSlot* slot) {
    // upper_bound puts a slot behind those of equal size and keeps slots_ in the order that the
    // std::merge in mergeFrom depends on.
    slots_.insert(std::upper_bound(slots_.begin(), slots_.end(), slot, packsBefore), slot);
}

bool GlyphAtlas::place(GlyphSlot& slot) {
    PackedRect rect;
    // A failed allocation leaves the slot untouched, so the caller can offer it to another atlas.
    if (!packer_.allocate(slot.image->width, slot.image->height, rect))
        return false;
    slot.rect = rect;
    slot.atlas = this;
    slot.dirty = true;
    insertSorted(&slot);
    return true;
}

void GlyphAtlas::addQuad(GpuRenderer* renderer, const GlyphSlot& slot, const GlyphQuad& quad, uint32_t color) {
    // 16-bit indices reach four vertices of at most this many quads.
    if (quads_ == kMaxBatchQuads)
        flush(renderer);
    // At most 16382 quads are batched at this point, so base is at most 4 * 16382 = 65528 and the
    // last index, base + 3 = 65531, fits in 16 bits.
    auto base = static_cast<uint16_t>(4 * quads_);
    float left = static_cast<float>(quad.left), right = static_cast<float>(quad.right);
    float top = static_cast<float>(quad.top), bottom = static_cast<float>(quad.bottom);
    float x0 = static_cast<float>(slot.rect.x), x1 = static_cast<float>(slot.rect.x + slot.rect.width);
    float y0 = static_cast<float>(slot.rect.y), y1 = static_cast<float>(slot.rect.y + slot.rect.height);
    // The image's rows run upward: its last row is the quad's top.
    positions_.insert(positions_.end(), {left, top, right, top, left, bottom, right, bottom});
    texels_.insert(texels_.end(), {x0, y1, x1, y1, x0, y0, x1, y0});
    colors_.insert(colors_.end(), {color, color, color, color});
    // The two triangles share the edge from right top to left bottom: the first quad gives 0, 1, 2
    // and 1, 2, 3, the second 4, 5, 6 and 5, 6, 7.
    indices_.insert(indices_.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                     static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                     static_cast<uint16_t>(base + 3)});
    ++quads_;
}

// A failed upload leaves the slot dirty, so the next flush that has quads tries it again.
bool GlyphAtlas::upload(GpuRenderer* renderer, GlyphSlot& slot) {
    const GlyphImage& image = *slot.image;
    if (!texture_->upload(renderer, slot.rect.x, slot.rect.y, image.width, image.height, image.pixels.data(),
                          image.width, kTexelAlpha8, nullptr))
        return false;
    slot.dirty = false;
    return true;
}

void GlyphAtlas::flush(GpuRenderer* renderer) {
    if (quads_ == 0)
        return;
    packer_.pruneOutsideExtent();
    if (!texture_) {
        texture_.reset(renderer->createTexture(this));
        renderer_ = renderer;
    }
    if (!texture_->isValid()) {
        // New, or lost with the context: storage for the space used now,
        // and every glyph again.
        if (!texture_->allocate(renderer, packer_.extentRight(), packer_.extentBottom(), kTexelAlpha8)) {
            // Without storage nothing can be drawn: the texture object is dropped so that a later
            // flush creates another, and drawBatch(nullptr) discards the quads. The slots keep
            // their places.
            texture_->release(renderer, GlNameRelease::Delete);
            texture_.reset();
            drawBatch(nullptr);
            return;
        }
        width_ = texture_->width();
        height_ = texture_->height();
        for (GlyphSlot* slot : slots_)
            slot->dirty = true;
    }
    for (GlyphSlot* slot : slots_)
        if (slot->dirty)
            upload(renderer, *slot);
    drawBatch(renderer);
}

void GlyphAtlas::drawBatch(GpuRenderer* renderer) {
    if (renderer) {
        RenderState state;
        int32_t factor = renderer->antiAliasFactor();
        // Quads are in device pixels, so they are scaled up to the anti-aliased size: a factor of
        // 2 gives 2 * kFixedOne on both axes, with no translation.
        state.matrix = SMATRIX{factor * kFixedOne, 0, 0, factor * kFixedOne, 0, 0, kMatrixFixed};
        state.colorTransform.setIdentity();
        renderer->flushBatch();
        if (renderer->beginVertexColorPaint(state, this))
            renderer->drawColoredTriangles(positions_.data(), texels_.data(), colors_.data(), indices_.data(),
                                           static_cast<int32_t>(indices_.size()));
        // Set even when the paint could not begin. From here on the manager places no new glyph in
        // this atlas until its beginFrame clears the flag.
        drawnThisFrame = true;
    }
    quads_ = 0;
    positions_.clear();
    texels_.clear();
    colors_.clear();
    indices_.clear();
}

// Both slot lists are already in packsBefore order, so one linear merge gives the placing order.
// Quads still batched in either atlas would keep texel positions from before the move, so both
// batches must be empty.
void GlyphAtlas::mergeFrom(GlyphAtlas& other, std::vector<GlyphSlot*>& lost) {
    std::vector<GlyphSlot*> all;
    all.reserve(slots_.size() + other.slots_.size());
    std::merge(slots_.begin(), slots_.end(), other.slots_.begin(), other.slots_.end(), std::back_inserter(all),
               packsBefore);
    other.slots_.clear();
    slots_.clear();
    // The texture object itself stays, without storage, so the next flush allocates it at the new
    // extent and uploads the slots again.
    if (texture_)
        texture_->release(renderer_, GlNameRelease::Delete);
    packer_.reset();
    for (GlyphSlot* slot : all) {
        // Cleared first, so that a slot handed back in lost does not point at an atlas that no
        // longer lists it.
        slot->atlas = nullptr;
        if (!place(*slot))
            lost.push_back(slot);
    }
}

bool GlyphAtlas::bind(GpuRenderer* renderer, int32_t unit, int32_t, int32_t) {
    // Nearest sampling is used whatever mode is asked for: linear sampling at the edge of a
    // glyph's rectangle could blend in texels from outside it.
    return texture_ && texture_->isValid() && texture_->bind(renderer, unit, kFilterNearest);
}

void GlyphAtlas::unbind(GpuRenderer* renderer, int32_t unit) {
    if (texture_)
        texture_->unbind(renderer, unit);
}

void GlyphAtlas::release(GpuRenderer* renderer, GlNameRelease names) {
    if (texture_)
        texture_->release(renderer, names);
}

}  // namespace tuvo
