/*
 * Keeps glyph outlines or images by threading each entry on two lists at once: the chain of its
 * hash bucket, which lookups walk, and the use order, whose tail goes first. A lookup that counts
 * as a use moves its entry to the head and stamps it, so eviction and ageing both start from what
 * has rested longest. An insertion charges the entry's bytes and, past a limit, evicts from the
 * tail, stopping at an image held elsewhere. No lock is taken here, so callers sharing a cache
 * between threads must serialize their calls.
 */
#include "player/text/GlyphDataCache.h"

#include <cstring>

#include "player/text/GlyphPlacement.h"

namespace tuvo {

// An entry of a bucket's chain and of the use order (newest to oldest).
// The key words follow the record in the same allocation.
struct GlyphDataCache::Entry {
    Entry* next = nullptr;
    // Lets evictOldest unhook an entry without walking its chain. Slot addresses stay valid
    // because buckets_ keeps the size the constructor gave it.
    Entry** link = nullptr;  // the bucket slot or the previous entry's next
    Entry* older = nullptr;
    Entry* newer = nullptr;
    void* payload = nullptr;
    uint32_t payloadBytes = 0;
    uint32_t stamp = 0;
    uint32_t* key() { return reinterpret_cast<uint32_t*>(this + 1); }
};

namespace {

// Bob Jenkins' lookup2 mix.
inline void mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}

// lookup2 over 32-bit words.
uint32_t hashWords(const uint32_t* k, uint32_t length) {
    uint32_t a = 0x9E3779B9, b = 0x9E3779B9, c = 0x12311998;
    uint32_t left = length;
    while (left >= 3) {
        a += k[0];
        b += k[1];
        c += k[2];
        mix(a, b, c);
        k += 3;
        left -= 3;
    }
    // The length goes into c, which leaves a and b for the one or two words left over. A key of 5
    // words mixes words 0 to 2 in the loop, then adds word 4 to b and word 3 to a.
    c += length;
    if (left == 2)
        b += k[1];
    if (left >= 1)
        a += k[0];
    mix(a, b, c);
    return c;
}

}  // namespace

uint32_t GlyphDataCache::outlineBytes(const NormalizedOutline* outline) {
    return outline ? uint32_t(80 + 20 * outline->elements.size()) : 0;
}

uint32_t GlyphDataCache::imageBytes(const GlyphImage* image) {
    if (!image)
        return 0;
    // With no extra data, 10 by 12 pixels cost 32 + 120 = 152 bytes at format 0 and 32 + 480 = 512
    // at any other.
    uint32_t pixels = uint32_t(image->width) * image->height * (image->format ? 4 : 1);
    return 32 + 4 * uint32_t(image->extra.size()) + pixels;
}

std::unique_ptr<GlyphDataCache> GlyphDataCache::create(uint32_t capacityBytes, uint32_t maxEntries, GlyphDataKind kind,
                                                       uint32_t log2Buckets, uint32_t keyWords) {
    // An exponent above 24 is refused too, which keeps the constructor's shifts in range. Exponent
    // 0 is allowed: the mask is then 0 and all keys share one chain.
    if (capacityBytes == 0 || maxEntries == 0 || keyWords == 0 || log2Buckets > 24)
        return nullptr;
    return std::unique_ptr<GlyphDataCache>(new GlyphDataCache(capacityBytes, maxEntries, kind, log2Buckets, keyWords));
}

GlyphDataCache::GlyphDataCache(uint32_t capacity, uint32_t maxEntries, GlyphDataKind kind, uint32_t log2Buckets,
                               uint32_t keyWords)
    : capacity_(capacity),
      maxEntries_(maxEntries),
      kind_(kind),
      keyWords_(keyWords),
      bucketMask_((1u << log2Buckets) - 1),
      buckets_(size_t(1) << log2Buckets, nullptr) {}

GlyphDataCache::~GlyphDataCache() {
    for (Entry* e = newest_; e;) {
        // Read before the entry is freed. The bucket slots are left dangling, since the table goes
        // away with the cache.
        Entry* older = e->older;
        releasePayload(e);
        e->~Entry();
        ::operator delete(e);
        e = older;
    }
}

uint32_t GlyphDataCache::bucketOf(const uint32_t* key) const { return hashWords(key, keyWords_) & bucketMask_; }

GlyphDataCache::Entry* GlyphDataCache::find(const uint32_t* key, GlyphDataTouch touch, uint32_t stamp) {
    Entry* e = buckets_[bucketOf(key)];
    // The hash just picks the chain; the full key decides the match.
    while (e && std::memcmp(e->key(), key, 4 * size_t(keyWords_)) != 0)
        e = e->next;
    // A peek leaves order, stamp and counters alone, so it does not protect an entry from eviction
    // or ageing.
    if (touch == GlyphDataTouch::Use) {
        if (e) {
            ++hits_;
            makeNewest(e);
            e->stamp = stamp;
        } else {
            ++misses_;
        }
    }
    return e;
}

const NormalizedOutline* GlyphDataCache::findOutline(const uint32_t* key, GlyphDataTouch touch, uint32_t stamp) {
    // A cache of the other kind answers null without a lookup, so the cast fits the payload and no
    // miss is counted.
    Entry* e = kind_ == GlyphDataKind::Outlines ? find(key, touch, stamp) : nullptr;
    return e ? static_cast<const NormalizedOutline*>(e->payload) : nullptr;
}

GlyphImage* GlyphDataCache::findImage(const uint32_t* key, GlyphDataTouch touch, uint32_t stamp) {
    Entry* e = kind_ == GlyphDataKind::Images ? find(key, touch, stamp) : nullptr;
    return e ? static_cast<GlyphImage*>(e->payload) : nullptr;
}

std::unique_ptr<NormalizedOutline> GlyphDataCache::insertOutline(const uint32_t* key,
                                                                 std::unique_ptr<NormalizedOutline> outline,
                                                                 uint32_t stamp) {
    // The unique_ptr lets go only after insert has taken the pointer. A null outline is accepted
    // at a payload cost of 0; a later use of its key counts as a hit although findOutline returns
    // null.
    if (kind_ != GlyphDataKind::Outlines || !insert(key, outline.get(), outlineBytes(outline.get()), stamp))
        return outline;
    outline.release();
    return nullptr;
}

bool GlyphDataCache::insertImage(const uint32_t* key, GlyphImage* image, uint32_t stamp) {
    if (kind_ != GlyphDataKind::Images || !image || !insert(key, image, imageBytes(image), stamp))
        return false;
    return true;
}

bool GlyphDataCache::insert(const uint32_t* key, void* payload, uint32_t payloadBytes, uint32_t stamp) {
    // Checked before the reference is taken, so a refusal leaves nothing to undo.
    if (payloadBytes > capacity_)
        return false;
    if (kind_ == GlyphDataKind::Images)
        static_cast<GlyphImage*>(payload)->references += 1;
    uint32_t countBefore = entryCount_;
    uint32_t bytesBefore = bytesUsed_;
    void* memory = ::operator new(sizeof(Entry) + 4 * size_t(keyWords_));
    Entry* e = new (memory) Entry();
    std::memcpy(e->key(), key, 4 * size_t(keyWords_));
    e->payload = payload;
    e->payloadBytes = payloadBytes;
    e->stamp = stamp;
    // At the end of the key's chain.
    Entry** slot = &buckets_[bucketOf(key)];
    while (*slot)
        slot = &(*slot)->next;
    *slot = e;
    e->link = slot;
    makeNewest(e);
    bytesUsed_ += entryBytes() + payloadBytes;
    entryCount_ += 1;
    // One insertion adds one entry, so one eviction restores the count. If the tail is an image
    // held elsewhere, the cache stays over its entry limit.
    if (countBefore >= maxEntries_)
        evictOldest();
    if (capacity_ < payloadBytes + bytesBefore)
        while (bytesUsed_ > capacity_ && evictOldest()) {
        }
    return true;
}

void GlyphDataCache::makeNewest(Entry* e) {
    if (e == newest_)
        return;
    // A new entry has no neighbours and is neither end of the order, so for it this changes
    // nothing.
    unlinkUse(e);
    e->older = newest_;
    e->newer = nullptr;
    if (newest_)
        newest_->newer = e;
    newest_ = e;
    if (!oldest_)
        oldest_ = e;
}

void GlyphDataCache::unlinkUse(Entry* e) {
    if (e->newer)
        e->newer->older = e->older;
    else if (newest_ == e)
        newest_ = e->older;
    if (e->older)
        e->older->newer = e->newer;
    else if (oldest_ == e)
        oldest_ = e->newer;
    e->older = e->newer = nullptr;
}

bool GlyphDataCache::evictOldest() {
    Entry* e = oldest_;
    if (!e)
        return false;
    // A count of 1 is the cache's own reference. A held tail blocks eviction altogether; the newer
    // entries are not tried in its place.
    if (kind_ == GlyphDataKind::Images && static_cast<GlyphImage*>(e->payload)->references > 1)
        return false;
    unlinkUse(e);
    *e->link = e->next;
    if (e->next)
        e->next->link = e->link;
    bytesUsed_ -= entryBytes() + e->payloadBytes;
    entryCount_ -= 1;
    releasePayload(e);
    e->~Entry();
    ::operator delete(e);
    return true;
}

void GlyphDataCache::age(uint32_t stamp) {
    // With stamps that do not run backwards the tail has the smallest one, so the walk can end at
    // the first later stamp: of 3, 5 and 9, age(5) removes 3 and 5.
    while (oldest_ && oldest_->stamp <= stamp && evictOldest()) {
    }
}

void GlyphDataCache::releasePayload(Entry* e) {
    if (kind_ == GlyphDataKind::Outlines)
        delete static_cast<NormalizedOutline*>(e->payload);
    else
        releaseGlyphImage(static_cast<GlyphImage*>(e->payload));
    e->payload = nullptr;
}

}  // namespace tuvo
