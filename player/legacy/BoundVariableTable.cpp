/*
 * Keeps each bound path's fields as an intrusive singly linked list: the hash entry holds the head
 * field and the rest hang off nextBound. Adding prepends, so the entry's value changes with each
 * new field; removal either rewrites the entry or splices the chain behind it. Each entry owns a
 * heap copy of its path, released through releaseEntry, while fields are only linked and unlinked.
 */
#include "player/legacy/BoundVariableTable.h"

#include <cstring>

#include "player/base/CStringHelpers.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

void unlinkChain(uintptr_t value, void*) {
    // The next pointer is read before the links are cleared, otherwise the walk would end at the
    // first field.
    for (auto* f = reinterpret_cast<BoundTextField*>(value); f;) {
        BoundTextField* next = f->nextBound;
        f->nextBound = nullptr;
        f->boundTable = nullptr;
        f = next;
    }
}

}  // namespace

BoundVariableTable::~BoundVariableTable() {
    forEachValue(unlinkChain, nullptr);
    // Called here because, once the base destructor runs, a virtual call no longer reaches this
    // class's releaseEntry and the key copies would leak.
    destroyEntries();
}

void BoundVariableTable::clear() {
    forEachValue(unlinkChain, nullptr);
    removeAll();
}

uint32_t BoundVariableTable::hash(uintptr_t key) const { return hashStringNoCase(reinterpret_cast<const char*>(key)); }

// Stricter than the hash, which ignores case; this is sound because identical paths still hash
// alike.
bool BoundVariableTable::equals(uintptr_t entryKey, uintptr_t key) const {
    return std::strcmp(reinterpret_cast<const char*>(entryKey), reinterpret_cast<const char*>(key)) == 0;
}

void BoundVariableTable::releaseEntry(uintptr_t key, uintptr_t value) {
    (void)value;
    systemFree(reinterpret_cast<void*>(key));
}

BoundTextField* BoundVariableTable::find(const char* path) const {
    uintptr_t head = 0;
    if (!path || !lookup(uintptr_t(path), &head))
        return nullptr;
    return reinterpret_cast<BoundTextField*>(head);
}

void boundFieldsAdd(BoundVariableTable& table, const char* path, BoundTextField* field) {
    if (!path || !field)
        return;
    size_t n = std::strlen(path) + 1;
    auto* key = static_cast<char*>(systemMalloc(n, SystemMayFail));
    if (!key)
        return;
    std::memcpy(key, path, n);
    // Must precede the insert, which replaces the old head: with A bound, adding B sets B's next
    // to A, then stores B.
    field->nextBound = table.find(path);
    // Replacing the entry frees the old copy of the key.
    if (!table.insert(uintptr_t(key), uintptr_t(field))) {
        systemFree(key);
        field->nextBound = nullptr;
        return;
    }
    field->boundTable = &table;
}

void boundFieldsRemove(BoundVariableTable& table, const char* path, BoundTextField* field) {
    BoundTextField* head = table.find(path);
    if (!head || !field)
        return;
    if (head == field) {
        BoundTextField* next = field->nextBound;
        if (!next) {
            table.remove(uintptr_t(path));
        } else {
            size_t n = std::strlen(path) + 1;
            auto* key = static_cast<char*>(systemMalloc(n, SystemMayFail));
            if (!key)
                return;
            std::memcpy(key, path, n);
            table.insert(uintptr_t(key), uintptr_t(next));
        }
    } else {
        // Stops at the field's predecessor or at the chain's tail; the entry and its key stay
        // untouched.
        BoundTextField* before = head;
        while (before->nextBound && before->nextBound != field)
            before = before->nextBound;
        if (before->nextBound != field)
            return;
        before->nextBound = field->nextBound;
    }
    field->nextBound = nullptr;
    field->boundTable = nullptr;
}

}  // namespace tuvo
