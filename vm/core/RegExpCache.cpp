/*
 * Reuses the entry with the lowest stamp when a pair is not found. lookup advances clock_ on a hit
 * or miss and stamps the entry with it; after a miss the caller must fill the emptied entry. Use
 * counts of evicted entries decide when the cache turns itself off.
 */
#include "vm/core/RegExpCache.h"

#include "vm/core/String.h"

namespace tuvo {

void RegExpCacheEntry::fill(String* s, String* f, RefCountedObject* c, int32_t o, int32_t e) {
    // New references are taken before old ones are dropped, so refilling with the same object
    // cannot free it in between.
    if (s)
        s->incrementRef();
    if (f)
        f->incrementRef();
    if (c)
        c->incrementRef();
    RefCountedObject* olds[3] = {source, flags, compiled};
    source = s;
    flags = f;
    compiled = c;
    for (RefCountedObject* old : olds)
        if (old)
            old->decrementRef();
    options = o;
    extra = e;
}

void RegExpCacheEntry::release() {
    RefCountedObject* olds[3] = {source, flags, compiled};
    source = nullptr;
    flags = nullptr;
    compiled = nullptr;
    for (RefCountedObject* old : olds)
        if (old)
            old->decrementRef();
    stamp = 0;
    uses = 0;
    options = 0;
    extra = 0;
}

RegExpCacheEntry* RegExpCache::lookup(String* source, String* flags, bool& hit) {
    hit = false;
    if (disabled_)
        return nullptr;
    RegExpCacheEntry* victim = &entries_[0];
    for (RegExpCacheEntry& e : entries_) {
        if (e.source == source && e.flags == flags && e.source) {
            clock_ += 1;
            e.stamp = clock_;
            e.uses += 1;
            hit = true;
            return &e;
        }
        if (e.stamp < victim->stamp)
            victim = &e;
    }
    // An entry hit three times has uses 4 and adds 3 to repeatUses_; an empty one has uses 0 and
    // counts nowhere.
    if (victim->uses == 1)
        singleUse_ += 1;
    else if (victim->uses > 1)
        repeatUses_ += victim->uses - 1;
    // At clock_ 1001, 11 single uses against 1 repeat disable the cache, yet this call still
    // returns its entry.
    if (clock_ > 1000 && singleUse_ > 10 * repeatUses_)
        disabled_ = true;
    victim->release();
    clock_ += 1;
    victim->stamp = clock_;
    victim->uses = 1;
    return victim;
}

bool RegExpCache::contains(String* source, String* flags) const {
    if (disabled_)
        return false;
    for (const RegExpCacheEntry& e : entries_)
        if (e.source && e.source == source && e.flags == flags)
            return true;
    return false;
}

void RegExpCache::clear() {
    for (RegExpCacheEntry& e : entries_)
        e.release();
    // Restarts together with the stamps, as an old stamp left behind would outrank newer entries.
    clock_ = 0;
    singleUse_ = 0;
    repeatUses_ = 0;
    disabled_ = false;
}

}  // namespace tuvo
