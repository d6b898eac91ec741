// Giving free pages back to the system while keeping their address space
// (decommit), taking them back when an allocation needs them (recommit), and
// taking runs out of the page-record table altogether.
#include <algorithm>
#include <cstring>

#include "platform/linux/port/HeapPlatform.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

namespace {

// Free pages holding bytes that the discard keeps: one for every this many
// pages in use. Pages the next cycle takes again cost a page fault and the
// kernel's zeroing each when they were discarded; a small reserve keeps
// that off the steady allocation of a running program without holding the
// garbage of a burst.
constexpr uint64_t kDirtyReserveShare = 32;

char* endOf(const PageRecord* run) { return run->base + run->size * kPageSize; }

void clearRunHead(PageRecord* r) {
    r->base = nullptr;
    r->size = 0;
    r->sizePrev = 0;
    r->prev = nullptr;
    r->next = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Recommit

bool PageHeap::recommitRun(int pi, PageRecord* run) {
    HeapPartition& p = partitionAt(pi);
    if (run->committed)
        return true;
    if (!commitPages(run->base, run->size * kPageSize))
        return false;
    p.decommittedPages -= run->size;
    decommittedPages -= run->size;
    run->committed = 1;
    run->dirty = 0;
    if (config.verbose) {
        heapLog("recommitted %d pages\n", static_cast<int>(run->size));
        dumpRegions(pi);
    }
    return true;
}

// Puts a run that could not be recommitted back as it was; null for the
// caller to fail with.
static PageRecord* giveBackUncommitted(PageHeap* heap, HeapPartition& p, PageRecord* run) {
    (run + run->size)->sizePrev = run->size;
    heap->insertDecommittedRun(p, run);
    return nullptr;
}

PageRecord* PageHeap::mergeForAllocation(int pi, PageRecord* run, size_t pages) {
    HeapPartition& p = partitionAt(pi);
    unlinkRun(p, run);

    // Large enough alone: take what is needed (when the run is much longer)
    // and recommit only that.
    if (run->size >= pages) {
        size_t keep = pages > kGrowthStep ? pages : kGrowthStep;
        if (run->size > keep) {
            PageRecord* rest = splitRun(p, run, pages);
            addFreeRun(p, rest, RunContent::Zero);
        }
        if (!recommitRun(pi, run))
            return giveBackUncommitted(this, p, run);
        return run;
    }

    // Merge with the free runs that follow until the request fits. With
    // recommitWhole the uncommitted parts are committed in one call at the
    // end; otherwise each is committed as it joins.
    const bool whole = config.recommitWhole != 0;
    bool dirty = run->dirty;
    uint64_t uncommittedPages = 0;
    if (!run->committed) {
        if (whole) {
            uncommittedPages += run->size;
        } else if (!recommitRun(pi, run)) {
            return giveBackUncommitted(this, p, run);
        }
    }
    bool failed = false;
    while (run->size < pages) {
        PageRecord* next = run + run->size;
        unlinkRun(p, next);
        if (next->committed) {
            dirty = dirty || next->dirty;
        } else {
            uint64_t needed = pages - run->size;
            if (next->size >= needed) {
                size_t keep = needed > kGrowthStep ? needed : kGrowthStep;
                if (next->size > keep) {
                    PageRecord* rest = splitRun(p, next, needed);
                    addFreeRun(p, rest, RunContent::Zero);
                }
            }
            if (whole) {
                uncommittedPages += next->size;
            } else if (!recommitRun(pi, next)) {
                // Keep what was merged (all committed) and stop.
                giveBackUncommitted(this, p, next);
                failed = true;
                break;
            }
        }
        run->size += next->size;
        clearRunHead(next);
        next->committed = 0;
        next->dirty = 0;
    }
    (run + run->size)->sizePrev = run->size;

    if (failed) {
        run->committed = 1;
        run->dirty = dirty ? 1 : 0;
        addFreeRun(p, run, RunContent::Zero);
        return nullptr;
    }
    if (whole && uncommittedPages != 0) {
        if (!commitPages(run->base, run->size * kPageSize)) {
            // The merged run holds committed and uncommitted parts: make it
            // uncommitted as a whole, or take it out of the heap.
            if (decommitPages(run->base, run->size * kPageSize)) {
                uint64_t wasCommitted = run->size - uncommittedPages;
                p.decommittedPages += wasCommitted;
                decommittedPages += wasCommitted;
                run->committed = 0;
                run->dirty = 0;
                insertDecommittedRun(p, run);
            } else {
                run->committed = 1;
                removeFailedRun(pi, run);
            }
            return nullptr;
        }
        p.decommittedPages -= uncommittedPages;
        decommittedPages -= uncommittedPages;
        if (config.verbose) {
            heapLog("recommitted %d pages\n", static_cast<int>(uncommittedPages));
            dumpRegions(pi);
        }
    }
    run->committed = 1;
    run->dirty = dirty ? 1 : 0;
    return run;
}

// ---------------------------------------------------------------------------
// The decommit pass

void PageHeap::decommitFreeMemory() {
    lock.lock();
    if (!config.returnMemory || !callbacksAllowed) {
        lock.unlock();
        return;
    }
    HeapPartition& p = partition;

    // Signed arithmetic throughout: none of these may wrap.
    auto committedNow = [&] { return static_cast<int64_t>(committedWithoutExternal()); };
    int64_t committed = committedNow();
    int64_t inUse = static_cast<int64_t>(pagesInUse);
    int64_t idle = committed - inUse;
    const uint64_t hard = config.heapLimit;
    const uint64_t soft = config.heapSoftLimit;
    int64_t request;
    if (100 * idle > 25 * committed) {
        request = (100 * idle - 25 * committed) / 100;  // keep a quarter free
    } else if (static_cast<uint64_t>(committed) > hard && static_cast<uint64_t>(inUse) <= hard) {
        request = committed - static_cast<int64_t>(hard) + 1;
    } else if (soft != 0 && static_cast<uint64_t>(inUse) < soft && soft < static_cast<uint64_t>(committed)) {
        request = committed - static_cast<int64_t>(soft) + 1;
    } else {
        lock.unlock();
        return;
    }
    if (request < 32 && idle > 32)
        request = 32;
    // Never below the initial size.
    const int64_t floor = static_cast<int32_t>(config.initialSize) > 0
                              ? static_cast<int32_t>(config.initialSize)
                              : 0;
    if (committed - request < floor)
        request = committed - floor;

    while (request > 0) {
        if (!ensureRegionRecord(p, RecordSource::FreeListsOnly))
            break;
        PageRecord* found = nullptr;
        for (int c = kFreeListCount - 1; c >= 0 && !found; --c) {
            PageRecord* sentinel = &p.freeLists[c];
            for (PageRecord* r = sentinel->next; r != sentinel; r = r->next) {
                if (!r->committed)
                    continue;
                if (!p.useVirtualMemory) {
                    // Only a run that is its whole region can go.
                    HeapRegion* g = regionOf(p.index, r->base);
                    if (!g || g->base != r->base || g->commitEnd != endOf(r))
                        continue;
                }
                found = r;
                break;
            }
        }
        if (!found)
            break;
        PageRecord* r = found;
        unlinkRun(p, r);

        if (!p.useVirtualMemory) {
            request -= static_cast<int64_t>(r->size);
            removeRun(p.index, r);
            continue;
        }

        if (r->size > static_cast<uint64_t>(request)) {
            PageRecord* rest = splitRun(p, r, static_cast<uint64_t>(request));
            addFreeRun(p, rest, RunContent::Zero);
        }

        HeapRegion* g = regionOf(p.index, r->base);
        committed = committedNow();
        idle = committed - static_cast<int64_t>(pagesInUse);
        if (config.trimRegions && 100 * idle > 50 * committed && g && r->base == g->base &&
            g->commitEnd == g->reserveEnd && endOf(r) >= g->reserveEnd) {
            // The run covers its whole region: give the region back.
            uint64_t regionPages = static_cast<uint64_t>(g->reserveEnd - g->base) / kPageSize;
            if (r->size > regionPages) {
                PageRecord* rest = splitRun(p, r, regionPages);
                addFreeRun(p, rest, RunContent::Zero);
            }
            request -= static_cast<int64_t>(r->size);
            removeRun(p.index, r);
            continue;
        }

        if (!decommitPages(r->base, r->size * kPageSize)) {
            removeFailedRun(p.index, r);
            continue;
        }
        const uint64_t size = r->size;
        r->committed = 0;
        r->dirty = 0;
        if (config.verbose)
            heapLog("decommitted %d page block from %p\n", static_cast<int>(size), static_cast<void*>(r->base));
        p.decommittedPages += size;
        decommittedPages += size;
        // Join uncommitted free neighbours.
        if (r->sizePrev != 0) {
            PageRecord* left = r - r->sizePrev;
            if (left->isFree() && !left->committed) {
                unlinkRun(p, left);
                left->size += r->size;
                clearRunHead(r);
                r = left;
            }
        }
        PageRecord* right = r + r->size;
        if (right->base != nullptr && right->isFree() && !right->committed) {
            unlinkRun(p, right);
            r->size += right->size;
            clearRunHead(right);
        }
        (r + r->size)->sizePrev = r->size;
        insertDecommittedRun(p, r);
        request -= static_cast<int64_t>(size);
    }

    if (config.verbose)
        printHeapRepresentation();
    maybeReturnToNormal();
    lock.unlock();
}

// ---------------------------------------------------------------------------
// Discarding the contents of free runs

void PageHeap::discardFreePages(uint64_t keepPages) {
    lock.lock();
    HeapPartition& p = partition;
    if (!p.useVirtualMemory) {
        // Pages from the platform allocator are not ours to discard.
        lock.unlock();
        return;
    }
    uint64_t dirtyPages = 0;
    for (PageRecord& sentinel : p.freeLists)
        for (PageRecord* r = sentinel.next; r != &sentinel; r = r->next)
            if (r->committed && r->dirty)
                dirtyPages += r->size;
    const uint64_t reserve = std::max(pagesInUse / kDirtyReserveShare, keepPages);
    for (int c = kFreeListCount - 1; c >= 0 && dirtyPages > reserve; --c) {
        PageRecord* sentinel = &p.freeLists[c];
        for (PageRecord *r = sentinel->next, *next; r != sentinel && dirtyPages > reserve; r = next) {
            next = r->next;
            if (!r->committed || !r->dirty)
                continue;
            if (!discardPages(r->base, r->size * kPageSize))
                continue;  // the bytes stay; the run is still dirty and usable
            r->dirty = 0;
            dirtyPages -= r->size;
            // Behind the runs that hold bytes (insertFreeRun), in the part
            // of the list this walk has yet to reach.
            unlinkRun(p, r);
            insertFreeRun(p, r);
        }
    }
    lock.unlock();
}

// ---------------------------------------------------------------------------
// Taking runs out of the table

void PageHeap::removeRun(int pi, PageRecord* run) {
    HeapRegion* g = tableRegionOf(partitionAt(pi), run->base);
    if (g)
        removeRunInRegion(partitionAt(pi), run, g);
}

// Deletes the run's records and the region `g` that holds exactly the run
// (or that the run covers). Records after the run move down; when memory on
// both sides of the run remains, one record stays as a separator so that the
// runs on either side are never taken for neighbours.
void PageHeap::removeRunInRegion(HeapPartition& p, PageRecord* run, HeapRegion* g) {
    const uint64_t index = indexOf(p, run);
    const uint64_t n = run->size;
    const uint64_t leftSize = run->sizePrev;
    PageRecord* after = run + n;
    const bool afterIsSeparator = after->base == nullptr;

    uint64_t from = index;  // first record deleted
    uint64_t k = n;         // records deleted
    if (leftSize != 0 && !afterIsSeparator) {
        from = index + 1;
        k = n - 1;
        clearRunHead(run);
        run->committed = 0;
        run->dirty = 0;
        run->sizePrev = leftSize;
    } else if (leftSize == 0 && afterIsSeparator) {
        k = n + 1;  // a closing record that would follow nothing goes too
    }

    if (k != 0) {
        PageRecord* moveFrom = &p.table[from + k];
        const uint64_t tail = p.recordCount - (from + k);
        PageRecord* tableEnd = p.table + p.recordCount;
        std::memmove(&p.table[from], moveFrom, tail * sizeof(PageRecord));
        auto rebase = [&](PageRecord*& link) {
            if (link >= moveFrom && link < tableEnd)
                link -= k;
        };
        for (uint64_t i = 0; i < p.recordCount - k; ++i) {
            if (p.table[i].prev) {
                rebase(p.table[i].prev);
                rebase(p.table[i].next);
            }
        }
        for (PageRecord& s : p.freeLists) {
            rebase(s.prev);
            rebase(s.next);
        }
        for (HeapRegion* x = p.regions; x; x = x->next) {
            if (x != g && x->firstIndex != kDedicatedRegion && x->firstIndex >= from + k)
                x->firstIndex -= k;
        }
        p.recordCount -= k;
        tablePages -= k;
    }
    // Fix the record that now follows the removed run's place.
    if (leftSize != 0) {
        if (afterIsSeparator)
            p.table[from].sizePrev = leftSize;  // the separator now follows the left run
        else
            p.table[from].sizePrev = 0;         // the next run follows the separator
    } else if (!afterIsSeparator) {
        p.table[from].sizePrev = 0;
    }

    for (HeapRegion** link = &p.regions; *link; link = &(*link)->next) {
        if (*link == g) {
            *link = g->next;
            break;
        }
    }
    if (p.useVirtualMemory)
        releasePages(g->base, static_cast<size_t>(g->reserveEnd - g->base));
    else
        freeAligned(g->base);
    if (config.verbose) {
        heapLog("unreserved region 0x%p - 0x%p (commitTop: %p)\n", static_cast<void*>(g->base),
                static_cast<void*>(g->reserveEnd), static_cast<void*>(g->commitEnd));
        dumpRegions(p.index);
    }
    freeRegionRecord(p, g);
    updatePeak();
}

void PageHeap::removeFailedRun(int pi, PageRecord* run) {
    HeapPartition& p = partitionAt(pi);
    if (config.verbose) {
        heapLog("Removing block %p %d\n", static_cast<void*>(run->base), static_cast<int>(run->size));
        dumpRegions(pi);
    }
    for (;;) {
        HeapRegion* g = tableRegionOf(p, run->base);
        if (!g)
            return;
        PageRecord* rest = nullptr;
        if (endOf(run) > g->commitEnd) {
            // Spans into the next region: handle the part in this one first.
            rest = splitRun(p, run, static_cast<uint64_t>(g->commitEnd - run->base) / kPageSize);
        }
        const uint64_t index = indexOf(p, run);
        char* restBase = rest ? rest->base : nullptr;
        if (run->base == g->base && endOf(run) == g->commitEnd) {
            removeRunInRegion(p, run, g);
        } else {
            // Cut the run out of its region and describe exactly the run
            // with a temporary region record.
            HeapRegion temporary{};
            temporary.base = run->base;
            temporary.reserveEnd = endOf(run);
            temporary.commitEnd = endOf(run);
            temporary.firstIndex = index;
            if (run->base == g->base) {
                g->base = endOf(run);
                g->firstIndex = index + run->size;
            } else if (endOf(run) == g->commitEnd) {
                // The uncommitted tail behind the run goes with it.
                temporary.reserveEnd = g->reserveEnd;
                g->reserveEnd = run->base;
                g->commitEnd = run->base;
            } else {
                HeapRegion* second = (p.freeRegionRecords || p.regionRecordSlot) ? newRegionRecord(p) : nullptr;
                if (!second) {
                    // No record for the split: the run stays out of the free
                    // lists, counted in use, rather than corrupt the regions.
                    p.pagesInUse += run->size;
                    pagesInUse += run->size;
                    if (!restBase)
                        return;
                    run = recordOf(pi, restBase);
                    if (!run)
                        return;
                    continue;
                }
                second->base = endOf(run);
                second->reserveEnd = g->reserveEnd;
                second->commitEnd = g->commitEnd;
                second->firstIndex = index + run->size;
                second->next = g->next;
                g->next = second;
                g->reserveEnd = run->base;
                g->commitEnd = run->base;
            }
            temporary.next = p.regions;
            p.regions = &temporary;
            removeRunInRegion(p, run, &temporary);
            // The temporary record lives here, not in the record pages.
            if (p.freeRegionRecords == &temporary)
                p.freeRegionRecords = temporary.next;
        }
        if (!restBase)
            return;
        // The rest's records moved down with the table.
        run = recordOf(pi, restBase);
        if (!run)
            return;
    }
}

}  // namespace tuvo
