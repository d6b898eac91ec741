/*
 * Finds the method that answers an interface call, filling a dispatch table's interface slots on
 * first use. installInterfaceStubs puts one resolver in all slots; the first call through a slot
 * replaces it with a MethodEnv if one interface method falls there, or with a sorted conflict stub
 * if several do, and a table with none of its own takes its base's content. Calls go through the
 * entry point stored in the slot's object, which also tells the kinds of content apart.
 * findInterfaceMethod follows the same steps but returns the MethodEnv instead of calling it.
 */
#include "vm/exec/InterfaceSlots.h"

#include <new>

#include "vm/core/ErrorMessages.h"
#include "vm/core/MultinameHashtable.h"
#include "vm/core/ScriptValue.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

// Maps the raw receiver word of a call to its dispatch table. It starts out null, so
// interfaceConflictEntry tests it before use.
DispatchTable* (*receiverDispatchTable)(void* object) = nullptr;

[[noreturn]] static void raiseNotImplemented(DispatchTable* receiverTable, MethodInfo* identity);

namespace {

// A candidate of one slot: a temporary collected node, freed once used.
struct CandidateNode : public GCObject {
    CandidateNode* next;
    // The interface's own method, which callers pass to say what they want called.
    MethodInfo* identity;
    // Index of the implementing method in the class's dispatch table, not in the interface's.
    uint64_t dispatchId;
};

// Tokuda's gaps: ceil((9^k - 4^k) / (5 * 4^(k-1))), first 24 terms.
const uint64_t* tokudaGaps() {
    // Computed on the first call and kept. The series starts 1, 4, 9, 20, 46: for k = 2, (81 - 16)
    // / 20 = 3.25 rounds up to 4.
    static uint64_t gaps[24];
    static bool made = false;
    if (!made) {
        double p9 = 9, p4 = 4, p4m1 = 1;
        for (int k = 1; k <= 24; ++k) {
            double h = (p9 - p4) / (5 * p4m1);
            uint64_t c = uint64_t(h);
            if (double(c) < h)
                ++c;
            gaps[k - 1] = c;
            p9 *= 9;
            p4 *= 4;
            p4m1 *= 4;
        }
        made = true;
    }
    return gaps;
}

// A Shell sort by the address of identity, the order that the binary search in
// InterfaceConflictStub::find relies on. Gaps of n or more are skipped: 5 pairs are sorted with
// gap 4, then with gap 1.
void sortPairs(InterfaceConflictStub::Pair* a, uint32_t n) {
    const uint64_t* gaps = tokudaGaps();
    int g = 23;
    while (g >= 0 && gaps[g] >= n)
        --g;
    for (; g >= 0; --g) {
        uint64_t gap = gaps[g];
        for (uint64_t i = gap; i < n; ++i) {
            InterfaceConflictStub::Pair v = a[i];
            uint64_t j = i;
            while (j >= gap && uintptr_t(a[j - gap].identity) > uintptr_t(v.identity)) {
                a[j] = a[j - gap];
                j -= gap;
            }
            a[j] = v;
        }
    }
}

// Walks the interfaces among the class's supertypes and lists the methods whose identity falls in
// slot k, each with the dispatch id the class gives the same name. Returns null with a count of 0
// if there are none; otherwise the caller frees the nodes.
CandidateNode* collectInterfaceMethods(DispatchTable* table, uint32_t k, uint32_t* count) {
    *count = 0;
    Traits* t = table->traits();
    if (!(t->flags() & kTraitsHasInterfaces))
        return nullptr;
    GC* gc = gcOf(table);
    TraitsBindings* cb = t->bindings();
    CandidateNode* list = nullptr;
    auto add = [&](MethodInfo* identity, uint64_t id) {
        auto* node = new (gc, AllocZeroed | AllocWithPointers) CandidateNode();
        node->next = list;
        node->identity = identity;
        node->dispatchId = id;
        list = node;
        ++*count;
    };
    for (Traits* const* s = t->secondarySupertypes(); *s; ++s) {
        Traits* it = *s;
        if (!it->isInterface())
            continue;
        TraitsBindings* ib = it->bindings();
        MultinameBindingTable* names = ib->names();
        for (uint32_t o = names->nextIndex(0); o; o = names->nextIndex(o)) {
            Binding b = names->valueAt(o);
            uint32_t kind = bindingKind(b);
            if (kind != kBindMethod && kind != kBindGetter && kind != kBindSetter && kind != kBindGetSet)
                continue;
            // The same name and namespace looked up in the class give the index of its
            // implementation.
            Binding mine = cb->findBinding(names->keyAt(o), names->namespaceAt(o));
            auto methodAt = [ib](uint32_t i) -> MethodInfo* {
                return ib->hasTables() && i < ib->methodCount() ? ib->method(i) : nullptr;
            };
            if (kind == kBindMethod || kind == kBindGetter || kind == kBindGetSet) {
                MethodInfo* m = methodAt(bindingIndex(b));
                if (m && interfaceSlotOf(m) == k)
                    add(m, bindingIndex(mine));
            }
            // A setter sits one past its accessor's binding index in both tables: if the interface
            // binding has index 6 and the class's has 9, the getter pairs method 6 with id 9 and
            // the setter method 7 with id 10.
            if (kind == kBindSetter || kind == kBindGetSet) {
                MethodInfo* m = methodAt(bindingIndex(b) + 1);
                if (m && interfaceSlotOf(m) == k)
                    add(m, uint64_t(bindingIndex(mine)) + 1);
            }
        }
    }
    return list;
}

// Returns false and leaves the slot as it was when no interface method of this class falls in slot
// k, so that the caller can try the base classes.
bool buildInterfaceSlot(DispatchTable* table, uint32_t k) {
    uint32_t count;
    CandidateNode* list = collectInterfaceMethods(table, k, &count);
    if (!list)
        return false;
    GC* gc = gcOf(table);
    void* content;
    // A lone candidate needs no search, so its MethodEnv goes straight into the slot.
    if (count == 1) {
        content = table->methodEnv(uint32_t(list->dispatchId));
        GC::freeObject(list);
    } else {
        InterfaceConflictStub* stub = InterfaceConflictStub::create(gc, count);
        uint32_t i = 0;
        while (list) {
            CandidateNode* next = list->next;
            stub->pairs[i].identity = list->identity;
            stub->pairs[i].dispatchId = list->dispatchId;
            ++i;
            GC::freeObject(list);
            list = next;
        }
        sortPairs(stub->pairs, count);
        content = stub;
    }
    table->setInterfaceSlot(k, content);
    return true;
}

// A MethodEnv belonging to the base is swapped for this table's entry at the same index, so an
// override in the subclass is the one called. A conflict stub is shared as it is, since it holds
// dispatch ids that are looked up in the receiver's table.
void copyInterfaceSlotFromBase(DispatchTable* table, uint32_t k) {
    DispatchTable* base = table->base();
    void* v = base->interfaceSlot(k);
    for (uint32_t i = 0; i < base->methodCount(); ++i)
        if (base->methodEnv(i) == v) {
            v = i < table->methodCount() ? table->methodEnv(i) : v;
            break;
        }
    table->setInterfaceSlot(k, v);
}

// Climbs until a base has a resolved slot or can build one, then copies the content down one table
// at a time, nearest base first, so each class on the way applies its own overrides and is
// resolved too.
void inheritInterfaceSlot(DispatchTable* table, uint32_t k) {
    DispatchTable* chain[128];
    uint32_t n = 0;
    DispatchTable* p = table;
    while (p && n < 128) {
        chain[n++] = p;
        p = p->base();
        if (!p || !p->interfaceSlot(k))
            break;
        auto* resolver = static_cast<InterfaceSlotResolver*>(p->interfaceSlot(k));
        if (resolver->entry != interfaceFirstUseEntry)
            break;
        if (buildInterfaceSlot(p, k))
            break;
    }
    // The root has no base to copy from. If no class had a method for the slot, what gets copied
    // down is still a resolver, which callers take to mean not implemented.
    for (uint32_t i = n; i-- > 0;)
        if (chain[i]->base())
            copyInterfaceSlotFromBase(chain[i], k);
}

// The entry point is the second pointer-sized word of the object. The resolver, the conflict stub
// and MethodEnv must all keep it there, or calls through a slot jump to the wrong place.
InterfaceEntry entryOf(void* slotObject) { return reinterpret_cast<InterfaceEntry*>(slotObject)[1]; }

}  // namespace

InterfaceSlotResolver* InterfaceSlotResolver::create(GC* gc, DispatchTable* table) {
    auto* r = new (gc, AllocZeroed | AllocWithPointers | AllocExactTrace) InterfaceSlotResolver();
    r->entry = interfaceFirstUseEntry;
    writeBarrier(gc, r, &r->table, table);
    return r;
}

bool InterfaceSlotResolver::gcTrace(GC* gc, size_t) {
    gc->markObject(table);
    return false;
}

// The pairs are allocated in one piece with the stub, with the size multiplication checked for
// overflow. The caller fills and sorts them before the stub goes into a slot.
InterfaceConflictStub* InterfaceConflictStub::create(GC* gc, uint32_t count) {
    void* mem = gc->allocExtra(sizeof(InterfaceConflictStub), checkedSizeMultiply(count, sizeof(Pair)),
                               AllocZeroed | AllocWithPointers | AllocExactTrace | AllocFinalized);
    auto* s = ::new (mem) InterfaceConflictStub();
    s->entry = interfaceConflictEntry;
    s->count = count;
    return s;
}

bool InterfaceConflictStub::gcTrace(GC* gc, size_t) {
    for (uint32_t i = 0; i < count; ++i)
        gc->markObject(pairs[i].identity);
    return false;
}

uint64_t InterfaceConflictStub::find(MethodInfo* identity, DispatchTable* receiverTable) const {
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (uintptr_t(pairs[mid].identity) < uintptr_t(identity))
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo is now the first pair whose address is not below identity's, which may be one past the
    // end.
    if (lo < count && pairs[lo].identity == identity)
        return pairs[lo].dispatchId;
    // The receiver does not implement the interface: a type error, never a
    // read past the stub.
    raiseNotImplemented(receiverTable, identity);
}

// One resolver serves all slots because the slot number is worked out again from the identity at
// the call.
void installInterfaceStubs(DispatchTable* table) {
    InterfaceSlotResolver* r = InterfaceSlotResolver::create(gcOf(table), table);
    for (uint32_t k = 0; k < DispatchTable::kInterfaceSlots; ++k)
        table->setInterfaceSlot(k, r);
}

// The class's own interface methods take precedence over the base's content. The result may still
// be a resolver, so callers have to test for that.
void* resolveInterfaceSlot(InterfaceSlotResolver* resolver, MethodInfo* identity) {
    DispatchTable* table = resolver->table;
    uint32_t k = interfaceSlotOf(identity);
    if (!buildInterfaceSlot(table, k))
        inheritInterfaceSlot(table, k);
    return table->interfaceSlot(k);
}

[[noreturn]] static void raiseNotImplemented(DispatchTable* receiverTable, MethodInfo* identity) {
    Traits* rt = receiverTable->traits();
    Traits* it = identity ? identity->declaringTraits() : nullptr;
    LoaderCore* core = rt->core();
    // Reported as a failed conversion of the receiver's class to the interface; "*" stands in when
    // the method or its declaring type is unknown.
    core->raise(receiverTable->toplevel() ? receiverTable->toplevel() : LoaderCore::raisingWithoutToplevel(),
                ErrorKind::TypeError, kErrorTypeCoercion, rt->formatName(), it ? it->formatName() : core->text("*"));
}

MethodEnv* findInterfaceMethod(void* content, DispatchTable* receiverTable, MethodInfo* identity) {
    if (content && entryOf(content) == interfaceFirstUseEntry)
        content = resolveInterfaceSlot(static_cast<InterfaceSlotResolver*>(content), identity);
    // Still no content, or still the resolver: nothing implements the method.
    if (!content || entryOf(content) == interfaceFirstUseEntry)
        raiseNotImplemented(receiverTable, identity);
    if (entryOf(content) == interfaceConflictEntry) {
        auto* stub = static_cast<InterfaceConflictStub*>(content);
        uint64_t id = stub->find(identity, receiverTable);
        // The id comes from the class that built the stub, so it is checked against the receiver's
        // own table before use.
        if (id >= receiverTable->methodCount() || !receiverTable->methodEnv(uint32_t(id)))
            raiseNotImplemented(receiverTable, identity);
        return receiverTable->methodEnv(uint32_t(id));
    }
    return static_cast<MethodEnv*>(content);
}

uint64_t interfaceFirstUseEntry(void* resolver, int32_t argc, uint64_t* args, MethodInfo* identity) {
    auto* r = static_cast<InterfaceSlotResolver*>(resolver);
    void* content = resolveInterfaceSlot(r, identity);
    // Calling a resolver's entry again would lead straight back here without end, so an unresolved
    // slot raises instead.
    if (!content || entryOf(content) == interfaceFirstUseEntry)
        raiseNotImplemented(r->table, identity);
    // The new content goes in as the first argument, since each entry expects the object it was
    // read from.
    return entryOf(content)(content, argc, args, identity);
}

uint64_t interfaceConflictEntry(void* stub, int32_t argc, uint64_t* args, MethodInfo* identity) {
    // The receiver in args[0] chooses the table, because subclasses may share this stub and
    // override the method at the same id.
    DispatchTable* table = receiverDispatchTable ? receiverDispatchTable(reinterpret_cast<void*>(args[0])) : nullptr;
    if (!table)
        return kUndefinedValue;
    uint64_t id = static_cast<InterfaceConflictStub*>(stub)->find(identity, table);
    void* env = table->methodEnv(uint32_t(id));
    return entryOf(env)(env, argc, args, identity);
}

}  // namespace tuvo
