/*
 * Owns the glyph slots and atlases and carries a glyph from request to draw. addGlyph batches a
 * glyph that already has an atlas at once and queues others by size in pending_; flush places the
 * queued ones and draws the atlases. beginFrame belongs before the first glyphs of a screen
 * update: it reopens drawn atlases and merges small ones if new ones were added. An entry in
 * slots_ holds one reference to its image, given back by forget or clear.
 */
#include "player/render/gpu/GlyphAtlasManager.h"

#include <algorithm>

#include "player/base/GlyphImage.h"

namespace tuvo {

GlyphAtlasManager::GlyphAtlasManager(GpuRenderer* renderer) : renderer_(renderer) {
    renderer_->registerTexture(this);
}

GlyphAtlasManager::~GlyphAtlasManager() {
    if (renderer_)
        renderer_->unregisterTexture(this);
    clear();
}

void GlyphAtlasManager::addGlyph(GlyphImage* image, const GlyphQuad& quad, uint32_t color) {
    if (!image || image->format != 0 || image->width < 1 || image->height < 1 || image->width > kMaxGlyphSide ||
        image->height > kMaxGlyphSide || image->pixels.size() < size_t{image->width} * image->height)
        return;
    // One slot serves all quads of an image. The reference is taken when the entry is created, to
    // match the single release in forget or clear.
    std::unique_ptr<GlyphSlot>& entry = slots_[image];
    if (!entry) {
        entry = std::make_unique<GlyphSlot>();
        entry->image = image;
        image->references += 1;
    }
    GlyphSlot* slot = entry.get();
    if (slot->atlas) {
        slot->atlas->addQuad(renderer_, *slot, quad, color);
        return;
    }
    Pending p{slot, quad, color};
    // Glyphs of equal size stay in the order they arrived. An image can wait here several times;
    // once flush has placed one entry, the rest find the slot's atlas set.
    auto at = std::upper_bound(pending_.begin(), pending_.end(), p, [](const Pending& a, const Pending& b) {
        if (a.slot->image->height != b.slot->image->height)
            return a.slot->image->height > b.slot->image->height;
        return a.slot->image->width > b.slot->image->width;
    });
    pending_.insert(at, p);
}

bool GlyphAtlasManager::placeGlyph(GlyphSlot& slot) {
    for (const std::unique_ptr<GlyphAtlas>& atlas : atlases_)
        if (!atlas->drawnThisFrame && atlas->place(slot))
            return true;
    // The new atlas goes to the front, so the next glyphs of this flush try it first. atlasAdded_
    // asks the next beginFrame to sort and merge.
    atlases_.insert(atlases_.begin(), std::make_unique<GlyphAtlas>());
    atlasAdded_ = true;
    return atlases_.front()->place(slot);
}

void GlyphAtlasManager::flush() {
    for (const Pending& p : pending_) {
        // A glyph that finds no place is not drawn this time.
        if (p.slot->atlas || placeGlyph(*p.slot))
            p.slot->atlas->addQuad(renderer_, *p.slot, p.quad, p.color);
    }
    pending_.clear();
    for (const std::unique_ptr<GlyphAtlas>& atlas : atlases_) {
        atlas->flush(renderer_);
        // The flag can also stem from an earlier flush of this update, so an atlas without quads
        // now may still ask for reopening.
        if (atlas->drawnThisFrame)
            reopenAtlases_ = true;
    }
}

void GlyphAtlasManager::beginFrame() {
    if (reopenAtlases_)
        for (const std::unique_ptr<GlyphAtlas>& atlas : atlases_)
            atlas->drawnThisFrame = false;
    // Merging drops textures and moves glyphs, so it waits until here, after flush has emptied the
    // batches.
    if (atlasAdded_)
        reorganize();
    reopenAtlases_ = atlasAdded_ = false;
}

// This order must match the sort in reorganize, or upper_bound would search a list not sorted by
// its own comparison.
void GlyphAtlasManager::insertSorted(std::unique_ptr<GlyphAtlas> atlas) {
    auto at = std::upper_bound(atlases_.begin(), atlases_.end(), atlas,
                               [](const std::unique_ptr<GlyphAtlas>& a, const std::unique_ptr<GlyphAtlas>& b) {
                                   if (a->usedHeight() != b->usedHeight())
                                       return a->usedHeight() < b->usedHeight();
                                   return a->usedWidth() < b->usedWidth();
                               });
    atlases_.insert(at, std::move(atlas));
}

void GlyphAtlasManager::reorganize() {
    // Smallest first, then neighbours that fit in one atlas together are
    // merged, from the head again after each merge.
    std::stable_sort(atlases_.begin(), atlases_.end(),
                     [](const std::unique_ptr<GlyphAtlas>& a, const std::unique_ptr<GlyphAtlas>& b) {
                         if (a->usedHeight() != b->usedHeight())
                             return a->usedHeight() < b->usedHeight();
                         return a->usedWidth() < b->usedWidth();
                     });
    for (size_t i = 0; i + 1 < atlases_.size();) {
        GlyphAtlas& a = *atlases_[i];
        // The limit of 0x20000 is 131072 texels, the area of 512 x 256. A larger atlas ends the
        // search even if a later one uses less area, since the list is ordered by height and then
        // width.
        if (a.usedArea() > kMergeLimit)
            break;
        GlyphAtlas& b = *atlases_[i + 1];
        // Both sums must fit: 200 x 100 and 300 x 120 give 500 and 220 and are merged, while 300 x
        // 100 and 250 x 120 give a width of 550 and are passed over.
        if (a.usedWidth() + b.usedWidth() > 511 || a.usedHeight() + b.usedHeight() > 511) {
            ++i;
            continue;
        }
        std::vector<GlyphSlot*> lost;
        b.mergeFrom(a, lost);
        // A glyph that lost its place is dropped entirely; the next addGlyph for its image starts
        // with a new slot. No pending entry can point at it, since flush empties pending_ after
        // placing.
        for (GlyphSlot* slot : lost)
            forget(slot);
        // The surviving atlas is moved out before the erase removes both positions, then filed
        // again under its new size.
        std::unique_ptr<GlyphAtlas> merged = std::move(atlases_[i + 1]);
        atlases_.erase(atlases_.begin() + static_cast<std::ptrdiff_t>(i), atlases_.begin() + static_cast<std::ptrdiff_t>(i + 2));
        insertSorted(std::move(merged));
        i = 0;
    }
}

void GlyphAtlasManager::forget(GlyphSlot* slot) {
    // The slot dies with its map entry, so the image pointer is copied out first.
    GlyphImage* image = slot->image;
    slots_.erase(image);
    releaseGlyphImage(image);
}

void GlyphAtlasManager::clear() {
    // Pending entries and atlases hold plain pointers to the slots, so they go before slots_ does.
    pending_.clear();
    atlases_.clear();
    for (auto& entry : slots_)
        releaseGlyphImage(entry.first);
    slots_.clear();
    reopenAtlases_ = atlasAdded_ = false;
}

void GlyphAtlasManager::releaseTexture(GpuRenderer* renderer) {
    for (const std::unique_ptr<GlyphAtlas>& atlas : atlases_)
        atlas->release(renderer, releaseFor(renderer));
}

}  // namespace tuvo
