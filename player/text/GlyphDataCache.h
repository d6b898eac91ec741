// The caches of what the advanced anti-aliasing renderer computes for
// glyphs: normalized outlines, and finished glyph images. Entries are found
// by fixed-length keys of 32-bit words, kept within a byte budget and an
// entry limit, and evicted least recently used first; each carries the time
// stamp of its last use so that entries unused for a while can be aged out.
//
// Outlines belong to the cache. Images are shared: the cache holds one
// reference of each image it keeps, a glyph list that draws an image holds
// another, and an image somebody else still holds is never evicted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/base/GlyphImage.h"

namespace tuvo {

struct NormalizedOutline;

enum class GlyphDataKind : uint8_t { Outlines, Images };

// Whether a lookup counts as a use: a used entry becomes the newest, takes
// the time stamp and counts as a hit (a missing key as a miss).
enum class GlyphDataTouch : uint8_t { Peek, Use };

class GlyphDataCache {
public:
    // Null for a zero capacity, entry limit or key length.
    static std::unique_ptr<GlyphDataCache> create(uint32_t capacityBytes, uint32_t maxEntries, GlyphDataKind kind,
                                                 uint32_t log2Buckets, uint32_t keyWords);
    ~GlyphDataCache();
    GlyphDataCache(const GlyphDataCache&) = delete;
    GlyphDataCache& operator=(const GlyphDataCache&) = delete;

    // The outline or image of a key (of keyWords() words), or null.
    const NormalizedOutline* findOutline(const uint32_t* key, GlyphDataTouch touch, uint32_t stamp);
    GlyphImage* findImage(const uint32_t* key, GlyphDataTouch touch, uint32_t stamp);

    // Keeps an outline under a key that is not in the cache; a refused one
    // (larger than the whole budget) is handed back.
    std::unique_ptr<NormalizedOutline> insertOutline(const uint32_t* key, std::unique_ptr<NormalizedOutline> outline,
                                                     uint32_t stamp);
    // Keeps an image under a key that is not in the cache and takes a
    // reference of it; false (the caller keeps its own) when refused.
    bool insertImage(const uint32_t* key, GlyphImage* image, uint32_t stamp);

    // Evicts, oldest first, every entry last used at or before `stamp`
    // (stopping at an image still held elsewhere).
    void age(uint32_t stamp);

    GlyphDataKind kind() const { return kind_; }
    uint32_t keyWords() const { return keyWords_; }
    uint32_t capacity() const { return capacity_; }
    uint32_t bytesUsed() const { return bytesUsed_; }
    uint32_t entryCount() const { return entryCount_; }
    uint32_t hits() const { return hits_; }
    uint32_t misses() const { return misses_; }

    // What an entry costs besides its payload, in bytes.
    uint32_t entryBytes() const { return 48 + 4 * keyWords_; }
    // What a payload costs, in bytes.
    static uint32_t outlineBytes(const NormalizedOutline* outline);
    static uint32_t imageBytes(const GlyphImage* image);

private:
    struct Entry;
    GlyphDataCache(uint32_t capacity, uint32_t maxEntries, GlyphDataKind kind, uint32_t log2Buckets, uint32_t keyWords);
    uint32_t bucketOf(const uint32_t* key) const;
    Entry* find(const uint32_t* key, GlyphDataTouch touch, uint32_t stamp);
    bool insert(const uint32_t* key, void* payload, uint32_t payloadBytes, uint32_t stamp);
    // Unlinks the oldest entry and releases it; false when there is none or
    // it is an image held elsewhere.
    bool evictOldest();
    void makeNewest(Entry* e);
    void unlinkUse(Entry* e);
    void releasePayload(Entry* e);

    uint32_t capacity_;
    uint32_t bytesUsed_ = 0;
    uint32_t maxEntries_;
    uint32_t entryCount_ = 0;
    uint32_t hits_ = 0;
    uint32_t misses_ = 0;
    GlyphDataKind kind_;
    uint32_t keyWords_;
    uint32_t bucketMask_;
    std::vector<Entry*> buckets_;
    Entry* newest_ = nullptr;
    Entry* oldest_ = nullptr;
};

}  // namespace tuvo
