// Maps (name, namespace) pairs to values and answers lookups by a Multiname:
// by one namespace, or by a namespace set with detection of ambiguous names.
// The bindings of every Traits, and the class and script tables of pools and
// domains.
//
// Names are interned strings hashed by address. A binding entered under a
// kind-0 namespace is visible to every namespace with the same URI whose API
// version is at least the lowest version it was entered with. There is no
// removal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/GC.h"
#include "bytecode/ApiVersionMark.h"

namespace tuvo {

class Multiname;
class Namespace;
class NamespaceSet;
class String;
class Traits;
class MultinameEntryBlock;

class MultinameHashtable : public GCTraceableObject {
public:
    struct Entry {
        String* name;      // 0: empty entry
        Namespace* ns;
        uintptr_t value;
        uintptr_t apiWord;  // (lowest API version << 1) | multipleNamespaces
    };
    // The two results of getMulti without an entry.
    static const Entry kNotFound;   // value 0
    static const Entry kAmbiguous;  // value all ones (-1)
    static constexpr uintptr_t kAmbiguousValue = ~uintptr_t(0);
    // The API index of an entry that has no version yet: one past the last.
    static constexpr uintptr_t kNoVersionMark = uintptr_t(kApiVersionCount);

    ~MultinameHashtable() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    // Room for capacity entries (a power of two; 0 leaves no block).
    void init(uint32_t capacity);
    void put(String* name, Namespace* ns, uintptr_t value);
    uintptr_t get(String* name, Namespace* ns) const;
    const Entry& getMulti(String* name, const NamespaceSet* set) const;
    uintptr_t getByMultiname(const Multiname& m, Namespace** foundNamespace) const;
    // The first entry with that name in entry order (any namespace).
    uintptr_t getName(String* name, Namespace** foundNamespace) const;

    uint32_t count() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    // Raw entry i (for enumeration and tests).
    const Entry& entryAt(uint32_t i) const;

protected:
    // What the value words of a table hold: plain words, or pointers to
    // collected objects, written through the collector's barrier.
    enum class ValueWords : uint8_t { Plain, Pointers };
    explicit MultinameHashtable(ValueWords values) : values_(values) {}

    // Ordinal enumeration: the next occupied entry after ordinal (ordinals
    // from 1), 0 at the end.
    uint32_t nextOccupied(uint32_t ordinal) const;

private:
    static bool matches(const Entry& e, String* name, const Namespace* ns);
    void grow();
    void storeValue(Entry& e, uintptr_t value);

    MultinameEntryBlock* block_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    ValueWords values_;
};

// Binding words (tagged slot, method or accessor numbers), stored plainly.
class MultinameBindingTable : public MultinameHashtable {
public:
    static MultinameBindingTable* create(GC* gc, uint32_t capacity);
    uint32_t nextIndex(uint32_t ordinal) const { return nextOccupied(ordinal); }
    String* keyAt(uint32_t ordinal) const { return entryAt(ordinal - 1).name; }
    Namespace* namespaceAt(uint32_t ordinal) const { return entryAt(ordinal - 1).ns; }
    uintptr_t valueAt(uint32_t ordinal) const { return entryAt(ordinal - 1).value; }

private:
    MultinameBindingTable() : MultinameHashtable(ValueWords::Plain) {}
};

// Traits pointers, stored with the collector's barrier.
class MultinameTraitsTable : public MultinameHashtable {
public:
    static MultinameTraitsTable* create(GC* gc, uint32_t capacity);
    void put(String* name, Namespace* ns, Traits* traits) {
        MultinameHashtable::put(name, ns, reinterpret_cast<uintptr_t>(traits));
    }
    Traits* get(String* name, Namespace* ns) const {
        return reinterpret_cast<Traits*>(MultinameHashtable::get(name, ns));
    }

private:
    MultinameTraitsTable() : MultinameHashtable(ValueWords::Pointers) {}
};

// Pointers to collected objects, stored with the collector's barrier.
class MultinameObjectTable : public MultinameHashtable {
public:
    static MultinameObjectTable* create(GC* gc, uint32_t capacity);
    void put(String* name, Namespace* ns, void* object) {
        MultinameHashtable::put(name, ns, reinterpret_cast<uintptr_t>(object));
    }
    void* get(String* name, Namespace* ns) const {
        return reinterpret_cast<void*>(MultinameHashtable::get(name, ns));
    }
    // The object for a multiname, with the namespace it was found under.
    void* getByMultiname(const Multiname& m, Namespace** foundNamespace) const {
        return reinterpret_cast<void*>(MultinameHashtable::getByMultiname(m, foundNamespace));
    }

private:
    MultinameObjectTable() : MultinameHashtable(ValueWords::Pointers) {}
};

}  // namespace tuvo
