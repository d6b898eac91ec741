// The listener registry of one event dispatcher: two tables (capture, and
// target/bubble), each a list of buckets in ascending priority with at most
// one bucket per priority, each bucket a map from the interned event type to
// the listeners in registration order.
//
// Everything here lives in the collected heap and is traced exactly: a
// snapshot of a list taken for a dispatch pass is a TracedPointerList on the
// caller's stack, so that entries removed during the pass stay alive until
// it ends. Listeners registered weakly are held through a GCWeakRef (or a
// closure's weak-receiver form) and leave their list lazily, at the first
// fetch of the list after a collection.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/lists/TracedPointerList.h"

namespace tuvo {

class EventDispatcherObject;
class GCWeakRef;
class ScriptObject;
class SecurityContext;
class String;
class SwfMovie;

enum class ListenerReference : uint8_t { Strong, Closure, Weak };
enum class ListenerPhase : uint8_t { Target, Capture };

class ListenerEntry : public GCTraceableObject {
public:
    ListenerEntry(ScriptObject* listener, ListenerReference kind, SecurityContext* context, SwfMovie* movie);
    bool gcTrace(GC* gc, size_t cursor) override;

    // The callable, or null once a weakly held function or closure receiver
    // was collected.
    ScriptObject* resolve() const;
    // Whether this entry holds the same listener: closures of one method on
    // one receiver are the same; other functions by identity.
    bool sameListener(ScriptObject* listener) const;
    // A hash that agrees with sameListener.
    static uintptr_t identityHash(ScriptObject* listener);
    uintptr_t identityHash() const { return hash_; }

    ListenerReference kind;
    SecurityContext* securityContext() const { return context_; }
    SwfMovie* movie() const { return movie_; }

private:
    ValueMember function_;  // Strong and Closure kinds
    GCMember<GCWeakRef> weak_;
    GCMember<SecurityContext> context_;
    GCMember<SwfMovie> movie_;
    uintptr_t hash_ = 0;
};

class ListenerList : public GCTraceableObject {
public:
    ListenerList(GC* gc, String* type);
    bool gcTrace(GC* gc, size_t cursor) override;

    // Lists of this many entries or more check duplicates through a set of
    // identity hashes.
    static constexpr uint32_t kLookupSetThreshold = 50;

    uint32_t length() const { return entries_.length(); }
    ListenerEntry* at(uint32_t i) const { return static_cast<ListenerEntry*>(entries_.get(i)); }
    // The index of the entry holding the listener, or -1.
    int32_t find(ScriptObject* listener);
    void append(ListenerEntry* entry);
    void removeAt(uint32_t i);
    // Drops the entries whose listener was collected, at most once per
    // collection (stamp: the collector's sweep count); answers how many.
    uint32_t cleanup(uint64_t stamp);
    // Drops the entries the movie's code registered; answers how many.
    uint32_t removeEntriesOf(const SwfMovie* movie);
    String* type() const;
    // The live entries into `out` (a stack snapshot for one dispatch pass).
    void copyInto(TracedPointerList& out) const;

private:
    void buildLookupSet();

    TracedPointerList entries_;
    ValueMember type_;  // keeps the interned type alive while the list is mapped by it
    std::unordered_multiset<uintptr_t> lookup_;
    bool hasLookup_ = false;
    uint64_t cleanupStamp_ = ~uint64_t(0);
};

// Counted listener types: how many listeners of each the registry holds, so
// that the broadcast lists know when to add or drop the dispatcher.
enum class CountedType : uint8_t {
    Touch,
    Gesture,
    EnterFrame,
    FrameConstructed,
    ExitFrame,
    Activate,
    Deactivate,
    Throttle,
    FrameLabel,
    Render,
    Count
};

// Whether a lookup makes the list it does not find.
enum class MissingList : uint8_t { Skip, Make };

class ListenerRegistry : public GCTraceableObject {
public:
    explicit ListenerRegistry(EventDispatcherObject* owner) : owner_(owner) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    struct Bucket {
        int32_t priority;
        std::unordered_map<String*, ListenerList*> types;
    };
    using Table = std::vector<Bucket>;

    Table& table(ListenerPhase phase) { return phase == ListenerPhase::Capture ? capture_ : target_; }
    // The list of a type at one priority (cleaned first); made (and its
    // bucket) when missing if asked. Null when absent and not made.
    ListenerList* getListenerList(ListenerPhase phase, String* type, int32_t priority, MissingList missing);
    // The first list of the table holding the listener, skipping one
    // priority when asked; with the entry's index.
    ListenerList* findListener(ListenerPhase phase, String* type, ScriptObject* listener, int32_t* index,
                               const int32_t* skipPriority);
    bool hasAny(ListenerPhase phase, String* type);
    uint64_t stamp() const;
    // Drops every entry the movie's code registered (its content is
    // unloaded); the owner hears of them as of collected ones.
    void removeEntriesOf(const SwfMovie* movie);

    int32_t counts[static_cast<int>(CountedType::Count)] = {};
    int32_t& count(CountedType t) { return counts[static_cast<int>(t)]; }

private:
    // Cleans a list of a phase; the owner hears of the entries that went,
    // so that its counts and broadcast registrations follow.
    void clean(ListenerPhase phase, ListenerList* list);

    EventDispatcherObject* owner_;  // owns the registry
    Table capture_;
    Table target_;
};

}  // namespace tuvo
