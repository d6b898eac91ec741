// The player's table of text fields bound to legacy variables: from the
// canonical path of a variable ("_level0/a:v", "_global:v") to the chain of
// fields bound to it. A store into a clip's variable looks the clip's path
// joined with the name up here, so a field hears of every write to its
// variable, whatever path the script wrote it through.
//
// The table owns copies of its keys; the fields are not owned. A field
// leaves the table before it goes (its destructor), and the table's
// destructor unlinks every field that is still in it.
#pragma once

#include <cstdint>

#include "player/base/ChainedHashTable.h"
#include "player/legacy/Raz1Value.h"

namespace tuvo {

class BoundVariableTable;
class DisplayNode;

// A text field as the table sees it: the next field bound to the same path
// (null at the end of the chain) and what it does when its variable is
// written or deleted.
class BoundTextField {
public:
    virtual ~BoundTextField() = default;
    // The variable now holds value.
    virtual void variableStored(Raz1Value value) = 0;
    // The variable was deleted: the field shows nothing.
    virtual void variableDeleted() = 0;
    // The field's display node.
    virtual DisplayNode* fieldNode() const = 0;

    BoundTextField* nextBound = nullptr;
    // The table the field is in, or null.
    BoundVariableTable* boundTable = nullptr;
};

class BoundVariableTable final : private ChainedHashTable {
public:
    BoundVariableTable() : ChainedHashTable(16) {}
    ~BoundVariableTable() override;

    // Paths compare exactly: content whose names ignore case gives its
    // paths folded to lower case (boundVariableKey), so that a field
    // always leaves under the very key it was added with.
    // The first field bound to path, or null.
    BoundTextField* find(const char* path) const;
    bool empty() const { return count() == 0; }
    // Unlinks every field and drops every path (a player reset).
    void clear();

private:
    friend void boundFieldsAdd(BoundVariableTable& table, const char* path, BoundTextField* field);
    friend void boundFieldsRemove(BoundVariableTable& table, const char* path, BoundTextField* field);

    uint32_t hash(uintptr_t key) const override;
    bool equals(uintptr_t entryKey, uintptr_t key) const override;
    void releaseEntry(uintptr_t key, uintptr_t value) override;
};

// Makes field the head of the chain of path (the table keeps a copy of the
// path). A field is in one chain at a time: the caller removes it from its
// old path first.
void boundFieldsAdd(BoundVariableTable& table, const char* path, BoundTextField* field);
// Takes field out of the chain of path; the path goes with its last field.
// A missing path or a field not in its chain changes nothing.
void boundFieldsRemove(BoundVariableTable& table, const char* path, BoundTextField* field);

}  // namespace tuvo
