/*
 * Chains members through their own link word, so a member can be in one list at a time, and only
 * once. add puts the new member in front, after unlinking a random one when count_ has reached
 * capacity_. flush and resize leave the list empty.
 */
#include "vm/core/QCache.h"

#include "vm/gc/WriteBarrier.h"

namespace tuvo {

QCache::QCache(uint32_t capacity, GC* gc) : gc_(gc), capacity_(capacity == 0 ? kUnbounded : capacity) {
    random_.seed();
}

QCache::~QCache() {
    flush();
}

bool QCache::gcTrace(GC* gc, size_t cursor) {
    (void)cursor;
    // Members are linked through their own link words, which their tracers
    // do not know: mark the chain from here.
    for (QCacheMember* m = first_; m; m = m->qcacheNext)
        gc->markObject(m);
    return false;
}

QCacheMember* QCache::add(QCacheMember* member) {
    QCacheMember* evicted = nullptr;
    if (count_ >= capacity_ && first_) {
        uint32_t r = random_.nextBelow(static_cast<int32_t>(count_ > 0x7FFFFFFF ? 0x7FFFFFFF : count_));
        QCacheMember* previous = nullptr;
        QCacheMember* m = first_;
        // With count_ 4 and r 2, m stops on the third member and previous on the second; with r 0
        // previous stays null and first_ moves on.
        for (uint32_t i = 0; i < r && m->qcacheNext; i++) {
            previous = m;
            m = m->qcacheNext;
        }
        if (previous)
            writeBarrier(gc_, previous, &previous->qcacheNext, m->qcacheNext);
        else
            writeBarrier(gc_, this, &first_, m->qcacheNext);
        m->qcacheNext = nullptr;
        count_ -= 1;
        evicted = m;
    }
    writeBarrier(gc_, member, &member->qcacheNext, first_);
    writeBarrier(gc_, this, &first_, member);
    count_ += 1;
    return evicted;
}

void QCache::flush() {
    QCacheMember* m = first_;
    while (m) {
        QCacheMember* next = m->qcacheNext;
        m->qcacheNext = nullptr;
        m = next;
    }
    first_ = nullptr;
    count_ = 0;
}

// Empties the list first: add evicts at most one member a call, so a longer list would never
// shrink to fit.
void QCache::resize(uint32_t capacity) {
    flush();
    capacity_ = capacity == 0 ? kUnbounded : capacity;
}

}  // namespace tuvo
