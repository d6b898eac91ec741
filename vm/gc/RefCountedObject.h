// Collected objects with deferred reference counts. References from other
// collected objects and from roots are counted by the write barriers;
// references from the machine stack are not. An object whose count is zero
// sits on the zero count table (ZCT) until a reap frees it, unless a stack
// word pins it. The count word that follows the virtual table pointer is
// described in CountWord.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/CountWord.h"
#include "vm/gc/GC.h"

namespace tuvo {

class RefCountedObject : public GCTraceableObject {
public:
    // Always from the reference-counted row (which holds pointers and
    // finalizes). Exact tracing is the default; pass flags without
    // AllocExactTrace for an object scanned conservatively.
    static void* operator new(size_t size, GC* gc, uint32_t flags = AllocExactTrace) {
        return gc->alloc(size, flags | AllocRefCounted | AllocFinalized | AllocWithPointers);
    }
    // Its own deletes (they free as its bases' do): a delete is paired with
    // the new of its class.
    static void operator delete(void* p) { GCTraceableObject::operator delete(p); }
    static void operator delete(void* p, GC*, uint32_t) { GCTraceableObject::operator delete(p); }

    // type: what the sampler records for the object (1 for plain counted
    // objects).
    // A new object starts at count zero on the zero count table (a reap
    // frees it unless it is stored or on the stack by then). Inline: every
    // counted object's construction runs it.
    // One made in a young block (GC::allocYoung) is young from the start
    // and stays off the table: the reap finds it in its block.
    explicit RefCountedObject(uintptr_t type = 1) {
        GCBlock* block = gcBlockOf(this);
        GC* gc = block->gc;
        if (block->kind == GCBlockYoung) {
            composite = 1 | kRCYoung;
            gc->zct().youngUnreaped = 1;
        } else {
            composite = 1;
            gc->zct().add(this, &composite);
        }
        if (SamplerHook* hook = gc->samplerHook())
            recordNewType(hook, type);
    }
    // An object in an item GC::allocYoungQuiet gave: young from the start,
    // the reap already told, no sampler to record it.
    struct QuietYoung {};
    explicit RefCountedObject(QuietYoung) { composite = 1 | kRCYoung; }
    // A new object whose maker hands it straight to one holder: it starts
    // at count one, off the table, the count being the holder's, so that it
    // is neither listed nor taken off the table on its way there. The maker
    // stores it with a counted store and then releases this count (a store
    // that took over the count would do as well). Never for young objects:
    // only objects of the counted row.
    struct HeldOnce {};
    explicit RefCountedObject(HeldOnce, uintptr_t type = 1) {
        composite = 2;
        if (SamplerHook* hook = gcBlockOf(this)->gc->samplerHook())
            recordNewType(hook, type);
    }
    ~RefCountedObject() override;
    bool gcTrace(GC* gc, size_t cursor) override {
        (void)gc;
        (void)cursor;
        return false;
    }
    // Counts the references a young object holds uncounted, when it is
    // promoted (ZCT.h); the bit is already clear. Only script objects are
    // ever young.
    virtual void countYoungReferences() {}

    void incrementRef() {
        uint32_t w = composite;
        if (w == 0 || (w & kRCSticky))
            return;
        w += 1;
        if ((w & kRCCountMask) == kRCCountMask) {
            composite = w | kRCSticky;
            return;
        }
        if (w & (kRCInZCT | kRCYoung)) {
            if (w & kRCYoung) {
                gcOf(this)->zct().escape(this, w);
                return;
            }
            gcOf(this)->zct().remove(this, w);
            w &= kRCKeptOffTable;
        }
        composite = w;
    }
    void decrementRef() {
        uint32_t w = composite;
        if (w == 0 || (w & kRCSticky) || (w & kRCCountMask) == 1)
            return;
        w -= 1;
        composite = w;
        if ((w & kRCCountMask) == 1)
            gcOf(this)->zct().add(this, &composite);
    }

    // Counted references (0 for an uncounted or saturated object).
    uint32_t refCount() const { return composite == 0 ? 0 : (composite & kRCCountMask) - 1; }
    bool isSticky() const { return composite & kRCSticky; }
    bool inZCT() const { return composite & kRCInZCT; }
    bool isPinned() const { return composite & kRCPinned; }
    bool isYoung() const { return composite & kRCYoung; }
    uint32_t countWord() const { return composite; }

    uint32_t composite;

private:
    void recordNewType(SamplerHook* hook, uintptr_t type);
};

static_assert(sizeof(void*) == 8, "the count word sits at offset 8");

}  // namespace tuvo
