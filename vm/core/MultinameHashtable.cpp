#include "vm/core/MultinameHashtable.h"

#include <new>

#include "vm/core/MathUtils.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

// The entry block: capacity entries of four words. The tracer marks names
// and namespaces, and values conservatively (they may or may not be
// pointers); the destructor, run when the block dies in a sweep, releases
// the counted names and namespaces.
class MultinameEntryBlock : public GCTraceableObject {
public:
    static MultinameEntryBlock* create(GC* gc, uint32_t capacity) {
        size_t bytes = sizeof(MultinameEntryBlock) +
                       checkedSizeMultiply(capacity, sizeof(MultinameHashtable::Entry));
        void* memory = gc->alloc(bytes, AllocZeroed | AllocFinalized | AllocExactTrace | AllocWithPointers);
        return ::new (memory) MultinameEntryBlock(capacity);
    }
    ~MultinameEntryBlock() override {
        for (uint32_t i = 0; i < capacity; i++) {
            clearRef(&entries[i].name);
            clearRef(&entries[i].ns);
        }
    }
    bool gcTrace(GC* gc, size_t cursor) override {
        (void)cursor;
        for (uint32_t i = 0; i < capacity; i++) {
            const MultinameHashtable::Entry& e = entries[i];
            if (!e.name)
                continue;
            gc->markObject(e.name);
            if (e.ns)
                gc->markObject(e.ns);
            gc->markConservative(e.value, InteriorPointers::Refused);
        }
        return false;
    }
    // Lets the block be freed without releasing anything (its words moved).
    void forget() { capacity = 0; }

    uint32_t capacity;
    MultinameHashtable::Entry entries[];

private:
    explicit MultinameEntryBlock(uint32_t c) : capacity(c) {}
};

const MultinameHashtable::Entry MultinameHashtable::kNotFound = {nullptr, nullptr, 0, 0};
const MultinameHashtable::Entry MultinameHashtable::kAmbiguous = {nullptr, nullptr, ~uintptr_t(0), 0};

namespace {

inline uint32_t probeStart(const String* name, uint32_t capacity) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name) >> 3) & 0xFFFFFFF & (capacity - 1);
}

// Probes after which the growing steps have reached every entry: put and
// grow go on until they find an empty entry, which may lie beyond the
// first `capacity` probes (those reach only some capacity - 6 entries).
inline uint64_t probeLimit(uint32_t capacity) { return 2 * uint64_t(capacity); }

}  // namespace

MultinameHashtable::~MultinameHashtable() {
    // The block goes with the table; it is collected (and releases its
    // references) when nothing else holds it.
    block_ = nullptr;
}

bool MultinameHashtable::gcTrace(GC* gc, size_t cursor) {
    (void)cursor;
    if (block_)
        gc->markObject(block_);
    return false;
}

const MultinameHashtable::Entry& MultinameHashtable::entryAt(uint32_t i) const { return block_->entries[i]; }

void MultinameHashtable::init(uint32_t capacity) {
    if (capacity == 0)
        return;
    uint32_t c = nextPowerOfTwo(capacity);
    if (c == 0)
        abortOnTooLargeAllocation();
    MultinameEntryBlock* b = MultinameEntryBlock::create(gcOf(this), c);
    writeBarrier(gcOf(this), this, &block_, b);
    capacity_ = c;
    count_ = 0;
}

bool MultinameHashtable::matches(const Entry& e, String* name, const Namespace* ns) {
    if (e.name != name)
        return false;
    if (e.ns == ns)
        return true;
    return e.ns && ns && e.ns->uriWord() == ns->uriWord() && e.ns->kind() == kNamespacePublic &&
           uintptr_t(int64_t(ns->apiVersion())) >= (e.apiWord >> 1);
}

void MultinameHashtable::storeValue(Entry& e, uintptr_t value) {
    if (values_ == ValueWords::Pointers)
        writeBarrier(gcOf(block_), block_, &e.value, reinterpret_cast<void*>(value));
    else
        e.value = value;
}

void MultinameHashtable::put(String* name, Namespace* ns, uintptr_t value) {
    if (!block_ || (uint64_t(count_) * 5 + 5) >= uint64_t(capacity_) * 4) {
        if (!block_)
            init(8);
        else
            grow();
    }
    GC* gc = gcOf(block_);
    uint32_t mask = capacity_ - 1;
    uint32_t i = probeStart(name, capacity_), step = 7;
    uintptr_t multiple = 0;
    int64_t version = ns ? ns->apiVersion() : 0;
    for (;;) {
        Entry& e = block_->entries[i];
        if (!e.name) {
            count_++;
            name->markBoundName();
            writeBarrierRef(gc, block_, &e.name, name);
            writeBarrierRef(gc, block_, &e.ns, ns);
            e.apiWord = (kNoVersionMark << 1) | multiple;
            break;
        }
        if (e.name == name) {
            if (e.ns == ns)
                break;
            uintptr_t uriWord = ns ? ns->uriWord() : 0;
            uintptr_t entryUri = e.ns ? e.ns->uriWord() : 0;
            if (uriWord == entryUri) {
                if (ns && ns->kind() == kNamespacePublic && uintptr_t(version) >= (e.apiWord >> 1))
                    break;  // the same binding seen under a newer version
                // Another kind or an older version: a separate entry.
            } else {
                e.apiWord |= 1;
                multiple = 1;
            }
        }
        i = (i + step++) & mask;
    }
    Entry& e = block_->entries[i];
    storeValue(e, value);
    if (uintptr_t(version) * 2 < (e.apiWord & ~uintptr_t(1)))
        e.apiWord = (uintptr_t(version) << 1) | (e.apiWord & 1);
}

uintptr_t MultinameHashtable::get(String* name, Namespace* ns) const {
    if (!block_ || !name || !name->mayBeBoundName())
        return 0;
    uint32_t mask = capacity_ - 1;
    uint32_t i = probeStart(name, capacity_), step = 7;
    for (uint64_t probes = 0; probes < probeLimit(capacity_); probes++) {
        const Entry& e = block_->entries[i];
        if (!e.name)
            return 0;
        if (matches(e, name, ns))
            return e.value;
        i = (i + step++) & mask;
    }
    return 0;
}

const MultinameHashtable::Entry& MultinameHashtable::getMulti(String* name, const NamespaceSet* set) const {
    if (!block_ || !set || set->count() == 0 || !name || !name->mayBeBoundName())
        return kNotFound;
    uint32_t mask = capacity_ - 1;
    uint32_t i = probeStart(name, capacity_), step = 7;
    const Entry* candidate = nullptr;
    uint64_t probes = 0;
    for (; probes < probeLimit(capacity_); probes++) {
        const Entry& e = block_->entries[i];
        i = (i + step++) & mask;
        if (!e.name)
            return kNotFound;
        if (e.name != name)
            continue;
        for (uint32_t m = 0; m < set->count(); m++) {
            if (matches(e, name, set->at(m))) {
                candidate = &e;
                break;
            }
        }
        if (candidate)
            break;
    }
    if (!candidate)
        return kNotFound;
    if (!(candidate->apiWord & 1))
        return *candidate;
    // Another URI holds the name too: any other match with another value is
    // ambiguous.
    for (probes++; probes < probeLimit(capacity_); probes++) {
        const Entry& e = block_->entries[i];
        i = (i + step++) & mask;
        if (!e.name)
            break;
        if (e.name != name || e.value == candidate->value)
            continue;
        for (uint32_t m = 0; m < set->count(); m++) {
            if (matches(e, name, set->at(m)))
                return kAmbiguous;
        }
    }
    return *candidate;
}

uintptr_t MultinameHashtable::getByMultiname(const Multiname& m, Namespace** foundNamespace) const {
    if (m.isNamespaceSet()) {
        const Entry& e = getMulti(m.name, m.namespaceSet());
        if (foundNamespace)
            *foundNamespace = e.ns;
        return e.value;
    }
    Namespace* ns = m.singleNamespace();
    uintptr_t value = get(m.name, ns);
    if (foundNamespace)
        *foundNamespace = value ? ns : nullptr;
    return value;
}

uintptr_t MultinameHashtable::getName(String* name, Namespace** foundNamespace) const {
    for (uint32_t i = 0; block_ && i < capacity_; i++) {
        const Entry& e = block_->entries[i];
        if (e.name == name && name) {
            if (foundNamespace)
                *foundNamespace = e.ns;
            return e.value;
        }
    }
    if (foundNamespace)
        *foundNamespace = nullptr;
    return 0;
}

uint32_t MultinameHashtable::nextOccupied(uint32_t ordinal) const {
    for (uint32_t i = ordinal; block_ && i < capacity_; i++) {
        if (block_->entries[i].name)
            return i + 1;
    }
    return 0;
}

void MultinameHashtable::grow() {
    uint64_t fresh = uint64_t(capacity_) * 2;
    if (fresh > 0x40000000u)
        abortOnTooLargeAllocation();
    GC* gc = gcOf(this);
    MultinameEntryBlock* old = block_;
    MultinameEntryBlock* b = MultinameEntryBlock::create(gc, static_cast<uint32_t>(fresh));
    uint32_t mask = static_cast<uint32_t>(fresh) - 1;
    // Four words move as they are: counts and versions go with them. Each
    // entry goes to the first empty entry of its probe or to one it matches
    // (no two entries of the old table match each other's namespace object).
    for (uint32_t k = 0; k < old->capacity; k++) {
        const Entry& e = old->entries[k];
        if (!e.name)
            continue;
        uint32_t i = probeStart(e.name, static_cast<uint32_t>(fresh)), step = 7;
        while (b->entries[i].name)
            i = (i + step++) & mask;
        b->entries[i] = e;
    }
    old->forget();
    GC::freeObject(old);
    gc->barrierOnContainer(b);
    writeBarrier(gc, this, &block_, b);
    capacity_ = static_cast<uint32_t>(fresh);
}

MultinameBindingTable* MultinameBindingTable::create(GC* gc, uint32_t capacity) {
    auto* t = new (gc) MultinameBindingTable();
    t->init(capacity);
    return t;
}

MultinameTraitsTable* MultinameTraitsTable::create(GC* gc, uint32_t capacity) {
    auto* t = new (gc) MultinameTraitsTable();
    t->init(capacity);
    return t;
}

MultinameObjectTable* MultinameObjectTable::create(GC* gc, uint32_t capacity) {
    auto* t = new (gc) MultinameObjectTable();
    t->init(capacity);
    return t;
}

}  // namespace tuvo
