/*
 * Finds listeners by phase, priority and event type, and drops entries that are dead or belong to
 * one movie. A request walks the phase's priority buckets to a ListenerList, sweeps that list
 * through clean(), and then answers from it. The sweep compares the collector's sweep count with
 * the list's stamp, so repeated requests between collections cost one comparison. Whenever entries
 * go this way, the owning dispatcher is told how many. Matching rests on ListenerEntry:
 * sameListener decides, identityHash only narrows the search.
 */
#include "player/api/events/dispatch/ListenerRegistry.h"

#include <algorithm>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/core/String.h"
#include "vm/exec/MethodClosure.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo {

// ---------------------------------------------------------------------------
// ListenerEntry

ListenerEntry::ListenerEntry(ScriptObject* listener, ListenerReference k, SecurityContext* context, SwfMovie* movie)
    : kind(k), hash_(identityHash(listener)) {
    // Just one of the two holders is filled. For a weak entry function_ stays unset, so gcTrace
    // keeps only the weak reference alive and not the listener.
    if (k == ListenerReference::Weak)
        weak_.set(this, gcOf(listener)->getWeakRef(listener));
    else
        function_.set(this, objectToValue(listener));
    context_.set(this, context);
    movie_.set(this, movie);
}

bool ListenerEntry::gcTrace(GC* gc, size_t) {
    gc->markValue(function_.word());
    gc->markObject(weak_.get());
    gc->markObject(context_.get());
    gc->markObject(movie_.get());
    return false;
}

ScriptObject* ListenerEntry::resolve() const {
    switch (kind) {
    case ListenerReference::Weak:
        return weak_ ? static_cast<ScriptObject*>(weak_->get()) : nullptr;
    case ListenerReference::Closure: {
        auto* c = static_cast<ScriptObject*>(valuePointer(function_.word()));
        MethodClosure* m = c->asMethodClosure();
        // The closure object itself is held by function_, but its receiver may be gone; the entry
        // then counts as dead although its pointer is still good. An object of this kind that is
        // no MethodClosure is answered as it is.
        return m && !m->isAlive() ? nullptr : c;
    }
    case ListenerReference::Strong:
        break;
    }
    return static_cast<ScriptObject*>(valuePointer(function_.word()));
}

bool ListenerEntry::sameListener(ScriptObject* listener) const {
    ScriptObject* mine = resolve();
    if (!mine)
        return false;
    if (mine == listener)
        return true;
    // Two closure objects can stand for one method on one receiver, so different pointers are not
    // yet a mismatch.
    MethodClosure* a = mine->asMethodClosure();
    MethodClosure* b = listener->asMethodClosure();
    return a && b && a->equals(b);
}

uintptr_t ListenerEntry::identityHash(ScriptObject* listener) {
    // Closures that compare equal must hash alike even at different addresses, so the address
    // serves only for other functions.
    if (MethodClosure* m = listener->asMethodClosure())
        return m->hashCode();
    return reinterpret_cast<uintptr_t>(listener) >> 3;
}

// ---------------------------------------------------------------------------
// ListenerList

ListenerList::ListenerList(GC* gc, String* type) : entries_(gc, 1) { type_.set(this, stringToValue(type)); }

bool ListenerList::gcTrace(GC* gc, size_t) {
    entries_.markStorage(gc);
    gc->markValue(type_.word());
    return false;
}

int32_t ListenerList::find(ScriptObject* listener) {
    uint32_t n = entries_.length();
    // The set is built at the first search with 50 or more entries and stays in use if the list
    // shrinks later. With 49 entries and no set, the search is a plain scan.
    if (n >= kLookupSetThreshold && !hasLookup_)
        buildLookupSet();
    // A missing hash proves that no live entry matches. A hash that is present may be a collision,
    // so the scan below still has to confirm it.
    if (hasLookup_ && lookup_.count(ListenerEntry::identityHash(listener)) == 0)
        return -1;
    for (uint32_t i = 0; i < n; ++i)
        if (at(i)->sameListener(listener))
            return static_cast<int32_t>(i);
    return -1;
}

void ListenerList::buildLookupSet() {
    lookup_.clear();
    for (uint32_t i = 0; i < entries_.length(); ++i)
        if (at(i)->resolve())
            lookup_.insert(at(i)->identityHash());
    hasLookup_ = true;
}

void ListenerList::append(ListenerEntry* entry) {
    // The new pointer goes into storage that is traced through this list, so the barrier names the
    // list and not the entry.
    gcOf(this)->barrierOnContainer(this);
    entries_.add(entry);
    if (hasLookup_)
        lookup_.insert(entry->identityHash());
}

void ListenerList::removeAt(uint32_t i) {
    if (hasLookup_) {
        // Erases one occurrence only: another entry with the same hash keeps its own count in the
        // multiset.
        auto it = lookup_.find(at(i)->identityHash());
        if (it != lookup_.end())
            lookup_.erase(it);
    }
    entries_.removeAt(i);
}

uint32_t ListenerList::cleanup(uint64_t stamp) {
    if (cleanupStamp_ == stamp)
        return 0;
    cleanupStamp_ = stamp;
    uint32_t removed = 0;
    // Runs from the end, so a removal shifts only entries already looked at.
    for (uint32_t i = entries_.length(); i-- > 0;) {
        if (!at(i)->resolve()) {
            removeAt(i);
            ++removed;
        }
    }
    return removed;
}

uint32_t ListenerList::removeEntriesOf(const SwfMovie* movie) {
    uint32_t removed = 0;
    for (uint32_t i = entries_.length(); i-- > 0;) {
        if (at(i)->movie() == movie) {
            removeAt(i);
            ++removed;
        }
    }
    return removed;
}

String* ListenerList::type() const { return stringOf(type_.word()); }

void ListenerList::copyInto(TracedPointerList& out) const {
    for (uint32_t i = 0; i < entries_.length(); ++i)
        out.add(entries_.get(i));
}

// ---------------------------------------------------------------------------
// ListenerRegistry

bool ListenerRegistry::gcTrace(GC* gc, size_t) {
    for (Table* t : {&capture_, &target_})
        for (Bucket& b : *t)
            for (auto& [type, list] : b.types) {
                (void)type;  // held by its list
                gc->markObject(list);
            }
    gc->markObject(owner_);
    return false;
}

void ListenerRegistry::clean(ListenerPhase phase, ListenerList* list) {
    if (uint32_t removed = list->cleanup(stamp()))
        owner_->listenersRemoved(list->type(), phase, removed);
}

uint64_t ListenerRegistry::stamp() const { return gcOf(this)->sweeps(); }

ListenerList* ListenerRegistry::getListenerList(ListenerPhase phase, String* type, int32_t priority, MissingList missing) {
    Table& t = table(phase);
    // Stops at the wanted bucket or at the place where it belongs. With priorities -2, 0 and 7,
    // asking for 5 stops at 7, and a new bucket put there gives -2, 0, 5, 7.
    auto at = std::find_if(t.begin(), t.end(), [&](const Bucket& b) { return b.priority >= priority; });
    if (at != t.end() && at->priority == priority) {
        auto found = at->types.find(type);
        if (found != at->types.end()) {
            clean(phase, found->second);
            return found->second;
        }
    }
    if (missing == MissingList::Skip)
        return nullptr;
    GC* gc = gcOf(this);
    if (at == t.end() || at->priority != priority)
        at = t.insert(at, Bucket{priority, {}});
    auto* made = new (gc) ListenerList(gc, type);
    // The bucket maps hold raw pointers, so the registry must announce the new list itself.
    gc->barrierOnContainer(this);
    at->types.emplace(type, made);
    return made;
}

ListenerList* ListenerRegistry::findListener(ListenerPhase phase, String* type, ScriptObject* listener, int32_t* index,
                                             const int32_t* skipPriority) {
    for (Bucket& b : table(phase)) {
        if (skipPriority && b.priority == *skipPriority)
            continue;
        auto found = b.types.find(type);
        if (found == b.types.end())
            continue;
        clean(phase, found->second);
        int32_t i = found->second->find(listener);
        if (i >= 0) {
            if (index)
                *index = i;
            return found->second;
        }
    }
    return nullptr;
}

void ListenerRegistry::removeEntriesOf(const SwfMovie* movie) {
    // The lists first: the owner's bookkeeping runs between them.
    std::vector<std::pair<ListenerPhase, ListenerList*>> lists;
    for (ListenerPhase phase : {ListenerPhase::Capture, ListenerPhase::Target})
        for (Bucket& b : table(phase))
            for (auto& [type, list] : b.types) {
                (void)type;
                lists.emplace_back(phase, list);
            }
    for (auto& [phase, list] : lists) {
        // Collected entries go first and are reported on their own, before the movie's remaining
        // ones are counted.
        clean(phase, list);
        if (uint32_t removed = list->removeEntriesOf(movie))
            owner_->listenersRemoved(list->type(), phase, removed);
    }
}

bool ListenerRegistry::hasAny(ListenerPhase phase, String* type) {
    for (Bucket& b : table(phase)) {
        auto found = b.types.find(type);
        if (found == b.types.end())
            continue;
        clean(phase, found->second);
        // A list stays mapped after its last entry has gone, so finding one does not mean that
        // anybody listens.
        if (found->second->length() > 0)
            return true;
    }
    return false;
}

}  // namespace tuvo
