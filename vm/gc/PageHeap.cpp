#include "vm/gc/PageHeap.h"

#include <cstdlib>
#include <cstring>

#include "platform/linux/port/HeapPlatform.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

PageHeap* gPageHeap = nullptr;

namespace {

constexpr size_t kRecordBytes = sizeof(PageRecord);

// Above this many pages a request is larger than any address space; refusing
// it up front keeps every later page computation (rounding, table sizing,
// bytes) free of overflow.
constexpr size_t kMaxRequestPages = (SIZE_MAX / kPageSize) >> 2;

size_t pageBytes(uint64_t pages) {
    if (pages > kMaxRequestPages)
        abortOnTooLargeAllocation();
    return static_cast<size_t>(pages) * kPageSize;
}

size_t addPages(size_t a, size_t b) {
    size_t r;
    if (__builtin_add_overflow(a, b, &r) || r > kMaxRequestPages)
        abortOnTooLargeAllocation();
    return r;
}

size_t roundToGrowthStep(size_t pages) {
    return addPages(pages, kGrowthStep - 1) & ~(kGrowthStep - 1);
}

// Pages of a table of `records` page records.
size_t tablePagesFor(size_t records) {
    size_t bytes = checkedSizeMultiply(records, kRecordBytes);
    return addPages(bytes / kPageSize, bytes % kPageSize ? 1 : 0);
}

void clearRecord(PageRecord* r) {
    r->base = nullptr;
    r->size = 0;
    r->sizePrev = 0;
    r->prev = nullptr;
    r->next = nullptr;
    r->committed = 0;
    r->dirty = 0;
}

char* runEnd(const PageRecord* run) { return run->base + run->size * kPageSize; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction

PageHeap::PageHeap(const HeapConfig& cfg) : config(cfg) {
    partition.heap = this;
    partition.index = 0;
    partition.useVirtualMemory = config.useVirtualMemory;
    for (PageRecord& s : partition.freeLists) {
        clearRecord(&s);
        s.prev = s.next = &s;
        s.committed = 1;
        s.dirty = 1;
    }
    frameKeyCreated = createThreadKey(&frameKey);

    // The initial size is a 32-bit count; zero or less grows on demand only.
    auto initial = static_cast<int32_t>(config.initialSize);
    lock.lock();
    if (initial > 0) {
        int st = ExpandOk;
        if (!grow(partition, static_cast<size_t>(initial), &st, Growth::Initial)) {
            heapLog("error: failed to create initial heap: %u %u\n", static_cast<unsigned>(st), 0u);
            abortOutOfMemory();  // releases the lock
        }
    }
    lock.unlock();
}

// ---------------------------------------------------------------------------
// Free lists

void PageHeap::unlinkRun(HeapPartition& p, PageRecord* run) {
    PageRecord* before = run->prev;
    PageRecord* after = run->next;
    before->next = after;
    after->prev = before;
    // A list is empty when its sentinel links to itself.
    if (before == after && before >= p.freeLists && before < p.freeLists + kFreeListCount)
        p.nonEmptyLists &= ~(1u << (before - p.freeLists));
    run->prev = nullptr;
    run->next = nullptr;
}

void PageHeap::insertFreeRun(HeapPartition& p, PageRecord* run) {
    int c = freeListClass(run->size);
    PageRecord* sentinel = &p.freeLists[c];
    // Insert before `at`. Runs that hold bytes are taken before clean ones
    // (discarded, or never touched) of their size: a clean page costs a page
    // fault and the kernel's zeroing when first written, a held one at most
    // a memset, and keeping the held ones in use is what lets the discard
    // give the others back.
    PageRecord* at = run->dirty ? sentinel->next : sentinel;
    if (c >= 15) {
        // Sorted classes: by size; a held run before the runs of its size,
        // a clean one after them.
        at = sentinel->next;
        while (at != sentinel && (at->size < run->size || (at->size == run->size && !run->dirty)))
            at = at->next;
    }
    run->next = at;
    run->prev = at->prev;
    at->prev->next = run;
    at->prev = run;
    p.nonEmptyLists |= 1u << c;
}

void PageHeap::insertDecommittedRun(HeapPartition& p, PageRecord* run) {
    // Decommitted runs all wait in the last class, ordered among the other
    // uncommitted runs by size.
    PageRecord* sentinel = &p.freeLists[kFreeListCount - 1];
    PageRecord* at = sentinel->next;
    while (at != sentinel && (at->committed || at->size < run->size))
        at = at->next;
    run->next = at;
    run->prev = at->prev;
    at->prev->next = run;
    at->prev = run;
    p.nonEmptyLists |= 1u << (kFreeListCount - 1);
}

PageRecord* PageHeap::splitRun(HeapPartition& p, PageRecord* run, uint64_t k) {
    (void)p;
    PageRecord* rest = run + k;
    rest->base = run->base + k * kPageSize;
    rest->size = run->size - k;
    rest->sizePrev = k;
    rest->committed = run->committed;
    rest->dirty = run->dirty;
    rest->prev = nullptr;
    rest->next = nullptr;
    run->size = k;
    (rest + rest->size)->sizePrev = rest->size;
    return rest;
}

void PageHeap::addFreeRun(HeapPartition& p, PageRecord* run, RunContent content) {
    // The run's own flag is carried too: a merged run is dirty when any of
    // its parts may hold non-zero bytes.
    bool carried = content == RunContent::MayBeDirty || run->dirty;
    if (run->committed) {
        if (run->sizePrev != 0) {
            PageRecord* left = run - run->sizePrev;
            if (left->isFree() && left->committed) {
                unlinkRun(p, left);
                left->size += run->size;
                carried = carried || left->dirty;
                run->base = nullptr;
                run->size = 0;
                run->sizePrev = 0;
                run = left;
            }
        }
        PageRecord* right = run + run->size;
        if (right->base != nullptr && right->isFree() && right->committed) {
            unlinkRun(p, right);
            run->size += right->size;
            carried = carried || right->dirty;
            clearRecord(right);
        }
    }
    (run + run->size)->sizePrev = run->size;
    run->dirty = carried ? 1 : 0;
    insertFreeRun(p, run);
}

PageRecord* PageHeap::fitRun(HeapPartition& p, PageRecord* run, size_t pages, bool* zero) {
    if (run->size > pages) {
        PageRecord* rest = splitRun(p, run, pages);
        addFreeRun(p, rest, RunContent::Zero);
    }
    if (!run->dirty)
        *zero = false;
    run->prev = nullptr;
    run->next = nullptr;
    return run;
}

// The run to merge from when `run` (uncommitted) alone or with its free
// neighbours can hold `pages`: the leftmost free run reached, or null.
PageRecord* PageHeap::fallbackCandidate(PageRecord* run, size_t pages) {
    uint64_t sum = run->size;
    PageRecord* first = run;
    while (sum < pages && first->sizePrev != 0) {
        PageRecord* left = first - first->sizePrev;
        if (!left->isFree())
            break;
        sum += left->size;
        first = left;
    }
    PageRecord* right = run + run->size;
    while (sum < pages) {
        if (right->base == nullptr || !right->isFree())
            return nullptr;
        sum += right->size;
        right += right->size;
    }
    return first;
}

PageRecord* PageHeap::allocFromFreeLists(HeapPartition& p, size_t pages, bool* zero) {
    if (pages == 0)
        return nullptr;
    // Uncommitted runs exist only after a decommit; skip the fallback search
    // otherwise.
    const bool lookForFallback = p.useVirtualMemory && p.decommittedPages != 0;
    PageRecord* fallback = nullptr;
    int first = freeListClass(pages);
    uint32_t lists = p.nonEmptyLists & ~((1u << first) - 1);
    while (lists != 0) {
        int c = __builtin_ctz(lists);
        lists &= lists - 1;
        PageRecord* sentinel = &p.freeLists[c];
        for (PageRecord* r = sentinel->next; r != sentinel; r = r->next) {
            if (!r->committed) {
                if (lookForFallback && !fallback)
                    fallback = fallbackCandidate(r, pages);
                continue;
            }
            if (r->size >= pages) {
                unlinkRun(p, r);
                return fitRun(p, r, pages, zero);
            }
        }
    }
    if (!fallback)
        return nullptr;
    PageRecord* merged = mergeForAllocation(p.index, fallback, pages);
    if (!merged)
        return nullptr;
    return fitRun(p, merged, pages, zero);
}

// ---------------------------------------------------------------------------
// Allocation and freeing

void* PageHeap::allocPages(int pi, size_t pages, uint32_t flags) {
    HeapPartition& p = partitionAt(pi);
    if (pages > kMaxRequestPages)
        abortOnTooLargeAllocation();
    bool zero = (flags & PageZero) != 0;
    const bool mayFail = (flags & PageMayFail) != 0;
    const bool mayExpand = (flags & PageExpand) != 0;

    lock.lock();
    const uint8_t saved = callbacksAllowed;
    callbacksAllowed = (saved && !(flags & PageNoCallbacks)) ? 1 : 0;

    void* result = takeRun(p, pages, mayExpand, &zero);
    if (!result) {
        requestMemoryRelease(pages);
        result = takeRun(p, pages, mayExpand, &zero);
    }
    if (!result) {
        if (mayFail) {
            callbacksAllowed = saved;
            lock.unlock();
            return nullptr;
        }
        abortOutOfMemory();  // releases the lock
    }

    p.pagesInUse += pages;
    pagesInUse += pages;
    // A may-fail request must not abort from the limit check: it fails below
    // instead when it leaves the heap over a limit.
    if (callbacksAllowed)
        checkLimits(mayFail ? LimitAction::NoAbort : LimitAction::MayAbort);
    bool keep = true;
    if (mayFail) {
        uint64_t total = committedTotal();
        keep = !(status == MemorySoftLimit ||
                 (config.heapSoftLimit != 0 && total > config.heapSoftLimit) ||
                 total > config.heapLimit);
    }
    callbacksAllowed = saved;
    lock.unlock();

    if (!keep) {
        freePages(pi, result, saved ? Callbacks::Allowed : Callbacks::Skip);
        return nullptr;
    }
    if (zero)
        std::memset(result, 0, pages * kPageSize);
    return result;
}

void* PageHeap::takeRun(HeapPartition& p, size_t pages, bool mayExpand, bool* zero) {
    if (pages == 0)
        return nullptr;
    if (PageRecord* r = allocFromFreeLists(p, pages, zero))
        return r->base;
    if (!mayExpand)
        return nullptr;

    auto overLimit = [&] {
        uint64_t needed = committedTotal() + pages;
        return needed > config.heapLimit ||
               (config.heapSoftLimit != 0 && needed > config.heapSoftLimit);
    };
    if (overLimit()) {
        requestMemoryRelease(pages);
        // Observers ran with the lock released and may have freed runs.
        if (PageRecord* r = allocFromFreeLists(p, pages, zero))
            return r->base;
    }
    if (committedTotal() + pages > config.heapLimit)
        return nullptr;

    if (pages >= kDedicatedThreshold && p.useVirtualMemory) {
        void* base = allocDedicatedRegion(p, pages);
        if (base)
            *zero = false;  // fresh mappings read as zero
        return base;
    }
    int st = ExpandOk;
    if (!expand(p.index, pages, &st))
        return nullptr;
    PageRecord* r = allocFromFreeLists(p, pages, zero);
    return r ? r->base : nullptr;
}

void PageHeap::freePages(int pi, void* address, Callbacks callbacks) {
    if (!address)
        return;
    HeapPartition& p = partitionAt(pi);
    char* a = static_cast<char*>(address);

    // The run that `a` starts: a table run in use, or a dedicated region.
    PageRecord* r = nullptr;
    HeapRegion* region = nullptr;
    auto find = [&] {
        r = recordOf(pi, a);
        region = nullptr;
        if (r) {
            if (r->base != a || r->size == 0 || r->isFree())
                r = nullptr;
            return r != nullptr;
        }
        region = regionOf(pi, a);
        if (region && (region->firstIndex != kDedicatedRegion || region->base != a))
            region = nullptr;
        return region != nullptr;
    };
    auto refuse = [&] {
        lock.unlock();
        heapLog("error: freePages of %p, which starts no page run in use\n", address);
    };

    // First find the run's size, then zero it with the lock released: the run
    // is still the caller's, nobody else touches it meanwhile. A dedicated
    // region goes back to the system whole; zeroing it would only make its
    // pages resident.
    lock.lock();
    if (!find())
        return refuse();
    const uint64_t size = r ? r->size : 0;
    lock.unlock();
    if (size)
        std::memset(a, 0, size * kPageSize);

    // Look again: the table may have moved meanwhile, and a second free of
    // the same run racing with this one must not count it twice.
    lock.lock();
    if (!find() || (r ? r->size != size : size != 0))
        return refuse();
    const uint8_t saved = callbacksAllowed;
    callbacksAllowed = (saved && callbacks == Callbacks::Allowed) ? 1 : 0;
    if (r) {
        p.pagesInUse -= size;
        pagesInUse -= size;
        addFreeRun(p, r, RunContent::MayBeDirty);
    } else {
        const uint64_t pages = static_cast<uint64_t>(region->commitEnd - a) / kPageSize;
        p.pagesInUse -= pages;
        pagesInUse -= pages;
        p.dedicatedPages -= pages;
        dedicatedPages -= pages;
        releasePages(region->base, static_cast<size_t>(region->reserveEnd - region->base));
        for (HeapRegion** link = &p.regions; *link; link = &(*link)->next) {
            if (*link == region) {
                *link = region->next;
                break;
            }
        }
        if (config.verbose) {
            heapLog("unreserved region 0x%p - 0x%p (commitTop: %p)\n", static_cast<void*>(region->base),
                    static_cast<void*>(region->reserveEnd), static_cast<void*>(region->commitEnd));
            dumpRegions(pi);
        }
        freeRegionRecord(p, region);
    }
    callbacksAllowed = saved;
    lock.unlock();
}

// ---------------------------------------------------------------------------
// Lookups

HeapRegion* PageHeap::regionOf(int pi, const void* address) {
    HeapPartition& p = partitionAt(pi);
    auto a = static_cast<const char*>(address);
    for (HeapRegion* g = p.regions; g; g = g->next) {
        if (g->base <= a && a < g->reserveEnd)
            return g;
    }
    return nullptr;
}

HeapRegion* PageHeap::tableRegionOf(HeapPartition& p, const void* address) {
    HeapRegion* g = regionOf(p.index, address);
    return (g && g->firstIndex != kDedicatedRegion) ? g : nullptr;
}

PageRecord* PageHeap::recordOf(int pi, const void* address) {
    HeapPartition& p = partitionAt(pi);
    auto a = static_cast<const char*>(address);
    HeapRegion* g = tableRegionOf(p, a);
    if (!g || a >= g->commitEnd)
        return nullptr;
    return &p.table[g->firstIndex + static_cast<uint64_t>(a - g->base) / kPageSize];
}

PageRecord* PageHeap::runContaining(int pi, const void* address) {
    PageRecord* r = recordOf(pi, address);
    if (!r)
        return nullptr;
    HeapPartition& p = partitionAt(pi);
    while (r->size == 0 && r > p.table)
        --r;
    return r->size ? r : nullptr;
}

size_t PageHeap::runBytes(const void* address) {
    lock.lock();
    size_t bytes = 0;
    if (PageRecord* r = recordOf(0, address)) {
        bytes = r->size * kPageSize;
    } else if (HeapRegion* g = regionOf(0, address); g && g->firstIndex == kDedicatedRegion) {
        bytes = static_cast<size_t>(g->commitEnd - static_cast<const char*>(address));
    }
    lock.unlock();
    return bytes;
}

uint64_t PageHeap::tableRunPages(HeapPartition& p) {
    if (!p.table)
        return 0;
    PageRecord* r = recordOf(p.index, p.table);
    return r ? r->size : 0;
}

// The run that ends the table (the one before the closing record), or null.
PageRecord* PageHeap::lastRunOfTable(HeapPartition& p) {
    if (p.recordCount == 0)
        return nullptr;
    PageRecord* closing = &p.table[p.recordCount - 1];
    if (closing->sizePrev == 0 || closing->sizePrev >= p.recordCount)
        return nullptr;
    return closing - closing->sizePrev;
}

// ---------------------------------------------------------------------------
// Region records

HeapRegion* PageHeap::newRegionRecord(HeapPartition& p) {
    if (HeapRegion* r = p.freeRegionRecords) {
        p.freeRegionRecords = r->next;
        return r;
    }
    HeapRegion* r = p.regionRecordSlot;
    if (!r)
        return nullptr;
    HeapRegion* next = r + 1;
    auto offset = reinterpret_cast<uintptr_t>(next) & (kPageSize - 1);
    // The slot ends when the rest of its page cannot hold another record.
    p.regionRecordSlot = (offset == 0 || offset + sizeof(HeapRegion) > kPageSize) ? nullptr : next;
    return r;
}

void PageHeap::freeRegionRecord(HeapPartition& p, HeapRegion* region) {
    region->next = p.freeRegionRecords;
    p.freeRegionRecords = region;
}

bool PageHeap::ensureRegionRecord(HeapPartition& p, RecordSource source) {
    if (p.regionRecordSlot || p.freeRegionRecords)
        return true;
    bool zero = false;
    if (PageRecord* r = allocFromFreeLists(p, 1, &zero)) {
        p.pagesInUse += 1;
        pagesInUse += 1;
        p.bookkeepingPages += 1;
        p.regionRecordSlot = reinterpret_cast<HeapRegion*>(r->base);
        return true;
    }
    if (source == RecordSource::FreeListsOnly)
        return false;
    int st = ExpandOk;
    expand(p.index, 1, &st);  // growth sets up a slot when none exists
    return p.regionRecordSlot != nullptr || p.freeRegionRecords != nullptr;
}

void PageHeap::updatePeak() {
    uint64_t bytes = committedWithoutExternal() * kPageSize;
    if (bytes > peakBytes)
        peakBytes = bytes;
}

// ---------------------------------------------------------------------------
// Dedicated regions

void* PageHeap::allocDedicatedRegion(HeapPartition& p, size_t pages) {
    if (!ensureRegionRecord(p, RecordSource::MayGrow))
        return nullptr;
    size_t bytes = pageBytes(pages);
    char* base = static_cast<char*>(reservePages(nullptr, bytes));
    if (!base)
        return nullptr;
    if (!commitPages(base, bytes)) {
        releasePages(base, bytes);
        return nullptr;
    }
    HeapRegion* g = newRegionRecord(p);
    if (!g) {  // ensureRegionRecord said yes; keep the heap sound regardless
        releasePages(base, bytes);
        return nullptr;
    }
    g->base = base;
    g->reserveEnd = base + bytes;
    g->commitEnd = base + bytes;
    g->firstIndex = kDedicatedRegion;
    g->next = p.regions;
    p.regions = g;
    p.dedicatedPages += pages;
    dedicatedPages += pages;
    updatePeak();
    return base;
}

// ---------------------------------------------------------------------------
// Growth

bool PageHeap::expand(int pi, size_t pages, int* status) {
    HeapPartition& p = partitionAt(pi);
    int st = ExpandOk;
    bool ok = grow(p, pages, &st, Growth::OnDemand);
    if (status)
        *status = st;
    return ok;
}

bool PageHeap::grow(HeapPartition& p, size_t asked, int* status, Growth growth) {
    bool initial = growth == Growth::Initial;
    *status = ExpandOk;
    bool ok = false;
    size_t pages = roundToGrowthStep(asked);

    // Table sizing. `extra` leaves room for the records of a region-record
    // page and of a closing record.
    const size_t extra = p.regionRecordSlot ? 1 : 2;
    auto needFor = [&](size_t n) { return tablePagesFor(addPages(addPages(extra, p.recordCount), n)); };
    size_t need = needFor(pages);
    const bool moveTable = tableRunPages(p) < need;
    // A table that moves takes room for half as many records again, so that
    // a heap growing in small steps copies its table a logarithmic number of
    // times rather than every few steps (the copy is the whole table).
    const size_t slack = moveTable ? p.recordCount / 2 : 0;
    if (slack)
        need = tablePagesFor(addPages(addPages(addPages(extra, p.recordCount), pages), slack));
    const bool needSlot = !p.regionRecordSlot && !p.freeRegionRecords;
    // The very first growth of a heap with an initial size keeps that size,
    // as long as the table and the region-record page fit inside it.
    if (moveTable && !(initial && need + (needSlot ? 1 : 0) < pages)) {
        for (;;) {
            pages = roundToGrowthStep(addPages(addPages(asked, extra), need));
            size_t next = needFor(addPages(pages, slack));
            if (next <= need)
                break;
            need = next;
        }
    }

    char* newBase = nullptr;      // first new committed byte
    bool contiguous = false;      // the new pages continue the table's last run
    bool fromValloc = false;
    char* reservation = nullptr;  // a new reservation that needs a region record
    size_t reservedBytes = 0;
    size_t reservationCommitted = 0;  // committed bytes at the start of `reservation`
    size_t bytes = pageBytes(pages);

    if (pages > config.heapLimit || committedTotal() > config.heapLimit - pages) {
        *status = ExpandOverHardLimit;
        goto done;
    }

    if (!p.useVirtualMemory) {
        newBase = static_cast<char*>(allocAligned(bytes));
        if (!newBase) {
            *status = ExpandVallocFailed;
            goto done;
        }
        fromValloc = true;
        reservation = newBase;
        reservedBytes = bytes;
        reservationCommitted = bytes;
    } else {
        // The region whose committed end the table's last run reaches.
        PageRecord* last = lastRunOfTable(p);
        HeapRegion* r = last ? tableRegionOf(p, runEnd(last) - 1) : nullptr;
        if (r && runEnd(last) == r->commitEnd) {
            size_t uncommitted = static_cast<size_t>(r->reserveEnd - r->commitEnd) / kPageSize;
            if (uncommitted >= pages) {
                if (!commitPages(r->commitEnd, bytes)) {
                    *status = ExpandCommitTailFailed;
                    goto done;
                }
                newBase = r->commitEnd;
                r->commitEnd += bytes;
                contiguous = true;
            } else {
                size_t beyond = pages - uncommitted;  // pages needed past reserveEnd
                char* ext = nullptr;
                size_t extBytes = 0;
                if (pages < kRegionReservePages) {
                    extBytes = kRegionReservePages * kPageSize;
                    ext = static_cast<char*>(reservePages(r->reserveEnd, extBytes));
                }
                if (!ext) {
                    extBytes = beyond * kPageSize;
                    ext = static_cast<char*>(reservePages(r->reserveEnd, extBytes));
                }
                if (ext) {
                    size_t tailBytes = uncommitted * kPageSize;
                    if (tailBytes && !commitPages(r->commitEnd, tailBytes)) {
                        releasePages(ext, extBytes);
                        *status = ExpandCommitTailInExtensionFailed;
                        goto done;
                    }
                    if (!commitPages(ext, beyond * kPageSize)) {
                        if (tailBytes)
                            decommitPages(r->commitEnd, tailBytes);
                        releasePages(ext, extBytes);
                        *status = ExpandCommitExtensionFailed;
                        goto done;
                    }
                    newBase = r->commitEnd;
                    r->commitEnd = r->reserveEnd;
                    reservation = ext;
                    reservedBytes = extBytes;
                    reservationCommitted = beyond * kPageSize;
                    contiguous = true;
                }
            }
        }
        if (!newBase) {
            size_t resBytes = pages < kRegionReservePages ? kRegionReservePages * kPageSize : bytes;
            char* res = static_cast<char*>(reservePages(nullptr, resBytes));
            if (!res && resBytes != bytes) {
                resBytes = bytes;
                res = static_cast<char*>(reservePages(nullptr, resBytes));
            }
            if (!res) {
                *status = ExpandNoAddressSpace;
                goto done;
            }
            if (!commitPages(res, bytes)) {
                releasePages(res, resBytes);
                *status = ExpandCommitRegionFailed;
                goto done;
            }
            newBase = res;
            reservation = res;
            reservedBytes = resBytes;
            reservationCommitted = bytes;
        }
    }

    {
        // Nothing below can fail: the memory is there.
        PageRecord* oldTable = p.table;
        const uint64_t oldCount = p.recordCount;
        const uint64_t first = contiguous ? oldCount - 1 : oldCount;
        const uint64_t newCount = first + pages + 1;
        const uint64_t sizePrev = contiguous ? oldTable[oldCount - 1].sizePrev : 0;

        PageRecord* table = oldTable;
        if (moveTable) {
            table = reinterpret_cast<PageRecord*>(newBase);
            if (oldTable) {
                std::memcpy(table, oldTable, first * kRecordBytes);
                // Rebase free-list links into the old table; sentinels stay.
                const PageRecord* oldEnd = oldTable + oldCount;
                auto rebase = [&](PageRecord*& link) {
                    if (link >= oldTable && link < oldEnd)
                        link = table + (link - oldTable);
                };
                for (uint64_t i = 0; i < first; ++i) {
                    if (table[i].prev) {
                        rebase(table[i].prev);
                        rebase(table[i].next);
                    }
                }
                for (PageRecord& s : p.freeLists) {
                    rebase(s.prev);
                    rebase(s.next);
                }
            }
        }

        PageRecord* run = &table[first];
        for (uint64_t i = first; i < newCount; ++i)
            clearRecord(&table[i]);
        run->base = newBase;
        run->size = pages;
        run->sizePrev = sizePrev;
        run->committed = 1;
        run->dirty = fromValloc ? 1 : 0;
        table[newCount - 1].sizePrev = pages;

        p.table = table;
        p.recordCount = newCount;
        tablePages += newCount - oldCount;

        if (moveTable) {
            uint64_t tp = slack ? need : tablePagesFor(newCount);
            PageRecord* rest = splitRun(p, run, tp);
            p.pagesInUse += tp;
            pagesInUse += tp;
            run = rest;
        }
        if (needSlot) {
            PageRecord* rest = splitRun(p, run, 1);
            p.pagesInUse += 1;
            pagesInUse += 1;
            p.bookkeepingPages += 1;
            p.regionRecordSlot = reinterpret_cast<HeapRegion*>(run->base);
            run = rest;
        }
        if (reservation) {
            // A record is at hand: either one existed or the slot page above
            // was just set aside.
            HeapRegion* g = newRegionRecord(p);
            g->base = reservation;
            g->reserveEnd = reservation + reservedBytes;
            g->commitEnd = reservation + reservationCommitted;
            g->firstIndex = first + static_cast<uint64_t>(reservation - newBase) / kPageSize;
            g->next = p.regions;
            p.regions = g;
        }
        addFreeRun(p, run, RunContent::Zero);

        if (moveTable && oldTable) {
            PageRecord* old = recordOf(p.index, oldTable);
            p.pagesInUse -= old->size;
            pagesInUse -= old->size;
            addFreeRun(p, old, RunContent::MayBeDirty);
        }

        if (reservation && config.verbose)
            heapLog("reserved new region, %p - %p %s\n", static_cast<void*>(reservation),
                    static_cast<void*>(reservation + reservedBytes),
                    contiguous ? "contiguous" : "non-contiguous");
        if (config.verbose) {
            heapLog("heap expanded by %d pages\n", static_cast<int>(pages));
            dumpRegions(p.index);
        }
        ok = true;
    }

done:
    updatePeak();
    return ok;
}

// ---------------------------------------------------------------------------
// Region map

namespace {

// Prints `count` copies of `c` in pieces that fit the log's buffer.
void printRepeated(char c, uint64_t count) {
    char piece[1001];
    std::memset(piece, c, sizeof piece - 1);
    piece[sizeof piece - 1] = 0;
    while (count > 0) {
        int n = count > 1000 ? 1000 : static_cast<int>(count);
        heapLog("%.*s", n, piece);
        count -= static_cast<uint64_t>(n);
    }
}

// Gathers equal characters of a region line and prints each stretch once.
struct LinePrinter {
    char current = 0;
    uint64_t count = 0;
    void put(char c, uint64_t n) {
        if (n == 0)
            return;
        if (c != current) {
            flush();
            current = c;
        }
        count += n;
    }
    void flush() {
        if (count)
            printRepeated(current, count);
        count = 0;
    }
};

}  // namespace

uint64_t PageHeap::dumpRegions(int pi) {
    HeapPartition& p = partitionAt(pi);
    const bool print = config.verbose != 0;
    uint64_t total = 0;
    // Regions in address order, without allocating: each step picks the
    // lowest base above the previous one.
    const char* after = nullptr;
    for (;;) {
        HeapRegion* g = nullptr;
        for (HeapRegion* x = p.regions; x; x = x->next) {
            if ((after == nullptr || x->base > after) && (g == nullptr || x->base < g->base))
                g = x;
        }
        if (!g)
            break;
        after = g->base;
        uint64_t reserved = static_cast<uint64_t>(g->reserveEnd - g->base);
        total += reserved;
        if (!print)
            continue;
        heapLog("0x%p -  0x%p/0x%p [%llu]\n", static_cast<void*>(g->base), static_cast<void*>(g->commitEnd),
                static_cast<void*>(g->reserveEnd), static_cast<unsigned long long>(reserved));
        LinePrinter line;
        uint64_t committedPages = static_cast<uint64_t>(g->commitEnd - g->base) / kPageSize;
        if (g->firstIndex == kDedicatedRegion) {
            line.put('1', committedPages);
        } else {
            uint64_t i = 0;
            while (i < committedPages) {
                PageRecord* r = &p.table[g->firstIndex + i];
                PageRecord* run = r->size ? r : runContaining(pi, g->base + i * kPageSize);
                if (!run)
                    break;
                uint64_t runStart = static_cast<uint64_t>(run - p.table) - g->firstIndex;
                uint64_t upto = runStart + run->size;  // may lie past this region
                if (upto > committedPages)
                    upto = committedPages;
                char c = !run->isFree() ? '1' : run->committed ? '0' : '-';
                line.put(c, upto - i);
                i = upto;
            }
        }
        line.put('-', static_cast<uint64_t>(g->reserveEnd - g->commitEnd) / kPageSize);
        line.flush();
        heapLog("\n");
    }
    if (print)
        heapLog("%llu bytes reserved\n", static_cast<unsigned long long>(total));
    return total;
}

void PageHeap::printHeapRepresentation() {
    heapLog("Heap representation format: \n");
    heapLog("region base address - commitTop/reserveTop\n");
    heapLog("[0 == free, 1 == committed, - = uncommitted]*\n");
    heapLog("PARTITION %d\n", 0);
    uint64_t total = dumpRegions(0);
    heapLog("Total heap reservation: %llu bytes\n", static_cast<unsigned long long>(total));
}

// ---------------------------------------------------------------------------
// Teardown

bool PageHeap::holdsRegionRecords(HeapPartition& p, const PageRecord* run) {
    const char* lo = run->base;
    const char* hi = runEnd(run);
    auto inside = [&](const void* x) {
        auto c = static_cast<const char*>(x);
        return c >= lo && c < hi;
    };
    if (p.regionRecordSlot && inside(p.regionRecordSlot))
        return true;
    for (HeapRegion* g = p.regions; g; g = g->next)
        if (inside(g))
            return true;
    for (HeapRegion* g = p.freeRegionRecords; g; g = g->next)
        if (inside(g))
            return true;
    return false;
}

void PageHeap::reportUnfreedRuns(int pi) {
    HeapPartition& p = partitionAt(pi);
    if (status == MemoryAbort)
        return;
    if (tableRunPages(p) + p.bookkeepingPages == p.pagesInUse)
        return;
    if (!config.verbose)
        return;
    for (uint64_t i = 0; i + 1 < p.recordCount; ++i) {
        PageRecord* r = &p.table[i];
        if (r->size == 0 || r->base == nullptr || r->isFree())
            continue;
        if (r->base == reinterpret_cast<char*>(p.table) || holdsRegionRecords(p, r))
            continue;
        heapLog("[%d] Block 0x%llx not freed\n", p.index,
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(r->base)));
    }
}

void PageHeap::releaseAllRegions(int pi) {
    HeapPartition& p = partitionAt(pi);
    // Region records live in the heap's own pages: copy every description
    // out before the first release.
    struct Span {
        char* base;
        size_t bytes;
        bool valloc;
    };
    size_t n = 0;
    for (HeapRegion* g = p.regions; g; g = g->next)
        ++n;
    auto* spans = static_cast<Span*>(std::malloc(n ? n * sizeof(Span) : 1));
    if (!spans) {
        heapLog("error: the heap's regions could not be released\n");
    } else {
        size_t i = 0;
        for (HeapRegion* g = p.regions; g; g = g->next)
            spans[i++] = Span{g->base, static_cast<size_t>(g->reserveEnd - g->base),
                              g->firstIndex != kDedicatedRegion && !p.useVirtualMemory};
        for (i = 0; i < n; ++i) {
            if (spans[i].valloc)
                freeAligned(spans[i].base);
            else
                releasePages(spans[i].base, spans[i].bytes);
        }
        std::free(spans);
    }
    p.regions = nullptr;
    p.freeRegionRecords = nullptr;
    p.regionRecordSlot = nullptr;
    p.table = nullptr;
    p.recordCount = 0;
    p.decommittedPages = 0;
    p.bookkeepingPages = 0;
    p.dedicatedPages = 0;
    p.pagesInUse = 0;
    p.nonEmptyLists = 0;
    for (PageRecord& s : p.freeLists)
        s.prev = s.next = &s;
    tablePages = 0;
    decommittedPages = 0;
    dedicatedPages = 0;
    pagesInUse = 0;
}

}  // namespace tuvo
