// A small collected list that keeps recently built, rebuildable objects alive
// (traits bindings, traits metadata, method signatures) up to a capacity,
// evicting a random member when full. Owners hold the members weakly and
// rebuild them after they were collected.
#pragma once

#include <cstdint>

#include "vm/core/RandomGenerator.h"
#include "vm/gc/GC.h"

namespace tuvo {

// A member of a QCache: a collected object whose link word (the word after
// its virtual table) chains the cache's members.
class QCacheMember : public GCTraceableObject {
public:
    QCacheMember* qcacheNext = nullptr;
};

class QCache : public GCTraceableObject {
public:
    static constexpr uint32_t kUnbounded = 0xFFFFFFFFu;

    // capacity 0: unbounded.
    QCache(uint32_t capacity, GC* gc);
    ~QCache() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    // Links the member in front; when full first takes out a random member
    // and returns it (else null).
    QCacheMember* add(QCacheMember* member);
    void flush();
    void resize(uint32_t capacity);

    uint32_t count() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    QCacheMember* first() const { return first_; }

private:
    GC* gc_;
    QCacheMember* first_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_;
    RandomGenerator random_;
};

}  // namespace tuvo
