// The constant pool of a legacy action block: the strings of a ConstantPool
// record, each kept as its offset in the record until it is first read and
// as a string value (of the running SWF version's text rules) afterwards.
#pragma once

#include <cstdint>

#include "player/legacy/Raz1Value.h"
#include "vm/gc/GC.h"

namespace tuvo {

class CorePlayer;

class Raz1ConstantPool : public GCFinalizedObject {
public:
    // The pool of a ConstantPool record's body (a 16-bit count, then that
    // many NUL-terminated strings). The body must outlive the pool (it lies
    // in the movie's action data). Null when the body is short or a string
    // runs past its end.
    static Raz1ConstantPool* fromRecord(CorePlayer* player, const uint8_t* body, uint32_t length);
    ~Raz1ConstantPool() override;

    // The entry's string value: false (and undefined) for an index at or
    // beyond the count.
    bool get(int32_t index, Raz1Value* out);
    // Converts every entry.
    void resolveAll();
    int32_t count() const { return count_; }

private:
    Raz1ConstantPool(CorePlayer* player, const char* chars, int32_t count, uint64_t* values);

    CorePlayer* player_;
    const char* chars_;
    int32_t count_;
    // count_ value words in a collected block: an integer word (the offset
    // into chars_) until first read, then the string.
    uint64_t* values_;
};

}  // namespace tuvo
